# The stopping rule of ergm_fit(): the tolerance-region equivalence test,
# its geometry, the growth of the sample while it cannot conclude, the
# trust region of the steps, and what a fit records and prints.

test_that("the distance to an ellipsoid's boundary is the smallest over the boundary", {
  # Brute force over the boundary of a 2-d ellipsoid, parametrised by angle.
  brute <- function(y, w, u) {
    e <- eigen(u, symmetric = TRUE)
    root <- e$vectors %*% diag(sqrt(e$values)) %*% t(e$vectors)
    angles <- seq(0, 2 * pi, length.out = 200001)
    b <- root %*% rbind(cos(angles), sin(angles))
    d <- y - b
    min(colSums(d * solve(w, d)))
  }
  rot <- function(a) matrix(c(cos(a), sin(a), -sin(a), cos(a)), 2)
  cases <- list(
    list(y = c(0, 0), w = diag(2), u = diag(2)),                              # centre of a circle: 1
    list(y = c(0.3, -0.2), w = diag(c(1, 4)), u = diag(c(2, 0.5))),
    list(y = c(0, 0), w = diag(c(1, 1)), u = diag(c(4, 1))),                   # nearest along the short axis
    list(y = c(0.1, 0.5), w = rot(0.7) %*% diag(c(0.2, 3)) %*% t(rot(0.7)),
         u = rot(-0.4) %*% diag(c(1.5, 0.3)) %*% t(rot(-0.4))),
    list(y = c(0, 0.2), w = diag(c(1, 1)), u = diag(c(1, 1))))                 # no component on one axis
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    expect_equal(ellipsoid_boundary_distance(cs$y, cs$w, cs$u), brute(cs$y, cs$w, cs$u), tolerance = 1e-6,
                 label = paste("case", k))
  }
  expect_equal(ellipsoid_boundary_distance(c(0, 0), diag(2), diag(2)), 1)
  expect_equal(ellipsoid_boundary_distance(c(2, 0), diag(2), diag(2)), 0)  # outside: no distance
})

test_that("the equivalence test concludes only with a mean well inside the region and enough draws", {
  set.seed(1)
  draws <- function(m, shift) cbind(rnorm(m, shift), rnorm(m))
  check <- function(x) {
    v <- mcmc_variance(x, rep(1:4, each = nrow(x) / 4))
    confidence_test(x, v, numeric(nrow(x)))
  }
  # Mean at the observed statistics, independent draws: T^2 is about
  # n * precision = 400, far past the critical value.
  inside <- check(draws(4000, 0))
  expect_lt(inside$distance, 0.05)
  expect_gt(inside$t2, 100)
  expect_true(inside$converged)
  # Too few draws to tell the mean from the region's edge.
  few <- check(draws(120, 0))
  expect_false(few$converged)
  expect_lt(few$t2, 20)
  # Mean half a standard deviation away: outside the region, no test.
  outside <- check(draws(4000, 0.5))
  expect_gt(outside$distance, 1.5)
  expect_true(is.na(outside$t2))
  expect_false(outside$converged)
})

test_that("the draws grow while the test cannot conclude, and steps stay in the trust region", {
  effort <- initial_effort(1024)
  near <- list(distance = 0.2, t2 = 4, p_value = 0.3)
  grown <- boost_effort(effort, near, p = 3, df = 60, confidence = 0.99, samples = 1024)
  expect_equal(grown$samples, 2048L)  # the critical value (about 12) over 4, at most twice
  closer <- boost_effort(grown, list(distance = 0.1, t2 = 11, p_value = 0.02), 3, 60, 0.99, 1024)
  expect_equal(closer$samples, as.integer(ceiling(2048 * 1.25)))  # at least a quarter more
  capped <- list(samples = 16000L, distances = numeric())
  expect_equal(boost_effort(capped, near, 3, 60, 0.99, 1024)$samples, 16L * 1024L)
  # Far from the region, draws double once the distance grew twice in four steps.
  far <- Reduce(function(e, d) boost_effort(e, list(distance = d, t2 = NA_real_), 3, 60, 0.99, 1024),
                c(9, 8, 9, 7, 8), effort)
  expect_equal(far$samples, 2048L)
  steady <- Reduce(function(e, d) boost_effort(e, list(distance = d, t2 = NA_real_), 3, 60, 0.99, 1024),
                   c(9, 8, 7, 6, 5), effort)
  expect_equal(steady$samples, 1024L)

  variance <- list(gamma0 = diag(c(4, 1)))
  long <- bound_step(c(3, 0), variance, 2)  # moves 6 standard deviations
  expect_true(long$shortened)
  expect_equal(standardised_move(long$delta, variance), 2)
  expect_equal(long$fraction, 1 / 3)
  expect_false(bound_step(c(0.5, 1), variance, 2)$shortened)
  expect_false(bound_step(c(30, 0), variance, Inf)$shortened)
})

test_that("a fit records its stopping rule and test, and the former rule stays available", {
  data(florentine_marriage)
  fit <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 1)
  expect_true(fit$converged)
  expect_identical(fit$termination, "confidence")
  last <- fit$history[nrow(fit$history), ]
  expect_lt(last[["equivalence_p"]], 0.01)
  expect_lt(last[["distance"]], 2)
  expect_equal(fit$final_samples, last[["samples"]])  # the sample that passed the test is the final one
  expect_output(print(fit), "tolerance-region test \\(last T\\^2 = ")
  expect_output(print(summary(fit)), "Stopping rule: tolerance-region test")

  old <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 1, control = list(termination = "hotelling"))
  expect_true(old$converged)
  expect_identical(old$termination, "hotelling")
  expect_equal(old$final_samples, 4 * 1024)
  expect_output(print(old), "Hotelling test \\(last p-value")
  expect_lt(max(abs(coef(old) - coef(fit)) / fit$std_errors), 0.3)
  # Without the trust region the former rule gives the former fit (recorded
  # before the tolerance-region test came in).
  former <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 3,
                     control = list(termination = "hotelling", step_bound = Inf))
  expect_equal(unname(coef(former)), c(-1.71896771830681105, 0.10340480789974432), tolerance = 1e-12)
  expect_equal(unname(former$std_errors), c(0.37130727270978064, 0.26440334793603010), tolerance = 1e-12)
  # Asking for a final sample draws one at the converged parameters.
  own <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 1, final_samples = 2000)
  expect_equal(own$final_samples, 2000)
  expect_equal(coef(own), coef(fit), tolerance = 0.3)

  bad <- list(list(list(termination = "precision"), "'control\\$termination' must be one of"),
              list(list(confidence = 1), "'control\\$confidence' must be a number strictly between 0 and 1"),
              list(list(precision = -1), "'control\\$precision' must be a number strictly between 0 and 1"),
              list(list(step_bound = 0), "'control\\$step_bound' must be a positive number"),
              list(list(maxit = 3), "'control' has unknown entry maxit"),
              list(list(1), "'control' must be a named list"))
  for (case in bad)
    expect_error(ergm_fit(florentine_marriage, ~ edges, control = case[[1]]), case[[2]])
})

test_that("a fit is called converged only after a full last step with finite standard errors", {
  cases <- list(list(step = 1, se = c(0.1, 0.2), sound = TRUE),
                list(step = 0.4, se = c(0.1, 0.2), sound = FALSE),
                list(step = 1, se = c(0.1, Inf), sound = FALSE),
                list(step = 1, se = c(0.1, NaN), sound = FALSE),
                list(step = 1, se = c(0.1, NA), free = c(TRUE, FALSE), sound = TRUE))  # an offset has no SE
  for (cs in cases) {
    free <- if (is.null(cs$free)) c(TRUE, TRUE) else cs$free
    expect_identical(final_is_sound(list(final_step = cs$step, std_errors = cs$se), free), cs$sound)
  }
})
