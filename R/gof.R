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
#' @return An object of class `velto_gof`: a list with one element per
#'   statistic, each a list of `observed` (a named vector) and `simulated` (a
#'   networks x values matrix). It has `print()` and `plot()` methods.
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
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  n <- nrow(m)
  if (inherits(simulated, "velto_ergm_simulation")) {
    if (is.null(simulated$networks))
      stop("'simulated' holds no networks; simulate with networks = TRUE", call. = FALSE)
    simulated <- simulated$networks
  }
  sims <- network_list(simulated, "simulated", n)
  if (is.null(statistics))
    statistics <- if (directed) c("indegree", "outdegree", "distance") else c("degree", "distance")
  unknown <- setdiff(statistics, names(gof_kinds))
  if (length(unknown))
    stop(sprintf("unknown statistic '%s'; use degree, indegree, outdegree or distance", unknown[1]),
         call. = FALSE)
  all_nets <- c(list(m), sims)
  if (is.null(max_degree))
    max_degree <- max(vapply(all_nets, function(x) max(rowSums(x), colSums(x)), numeric(1)))
  max_degree <- check_count(max_degree, "max_degree", min = 0)
  if (is.null(max_distance)) max_distance <- max(1, min(n - 1, 12))
  max_distance <- min(check_count(max_distance, "max_distance"), max(n - 1, 1))
  result <- lapply(statistics, function(kind) {
    top <- if (kind == "distance") max_distance else max_degree
    freq <- gof_frequencies(all_nets, kind, top, directed)
    list(observed = freq[1, ], simulated = freq[-1, , drop = FALSE])
  })
  names(result) <- statistics
  structure(result, class = "velto_gof", n = n, directed = directed, networks = length(sims))
}

#' @export
print.velto_gof <- function(x, ...) {
  cat(sprintf("Goodness of fit: %d simulated networks against the observed one (%d nodes)\n",
              attr(x, "networks"), attr(x, "n")))
  for (kind in names(x)) {
    s <- x[[kind]]$simulated
    table <- rbind(observed = x[[kind]]$observed, mean = colMeans(s),
                   low = apply(s, 2, stats::quantile, 0.025), high = apply(s, 2, stats::quantile, 0.975))
    cat(sprintf("\n%s (low, high: 2.5%% and 97.5%% of the simulated networks)\n", kind))
    print(round(table, 2))
  }
  invisible(x)
}

#' Plot a goodness-of-fit comparison
#'
#' One panel per statistic: box plots of the simulated frequencies of each
#' value with the observed frequencies drawn as a red line.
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
  panels <- length(x)
  old <- graphics::par(mfrow = c(1, panels))
  on.exit(graphics::par(old))
  for (kind in names(x)) {
    s <- x[[kind]]$simulated
    observed <- x[[kind]]$observed
    unit <- if (!is.null(x[[kind]]$unit)) x[[kind]]$unit else if (kind == "distance") "pairs" else "nodes"
    graphics::boxplot(s, names = colnames(s), xlab = kind, ylab = unit, col = "grey90",
                      main = sprintf("%s distribution", kind),
                      ylim = range(c(0, s, observed)), ...)
    graphics::lines(seq_along(observed), observed, col = "red", lwd = 2)
    graphics::points(seq_along(observed), observed, col = "red", pch = 19)
    if (kind == names(x)[1])
      graphics::legend("topright", legend = c("observed", "simulated"), col = c("red", "black"),
                       pt.bg = c("red", "grey90"), lwd = c(2, NA), pch = c(19, 22), pt.cex = c(1, 2), bty = "n")
  }
  invisible(x)
}
