# Two-mode networks: statistics of the mode terms against plain counts, their
# change statistics, the samplers' dyads, pseudo-likelihood and fits.

# igraph renamed its incidence-matrix functions; either name works here.
igraph_fn <- function(new, old) {
  ns <- asNamespace("igraph")
  get(if (exists(new, ns)) new else old, ns)
}
graph_from_incidence <- function(B) igraph_fn("graph_from_biadjacency_matrix", "graph_from_incidence_matrix")(B)
incidence_of <- function(g) igraph_fn("as_biadjacency_matrix", "as_incidence_matrix")(g)

two_mode_fixture <- function(seed = 3, n1 = 7, n2 = 5, p = 0.45) {
  set.seed(seed)
  B <- matrix(rbinom(n1 * n2, 1, p), n1, n2)
  a <- c(sample(c("u", "v", "w"), n1, TRUE), sample(c("p", "q"), n2, TRUE))
  x <- round(rnorm(n1 + n2), 2)
  list(B = B, n1 = n1, n2 = n2, nodes = data.frame(a = a, x = x), a1 = a[seq_len(n1)], a2 = a[n1 + seq_len(n2)],
       x1 = x[seq_len(n1)], x2 = x[n1 + seq_len(n2)])
}

# Two-paths through the other mode whose ends match: rows of B are the mode
# whose nodes are the ends.
matched_two_paths <- function(B, codes, level = NULL) {
  total <- 0
  for (k in seq_len(ncol(B))) {
    ends <- codes[B[, k] == 1]
    if (!is.null(level)) ends <- ends[ends == level]
    total <- total + sum(choose(table(ends), 2))
  }
  total
}

test_that("two-mode statistics equal plain counts on the incidence matrix", {
  f <- two_mode_fixture()
  B <- f$B
  d1 <- rowSums(B)
  d2 <- colSums(B)
  gw <- function(d, a) exp(a) * sum(1 - (1 - exp(-a))^d)
  W <- matrix(seq_len(f$n1 * f$n2) / 10, f$n1, f$n2)
  cases <- list(
    list(~ edges, sum(B)),
    list(~ b1cov("x"), sum(d1 * f$x1)),
    list(~ b2cov("x"), sum(d2 * f$x2)),
    list(~ b1factor("a"), c(sum(d1[f$a1 == "v"]), sum(d1[f$a1 == "w"]))),
    list(~ b2factor("a", levels = c("p", "q")), c(sum(d2[f$a2 == "p"]), sum(d2[f$a2 == "q"]))),
    list(~ b1star(2:3), c(sum(choose(d1, 2)), sum(choose(d1, 3)))),
    list(~ b2star(2), sum(choose(d2, 2))),
    list(~ b1degree(0:3), vapply(0:3, function(k) sum(d1 == k), 0)),
    list(~ b2degree(c(1, 4)), c(sum(d2 == 1), sum(d2 == 4))),
    list(~ gwb1degree(0.5), gw(d1, 0.5)),
    list(~ gwb2degree(1.2), gw(d2, 1.2)),
    list(~ b1nodematch("a"), matched_two_paths(B, f$a1)),
    list(~ b1nodematch("a", diff = TRUE), vapply(c("u", "v", "w"), function(l) matched_two_paths(B, f$a1, l), 0)),
    list(~ b2nodematch("a", levels = "q"), matched_two_paths(t(B), f$a2, "q")),
    list(~ nodemix("a"), {
      cells <- expand.grid(r = c("u", "v", "w"), c = c("p", "q"), stringsAsFactors = FALSE)[-1, ]
      mapply(function(r, c) sum(B[f$a1 == r, f$a2 == c]), cells$r, cells$c)
    }),
    list(~ edgecov(W), sum(B * W)),
    list(~ kstar(2), sum(choose(c(d1, d2), 2))))
  for (case in cases) {
    got <- ergm_stats(B, case[[1]], nodes = f$nodes)
    expect_equal(unname(got), unname(case[[2]]), tolerance = 1e-9, info = deparse(case[[1]]))
  }
  labels <- names(ergm_stats(B, ~ b1cov("x") + b1factor("a") + b1star(2) + b1degree(1) + gwb1degree(0.5) +
                               b2nodematch("a") + nodemix("a", levels2 = 2), nodes = f$nodes))
  expect_identical(labels, c("b1cov.x", "b1factor.a.v", "b1factor.a.w", "b1star2", "b1degree1", "gwb1deg.fixed.0.5",
                             "b2nodematch.a", "mix.a.v.p"))
})

test_that("network and igraph two-mode inputs give the matrix's statistics", {
  skip_if_not_installed("network")
  skip_if_not_installed("igraph")
  f <- two_mode_fixture()
  formula <- ~ edges + b1factor("a") + b2star(2) + b1nodematch("a") + gwb2degree(0.7)
  expected <- ergm_stats(f$B, formula, nodes = f$nodes)
  net <- network::network(f$B, bipartite = f$n1, directed = FALSE, matrix.type = "bipartite")
  network::set.vertex.attribute(net, "a", f$nodes$a)
  expect_equal(ergm_stats(net, formula), expected)
  # An igraph graph lists its vertices in any order: the modes come from `type`.
  shuffle <- c(9, 2, 12, 1, 8, 3, 10, 4, 11, 5, 6, 7)
  types <- rep(c(FALSE, TRUE), c(f$n1, f$n2))
  g <- graph_from_incidence(f$B)
  g <- igraph::set_vertex_attr(g, "a", value = f$nodes$a)
  g <- igraph::permute(g, order(shuffle))
  expect_identical(igraph::V(g)$type, types[shuffle])
  expect_equal(ergm_stats(g, formula), expected)
})

test_that("two-mode change statistics equal differences of statistics", {
  f <- two_mode_fixture(seed = 5)
  formula <- ~ edges + b1star(2) + b2star(2:3) + b1degree(1:2) + gwb2degree(0.6) + b1nodematch("a", diff = TRUE) +
    b2nodematch("a") + nodemix("a") + b2factor("a")
  design <- ergm_design(f$B, formula, nodes = f$nodes)
  between <- which(design$tail <= f$n1 & design$head > f$n1)
  expect_length(between, f$n1 * f$n2)
  for (r in between[c(1, 4, 9, 13, 20, 27, 35)]) {
    on <- off <- f$B
    on[design$tail[r], design$head[r] - f$n1] <- 1
    off[design$tail[r], design$head[r] - f$n1] <- 0
    expect_equal(design$X[r, ], ergm_stats(on, formula, nodes = f$nodes) - ergm_stats(off, formula, nodes = f$nodes),
                 tolerance = 1e-9)
    expect_identical(design$y[r], as.integer(f$B[design$tail[r], design$head[r] - f$n1]))
  }
})

test_that("simulations stay between the modes and come back in the input's kind", {
  skip_if_not_installed("network")
  skip_if_not_installed("igraph")
  f <- two_mode_fixture()
  formula <- ~ edges + b1star(2) + b2nodematch("a")
  run <- function(net, threads = 1, ...) ergm_simulate(net, formula, coef = c(-0.5, -0.2, 0.3), samples = 5,
                                                       chains = 3, burnin = 500, interval = 50, networks = TRUE,
                                                       seed = 11, threads = threads, ...)
  sim <- run(f$B, nodes = f$nodes)
  expect_identical(run(f$B, threads = 2, nodes = f$nodes)$stats, sim$stats)
  for (c in 1:3) {
    final <- sim$networks[[c]]
    expect_equal(dim(final), c(f$n1, f$n2))
    expect_equal(unname(ergm_stats(final, formula, nodes = f$nodes)), unname(sim$stats[5 * c, ]))
  }
  net <- network::network(f$B, bipartite = f$n1, directed = FALSE, matrix.type = "bipartite")
  network::set.vertex.attribute(net, "a", f$nodes$a)
  from_net <- run(net)
  expect_identical(from_net$stats, sim$stats)
  expect_true(network::is.bipartite(from_net$networks[[1]]))
  expect_identical(network::get.vertex.attribute(from_net$networks[[2]], "a"), f$nodes$a)
  expect_equal(network::as.sociomatrix(from_net$networks[[2]]), sim$networks[[2]], ignore_attr = TRUE)
  g <- igraph::set_vertex_attr(graph_from_incidence(f$B), "a", value = f$nodes$a)
  from_g <- run(g)
  expect_identical(from_g$stats, sim$stats)
  expect_true(igraph::is_bipartite(from_g$networks[[1]]))
  expect_equal(unname(as.matrix(incidence_of(from_g$networks[[3]]))), unname(sim$networks[[3]]))
  # A dense chain leaves no dyad within a mode: the complete two-mode network.
  full <- ergm_simulate(f$B, ~ edges, coef = 8, samples = 1, chains = 1, burnin = 4000, interval = 1,
                        networks = TRUE, seed = 2)
  expect_identical(unname(full$stats[1, 1]), as.double(f$n1 * f$n2))
  expect_true(all(full$networks[[1]] == 1))
})

test_that("the two-mode design has one row per dyad between the modes", {
  f <- two_mode_fixture(seed = 6, n1 = 4, n2 = 3)
  design <- ergm_design(f$B, ~ edges + b1star(2), nodes = f$nodes)
  expect_equal(nrow(design$X), f$n1 * f$n2)
  expect_true(all(design$tail <= f$n1 & design$head > f$n1))
  expect_identical(design$y, as.integer(f$B[cbind(design$tail, design$head - f$n1)]))
  expect_equal(unname(design$X[, "b1star2"]), rowSums(f$B)[design$tail] - design$y)
  expect_error(ergm_design(f$B), "fixed design \\(formula = NULL\\) is for one-mode networks")
})

test_that("the two-mode pseudo-likelihood is the logistic regression over the dyads between the modes", {
  f <- two_mode_fixture(seed = 8, n1 = 12, n2 = 9, p = 0.35)
  fit <- ergm_mple(f$B, ~ edges + b1cov("x") + b2factor("a") + b1star(2), nodes = f$nodes)
  expect_equal(fit$dyads, f$n1 * f$n2)
  cells <- expand.grid(i = seq_len(f$n1), k = seq_len(f$n2))
  y <- f$B[cbind(cells$i, cells$k)]
  star <- rowSums(f$B)[cells$i] - y  # b1star(2) change: the other ties of the first-mode end
  manual <- glm(y ~ f$x1[cells$i] + I(f$a2[cells$k] == "q") + star, family = binomial())
  expect_equal(unname(coef(fit)), unname(coef(manual)), tolerance = 1e-6)
  expect_equal(unname(fit$std_errors), unname(sqrt(diag(vcov(manual)))), tolerance = 1e-4)
})

test_that("a two-mode fit recovers known parameters", {
  set.seed(21)
  n1 <- 40
  n2 <- 25
  nodes <- data.frame(x = c(rnorm(n1), rep(0, n2)), g = c(rep("m", n1), sample(c("a", "b"), n2, TRUE)))
  truth <- c(-1.6, 0.8, 0.7, -0.6)
  formula <- ~ edges + b1cov("x") + b2factor("g") + gwb1degree(0.5)
  sim <- ergm_simulate(matrix(0L, n1, n2), formula, coef = truth, samples = 1, chains = 1, burnin = 60000,
                       interval = 1, networks = TRUE, nodes = nodes, seed = 4)
  fit <- ergm_fit(sim$networks[[1]], formula, nodes = nodes, seed = 5)
  expect_true(fit$converged)
  expect_equal(fit$dyads, n1 * n2)
  z <- (coef(fit) - truth) / fit$std_errors
  expect_true(all(abs(z) < 3), info = paste(round(z, 2), collapse = " "))
})

test_that("a curved two-mode degree term reports its weight and decay", {
  f <- two_mode_fixture(seed = 9, n1 = 15, n2 = 10, p = 0.3)
  model <- velto:::ergm_model(f$B, ~ edges + gwb2degree(0.7, fixed = FALSE), nodes = f$nodes)
  expect_identical(model$curved$labels, c("edges", "gwb2deg", "gwb2deg.decay"))
  expect_equal(nrow(model$terms), 1 + f$n1)  # a second-mode degree is at most n1
  counts <- ergm_stats(f$B, ~ b2degree(1:f$n1))
  expect_equal(unname(velto:::model_term_stats(model)[-1]), unname(counts))
})

test_that("two-mode inputs and terms are checked", {
  skip_if_not_installed("network")
  skip_if_not_installed("igraph")
  f <- two_mode_fixture()
  square <- matrix(0L, 4, 4)
  expect_error(ergm_stats(square, ~ b1star(2)), "needs a two-mode \\(bipartite\\) network")
  expect_error(ergm_stats(f$B, ~ edges, directed = TRUE), "two-mode network is undirected")
  expect_error(ergm_stats(f$B, ~ b1nodematch("a", beta = 0.5), nodes = f$nodes), "'beta' other than 1")
  bad <- f$B
  bad[1, 1] <- 2
  expect_error(ergm_stats(bad, ~ edges), "only 0 and 1 \\(or NA")
  g2 <- igraph::add_edges(igraph::set_vertex_attr(igraph::make_empty_graph(3, directed = FALSE), "type",
                                                  value = c(FALSE, FALSE, TRUE)), c(1, 2))
  expect_error(ergm_stats(g2, ~ edges), "ties within a mode")
})

test_that("a curved two-mode degree term beside b1star(2) fits when identified and stops at a decay bound", {
  formula <- ~ edges + gwb1degree(0.5, fixed = FALSE) + b1star(2)
  simulated <- function(seed) {
    set.seed(seed)
    B <- matrix(rbinom(40 * 25, 1, 0.1), 40, 25)
    ergm_simulate(B, ~ edges + gwb1degree(0.5) + b1star(2), coef = c(-2.5, 1, 0.05), samples = 1, chains = 1,
                  burnin = 20000, networks = TRUE, seed = seed)$networks[[1]]
  }
  fit <- ergm_fit(simulated(4), formula, seed = 1)
  expect_true(fit$converged)
  expect_named(coef(fit), c("edges", "gwb1deg", "gwb1deg.decay", "b1star2"))
  expect_true(all(is.finite(fit$std_errors)))
  expect_gt(coef(fit)[["gwb1deg.decay"]], 0.01)
  # Here the likelihood rises towards decay 0: the fit says so, naming the
  # terms, and is not called converged.
  expect_warning(bound <- ergm_fit(simulated(3), formula, seed = 1),
                 "decay of gwb1deg ran to its bound 0.*no estimate inside its range next to edges, b1star2")
  expect_false(bound$converged)
})

test_that("NA entries of a two-mode network are unobserved dyads between the modes", {
  set.seed(7)
  B <- matrix(rbinom(20 * 12, 1, 0.25), 20, 12)
  unobserved <- cbind(c(2, 5, 9, 17), c(3, 7, 1, 12))
  B[unobserved] <- NA
  observed <- B
  observed[unobserved] <- 0
  # The pseudo-likelihood uses the observed dyads only: b1star(2) changes by
  # the other ties of the first-mode node.
  d <- ergm_design(B, ~ edges + b1star(2))
  expect_equal(nrow(d$X), 20 * 12 - 4)
  expect_equal(d$missing_dyads, 4)
  keep <- !is.na(B)
  others <- (rowSums(observed) - observed)[keep]
  ref <- stats::glm(B[keep] ~ others, family = stats::binomial())
  mple <- ergm_mple(B, ~ edges + b1star(2))
  expect_equal(unname(coef(mple)), unname(coef(ref)), tolerance = 1e-6)
  # The same network as a bipartite network object with missing edges.
  nb <- network::network(observed, bipartite = 20, directed = FALSE)
  for (k in seq_len(nrow(unobserved))) nb[unobserved[k, 1], 20 + unobserved[k, 2]] <- NA
  expect_equal(coef(ergm_mple(nb, ~ edges + b1star(2))), coef(mple))
  expect_warning(stats <- ergm_stats(B, ~ edges), "4 unobserved \\(NA\\) dyads")
  expect_equal(unname(stats), sum(observed))
  # A fit conditions on the observed dyads; its goodness of fit runs (no tie
  # of a two-mode network has a shared partner).
  fit <- ergm_fit(B, ~ edges + b1star(2), seed = 1)
  expect_true(fit$converged)
  expect_lt(max(abs(coef(fit) - coef(mple)) / fit$std_errors), 0.5)
  expect_s3_class(ergm_gof(fit), "velto_gof")
})
