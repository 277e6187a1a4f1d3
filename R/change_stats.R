# Behaviour, typed (formation and dissolution) and cross-network statistics.

#' Behaviour statistics of actor-oriented models
#'
#' Statistics of one or several integer behaviour vectors on a fixed
#' network, by the short names of the behaviour effects: `linear` (sum of the
#' centred values), `quad` (sum of their squares), `avAlt` (centred value
#' times the average of the alters' centred values), `avSim` (average
#' similarity with the alters), `totSim` (total similarity), `indeg` and
#' `outdeg` (centred value times the in- or out-degree), `totAlt` (centred
#' value times the sum of the alters' centred values) and `effFrom` (centred
#' value times a centred actor covariate, given in `covariates`); see
#' [saom_effects_available()].
#'
#' @param net A square 0/1 adjacency matrix, a `network` or `igraph` object,
#'   a sparse `Matrix` or an edge list ([velto_edgelist()]). All but a dense
#'   matrix are read as their ties, with the same values and memory that
#'   grows with the nodes and ties only.
#' @param values A vector of behaviour values (one per actor) or a matrix
#'   with one behaviour vector per row, whole numbers.
#' @param statistics Names of the statistics; `NULL` for every behaviour
#'   effect that reads no covariate.
#' @param center Value subtracted from the behaviour; the mean of `values`
#'   when `NULL`.
#' @param range Range dividing absolute differences in the similarities;
#'   the range of `values` when `NULL`.
#' @param sim_mean Mean similarity subtracted per alter; the mean similarity
#'   of all pairs of actors in the first behaviour vector when `NULL`
#'   (computed from the sorted values above 2,048 actors, without the pairs).
#' @param present Optional 0/1 vector of the actors present (absent actors
#'   count as centred 0 and are not alters in the similarities).
#' @param covariates Named list of actor covariates, one element per
#'   `effFrom` statistic, in order (each is centred by its mean).
#' @return A matrix with one row per behaviour vector and one named column
#'   per statistic, of class `velto_statistics`: it prints sums that are zero
#'   up to rounding (such as `linear` at the default centre) as 0, and holds
#'   the values unrounded.
#' @examples
#' data(coleman)
#' set.seed(1)
#' smoke <- sample(1:3, 73, replace = TRUE)
#' behaviour_stats(coleman$fall, smoke)
#' @export
behaviour_stats <- function(net, values, statistics = NULL, center = NULL, range = NULL, sim_mean = NULL,
                            present = NULL, covariates = NULL) {
  ties <- if (is.matrix(net) && !is_edge_input(net)) NULL else ordered_ties(net, "net")
  m <- if (is.null(ties)) network_matrix(net, "net")
  n <- if (is.null(ties)) nrow(m) else ties$n
  if (!is.matrix(values)) values <- matrix(values, nrow = 1)
  if (!is.numeric(values) || ncol(values) != n || anyNA(values) || any(values != round(values)))
    stop(sprintf("'values' must hold whole numbers, %d per behaviour vector", n), call. = FALSE)
  values <- check_integers(values, "values")
  known <- saom_behaviour_effects()
  if (is.null(statistics)) statistics <- setdiff(names(known), attr(known, "covariate"))
  unknown <- setdiff(statistics, names(known))
  if (!is.character(statistics) || length(unknown) || length(statistics) == 0)
    stop(sprintf("'statistics' must name behaviour effects among %s",
                 paste(names(known), collapse = ", ")), call. = FALSE)
  S <- length(statistics)
  reads <- statistics %in% attr(known, "covariate")
  if (sum(reads) > 0 && (!is.list(covariates) || length(covariates) != sum(reads)))
    stop(sprintf("'covariates' must be a list of %d actor covariate%s, one per %s statistic", sum(reads),
                 if (sum(reads) == 1) "" else "s", paste(unique(statistics[reads]), collapse = "/")),
         call. = FALSE)
  cov <- matrix(0, S, n)
  labels <- statistics
  for (k in seq_len(sum(reads))) {
    row <- which(reads)[k]
    x <- node_values(covariates[[k]], n, sprintf("covariate %d", k))
    cov[row, ] <- x - mean(x)
    if (!is.null(names(covariates)) && nzchar(names(covariates)[k]))
      labels[row] <- paste0(statistics[row], ".", names(covariates)[k])
  }
  present <- if (is.null(present)) rep(1L, n) else outcome_vector(present, n, "present")
  center <- if (is.null(center)) mean(values) else check_number(center, "center")
  if (is.null(range)) {
    range <- diff(as.double(base::range(values)))
    if (range == 0) range <- 1
  }
  range <- check_number(range, "range")
  if (range <= 0)
    stop(sprintf("'range' must be positive (the span of the behaviour's values, such as max - min); got %s",
                 format(range)), call. = FALSE)
  if (is.null(sim_mean)) sim_mean <- mean_similarity(values[1, ], range)
  sim_mean <- check_number(sim_mean, "sim_mean")
  V <- nrow(values)
  out <- if (is.null(ties)) {
    .Call(routine("velto_behavior_stats_cov_"), as.integer(t(values)), n, V, S, unname(known[statistics]),
          row_major(m), present, center, range, sim_mean, as.vector(t(cov)))
  } else {
    .Call(routine("velto_behavior_stats_edges_"), ties$tails, ties$heads, as.integer(t(values)), n, V, S,
          unname(known[statistics]), present, center, range, sim_mean, as.vector(t(cov)))
  }
  as_statistics(matrix(out, V, S, byrow = TRUE, dimnames = list(rownames(values), labels)))
}

#' Formation and dissolution statistics
#'
#' Measures tie change between a previous network and each of several later
#' networks: the weighted number of ties formed (`"formation"`) or minus the
#' weighted number of ties dissolved (`"dissolution"`).
#'
#' @param networks A network or a list of networks on the same actors:
#'   matrices, `network` or `igraph` objects, sparse `Matrix` objects or edge
#'   lists. When one of them (or `previous`) is not a dense matrix, and
#'   `weights` is one number without masks, the ties are compared as lists
#'   without any n x n matrix; dyad weights and masks are n x n by nature
#'   and take the dense path.
#' @param previous The previous network.
#' @param type `"formation"` or `"dissolution"`.
#' @param weights Dyad weights: one number or an n x n matrix (1 by default).
#' @param mask Optional 0/1 matrix; a dyad with 0 counts as untied in the
#'   later networks.
#' @param forced Optional 0/1 matrix; a dyad with 1 counts as tied in the
#'   later networks.
#' @param exclude Optional 0/1 matrix of dyads left out.
#' @return A double vector with one value per network.
#' @examples
#' data(coleman)
#' typed_stats(coleman$spring, coleman$fall, "formation")
#' typed_stats(coleman$spring, coleman$fall, "dissolution")
#' @export
typed_stats <- function(networks, previous, type = c("formation", "dissolution"), weights = 1, mask = NULL,
                        forced = NULL, exclude = NULL) {
  type <- match.arg(type)
  if (is.numeric(weights) && length(weights) == 1 && !is.matrix(weights) && is.finite(weights) &&
      is.null(mask) && is.null(forced) && is.null(exclude) && any_tie_input(c(networks_as_list(networks),
                                                                               list(previous))))
    return(stats::setNames(typed_stats_edges(networks_as_list(networks), previous, type == "formation",
                                             as.double(weights)),
                           if (is_single_network(networks)) NULL else names(networks)))
  prev <- network_matrix(previous, "previous")
  n <- nrow(prev)
  mats <- network_list(networks_as_list(networks), "networks", n)
  if (is.numeric(weights) && length(weights) == 1 && !is.matrix(weights)) weights <- matrix(weights, n, n)
  if (!is.matrix(weights) || !is.numeric(weights) || any(dim(weights) != n) || any(!is.finite(weights)))
    stop(sprintf("'weights' must be one number or a %d x %d numeric matrix", n, n), call. = FALSE)
  optional <- function(x, arg) if (is.null(x)) integer() else row_major(dyad_matrix(x, n, arg))
  masks <- list(optional(mask, "mask"), optional(forced, "forced"), optional(exclude, "exclude"))
  empty <- integer()
  slots <- if (type == "formation") {
    list(masks[[1]], masks[[2]], empty, empty, masks[[3]], empty)
  } else {
    list(empty, empty, masks[[1]], masks[[2]], empty, masks[[3]])
  }
  out <- do.call(.Call, c(list(routine("velto_typed_stats_"), network_stack(mats), n, length(mats),
                               if (type == "formation") 1L else 0L, as.double(t(weights)), row_major(prev)),
                          slots))
  stats::setNames(out, if (is_single_network(networks)) NULL else names(networks))
}

#' Cross-network statistics
#'
#' Statistics relating each of several networks to a second network on the
#' same actors, by the names of the cross-network effects of
#' [saom_coevolve()]: `crprod` (ties present in both), `crprodRecip` (ties
#' reciprocated by the other network), `crprodMutual` (ties matching a mutual
#' tie of the other network), `from` and `fromSqrt` (shared out-neighbours
#' in the other network, or their square root, summed over ties) and `to`
#' (two-paths through the other network and then this one).
#'
#' @param networks A network or a list of networks on the same actors:
#'   matrices, `network` or `igraph` objects, sparse `Matrix` objects or edge
#'   lists. When one of them (or `other`) is not a dense matrix, every
#'   statistic is computed from adjacency lists (shared neighbours and
#'   two-paths by merging sorted lists), with the dense path's values and no
#'   n x n matrix.
#' @param other The other network.
#' @param statistic The statistic's name.
#' @return A double vector with one value per network.
#' @examples
#' data(coleman)
#' cross_stats(coleman$spring, coleman$fall, "crprod")
#' cross_stats(coleman$spring, coleman$fall, "to")
#' @export
cross_stats <- function(networks, other, statistic = "crprod") {
  codes <- saom_cross_effects()
  chosen <- if (is.character(statistic) && length(statistic) == 1) pmatch(statistic, names(codes)) else NA
  if (is.na(chosen))
    stop(sprintf("'statistic' must be one of %s", paste(sprintf("\"%s\"", names(codes)), collapse = ", ")),
         call. = FALSE)
  statistic <- names(codes)[chosen]
  if (any_tie_input(c(networks_as_list(networks), list(other))))
    return(stats::setNames(cross_stats_edges(networks_as_list(networks), other, codes[[statistic]],
                                             saom_cross_parameter(statistic)),
                           if (is_single_network(networks)) NULL else names(networks)))
  o <- network_matrix(other, "other")
  n <- nrow(o)
  mats <- network_list(networks_as_list(networks), "networks", n)
  out <- .Call(routine("velto_cross_stats_"), network_stack(mats), row_major(o), n, length(mats),
               codes[[statistic]], saom_cross_parameter(statistic))
  stats::setNames(out, if (is_single_network(networks)) NULL else names(networks))
}
