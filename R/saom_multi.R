# Several dependent networks on the same actors, estimated together by
# saom_fit(): the model of the fit, on the engine's multi-network
# simulation (the one behind saom_coevolve()).
#
# Each period of the panel is simulated from the observed networks at its
# start: a ministep picks a network in proportion to its rate, then an
# actor, who changes one tie of that network (Snijders, Lomi and Torlo 2013).
# The method of moments fits, per network, the rate of each period by the
# distance the network travels and each effect by its statistic on the
# network at the end of the period; a cross-network effect reads the other
# network at the start of the period (as the effects of a behaviour read the
# network at the start). Estimation is unconditional.

# Whether `waves` holds several networks: a named list of wave lists.
is_multi_waves <- function(waves) {
  is.list(waves) && !inherits(waves, c("network", "igraph", "velto_saom_groups")) && length(waves) >= 2 &&
    all(vapply(waves, function(w) is.list(w) && !inherits(w, c("network", "igraph", "velto_edgelist")), logical(1)))
}

# The model of a fit of several networks, with the fields saom_fit_model()
# gives and a `simulate` function in place of the prepared engine.
saom_multi_fit_model <- function(waves, effects, behaviour, conditional, max_outdegree, directed) {
  I <- length(waves)
  if (I > 4) stop(sprintf("'waves' may hold 2 to 4 networks; it holds %d", I), call. = FALSE)
  net_names <- names(waves)
  if (is.null(net_names) || any(!nzchar(net_names)) || anyDuplicated(net_names))
    stop("'waves' of several networks must be a list named by network, such as list(friendship = ..., advice = ...)",
         call. = FALSE)
  if (!is.null(behaviour))
    stop("several networks are not available together with a behaviour yet", call. = FALSE)
  if (conditional) stop("several networks are estimated unconditionally: use conditional = FALSE", call. = FALSE)
  if (!identical(max_outdegree, 0) && !identical(max_outdegree, 0L))
    stop("'max_outdegree' is not available for several networks yet", call. = FALSE)
  if (!is.list(effects) || inherits(effects, "velto_saom_effects") || length(effects) != I)
    stop(sprintf("'effects' must be a list of %d saom_effects(), one per network of 'waves'", I), call. = FALSE)
  effects <- stats::setNames(match_named(effects, net_names, "effects", what = "network"), net_names)
  nodes <- multi_node_waves(waves, net_names)
  mats <- nodes$padded
  M <- unique(vapply(mats, length, integer(1)))
  if (length(M) != 1) stop("every network of 'waves' must have the same number of waves", call. = FALSE)
  n <- nodes$N
  P <- M - 1L
  directed <- vapply(net_names, function(k)
    nodes$twomode[[k]] || network_directed(waves[[k]][[1]], mats[[k]][[1]],
                                           if (is.list(directed)) directed[[k]] else directed,
                                           sprintf("waves$%s", k), others = mats[[k]][-1]), logical(1))
  for (k in net_names) check_multi_effects(effects[[k]], k, net_names, directed[[k]])
  check_twomode_effects(effects, net_names, nodes$twomode)
  distances <- lapply(net_names, function(k) {
    d <- vapply(seq_len(P), function(p) sum(mats[[k]][[p]] != mats[[k]][[p + 1]]), numeric(1))
    if (any(d == 0))
      stop(sprintf("network '%s' does not change in period %d; its rate cannot be estimated", k, which(d == 0)[1]),
           call. = FALSE)
    d
  })
  names(distances) <- net_names
  arrays <- lapply(net_names, function(k)
    multi_node_arrays(effects[[k]], waves[[k]][[1]], nodes, nodes$twomode[[k]]))
  names(arrays) <- net_names
  parts <- multi_effect_parts(effects, arrays, net_names)
  H <- length(parts$code)
  if (H > 24) stop(sprintf("at most 24 effects in all are supported; there are %d", H), call. = FALSE)
  # Parameters network by network: its rates per period, then its effects.
  K <- vapply(effects, nrow, integer(1))
  sizes <- P + K
  offsets <- c(0L, cumsum(sizes))[seq_len(I)]
  rate_at <- unlist(lapply(seq_len(I), function(k) offsets[k] + seq_len(P)))  # network-major
  effect_at <- unlist(lapply(seq_len(I), function(k) offsets[k] + P + seq_len(K[k])))
  names <- unlist(lapply(seq_len(I), function(k)
    c(sprintf("%s rate period %d", net_names[k], seq_len(P)), paste0(net_names[k], ": ", effects[[k]]$label))))
  targets <- numeric(length(names))
  targets[rate_at] <- unlist(distances)
  for (p in seq_len(P)) {
    ends <- lapply(mats, `[[`, p + 1)
    starts <- lapply(mats, `[[`, p)
    targets[effect_at] <- targets[effect_at] + multi_stats(ends, starts, effects, arrays, directed)
  }
  start <- numeric(length(names))
  start[rate_at] <- unlist(lapply(distances, start_rates, n = nodes$n))
  start[effect_at] <- unlist(lapply(net_names, function(k)
    if (nodes$twomode[[k]]) twomode_start(effects[[k]], nodes$mats[[k]]) else network_start(effects[[k]], nodes$mats[[k]])))
  names(targets) <- names(start) <- names
  layout <- list(rate = rate_at, effects = effect_at, b_rate = integer(), b_effects = integer())
  permitted <- multi_permitted(nodes)
  # Runs of period q from its observed start, with their final networks
  # when `keep` is set.
  # What does not change between the calls of a fit is converted once.
  start_stacks <- lapply(seq_len(P), function(q) network_stack(lapply(mats, `[[`, q)))
  multi_stats_routine <- routine("velto_simulate_multi_stats_")
  undirected <- as.integer(!directed)
  run_period <- function(theta, runs, key, q, keep = FALSE) {
    rates <- theta[rate_at[(seq_len(I) - 1L) * P + q]]
    .Call(multi_stats_routine, n, H, as.integer(runs), I, key, start_stacks[[q]],
          unname(rates), unname(theta[effect_at]), parts$code, parts$kind, parts$net, parts$other, parts$table,
          parts$param, parts$param2, parts$cov, permitted, undirected, nodes$n, as.integer(keep))
  }
  # The final networks of the runs of period q as [node pair, network, run].
  period_networks <- function(theta, runs, key, q)
    array(run_period(theta, runs, key, q, keep = TRUE)$a_ends, c(n * n, I, runs))
  simulate <- function(theta, runs, keys, threads) {
    sims <- lapply(seq_len(P), function(q) multi_period_runs(run_period(theta, runs, keys[q], q), runs, I, H))
    stats <- scores <- matrix(0, runs, length(names))
    for (q in seq_len(P)) {
      for (k in seq_len(I)) {
        stats[, rate_at[(k - 1L) * P + q]] <- sims[[q]]$distance[, k]
        scores[, rate_at[(k - 1L) * P + q]] <- sims[[q]]$rate_scores[, k]
      }
      stats[, effect_at] <- stats[, effect_at] + sims[[q]]$stats
      scores[, effect_at] <- scores[, effect_at] + sims[[q]]$scores
    }
    list(stats = stats, scores = scores, time = vapply(sims, `[[`, numeric(runs), "time"),
         steps = vapply(sims, `[[`, numeric(runs), "steps"))
  }
  list(periods = vector("list", P), P = P, K = sum(K), L = 0L, n = nodes$n, targets = targets, start = start,
       names = names, layout = layout, signs = rep(1, length(names)), conditional = FALSE,
       directed = all(directed), behaviour_name = NULL, b_codes = NULL, engine = NULL, simulate = simulate,
       networks = net_names, nodes = nodes, directed_each = directed, period_networks = period_networks)
}

# The effects of one of several networks: what the multi-network engine
# supports.
check_multi_effects <- function(effects, name, net_names, directed) {
  if (!inherits(effects, "velto_saom_effects"))
    stop(sprintf("'effects$%s' must be made by saom_effects()", name), call. = FALSE)
  check_effects_directedness(effects, directed, sprintf("waves$%s", name))
  unsupported <- c(effects$label[effects$code == saom_interaction_code | !is.na(effects$dyadic) |
                                   effects$kind != "evaluation"], saom_rate_effects(effects)$label)
  if (length(unsupported))
    stop(sprintf("the effect %s of network '%s' is not available with several networks yet", unsupported[1], name),
         call. = FALSE)
  cross <- is_cross_code(effects$code)
  other <- effects$other[cross]
  if (any(!other %in% setdiff(net_names, name)))
    stop(sprintf("the effect %s of network '%s' must name another network of 'waves' (%s)",
                 effects$label[cross][!other %in% setdiff(net_names, name)][1], name,
                 paste(sprintf("'%s'", setdiff(net_names, name)), collapse = ", ")), call. = FALSE)
}

# The engine arrays of all effects, network after network.
multi_effect_parts <- function(effects, arrays, net_names) {
  parts <- lapply(seq_along(effects), function(k) {
    eff <- effects[[k]]
    cross <- is_cross_code(eff$code)
    other <- match(eff$other, net_names) - 1L
    other[!cross] <- 0L
    list(code = eff$code, kind = unname(saom_kinds[eff$kind]), net = rep(k - 1L, nrow(eff)), other = other,
         table = as.vector(t(arrays[[k]]$table)), param = arrays[[k]]$param, param2 = arrays[[k]]$param2,
         cov = as.vector(t(arrays[[k]]$cov)))
  })
  field <- function(name) unlist(lapply(parts, `[[`, name), use.names = FALSE)
  stats::setNames(lapply(names(parts[[1]]), field), names(parts[[1]]))
}

# Statistics of every effect of the networks `ends` (a list named by
# network), cross-network effects reading the other network in `starts`.
multi_stats <- function(ends, starts, effects, arrays, directed) {
  unlist(lapply(seq_along(ends), function(k) {
    eff <- effects[[k]]
    out <- numeric(nrow(eff))
    plain <- !is_cross_code(eff$code)
    if (any(plain)) out[plain] <- effect_stats(ends[[k]], eff, arrays[[k]], NULL, directed[[k]], which(plain))
    for (h in which(!plain))
      out[h] <- .Call(routine("velto_cross_stats_"), row_major(ends[[k]]), row_major(starts[[eff$other[h]]]),
                      nrow(ends[[k]]), 1L, eff$code[h], arrays[[k]]$param[h])
    out
  }), use.names = FALSE)
}

# The runs of one period from the engine's result: per run the distance of
# each network, the effects' statistics (both computed by the engine) and
# the scores.
multi_period_runs <- function(res, runs, I, H) {
  list(distance = matrix(res$distance, runs, I, byrow = TRUE), stats = matrix(res$stats, runs, H, byrow = TRUE),
       rate_scores = matrix(res$rscores, runs, I, byrow = TRUE), scores = matrix(res$scores, runs, H, byrow = TRUE),
       time = res$ntim, steps = as.numeric(res$steps))
}
