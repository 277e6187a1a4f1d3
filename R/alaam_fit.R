# Maximum likelihood estimation of ALAAMs by stochastic approximation: the
# model and its statistics, the simulations, the three phases, the fit object
# and its methods.

# ---- Model -------------------------------------------------------------------

# Everything the phases need about the data: the network as its ties
# (alaam_network()), the covariates, the observed statistics and the
# parameter names.
alaam_model <- function(g, y, x) {
  names <- c("density", "contagion", colnames(x))
  list(network = g, n = g$n, directed = g$directed, x = x, x_cov = as.vector(t(x)), p = ncol(x),
       y = y, names = names, observed = stats::setNames(alaam_statistics(g, y, x), names),
       ties = alaam_tie_count(g))
}

# The model's sufficient statistics of an outcome vector: adopters, ties
# between two adopters (ordered pairs when directed) and the covariate sums
# of the adopters.
alaam_statistics <- function(g, y, x) {
  c(sum(y), adopter_ties(g, y), colSums(x[y == 1, , drop = FALSE]))
}

# The estimates exist only when the observed statistics lie inside the range
# of the statistics; these are the cases in which they plainly do not.
check_estimable <- function(model) {
  y <- model$y
  n <- model$n
  none <- function(why) stop(sprintf("the ALAAM estimates do not exist: %s", why), call. = FALSE)
  if (sum(y) == 0) none("no actor has the outcome ('outcome' is all 0), so the density estimate is -Inf")
  if (sum(y) == n) none("every actor has the outcome ('outcome' is all 1), so the density estimate is +Inf")
  if (model$ties == 0) none("'net' has no ties, so the contagion parameter is not identified")
  contagion <- model$observed[["contagion"]]
  if (contagion == 0) none("no tie joins two adopters, so the contagion estimate is -Inf")
  if (contagion == model$ties) none("every tie joins two adopters, so the contagion estimate is +Inf")
  if (model$p > 0) {
    design <- cbind(1, model$x)
    if (qr(design)$rank < ncol(design))
      stop("'covariates' must not be constant or collinear: a covariate that is a linear combination of ",
           "the others and the density has no estimate of its own", call. = FALSE)
  }
}

# Starting values: the logistic regression of the outcome on the covariates
# without contagion. Covariates that separate adopters from non-adopters
# drive it to fitted probabilities of 0 or 1; the estimates then do not exist.
alaam_start <- function(model) {
  fit <- suppressWarnings(stats::glm.fit(cbind(1, model$x), model$y, family = stats::binomial()))
  fitted <- fit$fitted.values
  if (any(fitted < 1e-8 | fitted > 1 - 1e-8) || any(!is.finite(fit$coefficients)))
    stop("the ALAAM estimates do not exist: the covariates separate adopters from non-adopters ",
         "(the logistic regression without contagion predicts some outcomes with probability 0 or 1)",
         call. = FALSE)
  stats::setNames(c(fit$coefficients[1], 0, fit$coefficients[-1]), model$names)
}

# ---- Simulation --------------------------------------------------------------

# Seeds of the successive simulations of a fit: a Weyl sequence modulo 2^53
# from the fit's seed, whose step is the odd integer nearest to 2^53 times
# the golden ratio's fractional part (5566755282872657 = 41475558 * 2^27 +
# 120580433), so that fits from nearby seeds share no stream. It is computed
# exactly in a low part of 27 bits and a high part of 26 bits.
call_seed <- function(seed, k) {
  step_low <- 120580433
  step_high <- 41475558
  low <- seed %% 2^27 + k * step_low
  high <- (floor(seed / 2^27) + k * step_high + floor(low / 2^27)) %% 2^26
  high * 2^27 + low %% 2^27
}

# A simulator of the model that numbers its calls, so that every call draws
# from its own stream and the whole fit is reproducible from `seed`. With a
# `cluster`, its calls run there on `threads` threads per worker.
alaam_simulator <- function(model, seed, cluster = NULL, threads = NULL) {
  calls <- 0
  function(theta, starts, burnin, interval, samples) {
    calls <<- calls + 1
    alaam_draws(model, theta, starts, burnin, interval, samples, call_seed(seed, calls), cluster, threads)
  }
}

# Gibbs chains at parameters `theta`, one per row of `starts` (a chains x n
# 0/1 matrix), on the worker threads: each runs `burnin` sweeps and then
# records its statistics every `interval` sweeps, `samples` times. Every
# simulation of the fitter goes through here. Returns the chains' final
# outcomes (chains x n) and the statistics (chains * samples rows, chain by
# chain). Several chains may run over a `cluster` (see run_engine()), with
# the same draws; a single chain always runs here.
alaam_draws <- function(model, theta, starts, burnin, interval, samples, seed, cluster = NULL, threads = NULL) {
  chains <- nrow(starts)
  g <- model$network
  args <- list(routine("velto_alaam_gibbs_sample_edges_"), g$tails, g$heads, model$n, as.integer(model$directed),
               as.vector(t(starts)), model$x_cov, model$p, theta[[1]], theta[[2]], unname(theta[-(1:2)]), chains,
               seed, as.integer(burnin), as.integer(interval), as.integer(samples))
  res <- if (is.null(cluster) || chains == 1) do.call(.Call, c(args, list(0L))) else
    run_engine(cluster, threads, args, chains)
  stats <- matrix(res$stats, chains * samples, length(model$names), byrow = TRUE,
                  dimnames = list(NULL, model$names))
  list(outcomes = matrix(res$y_ends, chains, model$n, byrow = TRUE), stats = stats)
}

# A sample of `draws` statistics at `theta`: `chains` chains from the observed
# outcomes, burnt in for `burnin` sweeps, each recording every `interval`
# sweeps.
alaam_sample <- function(simulate, model, theta, draws, chains, burnin, interval) {
  starts <- matrix(model$y, chains, model$n, byrow = TRUE)
  simulate(theta, starts, burnin, interval, ceiling(draws / chains))$stats
}

# Default burn-in in sweeps: a Gibbs sweep updates every actor once, and the
# sweeps needed until all n actors have forgotten the start grow like log(n).
alaam_burnin <- function(n) max(10L, as.integer(ceiling(3 * log(n))))

# ---- Phases ------------------------------------------------------------------

# Phase 1: the covariance of the statistics at the start, which is the
# derivative of their expectation; the Robbins-Monro steps of phase 2 use it,
# shrunk towards its diagonal for stability.
alaam_phase1 <- function(simulate, model, theta, draws, chains, burnin, interval) {
  stats <- alaam_sample(simulate, model, theta, draws, chains, burnin, interval)
  covariance <- stats::cov(stats)
  if (any(diag(covariance) <= 0) || rcond(covariance) < 1e-10)
    stop("the ALAAM statistics do not vary independently at the starting values, so the model cannot be ",
         "estimated on these data (check the network and the covariates)", call. = FALSE)
  (1 - 0.2) * covariance + 0.2 * diag(diag(covariance))
}

# Phase 2: Robbins-Monro iterations theta <- theta - a D^-1 (s - s_obs) on one
# chain that moves `interval` sweeps per iteration.
alaam_phase2 <- function(simulate, model, theta, derivative, subphases, gain, interval, burnin,
                         progress) {
  y <- simulate(theta, rbind(model$y), burnin, 1L, 1L)$outcomes
  deviate <- function(theta) {
    draw <- simulate(theta, y, 0L, interval, 1L)
    y <<- draw$outcomes
    draw$stats[1, ] - model$observed
  }
  alaam_robbins_monro(theta, derivative, subphases, gain, deviate, progress)
}

# The Robbins-Monro sub-phases of the ALAAM fits (sa_phase2()): the gain a
# halves from subphase to subphase; a subphase runs at least N_k iterations
# and ends when every statistic has crossed its target, or after N_k + 200
# iterations. Each step is shortened so that no parameter moves by more than
# its standard error, and estimates that run off stop the fit.
alaam_robbins_monro <- function(theta, derivative, subphases, gain, deviate, progress) {
  inverse <- solve(derivative)
  step_limit <- sqrt(diag(inverse))
  lengths <- ceiling(2^(4 * (seq_len(subphases) - 1) / 3) * (7 + length(theta)))
  update <- function(theta, deviation, a) {
    step <- a * drop(inverse %*% deviation)
    # A draw far from the data early on must not throw the parameters away.
    step <- step / max(1, max(abs(step) / step_limit))
    theta <- theta - step
    if (any(!is.finite(theta)) || max(abs(theta)) > 1e4)
      stop("the ALAAM estimates diverge in phase 2; they probably do not exist for these data", call. = FALSE)
    theta
  }
  bar <- sa_progress(progress)
  bar$phase("ALAAM phase 2", sum(lengths + 200))
  second <- sa_phase2(theta, lengths, gain, deviate, update, bar = bar)
  bar$done()
  list(theta = second$theta, iterations = as.integer(second$iterations))
}

# Newton steps on the importance-sampling approximation of the log-likelihood
# ratio around the parameters of a sample (Geyer and Thompson 1992): the
# sample's statistics, reweighted, stand for those at nearby parameters.
# With `effective` > 0 a step is halved until the weights keep that share of
# the sample effective. Returns the change of the parameters and whether the
# steps converged: the approximation has a maximum only when the sample
# surrounds the observed statistics.
importance_newton <- function(stats, observed, effective = 0.5, iterations = 100) {
  deviations <- sweep(stats, 2, observed)
  scale <- apply(stats, 2, stats::sd)
  delta <- numeric(ncol(stats))
  for (iteration in seq_len(iterations)) {
    weights <- importance_weights(deviations, delta)
    mean <- colSums(weights * deviations)
    covariance <- crossprod(sweep(deviations, 2, mean) * sqrt(weights))
    step <- tryCatch(solve(covariance, mean), error = function(e) NULL)
    if (is.null(step)) return(list(delta = delta, converged = FALSE))
    for (halving in seq_len(if (effective > 0) 10 else 0)) {
      w <- importance_weights(deviations, delta - step)
      if (1 / sum(w^2) >= effective * nrow(stats)) break
      step <- step / 2
    }
    delta <- delta - step
    if (max(abs(step * scale)) < 1e-6) return(list(delta = delta, converged = TRUE))
  }
  list(delta = delta, converged = FALSE)
}

importance_weights <- function(deviations, delta) {
  log_weights <- drop(deviations %*% delta)
  weights <- exp(log_weights - max(log_weights))
  weights / sum(weights)
}

# Phase 3: a sample at the estimate gives the covariance of the statistics,
# whose inverse estimates the covariance of the estimates, and the
# convergence t-ratios (mean - observed) / sd. Each round first takes an
# importance-sampling Newton step from the previous sample, which removes
# most of the Robbins-Monro noise left in the estimate; rounds repeat, at
# most `rounds` times, until every |t| < 0.1.
alaam_phase3 <- function(simulate, model, theta, draws, chains, burnin, interval, rounds) {
  sample <- function(theta) check_varies(alaam_sample(simulate, model, theta, draws, chains, burnin, interval))
  result <- sa_refine(theta, sample, function(stats) importance_newton(stats, model$observed, iterations = 20)$delta,
                      function(stats) sa_convergence(stats, model$observed), rounds)
  check_surrounded(result$draws, model$observed)
  list(theta = result$theta, stats = result$draws, convergence = result$convergence, rounds = result$rounds)
}

# At an estimate that exists the simulated statistics surround the observed
# ones. When the observed statistics lie on the edge of the statistics'
# range, the estimates run off to infinity and the sample ends up on that
# edge: the likelihood approximated from it then has no maximum.
check_surrounded <- function(stats, observed) {
  if (!importance_newton(stats, observed, effective = 0)$converged) stop_on_edge()
}

# A statistic that no longer varies in a sample means the same: the chains
# are stuck on an edge of the statistics' range.
check_varies <- function(stats) {
  if (any(apply(stats, 2, stats::var) == 0)) stop_on_edge()
  stats
}

stop_on_edge <- function() {
  stop("the ALAAM estimates do not exist: the observed statistics lie on the edge of the range of the ",
       "statistics (the simulated statistics do not surround them), so some combination of the ",
       "parameters runs off to infinity", call. = FALSE)
}

# ---- Fitter ------------------------------------------------------------------

#' Maximum likelihood fit of an ALAAM
#'
#' Fits an auto-logistic actor attribute model (ALAAM; Robins, Pattison and
#' Elliott 2001; Daraganova and Robins 2013) to a binary outcome of the actors
#' of a fixed network by maximum likelihood. The model is the one that
#' [alaam_simulate()] samples: the probability of an outcome vector y is
#' proportional to `exp(density * A + contagion * C + sum_k coef_k * X_k)`,
#' where A is the number of adopters (actors with outcome 1), C the number of
#' ties between two adopters (ordered pairs when directed, so a mutual tie
#' counts twice) and X_k the sum of covariate k over the adopters.
#'
#' The likelihood has no closed form, so the estimates are found by
#' stochastic approximation with the Gibbs sampler, in the three phases of
#' Snijders (2002) as used for ALAAMs:
#' 1. start from the logistic regression without contagion; simulate
#'    `phase1` outcome vectors there to estimate the covariance of the
#'    statistics (the derivative of their expectation);
#' 2. Robbins-Monro updates along one chain, in `subphases` subphases whose
#'    gain halves from `gain`, each estimate being the average over its
#'    subphase;
#' 3. simulate `phase3` outcome vectors at the estimate: the inverse of
#'    their covariance estimates the covariance of the estimates, and the
#'    convergence t-ratios (mean minus observed, over the standard deviation)
#'    check that the expected statistics equal the observed ones. Before
#'    each phase-3 sample the estimate takes a Newton step on the
#'    importance-sampling approximation of the likelihood (Geyer and
#'    Thompson 1992) from the previous sample, which removes the Monte Carlo
#'    noise of phase 2; this repeats (at most `rounds` times) until every
#'    |t| < 0.1.
#'
#' The draws of phases 1 and 3 come from `chains` chains that start from the
#' observed outcomes, run `burnin` sweeps and then record their statistics
#' every `interval` sweeps; the chains run in parallel on the worker threads.
#' The fit is reproducible from `seed` whatever the number of threads.
#'
#' The estimates do not exist when the observed statistics are on the edge
#' of their range. The plain cases are errors before any simulation: no or
#' all adopters, no tie between two adopters, every tie between two
#' adopters, or covariates that separate adopters from non-adopters (the
#' logistic regression without contagion predicts outcomes with probability
#' 0 or 1). Other edges show in the phase-3 sample, which then fails to
#' surround the observed statistics (the approximate likelihood has no
#' maximum); that, and estimates that diverge in phase 2, are errors too. A
#' fit whose t-ratios stay at 0.1 or above gives a warning.
#'
#' @inheritParams alaam_simulate
#' @param outcome The outcome: a 0/1 (or logical) vector, one value per node.
#' @param covariates Actor covariates: a numeric vector, matrix or data
#'   frame with one row per node, or `NULL`. Their column names name the
#'   coefficients.
#' @param burnin Sweeps of each chain before it records statistics; `NULL`
#'   for `max(10, ceiling(3 * log(n)))` for n actors.
#' @param interval Sweeps between recorded statistics, and between
#'   Robbins-Monro updates.
#' @param chains Number of chains of phases 1 and 3.
#' @param phase1,phase3 Draws of phases 1 and 3; `NULL` for phase 1 takes
#'   `max(50, 10 * parameters)`.
#' @param subphases,gain Number of subphases of phase 2 and its first gain.
#' @param rounds Largest number of refinement rounds of phase 3.
#' @param start Starting values (a vector with one value per parameter, or a
#'   previous fit); `NULL` for the logistic regression.
#' @param cluster `NULL`, a cluster from [parallel::makeCluster()] or
#'   `"future"`: where the chains of phases 1 and 3 run, split into blocks
#'   as in [alaam_simulate()] (`threads` then counts each worker's threads;
#'   the single chain of phase 2 stays in this process). The fit is
#'   identical to the one without a cluster with the same seed.
#' @param progress Whether to show a progress bar of phase 2 (only in
#'   interactive sessions).
#' @param effects `NULL` for the model above, or a one-sided formula of
#'   effects (see [alaam_stats()] for their statistics), such as
#'   `~ density + contagion + indirect + egoX(age) + alterX(age)`;
#'   covariate effects name columns of `covariates`. The parameters are named
#'   after the effects (`egoX.age`).
#' @section Missing outcomes:
#' Outcomes may be `NA` (not observed): the fit then maximises the
#' likelihood of the observed outcomes, which sums over the unobserved ones
#' (Handcock and Gile 2010): each Robbins-Monro step compares an
#' unconstrained chain with a chain that updates only the missing outcomes,
#' and the covariance of the estimates is the inverse of the difference of
#' the covariances of the two chains' statistics. Missing covariates are an
#' error.
#' @return An object of class `velto_alaam_fit`: a list with
#'   `coefficients`, `covariance` (of the estimates), `std_errors`,
#'   `t_ratios` and `overall` (the convergence t-ratios and the overall
#'   maximum convergence ratio), `converged`, `observed` (the statistics of
#'   the data), `stats` (the phase-3 statistics), `start`, the settings,
#'   `seed` and the model's data. It has `print()`, `summary()`, `coef()`,
#'   `vcov()`, `nobs()` and `plot()` methods; [alaam_gof()] checks its fit.
#' @references
#' Robins, G., Pattison, P. and Elliott, P. (2001). Network models for social
#' influence processes. Psychometrika 66, 161-189.
#'
#' Daraganova, G. and Robins, G. (2013). Autologistic actor attribute models.
#' In Lusher, D., Koskinen, J. and Robins, G. (eds.), Exponential Random Graph
#' Models for Social Networks, 102-114. Cambridge University Press.
#'
#' Snijders, T. A. B. (2002). Markov chain Monte Carlo estimation of
#' exponential random graph models. Journal of Social Structure 3(2).
#'
#' Handcock, M. S. and Gile, K. J. (2010). Modeling social networks from
#' sampled data. Annals of Applied Statistics 4, 5-25.
#'
#' Geyer, C. J. and Thompson, E. A. (1992). Constrained Monte Carlo maximum
#' likelihood for dependent data. Journal of the Royal Statistical Society B
#' 54, 657-699.
#' @examples
#' data(florentine_marriage)
#' wealth <- attr(florentine_marriage, "wealth")
#' # Does being among the richer half spread over marriage ties?
#' rich <- as.integer(wealth > stats::median(wealth))
#' fit <- alaam_fit(florentine_marriage, rich, seed = 1)
#' fit
#' summary(fit)
#' coef(fit)
#' @export
alaam_fit <- function(net, outcome, covariates = NULL, directed = NULL, burnin = NULL, interval = 2,
                      chains = 10, phase1 = NULL, subphases = 4, gain = 0.1, phase3 = 1000, rounds = 3,
                      start = NULL, seed = NULL, threads = NULL, cluster = NULL, progress = TRUE,
                      effects = NULL) {
  g <- alaam_network(net, directed)
  n <- g$n
  if (!is.null(effects) || anyNA(outcome))
    return(alaam_fit_effects(g, outcome, covariates, effects, burnin, interval, chains, phase1,
                             subphases, gain, phase3, rounds, start, seed, threads, progress, cluster))
  y <- outcome_vector(outcome, n, "outcome")
  x <- covariate_matrix(covariates, n)
  model <- alaam_model(g, y, x)
  parameters <- length(model$names)
  list2env(alaam_run_controls(n, parameters, burnin, interval, chains, phase1, phase3, subphases, gain, rounds,
                              progress), environment())
  check_estimable(model)
  theta <- if (is.null(start)) alaam_start(model) else alaam_start_values(start, model$names)
  seed <- draw_seed(seed)
  check_cluster(cluster)
  simulate <- alaam_simulator(model, seed, cluster, threads)
  result <- with_threads(threads, {
    derivative <- alaam_phase1(simulate, model, theta, phase1, chains, burnin, interval)
    # One chain: more threads would only wait for it.
    phase2 <- with_threads(1, alaam_phase2(simulate, model, theta, derivative, subphases, gain, interval,
                                           burnin, progress))
    alaam_phase3(simulate, model, phase2$theta, phase3, chains, burnin, interval, rounds)
  })
  fit <- alaam_fit_object(model, theta, result, seed,
                          settings = list(burnin = burnin, interval = interval, chains = chains, phase1 = phase1,
                                          subphases = subphases, gain = gain, phase3 = phase3,
                                          iterations = phase2$iterations, rounds = result$rounds))
  if (!fit$converged)
    warning(sprintf(paste0("the ALAAM fit has not converged: the largest convergence t-ratio is %.3f ",
                           "(should be below 0.1); refit with start = the fit and a larger 'phase3'"),
                    max(abs(fit$t_ratios))), call. = FALSE)
  fit
}

# User starting values: a previous fit or one number per parameter.
alaam_start_values <- function(start, names) {
  if (inherits(start, "velto_alaam_fit")) start <- stats::coef(start)
  start <- check_numbers(match_named(start, names, "start", what = "parameter"), "start", length(names))
  stats::setNames(start, names)
}

alaam_fit_object <- function(model, start, result, seed, settings) {
  names <- model$names
  stats <- result$stats
  covariance <- tryCatch(solve(stats::cov(stats)), error = function(e) NULL)
  problems <- unidentified_parameters(stats::setNames(as.data.frame(stats), names))
  if (is.null(covariance) || length(problems) || any(!is.finite(diag(covariance)) | diag(covariance) < 0))
    stop(not_identified_message("alaam_fit()", if (length(problems)) problems else
           "the phase-3 statistics are linearly dependent"), call. = FALSE)
  dimnames(covariance) <- list(names, names)
  structure(list(coefficients = stats::setNames(result$theta, names), covariance = covariance,
                 std_errors = stats::setNames(sqrt(diag(covariance)), names),
                 t_ratios = stats::setNames(result$convergence$t, names),
                 overall = result$convergence$overall,
                 converged = max(abs(result$convergence$t)) < 0.1,
                 observed = model$observed, stats = stats, start = start, n = model$n,
                 directed = model$directed, outcome = model$y, covariates = model$x,
                 network = model$network, settings = settings, seed = seed),
            class = "velto_alaam_fit")
}

# ---- Methods -----------------------------------------------------------------

#' @importFrom stats coef nobs vcov
#' @export
coef.velto_alaam_fit <- function(object, ...) object$coefficients

#' @export
vcov.velto_alaam_fit <- function(object, ...) object$covariance

#' @export
nobs.velto_alaam_fit <- function(object, ...) object$n

#' @export
print.velto_alaam_fit <- function(x, ...) {
  cat(sprintf("ALAAM maximum likelihood fit: %d actors (%s), %d adopters\n", x$n,
              if (x$directed) "directed" else "undirected", sum(x$outcome, na.rm = TRUE)))
  print(round(rbind(estimate = x$coefficients, `std. error` = x$std_errors), 4))
  cat(sprintf("%s: largest |convergence t-ratio| %.3f, seed %.0f\n",
              if (x$converged) "Converged" else "NOT converged", max(abs(x$t_ratios)), x$seed))
  invisible(x)
}

#' @export
summary.velto_alaam_fit <- function(object, ...) {
  z <- object$coefficients / object$std_errors
  table <- cbind(Estimate = object$coefficients, `Std. Error` = object$std_errors, `z value` = z,
                 `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)), `Conv. t` = object$t_ratios)
  structure(list(table = table, n = object$n, directed = object$directed,
                 adopters = sum(object$outcome, na.rm = TRUE), missing = sum(is.na(object$outcome)),
                 overall = object$overall, converged = object$converged, settings = object$settings,
                 seed = object$seed),
            class = "summary.velto_alaam_fit")
}

#' @export
print.summary.velto_alaam_fit <- function(x, ...) {
  cat(sprintf("ALAAM maximum likelihood fit by stochastic approximation\n%d actors (%s), %d adopters\n\n",
              x$n, if (x$directed) "directed" else "undirected", x$adopters))
  if (isTRUE(x$missing > 0))
    cat(sprintf(paste0("%d outcome(s) missing: the likelihood sums over them (conditional simulation of the ",
                       "missing outcomes beside the unconstrained chains; SEs from the difference of the ",
                       "two information matrices)\n"), x$missing))
  stats::printCoefmat(x$table[, 1:4, drop = FALSE], P.values = TRUE, has.Pvalue = TRUE)
  cat("\nConvergence t-ratios (mean of the phase-3 statistics minus observed, over their sd):\n")
  print(round(x$table[, "Conv. t"], 3))
  s <- x$settings
  cat(sprintf("Overall maximum convergence ratio %.3f; %s (all |t| %s 0.1)\n", x$overall,
              if (x$converged) "converged" else "NOT converged", if (x$converged) "<" else "not <"))
  cat(sprintf(paste0("Phase 2: %d iterations; phase 3: %d round(s) of %d draws from %d chains ",
                     "(burn-in %d sweeps, then every %d); seed %.0f\n"),
              s$iterations, s$rounds, s$chains * ceiling(s$phase3 / s$chains), s$chains, s$burnin,
              s$interval, x$seed))
  invisible(x)
}

# ---- Goodness of fit ---------------------------------------------------------

#' Goodness of fit of an ALAAM
#'
#' Simulates outcome vectors at the estimates of an [alaam_fit()] and
#' compares them with the observed outcome: the number of adopters, the
#' number of ties between adopters (`contagion`) and the exposure
#' distribution (how many actors have 0, 1, 2, ... adopters among the actors
#' they are tied to, counting in- and out-ties when directed).
#'
#' @param fit An [alaam_fit()] result, or an [alaam_bayes()] result for
#'   posterior predictive checks (one outcome vector simulated at each of
#'   `simulations` posterior draws).
#' @param simulations Number of simulated outcome vectors (independent
#'   chains of the fit's burn-in from the observed outcomes).
#' @inheritParams alaam_simulate
#' @return An object of class `velto_alaam_gof`: a list with `statistics`
#'   (`observed` and the `simulated` adopters and contagion) and `exposure`
#'   (`observed` frequencies and a simulations x values matrix `simulated`),
#'   each with the Monte Carlo `p_value` of every value and the overall
#'   `mahalanobis` test as in [ergm_gof()], and the `seed`. It has `print()`
#'   and `plot()` methods.
#' @examples
#' data(florentine_marriage)
#' wealth <- attr(florentine_marriage, "wealth")
#' fit <- alaam_fit(florentine_marriage, as.integer(wealth > stats::median(wealth)), seed = 1)
#' gof <- alaam_gof(fit, simulations = 100, seed = 2)
#' gof
#' plot(gof)
#' @export
alaam_gof <- function(fit, simulations = 200, seed = NULL, threads = NULL) {
  if (inherits(fit, "velto_alaam_bayes"))
    return(alaam_bayes_gof(fit, check_count(simulations, "simulations"), draw_seed(seed), threads))
  if (!inherits(fit, "velto_alaam_fit"))
    stop(sprintf("'fit' must be an alaam_fit() result, not %s", describe_object(fit)), call. = FALSE)
  simulations <- check_count(simulations, "simulations")
  seed <- draw_seed(seed)
  if (!is.null(fit$engine)) return(alaam_effect_gof(fit, simulations, seed, threads))
  model <- alaam_model(alaam_fit_network(fit), fit$outcome, fit$covariates)
  starts <- matrix(model$y, simulations, model$n, byrow = TRUE)
  draws <- with_threads(threads, alaam_draws(model, fit$coefficients, starts, fit$settings$burnin, 1L, 1L,
                                             seed))
  exposure <- exposure_counts(model, rbind(model$y, draws$outcomes))
  observed_stats <- model$observed[c("density", "contagion")]
  names(observed_stats) <- c("adopters", "contagion")
  simulated_stats <- draws$stats[, 1:2, drop = FALSE]
  colnames(simulated_stats) <- names(observed_stats)
  gof <- list(statistics = list(observed = observed_stats, simulated = simulated_stats),
              exposure = list(observed = exposure[1, ], simulated = exposure[-1, , drop = FALSE]),
              simulations = simulations, seed = seed)
  structure(add_gof_tests(gof), class = "velto_alaam_gof")
}

# Frequencies of each exposure 0..max for each row of outcomes: the exposure
# of actor i is the number of adopters it is tied to (both directions when
# directed), as in the model's full conditionals.
exposure_counts <- function(model, outcomes) {
  exposure <- t(apply(outcomes, 1, function(y) exposure_of(model$network, y)))
  top <- max(exposure)
  counts <- vapply(seq_len(nrow(exposure)), function(r) tabulate(exposure[r, ] + 1, nbins = top + 1),
                   numeric(top + 1))
  counts <- matrix(counts, ncol = top + 1, byrow = TRUE)
  colnames(counts) <- 0:top
  counts
}

#' @export
print.velto_alaam_gof <- function(x, ...) {
  cat(sprintf("ALAAM goodness of fit: %d simulated outcome vectors at the %s, seed %.0f\n",
              x$simulations, if (isTRUE(x$posterior)) "posterior draws" else "estimates", x$seed))
  cat("(low, high: 2.5% and 97.5% of the simulations; MC p-value: two-sided Monte Carlo p-value)\n")
  print_gof_family("statistics", x$statistics)
  print_gof_family("actors by exposure to adopters", x$exposure)
  invisible(x)
}

#' Plot the goodness of fit of an ALAAM
#'
#' Three panels: box plots of the simulated numbers of adopters, of ties
#' between adopters, and of actors with each exposure, with the observed
#' values in red. `plot()` of an [alaam_fit()] result plots [alaam_gof()] of
#' the fit with its default settings.
#'
#' @param x An [alaam_gof()] or [alaam_fit()] result.
#' @param ... Further graphical parameters passed to [graphics::boxplot()].
#' @return `x`, invisibly.
#' @examples
#' data(florentine_marriage)
#' wealth <- attr(florentine_marriage, "wealth")
#' fit <- alaam_fit(florentine_marriage, as.integer(wealth > stats::median(wealth)), seed = 1)
#' plot(alaam_gof(fit, simulations = 100, seed = 2))
#' @export
plot.velto_alaam_gof <- function(x, ...) {
  old <- graphics::par(mfrow = grDevices::n2mfrow(length(x$statistics$observed) + 1))
  on.exit(graphics::par(old))
  observed <- x$statistics$observed
  for (statistic in names(observed)) {
    s <- x$statistics$simulated[, statistic]
    graphics::boxplot(s, col = "grey90", main = statistic, ylab = statistic,
                      ylim = range(c(s, observed[[statistic]])), ...)
    graphics::points(1, observed[[statistic]], col = "red", pch = 19, cex = 1.5)
  }
  s <- x$exposure$simulated
  observed <- x$exposure$observed
  graphics::boxplot(s, names = colnames(s), xlab = "exposure (adopters tied to)", ylab = "actors",
                    col = "grey90", main = "exposure distribution", ylim = range(c(0, s, observed)), ...)
  graphics::lines(seq_along(observed), observed, col = "red", lwd = 2)
  graphics::points(seq_along(observed), observed, col = "red", pch = 19)
  graphics::legend("topright", legend = c("observed", "simulated"), col = c("red", "black"),
                   pt.bg = c("red", "grey90"), lwd = c(2, NA), pch = c(19, 22), pt.cex = c(1, 2), bty = "n")
  invisible(x)
}

#' @rdname plot.velto_alaam_gof
#' @export
plot.velto_alaam_fit <- function(x, ...) {
  plot(alaam_gof(x), ...)
  invisible(x)
}

# The run controls of an ALAAM fit, checked; `parameters` sets the defaults
# and the smallest phase 3 that identifies them.
alaam_run_controls <- function(n, parameters, burnin, interval, chains, phase1, phase3, subphases, gain, rounds,
                               progress) {
  gain <- check_number(gain, "gain")
  if (gain <= 0) stop("'gain' must be a positive number", call. = FALSE)
  list(burnin = if (is.null(burnin)) alaam_burnin(n) else check_count(burnin, "burnin"),
       interval = check_count(interval, "interval"), chains = check_count(chains, "chains"),
       phase1 = if (is.null(phase1)) max(50L, 10L * parameters) else check_count(phase1, "phase1", min = 2),
       phase3 = check_count(phase3, "phase3", min = 2 * parameters),
       subphases = check_count(subphases, "subphases"), gain = gain, rounds = check_count(rounds, "rounds"),
       progress = check_flag(progress, "progress"))
}
