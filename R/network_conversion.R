# Networks of a fit in the kind of its data, and as.network() / as.igraph()
# methods for velto's networks and simulation results (registered for the
# generics of network and igraph when those packages are loaded).

# What simulate() of an ERGM fit needs to give networks of the kind of the
# data: the input itself when it is a network, igraph, sparse Matrix or edge
# list; for a dense matrix, its attributes other than dim and dimnames (node
# attributes such as the shipped data's "wealth").
fit_network_template <- function(net) {
  if (!is.matrix(net) || is_edge_input(net)) return(list(input = net))
  extra <- attributes(net)
  extra$dim <- NULL
  extra$dimnames <- NULL
  list(matrix_attributes = extra)
}

# The fit's simulated dense matrices in the kind of its data.
fit_networks_like_data <- function(networks, fit) {
  template <- fit$template
  if (!is.null(template$input)) return(networks_like_input(networks, template$input, fit$model))
  names <- dimnames(fit$model$matrix)
  lapply(networks, function(m) {
    attributes(m) <- c(list(dim = dim(m), dimnames = names), template$matrix_attributes)
    m
  })
}

# Edges (1-based; undirected each tie once), size, names and node attributes
# of one network given as a matrix, sparse Matrix, edge list, network or
# igraph object.
conversion_parts <- function(x, directed) {
  e <- network_edges(x, "x")
  if (is.na(e$directed)) e$directed <- if (is.null(directed)) !e$symmetric else directed
  nodes <- if (inherits(x, "velto_edgelist")) x$nodes else NULL
  list(edges = oriented_edges(e, e$directed), n = e$n, directed = e$directed, names = e$names, nodes = nodes)
}

network_from_parts <- function(p) {
  out <- network::network.initialize(p$n, directed = p$directed)
  if (!is.null(p$names)) out <- network::set.vertex.attribute(out, "vertex.names", p$names)
  for (a in names(p$nodes)) out <- network::set.vertex.attribute(out, a, p$nodes[[a]])
  if (nrow(p$edges)) out <- network::add.edges(out, as.list(p$edges[, 1]), as.list(p$edges[, 2]))
  out
}

igraph_from_parts <- function(p) {
  g <- igraph::make_empty_graph(p$n, directed = p$directed)
  if (!is.null(p$names)) g <- igraph::set_vertex_attr(g, "name", value = p$names)
  for (a in names(p$nodes)) g <- igraph::set_vertex_attr(g, a, value = p$nodes[[a]])
  igraph::add_edges(g, as.vector(t(p$edges)))
}

# One network in the wanted kind: objects of that kind are returned as
# they are.
convert_network <- function(x, kind, directed = NULL) {
  if (inherits(x, kind)) return(x)
  parts <- conversion_parts(x, directed)
  if (kind == "network") network_from_parts(parts) else igraph_from_parts(parts)
}

# The networks of a simulation result: one network when there is one or
# `index` picks one, a list otherwise.
convert_simulated <- function(networks, kind, directed, index) {
  if (is.null(networks) || !length(networks))
    stop("the simulation kept no networks; simulate with the option that returns them", call. = FALSE)
  if (!is.null(index)) {
    if (!is.numeric(index) || length(index) != 1 || is.na(index) || index < 1 || index > length(networks) ||
        index != round(index))
      stop(sprintf("'index' must be a whole number from 1 to %d", length(networks)), call. = FALSE)
    return(convert_network(networks[[index]], kind, directed))
  }
  out <- lapply(networks, convert_network, kind = kind, directed = directed)
  if (length(out) == 1) out[[1]] else out
}

#' Convert velto's networks and simulations to network or igraph objects
#'
#' Methods of `network::as.network()` and `igraph::as.igraph()`, registered
#' when those packages are loaded (velto does not depend on them): a
#' [velto_edgelist()] becomes one network with its node names and
#' attributes; the final networks of an [ergm_simulate()] or
#' [saom_simulate()] result become one network when there is one (or
#' `index` picks one) and a list of networks otherwise, with the node names
#' of the data. Networks already of the wanted kind are returned as they are.
#'
#' @param x A [velto_edgelist()], an [ergm_simulate()] result or a
#'   [saom_simulate()] result with networks.
#' @param index `NULL` for every simulated network, or the number of one.
#' @param ... Unused.
#' @return A `network` or `igraph` object, or a list of them.
#' @examples
#' net <- velto_edgelist(cbind(c(1, 2), c(2, 3)), n = 4, nodes = data.frame(group = c(1, 1, 2, 2)))
#' if (requireNamespace("network", quietly = TRUE)) network::as.network(net)
#' data(florentine_marriage)
#' sim <- ergm_simulate(florentine_marriage, ~ edges, coef = -1.5, chains = 2, samples = 5,
#'                      networks = TRUE, seed = 1)
#' if (requireNamespace("igraph", quietly = TRUE)) igraph::as.igraph(sim, index = 1)
#' @name velto_as_network
NULL

#' @rdname velto_as_network
#' @exportS3Method network::as.network
as.network.velto_edgelist <- function(x, ...) convert_network(x, "network")

#' @rdname velto_as_network
#' @exportS3Method igraph::as.igraph
as.igraph.velto_edgelist <- function(x, ...) convert_network(x, "igraph")

#' @rdname velto_as_network
#' @exportS3Method network::as.network
as.network.velto_ergm_simulation <- function(x, index = NULL, ...)
  convert_simulated(x$networks, "network", x$directed, index)

#' @rdname velto_as_network
#' @exportS3Method igraph::as.igraph
as.igraph.velto_ergm_simulation <- function(x, index = NULL, ...)
  convert_simulated(x$networks, "igraph", x$directed, index)

#' @rdname velto_as_network
#' @exportS3Method network::as.network
as.network.velto_saom_simulation <- function(x, index = NULL, ...)
  convert_simulated(x$networks, "network", x$directed, index)

#' @rdname velto_as_network
#' @exportS3Method igraph::as.igraph
as.igraph.velto_saom_simulation <- function(x, index = NULL, ...)
  convert_simulated(x$networks, "igraph", x$directed, index)
