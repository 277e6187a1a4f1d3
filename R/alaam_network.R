# The network of an ALAAM as its list of ties: every ALAAM function reads
# matrices, `network` and `igraph` objects, sparse matrices and edge lists
# through here, so that memory grows with the nodes and ties, never n^2. The
# engine indexes the ties as compressed adjacency lists, or as bit rows where
# those are smaller (small dense networks), with the same draws either way.

# An object of class velto_alaam_network: 0-based `tails` and `heads`
# (undirected: each tie once, tail < head; directed: every ordered tie),
# `n`, `directed` and the node `names`. Directedness is taken from the
# object when it says so, else from symmetry; an explicit `directed` wins,
# but an asymmetric network cannot be undirected.
alaam_network <- function(net, directed = NULL, arg = "net") {
  if (inherits(net, "velto_alaam_network")) return(net)
  if (inherits(net, "network") && network::network.naedgecount(net) > 0) net <- network_matrix(net, arg)
  x <- network_edges(net, arg)
  if (is.null(directed)) directed <- if (is.na(x$directed)) !x$symmetric else x$directed
  if (!is.logical(directed) || length(directed) != 1 || is.na(directed))
    stop("'directed' must be TRUE, FALSE or NULL", call. = FALSE)
  if (!directed && !x$symmetric)
    stop(sprintf("'%s' is not symmetric, so it cannot be undirected; use directed = TRUE", arg), call. = FALSE)
  e <- oriented_edges(x, directed)
  structure(list(tails = e[, 1] - 1L, heads = e[, 2] - 1L, n = x$n, directed = directed, names = x$names),
            class = "velto_alaam_network")
}

# The ties as the engine's effects routines take them.
alaam_ties <- function(g) list(g$tails, g$heads)

# Number of ties (ordered ones when directed).
alaam_tie_count <- function(g) length(g$tails)

# Ties whose two ends both have the outcome (ordered ties when directed):
# the contagion statistic of the default model.
adopter_ties <- function(g, y) sum(y[g$tails + 1L] * y[g$heads + 1L])

# Exposure of each actor (a row of `outcomes`): the adopters among the actors
# it is tied to, both directions when directed (a mutual pair counts twice).
exposure_of <- function(g, y) {
  tabulate(c(g$tails[y[g$heads + 1L] == 1L], g$heads[y[g$tails + 1L] == 1L]) + 1L, nbins = g$n)
}

#' @export
print.velto_alaam_network <- function(x, ...) {
  cat(sprintf("ALAAM network: %d nodes, %d %s ties\n", x$n, length(x$tails),
              if (x$directed) "directed" else "undirected"))
  invisible(x)
}

# The network of an ALAAM fit (of any version: older fits kept a matrix).
alaam_fit_network <- function(fit) alaam_network(fit$network, fit$directed)
