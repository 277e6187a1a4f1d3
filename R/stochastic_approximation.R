# Stochastic approximation of moment equations E_theta[s] = target (Robbins
# and Monro 1951), in the phases of Snijders (2001, 2002) that saom_fit() and
# alaam_fit() share: the Robbins-Monro sub-phases of phase 2, the Newton-type
# steps they take, the convergence ratios of phase 3 and the progress bar.
# A fitter supplies its simulations (the deviation of one simulation's
# statistics from the target), its derivative matrix and its step bounds.

# Phase 2: `subphases` sub-phases of Robbins-Monro updates, the gain of
# sub-phase k being gain * reduce^(k - 1). Sub-phase k runs at least
# `lengths[k]` iterations and ends once every free statistic's successive
# deviations have a negative sum of products (the peers' rule: the estimate
# has crossed the solution in every coordinate), or after `extra` iterations
# more. Its estimate is the average of the parameters over its iterations.
#
# `deviate(theta)` simulates once at theta and returns the deviation from
#   the target;
# `update(theta, deviation, gain)` returns the updated parameters;
# `refresh(theta, iterations)`, called at the end of every sub-phase with its
#   average, lets the fitter refresh its derivative matrix;
# `tolerance`: a sum of products below `tolerance` times the sum of squares
#   counts as negative;
# `bar`: a progress bar from sa_progress(), told of every iteration;
# `guard`: NULL, or a divergence guard from sa_guard().
# Returns the estimate, the number of iterations and of restarts.
sa_phase2 <- function(theta, lengths, gain, deviate, update, free = rep(TRUE, length(theta)),
                      refresh = NULL, extra = 200, reduce = 0.5, tolerance = 0, bar = sa_progress(FALSE),
                      guard = NULL) {
  iterations <- 0
  for (k in seq_along(lengths)) {
    sub <- sa_subphase(theta, gain * reduce^(k - 1), lengths[k], lengths[k] + extra, deviate, update, free,
                       tolerance, bar, guard)
    theta <- sub$theta
    iterations <- iterations + sub$iterations
    if (!is.null(refresh)) refresh(theta, sub$iterations)
  }
  list(theta = theta, iterations = iterations, restarts = if (is.null(guard)) 0L else guard$restarts())
}

# One sub-phase. With a guard, an iteration whose simulation failed (the
# deviation carries a "problem" attribute) or whose update leaves the
# parameters' plausible range starts the sub-phase again from its starting
# point, the last estimate known to be good, with half the gain.
sa_subphase <- function(theta, gain, min_iter, max_iter, deviate, update, free, tolerance, bar, guard = NULL) {
  start <- theta
  total <- prod0 <- prod1 <- numeric(length(theta))
  last <- NULL
  iter <- 0
  repeat {
    iter <- iter + 1
    deviation <- deviate(theta)
    problem <- attr(deviation, "problem")
    if (is.null(problem)) {
      theta <- update(theta, deviation, gain)
      if (!is.null(guard)) problem <- guard$check(theta)
    }
    bar$update()
    if (!is.null(problem)) {
      guard$restart(problem, iter)
      theta <- start
      gain <- gain / 2
      total <- prod0 <- prod1 <- numeric(length(theta))
      last <- NULL
      iter <- 0
      next
    }
    prod0 <- prod0 + deviation^2
    if (!is.null(last)) prod1 <- prod1 + deviation * last
    last <- deviation
    total <- total + theta
    if (iter >= max_iter || (iter >= min_iter && all(prod1[free] < tolerance * prod0[free]))) break
  }
  list(theta = total / iter, iterations = iter)
}

# A divergence guard of phase 2: `check(theta)` returns NULL for plausible
# parameters, else a sentence saying which left their range;
# `restart(problem, iteration)` counts a restart, calls `on_restart()` (the
# fitter's own reset, if any) and, after `limit` of them, calls
# `give_up(problems)` (which stops with the fitter's message) with the
# problems met; `restarts()` gives their number so far.
sa_guard <- function(check, give_up, limit = 4L, on_restart = NULL) {
  problems <- character()
  list(check = check, restarts = function() length(problems), limit = limit,
       restart = function(problem, iteration) {
         problems <<- c(problems, sprintf("%s (iteration %d)", problem, iteration))
         if (length(problems) > limit) give_up(problems)
         if (!is.null(on_restart)) on_restart()
       })
}

# Minimum lengths of the sub-phases, (7 + p) growth^(k - 1) iterations for
# p free parameters (the peers' growth is 2.52, close to 2^(4/3)).
sa_subphase_lengths <- function(subphases, p, growth = 2.52) {
  ceiling(growth^(seq_len(subphases) - 1) * (7 + p))
}

# Noise reduction of the deviations by control variates: a run's score has
# expectation 0 at the parameters it was simulated at, so subtracting
# b_k times the score of parameter k from statistic k keeps the expected
# deviation and, with b_k the regression coefficient cov(s_k, J_k) / var(J_k),
# removes the part of its variance the score explains (the peers' "Dolby"
# option). Returns b (0 where a score does not vary).
sa_score_regression <- function(stats, scores) {
  centred <- function(x) sweep(x, 2, colMeans(x))
  b <- colSums(centred(stats) * centred(scores)) / colSums(centred(scores)^2)
  b[!is.finite(b)] <- 0
  unname(b)
}

# ---- Steps -------------------------------------------------------------------

# The derivative matrix used for updates: partly diagonalised (weight
# `diagonalize` on its diagonal, as the peers do by default), or only its
# diagonal when an estimated diagonal element has the wrong sign (noise far
# from the solution). A parameter whose element has the wrong sign is not
# moved.
sa_update_matrix <- function(D, signs, diagonalize = 0.2) {
  if (any(sign(diag(D)) != signs)) return(sa_diagonal_matrix(D, signs))
  (1 - diagonalize) * D + diagonalize * diag(diag(D), nrow(D))
}

sa_diagonal_matrix <- function(D, signs) {
  d <- diag(D)
  d[sign(d) != signs] <- Inf
  diag(d, nrow(D))
}

# One Newton-type update theta - gain D^-1 deviation of the free
# parameters, shortened as a whole so that no parameter moves by more than
# its `bound`; parameters marked `positive` stay at 1e-3 or above. A step
# that is not finite is not taken.
sa_step <- function(theta, deviation, D, gain, free, bound, positive = rep(FALSE, length(theta))) {
  change <- numeric(length(theta))
  change[free] <- gain * sa_solve(D[free, free, drop = FALSE], deviation[free])
  ratio <- max(abs(change) / bound)
  if (is.finite(ratio) && ratio > 1) change <- change / ratio
  if (!all(is.finite(change))) change <- numeric(length(theta))
  theta <- theta - change
  theta[positive] <- pmax(theta[positive], 1e-3)
  theta
}

# D^-1 d, or with the diagonal of D alone when D is singular (a statistic
# without variation leaves its parameter where it is).
sa_solve <- function(D, d) {
  out <- tryCatch(solve(D, d), error = function(e) NULL)
  if (!is.null(out) && all(is.finite(out))) return(out)
  out <- d / diag(D)
  out[!is.finite(out)] <- 0
  out
}

# The derivative matrix re-estimated during a phase, kept only when it is
# usable for updates: finite, invertible on the free parameters, with the
# diagonal signs a statistic has with respect to its own parameter.
sa_usable_matrix <- function(D, candidate, free, signs) {
  f <- which(free)
  ok <- all(is.finite(candidate)) && all(sign(diag(candidate)[f]) == signs[f]) &&
    !inherits(tryCatch(solve(candidate[f, f, drop = FALSE]), error = function(e) e), "error")
  if (ok) candidate else D
}

# ---- Phase 3 -----------------------------------------------------------------

# Refinement rounds of phase 3 for estimators whose draws give a Newton step
# (the importance-sampling approximation of a likelihood): `sample(theta)`
# draws at theta, `newton(draws)` gives the change of theta they suggest,
# `convergence(draws)` their convergence ratios (sa_convergence()). Rounds
# repeat, at most `rounds` times, until every |t| < 0.1.
sa_refine <- function(theta, sample, newton, convergence, rounds) {
  draws <- sample(theta)
  for (round in seq_len(rounds)) {
    theta <- theta + newton(draws)
    draws <- sample(theta)
    ratios <- convergence(draws)
    if (max(abs(ratios$t)) < 0.1) break
  }
  list(theta = theta, draws = draws, convergence = ratios, rounds = round)
}

# ---- Convergence -------------------------------------------------------------

# Convergence t-ratios and the overall maximum convergence ratio of a sample
# of statistics (rows) against `target`: t = (mean - target) / sd, and
# overall the largest t-ratio of any linear combination of the statistics,
# sqrt(d' Sigma^-1 d). With `constant_zero` a statistic without variation
# has t = 0.
sa_convergence <- function(stats, target, constant_zero = FALSE) {
  deviation <- colMeans(stats) - target
  sd <- apply(stats, 2, stats::sd)
  list(t = if (constant_zero) ifelse(sd > 0, deviation / sd, 0) else deviation / sd,
       overall = sa_overall_ratio(deviation, stats::cov(stats)), deviation = deviation, sd = sd)
}

# The overall maximum convergence ratio sqrt(d' Sigma^-1 d) of deviations d
# with covariance Sigma; when Sigma is singular, the largest |t-ratio|.
sa_overall_ratio <- function(deviation, Sigma) {
  value <- tryCatch(sqrt(drop(crossprod(deviation, solve(Sigma, deviation)))), error = function(e) NA_real_)
  if (is.na(value)) max(abs(deviation / sqrt(pmax(diag(Sigma), 1e-300)))) else value
}

# ---- Progress ----------------------------------------------------------------

# The progress of a fit: a cli progress bar per phase, shown only in
# interactive sessions when `show` is TRUE. `phase(name, total)` starts a
# phase (total NA when unknown), `update()` counts a simulation, `done()` ends.
sa_progress <- function(show, prefix = "") {
  if (!show || !interactive())
    return(list(phase = function(name, total = NA) NULL, update = function() NULL, done = function() NULL))
  frame <- environment()
  id <- NULL
  count <- 0
  done <- function() {
    if (!is.null(id)) cli::cli_progress_done(id = id, .envir = frame)
    id <<- NULL
  }
  list(phase = function(name, total = NA) {
    done()
    count <<- 0
    id <<- cli::cli_progress_bar(paste0(prefix, name), total = total, auto_terminate = FALSE, .envir = frame)
  }, update = function() {
    count <<- count + 1
    if (!is.null(id)) cli::cli_progress_update(id = id, set = count, .envir = frame)
  }, done = done)
}
