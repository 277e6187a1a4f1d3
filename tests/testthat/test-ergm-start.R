# A fit whose pseudo-likelihood start sends every chain to the empty network
# although the MLE exists: it starts again from the dyad-independent fit and
# agrees with the exact MLE found by enumerating all 2^15 networks.

test_that("a pseudo-likelihood start that empties the chains is replaced, and the fit finds the exact MLE", {
  pairs <- which(upper.tri(diag(6)), arr.ind = TRUE)
  m <- matrix(0L, 6, 6)
  m[pairs[c(3, 15, 1, 4, 12, 13, 8, 5), ]] <- 1L
  m <- m + t(m)  # 8 ties on 6 nodes
  mple <- ergm_mple(m, ~ edges + gwesp(0.5))
  expect_equal(unname(coef(mple)), c(-8.74, 3.88), tolerance = 0.01)

  # edges and gwesp(0.5) of every network, from the shared partners of each dyad.
  codes <- 0:(2^15 - 1)
  bits <- sapply(1:15, function(k) bitwAnd(codes, 2^(k - 1)) > 0) * 1
  index <- matrix(0L, 6, 6)
  index[pairs] <- 1:15
  index <- index + t(index)
  gwesp <- numeric(length(codes))
  for (k in 1:15) {
    ends <- pairs[k, ]
    sp <- 0
    for (h in setdiff(1:6, ends)) sp <- sp + bits[, index[ends[1], h]] * bits[, index[ends[2], h]]
    gwesp <- gwesp + bits[, k] * exp(0.5) * (1 - (1 - exp(-0.5))^sp)
  }
  stats <- cbind(rowSums(bits), gwesp)
  observed <- ergm_stats(m, ~ edges + gwesp(0.5))
  theta <- c(0, 0)
  for (step in 1:100) {
    eta <- drop(stats %*% theta)
    p <- exp(eta - max(eta))
    p <- p / sum(p)
    mean <- drop(p %*% stats)
    move <- solve(crossprod(sweep(stats, 2, mean) * sqrt(p)), observed - mean)
    move <- move * min(1, 1 / max(abs(move)))
    theta <- theta + move
    if (max(abs(move)) < 1e-10) break
  }

  for (seed in 1:3) {
    fit <- ergm_fit(m, ~ edges + gwesp(0.5), seed = seed)
    expect_false(is.na(fit$restarted_at))
    expect_true(fit$converged)
    expect_lt(max(abs(coef(fit) - theta)), 0.1)
  }
})

test_that("restarts with shorter steps fit a sparse network where a partial step overshoots", {
  # A sparse clustered 30-node network with gwesp and gwdegree: the
  # pseudo-likelihood start empties the chains, and from the dyad-independent
  # restart a partial step moves gwdegree far along its near-collinearity with
  # edges, emptying them again; a second restart with halved partial steps
  # fits. A fit with another seed needs no restart and agrees.
  formula <- ~ edges + gwesp(0.5, fixed = TRUE) + gwdegree(0.5, fixed = TRUE)
  net <- ergm_simulate(matrix(0L, 30, 30), formula, coef = c(-3.6, 1.3, 0), samples = 1, chains = 1,
                       burnin = 30000, networks = TRUE, seed = 1)$networks[[1]]
  fit <- ergm_fit(net, formula, seed = 2)
  expect_true(fit$converged)
  expect_equal(fit$restarts, 2L)
  expect_true(all(is.finite(fit$std_errors)))
  other <- ergm_fit(net, formula, seed = 7)
  expect_equal(other$restarts, 0L)
  expect_lt(max(abs(coef(fit) - coef(other)) / fit$std_errors), 0.25)
})
