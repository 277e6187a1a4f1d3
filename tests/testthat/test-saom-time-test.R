# Panels of `waves` waves whose effect parameters may differ by period: one
# parameter vector per period in `parameters`, or one for all.
time_panel <- function(n, formula, parameters, rate, seed, waves = 3) {
  set.seed(seed)
  net <- matrix(rbinom(n * n, 1, 0.12), n)
  diag(net) <- 0
  nets <- list(net)
  for (w in seq_len(waves - 1)) {
    eff <- saom_effects(formula, parameters = if (is.list(parameters)) parameters[[w]] else parameters)
    nets[[w + 1]] <- saom_simulate(nets[[w]], eff, rate = rate, networks = TRUE, seed = seed * 10 + w,
                                   threads = 1)$networks[[1]]
  }
  nets
}

time_formula <- ~ density + recip + transTrip

test_that("equal parameters in every period give no small p-value; different ones a very small one", {
  tests <- lapply(1:2, function(seed) {
    waves <- time_panel(35, time_formula, c(-2, 1.5, 0.3), 4, seed, waves = 4)
    fit <- suppressWarnings(saom_fit(waves, saom_effects(time_formula), n3 = 300, seed = seed, threads = 1))
    saom_time_test(fit, runs = 300, seed = seed, threads = 1)
  })
  for (tt in tests) {
    expect_gt(tt$joint[["p.value"]], 0.01)
    expect_equal(unname(tt$joint[["df"]]), 6)
    expect_true(all(tt$effects$p.value > 0.001))
    expect_identical(rownames(tt$effects), c("density", "recip", "transTrip"))
    expect_identical(rownames(tt$dummies)[c(1, 6)], c("density (period 2)", "transTrip (period 3)"))
    expect_equal(tt$effects$df, c(2, 2, 2))
  }
  # Reciprocity strong in the first period and weak in the second.
  waves <- time_panel(35, time_formula, list(c(-2, 2.5, 0.3), c(-2, 0, 0.3)), 4, seed = 3)
  fit <- suppressWarnings(saom_fit(waves, saom_effects(time_formula), n3 = 300, seed = 3, threads = 1))
  tt <- saom_time_test(fit, runs = 300, seed = 3, threads = 1)
  expect_lt(tt$joint[["p.value"]], 0.001)
  expect_lt(tt$effects["recip", "p.value"], 0.01)
  expect_lt(tt$dummies["recip (period 2)", "estimate"], -0.5)
  out <- capture.output(print(tt))
  expect_match(out[3], "^Joint significance test of time heterogeneity:")
  expect_match(out[4], "^chi-squared = [0-9.]+, d.f. = 3, p = < 0.001$")
  expect_true(any(grepl("recip (period 2)", out, fixed = TRUE)))
})

test_that("the test is reproducible from its seed whatever the thread count, and needs three waves", {
  waves <- time_panel(25, time_formula, c(-2, 1.5, 0.3), 3, seed = 5)
  fit <- suppressWarnings(saom_fit(waves, saom_effects(~ density + recip), n3 = 100, seed = 5, threads = 1,
                                   fix = "recip"))
  one <- saom_time_test(fit, runs = 100, seed = 9, threads = 1)
  expect_identical(one, saom_time_test(fit, runs = 100, seed = 9, threads = 2))
  # Fixed parameters have no dummies.
  expect_identical(rownames(one$dummies), "density (period 2)")
  two_waves <- suppressWarnings(saom_fit(waves[1:2], saom_effects(~ density + recip), n3 = 50, seed = 1,
                                         threads = 1))
  expect_error(saom_time_test(two_waves), "'fit' has 1 period: time heterogeneity needs three or more waves",
               fixed = TRUE)
  expect_error(saom_time_test(list()), "'fit' must be a saom_fit() result", fixed = TRUE)
  other <- fit
  names(other$coef)[3] <- "another effect"
  expect_error(saom_time_test(other), "'fit' is another kind of model", fixed = TRUE)
  all_fixed <- fit
  all_fixed$fixed[] <- c(FALSE, FALSE, TRUE, TRUE)
  expect_error(saom_time_test(all_fixed), "'fit' estimates no effect parameter", fixed = TRUE)
  expect_error(saom_time_test(fit, runs = 2), "'runs' must be a whole number of at least 10", fixed = TRUE)
})
