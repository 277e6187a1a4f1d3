# Bayesian estimation of ALAAMs by the approximate exchange algorithm, the
# draws as coda-compatible chains, and their summary and plots.

#' Bayesian estimation of an ALAAM
#'
#' Draws from the posterior distribution of the parameters of an
#' auto-logistic actor attribute model by the approximate exchange algorithm
#' of Koskinen and Daraganova (2022), the exchange algorithm of Murray,
#' Ghahramani and MacKay (2006) with the auxiliary outcome drawn by Gibbs
#' sampling. Each iteration proposes parameters theta' from a normal random
#' walk, draws an auxiliary outcome y' at theta' by `aux_sweeps` Gibbs sweeps
#' from the current outcome, and accepts theta' with probability
#' `min(1, exp((theta' - theta)' (s(y) - s(y'))) prior(theta') / prior(theta))`,
#' which cancels the intractable normalising constants. Unobserved outcomes
#' (`NA`) are imputed within the chain: before each proposal they are
#' updated by a Gibbs sweep given the current parameters (data augmentation),
#' so that the draws come from the posterior given the observed outcomes.
#' The posterior exists also where the maximum likelihood estimates do not
#' (for example when the covariates separate adopters from non-adopters).
#'
#' The proposal is tuned in two warm-up stages whose draws are discarded:
#' first from the covariance of the statistics at the logistic-regression
#' start (an approximation of the posterior covariance), then from the
#' covariance of the first stage's draws, scaled by `2.38^2 / K` for K
#' parameters. Chains run in parallel on the worker threads, each with its
#' own random stream, so the draws are identical for any thread count.
#'
#' @inheritParams alaam_fit
#' @param effects `NULL` for density, contagion and one ego effect per
#'   covariate (the model of [alaam_fit()]), or a formula of effects (see
#'   [alaam_stats()]).
#' @param prior_mean,prior_sd Means and standard deviations of independent
#'   normal priors: one number for every parameter, or one per parameter
#'   (named or in order).
#' @param chains Number of chains.
#' @param iterations Draws kept per chain.
#' @param warmup Iterations per chain of each of the two tuning stages.
#' @param aux_sweeps Gibbs sweeps of each auxiliary outcome; `NULL` for
#'   `max(30, ceiling(5 * log(n)))`. The auxiliary outcome is only
#'   approximately a draw at theta'; on enumerable cases 10 sweeps left a bias
#'   of about 0.1 posterior standard deviations that 30 or more remove.
#' @param thin Keep every `thin`-th draw.
#' @return An object of class `velto_alaam_bayes`: a list with `draws` (a
#'   `coda` `mcmc.list`, one `mcmc` matrix per chain), `acceptance` (the
#'   share of accepted proposals per chain), `proposal` (the proposal
#'   covariance), `missing` (the number of unobserved outcomes), the model's
#'   data and the settings and `seed`. It has `print()`, `summary()`
#'   (posterior means, standard deviations, quantiles, effective sample
#'   sizes and R-hat), `coef()` (posterior means), `vcov()`, `as.matrix()`
#'   and `plot()` (traces and densities) methods; [alaam_gof()] checks its
#'   posterior predictive fit.
#' @references
#' Koskinen, J. and Daraganova, G. (2022). Bayesian analysis of social
#' influence. Journal of the Royal Statistical Society A 185, 1855-1881.
#'
#' Murray, I., Ghahramani, Z. and MacKay, D. J. C. (2006). MCMC for
#' doubly-intractable distributions. Proceedings of the 22nd Conference on
#' Uncertainty in Artificial Intelligence, 359-366.
#'
#' Gelman, A. and Rubin, D. B. (1992). Inference from iterative simulation
#' using multiple sequences. Statistical Science 7, 457-472.
#' @examples
#' data(florentine_marriage)
#' wealth <- attr(florentine_marriage, "wealth")
#' rich <- as.integer(wealth > stats::median(wealth))
#' rich[c(3, 9)] <- NA   # two families' outcomes unknown
#' post <- alaam_bayes(florentine_marriage, rich, ~ density + contagion + activity,
#'                     prior_sd = 5, iterations = 500, seed = 1)
#' summary(post)
#' plot(post)
#' @export
alaam_bayes <- function(net, outcome, effects = NULL, covariates = NULL, prior_mean = 0, prior_sd = 10,
                        directed = NULL, chains = 4, iterations = 2500, warmup = 500, aux_sweeps = NULL,
                        thin = 1, seed = NULL, threads = NULL) {
  g <- alaam_network(net, directed)
  directed <- g$directed
  n <- g$n
  check_covariates_observed(covariates, g$names)
  y <- outcome_with_missing(outcome, n, "outcome")
  x <- covariate_matrix(covariates, n)
  spec <- if (is.null(effects)) alaam_default_effects(x, n) else alaam_effects_model(effects, x, directed, n)
  model <- alaam_effect_model(g, y, x, spec)
  k <- length(model$names)
  prior_mean <- prior_values(prior_mean, "prior_mean", model$names)
  prior_sd <- prior_values(prior_sd, "prior_sd", model$names)
  if (any(prior_sd <= 0)) stop("'prior_sd' must be positive", call. = FALSE)
  chains <- check_count(chains, "chains")
  iterations <- check_count(iterations, "iterations")
  warmup <- check_count(warmup, "warmup", min = 10)
  thin <- check_count(thin, "thin")
  aux_sweeps <- if (is.null(aux_sweeps)) max(30L, as.integer(ceiling(5 * log(n)))) else
    check_count(aux_sweeps, "aux_sweeps")
  if (as.double(iterations) * thin > .Machine$integer.max)
    stop("'iterations' times 'thin' must be below 2^31", call. = FALSE)
  if (all(model$missing)) stop("'outcome' has no observed value", call. = FALSE)
  seed <- draw_seed(seed)
  theta0 <- bayes_start(model)

  run <- function(theta, proposal, count, stage, starts) {
    chol <- t(chol(proposal))
    res <- .Call(routine("velto_alaam_exchange_"), alaam_ties(model$network), model$n, as.integer(model$directed),
                 model$codes, as.vector(model$effect_covariates), as.integer(t(starts)),
                 as.integer(model$missing), prior_mean, prior_sd, as.vector(t(chol)), as.vector(t(theta)),
                 chains, as.integer(count), aux_sweeps, call_seed(seed, stage))
    list(draws = array(res$draws, c(k, count, chains)), accepted = res$accepted / count,
         outcomes = matrix(res$y_ends, chains, n, byrow = TRUE))
  }
  result <- with_threads(threads, {
    # Stage 1: proposal from the statistics' covariance at the start.
    stats <- alaam_effect_draws(model, theta0, matrix(model$y, chains, n, byrow = TRUE), aux_sweeps, 1L,
                                ceiling(max(100, 20 * k) / chains), call_seed(seed, 1))$stats
    precision <- stats::cov(stats) + diag(1 / prior_sd^2, k)
    proposal <- scaled_proposal(tryCatch(solve(precision), error = function(e) diag(0.01, k)), k, 0.5)
    starts <- matrix(model$y, chains, n, byrow = TRUE)
    first <- run(matrix(theta0, chains, k, byrow = TRUE), proposal, warmup, 2, starts)
    # Stage 2: proposal from the first stage's draws (their second half).
    kept <- first$draws[, seq(ceiling(warmup / 2), warmup), , drop = FALSE]
    pooled <- matrix(aperm(kept, c(2, 3, 1)), ncol = k)
    if (all(apply(pooled, 2, stats::var) > 0)) proposal <- scaled_proposal(stats::cov(pooled), k, 1)
    second <- run(last_draws(first$draws, chains, k), proposal, warmup, 3, first$outcomes)
    main <- run(last_draws(second$draws, chains, k), proposal, iterations * thin, 4, second$outcomes)
    list(main = main, proposal = proposal)
  })
  keep <- seq(thin, iterations * thin, by = thin)
  draws <- lapply(seq_len(chains), function(c) {
    values <- matrix(t(result$main$draws[, keep, c]), length(keep), k, dimnames = list(NULL, model$names))
    structure(values, mcpar = c(1, length(keep), 1), class = "mcmc")
  })
  structure(list(draws = structure(draws, class = "mcmc.list"), acceptance = result$main$accepted,
                 proposal = stats::setNames(result$proposal, NULL), names = model$names,
                 prior = list(mean = prior_mean, sd = prior_sd), missing = sum(model$missing),
                 n = n, directed = directed, outcome = y, covariates = x, network = g,
                 engine = list(codes = model$codes, effect_covariates = model$effect_covariates),
                 effects = effects, observed = model$observed,
                 settings = list(chains = chains, iterations = iterations, warmup = warmup, thin = thin,
                                 aux_sweeps = aux_sweeps, burnin = aux_sweeps),
                 seed = seed),
            class = "velto_alaam_bayes")
}

# Starting values: those of alaam_fit(), or where the maximum likelihood
# estimates do not exist (the prior keeps the posterior proper) the share of
# adopters as the density and 0 for the other parameters.
bayes_start <- function(model) {
  tryCatch(alaam_effect_start(model), error = function(e) {
    if (!startsWith(conditionMessage(e), "the ALAAM estimates do not exist")) stop(e)
    share <- (sum(model$y[!model$missing]) + 0.5) / (sum(!model$missing) + 1)
    stats::setNames(ifelse(model$codes == 0L, stats::qlogis(share), 0), model$names)
  })
}

# The last draw of each chain of a K x iterations x chains array, chains x K.
last_draws <- function(draws, chains, k) {
  matrix(draws[, dim(draws)[2], ], chains, k, byrow = TRUE)
}

# A random-walk proposal covariance from an estimate of the posterior
# covariance (Roberts, Gelman and Gilks 1997's 2.38^2 / K), times `shrink`.
scaled_proposal <- function(covariance, k, shrink) {
  covariance <- (covariance + t(covariance)) / 2
  shrink * 2.38^2 / k * covariance
}

# One prior value per parameter from one number or a vector (named or in
# order).
prior_values <- function(values, arg, names) {
  if (length(values) == 1 && is.null(names(values))) values <- rep(values, length(names))
  if (!is.null(names(values))) values <- match_named(values, names, arg, what = "parameter")
  check_numbers(unname(values), arg, length(names))
}

# ---- Diagnostics ---------------------------------------------------------------

# Effective sample size of each column over the chains: per chain n / (1 +
# 2 sum of the autocorrelations), summed until the first pair of
# autocorrelations whose sum is negative (Geyer 1992's initial positive
# sequence).
effective_sizes <- function(chains) {
  k <- ncol(chains[[1]])
  vapply(seq_len(k), function(j) {
    sum(vapply(chains, function(chain) {
      x <- chain[, j]
      n <- length(x)
      if (n < 4 || stats::var(x) == 0) return(0)
      rho <- stats::acf(x, lag.max = min(n - 1, 2000), plot = FALSE, demean = TRUE)$acf[-1]
      tau <- 1
      for (lag in seq(1, length(rho) - 1, by = 2)) {
        pair <- rho[lag] + rho[lag + 1]
        if (pair < 0) break
        tau <- tau + 2 * pair
      }
      n / tau
    }, numeric(1)))
  }, numeric(1))
}

# Potential scale reduction factor of each column (Gelman and Rubin 1992),
# NA for a single chain.
rhat <- function(chains) {
  if (length(chains) < 2) return(rep(NA_real_, ncol(chains[[1]])))
  n <- nrow(chains[[1]])
  vapply(seq_len(ncol(chains[[1]])), function(j) {
    columns <- vapply(chains, function(chain) chain[, j], numeric(n))
    within <- mean(apply(columns, 2, stats::var))
    between <- n * stats::var(colMeans(columns))
    sqrt(((n - 1) / n * within + between / n) / within)
  }, numeric(1))
}

# ---- Methods -------------------------------------------------------------------

#' @export
as.matrix.velto_alaam_bayes <- function(x, ...) {
  do.call(rbind, lapply(x$draws, unclass_mcmc))
}

unclass_mcmc <- function(chain) {
  attr(chain, "mcpar") <- NULL
  unclass(chain)
}

#' @export
coef.velto_alaam_bayes <- function(object, ...) colMeans(as.matrix(object))

#' @export
vcov.velto_alaam_bayes <- function(object, ...) stats::cov(as.matrix(object))

#' @export
nobs.velto_alaam_bayes <- function(object, ...) object$n

#' @export
print.velto_alaam_bayes <- function(x, ...) {
  draws <- as.matrix(x)
  cat(sprintf("ALAAM posterior by the approximate exchange algorithm: %d actors (%s), %d chains x %d draws\n",
              x$n, if (x$directed) "directed" else "undirected", x$settings$chains, x$settings$iterations))
  print(round(rbind(mean = colMeans(draws), sd = apply(draws, 2, stats::sd)), 4))
  invisible(x)
}

#' @export
summary.velto_alaam_bayes <- function(object, ...) {
  draws <- as.matrix(object)
  chains <- lapply(object$draws, unclass_mcmc)
  table <- cbind(Mean = colMeans(draws), SD = apply(draws, 2, stats::sd),
                 t(apply(draws, 2, stats::quantile, c(0.025, 0.5, 0.975))),
                 ESS = effective_sizes(chains), Rhat = rhat(chains))
  rownames(table) <- object$names
  structure(list(table = table, acceptance = object$acceptance, missing = object$missing, n = object$n,
                 directed = object$directed, adopters = sum(object$outcome, na.rm = TRUE),
                 prior = object$prior, settings = object$settings, seed = object$seed),
            class = "summary.velto_alaam_bayes")
}

#' @export
print.summary.velto_alaam_bayes <- function(x, ...) {
  s <- x$settings
  cat(sprintf("ALAAM posterior by the approximate exchange algorithm\n%d actors (%s), %d adopters\n",
              x$n, if (x$directed) "directed" else "undirected", x$adopters))
  if (x$missing > 0)
    cat(sprintf("%d outcome(s) missing: imputed within the chains (a Gibbs sweep given the parameters before each proposal)\n",
                x$missing))
  cat(sprintf("%d chains x %d draws (thinned by %d) after 2 x %d warm-up iterations; %d Gibbs sweeps per auxiliary outcome\n\n",
              s$chains, s$iterations, s$thin, s$warmup, s$aux_sweeps))
  print(round(x$table, 4))
  cat(sprintf("\nPriors: normal (mean, sd) %s\nAcceptance rate per chain: %s; seed %.0f\n",
              paste(sprintf("(%g, %g)", x$prior$mean, x$prior$sd), collapse = " "),
              paste(sprintf("%.2f", x$acceptance), collapse = ", "), x$seed))
  invisible(x)
}

#' Plot the draws of an ALAAM posterior
#'
#' For each parameter, the trace of every chain and the density of the
#' pooled draws with the posterior mean marked.
#'
#' @param x An [alaam_bayes()] result.
#' @param ... Further graphical parameters passed to [graphics::plot()].
#' @return `x`, invisibly.
#' @export
plot.velto_alaam_bayes <- function(x, ...) {
  k <- length(x$names)
  old <- graphics::par(mfrow = c(k, 2), mar = c(3, 4, 2, 1))
  on.exit(graphics::par(old))
  chains <- lapply(x$draws, unclass_mcmc)
  colours <- grDevices::hcl.colors(length(chains), "Dark 3")
  for (j in seq_len(k)) {
    values <- vapply(chains, function(chain) chain[, j], numeric(nrow(chains[[1]])))
    graphics::matplot(values, type = "l", lty = 1, col = colours, xlab = "draw", ylab = x$names[j],
                      main = paste("Trace of", x$names[j]), ...)
    density <- stats::density(values)
    graphics::plot(density, main = paste("Density of", x$names[j]), xlab = x$names[j], ...)
    graphics::abline(v = mean(values), col = "red")
  }
  invisible(x)
}

# Posterior predictive goodness of fit: one outcome vector simulated at each
# of `simulations` posterior draws (evenly spaced over the pooled chains),
# compared with the observed statistics and exposure distribution (missing
# outcomes as imputed at the end of the first chain).
alaam_bayes_gof <- function(fit, simulations, seed, threads) {
  model <- alaam_effect_model(alaam_fit_network(fit), fit$outcome, fit$covariates,
                              list(codes = fit$engine$codes, covariates = fit$engine$effect_covariates,
                                   names = fit$names))
  draws <- as.matrix(fit)
  rows <- unique(round(seq(1, nrow(draws), length.out = simulations)))
  start <- rbind(model$y)
  simulated <- with_threads(threads, lapply(seq_along(rows), function(r)
    alaam_effect_draws(model, draws[rows[r], ], start, fit$settings$aux_sweeps, 1L, 1L, call_seed(seed, r))))
  outcomes <- do.call(rbind, lapply(simulated, `[[`, "outcomes"))
  stats <- do.call(rbind, lapply(simulated, `[[`, "stats"))
  observed_y <- model$y
  if (any(model$missing))
    observed_y[model$missing] <- alaam_effect_draws(model, colMeans(draws), start, fit$settings$aux_sweeps,
                                                    1L, 1L, call_seed(seed, 0), free = model$missing)$outcomes[1, model$missing]
  observed <- alaam_effect_stats(model, observed_y)$stats
  exposure <- exposure_counts(model, rbind(observed_y, outcomes))
  gof <- list(statistics = list(observed = observed, simulated = stats),
              exposure = list(observed = exposure[1, ], simulated = exposure[-1, , drop = FALSE]),
              simulations = length(rows), posterior = TRUE, seed = seed)
  structure(add_gof_tests(gof), class = "velto_alaam_gof")
}
