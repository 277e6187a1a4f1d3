# Score-type test of time heterogeneity of a fitted actor-oriented model: are
# the effect parameters equal across the periods?

#' Test whether the parameters of an actor-oriented model differ by period
#'
#' The score-type test of time heterogeneity of Lospinoso, Schweinberger,
#' Snijders and Ripley (2011). The fitted model, whose effect parameters are
#' common to all periods, is extended by a dummy parameter for every
#' estimated effect in every period but the first (the effect's parameter in
#' that period is the fitted one plus the dummy). Under the fitted model the
#' dummies are 0, and the test asks whether the statistics of each effect in
#' each period agree with their observed values once the estimated
#' parameters are accounted for: it is the generalised Neyman-Rao score test
#' of the method of moments (Schweinberger 2012), as for fixed parameters in
#' [saom_fit()] with `test = TRUE`. It needs the statistics and scores of
#' every period separately, which come from `runs` runs of every period at
#' the estimates; the derivative matrix of the extended model is estimated
#' from the scores (Schweinberger and Snijders 2007).
#'
#' Three kinds of test are given: the joint test of all dummies (chi-squared
#' with as many degrees of freedom as dummies), one test per effect of its
#' dummies in all periods (periods - 1 degrees of freedom), and one test per
#' dummy with its one-step estimate (the Newton step of the extended
#' moment equations from the fit, which indicates the size and direction of
#' the difference). A small p-value says that the parameters are not the
#' same in all periods; adding period-specific effects (for example an
#' interaction with a period dummy covariate) or fitting the periods apart
#' are the usual remedies. Rate parameters are period-specific already and
#' fixed parameters are left out.
#'
#' @param fit A [saom_fit()] result of data with three or more waves.
#' @param runs Number of runs of every period at the estimates.
#' @inheritParams ergm_simulate
#' @return An object of class `velto_saom_time_test`: a list with `joint`
#'   (a named vector: `chisq`, `df`, `p.value`), `effects` (a data frame of
#'   the effect-wise tests), `dummies` (a data frame with the one-step
#'   estimate, `chisq`, `df` and `p.value` of every dummy), `periods`,
#'   `runs` and `seed`. It has a `print()` method.
#' @references Lospinoso, J. A., Schweinberger, M., Snijders, T. A. B. and
#'   Ripley, R. M. (2011). Assessing and accounting for time heterogeneity in
#'   stochastic actor oriented models. Advances in Data Analysis and
#'   Classification 5, 147-176.
#'
#'   Schweinberger, M. (2012). Statistical modelling of network panel data:
#'   goodness of fit. British Journal of Mathematical and Statistical
#'   Psychology 65, 263-281.
#'
#'   Schweinberger, M. and Snijders, T. A. B. (2007). Markov models for
#'   digraph panel data: Monte Carlo-based derivative estimation.
#'   Computational Statistics and Data Analysis 51, 4465-4483.
#' @examples
#' \donttest{
#' set.seed(1)
#' w1 <- matrix(rbinom(900, 1, 0.1), 30); diag(w1) <- 0
#' eff <- saom_effects(~ density + recip, parameters = c(-2, 1.5))
#' w2 <- saom_simulate(w1, eff, rate = 4, networks = TRUE, seed = 1)$networks[[1]]
#' w3 <- saom_simulate(w2, eff, rate = 4, networks = TRUE, seed = 2)$networks[[1]]
#' fit <- saom_fit(list(w1, w2, w3), saom_effects(~ density + recip), n3 = 500, seed = 1)
#' saom_time_test(fit, seed = 1)
#' }
#' @export
saom_time_test <- function(fit, runs = 1000, seed = NULL, threads = NULL) {
  if (!inherits(fit, "velto_saom_fit") || is.null(fit$data))
    stop("'fit' must be a saom_fit() result", call. = FALSE)
  if (fit$periods < 2)
    stop(sprintf("'fit' has %d period: time heterogeneity needs three or more waves", fit$periods), call. = FALSE)
  if (any(!is.finite(fit$coef)))
    stop("'fit' has non-finite estimates; refit before testing time heterogeneity", call. = FALSE)
  runs <- check_count(runs, "runs", min = 10)
  seed <- draw_seed(seed)
  threads <- velto_threads(threads)
  data <- fit$data
  model <- suppressMessages(saom_fit_model(data$waves, data$effects, data$behaviour, fit$conditional,
                                           data$max_outdegree, fit$directed, data$composition))
  # The period runs are those of one network with at most one behaviour.
  if (!identical(model$names, names(fit$coef)) || !all(names(model$layout) %in% time_test_layout) ||
      length(unlist(model$layout)) != length(model$names))
    stop("saom_time_test() tests a model of one network with at most one behaviour; 'fit' is another kind of model",
         call. = FALSE)
  if (all(fit$fixed[c(model$layout$effects, model$layout$b_effects)]))
    stop("'fit' estimates no effect parameter: there is nothing whose heterogeneity could be tested", call. = FALSE)
  old_threads <- .Call(routine("velto_set_num_threads_"), threads)
  on.exit(.Call(routine("velto_set_num_threads_"), old_threads), add = TRUE)
  keys <- saom_seed_stream(seed, model$periods)$next_key()
  by_period <- saom_period_runs(model, fit$coef, runs, keys)
  system <- time_dummy_system(model, fit$coef, fit$fixed, by_period)
  structure(c(time_dummy_tests(system), list(periods = model$P, runs = runs, seed = seed)),
            class = "velto_saom_time_test")
}

# The parameter groups of the models the time test reads period by period.
time_test_layout <- c("rate", "effects", "b_rate", "b_effects")

# The runs of every period apart at `theta`: per period the statistics and
# scores (runs x parameters) that the period adds to those of the fit, as
# saom_fit_simulate() sums them, and the time and ministeps of every run.
saom_period_runs <- function(model, theta, runs, keys) {
  lay <- model$layout
  p <- length(theta)
  lapply(seq_len(model$P), function(q) {
    # The block form of the period routine, run here as one block, also
    # returns the statistics of creation and endowment effects.
    args <- period_call(model, q, theta, runs, keys[q])
    spec <- block_routines[[sub("^_velto_", "", args[[1]]$name)]]
    res <- engine_block(0L, runs, spec$block, args[-1], spec$count_at, integer(), append = spec$append)
    stats <- scores <- matrix(0, runs, p)
    net_scores <- matrix(res$scores, runs, model$K + 1, byrow = TRUE)
    moments <- if (is.null(res$moment_stats)) res$stats else res$moment_stats
    stats[, lay$effects] <- matrix(moments, runs, model$K, byrow = TRUE)
    scores[, lay$effects] <- net_scores[, -1]
    if (model$conditional) {
      stats[, lay$rate[q]] <- res$ntim
    } else {
      stats[, lay$rate[q]] <- res$dist_stat
      scores[, lay$rate[q]] <- net_scores[, 1]
    }
    if (model$L > 0) {
      period <- model$periods[[q]]
      b_scores <- matrix(res$bscores, runs, model$L + 1, byrow = TRUE)
      stats[, lay$b_rate[q]] <- res$bdist
      scores[, lay$b_rate[q]] <- b_scores[, 1]
      z_end <- matrix(res$z_end, runs, model$n, byrow = TRUE)
      stats[, lay$b_effects] <- behaviour_period_stats(period$net, z_end, period$behaviour)
      scores[, lay$b_effects] <- b_scores[, -1]
    }
    list(stats = stats, scores = scores, time = res$ntim, steps = res$steps)
  })
}

# The moment equations of the model extended by period dummies: statistics,
# targets and derivative matrix of the estimated parameters followed by
# those of the dummies (the statistics of each estimated effect in periods 2
# to P, whose scores are that period's scores of the effect).
time_dummy_system <- function(model, theta, fixed, by_period) {
  lay <- model$layout
  estimated <- which(!fixed)
  effects <- intersect(estimated, c(lay$effects, lay$b_effects))
  later <- seq_len(model$P)[-1]
  period_targets <- lapply(model$periods, function(period) {
    target <- numeric(length(theta))
    target[lay$effects] <- period$target_stats
    if (model$L > 0) target[lay$b_effects] <- period$b_target
    target
  })
  total <- function(part) Reduce(`+`, lapply(by_period, `[[`, part))
  S <- cbind(total("stats")[, estimated, drop = FALSE],
             do.call(cbind, lapply(later, function(q) by_period[[q]]$stats[, effects, drop = FALSE])))
  J <- cbind(total("scores")[, estimated, drop = FALSE],
             do.call(cbind, lapply(later, function(q) by_period[[q]]$scores[, effects, drop = FALSE])))
  targets <- c(model$targets[estimated], unlist(lapply(later, function(q) period_targets[[q]][effects])))
  D <- crossprod(sweep(S, 2, colMeans(S)), sweep(J, 2, colMeans(J))) / nrow(S)
  # In conditional estimation a period's time scales as 1 / rate: its rate
  # column is known exactly (see score_derivative()).
  if (model$conditional) {
    for (q in seq_along(lay$rate)) {
      column <- match(lay$rate[q], estimated)
      if (is.na(column)) next
      D[, column] <- 0
      D[column, column] <- -mean(S[, column]) / theta[lay$rate[q]]
    }
  }
  labels <- unlist(lapply(later, function(q) sprintf("%s (period %d)", model$names[effects], q)))
  list(deviation = colMeans(S) - targets, Sigma = stats::cov(S), D = D, base = seq_along(estimated),
       dummies = length(estimated) + seq_along(labels), labels = labels,
       effect = rep(model$names[effects], length(later)))
}

# Score-type tests of the dummies being 0: their deviations corrected for
# the estimated parameters, d = d_h - D_he D_ee^-1 d_e, have covariance
# V = A Sigma A' with A = (-D_he D_ee^-1, I); a set of dummies is tested by
# d' V^-1 d against the chi-squared distribution.
time_dummy_tests <- function(system) {
  e <- system$base
  h <- system$dummies
  D <- system$D
  B <- D[h, e, drop = FALSE] %*% solve(D[e, e, drop = FALSE])
  d <- drop(system$deviation[h] - B %*% system$deviation[e])
  A <- cbind(-B, diag(1, length(h)))
  V <- A %*% system$Sigma[c(e, h), c(e, h)] %*% t(A)
  chisq <- function(set) {
    value <- tryCatch(drop(crossprod(d[set], solve(V[set, set, drop = FALSE], d[set]))),
                      error = function(err) NA_real_)
    c(chisq = value, df = length(set), p.value = stats::pchisq(value, length(set), lower.tail = FALSE))
  }
  # One Newton step of the extended moment equations from (estimates, 0).
  step <- -tryCatch(solve(D, system$deviation), error = function(err) rep(NA_real_, length(system$deviation)))
  dummies <- data.frame(estimate = step[h], t(vapply(seq_along(h), chisq, numeric(3))),
                        row.names = system$labels, check.names = FALSE)
  effects <- unique(system$effect)
  by_effect <- data.frame(t(vapply(effects, function(name) chisq(which(system$effect == name)), numeric(3))),
                          row.names = effects, check.names = FALSE)
  list(joint = chisq(seq_along(h)), effects = by_effect, dummies = dummies)
}

#' @export
print.velto_saom_time_test <- function(x, ...) {
  cat(sprintf("Time heterogeneity test of an actor-oriented model: %d periods, %d runs per period, seed %.0f\n\n",
              x$periods, x$runs, x$seed))
  cat(sprintf("Joint significance test of time heterogeneity:\nchi-squared = %.2f, d.f. = %d, p = %s\n",
              x$joint[["chisq"]], as.integer(x$joint[["df"]]), format_p(x$joint[["p.value"]])))
  cat("\nEffect-wise joint significance tests (dummies of all periods after the first):\n")
  print(time_test_table(x$effects, estimate = FALSE), right = TRUE)
  cat("\nOne-step estimates and significance tests of the period dummies:\n")
  print(time_test_table(x$dummies, estimate = TRUE), right = TRUE)
  invisible(x)
}

time_test_table <- function(table, estimate) {
  shown <- data.frame(chisq = sprintf("%.2f", table$chisq), df = as.integer(table$df),
                      p = vapply(table$p.value, format_p, character(1)), row.names = rownames(table))
  if (estimate) shown <- cbind(`one-step estimate` = sprintf("%.4f", table$estimate), shown)
  names(shown)[names(shown) == "chisq"] <- "chi-squared"
  shown
}

format_p <- function(p) if (is.na(p)) "NA" else if (p < 0.001) "< 0.001" else sprintf("%.3f", p)
