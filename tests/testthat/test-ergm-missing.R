# ERGMs of networks with unobserved (NA) dyads: statistics, pseudo-likelihood
# and simulation of the observed part, and the observed-data MLE against the
# exact answer, summed over every completion of the unobserved dyads.

# An undirected 6-node network with three unobserved dyads, as a matrix and
# as a network object with missing edges.
six_missing <- local({
  m <- matrix(0L, 6, 6)
  m[rbind(c(1, 2), c(1, 3), c(2, 3), c(3, 4), c(4, 5), c(5, 6), c(2, 5))] <- 1L
  m <- m + t(m)
  unobserved <- rbind(c(1, 4), c(2, 6), c(3, 5))
  with_na <- m
  with_na[unobserved] <- NA
  with_na[unobserved[, 2:1]] <- NA
  list(observed = m, na = with_na, unobserved = unobserved)
})

network_with_missing <- function(m) {
  skip_if_not_installed("network")
  network::network(m, directed = !isSymmetric(m))
}

# Exact observed-data MLE and standard errors: `log_weights(theta)` gives the
# log weight of every network of the sample space and `consistent` marks the
# completions of the observed network among them.
exact_missing_mle <- function(stats, consistent, start) {
  loglik <- function(theta) {
    eta <- drop(stats %*% theta)
    top <- max(eta)
    log(sum(exp(eta[consistent] - top))) - log(sum(exp(eta - top)))
  }
  opt <- stats::optim(start, function(t) -loglik(t), method = "BFGS", hessian = TRUE,
                      control = list(reltol = 1e-12))
  list(coef = opt$par, se = sqrt(diag(solve(opt$hessian))), loglik = loglik)
}

# The complete-data MLE over the rows of `stats` (counting the unobserved dyads as absent).
exact_mle_complete <- function(stats, observed) {
  exact_missing_mle(stats, apply(stats, 1, function(s) all(s == observed)), c(-1, 0.2))$coef
}

test_that("the statistics count unobserved dyads as absent and say how many there were", {
  formula <- ~ edges + triangle + kstar(2)
  expected <- ergm_stats(six_missing$observed, formula)
  inputs <- list(matrix = six_missing$na, network = network_with_missing(six_missing$na))
  for (kind in names(inputs)) {
    expect_warning(stats <- ergm_stats(inputs[[kind]], formula), "3 unobserved \\(NA\\) dyads.*as absent",
                   info = kind)
    expect_equal(stats, expected, info = kind)
  }
  # An NA on one side of a symmetric network leaves it undirected, with that
  # dyad unobserved; a complete network gives no warning.
  one_sided <- six_missing$observed
  one_sided[2, 5] <- NA
  expect_warning(stats <- ergm_stats(one_sided, formula), "1 unobserved \\(NA\\) dyad;")
  expect_equal(stats, ergm_stats(replace(six_missing$observed, cbind(c(2, 5), c(5, 2)), 0L), formula))
  expect_warning(ergm_stats(six_missing$observed, formula), NA)
})

test_that("the pseudo-likelihood leaves the unobserved dyads out", {
  keep <- function(d) !paste(d$tail, d$head) %in% paste(six_missing$unobserved[, 1], six_missing$unobserved[, 2])
  by_hand <- function(d) unname(coef(glm(d$y[keep(d)] ~ 0 + d$X[keep(d), ], family = binomial())))
  cases <- list(list(formula = ~ edges + triangle, design = ergm_design(six_missing$observed, ~ edges + triangle)),
                list(formula = NULL, design = ergm_design(six_missing$observed)))
  for (case in cases) {
    for (net in list(six_missing$na, network_with_missing(six_missing$na))) {
      fit <- ergm_mple(net, case$formula)
      expect_equal(unname(coef(fit)), by_hand(case$design), tolerance = 1e-6)
      expect_equal(fit$dyads, 15 - 3)
      expect_equal(fit$missing_dyads, 3)
    }
  }
  expect_output(print(fit), "3 unobserved \\(NA\\) dyads: left out of the pseudo-likelihood")
  expect_error(ergm_mple(six_missing$na, ~ edges, nonedges = 4), "without unobserved dyads")
})

test_that("the fit matches the exact observed-data MLE of a dependent model", {
  n <- 6
  pairs <- which(upper.tri(diag(n)), arr.ind = TRUE)
  codes <- as.matrix(expand.grid(rep(list(0:1), nrow(pairs))))
  stats <- t(apply(codes, 1, function(bits) {
    a <- matrix(0, n, n)
    a[pairs] <- bits
    a <- a + t(a)
    c(sum(bits), sum(diag(a %*% a %*% a)) / 6)
  }))
  unobserved <- paste(pairs[, 1], pairs[, 2]) %in% paste(six_missing$unobserved[, 1], six_missing$unobserved[, 2])
  observed_bits <- six_missing$observed[pairs]
  consistent <- colSums(t(codes[, !unobserved]) != observed_bits[!unobserved]) == 0
  exact <- exact_missing_mle(stats, consistent, c(-1, 0.2))

  fit <- ergm_fit(six_missing$na, ~ edges + triangle, seed = 1)
  expect_true(fit$converged)
  expect_lt(max(abs(coef(fit) - exact$coef) / exact$se), 0.2)
  expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15)
  # Counting the unobserved dyads as absent gives another answer.
  naive <- exact_mle_complete(stats, stats[which(colSums(t(codes) != observed_bits) == 0), ])
  expect_gt(max(abs(naive - exact$coef) / exact$se), 0.3)

  # A network object with missing edges is the same data: the same fit.
  again <- ergm_fit(network_with_missing(six_missing$na), ~ edges + triangle, seed = 1)
  expect_equal(coef(again), coef(fit))
  expect_equal(nobs(fit), 12)
  expect_output(print(summary(fit)), "3 unobserved \\(NA\\) dyads: the likelihood of the observed dyads sums")
  # The log-likelihood of the observed dyads at the estimate, against the sum
  # over the completions.
  ll <- logLik(fit)
  expect_lt(abs(as.numeric(ll) - exact$loglik(coef(fit))), max(0.05, 4 * attr(ll, "mc_se")))
})

test_that("a directed fit conditions on the observed dyads and the structurally fixed ones", {
  # Five nodes, edges + mutual: the likelihood factorises over the pairs, so
  # the exact answer sums four states per pair. Two dyads are structural
  # zeros (fixedas absent), three are unobserved, one pair in both directions.
  n <- 5
  m <- matrix(0L, n, n)
  m[rbind(c(1, 2), c(2, 1), c(2, 3), c(3, 4), c(4, 3), c(4, 5), c(5, 1), c(1, 3), c(3, 5))] <- 1L
  unobserved <- rbind(c(1, 4), c(4, 1), c(2, 5))
  zeros <- rbind(c(5, 2), c(1, 5))
  net <- m
  net[unobserved] <- NA
  is_in <- function(i, j, set) any(set[, 1] == i & set[, 2] == j)
  pair_terms <- function(theta) {
    total <- 0
    for (i in 1:(n - 1)) for (j in (i + 1):n) {
      states <- expand.grid(ij = 0:1, ji = 0:1)
      allowed <- !(is_in(i, j, zeros) & states$ij == 1) & !(is_in(j, i, zeros) & states$ji == 1)
      seen <- (is_in(i, j, unobserved) | states$ij == m[i, j]) & (is_in(j, i, unobserved) | states$ji == m[j, i])
      w <- exp(theta[1] * (states$ij + states$ji) + theta[2] * states$ij * states$ji)
      total <- total + log(sum(w[allowed & seen])) - log(sum(w[allowed]))
    }
    total
  }
  opt <- stats::optim(c(-1, 1), function(t) -pair_terms(t), method = "BFGS", hessian = TRUE,
                      control = list(reltol = 1e-12))
  exact_se <- sqrt(diag(solve(opt$hessian)))
  fit <- ergm_fit(net, ~ edges + mutual, constraints = ~ fixedas(absent = zeros), seed = 2)
  expect_lt(max(abs(coef(fit) - opt$par) / exact_se), 0.2)
  expect_lt(max(abs(fit$std_errors / exact_se - 1)), 0.15)
  expect_equal(nobs(fit), 20 - 2 - 3)
  ll <- logLik(fit)
  expect_lt(abs(as.numeric(ll) - pair_terms(coef(fit))), max(0.05, 4 * attr(ll, "mc_se")))
  summary_text <- capture.output(print(summary(fit)))
  expect_true(any(grepl("3 unobserved \\(NA\\) dyads", summary_text)))
  expect_true(any(grepl("2 dyads fixed by the constraints", summary_text)))
  # Identical for any number of threads.
  expect_equal(coef(ergm_fit(net, ~ edges + mutual, constraints = ~ fixedas(absent = zeros), seed = 2,
                             threads = 2)), coef(fit))
})

test_that("unobserved dyads that the fit cannot treat are refused with the dyads named", {
  net <- six_missing$na
  free <- matrix(1L, 6, 6)
  free[1, 4] <- free[4, 1] <- 0L
  expect_error(ergm_fit(net, ~ edges, constraints = ~ fixallbut(free)),
               "constraints fix 1 unobserved \\(NA\\) dyad, \\(1, 4\\)")
  expect_error(ergm_fit(net, ~ triangle, constraints = ~ degrees),
               "fixed degrees \\(constraints degrees, idegrees, odegrees\\) cannot be combined with unobserved")
  expect_error(ergm_fit(net, ~ edges + triangle, constraints = ~ edges), "edges term is constant")
  all_missing <- matrix(NA, 4, 4)
  diag(all_missing) <- 0
  expect_error(ergm_fit(all_missing, ~ edges), "every free dyad of 'net' is unobserved")
  no_ties <- six_missing$na
  no_ties[!is.na(no_ties)] <- 0
  expect_error(ergm_fit(no_ties, ~ edges), "no ties among the observed dyads")
})

test_that("the design leaves the unobserved dyads out", {
  unobserved <- paste(six_missing$unobserved[, 1], six_missing$unobserved[, 2])
  for (formula in list(~ edges + triangle, NULL)) {
    complete <- ergm_design(six_missing$observed, formula)
    kept <- !paste(complete$tail, complete$head) %in% unobserved
    for (net in list(six_missing$na, network_with_missing(six_missing$na))) {
      design <- ergm_design(net, formula)
      expect_equal(design$X, complete$X[kept, , drop = FALSE])
      expect_equal(design$y, complete$y[kept])
      expect_equal(design$tail, complete$tail[kept])
      expect_equal(design$missing_dyads, 3)
    }
  }
})

test_that("goodness of fit compares the simulated networks on the observed dyads only", {
  free <- matrix(0L, 6, 6)
  free[six_missing$unobserved] <- 1L
  free <- free + t(free)
  # Simulated networks that differ only on the unobserved dyads give the same
  # comparison: those dyads are not counted.
  set.seed(5)
  sims <- lapply(1:12, function(k) {
    a <- matrix(0L, 6, 6)
    a[upper.tri(a)] <- rbinom(15, 1, 0.5)
    a + t(a)
  })
  with_missing <- ergm_gof(six_missing$na, sims)
  on_observed <- ergm_gof(six_missing$observed, lapply(sims, function(a) a * (1L - free)))
  expect_equal(unclass(with_missing)[names(on_observed)], unclass(on_observed)[names(on_observed)])
  filled <- ergm_gof(six_missing$na, lapply(sims, function(a) pmax(a, free)))
  expect_equal(filled$degree$simulated, with_missing$degree$simulated)
  expect_output(print(with_missing), "3 unobserved \\(NA\\) dyads: simulated networks are compared on the")

  # A fit's gof: degrees, shared partners and the model's statistics all
  # count the simulated ties on the observed dyads (12 of them).
  fit <- ergm_fit(six_missing$na, ~ edges + triangle, seed = 3)
  gof <- ergm_gof(fit, 40)
  degrees <- gof$degree$simulated %*% (seq_len(ncol(gof$degree$simulated)) - 1)
  expect_equal(drop(degrees), 2 * gof$model$simulated[, "edges"])
  expect_lte(max(gof$model$simulated[, "edges"]), 12)
  expect_equal(gof$model$observed, c(edges = 7, triangle = 1))
  expect_equal(attr(gof, "missing_dyads"), 3)
})

# The 6-node networks and the statistics of every one of them, for the exact
# checks below: edges, triangles and the edgewise shared partner counts.
six_node_space <- local({
  space <- NULL
  function() {
    if (!is.null(space)) return(space)
    n <- 6
    pairs <- which(upper.tri(diag(n)), arr.ind = TRUE)
    codes <- as.matrix(expand.grid(rep(list(0:1), nrow(pairs))))
    stats <- t(apply(codes, 1, function(bits) {
      a <- matrix(0, n, n)
      a[pairs] <- bits
      a <- a + t(a)
      shared <- (a %*% a)[pairs][bits == 1]
      c(edges = sum(bits), triangle = sum(diag(a %*% a %*% a)) / 6, vapply(1:4, function(k) sum(shared == k), 0))
    }))
    space <<- list(pairs = pairs, codes = codes, stats = stats)
    space
  }
})

# Which networks of the space complete a 6-node network with unobserved dyads.
completions <- function(space, m, unobserved) {
  hidden <- paste(space$pairs[, 1], space$pairs[, 2]) %in% paste(unobserved[, 1], unobserved[, 2])
  colSums(t(space$codes[, !hidden]) != m[space$pairs][!hidden]) == 0
}

test_that("a curved term's decay is estimated with unobserved dyads as the exact MLE", {
  space <- six_node_space()
  m <- matrix(0L, 6, 6)
  m[space$pairs[c(1, 2, 3, 7, 8, 11, 13, 14, 15), ]] <- 1L
  m <- m + t(m)
  net <- m
  net[six_missing$unobserved] <- NA
  net[six_missing$unobserved[, 2:1]] <- NA
  consistent <- completions(space, m, six_missing$unobserved)
  x <- space$stats[, -2]  # edges, esp(1) .. esp(4)
  k <- 1:4
  eta <- function(p) c(p[1], p[2] * exp(p[3]) * (1 - (1 - exp(-p[3]))^k))
  jacobian <- function(p) {
    r <- 1 - exp(-p[3])
    w <- exp(p[3]) * (1 - r^k)
    rbind(c(1, 0, 0), cbind(0, w, p[2] * (w - k * r^(k - 1))))
  }
  loglik <- function(p) {
    e <- drop(x %*% eta(p))
    top <- max(e)
    log(sum(exp(e[consistent] - top))) - log(sum(exp(e - top)))
  }
  best <- stats::optim(c(-1, 0.5, 0.7), function(p) -loglik(p), method = "BFGS",
                       control = list(reltol = 1e-14))$par
  # The information of Hunter and Handcock (2006) with the missing-data
  # covariances: J' (Cov - Cov given the observed dyads) J at the MLE.
  weights <- exp(drop(x %*% eta(best)) - max(x %*% eta(best)))
  covariance <- function(w) {
    w <- w / sum(w)
    centred <- sweep(x, 2, colSums(x * w))
    crossprod(centred * sqrt(w))
  }
  J <- jacobian(best)
  exact_se <- sqrt(diag(solve(t(J) %*% (covariance(weights) - covariance(weights * consistent)) %*% J)))

  fit <- ergm_fit(net, ~ edges + gwesp(0.5, fixed = FALSE), seed = 3)
  expect_true(fit$converged)
  expect_named(coef(fit), c("edges", "gwesp", "gwesp.decay"))
  expect_lt(max(abs(coef(fit) - best) / exact_se), 0.15)
  expect_lt(max(abs(fit$std_errors / exact_se - 1)), 0.15)
  expect_warning(ll <- logLik(fit), "not available for curved terms")
  expect_true(is.na(ll))
  expect_identical(coef(ergm_fit(net, ~ edges + gwesp(0.5, fixed = FALSE), seed = 3, threads = 2)), coef(fit))
})

test_that("a fixed tie count with unobserved dyads swaps ties among them, as the exact MLE", {
  # The count is the observed ties plus the unobserved dyads at the observed
  # density: 7 + round(3 * 7 / 12) = 9; the completions hold 2 ties on the
  # 3 unobserved dyads.
  space <- six_node_space()
  consistent <- completions(space, six_missing$observed, six_missing$unobserved)
  nine <- space$stats[, "edges"] == 9
  exact <- exact_missing_mle(space$stats[nine, "triangle", drop = FALSE], consistent[nine], 0)
  fit <- ergm_fit(six_missing$na, ~ triangle, constraints = ~ edges, seed = 1)
  expect_true(fit$converged)
  expect_equal(fit$imputed_ties, 2)
  expect_lt(abs(coef(fit) - exact$coef) / exact$se, 0.15)
  expect_lt(abs(fit$std_errors / exact$se - 1), 0.15)
  # Every sampled network keeps the count; the conditional ones moved only
  # the unobserved dyads.
  seen <- !is.na(six_missing$na)
  for (net in fit$conditional_networks) {
    expect_equal(sum(net) / 2, 9)
    expect_equal(net[seen], six_missing$observed[seen])
  }
  for (net in fit$final_networks) expect_equal(sum(net) / 2, 9)

  # Bounded degrees: both samplers refuse toggles past the bound.
  bounded <- ergm_fit(six_missing$na, ~ edges + triangle, constraints = ~ bd(maxout = 4), seed = 1)
  expect_true(bounded$converged)
  expect_lte(max(vapply(c(bounded$final_networks, bounded$conditional_networks), function(a) max(rowSums(a)), 0)), 4)
  for (net in bounded$conditional_networks) expect_equal(net[seen], six_missing$observed[seen])
})

test_that("simulation treats unobserved dyads as free unless they are fixed", {
  free <- matrix(0L, 6, 6)
  free[six_missing$unobserved] <- 1L
  free <- free + t(free)
  expect_message(sim <- ergm_simulate(six_missing$na, ~ edges, coef = 3, samples = 20, chains = 2,
                                      burnin = 100, interval = 10, constraints = ~ fixallbut(free),
                                      networks = TRUE, seed = 4),
                 "3 unobserved \\(NA\\) dyads")
  for (net in sim$networks) {
    expect_false(anyNA(net))
    expect_equal(net * (1 - free), six_missing$observed)  # only the unobserved dyads changed
  }
  # With a strong edges parameter the free dyads fill up.
  expect_gt(mean(sim$stats[, "edges"]), sum(six_missing$observed) / 2 + 2)
})

test_that("a network object's missing edges are read from its edge list, as its NA sociomatrix gives them", {
  skip_if_not_installed("network")
  set.seed(12)
  directed <- matrix(rbinom(144, 1, 0.3), 12, 12)
  diag(directed) <- 0L
  directed[cbind(c(1, 4, 9), c(2, 7, 3))] <- NA
  undirected <- six_missing$na
  incidence <- matrix(rbinom(40, 1, 0.4), 8, 5)
  incidence[cbind(c(2, 6), c(1, 5))] <- NA
  cases <- list(directed = list(net = network::network(directed, directed = TRUE), m = directed),
                undirected = list(net = network::network(undirected, directed = FALSE), m = undirected),
                two_mode = list(net = network::network(incidence, bipartite = 8, directed = FALSE), m = incidence))
  for (name in names(cases)) {
    from_edges <- split_missing_dyads(cases[[name]]$net)
    from_matrix <- split_missing_dyads(cases[[name]]$m)
    expect_identical(from_edges$count, from_matrix$count, label = name)
    expect_identical(from_edges$directed, from_matrix$directed, label = name)
    expect_identical(unname(from_edges$missing), unname(from_matrix$missing), label = name)
    expect_identical(network::network.naedgecount(from_edges$net), 0L, label = name)
    ties <- sum(cases[[name]]$m, na.rm = TRUE) / if (name == "undirected") 2 else 1
    expect_identical(network::network.edgecount(from_edges$net), as.integer(ties), label = name)
  }
  # Statistics of a large network with a few missing edges need no n x n matrix.
  n <- 12000
  tails <- sample.int(n, 20000, TRUE)
  heads <- sample.int(n, 20000, TRUE)
  keep <- tails < heads & !duplicated(paste(tails, heads))
  big <- network::network.initialize(n, directed = FALSE)
  big <- network::add.edges(big, as.list(tails[keep]), as.list(heads[keep]))
  network::set.edge.attribute(big, "na", TRUE, e = 1:3)
  expect_warning(stats <- ergm_stats(big, ~ edges), "3 unobserved")
  expect_identical(unname(stats), sum(keep) - 3)
})
