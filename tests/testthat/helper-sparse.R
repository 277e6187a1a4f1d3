# Fixtures of the edge-list tests: one small network in every input kind.

# A small undirected network with attributes, in every representation.
sparse_fixture <- function(n = 40, ties = 90, seed = 11, directed = FALSE) {
  set.seed(seed)
  pairs <- if (directed) which(row(diag(n)) != col(diag(n)), arr.ind = TRUE)
           else which(upper.tri(diag(n)), arr.ind = TRUE)
  pick <- pairs[sample(nrow(pairs), ties), ]
  m <- matrix(0L, n, n)
  m[pick] <- 1L
  if (!directed) m <- m | t(m)
  storage.mode(m) <- "integer"
  names <- sprintf("v%02d", seq_len(n))
  dimnames(m) <- list(names, names)
  nodes <- data.frame(grade = sample(7:9, n, TRUE), score = round(runif(n, 0, 5), 1),
                      sex = sample(c("F", "M"), n, TRUE), stringsAsFactors = FALSE)
  list(m = m, nodes = nodes, names = names, directed = directed,
       edges = matrix_edges(m, directed))
}

# The fixture as each input kind, node attributes carried by the object.
representations <- function(f) {
  n <- nrow(f$m)
  out <- list(
    matrix = f$m,
    edgelist = velto_edgelist(f$edges, n, directed = f$directed, names = f$names, nodes = f$nodes),
    table = structure(f$edges, n = n, directed = f$directed))
  if (requireNamespace("igraph", quietly = TRUE)) {
    g <- igraph::graph_from_adjacency_matrix(f$m, mode = if (f$directed) "directed" else "undirected")
    for (a in names(f$nodes)) g <- igraph::set_vertex_attr(g, a, value = f$nodes[[a]])
    out$igraph <- g
  }
  if (requireNamespace("network", quietly = TRUE)) {
    net <- network::network(f$m, directed = f$directed, vertex.attr = as.list(f$nodes),
                            vertex.attrnames = names(f$nodes))
    out$network <- net
  }
  if (requireNamespace("Matrix", quietly = TRUE)) out$Matrix <- Matrix::Matrix(f$m, sparse = TRUE)
  out
}

with_sparse <- function(value, expr) {
  old <- options(velto.sparse = value)
  on.exit(options(old))
  expr
}
