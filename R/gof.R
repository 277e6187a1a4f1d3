# Goodness of fit: degree and geodesic distance distributions of simulated
# networks against the observed one, with a base-graphics plot.

gof_kinds <- c(indegree = 0L, outdegree = 1L, degree = 0L, distance = 2L)

# Cumulative counts of the engine for a stack of networks, as a networks x
# thresholds matrix (plus the pairs beyond the last threshold for distances).
gof_counts <- function(mats, kind, thresholds) {
  n <- nrow(mats[[1]])
  values <- .Call(routine("velto_gof_distribution_"), network_stack(mats), n, length(mats),
                  gof_kinds[[kind]], as.integer(thresholds), length(thresholds))
  width <- length(thresholds) + (kind == "distance")
  matrix(values, length(mats), width, byrow = TRUE)
}

# Counts per class from cumulative counts (columns in increasing order).
uncumulate <- function(cumulative) {
  cumulative - cbind(0, cumulative[, -ncol(cumulative), drop = FALSE])
}

# Frequencies of each degree 0..max (nodes) or distance 1..max plus the
# pairs farther away or unreachable (unordered pairs when undirected).
gof_frequencies <- function(mats, kind, max_value, directed) {
  if (kind == "distance") {
    counts <- gof_counts(mats, kind, seq_len(max_value))
    freq <- cbind(uncumulate(counts[, seq_len(max_value), drop = FALSE]), counts[, max_value + 1])
    beyond <- if (max_value == nrow(mats[[1]]) - 1) "Inf" else paste0(">", max_value)
    colnames(freq) <- c(seq_len(max_value), beyond)
    if (!directed) freq <- freq / 2
  } else {
    freq <- uncumulate(gof_counts(mats, kind, 0:max_value))
    colnames(freq) <- 0:max_value
  }
  freq
}

#' Goodness of fit of simulated networks
#'
#' Compares the degree and geodesic distance distributions of simulated
#' networks with those of the observed network. For each statistic the
#' result holds the observed frequencies (nodes with each degree, pairs at
#' each distance) and one row of frequencies per simulated network.
#'
#' Each value is tested as in statnet's `gof()`: its Monte Carlo p-value is
#' \eqn{\min(1, 2\min(P(S \le s), P(S \ge s)))}{min(1, 2 min(P(S <= s), P(S >= s)))},
#' the probabilities being the shares of simulated networks whose value `S`
#' is at most, or at least, the observed `s`. Each family is also tested as a
#' whole (Lospinoso and Snijders 2019): the Mahalanobis distance of the
#' observed vector from the simulated mean, under a generalised inverse of
#' the simulated covariance (so that collinear or constant values do no
#' harm), is compared with the same distance of every simulated network; the
#' p-value is the share of simulated networks at least as far. An observed
#' value that the simulations never vary from a different constant (such as
#' a degree never simulated) gives distance `Inf` and p-value 0. With few
#' simulated networks the p-values are coarse: their resolution is one over
#' the number of networks.
#'
#' Large sparse networks (as [ergm_simulate()] decides: from 4,096 nodes
#' with a mean degree below n / 64) are read as edge lists, never as n x n
#' matrices: degrees are counted from the ties, and geodesic distances by a
#' breadth-first search per source in O(n + ties). Up to 1,000 nodes every
#' node is a source, so the counts are those of the dense path; larger
#' networks use 1,000 sources spread evenly over the node order (the same
#' for the observed and every simulated network) and scale the counts by
#' n / 1,000, an estimate of the distance distribution as in sampled
#' all-pairs methods for large graphs (e.g. Eppstein and Wang 2004).
#'
#' A network with unobserved dyads (`NA` entries, the missing edges of a
#' `network` object), given directly or through a fit made with them, is
#' compared on its observed dyads: the ties of every simulated network on the
#' unobserved dyads are removed before anything is counted, and the data's
#' unobserved dyads count as absent, so that observed and simulated values
#' measure the same dyads. A fit's networks are simulated from the fitted
#' model without conditioning on the observed ties, as statnet's `gof()`
#' simulates them; statnet compares them in full with the observed network
#' whose unobserved dyads count as absent, which biases degrees and shared
#' partners down when many dyads are unobserved.
#'
#' @param net The observed network (matrix, `network` or `igraph` object), or
#'   an [ergm_fit()] result: then networks are simulated from the fit and the
#'   edgewise shared partners (`espartners`) and the model's statistics
#'   (`model`) are compared too.
#' @param simulated An [ergm_simulate()] result made with `networks = TRUE`,
#'   or a list of networks on the same nodes; for a fit, the number of
#'   networks to simulate (default 100).
#' @param statistics Any of `"degree"` (undirected networks), `"indegree"`,
#'   `"outdegree"` and `"distance"`. By default degree and distance for an
#'   undirected network, in- and out-degree and distance for a directed one.
#' @param max_degree Largest degree shown; `NULL` for the largest seen.
#' @param max_distance Largest distance shown; longer and infinite distances
#'   are pooled in the last class. `NULL` for `min(n - 1, 12)` (1 for a
#'   single node).
#' @inheritParams ergm_stats
#' @references Hunter, D. R., Goodreau, S. M. and Handcock, M. S. (2008)
#'   Goodness of fit of social network models. JASA 103, 248-258.
#'   Lospinoso, J. and Snijders, T. A. B. (2019) Goodness of fit for
#'   stochastic actor-oriented models. Methodological Innovations 12(3).
#'   Eppstein, D. and Wang, J. (2004) Fast approximation of centrality.
#'   Journal of Graph Algorithms and Applications 8, 39-45.
#' @return An object of class `velto_gof`: a list with one element per
#'   statistic, each a list of `observed` (a named vector), `simulated` (a
#'   networks x values matrix), `p_value` (the Monte Carlo p-value of each
#'   value) and `mahalanobis` (the overall `distance` and its `p_value`). It
#'   has `print()` and `plot()` methods.
#' @examples
#' data(florentine_marriage)
#' set.seed(2)
#' sim <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
#'                      samples = 1, chains = 20, burnin = 5000, networks = TRUE)
#' fit <- ergm_gof(florentine_marriage, sim)
#' fit
#' plot(fit)
#' @export
ergm_gof <- function(net, simulated, statistics = NULL, max_degree = NULL, max_distance = NULL,
                     directed = NULL) {
  if (inherits(net, "velto_ergm"))
    return(fit_gof(net, if (missing(simulated)) 100 else simulated, statistics, max_degree, max_distance))
  if (inherits(simulated, "velto_ergm_simulation") && is.null(simulated$networks))
    stop("'simulated' holds no networks; simulate with networks = TRUE", call. = FALSE)
  unobserved <- split_missing_dyads(net, directed)
  if (!is.null(unobserved)) {
    net <- unobserved$net
    directed <- unobserved$directed
  }
  edge_input <- if (is.null(unobserved)) gof_edge_networks(net, simulated, directed)
  if (!is.null(edge_input)) return(sparse_gof(edge_input, statistics, max_degree, max_distance))
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  n <- nrow(m)
  if (inherits(simulated, "velto_ergm_simulation")) simulated <- simulated$networks
  sims <- network_list(simulated, "simulated", n)
  if (!is.null(unobserved)) sims <- observed_parts(sims, unobserved$missing)
  all_nets <- c(list(m), sims)
  if (is.null(max_degree))
    max_degree <- max(vapply(all_nets, function(x) max(rowSums(x), colSums(x)), numeric(1)))
  gof <- gof_result(statistics, directed, n, length(sims), max_degree, max_distance,
                    function(kind, top) gof_frequencies(all_nets, kind, top, directed))
  gof_with_missing(gof, unobserved$count)
}

# The goodness-of-fit result of the observed network (row 1 of what
# frequencies(kind, top) gives) and `networks` simulated ones.
gof_result <- function(statistics, directed, n, networks, max_degree, max_distance, frequencies) {
  if (is.null(statistics))
    statistics <- if (directed) c("indegree", "outdegree", "distance") else c("degree", "distance")
  unknown <- setdiff(statistics, names(gof_kinds))
  if (length(unknown))
    stop(sprintf("unknown statistic '%s'; use degree, indegree, outdegree or distance", unknown[1]),
         call. = FALSE)
  max_degree <- check_count(max_degree, "max_degree", min = 0)
  if (is.null(max_distance)) max_distance <- max(1, min(n - 1, 12))
  max_distance <- min(check_count(max_distance, "max_distance"), max(n - 1, 1))
  result <- lapply(statistics, function(kind) {
    top <- if (kind == "distance") max_distance else max_degree
    freq <- frequencies(kind, top)
    list(observed = freq[1, ], simulated = freq[-1, , drop = FALSE])
  })
  names(result) <- statistics
  result <- add_gof_tests(result)
  structure(result, class = "velto_gof", n = n, directed = directed, networks = networks)
}

# ---- Monte Carlo tests -------------------------------------------------------

# Two-sided Monte Carlo p-value of each observed value against its column of
# simulated values: twice the smaller tail share, at most 1, ties counted in
# both tails (the definition of the goodness-of-fit tables of statnet's ergm).
gof_p_values <- function(observed, simulated) {
  below <- colMeans(sweep(simulated, 2, observed, "<="))
  above <- colMeans(sweep(simulated, 2, observed, ">="))
  stats::setNames(pmin(1, 2 * pmin(below, above)), names(observed))
}

# Moore-Penrose inverse of a symmetric positive semi-definite matrix and the
# basis of its null space, from its eigen decomposition.
generalized_inverse <- function(s) {
  e <- eigen(s, symmetric = TRUE)
  keep <- e$values > max(e$values, 0) * 1e-10 & e$values > 0
  v <- e$vectors[, keep, drop = FALSE]
  list(inverse = v %*% (t(v) / e$values[keep]), null = e$vectors[, !keep, drop = FALSE])
}

# Mahalanobis-type overall test of one statistic family (Lospinoso and
# Snijders 2019): the distance of the observed vector from the simulated mean
# under the generalised inverse of the simulated covariance, and the share of
# simulated networks at least as far from that mean. Values that never vary
# in the simulations drop out of the distance; an observed vector off their
# constant values is infinitely far (p-value 0).
gof_mahalanobis <- function(observed, simulated) {
  if (nrow(simulated) < 2) return(c(distance = NA_real_, p_value = NA_real_))
  centre <- colMeans(simulated)
  g <- generalized_inverse(stats::cov(simulated))
  distance <- function(d) rowSums((d %*% g$inverse) * d)
  simulated_distances <- distance(sweep(simulated, 2, centre))
  deviation <- matrix(observed - centre, 1)
  off_support <- deviation %*% g$null
  scale <- max(abs(simulated), abs(observed), 1)
  observed_distance <- if (any(abs(off_support) > 1e-8 * scale)) Inf else distance(deviation)
  tolerance <- 1e-9 * max(observed_distance, 1)
  c(distance = unname(observed_distance),
    p_value = if (is.finite(observed_distance)) mean(simulated_distances >= observed_distance - tolerance) else 0)
}

# Adds the Monte Carlo p-values of every value (`p_value`) and the overall
# test (`mahalanobis`) to each statistic family of a goodness-of-fit result.
add_gof_tests <- function(gof) {
  for (kind in names(gof)) {
    part <- gof[[kind]]
    if (!is.list(part) || is.null(part$simulated)) next
    gof[[kind]]$p_value <- gof_p_values(part$observed, part$simulated)
    gof[[kind]]$mahalanobis <- gof_mahalanobis(part$observed, part$simulated)
  }
  gof
}

# The table printed for one family: observed, simulated summaries and the
# Monte Carlo p-value of each value.
gof_table <- function(part) {
  s <- part$simulated
  table <- rbind(obs = part$observed, min = apply(s, 2, min), mean = colMeans(s), max = apply(s, 2, max),
                 low = apply(s, 2, stats::quantile, 0.025), high = apply(s, 2, stats::quantile, 0.975))
  table <- round(table, 2)
  if (!is.null(part$p_value)) table <- rbind(table, `MC p-value` = round(part$p_value, 3))
  table
}

print_gof_family <- function(title, part) {
  cat(sprintf("\n%s\n", title))
  print(t(gof_table(part)))
  if (!is.null(part$mahalanobis) && !is.na(part$mahalanobis[["p_value"]]))
    cat(sprintf("Overall (Mahalanobis distance %.2f): MC p-value %.3f\n", part$mahalanobis[["distance"]],
                part$mahalanobis[["p_value"]]))
}

#' @export
print.velto_gof <- function(x, ...) {
  cat(sprintf("Goodness of fit: %d simulated networks against the observed one (%d nodes)\n",
              attr(x, "networks"), attr(x, "n")))
  cat("(low, high: 2.5% and 97.5% of the simulated values; MC p-value: two-sided Monte Carlo p-value)\n")
  print_missing_note(attr(x, "missing_dyads"), gof_missing_treatment)
  for (kind in names(x)) print_gof_family(kind, x[[kind]])
  invisible(x)
}

# ---- Plots -----------------------------------------------------------------

# Grid of `panels` plots, at most two per row.
gof_panel_grid <- function(panels) {
  if (panels <= 2) c(1, panels) else c(ceiling(panels / 2), 2)
}

# x-axis labels, thinned to about 25 so that none overlap.
gof_axis <- function(labels, las = 1) {
  at <- seq_along(labels)
  if (length(at) > 25) at <- unique(c(seq(1, length(at), by = ceiling(length(at) / 25)), length(at)))
  graphics::axis(1, at = at, labels = labels[at], las = las, cex.axis = 0.8)
}

# One distribution family: box plots of the simulated counts of each value
# with the observed counts in red. The last class of distances (unreachable
# or beyond the largest distance) is drawn apart, right of a dashed line, on
# its own scale (right axis), so that it does not flatten the others.
plot_gof_distribution <- function(part, kind, unit, ...) {
  s <- part$simulated
  observed <- part$observed
  labels <- colnames(s)
  apart <- kind == "distance" && ncol(s) > 1
  main_cols <- if (apart) seq_len(ncol(s) - 1) else seq_len(ncol(s))
  top <- max(c(1, s[, main_cols], observed[main_cols]))
  graphics::boxplot(s[, main_cols, drop = FALSE], at = main_cols, xlim = c(0.5, ncol(s) + apart + 0.5),
                    ylim = c(0, top * 1.05), xaxt = "n", col = "grey90", xlab = kind, ylab = unit,
                    main = sprintf("%s distribution", kind), outcex = 0.5, ...)
  gof_axis(labels[main_cols])
  graphics::lines(main_cols, observed[main_cols], col = "red", lwd = 1.5)
  graphics::points(main_cols, observed[main_cols], col = "red", pch = 19)
  if (apart) {
    last <- ncol(s)
    at <- last + 1
    scale <- top / max(c(1, s[, last], observed[[last]]))
    graphics::abline(v = last + 0.25, lty = 2, col = "grey50")
    graphics::boxplot(s[, last] * scale, at = at, add = TRUE, axes = FALSE, col = "grey75", outcex = 0.5)
    graphics::points(at, observed[[last]] * scale, col = "red", pch = 19)
    graphics::axis(1, at = at, labels = labels[last], cex.axis = 0.8)
    ticks <- pretty(c(0, top / scale))
    graphics::axis(4, at = ticks * scale, labels = ticks, cex.axis = 0.7, col.axis = "grey40")
  }
}

# The model's statistics: each standardised by the simulated mean and
# standard deviation, the 95% interval of the simulated values as a segment,
# their median as a point and the observed value in red; no line joins terms.
plot_gof_terms <- function(part, kind) {
  s <- part$simulated
  centre <- colMeans(s)
  spread <- apply(s, 2, stats::sd)
  spread[!is.finite(spread) | spread == 0] <- 1
  z <- sweep(sweep(s, 2, centre), 2, spread, "/")
  observed <- (part$observed - centre) / spread
  low <- apply(z, 2, stats::quantile, 0.025)
  high <- apply(z, 2, stats::quantile, 0.975)
  k <- ncol(s)
  old <- graphics::par(mar = c(min(12, 2 + 0.5 * max(nchar(colnames(s)))), 4, 3, 2.5))
  on.exit(graphics::par(old))
  graphics::plot(seq_len(k), apply(z, 2, stats::median), xlim = c(0.5, k + 0.5),
                 ylim = range(c(low, high, observed, -2, 2)), pch = 19, xaxt = "n", xlab = "",
                 ylab = "standardised value", main = sprintf("%s statistics", kind))
  graphics::segments(seq_len(k), low, seq_len(k), high, lwd = 2)
  graphics::abline(h = 0, col = "grey70", lty = 3)
  graphics::points(seq_len(k), observed, col = "red", pch = 17, cex = 1.3)
  gof_axis(colnames(s), las = 2)
}

#' Plot a goodness-of-fit comparison
#'
#' One panel per statistic family. Distributions (degrees, distances, shared
#' partners): box plots of the simulated frequencies of each value with the
#' observed frequencies in red; the last distance class (unreachable pairs,
#' or pairs farther than the largest distance shown) is drawn apart on its
#' own scale (right axis). The model's statistics: each standardised by the
#' simulated mean and standard deviation, the simulated 95% interval as a
#' segment with the median as a point, the observed value as a red triangle.
#' Panel titles carry the family's overall (Mahalanobis) p-value.
#'
#' @param x A [ergm_gof()] result.
#' @param ... Further graphical parameters passed to [graphics::boxplot()].
#' @return `x`, invisibly.
#' @examples
#' data(florentine_marriage)
#' set.seed(2)
#' sim <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
#'                      samples = 1, chains = 20, burnin = 5000, networks = TRUE)
#' plot(ergm_gof(florentine_marriage, sim))
#' @export
plot.velto_gof <- function(x, ...) {
  old <- graphics::par(mfrow = gof_panel_grid(length(x)), mar = c(5, 4, 3, 2.5))
  on.exit(graphics::par(old))
  for (kind in names(x)) {
    part <- x[[kind]]
    unit <- if (!is.null(part$unit)) part$unit else if (kind == "distance") "pairs" else "nodes"
    if (identical(unit, "value")) plot_gof_terms(part, kind) else plot_gof_distribution(part, kind, unit, ...)
    if (!is.null(part$mahalanobis) && !is.na(part$mahalanobis[["p_value"]]))
      graphics::mtext(sprintf("overall MC p-value %.3f", part$mahalanobis[["p_value"]]), side = 3,
                      line = 0.2, cex = 0.7)
  }
  invisible(x)
}
