# Several behaviours co-evolving with one network: the fit's model, whose
# simulations run the period kernel with the further behaviours and count
# every behaviour's statistics on the network at the start of the period
# (Snijders, Steglich and Schweinberger 2007; the peer's several dependent
# behaviour variables).

# Whether `behaviour` is a list of two or more behaviours.
is_behaviour_list <- function(behaviour) {
  is.list(behaviour) && !inherits(behaviour, "velto_saom_behaviour") && length(behaviour) > 0 &&
    all(vapply(behaviour, inherits, logical(1), "velto_saom_behaviour"))
}

# simulate() and saom_gof() do not simulate fits of several behaviours, nor
# of a two-mode network with a behaviour, yet.
check_simulated_behaviours <- function(data) {
  if (is_behaviour_list(data$behaviour))
    stop("simulate() and saom_gof() are not available for fits of several behaviours yet", call. = FALSE)
  if (!is.null(data$twomode) && !is.null(data$behaviour))
    stop("simulate() and saom_gof() are not available for a two-mode network with a behaviour yet", call. = FALSE)
}

# A behaviour alone must not read another behaviour through effFrom.
check_behaviour_sources <- function(behaviour) {
  if (!inherits(behaviour, "velto_saom_behaviour") || is.null(behaviour$from)) return(invisible())
  other <- behaviour$from[!is.na(behaviour$from)][1]
  stop(sprintf(paste("effFrom(\"%s\") of behaviour '%s' reads the behaviour '%s', which is not in the model;",
                     "give the behaviours together as behaviour = list(...)"), other, behaviour$name, other),
       call. = FALSE)
}

# The behaviours of a fit, checked: 2 to 4, distinct names, complete
# values (n x M, unless M is NULL), effFrom reading only behaviours of the
# list.
check_behaviour_list <- function(behaviours, n, M = NULL) {
  B <- length(behaviours)
  if (B < 2 || B > 4)
    stop(sprintf("'behaviour' must be one saom_behaviour() or a list of 2 to 4 of them; it holds %d", B),
         call. = FALSE)
  names <- vapply(behaviours, `[[`, character(1), "name")
  if (anyDuplicated(names))
    stop(sprintf("the behaviours must have distinct names; '%s' is given twice", names[duplicated(names)][1]),
         call. = FALSE)
  for (b in behaviours) {
    if (!is.null(M)) fit_behaviour_values(b, n, M)
    if (!is.null(b$missing) && any(b$missing))
      stop(sprintf("behaviour '%s' has missing values, which several behaviours do not support yet", b$name),
           call. = FALSE)
    if (!is.null(b$rate_effects))
      stop(sprintf("behaviour '%s' has rate effects, which several behaviours do not support yet", b$name),
           call. = FALSE)
    if (length(b$codes) == 0)
      stop(sprintf("behaviour '%s' has no effects", b$name), call. = FALSE)
    unknown <- setdiff(stats::na.omit(b$from), names)
    if (length(unknown))
      stop(sprintf("effFrom(\"%s\") of behaviour '%s' must name another behaviour of the model (%s)", unknown[1],
                   b$name, paste(sprintf("'%s'", setdiff(names, b$name)), collapse = ", ")), call. = FALSE)
  }
  stats::setNames(behaviours, names)
}

# Behaviour k of a period as the statistics read it: its start values, its
# scale over all waves, and its covariates (those of effFrom on another
# behaviour: that behaviour's centred values at the start of period p).
behaviour_period <- function(b, scale, z, p, scales, values) {
  b$values <- as.integer(z[, p])
  b[c("center", "range", "sim_mean", "min", "max")] <- scale[c("center", "range", "sim_mean", "min", "max")]
  if (!is.null(b$cov_periods)) b$cov <- b$cov_periods[[min(p, length(b$cov_periods))]]
  for (l in which(!is.na(b$from %||% rep(NA, length(b$codes)))))
    b$cov[l, ] <- values[[b$from[l]]][, p] - scales[[b$from[l]]]$center
  b
}

# Engine arrays of the network effects when several behaviours are covariates:
# on_behaviour is k for an effect reading behaviour k. Each behaviour's rows
# come from the arrays built with it as the behaviour (the other behaviours
# standing in as covariates), and `stat_cov` holds every effect's actor values
# for statistics (start values, centred, for the effects on a behaviour).
behaviours_effect_arrays <- function(effects, net, n, periods_b, p) {
  B <- length(periods_b)
  covariates <- attr(effects, "covariates")
  arrays <- NULL
  for (k in seq_len(B)) {
    others <- lapply(periods_b[-k], function(b) as.double(b$values))
    eff <- effects
    attr(eff, "covariates") <- c(covariates[setdiff(names(covariates), names(others))], others)
    a <- saom_effect_arrays(eff, net, n, periods_b[[k]], period = p)
    rows <- a$on_behaviour == 1L
    if (is.null(arrays)) {
      arrays <- a
      arrays$on_behaviour[] <- 0L
    }
    arrays$on_behaviour[rows] <- k
    arrays$param[rows] <- a$param[rows]
    arrays$param2[rows] <- a$param2[rows]
    arrays$param2[rows & effects$code == 12L] <- periods_b[[k]]$sim_mean
  }
  arrays$stat_cov <- arrays$cov
  for (e in which(arrays$on_behaviour > 0L)) {
    b <- periods_b[[arrays$on_behaviour[e]]]
    arrays$stat_cov[e, ] <- b$values - b$center
  }
  arrays
}

# Network statistics of `m` with the effects on behaviours reading their
# start values.
behaviours_network_stats <- function(m, effects, arrays, directed) {
  plain <- arrays
  plain$cov <- arrays$stat_cov
  plain$on_behaviour[] <- 0L
  effect_stats(m, effects, plain, NULL, directed)
}

# The model of a fit of one network and several behaviours (complete data,
# unconditional estimation). Parameters: the network's rates and effects,
# then behaviour after behaviour its rates and effects.
saom_behaviours_fit_model <- function(waves, effects, behaviours, conditional, max_outdegree, directed,
                                      composition = NULL) {
  if (conditional)
    stop("'conditional' estimation is available for a network alone; use conditional = FALSE with a behaviour",
         call. = FALSE)
  if (!is.null(composition))
    stop("'composition' is not available with several behaviours yet", call. = FALSE)
  effects <- panel_effects(effects)
  panel <- saom_panel(waves, NULL, NULL)
  if (!panel_is_complete(panel))
    stop("several behaviours need complete network waves (no missing or structural tie variables) yet",
         call. = FALSE)
  mats <- panel$imputed
  M <- length(mats)
  P <- M - 1L
  n <- nrow(mats[[1]])
  behaviours <- check_behaviour_list(behaviours, n, M)
  B <- length(behaviours)
  directed <- network_directed(waves[[1]], mats[[1]], directed, "waves", others = mats[-1])
  check_effects_directedness(effects, directed, "waves")
  max_outdegree <- check_count(max_outdegree, "max_outdegree", min = 0)
  check_max_outdegree(mats, max_outdegree, "waves")
  if (!is.null(saom_rate_effects(effects)))
    stop("rate effects are not available with several behaviours yet", call. = FALSE)
  if (any(effects$kind != "evaluation"))
    stop(sprintf("the %s effect %s is not available together with a behaviour yet", effects$kind[effects$kind !=
                   "evaluation"][1], effects$label[effects$kind != "evaluation"][1]), call. = FALSE)
  if (any(effects$code == saom_interaction_code))
    stop("interactions are not available with several behaviours yet", call. = FALSE)
  for (b in behaviours) check_changing_covariates(effects, b, P)
  distances <- vapply(seq_len(P), function(p) panel_distance(panel, p, panel_period_masks(panel, p)), numeric(1))
  if (any(distances == 0))
    stop(sprintf("the network does not change in period %d (waves %d to %d); its rate cannot be estimated",
                 which(distances == 0)[1], which(distances == 0)[1], which(distances == 0)[1] + 1), call. = FALSE)
  K <- nrow(effects)
  values <- lapply(behaviours, function(b) b$values)
  scales <- lapply(behaviours, function(b) behaviour_scale(b$values, b))
  owners <- behaviour_effect_owners(behaviours)
  Ls <- owners$L
  L <- sum(Ls)
  owner <- owners$owner
  source <- owners$source
  periods <- lapply(seq_len(P), function(p) {
    pb <- lapply(seq_len(B), function(k) behaviour_period(behaviours[[k]], scales[[k]], values[[k]], p, scales, values))
    names(pb) <- names(behaviours)
    arrays <- behaviours_effect_arrays(effects, waves[[1]], n, pb, p)
    args <- behaviours_engine_args(mats[[p]], effects, arrays, pb, owner, source, n, max_outdegree, distances[p],
                                   directed)
    targets <- lapply(seq_len(B), function(k) behaviour_period_stats(mats[[p]], matrix(values[[k]][, p + 1], 1), pb[[k]]))
    list(args = args, behaviours = pb, net = mats[[p]],
         target_stats = behaviours_network_stats(mats[[p + 1]], effects, arrays, directed),
         b_targets = targets)
  })
  rate_names <- sprintf("rate period %d", seq_len(P))
  names <- c(rate_names, effects$label)
  targets <- c(distances, Reduce(`+`, lapply(periods, `[[`, "target_stats")))
  start <- c(start_rates(distances, n), network_start(effects, mats))
  b_rate <- b_effects <- integer()
  for (k in seq_len(B)) {
    b <- behaviours[[k]]
    z <- values[[k]]
    b_dist <- vapply(seq_len(P), function(p) sum(abs(z[, p + 1] - z[, p])), numeric(1))
    if (any(b_dist == 0))
      stop(sprintf("behaviour '%s' does not change in period %d (waves %d to %d); its rate cannot be estimated",
                   b$name, which(b_dist == 0)[1], which(b_dist == 0)[1], which(b_dist == 0)[1] + 1), call. = FALSE)
    b_rate <- c(b_rate, length(names) + seq_len(P))
    b_effects <- c(b_effects, length(names) + P + seq_along(b$codes))
    names <- c(names, paste0(b$name, " ", rate_names), paste0(b$name, ": ", b$effects))
    targets <- c(targets, b_dist, Reduce(`+`, lapply(periods, function(q) q$b_targets[[k]])))
    start <- c(start, if (b$rate != 1) rep(b$rate, P) else start_rates(b_dist, n), unname(b$parameters))
  }
  names(targets) <- names(start) <- names
  layout <- list(rate = seq_len(P), effects = P + seq_len(K), b_rate = b_rate, b_effects = b_effects)
  simulate <- function(theta, runs, keys, threads)
    behaviours_fit_runs(periods, theta, runs, keys, layout, P, K, Ls, length(names), n)
  list(periods = periods, P = P, K = K, L = L, n = n, targets = targets, start = start, names = names,
       layout = layout, signs = rep(1, length(names)), conditional = FALSE, directed = directed,
       behaviour_name = names(behaviours), b_codes = lapply(behaviours, `[[`, "codes"), panel = panel,
       engine = NULL, simulate = simulate)
}

# The arguments of the block routine (its first run 0) for one period from
# the network `m` with the behaviours `pb` (as behaviour_period() gives
# them): behaviour 1 in the period record, the others in the extension,
# every behaviour effect after behaviour 1's, `owner` and `source` its
# behaviour and the behaviour its effFrom reads (0-based, -1 none).
behaviours_engine_args <- function(m, effects, arrays, pb, owner, source, n, max_outdegree, distance, directed) {
  B <- length(pb)
  combined <- pb[[1]]
  combined$codes <- unlist(lapply(pb, `[[`, "codes"), use.names = FALSE)
  combined$cov <- do.call(rbind, lapply(pb, `[[`, "cov"))
  args <- period_args(m, effects, arrays, combined, n, max_outdegree, FALSE, distance, directed)
  extension <- args[[length(args)]]
  if (!is.list(extension)) extension <- list(behavior_cov = extension)
  extension$behaviors <- list(
    effect_behavior = as.integer(owner), cov_behavior = as.integer(source),
    start = unlist(lapply(pb[-1], `[[`, "values"), use.names = FALSE),
    counted = rep(1L, n * (B - 1L)), rates = rep(1, B - 1L),
    min = vapply(pb[-1], function(b) as.integer(b$min), integer(1)),
    max = vapply(pb[-1], function(b) as.integer(b$max), integer(1)),
    center = vapply(pb[-1], `[[`, numeric(1), "center"), range = vapply(pb[-1], `[[`, numeric(1), "range"),
    sim_mean = vapply(pb[-1], `[[`, numeric(1), "sim_mean"))
  args[[length(args)]] <- extension
  args[[1]] <- routine("velto_simulate_period_block_cpu_")
  c(args, list(0L))
}

# Which behaviour (0-based) each behaviour effect belongs to, and which
# behaviour its effFrom reads (-1: a covariate).
behaviour_effect_owners <- function(behaviours) {
  Ls <- vapply(behaviours, function(b) length(b$codes), integer(1))
  source <- unlist(lapply(behaviours, function(b)
    if (is.null(b$from)) rep(-1L, length(b$codes))
    else ifelse(is.na(b$from), -1L, match(b$from, names(behaviours)) - 1L)))
  list(L = Ls, owner = rep(seq_along(behaviours) - 1L, Ls), source = as.integer(source))
}

# `runs` runs of every period at `theta`: the statistics and scores in the
# order of the parameters, and each period's time and ministeps.
behaviours_fit_runs <- function(periods, theta, runs, keys, layout, P, K, Ls, p, n) {
  B <- length(Ls)
  stats <- scores <- matrix(0, runs, p)
  time <- steps <- matrix(0, runs, P)
  theta <- unname(theta)
  for (q in seq_len(P)) {
    period <- periods[[q]]
    args <- period$args
    args[[period_slot[["runs"]]]] <- as.integer(runs)
    args[[period_slot[["seed"]]]] <- keys[q]
    args[[period_slot[["rate"]]]] <- theta[layout$rate[q]]
    args[[period_slot[["theta"]]]] <- theta[layout$effects]
    rates <- theta[layout$b_rate[(seq_len(B) - 1L) * P + q]]
    args[[period_slot[["b_rate"]]]] <- rates[1]
    args[[period_slot[["b_theta"]]]] <- theta[layout$b_effects]
    args[[period_slot[["extension"]]]]$behaviors$rates <- rates[-1]
    res <- do.call(.Call, args)
    S <- matrix(res$scores, runs, K + 1L, byrow = TRUE)
    stats[, layout$rate[q]] <- res$dist_stat
    scores[, layout$rate[q]] <- S[, 1]
    stats[, layout$effects] <- stats[, layout$effects] + matrix(res$stats, runs, K, byrow = TRUE)
    scores[, layout$effects] <- scores[, layout$effects] + S[, -1]
    bscores <- matrix(res$bscores, runs, sum(Ls) + 1L, byrow = TRUE)
    more_rates <- matrix(res$more_rate_scores, runs, B - 1L, byrow = TRUE)
    more_dist <- matrix(res$more_bdist, runs, B - 1L, byrow = TRUE)
    ends <- array(res$more_z_end, c(n, B - 1L, runs))
    offset <- 0L
    for (k in seq_len(B)) {
      z_end <- if (k == 1) matrix(res$z_end, runs, n, byrow = TRUE) else t(ends[, k - 1L, ])
      rate_at <- layout$b_rate[(k - 1L) * P + q]
      stats[, rate_at] <- if (k == 1) res$bdist else more_dist[, k - 1L]
      scores[, rate_at] <- if (k == 1) bscores[, 1] else more_rates[, k - 1L]
      at <- layout$b_effects[offset + seq_len(Ls[k])]
      stats[, at] <- stats[, at] + behaviour_period_stats(period$net, z_end, period$behaviours[[k]])
      scores[, at] <- scores[, at] + bscores[, 1L + offset + seq_len(Ls[k]), drop = FALSE]
      offset <- offset + Ls[k]
    }
    time[, q] <- res$ntim
    steps[, q] <- as.numeric(res$steps)
  }
  list(stats = stats, scores = scores, time = time, steps = steps)
}

# saom_simulate() with several behaviours: `runs` unconditional runs of one
# period from `net` and the behaviours' values.
saom_simulate_behaviours <- function(net, effects, rate, runs, behaviours, max_outdegree, directed, networks,
                                     seed, threads) {
  m <- network_matrix(net, "net")
  if (anyNA(m)) stop("several behaviours need a complete network 'net' (no missing tie variables) yet", call. = FALSE)
  n <- nrow(m)
  behaviours <- check_behaviour_list(behaviours, n)
  for (b in behaviours)
    if (length(b$values) != n)
      stop(sprintf("behaviour '%s' has %d values but the network has %d actors", b$name, length(b$values), n),
           call. = FALSE)
  if (!is.null(saom_rate_effects(effects)))
    stop("rate effects are not available with several behaviours yet", call. = FALSE)
  rate <- check_rates(rate, "rate")
  runs <- check_count(runs, "runs")
  max_outdegree <- check_count(max_outdegree, "max_outdegree", min = 0)
  check_max_outdegree(list(m), max_outdegree, "net")
  networks <- check_flag(networks, "networks")
  rates <- c("'rate'" = rate, stats::setNames(vapply(behaviours, `[[`, numeric(1), "rate"),
                                              sprintf("the rate of behaviour '%s'", names(behaviours))))
  check_ministep_rates(n, rates)
  directed <- network_directed(net, m, directed)
  check_effects_directedness(effects, directed)
  if (any(effects$code == saom_interaction_code) || any(effects$kind != "evaluation"))
    stop("interactions, creation and endowment effects are not available with several behaviours yet", call. = FALSE)
  seed <- draw_seed(seed)
  values <- lapply(behaviours, function(b) matrix(b$values))
  scales <- lapply(behaviours, function(b) b[c("center", "range", "sim_mean", "min", "max")])
  pb <- lapply(behaviours, function(b) behaviour_period(b, scales[[b$name]], values[[b$name]], 1L, scales, values))
  owners <- behaviour_effect_owners(behaviours)
  arrays <- behaviours_effect_arrays(effects, net, n, pb, 1L)
  args <- behaviours_engine_args(m, effects, arrays, pb, owners$owner, owners$source, n, max_outdegree, 0L, directed)
  K <- nrow(effects)
  args[[period_slot[["runs"]]]] <- runs
  args[[period_slot[["seed"]]]] <- seed
  args[[period_slot[["rate"]]]] <- rate
  args[[period_slot[["theta"]]]] <- unname(attr(effects, "parameters"))
  args[[period_slot[["b_rate"]]]] <- behaviours[[1]]$rate
  args[[period_slot[["b_theta"]]]] <- unname(unlist(lapply(behaviours, `[[`, "parameters")))
  args[[period_slot[["final_nets"]]]] <- as.integer(networks)
  args[[period_slot[["extension"]]]]$behaviors$rates <- unname(vapply(behaviours[-1], `[[`, numeric(1), "rate"))
  res <- with_threads(threads, do.call(.Call, args), unit = "runs")
  warn_ministep_limit(res$steps, res$ntim <= 1)
  B <- length(behaviours)
  L <- owners$L
  bscores <- matrix(res$bscores, runs, sum(L) + 1L, byrow = TRUE)
  ends <- array(res$more_z_end, c(n, B - 1L, runs))
  more_dist <- matrix(res$more_bdist, runs, B - 1L, byrow = TRUE)
  more_rates <- matrix(res$more_rate_scores, runs, B - 1L, byrow = TRUE)
  offset <- 0L
  per_behaviour <- lapply(seq_len(B), function(k) {
    b <- behaviours[[k]]
    z_end <- if (k == 1) matrix(res$z_end, runs, n, byrow = TRUE) else matrix(t(ends[, k - 1L, ]), runs, n)
    cols <- 1L + offset + seq_len(L[k])
    offset <<- offset + L[k]
    list(values = z_end, distance = if (k == 1) res$bdist else more_dist[, k - 1L],
         scores = cbind(rate = if (k == 1) bscores[, 1] else more_rates[, k - 1L],
                        matrix(bscores[, cols], runs, L[k], dimnames = list(NULL, b$effects))),
         stats = behaviour_period_stats(m, z_end, pb[[k]]), parameters = b$parameters, rate = b$rate)
  })
  names(per_behaviour) <- names(behaviours)
  observed <- behaviours_network_stats(m, effects, arrays, directed)
  out <- list(stats = matrix(res$stats, runs, K, byrow = TRUE, dimnames = list(NULL, effects$label)),
              scores = matrix(res$scores, runs, K + 1, byrow = TRUE, dimnames = list(NULL, c("rate", effects$label))),
              time = res$ntim, distance = res$dist, distance_final = res$dist_stat, steps = res$steps,
              observed = observed, observed_end = NULL, behaviours = per_behaviour)
  if (networks) out$networks <- stack_to_matrices(res$a_ends, n, runs, rownames(m))
  structure(c(out, list(parameters = attr(effects, "parameters"), rate = rate, runs = runs, n = n,
                        directed = directed, conditional = FALSE, target = 0L, seed = seed)),
            class = "velto_saom_simulation")
}
