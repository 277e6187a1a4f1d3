# Two-mode networks on the edge-list engine: the same statistics,
# pseudo-likelihood, chains and fits as the dense two-mode form, for every
# input kind, and results in the kind of the input.

skip_without_routine("velto_sparse_unique_rows_masked_")

# A 30 x 12 two-mode network with attributes of both modes, as an incidence
# matrix (dense and sparse), a bipartite network and a bipartite igraph
# whose vertices are not ordered by mode.
two_mode_kinds <- function(n1 = 30, n2 = 12, ties = 70, seed = 5) {
  set.seed(seed)
  B <- matrix(0L, n1, n2, dimnames = list(sprintf("p%02d", seq_len(n1)), sprintf("e%02d", seq_len(n2))))
  B[sample(n1 * n2, ties)] <- 1L
  club <- c(sample(c("a", "b", "c"), n1, TRUE), sample(c("x", "y"), n2, TRUE))
  size <- round(runif(n1 + n2, 1, 5), 1)
  nodes <- data.frame(club = club, size = size, stringsAsFactors = FALSE)
  out <- list(matrix = B)
  if (requireNamespace("Matrix", quietly = TRUE)) out$Matrix <- Matrix::Matrix(B, sparse = TRUE)
  if (requireNamespace("network", quietly = TRUE)) {
    net <- network::network(B, bipartite = n1, directed = FALSE)
    network::set.vertex.attribute(net, "club", club)
    network::set.vertex.attribute(net, "size", size)
    out$network <- net
  }
  if (requireNamespace("igraph", quietly = TRUE)) {
    g <- igraph::graph_from_adjacency_matrix(rbind(cbind(matrix(0L, n1, n1), B), cbind(t(B), matrix(0L, n2, n2))),
                                             mode = "undirected")
    igraph::V(g)$type <- rep(c(FALSE, TRUE), c(n1, n2))
    igraph::V(g)$club <- club
    igraph::V(g)$size <- size
    # Interleave the modes: the engine's order is recovered from `type`.
    g <- igraph::permute(g, rank(c(seq(1, 2 * n1, 2), seq(2, 2 * n2, 2))))
    out$igraph <- g
  }
  list(kinds = out, nodes = nodes, n1 = n1, n2 = n2, B = B)
}

formula <- ~ edges + b1star(2) + b2star(2) + gwb1degree(0.5) + b1nodematch("club") + b2factor("club") +
  b1cov("size") + b2degree(1)

test_that("two-mode statistics, pseudo-likelihood and chains on edge lists equal the dense form", {
  f <- two_mode_kinds()
  nodes_of <- function(kind) if (kind %in% c("matrix", "Matrix")) f$nodes
  dense_stats <- with_sparse(FALSE, ergm_stats(f$B, formula, nodes = f$nodes))
  dense_mple <- with_sparse(FALSE, ergm_mple(f$B, formula, nodes = f$nodes))
  dense_blocks <- with_sparse(FALSE, ergm_mple(f$B, formula, nodes = f$nodes, constraints = ~ blocks("club")))
  sim <- function(net, sparse, nodes, threads = 1)
    with_sparse(sparse, ergm_simulate(net, formula, nodes = nodes, coef = c(-1.5, -0.1, 0.05, 0.3, 0.1, 0.2, -0.1, 0.3),
                                      samples = 20, chains = 2, burnin = 1000, interval = 50, seed = 8,
                                      threads = threads, networks = TRUE))
  dense_sim <- sim(f$B, FALSE, f$nodes)
  for (kind in names(f$kinds)) {
    net <- f$kinds[[kind]]
    nodes <- nodes_of(kind)
    input <- with_sparse(TRUE, ergm_input(net, nodes, NULL))
    model <- with_sparse(TRUE, ergm_model(input$net, formula, input$nodes, edges = TRUE))
    expect_true(is_edge_model(model), label = kind)
    expect_identical(with_sparse(TRUE, ergm_stats(net, formula, nodes = nodes)), dense_stats, label = kind)
    mple <- with_sparse(TRUE, ergm_mple(net, formula, nodes = nodes))
    expect_identical(mple$design[c("X", "y", "weight")], dense_mple$design[c("X", "y", "weight")], label = kind)
    expect_identical(coef(mple), coef(dense_mple), label = kind)
    expect_identical(mple$dyads, f$n1 * f$n2, label = kind)
    blocks <- with_sparse(TRUE, ergm_mple(net, formula, nodes = nodes, constraints = ~ blocks("club")))
    expect_identical(blocks$design[c("X", "y", "weight")], dense_blocks$design[c("X", "y", "weight")],
                     label = kind)
    got <- sim(net, TRUE, nodes)
    expect_identical(got$stats, dense_sim$stats, label = kind)
    # The networks come back in the input's kind, ties between the modes.
    for (g in seq_along(got$networks)) {
      back <- got$networks[[g]]
      want <- dense_sim$networks[[g]]
      incidence <- switch(kind,
        matrix = back,
        Matrix = {
          expect_s4_class(back, "sparseMatrix")
          as.matrix(back)
        },
        network = {
          expect_true(network::is.bipartite(back))
          expect_identical(network::get.vertex.attribute(back, "club"), f$nodes$club)
          network::as.sociomatrix(back)
        },
        igraph = {
          expect_true(igraph::is_bipartite(back))
          expect_identical(igraph::V(back)$club, igraph::V(net)$club)
          # Back in the input's vertex order; each mode keeps its order.
          type <- igraph::V(back)$type
          as.matrix(igraph::as_adjacency_matrix(back, sparse = FALSE))[!type, type]
        })
      expect_equal(unname(incidence * 1), unname(want * 1), label = kind)
    }
  }
  expect_identical(sim(f$kinds$network, TRUE, NULL, threads = 2)$stats, dense_sim$stats)
})

test_that("a two-mode fit on edge lists is the dense fit", {
  f <- two_mode_kinds(n1 = 40, n2 = 15, ties = 110)
  small <- ~ edges + b1star(2) + b1nodematch("club")
  fit_of <- function(net, sparse, nodes = NULL)
    with_sparse(sparse, ergm_fit(net, small, nodes = nodes, samples = 256, seed = 2))
  dense <- fit_of(f$B, FALSE, f$nodes)
  got <- fit_of(f$kinds$network, TRUE)
  expect_true(is_edge_model(got$model))
  expect_identical(got$dyads, dense$dyads)
  expect_identical(got$iterations, dense$iterations)
  expect_equal(got$coefficients, dense$coefficients, tolerance = 1e-12)
  expect_equal(got$vcov, dense$vcov, tolerance = 1e-12)
})
