# Networks as edge lists: reading `network`, `igraph`, sparse `Matrix` and
# edge-list inputs without an n x n matrix, choosing between the edge-list
# and the bit-row engines, and returning networks in the kind they came in.

#' A network given by its edge list
#'
#' Describes a network by its ties and its number of nodes, without an
#' n x n matrix: every ERGM function accepts the result as `net`. A plain
#' two-column matrix or data frame of ties carrying the attribute `n` (and
#' optionally `directed`) is read the same way. Self-ties and repeated ties
#' are refused; an undirected tie may be given either way round, once.
#'
#' @param edges A two-column matrix or data frame of ties (tail, head): node
#'   numbers in 1..n, or node names when `names` is given.
#' @param n Number of nodes (nodes without ties count).
#' @param directed Whether the ties are directed (default `FALSE`).
#' @param names Optional node names (length n).
#' @param nodes Optional data frame (or list) of node attributes, one row per
#'   node; terms such as `nodematch("grade")` read them.
#' @return An object of class `velto_edgelist`: a list with `edges` (an
#'   integer matrix of 1-based tails and heads), `n`, `directed`, `names` and
#'   `nodes`.
#' @examples
#' net <- velto_edgelist(cbind(c(1, 2, 3), c(2, 3, 1)), n = 5,
#'                       nodes = data.frame(group = c(1, 1, 2, 2, 2)))
#' ergm_stats(net, ~ edges + triangle + nodematch("group"))
#' @export
velto_edgelist <- function(edges, n, directed = FALSE, names = NULL, nodes = NULL) {
  n <- check_count(n, "n")
  directed <- check_flag(directed, "directed")
  if (!is.null(names) && (length(names) != n || anyNA(names)))
    stop(sprintf("'names' must hold %d node names without missing values", n), call. = FALSE)
  if (!is.null(nodes)) {
    nodes <- as.data.frame(nodes, stringsAsFactors = FALSE)
    if (nrow(nodes) != n)
      stop(sprintf("'nodes' must have one row per node (%d); it has %d", n, nrow(nodes)), call. = FALSE)
  }
  ends <- edge_ends(edges, n, names)
  structure(list(edges = check_edge_list(ends, n, directed, "edges"), n = n, directed = directed,
                 names = if (is.null(names)) NULL else as.character(names), nodes = nodes),
            class = "velto_edgelist")
}

#' @export
print.velto_edgelist <- function(x, ...) {
  cat(sprintf("Edge list: %d nodes, %d %s ties%s\n", x$n, nrow(x$edges),
              if (x$directed) "directed" else "undirected",
              if (is.null(x$nodes)) "" else sprintf(", node attributes %s", paste(names(x$nodes), collapse = ", "))))
  invisible(x)
}

# Tails and heads of a two-column edge table as node numbers.
edge_ends <- function(edges, n, names = NULL, arg = "edges") {
  if (!(is.matrix(edges) || is.data.frame(edges)) || ncol(edges) != 2)
    stop(sprintf("'%s' must be a two-column matrix or data frame of ties, not %s", arg, describe_object(edges)),
         call. = FALSE)
  ends <- lapply(1:2, function(k) {
    v <- edges[, k]
    if (is.factor(v)) v <- as.character(v)
    if (is.character(v)) {
      if (is.null(names)) stop(sprintf("'%s' names nodes; give the node names as 'names'", arg), call. = FALSE)
      at <- match(v, names)
      if (anyNA(at)) stop(sprintf("'%s' names the node '%s', which is not among 'names'", arg, v[is.na(at)][1]),
                          call. = FALSE)
      return(at)
    }
    if (!is.numeric(v) || anyNA(v) || any(v != round(v)) || any(v < 1) || any(v > n))
      stop(sprintf("'%s' must hold node numbers between 1 and %d", arg, n), call. = FALSE)
    as.integer(v)
  })
  cbind(ends[[1]], ends[[2]])
}

# The ties as an integer matrix (undirected: tail < head), refusing
# self-ties and repeats.
check_edge_list <- function(ends, n, directed, arg) {
  tails <- ends[, 1]
  heads <- ends[, 2]
  if (any(tails == heads))
    stop(sprintf("'%s' has self-ties; the models here have none", arg), call. = FALSE)
  if (!directed) {
    lo <- pmin(tails, heads)
    heads <- pmax(tails, heads)
    tails <- lo
  }
  key <- (as.double(tails) - 1) * n + heads
  if (anyDuplicated(key))
    stop(sprintf("'%s' has the tie %d-%d more than once", arg, tails[duplicated(key)][1], heads[duplicated(key)][1]),
         call. = FALSE)
  order <- order(key)
  out <- cbind(tail = tails[order], head = heads[order])
  storage.mode(out) <- "integer"
  out
}

# Whether `x` is read as an edge list: a velto_edgelist, or a two-column
# matrix or data frame with the attribute n.
is_edge_input <- function(x) {
  inherits(x, "velto_edgelist") ||
    ((is.matrix(x) || is.data.frame(x)) && NCOL(x) == 2 && !is.null(attr(x, "n", exact = TRUE)))
}

is_sparse_matrix <- function(x) methods::is(x, "sparseMatrix")

# A plain edge table with attribute n as a velto_edgelist.
as_edge_input <- function(x) {
  if (inherits(x, "velto_edgelist")) return(x)
  directed <- attr(x, "directed", exact = TRUE)
  velto_edgelist(x, attr(x, "n", exact = TRUE), directed = if (is.null(directed)) FALSE else directed,
                 names = attr(x, "vnames", exact = TRUE))
}

# The network of `net` as an edge list, read without an n x n matrix:
# list(edges (1-based), n, names, directed (NA when the input does not say),
# symmetric, once (each undirected tie listed once, tail < head; else every
# ordered pair), kind).
network_edges <- function(net, arg = "net") {
  if (is_edge_input(net)) {
    x <- as_edge_input(net)
    return(list(edges = x$edges, n = x$n, names = x$names, directed = x$directed, symmetric = !x$directed,
                once = !x$directed, kind = "edgelist"))
  }
  if (inherits(net, "network")) return(network_object_edges(net, arg))
  if (inherits(net, "igraph")) return(igraph_object_edges(net, arg))
  if (is_sparse_matrix(net)) return(sparse_matrix_edges(net, arg))
  m <- network_matrix(net, arg)
  at <- which(m != 0L, arr.ind = TRUE)
  edges_from_pairs(at[, 1], at[, 2], nrow(m), rownames(m), NA, "matrix")
}

# Ordered pairs (both directions present for an undirected network) as the
# edge list of network_edges().
edges_from_pairs <- function(tails, heads, n, names, directed, kind) {
  key <- (as.double(tails) - 1) * n + heads
  reverse <- (as.double(heads) - 1) * n + tails
  symmetric <- length(key) == 0 || all(reverse %in% key)
  keep <- if (isFALSE(directed) || (is.na(directed) && symmetric)) tails < heads else rep(TRUE, length(tails))
  ends <- cbind(tail = as.integer(tails[keep]), head = as.integer(heads[keep]))
  ends <- ends[order((as.double(ends[, 1]) - 1) * n + ends[, 2]), , drop = FALSE]
  list(edges = ends, n = as.integer(n), names = names, directed = directed, symmetric = symmetric,
       once = !all(keep), kind = kind)
}

network_object_edges <- function(net, arg) {
  if (network::is.bipartite(net))
    stop(sprintf("'%s' is a bipartite network; give a one-mode network", arg), call. = FALSE)
  if (network::has.loops(net) && network::network.edgecount(net) > 0) {
    el <- network::as.edgelist(net)
    if (any(el[, 1] == el[, 2]))
      stop(sprintf("'%s' has self-ties (a non-zero diagonal); the models here have none", arg), call. = FALSE)
  }
  el <- network::as.edgelist(net)
  n <- network::network.size(net)
  directed <- network::is.directed(net)
  tails <- el[, 1]
  heads <- el[, 2]
  if (!directed) {
    tails <- c(tails, heads)
    heads <- c(el[, 2], el[, 1])
  }
  names <- network::network.vertex.names(net)
  out <- edges_from_pairs(tails, heads, n, as.character(names), directed, "network")
  if (anyDuplicated((as.double(out$edges[, 1]) - 1) * n + out$edges[, 2]))
    stop(sprintf("'%s' has multiple edges between the same nodes; give a simple graph", arg), call. = FALSE)
  out
}

igraph_object_edges <- function(net, arg) {
  if (igraph::any_multiple(net))
    stop(sprintf("'%s' has multiple edges between the same nodes; give a simple graph", arg), call. = FALSE)
  if (igraph::any_loop(net))
    stop(sprintf("'%s' has self-ties (a non-zero diagonal); the models here have none", arg), call. = FALSE)
  el <- igraph::as_edgelist(net, names = FALSE)
  directed <- igraph::is_directed(net)
  tails <- el[, 1]
  heads <- el[, 2]
  if (!directed) {
    tails <- c(el[, 1], el[, 2])
    heads <- c(el[, 2], el[, 1])
  }
  names <- igraph::vertex_attr(net, "name")
  edges_from_pairs(tails, heads, igraph::vcount(net), names, directed, "igraph")
}

sparse_matrix_edges <- function(m, arg) {
  if (nrow(m) != ncol(m))
    stop(sprintf("'%s' must be a square adjacency matrix; it has %d rows and %d columns", arg, nrow(m), ncol(m)),
         call. = FALSE)
  if (nrow(m) == 0) stop(sprintf("'%s' must have at least one node", arg), call. = FALSE)
  t <- methods::as(methods::as(m, "generalMatrix"), "TsparseMatrix")
  values <- if (methods::.hasSlot(t, "x")) t@x else rep(1, length(t@i))
  if (anyNA(values))
    stop(sprintf("'%s' has %d missing (NA) entries; it must contain only 0 and 1", arg, sum(is.na(values))),
         call. = FALSE)
  bad <- values != 0 & values != 1
  if (any(bad))
    stop(sprintf("'%s' must contain only 0 and 1; found the value %s", arg, format(values[bad][1])), call. = FALSE)
  tails <- t@i[values != 0] + 1L
  heads <- t@j[values != 0] + 1L
  if (any(tails == heads))
    stop(sprintf("'%s' has self-ties (a non-zero diagonal); the models here have none", arg), call. = FALSE)
  names <- rownames(m)
  if (is.null(names)) names <- colnames(m)
  edges_from_pairs(tails, heads, nrow(m), names, NA, "Matrix")
}

# Dense 0/1 integer matrix of an edge list (for the functions that read the
# bit-row engines), with the node names.
edges_matrix <- function(x) {
  m <- matrix(0L, x$n, x$n)
  m[x$edges] <- 1L
  if (x$once) m[x$edges[, 2:1, drop = FALSE]] <- 1L
  if (!is.null(x$names)) dimnames(m) <- list(x$names, x$names)
  m
}

# Whether a model on `n` nodes with `ties` ties runs on edge lists: the
# option velto.sparse (TRUE or FALSE) decides when set; else networks above
# the bit rows' 65,535 nodes, and sparse ones from 4,096 nodes (mean degree
# below n / 64), where the n^2 bits cost more than the lists.
sparse_wanted <- function(n, ties, directed) {
  forced <- getOption("velto.sparse")
  if (!is.null(forced)) {
    if (!is.logical(forced) || length(forced) != 1 || is.na(forced))
      stop("the option 'velto.sparse' must be TRUE, FALSE or NULL", call. = FALSE)
    if (forced || n <= 65535) return(forced)
  }
  dyads <- if (directed) n * (n - 1) else n * (n - 1) / 2
  n > 65535 || (n >= 4096 && ties <= dyads / 64)
}

# Whether the edge-list engine has every term of a model.
sparse_terms_supported <- function(model) {
  args <- sparse_call_args(model, matrix(integer(), 0, 2))
  .Call(routine("velto_sparse_check_"), args[[3]], args[[4]], args[[5]], args[[6]], args[[7]]) == 0L
}

# Node attribute `name` of an edge-list input, or NULL.
edge_input_attribute <- function(net, name) {
  if (inherits(net, "velto_edgelist") && !is.null(net$nodes)) return(net$nodes[[name]])
  if (is_sparse_matrix(net)) return(attr(net, name, exact = TRUE))
  NULL
}

# The arguments of the edge-list routines for a model: 0-based tails and
# heads, n, directedness and the term table.
sparse_call_args <- function(model, edges = model$edges$edges) {
  t <- model$terms
  list(edges[, 1] - 1L, edges[, 2] - 1L, model$n, as.integer(model$directed),
       as.integer(c(t$kind, model$attr_index, t$a, t$b)), as.double(t$value), model$attrs)
}

sparse_term_stats <- function(model) {
  stats <- do.call(.Call, c(list(routine("velto_sparse_stats_")), sparse_call_args(model)))
  stats::setNames(stats, model$labels)
}

# The sampler on edge lists: as simulate_model_stats(), the final networks as
# edge matrices (1-based, sorted; undirected tail < head).
# With `starts` (one 1-based edge matrix per chain) chain c starts from
# starts[[c]] instead of the model's network; chain c draws the stream of
# chain first_chain + c - 1. `mask` (see sparse_mask()) leaves only some
# dyads free; the chains are then those of the bit-row sampler with the
# same free dyads.
simulate_sparse_stats <- function(model, coef, samples, chains, burnin, interval, seed, threads = NULL,
                                  networks = FALSE, starts = NULL, first_chain = 0L, mask = NULL) {
  K <- nrow(model$terms)
  own <- !is.null(starts) || !is.null(mask)
  args <- c(list(routine(if (own) "velto_sparse_sample_starts_" else "velto_sparse_sample_")),
            sparse_call_args(model),
            list(as.double(coef), as.integer(chains), as.double(seed), as.integer(burnin), as.integer(interval),
                 as.integer(samples), as.integer(networks), as.integer(first_chain)))
  if (own) {
    if (is.null(starts)) starts <- rep(list(model$edges$edges), chains)
    args <- c(args, list(as.integer(unlist(lapply(starts, function(e) e[, 1] - 1L), use.names = FALSE)),
                         as.integer(unlist(lapply(starts, function(e) e[, 2] - 1L), use.names = FALSE)),
                         as.double(vapply(starts, nrow, integer(1))), mask))
  }
  result <- with_threads(threads, do.call(.Call, args))
  stats <- matrix(result$stats, chains * samples, K, byrow = TRUE, dimnames = list(NULL, model$labels))
  nets <- NULL
  if (networks) {
    chain_of <- rep(seq_len(chains), result$n_ties)
    nets <- lapply(seq_len(chains), function(c) {
      at <- chain_of == c
      # The engine lists undirected ties with tail > head.
      e <- cbind(tail = result$heads[at] + 1L, head = result$tails[at] + 1L)
      if (model$directed) e <- e[, 2:1, drop = FALSE]
      colnames(e) <- c("tail", "head")
      e[order((as.double(e[, 1]) - 1) * model$n + e[, 2]), , drop = FALSE]
    })
  }
  list(stats = stats, accepted = result$accepted, networks = nets)
}

# A network of the kind of `template` (the user's input) from its edge matrix
# (1-based; undirected: each tie once): igraph, network, sparse Matrix,
# edge list, or a dense matrix, with node names and vertex attributes kept.
network_like <- function(edges, template, n, directed, names = NULL) {
  if (inherits(template, "igraph")) {
    g <- igraph::make_empty_graph(n, directed = directed)
    attrs <- igraph::vertex_attr(template)
    for (a in names(attrs)) g <- igraph::set_vertex_attr(g, a, value = attrs[[a]])
    graph_attrs <- igraph::graph_attr(template)
    for (a in names(graph_attrs)) g <- igraph::set_graph_attr(g, a, graph_attrs[[a]])
    return(igraph::add_edges(g, as.vector(t(edges))))
  }
  if (inherits(template, "network")) {
    out <- network::network.initialize(n, directed = directed)
    for (a in network::list.vertex.attributes(template))
      out <- network::set.vertex.attribute(out, a, network::get.vertex.attribute(template, a, unlist = FALSE))
    if (nrow(edges)) out <- network::add.edges(out, as.list(edges[, 1]), as.list(edges[, 2]))
    return(out)
  }
  if (is_sparse_matrix(template)) {
    i <- edges[, 1]
    j <- edges[, 2]
    if (!directed) {
      i <- c(edges[, 1], edges[, 2])
      j <- c(edges[, 2], edges[, 1])
    }
    return(Matrix::sparseMatrix(i = i, j = j, x = rep(1, length(i)), dims = c(n, n),
                                dimnames = if (is.null(names)) NULL else list(names, names)))
  }
  if (is_edge_input(template)) {
    x <- as_edge_input(template)
    return(structure(list(edges = edges, n = as.integer(n), directed = directed, names = x$names, nodes = x$nodes),
                     class = "velto_edgelist"))
  }
  edges_matrix(list(edges = edges, n = n, names = names, once = !directed))
}

# Edge matrix (1-based; undirected each tie once, tail < head) of a dense
# 0/1 matrix.
matrix_edges <- function(m, directed) {
  at <- which(m != 0L & (directed | row(m) < col(m)), arr.ind = TRUE)
  e <- cbind(tail = as.integer(at[, 1]), head = as.integer(at[, 2]))
  e[order((as.double(e[, 1]) - 1) * nrow(m) + e[, 2]), , drop = FALSE]
}

# The edge list of a model's network with its directedness settled (an
# explicit `directed` wins, but an asymmetric network cannot be undirected),
# or NULL when the bit rows suit it better (sparse_wanted()).
model_edge_input <- function(net, directed = NULL) {
  x <- network_edges(net, "net")
  if (is.null(directed)) directed <- if (is.na(x$directed)) !x$symmetric else x$directed
  if (!is.logical(directed) || length(directed) != 1 || is.na(directed))
    stop("'directed' must be TRUE, FALSE or NULL", call. = FALSE)
  if (!directed && !x$symmetric)
    stop("'net' is not symmetric, so it cannot be undirected; use directed = TRUE", call. = FALSE)
  ties <- if (x$once || directed) nrow(x$edges) else nrow(x$edges) / 2
  if (!sparse_wanted(x$n, ties, directed)) return(NULL)
  x$edges <- oriented_edges(x, directed)
  x$once <- !directed
  x$directed <- directed
  x
}

# The edges for a directed (every ordered pair) or undirected (each tie once,
# tail < head) model.
oriented_edges <- function(x, directed) {
  e <- x$edges
  if (directed && x$once) e <- rbind(e, e[, 2:1, drop = FALSE])
  if (!directed && !x$once) e <- e[e[, 1] < e[, 2], , drop = FALSE]
  colnames(e) <- c("tail", "head")
  e[order((as.double(e[, 1]) - 1) * x$n + e[, 2]), , drop = FALSE]
}

# A model read as an edge list, or, when the edge-list engine lacks one of
# its terms, the same model on the dense matrix (within the bit rows' 65,535
# nodes).
edge_model_or_dense <- function(model, dense = FALSE) {
  if (!dense && sparse_terms_supported(model)) return(model)
  if (model$n > 65535)
    stop(sprintf(paste("a network of %d nodes needs terms that work on edge lists; edgecov, diff, cycle,",
                       "transitive and the directed shared-partner terms need at most 65535 nodes"), model$n),
         call. = FALSE)
  model$matrix <- edges_matrix(model$edges)
  model$edges <- NULL
  model
}

# Final networks (dense matrices, or edge matrices of an edge-list model) in
# the kind of the user's `net`; a dense matrix input keeps dense matrices.
networks_like_input <- function(final, net, model) {
  if (is.null(final)) return(NULL)
  dense_input <- is.matrix(net) && !is_edge_input(net)
  if (dense_input && is.null(model$edges)) return(final)
  names <- if (is.null(model$edges)) rownames(model$matrix) else model$edges$names
  lapply(final, function(x) {
    edges <- if (is.null(model$edges)) matrix_edges(x, model$directed) else x
    network_like(edges, net, model$n, model$directed, names)
  })
}
