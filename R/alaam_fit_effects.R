# alaam_fit() with a chosen set of effects and with unobserved outcomes: the
# phases of alaam_fit.R on the effects engine, and for missing outcomes the
# phases that compare unconstrained chains with chains that update only the
# missing outcomes (Handcock and Gile 2010, as for ERGMs with missing dyads).

# An outcome vector of 0, 1 and NA (unobserved), as integers.
outcome_with_missing <- function(y, n, arg) {
  if (is.logical(y)) y <- as.integer(y)
  if (!(is.numeric(y) || all(is.na(y))) || is.matrix(y) || length(y) != n)
    stop(sprintf("'%s' must be a 0/1 vector with one value per node (%d)", arg, n), call. = FALSE)
  if (any(!is.na(y) & y != 0 & y != 1))
    stop(sprintf("'%s' must contain only 0, 1 and NA (not observed)", arg), call. = FALSE)
  as.integer(y)
}

# Missing covariate values: an error naming the actors.
check_covariates_observed <- function(covariates, names) {
  if (is.null(covariates)) return(invisible())
  values <- if (is.data.frame(covariates)) as.matrix(covariates) else covariates
  rows <- if (is.matrix(values)) which(rowSums(is.na(values)) > 0) else which(is.na(values))
  if (length(rows) == 0) return(invisible())
  labels <- if (!is.null(names)) names[rows] else as.character(rows)
  stop(sprintf(paste0("'covariates' has missing (NA) values for %d actor(s): %s; ALAAM covariates must be ",
                      "observed for every actor (impute them, or remove those actors from the network)"),
               length(rows), paste(utils::head(labels, 20), collapse = ", ")), call. = FALSE)
}

# The fit of alaam_fit() when `effects` is given or outcomes are missing.
alaam_fit_effects <- function(g, outcome, covariates, effects, burnin, interval, chains, phase1,
                              subphases, gain, phase3, rounds, start, seed, threads, progress, cluster) {
  if (!is.null(cluster))
    stop("'cluster' is not available with 'effects' or missing outcomes; the chains run on this ",
         "machine's threads", call. = FALSE)
  n <- g$n
  check_covariates_observed(covariates, g$names)
  y <- outcome_with_missing(outcome, n, "outcome")
  x <- covariate_matrix(covariates, n)
  spec <- if (is.null(effects)) alaam_default_effects(x, n) else alaam_effects_model(effects, x, g$directed, n)
  model <- alaam_effect_model(g, y, x, spec)
  parameters <- length(model$names)
  list2env(alaam_run_controls(n, parameters, burnin, interval, chains, phase1, phase3, subphases, gain, rounds,
                              progress), environment())
  alaam_effect_estimable(model)
  theta <- if (is.null(start)) alaam_effect_start(model) else alaam_start_values(start, model$names)
  seed <- draw_seed(seed)
  simulate <- alaam_effect_simulator(model, seed)
  missing <- any(model$missing)
  result <- with_threads(threads, {
    derivative <- alaam_phase1(simulate, model, theta, phase1, chains, burnin, interval)
    if (missing) {
      phase2 <- with_threads(1, alaam_missing_phase2(simulate, model, theta, derivative, subphases, gain,
                                                     interval, burnin, progress))
      alaam_missing_phase3(simulate, model, phase2$theta, phase3, chains, burnin, interval, rounds)
    } else {
      phase2 <- with_threads(1, alaam_phase2(simulate, model, theta, derivative, subphases, gain, interval,
                                             burnin, progress))
      alaam_phase3(simulate, model, phase2$theta, phase3, chains, burnin, interval, rounds)
    }
  })
  settings <- list(burnin = burnin, interval = interval, chains = chains, phase1 = phase1, subphases = subphases,
                   gain = gain, phase3 = phase3, iterations = phase2$iterations, rounds = result$rounds)
  fit <- if (missing) alaam_missing_fit_object(model, theta, result, seed, settings) else
    alaam_fit_object(model, theta, result, seed, settings)
  fit$effects <- effects
  fit$engine <- list(codes = model$codes, effect_covariates = model$effect_covariates)
  fit$missing <- model$missing
  if (missing) fit$outcome <- y
  if (!fit$converged)
    warning(sprintf(paste0("the ALAAM fit has not converged: the largest convergence t-ratio is %.3f ",
                           "(should be below 0.1); refit with start = the fit and a larger 'phase3'"),
                    max(abs(fit$t_ratios))), call. = FALSE)
  fit
}

# ---- Phases with missing outcomes ----------------------------------------------

# The score of the likelihood of the observed outcomes is E[s | observed] -
# E[s]: the deviation of each Robbins-Monro step is the statistic of an
# unconstrained chain minus that of a chain that updates only the missing
# outcomes, both moved `interval` sweeps per iteration.
alaam_missing_phase2 <- function(simulate, model, theta, derivative, subphases, gain, interval, burnin,
                                 progress) {
  free <- model$missing
  y <- simulate(theta, rbind(model$y), burnin, 1L, 1L)$outcomes
  completed <- simulate(theta, rbind(model$y), burnin, 1L, 1L, free = free)$outcomes
  deviate <- function(theta) {
    draw <- simulate(theta, y, 0L, interval, 1L)
    target <- simulate(theta, completed, 0L, interval, 1L, free = free)
    y <<- draw$outcomes
    completed <<- target$outcomes
    draw$stats[1, ] - target$stats[1, ]
  }
  alaam_robbins_monro(theta, derivative, subphases, gain, deviate, progress)
}

# Newton steps on the importance-sampling approximation of the log-likelihood
# ratio of the observed outcomes, log mean_c exp(d's_c) - log mean_u exp(d's_u),
# from an unconstrained sample `stats` and a conditional sample `given`.
missing_newton <- function(stats, given, iterations = 20) {
  center <- colMeans(stats)
  u <- sweep(stats, 2, center)
  c <- sweep(given, 2, center)
  delta <- numeric(ncol(stats))
  moments <- function(s, delta) {
    w <- importance_weights(s, delta)
    mean <- colSums(w * s)
    list(mean = mean, covariance = crossprod(sweep(s, 2, mean) * sqrt(w)), effective = 1 / sum(w^2))
  }
  for (iteration in seq_len(iterations)) {
    mu <- moments(u, delta)
    mc <- moments(c, delta)
    step <- tryCatch(solve(mu$covariance - mc$covariance, mc$mean - mu$mean), error = function(e) NULL)
    if (is.null(step)) break
    for (halving in 1:10) {
      if (1 / sum(importance_weights(u, delta + step)^2) >= 0.5 * nrow(u)) break
      step <- step / 2
    }
    delta <- delta + step
    if (max(abs(step * apply(stats, 2, stats::sd))) < 1e-6) break
  }
  delta
}

# Phase 3: unconstrained and conditional samples at the estimate; the
# covariance of the estimates is the inverse of the difference of their
# covariances (the information of the observed outcomes), the convergence
# t-ratios compare their means.
alaam_missing_phase3 <- function(simulate, model, theta, draws, chains, burnin, interval, rounds) {
  starts <- matrix(model$y, chains, model$n, byrow = TRUE)
  samples <- ceiling(draws / chains)
  sample <- function(theta) {
    stats <- check_varies(simulate(theta, starts, burnin, interval, samples)$stats)
    list(stats = stats, conditional = simulate(theta, starts, burnin, interval, samples, free = model$missing)$stats)
  }
  result <- sa_refine(theta, sample, function(draws) missing_newton(draws$stats, draws$conditional),
                      function(draws) sa_convergence(draws$stats, colMeans(draws$conditional)), rounds)
  list(theta = result$theta, stats = result$draws$stats, conditional = result$draws$conditional,
       convergence = result$convergence, rounds = result$rounds)
}

alaam_missing_fit_object <- function(model, start, result, seed, settings) {
  names <- model$names
  information <- stats::cov(result$stats) - stats::cov(result$conditional)
  covariance <- tryCatch(solve(information), error = function(e) NULL)
  if (is.null(covariance) || any(diag(covariance) <= 0))
    stop("the information of the observed outcomes is singular, so the estimates have no standard errors; ",
         "too few outcomes are observed for this model", call. = FALSE)
  dimnames(covariance) <- list(names, names)
  converged <- max(abs(result$convergence$t)) < 0.1
  structure(list(coefficients = stats::setNames(result$theta, names), covariance = covariance,
                 std_errors = stats::setNames(sqrt(diag(covariance)), names),
                 t_ratios = stats::setNames(result$convergence$t, names), overall = result$convergence$overall,
                 converged = converged, observed = colMeans(result$conditional), stats = result$stats,
                 start = start, n = model$n, directed = model$directed, outcome = model$y,
                 covariates = model$x, network = model$network, settings = settings, seed = seed),
            class = "velto_alaam_fit")
}

# alaam_gof() of a fit with chosen effects or missing outcomes: every
# statistic of the model, and the exposure distribution (the missing
# outcomes of the observed side drawn once from their conditional
# distribution at the estimates).
alaam_effect_gof <- function(fit, simulations, seed, threads) {
  model <- alaam_fit_effect_model(fit)
  theta <- fit$coefficients
  starts <- matrix(model$y, simulations, model$n, byrow = TRUE)
  draws <- with_threads(threads, alaam_effect_draws(model, theta, starts, fit$settings$burnin, 1L, 1L, seed))
  observed_y <- model$y
  observed <- model$observed
  if (any(model$missing)) {
    completed <- alaam_effect_draws(model, theta, rbind(model$y), fit$settings$burnin, 1L, 1L,
                                    call_seed(seed, 1), free = model$missing)
    observed_y <- completed$outcomes[1, ]
    observed <- fit$observed
  }
  exposure <- exposure_counts(model, rbind(observed_y, draws$outcomes))
  structure(list(statistics = list(observed = observed, simulated = draws$stats),
                 exposure = list(observed = exposure[1, ], simulated = exposure[-1, , drop = FALSE]),
                 simulations = simulations, seed = seed),
            class = "velto_alaam_gof")
}
