# Edge-list input, the edge-list engine and networks returned in the kind
# they came in.

skip_without_routine("velto_sparse_stats_")

test_that("every representation gives the dense statistics, on both engines", {
  cases <- list(
    list(directed = FALSE, formula = ~ edges + nodematch("grade") + nodematch("sex", diff = TRUE) +
           nodefactor("grade") + nodecov("score") + absdiff("score") + nodemix("sex") + triangle + kstar(2:3) +
           twopath + isolates + degree(0:3) + gwdegree(0.7) + gwesp(0.5) + gwdsp(0.5) + gwesp(0) + esp(0:2) +
           dsp(0:2) + nsp(0:1) + gwnsp(0.5) + degrange(1, 3) + degrange(2) + concurrent + sociality),
    list(directed = TRUE, formula = ~ edges + mutual + nodematch("grade") + nodeicov("score") +
           nodeocov("score") + nodeifactor("sex") + nodeofactor("grade") + triangle + ttriple + ctriple +
           istar(2) + ostar(2:3) + twopath + isolates + idegree(0:2) + odegree(1) + gwidegree(0.5) +
           gwodegree(0.5) + idegrange(1, 3) + odegrange(2) + sender + receiver))
  for (case in cases) {
    f <- sparse_fixture(directed = case$directed, ties = if (case$directed) 150 else 90)
    expected <- with_sparse(FALSE, ergm_stats(f$m, case$formula, nodes = f$nodes))
    reps <- representations(f)
    for (kind in names(reps)) {
      nodes <- if (kind %in% c("matrix", "table", "Matrix")) f$nodes else NULL
      for (sparse in c(FALSE, TRUE)) {
        got <- with_sparse(sparse, ergm_stats(reps[[kind]], case$formula, nodes = nodes,
                                              directed = if (kind == "table") case$directed))
        expect_identical(got, expected, label = sprintf("%s, directed %s, sparse %s", kind, case$directed, sparse))
      }
    }
  }
})

test_that("seeded simulations on edge lists equal the dense chains, for any thread count", {
  cases <- list(
    list(directed = FALSE, formula = ~ edges + nodematch("grade") + nodecov("score") + absdiff("score") +
           gwesp(0.5) + gwdsp(0.5), coef = c(-3, 0.8, 0.1, -0.2, 0.4, -0.05)),
    list(directed = FALSE, formula = ~ edges + triangle + kstar(2) + degree(1) + isolates,
         coef = c(-2.5, 0.3, -0.05, 0.2, 0.1)),
    list(directed = TRUE, formula = ~ edges + mutual + nodematch("sex") + ttriple + ctriple + istar(2),
         coef = c(-3, 1.5, 0.5, 0.1, -0.1, 0.05)))
  for (case in cases) {
    f <- sparse_fixture(directed = case$directed, ties = 80)
    run <- function(sparse, threads)
      with_sparse(sparse, ergm_simulate(f$m, case$formula, coef = case$coef, nodes = f$nodes, samples = 20,
                                        chains = 3, burnin = 3000, interval = 400, seed = 77, networks = TRUE,
                                        threads = threads))
    dense <- run(FALSE, 1)
    sparse1 <- run(TRUE, 1)
    expect_identical(sparse1$stats, dense$stats)
    expect_identical(sparse1$observed, dense$observed)
    expect_identical(lapply(sparse1$networks, unname), lapply(dense$networks, unname))
    expect_identical(dimnames(sparse1$networks[[1]]), dimnames(f$m))
    expect_identical(run(TRUE, 2)$stats, sparse1$stats)
    # Each final network's statistics are the chain's last sample.
    last <- dense$stats[dense$chain == 2, , drop = FALSE]
    expect_equal(unname(ergm_stats(sparse1$networks[[2]], case$formula, nodes = f$nodes,
                                   directed = case$directed)), unname(last[nrow(last), ]), tolerance = 1e-9)
  }
})

test_that("simulated networks come back in the kind of the input, with names and attributes", {
  f <- sparse_fixture()
  reps <- representations(f)
  for (sparse in c(FALSE, TRUE)) for (kind in names(reps)) {
    net <- reps[[kind]]
    nodes <- if (kind %in% c("matrix", "table", "Matrix")) f$nodes else NULL
    sim <- with_sparse(sparse, ergm_simulate(net, ~ edges + nodematch("grade") + gwesp(0.5),
                                             coef = c(-3, 1, 0.3), nodes = nodes, samples = 2, chains = 2,
                                             burnin = 2000, interval = 100, seed = 5, networks = TRUE))
    out <- sim$networks[[1]]
    label <- sprintf("%s, sparse %s", kind, sparse)
    expected_class <- switch(kind, matrix = "matrix", edgelist = "velto_edgelist", table = "velto_edgelist",
                             igraph = "igraph", network = "network", Matrix = "sparseMatrix")
    expect_true(methods::is(out, expected_class), label = label)
    # The statistics of the returned network are the chain's last sample.
    expect_equal(unname(ergm_stats(out, ~ edges + nodematch("grade") + gwesp(0.5), nodes = nodes)),
                 unname(sim$stats[2, ]), tolerance = 1e-9, label = label)
    if (kind == "igraph") {
      expect_identical(igraph::V(out)$grade, f$nodes$grade)
      expect_false(igraph::is_directed(out))
    }
    if (kind == "network") {
      expect_identical(network::get.vertex.attribute(out, "sex"), f$nodes$sex)
      expect_identical(network::network.vertex.names(out), network::network.vertex.names(net))
    }
    if (kind == "Matrix") expect_identical(rownames(out), f$names)
    if (kind == "edgelist") expect_identical(out$nodes, f$nodes)
  }
})

test_that("counts on a 100,000-node network equal igraph's", {
  skip_if_not_installed("igraph")
  set.seed(3)
  g <- igraph::sample_gnm(100000, 200000)
  # 3000 triangles on top of the random ties.
  k <- matrix(sample(100000, 9000), 3)
  g <- igraph::simplify(igraph::add_edges(g, rbind(k[1, ], k[2, ], k[2, ], k[3, ], k[3, ], k[1, ])))
  igraph::V(g)$group <- rep_len(1:4, 100000)
  stats <- ergm_stats(g, ~ edges + triangle + kstar(2) + degree(0:2) + nodematch("group"))
  deg <- igraph::degree(g)
  el <- igraph::as_edgelist(g, names = FALSE)
  expect_equal(unname(stats), c(igraph::ecount(g), sum(igraph::count_triangles(g)) / 3, sum(choose(deg, 2)),
                                sum(deg == 0), sum(deg == 1), sum(deg == 2),
                                sum(el[, 1] %% 4 == el[, 2] %% 4)))
})

test_that("an edges-only chain on 100,000 nodes (more dyads than 2^32) keeps its stationary mean", {
  n <- 100000
  empty <- velto_edgelist(matrix(integer(), 0, 2), n)
  dyads <- n * (n - 1) / 2
  # Stationary edges ~ Binomial(dyads, p) with p = 2000 / dyads.
  p <- 2000 / dyads
  sim <- ergm_simulate(empty, ~ edges, coef = log(p / (1 - p)), samples = 200, chains = 2, burnin = 40000,
                       interval = 500, seed = 9, networks = TRUE, threads = 1)
  expect_lt(abs(mean(sim$stats[, 1]) - 2000), 150)
  final <- sim$networks[[2]]
  expect_s3_class(final, "velto_edgelist")
  expect_identical(nrow(final$edges), as.integer(sim$stats[400, 1]))
  # Both ends spread over the whole range of nodes, not only the first 2^32 dyads.
  expect_gt(max(final$edges), 0.9 * n)
  expect_lt(min(final$edges[, 2]), 0.3 * n)
})

test_that("edge lists are checked, with messages that name the problem", {
  cases <- list(
    list(quote(velto_edgelist(cbind(1, 1), 3)), "'edges' has self-ties; the models here have none"),
    list(quote(velto_edgelist(cbind(c(1, 2), c(2, 1)), 3)), "'edges' has the tie 1-2 more than once"),
    list(quote(velto_edgelist(cbind(1, 4), 3)), "'edges' must hold node numbers between 1 and 3"),
    list(quote(velto_edgelist(1:4, 3)),
         "'edges' must be a two-column matrix or data frame of ties, not an integer vector of length 4"),
    list(quote(velto_edgelist(cbind("a", "b"), 2)), "'edges' names nodes; give the node names as 'names'"),
    list(quote(velto_edgelist(cbind("a", "c"), 2, names = c("a", "b"))),
         "'edges' names the node 'c', which is not among 'names'"),
    list(quote(velto_edgelist(cbind(1, 2), 2, nodes = data.frame(x = 1:3))),
         "'nodes' must have one row per node (2); it has 3"),
    list(quote(ergm_stats(velto_edgelist(cbind(1, 2), 3, directed = TRUE, names = c("a", "b", "c")),
                          ~ edges, directed = FALSE)),
         "'net' is not symmetric, so it cannot be undirected; use directed = TRUE"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  skip_if_not_installed("Matrix")
  bad <- Matrix::sparseMatrix(i = c(1, 2), j = c(2, 1), x = c(2, 2), dims = c(3, 3))
  expect_error(ergm_stats(bad, ~ edges), "'net' must contain only 0 and 1; found the value 2", fixed = TRUE)
  big <- velto_edgelist(cbind(1, 2), 70000, directed = TRUE)
  expect_error(ergm_stats(big, ~ edges + transitive),
               "a network of 70000 nodes needs terms that work on edge lists", fixed = TRUE)
  # Names given by name, and an edge list with a plain table.
  named <- velto_edgelist(data.frame(from = c("a", "b"), to = c("b", "c")), 3, names = c("a", "b", "c"))
  expect_identical(ergm_stats(named, ~ edges + kstar(2)), c(edges = 2, kstar2 = 1))
})

test_that("case-control pseudo-likelihood equals the full one with every non-tie, and nears it with a sample", {
  f <- sparse_fixture()
  formula <- ~ edges + nodematch("grade") + absdiff("score") + gwesp(0.5)
  exact <- ergm_mple(f$m, formula, nodes = f$nodes)
  every <- ergm_mple(f$m, formula, nodes = f$nodes, nonedges = 10^6)
  expect_equal(coef(every), coef(exact), tolerance = 1e-8)
  expect_equal(every$nonedges, 40 * 39 / 2 - 90)

  set.seed(4)
  n <- 1500
  g <- igraph::sample_gnm(n, 3000)
  grade <- sample(1:4, n, TRUE)
  el <- igraph::as_edgelist(g, names = FALSE)
  net <- velto_edgelist(el, n, nodes = data.frame(grade = grade))
  formula <- ~ edges + nodematch("grade") + kstar(2)
  full <- ergm_mple(net, formula)
  set.seed(5)
  sampled <- ergm_mple(net, formula, nonedges = 60000)
  expect_equal(sampled$nonedges, 60000)
  expect_lt(max(abs(coef(sampled) - coef(full))), 0.1)
  expect_error(ergm_mple(net, nonedges = 10), "a case-control fit ('nonedges') needs a formula", fixed = TRUE)
})
