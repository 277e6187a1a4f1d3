# The shared stochastic approximation on moment equations whose solution is
# known: E[s] = A theta, so theta* = A^-1 target.

test_that("phase 2 solves a noisy linear moment equation, moving only the free parameters", {
  A <- matrix(c(2, 0.5, 0, 0.4, 1, 0.2, 0, 0.3, 1.5), 3)
  target <- c(1, -2, 0.5)
  solution <- solve(A, target)
  set.seed(1)
  deviate <- function(theta) drop(A %*% theta) + rnorm(3) - target
  lengths <- velto:::sa_subphase_lengths(4, 3)
  expect_identical(lengths, ceiling(2.52^(0:3) * 10))
  free <- c(TRUE, TRUE, FALSE)
  start <- c(0, 0, solution[3])
  update <- function(theta, deviation, gain) velto:::sa_step(theta, deviation, A, gain, free, bound = rep(1, 3))
  out <- velto:::sa_phase2(start, lengths, 0.2, deviate, update, free)
  expect_equal(out$theta[3], solution[3], tolerance = 1e-12)
  # The average of the last sub-phase (about 160 iterations at gain 0.025)
  # is within a few of its standard errors of the solution.
  expect_lt(max(abs(out$theta - solution)), 0.3)
  expect_gte(out$iterations, sum(lengths))
  expect_lte(out$iterations, sum(lengths + 200))
  # Far from the solution a step is shortened as a whole to its bound.
  step <- velto:::sa_step(c(0, 0, 0), c(100, 0, 0), diag(3), 1, rep(TRUE, 3), bound = c(2, 1, 1))
  expect_equal(step, c(-2, 0, 0))
  rate <- velto:::sa_step(c(0.5, 0, 0), c(100, 0, 0), diag(3), 1, rep(TRUE, 3), bound = c(0.25, 1, 1),
                          positive = c(TRUE, FALSE, FALSE))
  expect_equal(rate, c(0.25, 0, 0))
})

test_that("convergence ratios and the score regression of the noise reduction are right", {
  set.seed(2)
  scores <- matrix(rnorm(3000), 1000)
  stats <- cbind(2 * scores[, 1] + rnorm(1000, sd = 0.1), rnorm(1000), 5)
  b <- velto:::sa_score_regression(stats, scores)
  expect_equal(b[1], 2, tolerance = 0.01)
  expect_lt(abs(b[2]), 0.1)
  expect_identical(b[3], 0)
  # Subtracting b * score keeps the mean and removes the explained variance.
  reduced <- stats[, 1] - b[1] * scores[, 1]
  expect_lt(var(reduced), 0.02 * var(stats[, 1]))
  Sigma <- matrix(c(4, 1, 1, 2), 2)
  d <- c(0.3, -0.2)
  expect_equal(velto:::sa_overall_ratio(d, Sigma), sqrt(drop(t(d) %*% solve(Sigma) %*% d)))
  # A singular covariance gives the largest |t-ratio|.
  expect_equal(velto:::sa_overall_ratio(d, matrix(c(4, 2, 2, 1), 2)), 0.2)
  conv <- velto:::sa_convergence(cbind(stats[, 1:2], 5), c(0, 0, 5), constant_zero = TRUE)
  expect_equal(unname(conv$t[3]), 0)
  expect_equal(unname(conv$t[1]), mean(stats[, 1]) / sd(stats[, 1]))
})
