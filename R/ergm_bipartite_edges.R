# Two-mode networks read as edge lists: a bipartite `network`, a bipartite
# `igraph` graph or an incidence matrix (dense or of the Matrix package) becomes
# the edge list of its n1 + n2 nodes (the first mode first, as the dense form
# orders them) when it is large and sparse, so that no n x n or n1 x n2
# matrix is built. The edge-list engine keeps its proposals and
# pseudo-likelihood rows between the modes with a block mask (see
# two_mode_edge_mask()).

# The input of the model functions for a two-mode `net` read as an edge list:
# list(net, nodes, two) as ergm_input() gives it, `net` a velto_edgelist
# whose `bipartite` is n1; NULL for a one-mode network, for one the dense
# form suits better (sparse_wanted()), and for one with unobserved dyads or
# anything the dense reader refuses (which then explains it).
two_mode_edge_input <- function(net, nodes = NULL, directed = NULL) {
  x <- two_mode_edges(net)
  if (is.null(x) || isTRUE(directed)) return(NULL)
  n <- x$n1 + x$n2
  if (!sparse_wanted(n, nrow(x$edges), FALSE)) return(NULL)
  attrs <- x$attrs
  if (!is.null(nodes)) {
    if (!is.list(nodes) || is.null(names(nodes))) return(NULL)
    if (!is.null(x$order)) nodes <- lapply(nodes, function(v) if (length(v) == n) v[x$order] else v)
    attrs[names(nodes)] <- as.list(nodes)
  }
  el <- velto_edgelist(x$edges, n, names = x$names)
  el$bipartite <- x$n1
  nodes <- if (length(attrs)) attrs else NULL
  list(net = el, nodes = nodes, two = list(net = el, nodes = nodes, n1 = x$n1, order = x$order, original = net))
}

# The ties of a two-mode object as list(edges (1-based, first-mode node
# first), n1, n2, names, attrs, order), or NULL (not two-mode, or not
# simple and observed).
two_mode_edges <- function(net) {
  if (inherits(net, "network")) return(network_two_mode_edges(net))
  if (inherits(net, "igraph")) return(igraph_two_mode_edges(net))
  if (is_sparse_matrix(net) && nrow(net) != ncol(net)) return(incidence_two_mode_edges(net))
  if (is.matrix(net) && !is_edge_input(net) && nrow(net) != ncol(net) && (is.numeric(net) || is.logical(net)))
    return(dense_incidence_two_mode_edges(net))
  NULL
}

# Ties between the modes only, each once: edges (tail in the first mode)
# or NULL.
between_mode_edges <- function(a, b, n1) {
  tails <- pmin(a, b)
  heads <- pmax(a, b)
  if (any(tails > n1 | heads <= n1)) return(NULL)
  edges <- cbind(as.integer(tails), as.integer(heads))
  if (anyDuplicated((as.double(tails) - 1) * (max(heads, 1) + 1) + heads)) return(NULL)
  edges
}

network_two_mode_edges <- function(net) {
  if (!requireNamespace("network", quietly = TRUE) || !network::is.bipartite(net) || network::is.directed(net) ||
      network::network.naedgecount(net) > 0)
    return(NULL)
  n <- network::network.size(net)
  n1 <- as.integer(network::get.network.attribute(net, "bipartite"))
  el <- network::as.edgelist(net)
  edges <- between_mode_edges(el[, 1], el[, 2], n1)
  if (is.null(edges)) return(NULL)
  attrs <- list()
  for (a in setdiff(network::list.vertex.attributes(net), c("na", "vertex.names")))
    attrs[[a]] <- network::get.vertex.attribute(net, a, unlist = TRUE)
  list(edges = edges, n1 = n1, n2 = n - n1, names = as.character(network::network.vertex.names(net)),
       attrs = attrs, order = NULL)
}

igraph_two_mode_edges <- function(net) {
  if (!requireNamespace("igraph", quietly = TRUE) || !igraph::is_bipartite(net) || igraph::is_directed(net) ||
      igraph::any_multiple(net))
    return(NULL)
  type <- as.logical(igraph::vertex_attr(net, "type"))
  if (anyNA(type)) return(NULL)
  order <- c(which(!type), which(type))
  position <- integer(length(order))
  position[order] <- seq_along(order)
  el <- igraph::as_edgelist(net, names = FALSE)
  n1 <- sum(!type)
  edges <- between_mode_edges(position[el[, 1]], position[el[, 2]], n1)
  if (is.null(edges)) return(NULL)
  attrs <- list()
  for (name in setdiff(igraph::vertex_attr_names(net), c("type", "name")))
    attrs[[name]] <- igraph::vertex_attr(net, name)[order]
  names <- igraph::vertex_attr(net, "name")
  list(edges = edges, n1 = n1, n2 = length(type) - n1, names = if (!is.null(names)) names[order],
       attrs = attrs, order = order)
}

incidence_two_mode_edges <- function(m) {
  n1 <- nrow(m)
  if (n1 < 1 || ncol(m) < 1) return(NULL)
  t <- methods::as(methods::as(m, "generalMatrix"), "TsparseMatrix")
  values <- if (methods::.hasSlot(t, "x")) t@x else rep(1, length(t@i))
  if (anyNA(values) || any(values != 0 & values != 1)) return(NULL)
  tie <- values != 0
  edges <- between_mode_edges(t@i[tie] + 1L, n1 + t@j[tie] + 1L, n1)
  if (is.null(edges)) return(NULL)
  names <- if (!is.null(rownames(m)) && !is.null(colnames(m))) c(rownames(m), colnames(m))
  list(edges = edges, n1 = n1, n2 = ncol(m), names = names, attrs = list(), order = NULL)
}

dense_incidence_two_mode_edges <- function(m) {
  n1 <- nrow(m)
  if (n1 < 1 || ncol(m) < 1 || anyNA(m) || any(m != 0 & m != 1)) return(NULL)
  at <- which(m != 0, arr.ind = TRUE)
  edges <- between_mode_edges(at[, 1], n1 + at[, 2], n1)
  names <- if (!is.null(rownames(m)) && !is.null(colnames(m))) c(rownames(m), colnames(m))
  list(edges = edges, n1 = n1, n2 = ncol(m), names = names, attrs = list(), order = NULL)
}

# The two-mode result of one network of a simulation (an edge list of the
# n1 + n2 nodes, or the dense one-mode matrix): its first-mode tails and
# second-mode heads.
two_mode_result_ties <- function(x, n1) {
  if (inherits(x, "velto_edgelist")) return(list(tails = x$edges[, 1], heads = x$edges[, 2]))
  n <- nrow(x)
  ties <- which(x[seq_len(n1), n1 + seq_len(n - n1), drop = FALSE] != 0, arr.ind = TRUE)
  list(tails = ties[, 1], heads = n1 + ties[, 2])
}

# An n1 x n2 sparse incidence matrix of first-mode tails and heads.
sparse_incidence <- function(tails, heads, n1, n2, names) {
  Matrix::sparseMatrix(i = tails, j = heads - n1, x = rep(1, length(tails)), dims = c(n1, n2),
                       dimnames = names)
}
