# Simulations from a fitted actor-oriented model: simulate(fit), the
# goodness of fit on auxiliary statistics (saom_gof) and plot(fit).

# `nsim` runs of every period of a fit from the observed start of the
# period at the estimates, as in estimation (conditional on the observed
# distance when the fit was conditional): per period the final networks
# (an nsim x n x n array) and, with a behaviour, the final values (nsim x n).
saom_fit_periods <- function(fit, nsim, seed, threads) {
  data <- fit$data
  if (is.null(data))
    stop("'fit' does not hold its data (it was made by an older version of saom_fit()); fit the model again",
         call. = FALSE)
  if (is_multi_waves(data$waves) || inherits(data$waves, "velto_saom_groups"))
    stop("simulate() and saom_gof() are not available for fits of several networks or groups yet", call. = FALSE)
  check_simulated_behaviours(data)
  model <- suppressMessages(saom_fit_model(data$waves, data$effects, data$behaviour, fit$conditional,
                                           data$max_outdegree, fit$directed, data$composition))
  keys <- saom_seed_stream(seed, model$periods)$next_key()
  n <- model$n
  lapply(seq_len(model$P), function(q) {
    args <- period_call(model, q, fit$coef, nsim, keys[q])
    args[[period_slot[["final_nets"]]]] <- 1L
    res <- run_engine(NULL, threads, args, nsim, "runs")
    nets <- aperm(array(res$a_ends, c(n, n, nsim)), c(3, 2, 1))
    list(nets = nets, behaviour = if (model$L > 0) matrix(res$z_end, nsim, n, byrow = TRUE))
  })
}

#' Simulate networks from a fitted actor-oriented model
#'
#' Simulates every period of the panel from its observed start at the
#' estimates of [saom_fit()], as in the estimation (each run stops at the
#' observed distance when the fit was conditional).
#'
#' @param object A [saom_fit()] result.
#' @param nsim Number of simulations.
#' @param seed Seed of the engine's random streams (`NULL` draws one).
#' @param threads Number of threads (`NULL` for the default).
#' @param ... Not used.
#' @return A list of `nsim` simulations, each a list of the networks at the
#'   end of every period, of the kind of the first wave (matrix with its
#'   names, `network` or `igraph` object); with a behaviour, each simulation
#'   also has the attribute `behaviour`, an actors x periods matrix of the
#'   final behaviour values. For a fit of several networks each simulation
#'   is a list named by network of such lists (a two-mode network as actors
#'   x activities matrices), for a fit over [saom_groups()] a list named by
#'   group.
#' @examples
#' data(coleman)
#' fit <- saom_fit(list(coleman$fall, coleman$spring), saom_effects(~ density + recip),
#'                 n3 = 200, seed = 1, threads = 1)
#' sims <- simulate(fit, nsim = 2, seed = 3)
#' dim(sims[[1]][[1]])
#' @export
simulate.velto_saom_fit <- function(object, nsim = 1, seed = NULL, threads = NULL, ...) {
  nsim <- check_count(nsim, "nsim")
  if (is_multi_waves(object$data$waves))
    return(multi_fit_simulate(object, nsim, draw_seed(seed), velto_threads(threads)))
  if (inherits(object$data$waves, "velto_saom_groups"))
    return(groups_fit_simulate(object, nsim, draw_seed(seed), velto_threads(threads)))
  periods <- saom_fit_periods(object, nsim, draw_seed(seed), velto_threads(threads))
  two <- object$data$twomode
  if (!is.null(two))
    return(lapply(seq_len(nsim), function(r) lapply(periods, function(p) {
      m <- p$nets[r, seq_len(two$n), two$n + seq_len(two$m)]
      storage.mode(m) <- "integer"
      m
    })))
  first <- object$data$waves[[1]]
  template <- suppressMessages(saom_waves(list(first, first)))[[1]]
  lapply(seq_len(nsim), function(r) {
    nets <- lapply(periods, function(p) as_input_kind(p$nets[r, , ], template, first, object$directed))
    if (!is.null(periods[[1]]$behaviour))
      attr(nets, "behaviour") <- vapply(periods, function(p) p$behaviour[r, ], numeric(object$n))
    nets
  })
}

# A 0/1 matrix as a network of the kind of `like` (a matrix keeps the names
# of `template`).
as_input_kind <- function(m, template, like, directed) {
  dimnames(m) <- dimnames(template)
  if (inherits(like, "network"))
    return(network::as.network(m, directed = directed, matrix.type = "adjacency"))
  if (inherits(like, "igraph"))
    return(igraph::graph_from_adjacency_matrix(m, mode = if (directed) "directed" else "undirected"))
  storage.mode(m) <- "integer"
  m
}

# Auxiliary statistics of goodness of fit: each is a function of the
# simulated (or observed) end networks of one period (a stack of matrices)
# and behaviour values (rows), giving one row of values per network.
saom_auxiliary <- function(statistic, levels, n, directed, behaviour_range) {
  if (is.function(statistic)) {
    return(list(name = "user statistic", compute = function(nets, z) {
      rows <- lapply(seq_along(nets), function(r) as.numeric(statistic(nets[[r]], z[r, ])))
      out <- do.call(rbind, rows)
      if (is.null(colnames(out))) colnames(out) <- names(statistic(nets[[1]], z[1, ])) %||% seq_len(ncol(out))
      out
    }))
  }
  switch(statistic,
    indegree = , outdegree = {
      lv <- if (is.null(levels)) 0:min(8L, n - 1L) else levels
      list(name = sprintf("%s distribution (actors with %s <= k)", statistic, statistic), compute = function(nets, z) {
        out <- gof_counts(nets, statistic, lv)
        colnames(out) <- lv
        out
      })
    },
    distance = {
      lv <- if (is.null(levels)) seq_len(min(8L, n - 1L)) else levels
      list(name = "geodesic distances (pairs at distance <= k)", compute = function(nets, z) {
        out <- gof_counts(nets, "distance", lv)[, seq_along(lv), drop = FALSE]
        if (!directed) out <- out / 2
        colnames(out) <- lv
        out
      })
    },
    triad = {
      if (!directed) stop("the triad census needs a directed network", call. = FALSE)
      list(name = "triad census", compute = function(nets, z) {
        out <- matrix(.Call(routine("velto_triad_census_"), network_stack(nets), n, length(nets)), length(nets),
                      16, byrow = TRUE)
        colnames(out) <- triad_classes
        out
      })
    },
    behaviour = {
      if (is.null(behaviour_range)) stop("the behaviour distribution needs a fit with a behaviour", call. = FALSE)
      lv <- if (is.null(levels)) behaviour_range[1]:behaviour_range[2] else levels
      list(name = "behaviour distribution (actors with each value)", compute = function(nets, z) {
        out <- vapply(lv, function(v) rowSums(z == v), numeric(nrow(z)))
        out <- matrix(out, nrow(z), length(lv))
        colnames(out) <- lv
        out
      })
    })
}

triad_classes <- c("003", "012", "102", "021D", "021U", "021C", "111D", "111U", "030T", "030C", "201", "120D",
                   "120U", "120C", "210", "300")

`%||%` <- function(a, b) if (is.null(a)) b else a

#' Goodness of fit of an actor-oriented model
#'
#' Compares auxiliary statistics of the observed waves with their
#' distribution under the fitted model, following Lospinoso and Snijders
#' (2019): every period is simulated `nsim` times from its observed start
#' at the estimates (as in the estimation), the auxiliary statistic of the
#' simulated end of every period is summed over the periods, as is the
#' statistic of the observed waves, and the observed values are compared
#' with the simulated ones by the Mahalanobis distance. With mean m and
#' covariance S of the simulated statistics, the distance of a vector s is
#' (s - m)' S^+ (s - m), S^+ the Moore-Penrose inverse (statistics without
#' variance drop out); the p-value is the proportion of simulations whose
#' distance is at least the observed one.
#'
#' @param fit A [saom_fit()] result.
#' @param statistic One of `"indegree"` and `"outdegree"` (cumulative
#'   distributions: actors with degree at most k), `"triad"` (the triad
#'   census of directed networks), `"distance"` (pairs at geodesic distance
#'   at most k), `"behaviour"` (actors with each behaviour value), or a
#'   function of a network (0/1 matrix) and the behaviour values (or `NULL`)
#'   returning a named numeric vector.
#' @param nsim Number of simulations.
#' @param levels The values k of a distribution (by default 0..8 for
#'   degrees, 1..8 for distances, every value of the behaviour).
#' @param seed Seed of the engine's random streams (`NULL` draws one).
#' @param threads Number of threads (`NULL` for the default).
#' @param network For a fit of several networks, the name of the network
#'   whose statistics are compared (`NULL`: the first). A two-mode network
#'   takes `"outdegree"` (the actors' numbers of activities), `"indegree"`
#'   (the activities' numbers of members) or a function. A fit over
#'   [saom_groups()] pools the statistics over the periods of all groups.
#'   A two-mode network fitted alone takes the same statistics as a
#'   two-mode network among several.
#' @return An object of class `velto_saom_gof`: `observed` (named vector),
#'   `simulated` (nsim x statistics matrix), `distances` (the simulated
#'   Mahalanobis distances), `observed_distance`, `p.value`, `statistic`,
#'   `nsim` and `seed`. It has `print()` and `plot()` (a violin plot of the
#'   simulated distributions with the observed values) methods.
#' @references Lospinoso, J. and Snijders, T. A. B. (2019). Goodness of fit
#'   for stochastic actor-oriented models. Methodological Innovations 12(3).
#' @examples
#' data(coleman)
#' fit <- saom_fit(list(coleman$fall, coleman$spring), saom_effects(~ density + recip + transTrip),
#'                 n3 = 200, seed = 1, threads = 1)
#' gof <- saom_gof(fit, "indegree", nsim = 200, seed = 2)
#' gof
#' plot(gof)
#' @export
saom_gof <- function(fit, statistic = "indegree", nsim = 1000, levels = NULL, seed = NULL, threads = NULL,
                     network = NULL) {
  if (!inherits(fit, "velto_saom_fit")) stop("'fit' must be a saom_fit() result", call. = FALSE)
  if (!is.function(statistic)) {
    choices <- c("indegree", "outdegree", "triad", "distance", "behaviour")
    if (!is.character(statistic) || length(statistic) != 1 || !statistic %in% choices)
      stop(sprintf("'statistic' must be a function or one of %s", paste0("\"", choices, "\"", collapse = ", ")),
           call. = FALSE)
  }
  nsim <- check_count(nsim, "nsim", min = 2)
  if (!is.null(levels)) levels <- check_integers(levels, "levels")
  seed <- draw_seed(seed)
  data <- fit$data
  several <- is_multi_waves(data$waves) || inherits(data$waves, "velto_saom_groups")
  if (!several && !is.null(network)) stop("'network' is for fits of several networks", call. = FALSE)
  if (several || !is.null(data$twomode)) {
    parts <- if (several) multi_gof_parts(fit, statistic, nsim, levels, seed, velto_threads(threads), network)
      else twomode_gof_parts(fit, statistic, nsim, levels, seed, velto_threads(threads))
    list2env(parts[c("aux", "observed", "simulated")], environment())
    P <- parts$periods
  } else {
    mats <- suppressMessages(saom_waves(data$waves))
    z <- if (!is.null(data$behaviour)) data$behaviour$values
    range <- if (!is.null(z)) c(min(data$behaviour$min, min(z)), max(data$behaviour$max, max(z)))
    aux <- saom_auxiliary(statistic, levels, fit$n, fit$directed, range)
    periods <- saom_fit_periods(fit, nsim, seed, velto_threads(threads))
    P <- length(periods)
    observed <- Reduce(`+`, lapply(seq_len(P), function(q)
      aux$compute(mats[q + 1], if (!is.null(z)) matrix(z[, q + 1], 1))))
    simulated <- Reduce(`+`, lapply(periods, function(p) {
      nets <- lapply(seq_len(nsim), function(r) p$nets[r, , ])
      aux$compute(nets, p$behaviour)
    }))
  }
  distances <- mahalanobis_distances(simulated, drop(observed))
  structure(list(observed = stats::setNames(drop(observed), colnames(simulated)), simulated = simulated,
                 distances = distances$simulated, observed_distance = distances$observed,
                 p.value = mean(distances$simulated >= distances$observed), statistic = aux$name,
                 nsim = nsim, periods = P, seed = seed),
            class = "velto_saom_gof")
}

# Mahalanobis distances of the simulated rows and of the observed vector
# from the simulated mean, with the Moore-Penrose inverse of the simulated
# covariance (directions without variance drop out).
mahalanobis_distances <- function(simulated, observed) {
  centre <- colMeans(simulated)
  eig <- eigen(stats::cov(simulated), symmetric = TRUE)
  keep <- eig$values > max(eig$values, 0) * 1e-10
  if (!any(keep)) return(list(simulated = numeric(nrow(simulated)), observed = 0))
  basis <- eig$vectors[, keep, drop = FALSE]
  scaled <- function(x) sweep(x %*% basis, 2, sqrt(eig$values[keep]), "/")
  sims <- scaled(sweep(simulated, 2, centre))
  obs <- scaled(matrix(observed - centre, 1))
  list(simulated = rowSums(sims^2), observed = sum(obs^2))
}

#' @export
print.velto_saom_gof <- function(x, ...) {
  cat(sprintf("Goodness of fit of an actor-oriented model: %s\n", x$statistic))
  cat(sprintf("%d simulations of %d period%s, seed %.0f\n", x$nsim, x$periods, if (x$periods == 1) "" else "s",
              x$seed))
  table <- rbind(observed = x$observed, `simulated mean` = colMeans(x$simulated),
                 `p (sim >= obs)` = colMeans(sweep(x$simulated, 2, x$observed, ">=")))
  print(round(table, 3))
  cat(sprintf("Mahalanobis distance %.2f; p-value %.3f\n", x$observed_distance, x$p.value))
  invisible(x)
}

#' @rdname saom_gof
#' @param x A `velto_saom_gof` result.
#' @param ... Passed to [graphics::plot()].
#' @export
plot.velto_saom_gof <- function(x, ...) {
  sims <- x$simulated
  varies <- apply(sims, 2, stats::sd) > 0
  K <- ncol(sims)
  limits <- range(c(sims, x$observed))
  graphics::plot(NA, xlim = c(0.5, K + 0.5), ylim = limits, xaxt = "n", xlab = "", ylab = "statistic",
                 main = sprintf("%s\np = %.3f", x$statistic, x$p.value), ...)
  graphics::axis(1, at = seq_len(K), labels = colnames(sims), las = if (K > 10) 2 else 1)
  for (k in which(varies)) {
    d <- stats::density(sims[, k], n = 128)
    half <- 0.4 * d$y / max(d$y)
    inside <- d$x >= min(sims[, k]) & d$x <= max(sims[, k])
    graphics::polygon(c(k - half[inside], rev(k + half[inside])), c(d$x[inside], rev(d$x[inside])),
                      col = "grey85", border = "grey40")
  }
  bands <- apply(sims, 2, stats::quantile, c(0.05, 0.95))
  graphics::lines(seq_len(K), bands[1, ], lty = 2, col = "grey30")
  graphics::lines(seq_len(K), bands[2, ], lty = 2, col = "grey30")
  graphics::lines(seq_len(K), x$observed, col = "red")
  graphics::points(seq_len(K), x$observed, col = "red", pch = 19)
  graphics::legend("topleft", legend = c("observed", "simulated", "5% and 95%"), col = c("red", "grey40", "grey30"),
                   pch = c(19, 22, NA), lty = c(1, NA, 2), pt.bg = c(NA, "grey85", NA), bty = "n")
  invisible(x)
}

#' Plot a fitted actor-oriented model
#'
#' The estimates of the effects with 95% confidence intervals (estimate
#' plus or minus 1.96 standard errors; fixed parameters as open points), and
#' the convergence t-ratios of all parameters against the criterion 0.1.
#'
#' @param x A [saom_fit()] result.
#' @param ... Passed to [graphics::plot()].
#' @return `x`, invisibly.
#' @export
plot.velto_saom_fit <- function(x, ...) {
  rates <- grepl("rate period", names(x$coef))
  est <- x$coef[!rates]
  se <- x$se[!rates]
  K <- length(est)
  old <- graphics::par(mfrow = c(1, 2), mar = c(4, max(4, 0.5 * max(nchar(names(x$coef)))), 3, 1))
  on.exit(graphics::par(old))
  low <- est - 1.96 * ifelse(is.finite(se), se, 0)
  high <- est + 1.96 * ifelse(is.finite(se), se, 0)
  graphics::plot(est, rev(seq_len(K))[seq_len(K)], xlim = range(c(low, high, 0)), yaxt = "n", ylab = "",
                 xlab = "estimate", pch = ifelse(x$fixed[!rates], 1, 19), main = "Estimates (95% intervals)",
                 ylim = c(0.5, K + 0.5), ...)
  y <- rev(seq_len(K))
  graphics::points(est, y, pch = ifelse(x$fixed[!rates], 1, 19))
  graphics::segments(low, y, high, y)
  graphics::abline(v = 0, lty = 3)
  graphics::axis(2, at = y, labels = names(est), las = 1)
  t <- x$tconv
  yt <- rev(seq_along(t))
  graphics::plot(t, yt, xlim = range(c(t, -0.15, 0.15)), yaxt = "n", ylab = "", xlab = "t-ratio", pch = 19,
                 main = sprintf("Convergence (overall %.3f)", x$tconv_max))
  graphics::abline(v = c(-0.1, 0.1), lty = 2, col = "grey40")
  graphics::axis(2, at = yt, labels = names(t), las = 1)
  invisible(x)
}
