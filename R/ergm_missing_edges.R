# Unobserved dyads of a `network` object read from its edge list: the edges
# flagged with the edge attribute `na` are the unobserved dyads, so neither
# the sociomatrix nor an n x n mask is built to find them. The split's
# `missing` mask (n x n, 1 = unobserved), which only the dense missing-data
# fitters read, is made when first read; statistics and simulations use the
# observed network and the count alone.

# The split of split_missing_dyads() for a `network` object with missing
# edges: an environment with `net` (the network without them), `directed`,
# `count`, `pairs` (the unobserved dyads, 1-based; undirected each once,
# tail < head) and, on first use, `missing`.
network_missing_parts <- function(net, directed = NULL) {
  ids <- network::valid.eids(net)
  flagged <- ids[vapply(net$mel[ids], function(e) isTRUE(e$atl$na), logical(1))]
  tails <- vapply(net$mel[flagged], function(e) as.integer(e$outl[1]), integer(1))
  heads <- vapply(net$mel[flagged], function(e) as.integer(e$inl[1]), integer(1))
  observed <- network::delete.edges(network::network.copy(net), flagged)
  n <- network::network.size(net)
  split <- new.env(parent = emptyenv())
  split$net <- observed
  if (network::is.bipartite(net)) {
    n1 <- as.integer(network::get.network.attribute(net, "bipartite"))
    split$directed <- FALSE
    split$pairs <- unique_pairs(pmin(tails, heads), pmax(tails, heads), n)
    split$count <- nrow(split$pairs)
    # The two-mode fitters read the n1 x n2 incidence's NA entries.
    delayedAssign("missing", two_mode_missing_parts(observed, incidence_of_pairs(split$pairs, n1, n))$missing,
                  assign.env = split)
    return(split)
  }
  split$directed <- if (is.null(directed)) network::is.directed(net) else isTRUE(directed)
  if (!split$directed) {
    lo <- pmin(tails, heads)
    heads <- pmax(tails, heads)
    tails <- lo
  }
  split$pairs <- unique_pairs(tails, heads, n)
  split$count <- as.double(nrow(split$pairs))
  delayedAssign("missing", pairs_mask(split$pairs, n, split$directed), assign.env = split)
  split
}

# Node pairs without repeats, sorted by tail and head.
unique_pairs <- function(tails, heads, n) {
  key <- (as.double(tails) - 1) * n + heads
  keep <- !duplicated(key)
  order <- order(key[keep])
  cbind(tail = as.integer(tails[keep][order]), head = as.integer(heads[keep][order]))
}

# The n x n 0/1 mask of node pairs (symmetric when undirected).
pairs_mask <- function(pairs, n, directed) {
  mask <- matrix(0L, n, n)
  mask[pairs] <- 1L
  if (!directed) mask[pairs[, 2:1, drop = FALSE]] <- 1L
  mask
}

# The n1 x n2 logical matrix of the pairs (first-mode node, second-mode node).
incidence_of_pairs <- function(pairs, n1, n) {
  na <- matrix(FALSE, n1, n - n1)
  na[cbind(pairs[, 1], pairs[, 2] - n1)] <- TRUE
  na
}
