# Actor-oriented simulation of one period (with or without a behaviour
# variable) and co-evolution of several networks.

#' Simulate one period of an actor-oriented model
#'
#' Runs `runs` independent simulations of a stochastic actor-oriented model
#' over one observation period, starting from the network `net` (and the
#' behaviour's start values). Unconditional runs last one period of time at
#' the rate `rate`; conditional runs (`target` given) stop as soon as the
#' network has changed in `target` tie variables, as in estimation
#' conditional on the observed change. Runs conditioned on no change
#' (`target` equal to `net`, or 0) return the start unchanged. A warning says
#' how many runs stopped at the limit of 4,000,000 ministeps before the end
#' of the period or the target distance.
#'
#' @param net The network at the start of the period: a 0/1 matrix, a
#'   sparse matrix, a `network`, `igraph` or [velto_edgelist()] object. `NA`
#'   (not observed) starts as no tie, with a message; 10 and 11 are
#'   structural zeros and ones, which never change. A `target` network's
#'   missing and structural variables do not count in its distance.
#' @param effects Network effects with their parameters, from [saom_effects()].
#' @param rate The network rate of change. Unconditional runs are refused
#'   when the actors' rates (network and behaviour) would need more ministeps
#'   per period than the limit of 4,000,000.
#' @param runs Number of independent runs.
#' @param target `NULL` for unconditional simulation, or the observed change
#'   to condition on: the network at the end of the period (its distance to
#'   `net` is used) or a number of changed tie variables.
#' @param behaviour Optional behaviour variable from [saom_behaviour()], or a
#'   list of 2 to 4 of them that co-evolve with the network (unconditional
#'   runs; the result then holds `behaviours`, per behaviour its final
#'   `values`, `distance`, `scores` and `stats`).
#' @param max_outdegree Largest out-degree a tie creation may reach; 0 for no
#'   limit.
#' @param directed `NULL` to take directedness from `net`: a `network` or
#'   `igraph` object says it, and a matrix is undirected when it and the
#'   `target` network are symmetric. `TRUE` or `FALSE` decide it. In an
#'   undirected network the actor who changes a tie changes it for both ends
#'   (its partner cannot refuse), and each change counts twice in distances.
#' @param networks Whether to return each run's final network.
#' @param composition `NULL`, or the actors who join or leave during the
#'   period: a [saom_composition()] result with `waves = 2` or the list of
#'   join and leave times it takes, on the scale of the period (1 its start,
#'   2 its end). Absent actors make no ministeps and send and receive no
#'   ties (a leaver's ties are dissolved when it leaves, ties of actors
#'   absent at the start are dropped with a message), and distances count
#'   only tie variables between actors present at both ends (Huisman and
#'   Snijders 2003). Not with rate effects.
#' @inheritParams ergm_simulate
#' @return An object of class `velto_saom_simulation`: a list with `stats`
#'   (runs x effects, the target statistics of the final networks), `scores`
#'   (runs x (1 + effects): the rate score, then the effect scores), `time`,
#'   `distance` (changed tie variables counted during the run),
#'   `distance_final` (recounted at the end), `steps` (ministeps), `observed`
#'   (the statistics of `net`), `observed_end` (those of `target` when it is a
#'   network), for a behaviour `behaviour_scores`,
#'   `behaviour_distance`, `behaviour_values` (runs x actors),
#'   `behaviour_parameters` and `behaviour_rate`, the final
#'   `networks` when requested, and `seed`. It has `print()`, `summary()`
#'   and `plot()` methods.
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
                          threads = NULL, cluster = NULL, composition = NULL) {
  check_effects(effects)
  if (is_behaviour_list(behaviour)) {
    if (!is.null(target) || !is.null(composition) || !is.null(cluster))
      stop("'target', 'composition' and 'cluster' are not available with several behaviours yet", call. = FALSE)
    return(saom_simulate_behaviours(net, effects, rate, runs, behaviour, max_outdegree, directed, networks, seed,
                                    threads))
  }
  check_behaviour_sources(behaviour)
  rate_fx <- model_rate_effects(effects, behaviour)
  start <- panel_start_network(net, "net")
  n <- nrow(start$m)
  events <- simulate_composition(composition, n)
  if (!is.null(events) && !is.null(rate_fx))
    stop(sprintf("the rate effect %s is not available together with 'composition' yet", rate_fx$label[1]),
         call. = FALSE)
  if (!is.null(events)) start <- composition_start(start, events)
  m <- start$m
  K <- nrow(effects)
  rate <- check_rates(rate, "rate")
  runs <- check_count(runs, "runs")
  max_outdegree <- check_count(max_outdegree, "max_outdegree", min = 0)
  check_max_outdegree(list(m), max_outdegree, "net")
  networks <- check_flag(networks, "networks")
  if (!is.null(behaviour)) {
    if (!inherits(behaviour, "velto_saom_behaviour"))
      stop("'behaviour' must be made by saom_behaviour()", call. = FALSE)
    if (length(behaviour$values) != n)
      stop(sprintf("'behaviour' has %d values but the network has %d actors", length(behaviour$values), n),
           call. = FALSE)
  }
  # A conditional run ends at its target distance, whatever the network rate.
  if (is.null(target)) check_ministep_rates(n, saom_rates_named(rate, behaviour))
  target_distance <- 0L
  end <- NULL
  if (!is.null(target)) {
    target_distance <- if (is.numeric(target) && length(target) == 1) {
      check_count(target, "target", min = 0)
    } else {
      end_panel <- panel_start_network(target, "target", first = FALSE)
      end <- end_panel$m
      if (nrow(end) != n)
        stop(sprintf("'target' must have %d actors like 'net'; it has %d", n, nrow(end)), call. = FALSE)
      start$distance <- (start$distance %||% start$counted) & end_panel$counted
      sum(start$distance & end != m)
    }
    if (target_distance > as.double(n) * (n - 1))
      stop(sprintf("'target' asks for %d changed tie variables, but %d actors have only %.0f", target_distance, n,
                   as.double(n) * (n - 1)), call. = FALSE)
  }
  directed <- network_directed(net, m, directed, others = if (is.null(end)) list() else list(end))
  check_effects_directedness(effects, directed)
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
  args <- c(list(routine("velto_simulate_period_ext_"), n, K, runs, seed, row_major(m), rate,
                 unname(attr(effects, "parameters")), effects$code, unname(saom_kinds[effects$kind]),
                 arrays$on_behaviour, arrays$dyad_index, as.vector(t(arrays$cov)), as.vector(t(arrays$table)),
                 actor_values, arrays$param, arrays$param2, integer(K * n), max_outdegree,
                 as.integer(!is.null(target)), target_distance, as.integer(!directed)),
            behaviour_args, list(as.integer(networks),
                                 period_extension(arrays, if (L == 0) double() else as.vector(t(b$cov)))))
  # Rates that depend on a covariate or on degree: rate * exp(sum alpha v_i).
  if (!is.null(rate_fx))
    args[[length(args)]] <- with_rate_extension(args[[length(args)]], model_rate_period(rate_fx, m, 1L),
                                                rate_fx$parameter)
  args[[length(args)]] <- start_extension(args[[length(args)]], start)
  if (!is.null(events)) args[[length(args)]] <- composition_extension(args[[length(args)]], events)
  res <- if (!is.null(target) && target_distance == 0) {
    unchanged_period(m, effect_stats(m, effects, arrays, behaviour, directed), runs, b)
  } else {
    run_engine(cluster, threads, args, runs, "runs")
  }
  warn_ministep_limit(res$steps, if (is.null(target)) res$ntim <= 1 else res$dist < target_distance,
                      !is.null(target))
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
    out$behaviour_parameters <- b$parameters
    out$behaviour_rate <- b$rate
  }
  if (networks) out$networks <- stack_to_matrices(res$a_ends, n, runs, rownames(m))
  structure(c(out, list(parameters = attr(effects, "parameters"), rate = rate, runs = runs, n = n,
                        directed = directed, conditional = !is.null(target), target = target_distance,
                        seed = seed)),
            class = "velto_saom_simulation")
}

# Engine results of runs conditioned on no change: every run ends where it
# starts, without a ministep.
unchanged_period <- function(m, observed, runs, behaviour) {
  n <- nrow(m)
  K <- length(observed)
  out <- list(stats = rep(unname(observed), runs), scores = numeric(runs * (K + 1)), ntim = numeric(runs),
              dist = integer(runs), dist_stat = integer(runs), steps = integer(runs),
              a_ends = rep(row_major(m), runs))
  if (!is.null(behaviour)) {
    out$bscores <- numeric(runs * (length(behaviour$codes) + 1))
    out$bdist <- integer(runs)
    out$z_end <- rep(behaviour$values, runs)
  }
  out
}

# Refuses a bound on the out-degrees that the observed networks already
# exceed (the simulation could not stay within it, nor a fit reach them).
check_max_outdegree <- function(mats, max_outdegree, arg) {
  if (max_outdegree == 0) return(invisible())
  largest <- max(vapply(mats, function(w) max(rowSums(w != 0)), numeric(1)))
  if (largest > max_outdegree)
    stop(sprintf("'max_outdegree' (%d) is below the largest observed out-degree in '%s' (%d); raise it to at least %d or use 0 for no bound",
                 max_outdegree, arg, largest, largest), call. = FALSE)
}

# The engine ends a run after this many ministeps whatever its time or
# distance.
saom_ministep_limit <- 4000000L

# Refuses rates whose expected ministeps in one period (actors x the sum of
# the rates of each actor's variables) exceed the ministep limit: such a run
# would stop far before the end of its period and report a truncated period.
check_ministep_rates <- function(n, rates) {
  rates <- rates[is.finite(rates)]
  expected <- n * sum(rates)
  if (expected > saom_ministep_limit) {
    top <- which.max(rates)
    bound <- saom_ministep_limit / n - sum(rates[-top])
    stop(sprintf(paste("%s is %s: with %d actors a period would take about %s ministeps, more than the limit of %s",
                       "a run may take, so every run would stop long before the end of the period; give a rate",
                       "below %s"),
                 names(rates)[top], format(rates[[top]]), n, format(expected, big.mark = ",", scientific = FALSE),
                 format(saom_ministep_limit, big.mark = ","),
                 format(signif(max(bound, 0), 3), big.mark = ",", scientific = FALSE)), call. = FALSE)
  }
  invisible(rates)
}

# The rates of a network and of an optional behaviour, named for messages.
saom_rates_named <- function(rate, behaviour = NULL) {
  rates <- c("'rate'" = rate)
  if (!is.null(behaviour)) rates[sprintf("the rate of behaviour '%s'", behaviour$name)] <- behaviour$rate
  rates
}

# Warns when runs stopped at the ministep limit before their end (`short`:
# per run, whether the time or the target distance was not reached).
warn_ministep_limit <- function(steps, short, conditional = FALSE) {
  stopped <- sum(steps >= saom_ministep_limit & short)
  if (stopped > 0)
    warning(sprintf("%d of %d runs stopped at the limit of %s ministeps before %s; their results are incomplete",
                    stopped, length(steps), format(saom_ministep_limit, big.mark = ","),
                    if (conditional) "reaching the target distance" else "the end of the period"), call. = FALSE)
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
  behaviour <- NULL
  if (!is.null(object$behaviour_scores)) {
    bs <- object$behaviour_scores
    behaviour <- list(table = data.frame(parameter = c(rate = object$behaviour_rate, object$behaviour_parameters),
                                         `mean score` = colMeans(bs), `sd score` = apply(bs, 2, stats::sd),
                                         check.names = FALSE),
                      distance = summary(object$behaviour_distance),
                      values = summary(as.vector(object$behaviour_values)))
  }
  structure(list(table = table, runs = object$runs, steps = summary(object$steps),
                 time = summary(object$time), rate_score = mean(object$scores[, 1]),
                 conditional = object$conditional, directed = object$directed, behaviour = behaviour,
                 seed = object$seed),
            class = "summary.velto_saom_simulation")
}

#' @export
print.summary.velto_saom_simulation <- function(x, ...) {
  cat(sprintf("Actor-oriented simulation, %d runs (%s%s), seed %.0f\n", x$runs,
              if (isFALSE(x$directed)) "undirected" else "directed", if (x$conditional) ", conditional" else "",
              x$seed))
  print(round(x$table, 3))
  cat("\nMinisteps per run\n")
  print(x$steps)
  cat(sprintf("Mean rate score %.3f\n", x$rate_score))
  if (!is.null(x$behaviour)) {
    cat("\nBehaviour (parameter of 'rate': the behaviour's rate of change)\n")
    print(round(x$behaviour$table, 3))
    cat("\nBehaviour changes per run\n")
    print(x$behaviour$distance)
    cat("\nFinal behaviour values\n")
    print(x$behaviour$values)
  }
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
#' @param net A named list of 2 to 4 networks on the same actors, at the
#'   start of the period.
#' @param effects A list of [saom_effects()], one per network: named by the
#'   networks, or in their order; cross-network effects name another network.
#' @param rates The networks' rates of change, one per network (named by the
#'   networks, or in their order).
#' @param runs Number of independent runs.
#' @param directed `NULL` (see [saom_simulate()]) or one logical per network.
#' @param networks Whether to return the final networks.
#' @param return_networks Deprecated name of `networks`.
#' @inheritParams ergm_simulate
#' @return An object of class `velto_saom_coevolution`: a list with `stats`
#'   (runs x effects: the target statistics of the final networks, labelled
#'   `"network: effect"`), `observed` (those of the start networks),
#'   `rate_scores` (runs x networks), `scores` (runs x effects), `time`,
#'   `steps`, `directed` (per network), the final `networks` when requested (a
#'   list per run of named matrices) and `seed`. It has `print()`,
#'   `summary()` and `plot()` methods.
#' @examples
#' data(coleman)
#' nets <- list(fall = coleman$fall, spring = coleman$spring)
#' eff <- list(fall = saom_effects(~ density + recip + crprod("spring"), c(-2, 1.5, 1)),
#'             spring = saom_effects(~ density + recip + crprodRecip("fall"), c(-2, 1.5, 0.5)))
#' set.seed(5)
#' saom_coevolve(nets, eff, rates = c(fall = 3, spring = 3), runs = 10)
#' @export
saom_coevolve <- function(net, effects, rates, runs = 100, directed = NULL, networks = FALSE,
                          seed = NULL, threads = NULL, return_networks = NULL,
                          cluster = NULL) {
  if (missing(net) && is.list(networks)) {
    warning("giving the list of networks as 'networks' is deprecated; give it as 'net'", call. = FALSE)
    net <- networks
    networks <- FALSE
  }
  if (!is.null(return_networks)) {
    warning("'return_networks' is deprecated; use 'networks'", call. = FALSE)
    networks <- return_networks
  }
  I <- length(net)
  if (!is.list(net) || inherits(net, c("network", "igraph")) || I < 2 || I > 4)
    stop("'net' must be a list of 2 to 4 networks", call. = FALSE)
  if (is.null(names(net)) || any(!nzchar(names(net))))
    names(net) <- paste0("net", seq_len(I))
  net_names <- names(net)
  if (anyDuplicated(net_names))
    stop(sprintf("the networks in 'net' must have distinct names; '%s' is repeated",
                 net_names[duplicated(net_names)][1]), call. = FALSE)
  mats <- network_list(net, "net")
  n <- nrow(mats[[1]])
  if (is.null(directed)) directed <- rep(list(NULL), I)
  else if (length(directed) != I) stop(sprintf("'directed' must have one value per network (%d)", I), call. = FALSE)
  directed <- match_named(directed, net_names, "directed", what = "network")
  directed <- vapply(seq_len(I), function(k) network_directed(net[[k]], mats[[k]], directed[[k]],
                                                              sprintf("net$%s", net_names[k])), logical(1))
  if (!is.list(effects) || length(effects) != I || inherits(effects, "velto_saom_effects"))
    stop(sprintf("'effects' must be a list of %d saom_effects(), one per network", I), call. = FALSE)
  effects <- stats::setNames(match_named(effects, net_names, "effects", what = "network"), net_names)
  for (k in seq_len(I)) {
    if (!inherits(effects[[k]], "velto_saom_effects"))
      stop(sprintf("'effects$%s' must be made by saom_effects()", net_names[k]), call. = FALSE)
    check_effects_directedness(effects[[k]], directed[k], sprintf("net$%s", net_names[k]))
  }
  rates <- check_rates(match_named(rates, net_names, "rates", what = "network"), "rates", I)
  check_ministep_rates(n, stats::setNames(rates, sprintf("the rate of network '%s'", net_names)))
  runs <- check_count(runs, "runs")
  networks <- check_flag(networks, "networks")
  seed <- draw_seed(seed)
  arrays <- lapply(seq_len(I), function(k) saom_effect_arrays(effects[[k]], net[[k]], n))
  parts <- lapply(seq_len(I), function(k) {
    eff <- effects[[k]]
    other <- match(eff$other, net_names) - 1L
    cross <- is_cross_code(eff$code)
    unsupported <- c(eff$label[eff$code == saom_interaction_code], saom_rate_effects(eff)$label)
    if (length(unsupported))
      stop(sprintf("the effect %s is available in saom_fit(), not in co-evolution yet", unsupported[1]),
           call. = FALSE)
    if (any(!is.na(eff$dyadic)))
      stop(sprintf("the dyadic covariate effect %s is available in saom_simulate() and saom_fit(), not in co-evolution",
                   eff$label[!is.na(eff$dyadic)][1]), call. = FALSE)
    if (any(cross & is.na(other)))
      stop(sprintf("effect %s of network '%s' names no network in 'net'", eff$label[cross & is.na(other)][1],
                   net_names[k]), call. = FALSE)
    if (any(cross & other == k - 1L, na.rm = TRUE))
      stop(sprintf("effect %s of network '%s' refers to its own network; a cross-network effect needs another",
                   eff$label[cross & other == k - 1L][1], net_names[k]), call. = FALSE)
    other[!cross] <- 0L
    list(code = eff$code, kind = unname(saom_kinds[eff$kind]), net = rep(k - 1L, nrow(eff)), other = other,
         theta = unname(attr(eff, "parameters")), table = as.vector(t(arrays[[k]]$table)),
         param = arrays[[k]]$param, param2 = arrays[[k]]$param2, cov = as.vector(t(arrays[[k]]$cov)),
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
  warn_ministep_limit(res$steps, res$ntim <= 1)
  labels <- field("label")
  finals <- lapply(seq_len(runs), function(r) {
    block <- res$a_ends[(r - 1) * I * n * n + seq_len(I * n * n)]
    stats::setNames(stack_to_matrices(block, n, I, rownames(mats[[1]])), net_names)
  })
  stats <- vapply(finals, coevolution_stats, numeric(H), effects = effects, arrays = arrays, directed = directed)
  out <- list(stats = matrix(stats, runs, H, byrow = TRUE, dimnames = list(NULL, labels)),
              observed = stats::setNames(coevolution_stats(mats, effects, arrays, directed), labels),
              rate_scores = matrix(res$rscores, runs, I, byrow = TRUE, dimnames = list(NULL, net_names)),
              scores = matrix(res$scores, runs, H, byrow = TRUE, dimnames = list(NULL, labels)),
              time = res$ntim, steps = res$steps)
  if (networks) out$networks <- finals
  structure(c(out, list(parameters = stats::setNames(field("theta"), labels), rates = stats::setNames(rates, net_names),
                        directed = stats::setNames(directed, net_names), runs = runs, n = n, seed = seed)),
            class = "velto_saom_coevolution")
}

# Target statistics of co-evolving networks (a list of matrices in the order
# of `effects`): the network effects on their own network, the cross-network
# effects on their network and the one they name.
coevolution_stats <- function(mats, effects, arrays, directed) {
  names(mats) <- NULL
  unlist(lapply(seq_along(mats), function(k) {
    eff <- effects[[k]]
    out <- numeric(nrow(eff))
    plain <- !is_cross_code(eff$code)
    if (any(plain)) out[plain] <- effect_stats(mats[[k]], eff, arrays[[k]], NULL, directed[k], which(plain))
    others <- match(eff$other, names(effects))
    for (h in which(!plain))
      out[h] <- .Call(routine("velto_cross_stats_"), row_major(mats[[k]]), row_major(mats[[others[h]]]),
                      nrow(mats[[k]]), 1L, eff$code[h], arrays[[k]]$param[h])
    out
  }), use.names = FALSE)
}

#' @export
print.velto_saom_coevolution <- function(x, ...) {
  cat(sprintf("Co-evolution of %d networks on %d actors (%s): %d runs, seed %.0f\n", length(x$rates), x$n,
              paste(names(x$rates), ifelse(x$directed, "directed", "undirected"), collapse = ", "), x$runs,
              x$seed))
  cat(sprintf("ministeps per run: mean %.1f\n", mean(x$steps)))
  table <- rbind(parameter = x$parameters, start = x$observed, mean = colMeans(x$stats),
                 sd = apply(x$stats, 2, stats::sd), `mean score` = colMeans(x$scores))
  print(round(t(table), 3))
  invisible(x)
}

#' @export
summary.velto_saom_coevolution <- function(object, ...) {
  table <- data.frame(parameter = object$parameters, start = object$observed, mean = colMeans(object$stats),
                      sd = apply(object$stats, 2, stats::sd), `mean score` = colMeans(object$scores),
                      `sd score` = apply(object$scores, 2, stats::sd), check.names = FALSE)
  structure(list(table = table, rate_scores = colMeans(object$rate_scores), steps = summary(object$steps),
                 runs = object$runs, directed = object$directed, seed = object$seed),
            class = "summary.velto_saom_coevolution")
}

#' @export
print.summary.velto_saom_coevolution <- function(x, ...) {
  cat(sprintf("Co-evolution, %d runs (%s), seed %.0f\n", x$runs,
              paste(names(x$directed), ifelse(x$directed, "directed", "undirected"), collapse = ", "), x$seed))
  print(round(x$table, 3))
  cat("\nMean rate scores\n")
  print(round(x$rate_scores, 3))
  cat("\nMinisteps per run\n")
  print(x$steps)
  invisible(x)
}
