# Methods shared by the fit objects: model comparison of ERGM fits,
# simulation from an ALAAM fit, and tidy()/glance() tables for the broom
# generics (registered when the generics package is loaded).

# ---- Analysis of deviance ------------------------------------------------------

#' Analysis of deviance of ERGM fits
#'
#' Compares nested [ergm_fit()] results of the same network by their
#' log-likelihoods (bridge sampling, see [logLik.velto_ergm()]), as statnet's
#' `anova.ergm()` does: one fit is compared with the null model of all
#' parameters zero (every network equally likely), several fits with each
#' other in the order given. The deviance difference of two nested models is
#' referred to the chi-squared distribution with the difference of their
#' numbers of parameters as degrees of freedom. Since the log-likelihoods are
#' Monte Carlo estimates, the table gives their Monte Carlo standard errors
#' (`MC s.e.`, of the residual deviance and of each difference); a difference
#' that is not large against its error is no evidence either way.
#'
#' @param object An [ergm_fit()] result.
#' @param ... Further [ergm_fit()] results of the same network.
#' @return An `anova` table (a data frame) with `Resid. Df` (dyads minus
#'   parameters), `Resid. Dev` (minus twice the log-likelihood), its `MC s.e.`,
#'   the `Df` and `Deviance` of each comparison, the difference's `MC s.e.`
#'   and `Pr(>Chi)`.
#' @examples
#' data(florentine_marriage)
#' small <- ergm_fit(florentine_marriage ~ edges, seed = 1)
#' large <- ergm_fit(florentine_marriage ~ edges + gwesp(0.5), seed = 1)
#' anova(small, large)
#' @importFrom stats anova
#' @export
anova.velto_ergm <- function(object, ...) {
  fits <- c(list(object), list(...))
  for (i in seq_along(fits)[-1])
    if (!inherits(fits[[i]], "velto_ergm"))
      stop(sprintf("argument %d of anova() must be an ergm_fit() result, not %s", i, describe_object(fits[[i]])),
           call. = FALSE)
  same_network <- vapply(fits, function(f) f$directed == object$directed &&
                           identical(f$model$matrix != 0, object$model$matrix != 0), logical(1))
  if (!all(same_network))
    stop("the fits compared by anova() must be of the same network", call. = FALSE)
  labels <- lapply(fits, function(f) names(coef(f)))
  nested <- vapply(seq_along(fits)[-1], function(i) {
    small <- labels[[i - 1]]
    large <- labels[[i]]
    all(small %in% large) || all(large %in% small)
  }, logical(1))
  if (!all(nested))
    warning("some fits compared by anova() are not nested (their terms differ); the chi-squared p-values do not apply",
            call. = FALSE)
  logliks <- lapply(fits, stats::logLik)
  ll <- vapply(logliks, as.numeric, numeric(1))
  se <- vapply(logliks, function(l) attr(l, "mc_se"), numeric(1))
  k <- vapply(fits, function(f) length(coef(f)), numeric(1))
  names <- vapply(fits, function(f) paste(deparse(f$formula), collapse = " "), character(1))
  if (length(fits) == 1) {
    ll <- c(-object$dyads * log(2), ll)
    se <- c(0, se)
    k <- c(0, k)
    names <- c("NULL (all parameters 0)", names)
  }
  deviance <- -2 * ll
  df <- c(NA, diff(k))
  change <- c(NA, -diff(deviance))
  change_se <- c(NA, 2 * sqrt(se[-1]^2 + se[-length(se)]^2))
  p <- ifelse(!is.na(df) & df != 0, stats::pchisq(abs(change), abs(df), lower.tail = FALSE), NA)
  table <- data.frame(`Resid. Df` = object$dyads - k, `Resid. Dev` = deviance, `MC s.e.` = 2 * se,
                      Df = df, Deviance = change, `MC s.e. ` = change_se, `Pr(>Chi)` = p,
                      check.names = FALSE, row.names = paste("Model", seq_along(k)))
  heading <- c("Analysis of deviance of ERGM fits (log-likelihoods by bridge sampling)\n",
               paste0("Model ", seq_along(names), ": ", names, collapse = "\n"))
  structure(table, heading = heading, class = c("anova", "data.frame"))
}

# ---- Pseudo-likelihood fits ---------------------------------------------------

#' @export
vcov.velto_mple <- function(object, ...) {
  covariance <- suppressWarnings(stats::vcov(object$glm))
  dimnames(covariance) <- list(names(object$coefficients), names(object$coefficients))
  covariance
}

#' @export
nobs.velto_mple <- function(object, ...) object$dyads

# ---- Simulation from an ALAAM fit ----------------------------------------------

#' Simulate outcomes from a fitted ALAAM
#'
#' Draws outcome vectors from the model at the estimates of an
#' [alaam_fit()] (with its `effects`, when it has them): independent Gibbs
#' chains started at the observed outcomes (unobserved ones at 0), each run
#' for the fit's burn-in, as [alaam_gof()] does.
#'
#' @param object An [alaam_fit()] result.
#' @param nsim Number of outcome vectors.
#' @param seed `NULL` or a whole number; see [draw_seed()].
#' @param threads Worker threads, `NULL` for [velto_threads()].
#' @param ... Unused.
#' @return An `nsim` x actors 0/1 matrix, one simulated outcome vector per
#'   row, the columns named as the network's nodes.
#' @examples
#' data(florentine_marriage)
#' wealth <- attr(florentine_marriage, "wealth")
#' fit <- alaam_fit(florentine_marriage, as.integer(wealth > stats::median(wealth)), seed = 1)
#' rowSums(simulate(fit, nsim = 5, seed = 2))
#' @export
simulate.velto_alaam_fit <- function(object, nsim = 1, seed = NULL, threads = NULL, ...) {
  nsim <- check_count(nsim, "nsim")
  seed <- draw_seed(seed)
  draws <- if (!is.null(object$engine)) alaam_fit_effect_draws(object, nsim, seed, threads) else {
    model <- alaam_model(alaam_fit_network(object), object$outcome, object$covariates)
    starts <- matrix(model$y, nsim, model$n, byrow = TRUE)
    with_threads(threads, alaam_draws(model, object$coefficients, starts, object$settings$burnin, 1L, 1L, seed))
  }
  outcomes <- draws$outcomes
  storage.mode(outcomes) <- "integer"
  colnames(outcomes) <- alaam_fit_network(object)$names
  attr(outcomes, "seed") <- seed
  outcomes
}

# ---- tidy() and glance() -----------------------------------------------------------

# The coefficient table of tidy(): term, estimate, std.error, statistic
# (estimate over standard error), p.value (two-sided normal) and, on
# request, a normal confidence interval.
tidy_table <- function(estimate, std_error, conf.int, conf.level, ...) {
  statistic <- estimate / std_error
  table <- data.frame(term = names(estimate), estimate = unname(estimate), std.error = unname(std_error),
                      statistic = unname(statistic), p.value = unname(2 * stats::pnorm(-abs(statistic))),
                      ..., stringsAsFactors = FALSE)
  if (isTRUE(conf.int)) {
    z <- stats::qnorm(1 - (1 - conf.level) / 2)
    table$conf.low <- table$estimate - z * table$std.error
    table$conf.high <- table$estimate + z * table$std.error
  }
  table
}

#' Tidy tables of velto fits
#'
#' `tidy()` gives one row per parameter (`term`, `estimate`, `std.error`,
#' `statistic` = estimate / standard error, `p.value` from the normal
#' distribution, and with `conf.int = TRUE` a normal `conf.low`, `conf.high`);
#' `glance()` one row per fit. They are methods of the generics of the
#' `generics` package (re-exported by `broom`), registered when that package
#' is loaded; velto does not depend on it. Actor-oriented fits add `type`
#' (`"rate"` or `"effect"`) and `fixed`; ERGM fits the share of MCMC variance
#' (`mcmc.pct`). `glance()` of an ERGM fit computes the log-likelihood if
#' the fit has none yet.
#'
#' @param x A fit of [ergm_fit()], [ergm_mple()], [alaam_fit()] or
#'   [saom_fit()].
#' @param conf.int Whether to add confidence intervals.
#' @param conf.level Their level.
#' @param ... Unused.
#' @return A data frame.
#' @name velto_tidy
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_fit(florentine_marriage ~ edges + gwesp(0.5), seed = 1)
#' if (requireNamespace("generics", quietly = TRUE)) {
#'   generics::tidy(fit, conf.int = TRUE)
#'   generics::glance(fit)
#' }
NULL

#' @rdname velto_tidy
#' @exportS3Method generics::tidy
tidy.velto_ergm <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  tidy_table(x$coefficients, x$std_errors, conf.int, conf.level, mcmc.pct = unname(x$mcmc_share))
}

#' @rdname velto_tidy
#' @exportS3Method generics::tidy
tidy.velto_mple <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  tidy_table(x$coefficients, x$std_errors, conf.int, conf.level)
}

#' @rdname velto_tidy
#' @exportS3Method generics::tidy
tidy.velto_alaam_fit <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  tidy_table(x$coefficients, x$std_errors, conf.int, conf.level)
}

#' @rdname velto_tidy
#' @exportS3Method generics::tidy
tidy.velto_saom_fit <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  se <- ifelse(x$fixed, NA_real_, x$se)
  tidy_table(x$coef, stats::setNames(se, names(x$coef)), conf.int, conf.level,
             type = ifelse(grepl("rate period", names(x$coef)), "rate", "effect"), fixed = unname(x$fixed))
}

#' @rdname velto_tidy
#' @exportS3Method generics::glance
glance.velto_ergm <- function(x, ...) {
  ll <- stats::logLik(x)
  k <- length(x$coefficients)
  data.frame(nobs = x$dyads, logLik = as.numeric(ll), logLik.mc.se = attr(ll, "mc_se"),
             AIC = -2 * as.numeric(ll) + 2 * k, BIC = -2 * as.numeric(ll) + log(x$dyads) * k,
             converged = x$converged, iterations = x$iterations, final.samples = x$final_samples)
}

#' @rdname velto_tidy
#' @exportS3Method generics::glance
glance.velto_mple <- function(x, ...) {
  data.frame(nobs = x$dyads, pseudo.deviance = stats::deviance(x$glm), AIC = stats::AIC(x$glm),
             converged = x$converged)
}

#' @rdname velto_tidy
#' @exportS3Method generics::glance
glance.velto_alaam_fit <- function(x, ...) {
  data.frame(nobs = x$n, adopters = sum(x$outcome), max.abs.t = max(abs(x$t_ratios)),
             overall.ratio = x$overall, converged = x$converged)
}

#' @rdname velto_tidy
#' @exportS3Method generics::glance
glance.velto_saom_fit <- function(x, ...) {
  data.frame(nobs = x$n, periods = x$periods, max.abs.t = max(abs(x$tconv[!x$fixed])),
             overall.ratio = x$tconv_max, converged = x$converged)
}
