# Plots of simulated statistics: for each statistic a trace over the samples
# (or runs, or chains) and a histogram, with the observed value marked.

# Draws the trace and histogram panels of the columns of `stats`, at most
# four statistics per page (asking before a new page on an interactive
# device). `observed` (red) and `start` (blue, dashed) are named vectors or
# NULL; `breaks` are positions between blocks of the trace (chains).
plot_simulated_stats <- function(stats, observed, start = NULL, along = "sample", breaks = NULL, ...) {
  K <- ncol(stats)
  rows <- min(K, 4L)
  old <- graphics::par(mfrow = c(rows, 2), mar = c(4, 4, 2, 1),
                       ask = K > rows && grDevices::dev.interactive())
  on.exit(graphics::par(old))
  for (k in seq_len(K)) {
    label <- colnames(stats)[k]
    values <- stats[, k]
    marks <- c(observed[label], start[label])
    limits <- range(c(values, marks), na.rm = TRUE)
    graphics::plot(seq_along(values), values, type = "l", xlab = along, ylab = label, ylim = limits,
                   main = sprintf("%s: trace", label), ...)
    if (length(breaks)) graphics::abline(v = breaks, col = "grey60", lty = 3)
    mark_values(observed[label], start[label], graphics::abline, "h")
    graphics::hist(values, breaks = min(30L, max(5L, length(unique(values)))), xlim = limits, col = "grey90",
                   xlab = label, main = sprintf("%s: distribution", label))
    mark_values(observed[label], start[label], graphics::abline, "v")
  }
}

mark_values <- function(observed, start, draw, side) {
  line <- function(value, ...) {
    if (length(value) && !is.na(value)) do.call(draw, c(stats::setNames(list(value), side), list(...)))
  }
  line(start, col = "blue", lty = 2, lwd = 2)
  line(observed, col = "red", lwd = 2)
}

#' Plot simulated statistics
#'
#' For each statistic of a simulation, a trace (the values in the order of
#' the samples, runs or chains) and a histogram, with the observed value
#' marked by a red line. ERGM simulations mark the statistics of `net` and
#' separate the chains by dotted lines; actor-oriented simulations mark the
#' statistics of the `target` network in red when it was given and those of
#' the start network in dashed blue; ALAAM simulations mark the statistics of
#' the `start` outcomes when they were given. At most four statistics are
#' drawn per page.
#'
#' @param x A result of [ergm_simulate()], [saom_simulate()],
#'   [saom_coevolve()] or [alaam_simulate()].
#' @param ... Further graphical parameters passed to [graphics::plot()] for
#'   the traces.
#' @return `x`, invisibly.
#' @examples
#' data(florentine_marriage)
#' sim <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
#'                      samples = 50, chains = 2, burnin = 2000, interval = 100, seed = 1)
#' plot(sim)
#' @name plot_simulation
NULL

#' @rdname plot_simulation
#' @export
plot.velto_ergm_simulation <- function(x, ...) {
  breaks <- which(diff(x$chain) != 0) + 0.5
  plot_simulated_stats(x$stats, x$observed, along = "sample (chains in turn)", breaks = breaks, ...)
  invisible(x)
}

#' @rdname plot_simulation
#' @export
plot.velto_saom_simulation <- function(x, ...) {
  plot_simulated_stats(x$stats, x$observed_end, start = x$observed, along = "run", ...)
  invisible(x)
}

#' @rdname plot_simulation
#' @export
plot.velto_saom_coevolution <- function(x, ...) {
  plot_simulated_stats(x$stats, NULL, start = x$observed, along = "run", ...)
  invisible(x)
}

#' @rdname plot_simulation
#' @export
plot.velto_alaam_simulation <- function(x, ...) {
  plot_simulated_stats(x$stats, x$observed, along = "chain", ...)
  invisible(x)
}
