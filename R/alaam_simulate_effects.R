# Simulation of ALAAMs with a chosen set of effects: alaam_simulate(effects =)
# and simulate() of fits, on the effects engine.

# The parameters of an effects model from `coef`: one value per effect, in
# the order of the formula or named as the fit names them (egoX.age); a
# velto_alaam_fit gives its estimates.
alaam_effect_parameters <- function(coef, names) {
  if (inherits(coef, "velto_alaam_fit") || inherits(coef, "velto_alaam_bayes")) coef <- stats::coef(coef)
  if (is.null(coef))
    stop(sprintf("'coef' must give one value per effect (%s)", paste(names, collapse = ", ")), call. = FALSE)
  values <- check_numbers(match_named(coef, names, "coef", what = "parameter"), "coef", length(names))
  stats::setNames(values, names)
}

# alaam_simulate() with `effects`: `chains` Gibbs chains of `sweeps` sweeps
# from y0, with the statistics of the effects at their ends and those of y0.
alaam_simulate_effects <- function(g, effects, coef, x, y0, chains, sweeps, seed, threads) {
  n <- g$n
  spec <- alaam_effects_model(effects, x, g$directed, n)
  model <- alaam_effect_model(g, y0, x, spec)
  theta <- alaam_effect_parameters(coef, model$names)
  starts <- matrix(model$y, chains, n, byrow = TRUE)
  draws <- if (sweeps == 0) {
    list(outcomes = starts, stats = matrix(model$observed, chains, length(theta), byrow = TRUE,
                                           dimnames = list(NULL, model$names)))
  } else {
    with_threads(threads, alaam_effect_draws(model, theta, starts, sweeps - 1L, 1L, 1L, seed))
  }
  outcomes <- draws$outcomes
  storage.mode(outcomes) <- "integer"
  dimnames(outcomes) <- list(NULL, g$names)
  list(outcomes = outcomes, stats = draws$stats, theta = theta, observed = model$observed)
}

# The effects model of an alaam_fit() result fitted with `effects` or with
# missing outcomes (the fit keeps the engine codes and covariates).
alaam_fit_effect_model <- function(fit) {
  alaam_effect_model(alaam_fit_network(fit), fit$outcome, fit$covariates,
                     list(codes = fit$engine$codes, covariates = fit$engine$effect_covariates,
                          names = names(fit$coefficients)))
}

# simulate() of such a fit: independent chains of the fit's burn-in from the
# observed outcomes (unobserved ones start at 0).
alaam_fit_effect_draws <- function(fit, nsim, seed, threads) {
  model <- alaam_fit_effect_model(fit)
  starts <- matrix(model$y, nsim, model$n, byrow = TRUE)
  with_threads(threads, alaam_effect_draws(model, fit$coefficients, starts, fit$settings$burnin, 1L, 1L, seed))
}
