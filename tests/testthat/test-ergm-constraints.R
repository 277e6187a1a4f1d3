# Offsets and dyad constraints of ERGM fits: estimates against the exact MLE
# by enumeration of every network the constraints allow, pseudo-likelihood
# against a plain logistic regression, and the sampler's fixed dyads.

# Every network that differs from `base` only on the undirected dyads `free`
# (a two-column matrix of i < j), with its statistics.
enumerate_free <- function(base, free, formula) {
  t(vapply(0:(2^nrow(free) - 1), function(code) {
    m <- base
    on <- bitwAnd(code, 2^(seq_len(nrow(free)) - 1)) > 0
    m[free] <- as.integer(on)
    m[free[, 2:1, drop = FALSE]] <- as.integer(on)
    ergm_stats(m, formula, directed = FALSE)
  }, numeric(length(ergm_stats(base, formula, directed = FALSE)))))
}

# The MLE of the coefficients `estimated` (others held at `theta`) of the
# exponential family on the rows of `stats`, by Newton's method with steps
# of at most 1 (so that it cannot overshoot far from the optimum).
exact_mle <- function(stats, observed, theta, estimated = seq_along(theta)) {
  for (step in 1:100) {
    eta <- drop(stats %*% theta)
    w <- exp(eta - max(eta))
    w <- w / sum(w)
    mean <- drop(w %*% stats)
    centred <- sweep(stats, 2, mean)
    info <- crossprod(centred * sqrt(w))[estimated, estimated, drop = FALSE]
    move <- solve(info, (observed - mean)[estimated])
    move <- move * min(1, 1 / max(abs(move)))
    theta[estimated] <- theta[estimated] + move
    if (max(abs(move)) < 1e-10) break
  }
  theta
}

six_nodes <- local({
  m <- matrix(0L, 6, 6)
  ties <- rbind(c(1, 2), c(1, 3), c(2, 3), c(3, 4), c(4, 5), c(5, 6), c(4, 6), c(2, 5))
  m[ties] <- 1L
  m + t(m)
})

test_that("offset terms are held at their coefficients in the pseudo-likelihood and the fit", {
  formula <- ~ offset(edges) + gwesp(0.5)
  mple <- ergm_mple(six_nodes, formula, offset.coef = -1)
  # The same logistic regression written by hand on the design's rows.
  d <- ergm_design(six_nodes, ~ edges + gwesp(0.5))
  by_hand <- glm(d$y ~ 0 + d$X[, 2], offset = -1 * d$X[, 1], family = binomial())
  expect_equal(unname(coef(mple)), c(-1, unname(coef(by_hand))), tolerance = 1e-6)
  expect_identical(names(coef(mple)), c("offset(edges)", "gwesp.fixed.0.5"))
  expect_true(is.na(mple$std_errors[[1]]))
  expect_output(print(summary(mple)), "fixed by offset and are not estimated: offset\\(edges\\)")

  # Exact MLE of the gwesp coefficient with the edges coefficient held at -1,
  # over the 1024 networks on five nodes.
  five <- six_nodes[1:5, 1:5]
  nets <- enumerate_free(five * 0L, which(upper.tri(diag(5)), arr.ind = TRUE), ~ edges + gwesp(0.5))
  exact <- exact_mle(nets, ergm_stats(five, ~ edges + gwesp(0.5)), c(-1, 0), estimated = 2)
  fit <- ergm_fit(five, formula, offset.coef = -1, seed = 3, samples = 2048)
  expect_equal(coef(fit)[[1]], -1)
  expect_lt(abs(coef(fit)[[2]] - exact[2]), 0.15)
  expect_true(is.na(fit$std_errors[[1]]) && is.finite(fit$std_errors[[2]]))
  expect_true(is.na(vcov(fit)[1, 1]))
  expect_output(print(summary(fit)), "fixed by offset and are not estimated: offset\\(edges\\)")
  expect_identical(attr(logLik(fit), "df"), 1L)
})

test_that("offsets are refused with the wrong coefficients, naming what is expected", {
  flo <- florentine_marriage
  cases <- list(
    list(~ offset(edges) + gwesp(0.5), NULL, "give their coefficients in 'offset.coef'"),
    list(~ offset(edges) + gwesp(0.5), c(1, 2), "'offset.coef' must be 1 finite number, one per offset"),
    list(~ offset(edges) + gwesp(0.5), NA, "'offset.coef' must be 1 finite number"),
    list(~ edges + gwesp(0.5), 1, "'offset.coef' is given but the formula has no offset() term"),
    list(~ offset(edges, triangle), 1, "offset() holds one term"))
  for (case in cases)
    expect_error(ergm_mple(flo, case[[1]], offset.coef = case[[2]]), case[[3]], fixed = TRUE)
  expect_error(ergm_fit(flo, ~ offset(edges), offset.coef = -1), "nothing to estimate", fixed = TRUE)
})

test_that("a fit constrained to some dyads agrees with the exact MLE over the networks they allow", {
  upper <- which(upper.tri(diag(6)), arr.ind = TRUE)
  free <- upper[c(1, 2, 4, 5, 6, 8, 9, 11, 13, 14), ]  # ten dyads, 1024 networks
  formula <- ~ edges + gwesp(0.5)
  stats <- enumerate_free(six_nodes, free, formula)
  exact <- exact_mle(stats, ergm_stats(six_nodes, formula), c(0, 0))

  mple <- ergm_mple(six_nodes, formula, constraints = ~ fixallbut(free))
  expect_equal(mple$dyads, 10)
  fit <- ergm_fit(six_nodes, formula, constraints = ~ fixallbut(free), seed = 5, samples = 2048)
  expect_equal(nobs(fit), 10)
  expect_lt(max(abs(coef(fit) - exact)), 0.2)

  # fixedas() naming the other dyads is the same constraint.
  fixed <- upper[-c(1, 2, 4, 5, 6, 8, 9, 11, 13, 14), ]
  present <- fixed[six_nodes[fixed] == 1, ]
  absent <- fixed[six_nodes[fixed] == 0, ]
  again <- ergm_mple(six_nodes, formula, constraints = ~ fixedas(present, absent))
  expect_equal(coef(again), coef(mple))
})

test_that("constrained simulations never change the fixed dyads", {
  flo <- florentine_marriage
  house <- rep(c("a", "b"), 8)
  free <- matrix(0, 16, 16)
  free[1:8, 1:8] <- 1
  cases <- list(
    list(~ fixallbut(free), free == 0),
    list(~ blocks("house", levels2 = 2), outer(house, house, function(x, y) x != y)),  # cell a.b
    list(~ blocks("house", levels2 = c(1, 3)), outer(house, house, "==")))
  for (case in cases) {
    sim <- ergm_simulate(flo, ~ edges + gwesp(0.5), coef = c(-1, 0.2), nodes = list(house = house),
                         constraints = case[[1]], samples = 2, chains = 3, burnin = 2000, interval = 100,
                         seed = 2, networks = TRUE)
    fixed <- case[[2]] & row(flo) != col(flo)
    for (net in sim$networks) expect_identical(unname(net[fixed]), unname(flo[fixed]))
    changed <- vapply(sim$networks, function(net) any(net[!fixed] != flo[!fixed]), logical(1))
    expect_true(all(changed))
  }
})

test_that("constraints are refused with messages that name the problem", {
  flo <- florentine_marriage
  wrong <- rbind(c(1, 2))  # not a tie of the Florentine marriages
  cases <- list(
    list(~ hamming, "unknown constraint 'hamming'"),
    list(~ fixedas(present = wrong), "fixedas() fixes dyads that the observed network does not have"),
    list(~ fixallbut(free = "x"), "fixallbut()'s 'free' must be a two-column edge list"),
    list(~ blocks("wealth", levels2 = 999), "blocks() needs 'levels2' as positions"))
  for (case in cases)
    expect_error(ergm_mple(flo, ~ edges, constraints = case[[1]]), case[[2]], fixed = TRUE)
})
