# Goodness-of-fit tests: per-value Monte Carlo p-values, the overall
# Mahalanobis test, their calibration and power, and the plots.

test_that("per-value p-values are twice the smaller tail share, ties in both tails", {
  simulated <- cbind(a = c(0, 1, 2, 3), b = c(5, 5, 5, 5), c = c(1, 2, 3, 4))
  observed <- c(a = 3, b = 5, c = 0)
  # a: P(S <= 3) = 1, P(S >= 3) = 1/4; b: ties everywhere; c: below every draw
  expect_equal(velto:::gof_p_values(observed, simulated), c(a = 0.5, b = 1, c = 0))
})

test_that("the overall test uses a generalised inverse and flags values off the simulated support", {
  set.seed(1)
  x <- rnorm(50)
  y <- rnorm(50)
  full <- cbind(x, y)
  # a constant column and a collinear one make the covariance singular
  singular <- cbind(x, y, constant = 2, sum = x + y)
  observed <- c(0.5, -1)
  plain <- velto:::gof_mahalanobis(observed, full)
  expect_equal(plain[["distance"]], stats::mahalanobis(observed, colMeans(full), stats::cov(full)))
  expect_equal(velto:::gof_mahalanobis(c(observed, 2, sum(observed)), singular), plain)
  expect_equal(plain[["p_value"]],
               mean(stats::mahalanobis(full, colMeans(full), stats::cov(full)) >= plain[["distance"]]))
  # the constant value observed elsewhere, or the collinear one broken
  expect_equal(velto:::gof_mahalanobis(c(observed, 3, sum(observed)), singular), c(distance = Inf, p_value = 0))
  expect_equal(velto:::gof_mahalanobis(c(observed, 2, 5), singular), c(distance = Inf, p_value = 0))
  expect_equal(velto:::gof_mahalanobis(1, matrix(1, 1, 1)), c(distance = NA_real_, p_value = NA_real_))
})

test_that("networks drawn from the model itself get p-values spread over (0, 1)", {
  sim <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4), samples = 1,
                       chains = 606, burnin = 3000, networks = TRUE, seed = 3)
  nets <- sim$networks
  p <- vapply(1:6, function(r) {
    g <- ergm_gof(nets[[r]], nets[6 + (r - 1) * 100 + 1:100])
    c(g$degree$mahalanobis[["p_value"]], g$distance$mahalanobis[["p_value"]])
  }, numeric(2))
  expect_true(all(p > 0.02))
  expect_true(all(apply(p, 1, function(v) diff(range(v))) > 0.2))
})

test_that("an edges-only fit of a clustered network fails on shared partners and degrees", {
  cliques <- kronecker(diag(6), matrix(1, 4, 4))
  diag(cliques) <- 0
  for (i in 1:5) cliques[4 * i, 4 * i + 1] <- cliques[4 * i + 1, 4 * i] <- 1
  fit <- ergm_fit(cliques, ~ edges, seed = 1)
  g <- ergm_gof(fit, 100)
  expect_named(g$espartners$p_value, as.character(0:4))
  expect_lt(g$espartners$mahalanobis[["p_value"]], 0.01)
  expect_lt(g$espartners$p_value[["2"]], 0.05)  # every clique tie has two shared partners
  expect_lt(g$degree$mahalanobis[["p_value"]], 0.01)
  expect_gt(g$model$p_value[["edges"]], 0.1)  # the fitted term itself fits
  expect_output(print(g), "Overall \\(Mahalanobis distance [0-9.]+\\): MC p-value 0\\.000")
  expect_output(print(g), "MC p-value")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, 900, 700)
  expect_invisible(plot(g))
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
})
