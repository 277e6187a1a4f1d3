# Actor-oriented simulation of one period (with or without a behaviour
# variable) and co-evolution of several networks.

#' Simulate one period of an actor-oriented model
#'
#' Runs `runs` independent simulations of a stochastic actor-oriented model
#' over one observation period, starting from the network `net` (and the
#' behaviour's start values). Unconditional runs last one period of time at
#' the rate `rate`; conditional runs (`target` given) stop as soon as the
#' network has changed in `target` tie variables, as in estimation
#' conditional on the observed change.
#'
#' @param net The network at the start of the period.
#' @param effects Network effects with their parameters, from [saom_effects()].
#' @param rate The network rate of change.
#' @param runs Number of independent runs.
#' @param target `NULL` for unconditional simulation, or the observed change
#'   to condition on: the network at the end of the period (its distance to
#'   `net` is used) or a number of changed tie variables.
#' @param behaviour Optional behaviour variable from [saom_behaviour()].
#' @param max_outdegree Largest out-degree a tie creation may reach; 0 for no
#'   limit.
#' @param directed `NULL` (directed unless `net` is an undirected `network`
#'   or `igraph` object), `TRUE` or `FALSE`. In an undirected network each
#'   change toggles both directions of a tie and counts twice in distances.
#' @param networks Whether to return each run's final network.
#' @inheritParams ergm_simulate
#' @return An object of class `velto_saom_simulation`: a list with `stats`
#'   (runs x effects, the target statistics of the final networks), `scores`
#'   (runs x (1 + effects): the rate score, then the effect scores), `time`,
#'   `distance` (changed tie variables counted during the run),
#'   `distance_final` (recounted at the end), `steps` (ministeps), `observed`
#'   (the statistics of `net`), `observed_end` (those of `target` when it is a
#'   network), for a behaviour `behaviour_scores`,
#'   `behaviour_distance` and `behaviour_values` (runs x actors), the final
#'   `networks` when requested, and `seed`. It has `print()` and `summary()`
#'   methods.
#' @examples
#' data(coleman)
#' eff <- saom_effects(~ density + recip + transTrip + cycle3,
#'                     parameters = c(-2.5, 2.2, 0.4, -0.3))
#' set.seed(4)
#' sim <- saom_simulate(coleman$fall, eff, rate = 4, runs = 20, target = coleman$spring)
#' sim
#' summary(sim)
#' @export
saom_simulate <- function(net, effects, rate = 1, runs = 100, target = NULL, behaviour = NULL,
                          max_outdegree = 0, directed = NULL, networks = FALSE, seed = NULL,
                          threads = NULL, cluster = NULL) {
  check_effects(effects)
  m <- network_matrix(net, "net")
  directed <- saom_directed(net, m, directed)
  n <- nrow(m)
  K <- nrow(effects)
  rate <- check_number(rate, "rate")
  runs <- check_count(runs, "runs")
  max_outdegree <- check_count(max_outdegree, "max_outdegree", min = 0)
  networks <- check_flag(networks, "networks")
  if (!is.null(behaviour)) {
    if (!inherits(behaviour, "velto_saom_behaviour"))
      stop("'behaviour' must be made by saom_behaviour()", call. = FALSE)
    if (length(behaviour$values) != n)
      stop(sprintf("'behaviour' has %d values but the network has %d actors", length(behaviour$values), n),
           call. = FALSE)
  }
  target_distance <- 0L
  end <- NULL
  if (!is.null(target)) {
    target_distance <- if (is.numeric(target) && length(target) == 1) {
      check_count(target, "target", min = 0)
    } else {
      end <- network_matrix(target, "target")
      if (nrow(end) != n)
        stop(sprintf("'target' must have %d actors like 'net'; it has %d", n, nrow(end)), call. = FALSE)
      sum(end != m)
    }
  }
  seed <- draw_seed(seed)
  arrays <- saom_effect_arrays(effects, net, n, behaviour)
  actor_values <- if (is.null(behaviour)) numeric(n) else behaviour$values - behaviour$center
  b <- behaviour
  L <- if (is.null(b)) 0L else length(b$codes)
  behaviour_args <- if (L == 0) {
    list(0L, 0, double(), integer(), integer(n), rep(1L, n), 0L, 0L, 0, 1, 0)
  } else {
    list(L, b$rate, unname(b$parameters), b$codes, b$values, rep(1L, n), b$min, b$max, b$center, b$range,
         b$sim_mean)
  }
  args <- c(list(routine("velto_simulate_period_cpu_"), n, K, runs, seed, row_major(m), rate,
                 unname(attr(effects, "parameters")), effects$code, unname(saom_kinds[effects$kind]),
                 arrays$on_behaviour, rep(-1L, K), as.vector(t(arrays$cov)), as.vector(t(arrays$table)),
                 actor_values, arrays$param, arrays$param2, integer(K * n), max_outdegree,
                 as.integer(!is.null(target)), target_distance, as.integer(!directed)),
            behaviour_args, list(as.integer(networks)))
  res <- run_engine(cluster, threads, args, runs, "runs")
  labels <- effects$label
  out <- list(stats = matrix(res$stats, runs, K, byrow = TRUE, dimnames = list(NULL, labels)),
              scores = matrix(res$scores, runs, K + 1, byrow = TRUE, dimnames = list(NULL, c("rate", labels))),
              time = res$ntim, distance = res$dist, distance_final = res$dist_stat, steps = res$steps,
              observed = effect_stats(m, effects, arrays, behaviour, directed),
              observed_end = if (!is.null(end)) effect_stats(end, effects, arrays, behaviour, directed))
  if (L > 0) {
    out$behaviour_scores <- matrix(res$bscores, runs, L + 1, byrow = TRUE,
                                   dimnames = list(NULL, c("rate", b$effects)))
    out$behaviour_distance <- res$bdist
    out$behaviour_values <- matrix(res$z_end, runs, n, byrow = TRUE, dimnames = list(NULL, rownames(m)))
  }
  if (networks) out$networks <- stack_to_matrices(res$a_ends, n, runs, rownames(m))
  structure(c(out, list(parameters = attr(effects, "parameters"), rate = rate, runs = runs, n = n,
                        directed = directed, conditional = !is.null(target), target = target_distance,
                        seed = seed)),
            class = "velto_saom_simulation")
}

#' @export
print.velto_saom_simulation <- function(x, ...) {
  cat(sprintf("Actor-oriented simulation: %d runs on %d actors (%s), %s, seed %.0f\n", x$runs, x$n,
              if (x$directed) "directed" else "undirected",
              if (x$conditional) sprintf("conditional on %d changes", x$target) else
                sprintf("one period at rate %g", x$rate), x$seed))
  cat(sprintf("ministeps per run: mean %.1f; distance reached: mean %.1f\n", mean(x$steps), mean(x$distance_final)))
  table <- rbind(start = x$observed, end = x$observed_end, mean = colMeans(x$stats),
                 sd = apply(x$stats, 2, stats::sd), `mean score` = colMeans(x$scores)[-1])
  print(round(table, 3))
  if (!is.null(x$behaviour_values))
    cat(sprintf("behaviour: mean distance %.1f, mean final value %.2f\n", mean(x$behaviour_distance),
                mean(x$behaviour_values)))
  invisible(x)
}

#' @export
summary.velto_saom_simulation <- function(object, ...) {
  s <- object$stats
  table <- data.frame(parameter = object$parameters, start = object$observed, mean = colMeans(s),
                      sd = apply(s, 2, stats::sd), `mean score` = colMeans(object$scores)[-1],
                      `sd score` = apply(object$scores, 2, stats::sd)[-1], check.names = FALSE)
  if (!is.null(object$observed_end)) table <- cbind(table[1:2], end = object$observed_end, table[-(1:2)])
  structure(list(table = table, runs = object$runs, steps = summary(object$steps),
                 time = summary(object$time), rate_score = mean(object$scores[, 1]),
                 conditional = object$conditional, seed = object$seed),
            class = "summary.velto_saom_simulation")
}

#' @export
print.summary.velto_saom_simulation <- function(x, ...) {
  cat(sprintf("Actor-oriented simulation, %d runs%s, seed %.0f\n", x$runs,
              if (x$conditional) " (conditional)" else "", x$seed))
  print(round(x$table, 3))
  cat("\nMinisteps per run\n")
  print(x$steps)
  cat(sprintf("Mean rate score %.3f\n", x$rate_score))
  invisible(x)
}

#' Simulate co-evolving networks
#'
#' Simulates one period of two to four networks on the same actors that
#' change together: each network has its own rate and effects, and
#' cross-network effects (`crprod`, `crprodRecip`, `crprodMutual`, `from`,
#' `fromSqrt`, `to`; see [saom_effects()]) let one network's ties depend on
#' another's. Runs last one period of time. At most 24 effects in all.
#'
#' @param networks A named list of 2 to 4 networks on the same actors.
#' @param effects A list of [saom_effects()], one per network, in the same
#'   order; cross-network effects name the other network.
#' @param rates The networks' rates of change, one per network.
#' @param runs Number of independent runs.
#' @param directed `NULL` (see [saom_simulate()]) or one logical per network.
#' @param return_networks Whether to return the final networks.
#' @inheritParams ergm_simulate
#' @return An object of class `velto_saom_coevolution`: a list with
#'   `rate_scores` (runs x networks), `scores` (runs x effects, labelled
#'   `"network: effect"`), `time`, `steps`, the final `networks` when
#'   requested (a list per run of named matrices) and `seed`. It has
#'   `print()` and `summary()` methods.
#' @examples
#' data(coleman)
#' nets <- list(fall = coleman$fall, spring = coleman$spring)
#' eff <- list(fall = saom_effects(~ density + recip + crprod("spring"), c(-2, 1.5, 1)),
#'             spring = saom_effects(~ density + recip + crprodRecip("fall"), c(-2, 1.5, 0.5)))
#' set.seed(5)
#' saom_coevolve(nets, eff, rates = c(3, 3), runs = 10)
#' @export
saom_coevolve <- function(networks, effects, rates, runs = 100, directed = NULL, return_networks = FALSE,
                          seed = NULL, threads = NULL, cluster = NULL) {
  I <- length(networks)
  if (!is.list(networks) || inherits(networks, c("network", "igraph")) || I < 2 || I > 4)
    stop("'networks' must be a list of 2 to 4 networks", call. = FALSE)
  if (is.null(names(networks)) || any(!nzchar(names(networks))))
    names(networks) <- paste0("net", seq_len(I))
  net_names <- names(networks)
  mats <- network_list(networks, "networks")
  n <- nrow(mats[[1]])
  if (is.null(directed)) directed <- rep(list(NULL), I)
  else if (length(directed) != I) stop(sprintf("'directed' must have one value per network (%d)", I), call. = FALSE)
  directed <- vapply(seq_len(I), function(k) saom_directed(networks[[k]], mats[[k]], directed[[k]],
                                                           sprintf("networks[[%d]]", k)), logical(1))
  if (!is.list(effects) || length(effects) != I || inherits(effects, "velto_saom_effects"))
    stop(sprintf("'effects' must be a list of %d saom_effects(), one per network", I), call. = FALSE)
  for (k in seq_len(I)) if (!inherits(effects[[k]], "velto_saom_effects"))
    stop(sprintf("'effects[[%d]]' must be made by saom_effects()", k), call. = FALSE)
  rates <- check_numbers(rates, "rates", I)
  runs <- check_count(runs, "runs")
  return_networks <- check_flag(return_networks, "return_networks")
  seed <- draw_seed(seed)
  parts <- lapply(seq_len(I), function(k) {
    eff <- effects[[k]]
    other <- match(eff$other, net_names) - 1L
    cross <- eff$code >= 33L
    if (any(cross & is.na(other)))
      stop(sprintf("effect %s of network '%s' names no network in 'networks'", eff$label[cross & is.na(other)][1],
                   net_names[k]), call. = FALSE)
    other[!cross] <- 0L
    arrays <- saom_effect_arrays(eff, networks[[k]], n)
    list(code = eff$code, kind = unname(saom_kinds[eff$kind]), net = rep(k - 1L, nrow(eff)), other = other,
         theta = unname(attr(eff, "parameters")), table = as.vector(t(arrays$table)), param = arrays$param,
         param2 = arrays$param2, cov = as.vector(t(arrays$cov)),
         label = paste0(net_names[k], ": ", eff$label))
  })
  field <- function(name) unlist(lapply(parts, `[[`, name), use.names = FALSE)
  H <- length(field("code"))
  if (H > 24) stop(sprintf("at most 24 effects in all are supported; there are %d", H), call. = FALSE)
  permitted <- matrix(1L, n, n)
  diag(permitted) <- 0L
  res <- run_engine(cluster, threads, list(routine("velto_simulate_multi_cpu_"), n, H, runs, I, seed,
                                     network_stack(mats), rates, field("theta"), field("code"), field("kind"),
                                     field("net"), field("other"), field("table"), field("param"),
                                     field("param2"), field("cov"), rep(row_major(permitted), I),
                                     as.integer(!directed)), runs, "runs")
  labels <- field("label")
  out <- list(rate_scores = matrix(res$rscores, runs, I, byrow = TRUE, dimnames = list(NULL, net_names)),
              scores = matrix(res$scores, runs, H, byrow = TRUE, dimnames = list(NULL, labels)),
              time = res$ntim, steps = res$steps)
  if (return_networks) {
    out$networks <- lapply(seq_len(runs), function(r) {
      block <- res$a_ends[(r - 1) * I * n * n + seq_len(I * n * n)]
      stats::setNames(stack_to_matrices(block, n, I, rownames(mats[[1]])), net_names)
    })
  }
  structure(c(out, list(parameters = stats::setNames(field("theta"), labels), rates = stats::setNames(rates, net_names),
                        runs = runs, n = n, seed = seed)),
            class = "velto_saom_coevolution")
}

#' @export
print.velto_saom_coevolution <- function(x, ...) {
  cat(sprintf("Co-evolution of %d networks on %d actors: %d runs, seed %.0f\n", length(x$rates), x$n, x$runs,
              x$seed))
  cat(sprintf("ministeps per run: mean %.1f\n", mean(x$steps)))
  table <- rbind(parameter = x$parameters, `mean score` = colMeans(x$scores))
  print(round(t(table), 3))
  invisible(x)
}

#' @export
summary.velto_saom_coevolution <- function(object, ...) {
  table <- data.frame(parameter = object$parameters, `mean score` = colMeans(object$scores),
                      `sd score` = apply(object$scores, 2, stats::sd), check.names = FALSE)
  structure(list(table = table, rate_scores = colMeans(object$rate_scores), steps = summary(object$steps),
                 runs = object$runs, seed = object$seed),
            class = "summary.velto_saom_coevolution")
}

#' @export
print.summary.velto_saom_coevolution <- function(x, ...) {
  cat(sprintf("Co-evolution, %d runs, seed %.0f\n", x$runs, x$seed))
  print(round(x$table, 3))
  cat("\nMean rate scores\n")
  print(round(x$rate_scores, 3))
  cat("\nMinisteps per run\n")
  print(x$steps)
  invisible(x)
}
