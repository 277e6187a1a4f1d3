# Conversion of user networks (matrices, `network` and `igraph` objects) to the
# engine's row-major 0/1 integer vectors, with checks that name the argument.

# Short description of an R object for error messages.
describe_object <- function(x) {
  if (is.null(x)) return("NULL")
  article <- function(word) if (grepl("^[aeiou]", word)) "an" else "a"
  if (is.matrix(x)) return(sprintf("a %d x %d %s matrix", nrow(x), ncol(x), typeof(x)))
  if (is.atomic(x)) return(sprintf("%s %s vector of length %d", article(typeof(x)), typeof(x), length(x)))
  sprintf("an object of class '%s'", class(x)[1])
}

# Square 0/1 integer matrix of a network argument, with the node names kept.
# Accepts a numeric or logical matrix, a `network` object or an `igraph`
# object (the last two when their packages are installed). Loops are refused:
# the models treat the diagonal as empty.
network_matrix <- function(net, arg = "net") {
  m <- if (inherits(net, "network")) {
    network_object_matrix(net, arg)
  } else if (inherits(net, "igraph")) {
    igraph_object_matrix(net, arg)
  } else if (is_edge_input(net) || is_sparse_matrix(net)) {
    edges_matrix(network_edges(net, arg))
  } else if (is.matrix(net)) {
    net
  } else {
    stop(sprintf("'%s' must be a square 0/1 adjacency matrix, a 'network' object or an 'igraph' object, not %s",
                 arg, describe_object(net)), call. = FALSE)
  }
  check_adjacency(m, arg)
}

network_object_matrix <- function(net, arg) {
  if (!requireNamespace("network", quietly = TRUE))
    stop(sprintf("'%s' is a 'network' object but the 'network' package is not installed", arg), call. = FALSE)
  if (network::is.bipartite(net))
    stop(sprintf("'%s' is a bipartite network; give a one-mode network", arg), call. = FALSE)
  m <- network::as.sociomatrix(net)
  if (is.null(rownames(m))) {
    names <- network::network.vertex.names(net)
    dimnames(m) <- list(names, names)
  }
  m
}

igraph_object_matrix <- function(net, arg) {
  if (!requireNamespace("igraph", quietly = TRUE))
    stop(sprintf("'%s' is an 'igraph' object but the 'igraph' package is not installed", arg), call. = FALSE)
  m <- as.matrix(igraph::as_adjacency_matrix(net, sparse = FALSE))
  if (igraph::any_multiple(net))
    stop(sprintf("'%s' has multiple edges between the same nodes; give a simple graph", arg), call. = FALSE)
  m
}

check_adjacency <- function(m, arg) {
  if (!(is.numeric(m) || is.logical(m)))
    stop(sprintf("'%s' must be a numeric or logical adjacency matrix, not %s", arg, describe_object(m)),
         call. = FALSE)
  if (nrow(m) != ncol(m))
    stop(sprintf("'%s' must be a square adjacency matrix; it has %d rows and %d columns",
                 arg, nrow(m), ncol(m)), call. = FALSE)
  if (nrow(m) == 0)
    stop(sprintf("'%s' must have at least one node", arg), call. = FALSE)
  if (anyNA(m))
    stop(sprintf("'%s' has %d missing (NA) entries; it must contain only 0 and 1", arg, sum(is.na(m))),
         call. = FALSE)
  bad <- m != 0 & m != 1
  if (any(bad))
    stop(sprintf("'%s' must contain only 0 and 1; found the value %s", arg, format(m[bad][1])), call. = FALSE)
  if (any(diag(m) != 0))
    stop(sprintf("'%s' has self-ties (a non-zero diagonal); the models here have none", arg), call. = FALSE)
  out <- matrix(as.integer(m), nrow(m), ncol(m))
  dimnames(out) <- dimnames(m)
  out
}

# Row-major integer vector of a matrix: element i*n + j (0-based) is m[i, j].
row_major <- function(m) as.vector(t(m))

# Whether a network is directed: from the object when it says so, else from
# the observations (undirected when the matrix `m` and every matrix of
# `others`, such as the end of a period, are symmetric). An explicit
# `directed` wins, but an asymmetric observation cannot be undirected.
network_directed <- function(net, m, directed = NULL, arg = "net", others = list()) {
  symmetric <- all(vapply(c(list(m), others), function(x) isSymmetric(unname(x)), logical(1)))
  if (is.null(directed)) {
    directed <- if (inherits(net, "network")) {
      network::is.directed(net)
    } else if (inherits(net, "igraph")) {
      igraph::is_directed(net)
    } else if (is_edge_input(net)) {
      as_edge_input(net)$directed
    } else {
      !symmetric
    }
  }
  if (!is.logical(directed) || length(directed) != 1 || is.na(directed))
    stop("'directed' must be TRUE, FALSE or NULL", call. = FALSE)
  if (!directed && !symmetric)
    stop(sprintf("'%s' is not symmetric%s, so it cannot be undirected; use directed = TRUE", arg,
                 if (length(others)) " in every observation" else ""), call. = FALSE)
  directed
}

# Values of a parameter vector (or list) in the order of `labels`. Unnamed
# values are taken by position; named values are matched to the labels, or
# to the `short` names of the terms where a short name is unique, and every
# label needs exactly one value.
match_named <- function(x, labels, arg, short = labels, what = "term") {
  given <- names(x)
  if (is.null(given)) return(x)
  if (any(is.na(given) | !nzchar(given)))
    stop(sprintf("'%s' names some of its values but not all; name all or none", arg), call. = FALSE)
  target <- match(given, labels)
  shared <- short[duplicated(short)]
  ambiguous <- is.na(target) & given %in% shared
  if (any(ambiguous))
    stop(sprintf("'%s' names '%s', which several %ss share; use their labels: %s", arg, given[ambiguous][1], what,
                 paste0("'", labels[short == given[ambiguous][1]], "'", collapse = ", ")), call. = FALSE)
  alias <- is.na(target) & given %in% short
  target[alias] <- match(given[alias], short)
  if (anyNA(target))
    stop(sprintf("'%s' has the name%s %s, which match%s no %s; the names are %s", arg,
                 if (sum(is.na(target)) > 1) "s" else "", paste0("'", given[is.na(target)], "'", collapse = ", "),
                 if (sum(is.na(target)) > 1) "" else "es", what, paste0("'", labels, "'", collapse = ", ")),
         call. = FALSE)
  if (anyDuplicated(target))
    stop(sprintf("'%s' gives '%s' more than one value", arg, labels[target[duplicated(target)][1]]),
         call. = FALSE)
  missing <- setdiff(seq_along(labels), target)
  if (length(missing))
    stop(sprintf("'%s' has no value for %s", arg, paste0("'", labels[missing], "'", collapse = ", ")),
         call. = FALSE)
  out <- x[order(target)]
  names(out) <- NULL
  out
}

# Node attribute `name` of a network argument, looked up in `nodes` (a data
# frame or list), then among the vertex attributes of a `network` or `igraph`
# object, then among the attributes of a matrix. Returns a numeric vector.
node_attribute <- function(name, net, n, nodes = NULL, arg = "net", nodes_arg = "nodes") {
  value <- NULL
  if (!is.null(nodes) && !is.null(nodes[[name]])) {
    value <- nodes[[name]]
  } else if (inherits(net, "network") && name %in% network::list.vertex.attributes(net)) {
    value <- network::get.vertex.attribute(net, name)
  } else if (inherits(net, "igraph") && name %in% igraph::vertex_attr_names(net)) {
    value <- igraph::vertex_attr(net, name)
  } else if (is.matrix(net)) {
    value <- attr(net, name, exact = TRUE)
  } else {
    value <- edge_input_attribute(net, name)
  }
  if (is.null(value))
    stop(sprintf("node attribute '%s' not found: give it in '%s' or as an attribute of '%s'", name, nodes_arg,
                 arg), call. = FALSE)
  node_values(value, n, sprintf("node attribute '%s'", name))
}

# Node attribute `name` where a model uses it as categories (identity of
# values): a factor or character vector as the codes of its categories, any
# numeric storage as numbers.
category_or_number <- function(name, net, n, nodes) {
  value <- raw_node_attribute(name, net, n, nodes)
  if (is.factor(value) || is.character(value))
    return(as.double(categorical_attribute(value, sprintf("node attribute '%s'", name))$codes))
  node_values(value, n, sprintf("node attribute '%s'", name))
}

# The one conversion of actor covariates and numeric node attributes, as
# doubles of length n: integer, logical and double storage are taken alike
# (a one-column matrix or data frame too). Categories (factors, character
# vectors) are refused with what to do: where a model uses categories, it
# reads them through categorical_attribute() instead. Magnitudes above
# 1e15 are refused because the engine sums products of covariates in single
# precision.
node_values <- function(value, n, what) {
  if (is.data.frame(value) && ncol(value) == 1) value <- value[[1]]
  if (is.matrix(value) && ncol(value) == 1 && (is.numeric(value) || is.logical(value))) value <- value[, 1]
  if (is.factor(value) || is.character(value))
    stop(sprintf(paste("%s is %s, but it is used as a number here: code it numerically",
                       "(0/1 indicators of its categories, or numbers on a meaningful scale)"),
                 what, if (is.factor(value)) "a factor" else "a character vector"), call. = FALSE)
  if (!(is.numeric(value) || is.logical(value)) || is.matrix(value) || is.list(value))
    stop(sprintf("%s must be a numeric vector, not %s", what, describe_object(value)), call. = FALSE)
  if (length(value) != n)
    stop(sprintf("%s has %d values but the network has %d nodes", what, length(value), n), call. = FALSE)
  if (anyNA(value) || any(!is.finite(value)))
    stop(sprintf("%s has missing or infinite values", what), call. = FALSE)
  if (any(abs(value) > 1e15))
    stop(sprintf("%s has values as large as %g in magnitude: rescale it (at most 1e15)", what,
                 max(abs(value))), call. = FALSE)
  as.double(value)
}

# A list of networks (matrices, `network` or `igraph` objects) on the same
# nodes as integer matrices.
network_list <- function(nets, arg = "networks", n = NULL) {
  if (is.matrix(nets) || inherits(nets, c("network", "igraph"))) nets <- list(nets)
  if (!is.list(nets) || length(nets) == 0)
    stop(sprintf("'%s' must be a network or a non-empty list of networks", arg), call. = FALSE)
  mats <- lapply(seq_along(nets), function(k) network_matrix(nets[[k]], sprintf("%s[[%d]]", arg, k)))
  sizes <- vapply(mats, nrow, integer(1))
  expected <- if (is.null(n)) sizes[1] else n
  if (any(sizes != expected))
    stop(sprintf("every network in '%s' must have %d nodes; found %s", arg, expected,
                 paste(unique(sizes), collapse = ", ")), call. = FALSE)
  mats
}

# Names of the networks of a list (none for a single network, whose own
# names are those of its parts).
network_list_names <- function(nets) {
  if (is.matrix(nets) || inherits(nets, c("network", "igraph"))) NULL else names(nets)
}

# Stack of networks as the engine reads it: network g at g*n*n, row-major.
network_stack <- function(mats) unlist(lapply(mats, row_major), use.names = FALSE)

# Row-major integer vectors back to matrices (n x n, count of them).
stack_to_matrices <- function(values, n, count, names = NULL) {
  lapply(seq_len(count), function(g) {
    m <- matrix(values[(g - 1) * n * n + seq_len(n * n)], n, n, byrow = TRUE)
    if (!is.null(names)) dimnames(m) <- list(names, names)
    m
  })
}

# Validators of plain arguments, with messages that name the argument.
check_count <- function(x, arg, min = 1) {
  if (!is.numeric(x) || length(x) != 1 || is.na(x) || x != round(x) || x < min || x > .Machine$integer.max)
    stop(sprintf("'%s' must be a whole number of at least %d", arg, min), call. = FALSE)
  as.integer(x)
}

check_number <- function(x, arg) {
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x))
    stop(sprintf("'%s' must be one finite number", arg), call. = FALSE)
  as.double(x)
}

# Positive finite rates of change.
check_rates <- function(x, arg, length = 1) {
  x <- check_numbers(x, arg, length)
  if (any(x <= 0))
    stop(sprintf("'%s' must be positive (a rate of change); got %s", arg, format(x[x <= 0][1])), call. = FALSE)
  x
}

# Whole numbers that fit the engine's integers, as an integer vector.
check_integers <- function(x, arg) {
  if (!is.numeric(x) || anyNA(x) || any(!is.finite(x)) || any(x != round(x)))
    stop(sprintf("'%s' must be whole numbers without missing values", arg), call. = FALSE)
  big <- abs(x) > .Machine$integer.max
  if (any(big))
    stop(sprintf("'%s' holds %s, beyond the integer range (up to %d in absolute value)", arg,
                 format(x[big][1], scientific = FALSE), .Machine$integer.max), call. = FALSE)
  out <- as.integer(x)
  dim(out) <- dim(x)
  dimnames(out) <- dimnames(x)
  out
}

check_numbers <- function(x, arg, length) {
  if (!is.numeric(x) || length(x) != length || any(!is.finite(x)))
    stop(sprintf("'%s' must be %d finite number%s", arg, length, if (length == 1) "" else "s"), call. = FALSE)
  as.double(x)
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1 || is.na(x))
    stop(sprintf("'%s' must be TRUE or FALSE", arg), call. = FALSE)
  x
}
