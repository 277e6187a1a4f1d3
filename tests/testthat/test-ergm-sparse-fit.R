# ergm_fit and the exact ergm_mple on edge lists, and chain lengths that
# follow the ties.

skip_without_routine("velto_sparse_unique_rows_")

test_that("the exact pseudo-likelihood on edge lists equals the dense one, in every input kind", {
  cases <- list(
    list(directed = FALSE, ties = 90,
         formula = ~ edges + nodematch("grade") + absdiff("score") + gwesp(0.5) + kstar(2) + degree(1)),
    list(directed = TRUE, ties = 150, formula = ~ edges + mutual + nodematch("sex") + ctriple + istar(2)),
    list(directed = FALSE, ties = 90, formula = ~ edges + offset(nodematch("grade")) + triangle,
         offset = 0.5),
    # Dyad constraints: the rows of the free dyads only, from the engine's
    # pair lists and block tables; proposal constraints leave the design be.
    list(directed = FALSE, ties = 90, formula = ~ edges + nodematch("sex") + gwesp(0.5),
         constraints = ~ blocks("grade")),
    list(directed = TRUE, ties = 150, formula = ~ edges + mutual + nodematch("grade"),
         constraints = ~ blocks("sex", levels2 = c(1, 4))),
    list(directed = FALSE, ties = 90, formula = ~ edges + triangle, constraints = ~ fixallbut(free_pairs)),
    list(directed = TRUE, ties = 150, formula = ~ edges + mutual + istar(2),
         constraints = ~ fixedas(present = tie_pairs, absent = free_pairs[60:90, ])),
    list(directed = FALSE, ties = 90, formula = ~ edges + kstar(2) + nodematch("grade"),
         constraints = ~ bd(maxout = 12) + blocks("sex", levels2 = 1)))
  for (case in cases) {
    f <- sparse_fixture(directed = case$directed, ties = case$ties)
    tie_pairs <- f$edges[seq(1, nrow(f$edges), 4), ]
    free_pairs <- rbind(f$edges[seq(2, nrow(f$edges), 3), ],
                        which(f$m == 0 & row(f$m) != col(f$m), arr.ind = TRUE)[seq(1, 900, 9), ])
    constraints <- case$constraints
    if (!is.null(constraints)) environment(constraints) <- environment()
    # The fixture separates some cases: both fits warn alike.
    dense <- suppressWarnings(with_sparse(FALSE, ergm_mple(f$m, case$formula, nodes = f$nodes,
                                                           offset.coef = case$offset, constraints = constraints)))
    reps <- representations(f)
    for (kind in names(reps)) {
      nodes <- if (kind %in% c("matrix", "table", "Matrix")) f$nodes else NULL
      got <- suppressWarnings(with_sparse(TRUE, ergm_mple(reps[[kind]], case$formula, nodes = nodes,
                                                          offset.coef = case$offset, constraints = constraints,
                                                          directed = if (kind == "table") case$directed)))
      label <- sprintf("%s, directed %s, %s", kind, case$directed, format(constraints))
      expect_identical(got$design[c("X", "y", "weight")], dense$design[c("X", "y", "weight")], label = label)
      expect_identical(coef(got), coef(dense), label = label)
      expect_identical(got$std_errors, dense$std_errors, label = label)
      expect_identical(got$dyads, dense$dyads, label = label)
    }
  }
})

test_that("ergm_fit on an edge list is the dense fit, for every input kind and thread count", {
  f <- sparse_fixture(n = 60, ties = 110)
  formula <- ~ edges + nodematch("grade") + gwesp(0.5)
  fit_of <- function(net, sparse, threads = 1, nodes = f$nodes)
    with_sparse(sparse, ergm_fit(net, formula, nodes = nodes, samples = 256, seed = 3, threads = threads,
                                 loglik = TRUE, bridges = 4))
  dense <- fit_of(f$m, FALSE)
  expect_true(dense$converged)
  reps <- representations(f)
  fits <- list()
  for (kind in c("matrix", "edgelist", "igraph", "network")) {
    if (is.null(reps[[kind]])) next
    got <- fits[[kind]] <- fit_of(reps[[kind]], TRUE, nodes = if (kind == "matrix") f$nodes)
    expect_true(is_edge_model(got$model), label = kind)
    # The same chains and networks; continued chains may sum a gwesp
    # statistic in another order than the fixed-code sampler (last bits).
    for (part in c("iterations", "burnin", "interval", "mple", "converged"))
      expect_identical(got[[part]], dense[[part]], label = paste(kind, part))
    for (part in c("coefficients", "vcov", "history", "sample"))
      expect_equal(got[[part]], dense[[part]], tolerance = 1e-12, label = paste(kind, part))
    expect_equal(logLik(got), logLik(dense), tolerance = 1e-12, label = kind)
    gof <- ergm_gof(got, 10, max_distance = 5)
    expect_identical(unclass(gof), unclass(ergm_gof(dense, 10, max_distance = 5)), label = kind)
  }
  # The final sample is that of the last iteration, a continued chain: the
  # edge-list fit equals the dense one to the last bits and does not depend
  # on the number of threads.
  expect_equal(fits$edgelist$coefficients, dense$coefficients, tolerance = 1e-12)
  two <- fit_of(reps$edgelist, TRUE, threads = 2)
  expect_identical(two$coefficients, fits$edgelist$coefficients)
  expect_identical(two$vcov, fits$edgelist$vcov)
})

test_that("constrained ergm_fit on an edge list is the dense fit, without an n x n mask", {
  f <- sparse_fixture(n = 60, ties = 110)
  free_pairs <- rbind(f$edges[seq(1, nrow(f$edges), 2), ],
                      which(f$m == 0 & upper.tri(f$m), arr.ind = TRUE)[seq(1, 1600, 4), ])
  cases <- list(blocks = ~ blocks("sex"), fixallbut = ~ fixallbut(free_pairs),
                fixedas = ~ fixedas(absent = free_pairs[60:200, ]))
  formula <- ~ edges + nodematch("grade") + gwesp(0.5)
  fit_of <- function(net, sparse, constraints, nodes = NULL, threads = 1)
    with_sparse(sparse, ergm_fit(net, formula, nodes = nodes, samples = 256, seed = 5, threads = threads,
                                 constraints = constraints, loglik = TRUE, bridges = 4))
  el <- representations(f)$edgelist
  for (name in names(cases)) {
    constraints <- cases[[name]]
    environment(constraints) <- environment()
    dense <- fit_of(f$m, FALSE, constraints, nodes = f$nodes)
    got <- fit_of(el, TRUE, constraints)
    expect_true(is_edge_model(got$model), label = name)
    expect_null(got$model$mask, label = name)
    for (part in c("iterations", "burnin", "interval", "mple", "converged", "dyads"))
      expect_identical(got[[part]], dense[[part]], label = paste(name, part))
    for (part in c("coefficients", "vcov", "sample"))
      expect_equal(got[[part]], dense[[part]], tolerance = 1e-12, label = paste(name, part))
    expect_equal(logLik(got), logLik(dense), tolerance = 1e-12, label = name)
  }
  expect_identical(fit_of(el, TRUE, cases$blocks, threads = 2)$coefficients,
                   fit_of(el, TRUE, cases$blocks)$coefficients)
  # Proposal constraints need the n x n sampler: refused above its size.
  huge <- velto_edgelist(cbind(1:10, 2:11), 70000)
  for (call in list(quote(ergm_fit(huge, ~ triangle, constraints = ~ edges)),
                    quote(ergm_simulate(huge, ~ triangle, coef = 0, constraints = ~ bd(maxout = 3)))))
    expect_error(eval(call), "'net' has 70000 nodes, but these constraints need the n x n sampler", fixed = TRUE)
})

test_that("chain lengths follow the ties of a sparse network and the dyads of a small one", {
  small <- ergm_model(sparse_fixture(n = 20, ties = 30)$m, ~ edges)
  expect_identical(chain_scale(small), 190)  # the dyads, as before
  f <- sparse_fixture(n = 3000, ties = 2000)
  big <- with_sparse(TRUE, ergm_model(velto_edgelist(f$edges, 3000), ~ edges, edges = TRUE))
  expect_identical(chain_scale(big), 20 * (2000 + 3000))
  expect_identical(default_interval(chain_scale(big)), 4096L)
  expect_identical(default_burnin(chain_scale(big), 4096L), 400000L)
  # The interval grows with the measured autocorrelation, at most fourfold
  # per step and to sixteen times its start.
  expect_identical(adapt_interval(100L, c(3, 7.9), 2000), 100L)
  expect_identical(adapt_interval(100L, c(3, 20), 2000), 300L)
  expect_identical(adapt_interval(100L, c(3, 500), 2000), 400L)
  expect_identical(adapt_interval(1000L, 500, 2000), 1600L)
})

test_that("a fit of a sparse network on edge lists recovers the parameters it was simulated from", {
  n <- 1500
  grade <- rep(1:5, length.out = n)
  truth <- c(-7, 2, 0.8)
  formula <- ~ edges + nodematch("grade") + gwesp(0.5)
  empty <- velto_edgelist(matrix(integer(), 0, 2), n, nodes = data.frame(grade = grade))
  with_sparse(TRUE, {
    net <- ergm_simulate(empty, formula, coef = truth, samples = 1, chains = 1, burnin = 5e5, networks = TRUE,
                         seed = 4, threads = 1)$networks[[1]]
    fit <- ergm_fit(net, formula, samples = 512, seed = 2, threads = 2)
  })
  expect_true(is_edge_model(fit$model))
  expect_true(fit$converged)
  # The first chains are as long as the ties and nodes ask, not the dyads.
  expect_lte(fit$history[1, "burnin"], 80 * (nrow(net$edges) + n))
  expect_lt(fit$history[1, "burnin"], 0.1 * 4 * fit$dyads)  # a tenth of the former 4 x dyads
  expect_true(all(abs(coef(fit) - truth) < 3 * fit$std_errors))
})

test_that("goodness of fit on edge lists equals the dense one, and samples distance sources on large networks", {
  for (directed in c(FALSE, TRUE)) {
    f <- sparse_fixture(directed = directed, ties = if (directed) 150 else 90)
    sims <- with_sparse(FALSE, ergm_simulate(f$m, ~ edges + twopath, coef = c(-2, 0.02), samples = 1,
                                             chains = 5, burnin = 2000, seed = 1, networks = TRUE))
    dense <- with_sparse(FALSE, ergm_gof(f$m, sims, max_distance = 6))
    reps <- representations(f)
    for (kind in c("edgelist", "igraph", "network")) {
      if (is.null(reps[[kind]])) next
      got <- with_sparse(TRUE, ergm_gof(reps[[kind]], lapply(sims$networks, function(m)
        network_like(matrix_edges(m, directed), reps[[kind]], 40, directed)), max_distance = 6))
      expect_identical(unclass(got), unclass(dense), label = paste(kind, directed))
    }
  }
  skip_if_not_installed("igraph")
  set.seed(8)
  g <- igraph::sample_gnm(3000, 4500)
  gof <- with_sparse(TRUE, ergm_gof(velto_edgelist(igraph::as_edgelist(g), 3000), list(g), max_distance = 8))
  sources <- distance_sources(3000)
  expect_length(sources, 1000)
  d <- igraph::distances(g, v = sources)
  d <- d[d > 0]
  expected <- c(tabulate(d[is.finite(d)], 8), sum(d > 8)) * 3000 / 1000 / 2
  expect_equal(unname(gof$distance$observed), expected)
  expect_equal(unname(gof$degree$observed), tabulate(igraph::degree(g) + 1, length(gof$degree$observed)))
})
