# saom_fit() against estimates recorded once from RSiena 1.6.6 (siena07 with
# its default algorithm, seed 1, conditional estimation; the peer is not
# needed here) on the s50 panel with a dyadic covariate and an actor
# covariate that changes between waves.
#
# Both programs estimate the same method-of-moments equations, so their
# estimates differ only by the Monte Carlo error of the two runs, a small
# fraction of a standard error; a convention that differs (centring of a
# changing covariate or of a dyadic covariate, the period a column belongs
# to) moves an estimate by far more. The check is agreement within one of
# the peer's standard errors, and standard errors within a quarter of the
# peer's.

test_that("a dyadic covariate and a changing actor covariate agree with the peer's recorded estimates", {
  s50 <- s50_panel()
  skip_if(is.null(s50), "the s50 panel is not available")
  alcohol <- s50$alcohol
  # Similarity of alcohol use at the first wave, the dyadic covariate;
  # alcohol use at the start of each period, the changing covariate.
  similarity <- 1 - abs(outer(alcohol[, 1], alcohol[, 1], "-")) / 4
  diag(similarity) <- 0
  eff <- saom_effects(~ density + recip + transTrip + X("alcsim") + altX("alc") + egoX("alc"),
                      covariates = list(alc = alcohol[, 1:2]), dyadic = list(alcsim = similarity))
  fit <- saom_fit(s50$waves, eff, seed = 1, threads = 1, progress = FALSE)

  peer <- data.frame(
    label = c("rate period 1", "rate period 2", "density", "recip", "transTrip", "X.alcsim", "altX.alc", "egoX.alc"),
    estimate = c(6.595, 5.288, -2.701, 2.412, 0.628, 0.630, -0.035, 0.041),
    se = c(1.139, 0.893, 0.118, 0.194, 0.074, 0.311, 0.066, 0.073))
  expect_identical(names(coef(fit)), peer$label)
  expect_true(fit$converged)
  expect_true(all(abs(coef(fit) - peer$estimate) < peer$se))
  expect_true(all(abs(fit$se / peer$se - 1) < 0.25))
})
