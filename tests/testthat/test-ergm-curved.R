# Curved terms (fixed = FALSE): the counts they stand for, and a fit of the
# decay against the exact MLE found by enumerating all 2^15 networks on 6 nodes.

test_that("a curved gwesp fit finds the exact MLE of its weight and decay", {
  pairs <- which(upper.tri(diag(6)), arr.ind = TRUE)
  codes <- 0:(2^15 - 1)
  bits <- sapply(1:15, function(k) bitwAnd(codes, 2^(k - 1)) > 0) * 1
  index <- matrix(0L, 6, 6)
  index[pairs] <- 1:15
  index <- index + t(index)
  esp <- matrix(0, length(codes), 4)  # ties with 1 to 4 shared partners
  for (k in 1:15) {
    ends <- pairs[k, ]
    sp <- 0
    for (h in setdiff(1:6, ends)) sp <- sp + bits[, index[ends[1], h]] * bits[, index[ends[2], h]]
    for (s in 1:4) esp[, s] <- esp[, s] + bits[, k] * (sp == s)
  }
  stats <- cbind(rowSums(bits), esp)
  m <- matrix(0L, 6, 6)
  m[pairs[bits[3967, ] == 1, ]] <- 1L
  m <- m + t(m)  # 10 ties; 2, 5, 1 and 0 of them with 1 to 4 shared partners
  formula <- ~ edges + gwesp(0.5, fixed = FALSE)
  observed <- ergm_stats(m, formula)
  expect_identical(names(observed), c("edges", paste0("gwesp#", 1:4)))
  expect_equal(unname(observed), c(10, 2, 5, 1, 0))

  eta <- function(psi) c(psi[1], psi[2] * exp(psi[3]) * (1 - (1 - exp(-psi[3]))^(1:4)))
  loglik <- function(psi) {
    e <- drop(stats %*% eta(psi))
    sum(eta(psi) * observed) - (max(e) + log(sum(exp(e - max(e)))))
  }
  exact <- stats::optim(c(0, 0, 0.5), function(p) -loglik(p), method = "L-BFGS-B", lower = c(-Inf, -Inf, 0))
  expect_equal(exact$par, c(2.177, -0.421, 0.856), tolerance = 0.01)

  fit <- ergm_fit(m, formula, seed = 4)
  expect_identical(names(coef(fit)), c("edges", "gwesp", "gwesp.decay"))
  expect_lt(max(abs(coef(fit) - exact$par)), 0.2)
  expect_lt(-exact$value - loglik(coef(fit)), 0.01)
  expect_true(all(is.finite(fit$std_errors)))
  # Simulation from the fit goes through eta(psi): the counts of its networks.
  nets <- simulate(fit, nsim = 2, seed = 1)
  expect_length(nets, 2)
  expect_warning(expect_true(is.na(logLik(fit))), "not available for curved terms")
})

test_that("curved terms expand into their counts, up to the cutoff", {
  flo <- florentine_marriage
  cases <- list(
    list(~ gwesp(0.5, fixed = FALSE), ~ esp(1:14)),
    list(~ gwdsp(0.5, fixed = FALSE, cutoff = 3), ~ dsp(1:3)),
    list(~ gwdegree(0.5, fixed = FALSE, cutoff = 4), ~ degree(1:4)))
  for (case in cases)
    expect_equal(unname(ergm_stats(flo, case[[1]])), unname(ergm_stats(flo, case[[2]])))
  expect_error(ergm_stats(flo, ~ gwesp(0.5, fixed = NA)), "gwesp() needs fixed = TRUE or FALSE", fixed = TRUE)
  expect_error(ergm_stats(flo, ~ gwesp(0.5, fixed = FALSE, cutoff = 0)), "needs 'cutoff' as one whole number",
               fixed = TRUE)
  expect_error(ergm_fit(flo, ~ edges + offset(gwesp(0.5, fixed = FALSE)), offset.coef = 1),
               "offset() of a term with an estimated decay", fixed = TRUE)
})
