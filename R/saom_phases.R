# Phases 1 and 2 of saom_fit(): the derivative matrix from the runs' scores
# (or finite differences) and the Robbins-Monro sub-phases of the shared
# stochastic approximation (stochastic_approximation.R).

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
  list(theta = theta, D = D)
}

# Phase 2: single-run Robbins-Monro updates with the derivative matrix
# partly diagonalised; every sub-phase refreshes the matrix from the scores of
# its runs (when it stays usable).
saom_phase2 <- function(theta, D, model, run, free, subphases, firstg, derivative) {
  D_update <- sa_update_matrix(D, model$signs)
  kept <- list()
  deviate <- function(theta) {
    sim <- run(theta, 1L)
    kept[[length(kept) + 1L]] <<- sim
    drop(sim$stats) - model$targets
  }
  update <- function(theta, deviation, gain) robbins_monro_step(theta, deviation, D_update, gain, free, model)
  refresh <- function(theta, iterations) {
    if (derivative == "score") {
      runs <- list(stats = do.call(rbind, lapply(kept, `[[`, "stats")),
                   scores = do.call(rbind, lapply(kept, `[[`, "scores")))
      D <<- sa_usable_matrix(D, score_derivative(model, theta, runs), free, model$signs)
      D_update <<- sa_update_matrix(D, model$signs)
    }
    kept <<- list()
  }
  second <- sa_phase2(theta, sa_subphase_lengths(subphases, sum(free)), firstg, deviate, update, free, refresh,
                      tolerance = 1e-10)
  list(theta = second$theta, D = D, iterations = second$iterations)
}
