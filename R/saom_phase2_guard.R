# Guards of saom_fit() against a diverging estimation: the length limit of
# conditional runs, the truncation of phase-2 deviations, and the plausible
# range whose departure restarts a phase-2 sub-phase from its last good
# estimate (sa_guard() in stochastic_approximation.R).

# Truncation of a phase-2 deviation d, in standard deviations of its
# statistics: when some |d_k| exceeds 5 standard deviations s_k (near the
# solution a probability below 1e-6, so only a run far from the solution),
# d is shortened as a whole to max_k |d_k| / s_k = 5, keeping its direction,
# as the peers do; otherwise the run's single deviation would throw the
# Robbins-Monro step far off. Clipping each statistic apart instead changes
# the direction of the step: in conditional estimation, where a period's
# time depends on the rate and on the effects together, it turned the
# rate's step over until the rate collapsed. The times of conditional runs
# do not measure the size: a time is far from 1 exactly when its rate is,
# and it is shortened only with the rest. (The size is not measured against
# the whole covariance: the statistics' covariance at the start of phase 2
# can be nearly singular, and a size that counts its small directions
# truncates deviations of well-behaved fits.)
saom_truncation <- 5

# How far (in standard deviations of its statistic, through the derivative
# of phase 1) a parameter may move from where phase 2 started before the
# sub-phase restarts: phase 1 leaves the estimate within about one or two
# standard deviations of the solution, so 50 is reached only by a drift.
saom_plausible_reach <- 50

# The same for a rate, as a factor either way: phase 1 can leave a rate
# (a behaviour's above all, from few observed changes) one or two orders of
# magnitude from its solution, and a run-away rate is bounded by the run
# limits as well.
saom_rate_reach <- 1000

# The ministep limit of a conditional run of a period with observed
# distance `distance`: a run at the solution takes about n * rate ministeps,
# some 2 * distance + n / 2 from the usual starting rate; 200 times the
# width 2 * distance + n (at least 10,000, at most the engine's limit) is
# reached only when the parameters make the observed distance unreachable,
# and then ends the run as a failure instead of taking 4,000,000 ministeps.
saom_conditional_run_limit <- function(distance, n) {
  as.integer(min(saom_ministep_limit, max(10000, 200 * (2 * distance + n))))
}

# The engine arguments of a period call (period_call()) with its runs
# bounded by `limit` ministeps (NULL or NA: unchanged), read by the engine
# from the period's extension; the prepared fit engine takes the limits
# from prepare_fit_engine() instead.
with_run_limit <- function(args, limit) {
  if (is.null(limit) || is.na(limit)) return(args)
  slot <- period_slot[["final_nets"]] + 1L
  extension <- if (length(args) >= slot) args[[slot]]
  if (!is.list(extension)) extension <- list(behavior_cov = extension)
  extension$max_ministeps <- limit
  args[[slot]] <- extension
  args[[1]] <- routine("velto_simulate_period_ext_")
  args
}

# Which runs of a simulation stopped at their ministep limit in some period
# (for a conditional run: without reaching the observed distance).
saom_failed_runs <- function(model, sims) {
  if (is.null(sims$steps)) return(rowSums(!is.finite(sims$stats)) > 0)
  runs <- nrow(sims$stats)
  stuck <- sims$steps >= rep(run_limits(model, length(sims$steps) / runs), each = runs)
  rowSums(matrix(stuck, runs)) > 0 | rowSums(!is.finite(sims$stats)) > 0
}

# The ministep limits of the runs of each of the `periods` periods.
run_limits <- function(model, periods) {
  limits <- model$run_limits
  if (length(limits) != periods) rep(saom_ministep_limit, periods) else limits
}

# What went wrong in failed runs, as a sentence.
saom_failure_text <- function(model, sims, failed) {
  steps <- matrix(sims$steps %||% 0, nrow(sims$stats))
  limits <- run_limits(model, ncol(steps))
  stuck <- which(colSums(sweep(steps[failed, , drop = FALSE], 2, limits, `>=`)) > 0)
  if (!length(stuck)) return("the simulated statistics were not finite")
  q <- stuck[1]
  sprintf("%s of period %d stopped at the limit of %s ministeps%s",
          if (model$conditional) "a conditional run" else "a run", q,
          format(limits[q], big.mark = ","),
          if (model$conditional) " without reaching the observed distance" else "")
}

# Stops when runs of phase 1 or 3 failed: their statistics say nothing
# about the parameters.
saom_check_runs <- function(model, sims, theta) {
  failed <- saom_failed_runs(model, sims)
  if (!any(failed)) return(invisible(sims))
  stop(sprintf(paste("saom_fit() cannot go on: %d of %d runs failed at the current estimate (%s), where %s.",
                     "The parameters are far from any that fit the data; try other starting values, fewer",
                     "effects or 'fix' for an effect the data say little about"),
               sum(failed), length(failed), saom_failure_text(model, sims, failed),
               paste(sprintf("%s = %.3g", model$names, theta), collapse = ", ")), call. = FALSE)
}

# The deviation of one phase-2 run, shortened as a whole until none of its
# `measured` statistics (a logical vector) lies beyond `saom_truncation`
# standard deviations `scale`; a failed run carries the "problem" attribute
# that makes sa_subphase() restart.
saom_guarded_deviation <- function(model, sim, deviation, scale, measured) {
  if (any(saom_failed_runs(model, sim)) || any(!is.finite(deviation))) {
    attr(deviation, "problem") <- saom_failure_text(model, sim, TRUE)
    return(deviation)
  }
  measured <- measured & scale > 0
  size <- max(0, abs(deviation[measured]) / scale[measured])
  if (size > saom_truncation) deviation * (saom_truncation / size) else deviation
}

# The guard of one phase 2 starting at `theta` with derivative matrix D and
# standard deviations `scale` of the statistics: an effect may move
# saom_plausible_reach * scale / |D_kk| (at least 1) from its start, a rate
# (a scale, which phase 1 may leave far from its solution) within a factor
# of saom_rate_reach of its start; beyond it, or not finite, the
# sub-phase restarts from its last good estimate with half the gain, and
# after sa_guard()'s limit of restarts the fit stops with the problems met;
# `on_restart` is called at every restart.
saom_phase2_guard <- function(model, theta, D, scale, free, on_restart = NULL) {
  rates <- seq_along(theta) %in% c(model$layout$rate, model$layout$b_rate)
  reach <- saom_plausible_reach * scale / abs(diag(D))
  reach[!is.finite(reach)] <- Inf
  reach <- pmax(reach, 1)
  low <- ifelse(rates, theta / saom_rate_reach, theta - reach)
  high <- ifelse(rates, theta * saom_rate_reach, theta + reach)
  if (isTRUE(model$conditional)) {
    # A conditional run ends at the observed distance whatever the network
    # rate: the rate only scales its time, so it cannot make runs diverge,
    # and it may pass through small values on its way to the solution.
    network_rates <- seq_along(theta) %in% model$layout$rate
    low[network_rates] <- 0
    high[network_rates] <- Inf
  }
  check <- function(value) {
    out <- free & (!is.finite(value) | value < low | value > high)
    if (!any(out)) return(NULL)
    k <- which(out)[1]
    sprintf("'%s' reached %.4g, outside its plausible range [%.4g, %.4g]", model$names[k], value[k], low[k],
            high[k])
  }
  give_up <- function(problems) {
    # Departures from the plausible range alone may come from the guard's
    # own truncated path (the unguarded algorithm can still reach the
    # solution): saom_phase2() then runs phase 2 again without the guard.
    # Runs that fail are a problem of the model and data: the fit stops.
    if (all(grepl("outside its plausible range", problems, fixed = TRUE)))
      stop(structure(class = c("velto_phase2_range", "error", "condition"),
                     list(message = paste(utils::tail(problems, 1)), call = NULL)))
    stop(sprintf(paste("saom_fit(): phase 2 diverged: %d restarts from the last good estimate with a smaller",
                       "gain did not help (%s). The data may say too little about a parameter (few observed",
                       "changes, many missing values); try a smaller 'firstg', 'fix' for that parameter,",
                       "fewer effects or another 'seed'"),
                 length(problems) - 1L, paste(utils::tail(problems, 3), collapse = "; ")), call. = FALSE)
  }
  sa_guard(check, give_up, on_restart = on_restart)
}
