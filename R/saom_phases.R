# The phases of saom_fit() on the shared stochastic approximation
# (stochastic_approximation.R): phase 1 (the derivative matrix from the runs'
# scores or finite differences), phase 2 (Robbins-Monro sub-phases), phase 3
# and the rounds that follow a phase 3 missing the convergence criteria.

# Phase 1: derivative matrix at the starting values. Far from the solution
# the derivatives differ much from those near it and are poorly estimated
# from few runs, so while the deviations are large each parameter takes a
# damped Newton step towards its own statistic (the diagonal of the matrix)
# and the matrix is re-estimated; a step that makes the deviations worse is
# taken back and halved. Near the solution one step of gain `firstg` with the
# whole matrix ends the phase.
# The peers spend one round of n1 = 7 + 3p runs here; the further rounds
# (at most 8 * n1 runs, about a tenth of a fit's runs) are kept because a
# single round from the usual starting values leaves the s50 fits far from
# the solution for phase 2 (four seeds of the friendship model: one ended
# with |t| = 5.9; of the co-evolution model: |t| up to 111, none converged).
# Phases 2 (the peers' sub-phase lengths and stopping rule, one run per
# period per iteration) and 3 (n3 runs) spend what the peers spend.
saom_phase1 <- function(theta, model, run, n1, free, firstg, derivative, stream) {
  p <- length(theta)
  best <- NULL
  step_gain <- 0.5
  for (round in 1:8) {
    if (derivative == "score") {
      sims <- run(theta, n1)
      D <- score_derivative(model, theta, sims)
    } else {
      D <- finite_derivative(model, theta, n1, run, stream$next_key(), free)
      sims <- run(theta, n1)
    }
    deviation <- colMeans(sims$stats) - model$targets
    # Deviations on a scale that statistics without variation at the start
    # (no triads yet, say) cannot dominate.
    ratio <- abs(deviation / (apply(sims$stats, 2, stats::sd) + 0.05 * abs(model$targets) + 1))[free]
    if (!is.null(best) && mean(ratio^2) > best$size) {
      step_gain <- step_gain / 2
      theta <- best$theta
      D <- best$D
      deviation <- best$deviation
      ratio <- best$ratio
    } else {
      best <- list(theta = theta, D = D, deviation = deviation, ratio = ratio, size = mean(ratio^2))
    }
    far <- max(ratio) > 1 && round < 8
    D_step <- if (far) sa_diagonal_matrix(D, model$signs) else sa_update_matrix(D, model$signs)
    theta <- robbins_monro_step(theta, deviation, D_step, if (far) step_gain else firstg, free, model)
    if (!far) break
  }
  list(theta = theta, D = D, regression = sa_score_regression(sims$stats, sims$scores),
       scale = apply(sims$stats, 2, stats::sd))
}

# Phase 2: single-run Robbins-Monro updates with the derivative matrix
# partly diagonalised; every sub-phase refreshes the matrix from the scores of
# its runs (when it stays usable). With `regression` (NULL for none) each
# deviation is reduced by the regression of the statistics on their scores,
# refreshed from every sub-phase's runs. With `scale` (the standard
# deviations of the statistics) the deviations are truncated and a diverging
# sub-phase restarts (saom_phase2_guard()); the truncation scale widens to
# the spread of every sub-phase's runs.
saom_phase2 <- function(theta, D, model, run, free, subphases, firstg, derivative, regression = NULL,
                        scale = NULL) {
  start <- list(theta = theta, D = D, regression = regression)
  unguarded <- function() saom_phase2(start$theta, start$D, model, run, free, subphases, firstg, derivative,
                                      start$regression)
  D_update <- sa_update_matrix(D, model$signs)
  guarded <- !is.null(scale)
  # The times of conditional runs do not measure a deviation's size (see
  # saom_truncation).
  measured <- free & !(model$conditional & seq_along(theta) %in% model$layout$rate)
  # A restart also drops the derivative matrix and regression that the last
  # sub-phase re-estimated: estimated from the few runs of a short
  # sub-phase, they can point the steps away from the solution, and the
  # sub-phase would run away again from its start with them. The runs of
  # the abandoned path are dropped as well.
  previous <- list(D = D, regression = regression)
  forget_refresh <- function() {
    D <<- previous$D
    D_update <<- sa_update_matrix(D, model$signs)
    regression <<- previous$regression
    kept <<- list()
  }
  if (guarded) {
    guard <- saom_phase2_guard(model, theta, D, scale, free, forget_refresh)
  } else {
    guard <- NULL
  }
  kept <- list()
  deviate <- function(theta) {
    sim <- run(theta, 1L)
    deviation <- drop(sim$stats) - model$targets
    if (!is.null(regression)) deviation <- deviation - regression * drop(sim$scores)
    if (guarded) deviation <- saom_guarded_deviation(model, sim, deviation, scale, measured)
    if (is.null(attr(deviation, "problem"))) kept[[length(kept) + 1L]] <<- sim
    deviation
  }
  update <- function(theta, deviation, gain) robbins_monro_step(theta, deviation, D_update, gain, free, model)
  refresh <- function(theta, iterations) {
    previous <<- list(D = D, regression = regression)
    runs <- list(stats = do.call(rbind, lapply(kept, `[[`, "stats")),
                 scores = do.call(rbind, lapply(kept, `[[`, "scores")))
    if (derivative == "score") {
      D <<- sa_usable_matrix(D, score_derivative(model, theta, runs), free, model$signs)
      D_update <<- sa_update_matrix(D, model$signs)
    }
    if (!is.null(regression)) regression <<- sa_score_regression(runs$stats, runs$scores)
    # The truncation widens with the spread the sub-phase's runs show: a
    # statistic nearly constant in phase 1 must not clip every deviation.
    if (guarded && nrow(runs$stats) > 1) scale <<- pmax(scale, apply(runs$stats, 2, stats::sd))
    kept <<- list()
  }
  second <- tryCatch(sa_phase2(theta, sa_subphase_lengths(subphases, sum(free)), firstg, deviate, update, free,
                               refresh, tolerance = 1e-10, guard = guard),
                     velto_phase2_range = function(e) e)
  if (inherits(second, "velto_phase2_range")) {
    warning(sprintf(paste("saom_fit(): restarts did not keep phase 2 in its plausible range (%s); phase 2 ran",
                          "again without truncation and restarts"), conditionMessage(second)), call. = FALSE)
    again <- unguarded()
    again$restarts <- again$restarts + guard$limit
    return(again)
  }
  list(theta = second$theta, D = D, iterations = second$iterations, restarts = second$restarts)
}

# Phases 2 and 3, and the rounds that follow a phase 3 whose estimate misses
# the convergence criteria (at most `rounds`): close to the solution (overall
# maximum convergence ratio up to 0.5) a Newton step from the phase-3 sample
# and its derivative matrix, which n3 runs at one point estimate much more
# precisely than the last sub-phase of phase 2; further away phase 2 again
# from the estimate, as saom_fit(..., start = fit) does. Each round ends with
# a new phase 3. Returns the estimate, the last phase-3 runs and derivative
# matrix, and the numbers of phase-2 iterations, phase-3 runs and rounds.
saom_phases23 <- function(theta, D, model, run, free, subphases, firstg, derivative, n3, rounds, regression,
                          stream, bar, scale = NULL) {
  n2 <- 0
  restarts <- 0L
  round <- 0
  restart <- TRUE
  repeat {
    if (restart) {
      bar$phase("phase 2")
      second <- saom_phase2(theta, D, model, run, free, subphases, firstg, derivative, regression, scale)
      theta <- second$theta
      D <- second$D
      n2 <- n2 + second$iterations
      restarts <- restarts + second$restarts
    }
    # Phase 3: statistics at the estimate, derivative matrix and covariance.
    bar$phase("phase 3")
    sims <- run(theta, n3)
    D <- if (derivative == "score") score_derivative(model, theta, sims) else
      finite_derivative(model, theta, 200L, run, stream$next_key(), free)
    if (round >= rounds || saom_converged(model, sims, free)) break
    round <- round + 1
    deviation <- colMeans(sims$stats) - model$targets
    restart <- sa_overall_ratio(deviation[free], stats::cov(sims$stats)[free, free, drop = FALSE]) > 0.5
    if (!restart) theta <- saom_round_step(theta, deviation, D, sims, free, model)
  }
  bar$done()
  list(theta = theta, sims = sims, D = D, n2 = n2, n3 = n3 * (round + 1), rounds = round, restarts = restarts)
}

# The Newton step of a round after phase 3, from the phase-3 deviations and
# derivative matrix D, moving no parameter by more than its standard error
# (D^-1 Sigma D^-T from the same runs) besides the bounds of every step: so
# close to the solution the step is a fraction of a standard error, and a
# longer one comes from noise in D. Unbounded, such a step could raise a
# rate effect (outRate) by 1 and multiply every run's length, each run of
# the round costing many times those of the fit.
saom_round_step <- function(theta, deviation, D, sims, free, model) {
  rates <- c(model$layout$rate, model$layout$b_rate)
  bound <- rep(1, length(theta))
  bound[rates] <- 0.5 * theta[rates]
  f <- which(free)
  Dinv <- tryCatch(solve(D[f, f, drop = FALSE]), error = function(e) NULL)
  if (!is.null(Dinv)) {
    se <- sqrt(pmax(diag(Dinv %*% stats::cov(sims$stats)[f, f, drop = FALSE] %*% t(Dinv)), 0))
    bound[f] <- ifelse(is.finite(se) & se > 0, pmin(bound[f], se), bound[f])
  }
  sa_step(theta, deviation, D, 1, free, bound, positive = seq_along(theta) %in% rates)
}

# Whether phase-3 runs meet the convergence criteria of the free parameters.
saom_converged <- function(model, sims, free) {
  ratios <- sa_convergence(sims$stats[, free, drop = FALSE], model$targets[free], constant_zero = TRUE)
  max(abs(ratios$t)) < 0.1 && ratios$overall < 0.25
}
