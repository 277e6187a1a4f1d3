# Bayesian ALAAM by the approximate exchange algorithm: the posterior of
# enumerable cases (with and without missing outcomes), reproducibility and
# the methods.

bayes_cases <- list(
  list(n = 10, directed = FALSE, density = 0.4, seed = 11, missing = integer(),
       effects = ~ density + contagion + egoX(x)),
  list(n = 10, directed = TRUE, density = 0.3, seed = 31, missing = c(3, 8),
       effects = ~ density + contagion + recip_contagion),
  list(n = 10, directed = FALSE, density = 0.45, seed = 12, missing = c(2, 7),
       effects = ~ density + indirect + closed_contagion))

test_that("alaam_bayes draws from the exact posterior of enumerable cases", {
  for (case in bayes_cases) {
    data <- random_alaam_network(case$n, case$directed, case$density, case$seed)
    all <- all_outcome_stats(data, effect_names(case$effects))
    y <- exact_case_outcome(case, all, missing = case$missing, bound = 3)
    exact <- exact_posterior(all, y, prior_mean = 0, prior_sd = 3)
    expect_gt(exact$effective, 2000)
    post <- alaam_bayes(data$m, y, case$effects, covariates = data$x, directed = case$directed,
                        prior_sd = 3, chains = 4, iterations = 2000, seed = 7)
    summary <- summary(post)$table
    label <- paste(deparse(case$effects), "directed =", case$directed)
    expect_lt(max(abs(summary[, "Mean"] - exact$mean) / exact$sd), 0.15, label = label)
    expect_lt(max(abs(summary[, "SD"] / exact$sd - 1)), 0.15, label = label)
    expect_lt(max(summary[, "Rhat"]), 1.05, label = label)
  }
})

test_that("alaam_bayes is reproducible from its seed for any thread count, with coda-compatible draws", {
  data(florentine_marriage)
  wealth <- attr(florentine_marriage, "wealth")
  rich <- as.integer(wealth > stats::median(wealth))
  rich[c(3, 9)] <- NA
  effects <- ~ density + contagion + activity
  run <- function(threads) alaam_bayes(florentine_marriage, rich, effects,
                                       chains = 3, iterations = 200, warmup = 50, seed = 2, threads = threads)
  one <- run(1)
  expect_identical(one, run(2))
  expect_false(identical(one$draws, alaam_bayes(florentine_marriage, rich, ~ density + contagion + activity,
                                                chains = 3, iterations = 200, warmup = 50, seed = 3)$draws))
  expect_s3_class(one$draws, "mcmc.list")
  expect_identical(dim(as.matrix(one)), c(600L, 3L))
  expect_identical(names(coef(one)), c("density", "contagion", "activity"))
  if (requireNamespace("coda", quietly = TRUE)) {
    expect_equal(unname(coda::effectiveSize(one$draws)) > 0, rep(TRUE, 3))
    expect_equal(summary(one$draws)$statistics[, "Mean"], coef(one))
  }
  gof <- alaam_gof(one, simulations = 30, seed = 1)
  expect_identical(colnames(gof$statistics$simulated), names(coef(one)))
  expect_identical(nrow(gof$exposure$simulated), 30L)
  expect_output(print(gof), "30 simulated outcome vectors at the posterior draws", fixed = TRUE)
  out <- capture_output(print(summary(one)))
  expect_match(out, "2 outcome(s) missing: imputed within the chains", fixed = TRUE)
  expect_match(out, "Rhat", fixed = TRUE)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  expect_invisible(plot(one))
  grDevices::dev.off()
  unlink(path)
  expect_error(alaam_bayes(florentine_marriage, rich, prior_sd = c(1, -1)), "'prior_sd' must be positive",
               fixed = TRUE)
})

test_that("the posterior exists where a covariate separates the outcome and the MLE does not", {
  data(florentine_marriage)
  x <- cbind(x = seq(-1, 1, length.out = 16))
  y <- as.integer(x[, 1] > 0)
  expect_error(alaam_fit(florentine_marriage, y, covariates = x, effects = ~ density + egoX(x)),
               "the covariates|the actor effects separate adopters", fixed = FALSE)
  post <- alaam_bayes(florentine_marriage, y, ~ density + egoX(x), covariates = x, prior_sd = 2, chains = 2,
                      iterations = 300, warmup = 50, seed = 1)
  expect_gt(coef(post)[["egoX.x"]], 2)
  expect_true(all(is.finite(as.matrix(post))))
})
