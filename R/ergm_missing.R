# Unobserved dyads of ERGM input: NA entries of an adjacency matrix and the
# missing edges of a `network` object (edges whose "na" attribute is TRUE,
# statnet's `is.na(net)`). A network with such dyads is split into its
# observed part (the unobserved dyads set absent, node attributes kept) and
# the 0/1 matrix of the unobserved dyads.

# NULL when `net` has no unobserved dyad, else a list with the observed part
# `net` (the same kind of object), the n x n 0/1 matrix `missing` (symmetric
# when the network is undirected) and their `count` (dyads, not entries);
# for a `network` object an environment with the same fields, whose
# `missing` is built when first read (see network_missing_parts()).
# The diagonal is not a dyad: an NA there is ignored.
split_missing_dyads <- function(net, directed = NULL) {
  if (is.matrix(net) && (is.numeric(net) || is.logical(net)) && nrow(net) == ncol(net)) {
    na <- is.na(net)
    diag(na) <- FALSE
    if (!any(na)) return(NULL)
    observed <- net
    observed[is.na(observed)] <- 0
    return(missing_parts(observed, na, net, directed))
  }
  if (is.matrix(net) && (is.numeric(net) || is.logical(net)) && !is_edge_input(net) && nrow(net) > 0 &&
      ncol(net) > 0) {
    na <- is.na(net)
    if (!any(na)) return(NULL)
    observed <- net
    observed[na] <- 0
    return(two_mode_missing_parts(observed, na))
  }
  if (inherits(net, "network") && requireNamespace("network", quietly = TRUE)) {
    if (network::network.naedgecount(net) == 0) return(NULL)
    return(network_missing_parts(net, directed))  # read from the edge list
  }
  NULL
}

missing_parts <- function(observed, na, net, directed) {
  directed <- if (!is.null(directed)) isTRUE(directed)
              else if (inherits(net, "network")) network::is.directed(net)
              else asymmetric_where_observed(net, na)
  missing <- matrix(as.integer(na), nrow(na), ncol(na))
  if (!directed) {
    # An undirected dyad with either entry NA is unobserved as a whole.
    missing <- pmax(missing, t(missing))
    if (is.matrix(observed)) observed[missing == 1] <- 0
  }
  list(net = observed, missing = missing, directed = directed,
       count = sum(missing) / if (directed) 1 else 2)
}

# The unobserved dyads of a two-mode network whose n1 x n2 incidence has NA
# entries `na`, as a mask over the n1 + n2 nodes (the first mode first, as
# the fitters order them).
two_mode_missing_parts <- function(observed, na) {
  n1 <- nrow(na)
  n <- n1 + ncol(na)
  missing <- matrix(0L, n, n)
  missing[seq_len(n1), n1 + seq_len(ncol(na))] <- as.integer(na)
  list(net = observed, missing = missing + t(missing), directed = FALSE, count = sum(na))
}

# Whether a matrix with NA entries is directed: some dyad observed both
# ways has its two entries differ (an NA on one side only leaves a symmetric
# network undirected, with that dyad unobserved).
asymmetric_where_observed <- function(net, na) {
  both <- !na & !t(na)
  diag(both) <- FALSE
  any(net[both] != t(net)[both])
}

# "(i, j)" labels of the first dyads of a 0/1 matrix, by node name when the
# network has names, for messages.
dyad_labels <- function(dyads, names = NULL, directed = TRUE, limit = 5) {
  where <- which(dyads == 1, arr.ind = TRUE)
  if (!directed) where <- where[where[, 1] < where[, 2], , drop = FALSE]
  where <- where[order(where[, 1], where[, 2]), , drop = FALSE]
  label <- function(i) if (is.null(names)) as.character(i) else names[i]
  shown <- utils::head(seq_len(nrow(where)), limit)
  text <- paste(sprintf("(%s, %s)", label(where[shown, 1]), label(where[shown, 2])), collapse = ", ")
  if (nrow(where) > limit) text <- paste(text, sprintf("and %d more", nrow(where) - limit))
  text
}

# The observed part of a network for the statistics functions, with a
# warning that says how many dyads were unobserved and how they were counted:
# as absent, as statnet's ergm summary() counts them. Returns the network and
# its directedness (that of the input, NA entries included).
observed_part <- function(net, directed = NULL, caller = "ergm_stats()") {
  split <- split_missing_dyads(net, directed)
  if (is.null(split)) return(list(net = net, directed = directed))
  warning(sprintf(paste("'net' has %d unobserved (NA) dyad%s; %s counts %s as absent, as statnet's",
                        "summary() does (ergm_fit() and ergm_mple() condition on the observed dyads)"),
                  split$count, if (split$count == 1) "" else "s", caller,
                  if (split$count == 1) "it" else "them"), call. = FALSE)
  list(net = split$net, directed = split$directed)
}

# The mask of a model's free dyads with the unobserved ones left out, for
# the pseudo-likelihood: 1 = observed and free.
observed_dyad_mask <- function(model, missing) {
  mask <- if (is.null(model$mask)) {
    out <- matrix(1L, model$n, model$n)
    diag(out) <- 0L
    out
  } else model$mask
  mask * (1L - missing)
}

# The rows of a pseudo-likelihood design that `keep` selects.
design_rows_kept <- function(design, keep) {
  list(X = design$X[keep, , drop = FALSE], y = design$y[keep], tail = design$tail[keep],
       head = design$head[keep])
}

# The line of a fit's print-out that says how many dyads were unobserved and
# what the fit did with them (nothing when every dyad was observed).
print_missing_note <- function(count, treatment) {
  if (isTRUE(count > 0))
    cat(strwrap(sprintf("%d unobserved (NA) dyad%s: %s", as.integer(count), if (count == 1) "" else "s",
                        treatment)), sep = "\n")
  invisible(NULL)
}
