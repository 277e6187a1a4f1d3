# Behaviour, typed and cross-network statistics of networks read as their
# ties: `network`, `igraph`, sparse `Matrix` and edge-list inputs never
# become n x n matrices here, and give the values of the dense path.

# Whether `net` is a single network (rather than a list of networks).
is_single_network <- function(net) {
  is.matrix(net) || inherits(net, c("network", "igraph")) || is_sparse_matrix(net) || is_edge_input(net)
}

# The networks of a `networks` argument as a list.
networks_as_list <- function(nets) if (is_single_network(nets)) list(nets) else nets

# Whether any of the networks is given by its ties rather than as a dense
# matrix: the statistics then run on tie lists.
any_tie_input <- function(nets) any(vapply(nets, function(x) !is.matrix(x) || is_edge_input(x), logical(1)))

# Every ordered tie of a network (both directions of an undirected tie),
# 0-based, sorted by tail then head, with n and the node names.
ordered_ties <- function(net, arg) {
  if (inherits(net, "network") && network::network.naedgecount(net) > 0) net <- network_matrix(net, arg)
  x <- network_edges(net, arg)
  e <- oriented_edges(x, TRUE)
  list(tails = e[, 1] - 1L, heads = e[, 2] - 1L, n = x$n, names = x$names)
}

# The ordered ties of each network of a list on `n` nodes.
ordered_tie_list <- function(nets, arg, n) {
  lapply(seq_along(nets), function(k) {
    ties <- ordered_ties(nets[[k]], sprintf("%s[[%d]]", arg, k))
    if (ties$n != n)
      stop(sprintf("every network in '%s' must have %d nodes; found %d", arg, n, ties$n), call. = FALSE)
    ties
  })
}

# Mean similarity 1 - |v_i - v_j| / range over the ordered pairs of distinct
# actors. Up to 2048 actors by the pairs themselves; above, in O(n log n)
# from the sorted values (sum over pairs of |v_i - v_j| = sum_k v_(k) (2k -
# n - 1)), so that no n x n matrix is built.
mean_similarity <- function(values, range) {
  n <- length(values)
  if (n <= 1) return(0)
  if (n <= 2048) return((sum(1 - abs(outer(values, values, "-")) / range) - n) / (n * (n - 1)))
  sorted <- sort(as.double(values))
  spread <- sum(sorted * (2 * seq_len(n) - n - 1))
  (n * n - 2 * spread / range - n) / (n * (n - 1))
}

# w added to itself `count` times in double precision, as the dense routine
# sums a constant weight over the dyads it counts.
repeated_sum <- function(w, count) {
  if (w == round(w) && abs(w) * count < 2^53) return(w * count)
  total <- 0
  for (k in seq_len(count)) total <- total + w
  total
}

# typed_stats() of tie lists with one weight for every dyad and no masks.
typed_stats_edges <- function(nets, previous, formation, weight) {
  prev <- ordered_ties(previous, "previous")
  n <- prev$n
  key <- function(t) as.double(t$tails) * n + t$heads
  before <- key(prev)
  vapply(ordered_tie_list(nets, "networks", n), function(t) {
    now <- key(t)
    if (formation) repeated_sum(weight, sum(!now %in% before)) else -repeated_sum(weight, sum(!before %in% now))
  }, numeric(1))
}

# cross_stats() of tie lists.
cross_stats_edges <- function(nets, other, code, param) {
  o <- ordered_ties(other, "other")
  ties <- ordered_tie_list(nets, "networks", o$n)
  .Call(routine("velto_cross_stats_edges_"), unlist(lapply(ties, `[[`, "tails")),
        unlist(lapply(ties, `[[`, "heads")), vapply(ties, function(t) length(t$tails), integer(1)), o$tails,
        o$heads, o$n, code, param)
}
