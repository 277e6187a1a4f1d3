# Guards of saom_fit() against a diverging estimation: the length limit of
# conditional runs, the truncation of phase-2 deviations, and the plausible
# range whose departure restarts a phase-2 sub-phase from its last good
# estimate (sa_guard() in stochastic_approximation.R).

# Truncation of a phase-2 deviation d, in its size sqrt(d' Sigma^+ d / r)
# (Sigma the covariance of the statistics, of rank r). Near the solution
# the size is about 1, so a value beyond 5 only ever comes from a run far
# from the solution, whose single deviation would otherwise throw the
# Robbins-Monro step far off. A larger deviation is shortened as a whole,
# keeping its direction (as the peers do): clipping each statistic apart
# changes the direction of the step, and in conditional estimation, where a
# period's time depends on the rate and on the effects together, it turned
# the rate's step over until the rate collapsed.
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

# The metric of the deviations of the `free` statistics with covariance
# `covariance`: a basis that whitens them, directions without variance
# left out (they are never truncated).
saom_deviation_metric <- function(covariance, free) {
  f <- which(free)
  eig <- eigen(covariance[f, f, drop = FALSE], symmetric = TRUE)
  keep <- is.finite(eig$values) & eig$values > max(eig$values, 0) * 1e-10
  list(free = f, rank = sum(keep), basis = sweep(eig$vectors[, keep, drop = FALSE], 2, sqrt(eig$values[keep]), "/"))
}

# sqrt(d' Sigma^+ d / r) of a deviation d in `metric`.
saom_deviation_size <- function(deviation, metric) {
  if (!metric$rank) return(0)
  sqrt(sum(crossprod(metric$basis, deviation[metric$free])^2) / metric$rank)
}

# The deviation of one phase-2 run, shortened to size `saom_truncation` in
# `metric` when it is larger; a failed run carries the "problem" attribute
# that makes sa_subphase() restart.
saom_guarded_deviation <- function(model, sim, deviation, metric) {
  if (any(saom_failed_runs(model, sim)) || any(!is.finite(deviation))) {
    attr(deviation, "problem") <- saom_failure_text(model, sim, TRUE)
    return(deviation)
  }
  size <- saom_deviation_size(deviation, metric)
  if (size > saom_truncation) deviation[metric$free] <- deviation[metric$free] * (saom_truncation / size)
  deviation
}

# The covariance of the statistics widened to the spread `sd` of later runs
# where that is larger (correlations kept): a statistic nearly constant in
# phase 1 must not shorten every deviation.
saom_widened_covariance <- function(covariance, sd) {
  old <- sqrt(pmax(diag(covariance), 0))
  widen <- ifelse(old > 0 & is.finite(sd), pmax(sd / old, 1), 1)
  out <- covariance * outer(widen, widen)
  zero <- old == 0 & is.finite(sd)
  diag(out)[zero] <- sd[zero]^2
  out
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
