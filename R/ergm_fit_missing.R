# Monte Carlo maximum likelihood of an ERGM observed with unobserved dyads
# (Handcock and Gile 2010): the likelihood of the observed part sums over
# every completion of the unobserved dyads,
#   L(theta) = sum_{y completes y_obs} exp(theta' g(y)) / Z(theta),
# so its log-likelihood ratio between theta0 + delta and theta0 is
#   log E_c[exp(delta' g)] - log E_u[exp(delta' g)],
# with E_u over the model at theta0 (every free dyad toggles) and E_c over
# the model conditional on the observed dyads (only the unobserved dyads
# toggle; the engine's dyad mask). Both expectations are estimated from
# samples, the score is the difference of the two weighted means and the
# information the difference of the two weighted covariances.

# Random-stream stages of the conditional sampler, apart from those of the
# unconstrained one (stage_codes in ergm_mcmle.R).
missing_stage_codes <- c(iteration = 11, final = 12, loglik = 13)

# The models of the two samplers: `unconstrained` toggles every dyad the
# constraints leave free (observed or not), `conditional` only the
# unobserved ones. Refuses dyads that are both unobserved and fixed: a fixed
# dyad keeps its observed value, which is unknown.
missing_data_models <- function(model, fixed_mask, missing, moves = NULL) {
  if (!is.null(fixed_mask)) {
    both <- missing == 1 & fixed_mask == 0
    count <- sum(both) / if (model$directed) 1 else 2
    if (count > 0)
      stop(sprintf(paste("the constraints fix %d unobserved (NA) dyad%s, %s, whose value is unknown: give their",
                         "value in 'net' or leave them free"), count, if (count > 1) "s" else "",
                   dyad_labels(both * 1L, rownames(model$matrix), model$directed)), call. = FALSE)
  }
  list(unconstrained = constrained_model(model, fixed_mask, moves),
       conditional = constrained_model(model, missing, moves))
}

# Weighted means and covariances of both samples for a parameter change.
two_sample_moments <- function(x_u, x_c, delta) {
  list(u = weighted_moments(x_u, delta), c = weighted_moments(x_c, delta))
}

# The estimated information at a parameter change: the unconstrained minus
# the conditional weighted covariance.
missing_information <- function(moments) moments$u$cov - moments$c$cov

# Maximiser of the two-sample log-likelihood ratio
#   log mean exp(delta' x_c) - log mean exp(delta' x_u)
# by Newton's method with step halving. The steps keep the importance
# weights of either sample from collapsing onto a few draws (an effective
# size of at least a tenth of the draws); a step that would is halved. NULL
# when the information is not positive definite at the start.
maximise_missing_ratio <- function(x_u, x_c, max_steps = 100) {
  objective <- function(d) log_mean_exp(x_c, d) - log_mean_exp(x_u, d)
  usable <- function(m) m$u$ess >= nrow(x_u) / 10 && m$c$ess >= nrow(x_c) / 10
  delta <- numeric(ncol(x_u))
  current <- objective(delta)
  for (step in seq_len(max_steps)) {
    mom <- two_sample_moments(x_u, x_c, delta)
    grad <- mom$c$mean - mom$u$mean
    direction <- tryCatch(solve(missing_information(mom), grad), error = function(e) NULL)
    if (is.null(direction) || any(!is.finite(direction)) || sum(grad * direction) < 0) {
      if (step == 1) return(NULL)
      return(delta)
    }
    if (sum(grad * direction) < 1e-12) return(delta)
    scale <- 1
    repeat {
      candidate <- delta + scale * direction
      value <- objective(candidate)
      if (is.finite(value) && value >= current && usable(two_sample_moments(x_u, x_c, candidate))) break
      scale <- scale / 2
      if (scale < 1e-10) return(delta)
    }
    delta <- candidate
    current <- value
  }
  delta
}

# Hotelling's T^2 test that the conditional and unconstrained sample means
# agree (the score of the observed-data likelihood is zero), with the
# autocorrelation-adjusted covariances of both means.
missing_score_test <- function(x_u, x_c, variance_u, variance_c) {
  p <- ncol(x_u)
  diff <- colMeans(x_c) - colMeans(x_u)
  cov <- variance_u$long_run / variance_u$n + variance_c$long_run / variance_c$n
  t2 <- tryCatch(drop(diff %*% solve(cov, diff)), error = function(e) Inf)
  # A conditional sample whose statistics move together (few unobserved
  # dyads free to change) has no batch-means degrees of freedom of its own.
  df <- min(variance_u$df, max(variance_c$df, p + 1, na.rm = TRUE))
  if (!is.finite(t2) || !is.finite(df) || df < p + 1) return(list(t2 = t2, p_value = 0))
  f <- t2 * (df - p + 1) / (p * df)
  list(t2 = t2, p_value = stats::pf(f, p, df - p + 1, lower.tail = FALSE))
}

# Draws from both samplers at theta, continuing the chains of `starts`.
draw_both <- function(models, theta, per_chain, chains, lengths, starts, seed, stage, index, threads, cluster) {
  u <- mcmle_sample(models$unconstrained, theta, per_chain, chains,
                    if (is.null(starts$u)) lengths$burnin_u else continued_burnin(lengths$burnin_u,
                                                                                  lengths$interval_u,
                                                                                  lengths$dyads_u),
                    lengths$interval_u, stage_seed(seed, stage_codes[[stage]], index), threads, networks = TRUE,
                    cluster = cluster, starts = starts$u)
  c <- mcmle_sample(models$conditional, theta, per_chain, chains,
                    if (is.null(starts$c)) lengths$burnin_c else continued_burnin(lengths$burnin_c,
                                                                                  lengths$interval_c,
                                                                                  lengths$dyads_c),
                    lengths$interval_c, stage_seed(seed, missing_stage_codes[[stage]], index), threads,
                    networks = TRUE, cluster = cluster, starts = starts$c)
  list(u = u, c = c)
}

# Chain lengths of both samplers from their numbers of free dyads.
missing_chain_lengths <- function(models, burnin, interval) {
  dyads_u <- model_dyads(models$unconstrained)
  dyads_c <- model_dyads(models$conditional)
  interval_u <- if (is.null(interval)) default_interval(dyads_u) else interval
  interval_c <- if (is.null(interval)) default_interval(dyads_c) else interval
  list(dyads_u = dyads_u, dyads_c = dyads_c, interval_u = interval_u, interval_c = interval_c,
       burnin_u = if (is.null(burnin)) default_burnin(dyads_u, interval_u) else burnin,
       burnin_c = if (is.null(burnin)) default_burnin(dyads_c, interval_c) else burnin)
}

# The observed dyads hold no tie, or nothing but ties: the observed-data
# likelihood then grows without bound along the edges direction.
check_observed_dyads <- function(model, free_mask, missing) {
  observed <- free_mask * (1L - missing)
  per_dyad <- if (model$directed) 1 else 2
  dyads <- sum(observed) / per_dyad
  ties <- sum(model$matrix * observed) / per_dyad
  if (dyads == 0) stop("every free dyad of 'net' is unobserved (NA): there is nothing to fit", call. = FALSE)
  if (ties == 0) stop_outside_hull("it has no ties among the observed dyads")
  if (ties == dyads) stop_outside_hull("every observed dyad is a tie")
  dyads
}

# The start of a fit with unobserved dyads: `start`, or the pseudo-likelihood
# estimate on the observed dyads.
missing_fit_start <- function(net_with_na, formula, nodes, directed, start, labels, free, offset_coef,
                              constraints, model) {
  if (!is.null(start)) {
    theta <- check_numbers(match_named(start, labels, "start", what = "term"), "start", length(labels))
    theta[!free] <- offset_coef
    return(list(theta = theta, mple = NULL))
  }
  if (!is.null(model$curved)) {
    theta <- curved_start(net_with_na, formula, nodes, directed, model, offset_coef, constraints)
    return(list(theta = theta, mple = stats::setNames(theta, labels)))
  }
  # Under a fixed tie count the other terms' estimates given a free density.
  count_fixed <- keeps_tie_count(list(moves = constraint_moves(constraints, model)))
  mple_formula <- if (count_fixed)
    stats::as.formula(call("~", call("+", quote(edges), formula[[2]])), env = environment(formula)) else formula
  fit <- withCallingHandlers(ergm_mple(net_with_na, mple_formula, nodes, directed, offset.coef = offset_coef,
                                       constraints = constraints),
                             warning = function(w) {
    if (grepl("pseudo-likelihood is separated", conditionMessage(w))) invokeRestart("muffleWarning")
  })
  if (length(fit$not_identified)) stop(not_identified_message("ergm_fit()", fit$not_identified), call. = FALSE)
  theta <- unname(stats::coef(fit))
  if (count_fixed) theta <- theta[-1]
  check_start(theta[free], labels[free])
  list(theta = theta, mple = stats::setNames(theta, labels))
}

# ergm_fit() of a network with unobserved dyads (`split` from
# split_missing_dyads()): the MCMLE of Handcock and Gile (2010) with the
# step lengths of Hummel, Hunter and Handcock (2012) towards the conditional
# sample's mean; see ergm_fit() for the arguments.
ergm_fit_missing <- function(net_with_na, split, formula, start, samples, final_samples, chains, burnin, interval,
                             max_iterations, loglik, bridges, nodes, directed, seed, threads, cluster,
                             progress, offset.coef, constraints) {
  directed <- split$directed
  model <- mcmle_model(split$net, formula, nodes, directed)
  curved <- !is.null(model$curved)
  moves <- missing_data_moves(constraints, model)
  fixed_mask <- constraint_mask(constraints, model, split$net, nodes)
  free_mask <- if (is.null(fixed_mask)) 1L - diag(model$n) else fixed_mask
  observed_dyads <- check_observed_dyads(model, free_mask, split$missing)
  observed <- model_term_stats(model)
  imputed <- NULL
  if (!is.null(moves) && keeps_tie_count(list(moves = moves))) {
    if (any(model$terms$name == "edges"))
      stop("the constraints fix the number of ties, so the edges term is constant: leave it out of 'formula'",
           call. = FALSE)
    imputed <- tie_count_imputation(model$matrix, free_mask, split$missing, model$directed)
    model$matrix <- imputed$matrix
  }
  models <- missing_data_models(model, fixed_mask, split$missing, moves)
  labels <- if (curved) model$curved$labels else model$labels
  K <- length(labels)
  offset_coef <- check_offset_coef(offset.coef, model)
  free <- if (curved) !model$curved$offset else !model$terms$offset
  checked <- if (curved) rep(FALSE, nrow(model$terms)) else free
  if (!any(free)) stop("every term of 'formula' is an offset(): there is nothing to estimate", call. = FALSE)
  controls <- mcmle_controls(K, chains, samples, final_samples, max_iterations, loglik, bridges, progress, seed,
                             threads, cluster)
  list2env(controls, environment())
  if (!is.null(interval)) interval <- check_count(interval, "interval")
  if (!is.null(burnin)) burnin <- check_count(burnin, "burnin", min = 0)
  lengths <- missing_chain_lengths(models, burnin, interval)
  begin <- missing_fit_start(net_with_na, formula, nodes, directed, start, labels, free, offset_coef, constraints,
                             model)
  theta <- begin$theta
  per_chain <- function(total) as.integer(ceiling(total / chains))

  bar <- if (progress && interactive())
    cli::cli_progress_bar("Fitting ERGM", total = max_iterations, clear = TRUE) else NULL
  history <- list()
  converged <- FALSE
  starts <- list(u = NULL, c = NULL)
  for (iteration in seq_len(max_iterations)) {
    draw <- draw_both(models, theta, per_chain(samples), chains, lengths, starts, seed, "iteration", iteration,
                      threads, cluster)
    starts <- list(u = draw$u$networks, c = draw$c$networks)
    check_sample(draw$u, models$unconstrained, theta, free = checked)
    counts_u <- sweep(draw$u$stats, 2, observed)
    counts_c <- sweep(draw$c$stats, 2, observed)
    x_u <- missing_coordinates(model, theta, free, counts_u)
    x_c <- missing_coordinates(model, theta, free, counts_c)
    variance_u <- mcmc_variance(x_u, draw$u$chain)
    test <- missing_score_test(x_u, x_c, variance_u, mcmc_variance(x_c, draw$c$chain))
    # Step towards the conditional mean, as far as the unconstrained sample's
    # hull allows (Hummel et al. 2012 with the conditional mean as target).
    target <- colMeans(x_c)
    shifted <- sweep(x_u, 2, target)
    gamma <- hummel_step(shifted)
    history[[length(history) + 1L]] <- c(iteration = iteration, theta = theta, step = gamma,
                                         p_value = test$p_value, interval = lengths$interval_u,
                                         burnin = lengths$burnin_u)
    if (!is.null(bar)) cli::cli_progress_update(id = bar)
    if (gamma >= 1 && test$p_value > 0.5) {
      converged <- TRUE
      break
    }
    if (gamma < 1e-3)
      stop_degenerate(sprintf(paste("at iteration %d the observed statistics lie far outside the",
                                    "simulated ones and no step keeps the approximation valid"), iteration))
    delta <- if (curved) {
      target <- curved_missing_step(model, theta, free, counts_u, counts_c, gamma)
      if (is.null(target)) NULL else (target - theta)[free]
    } else {
      delta <- if (gamma >= 1) maximise_missing_ratio(x_u, x_c) else NULL
      if (is.null(delta)) maximise_ratio(shifted, (1 - gamma) * colMeans(shifted)) else delta
    }
    if (is.null(delta) || any(!is.finite(delta)))
      stop_degenerate(sprintf("at iteration %d the log-likelihood approximation broke down", iteration))
    theta[free] <- theta[free] + delta
    if (gamma >= 1 && standardised_move(delta, list(gamma0 = missing_information(
      two_sample_moments(x_u, x_c, numeric(length(delta)))))) < 0.1) {
      converged <- TRUE
      break
    }
    if (is.null(interval)) {
      lengths$interval_u <- adapt_interval(lengths$interval_u, variance_u$tau, lengths$dyads_u)
      if (is.null(burnin)) lengths$burnin_u <- default_burnin(lengths$dyads_u, lengths$interval_u)
    }
  }
  if (!is.null(bar)) cli::cli_progress_done(id = bar)
  if (!converged)
    warning(sprintf(paste("ergm_fit reached max_iterations = %d without convergence (last Hotelling p-value",
                          "%.3g, step length %.3g): the estimates may be off. Increase max_iterations or",
                          "samples, or refit with start = coef(fit)."), max_iterations,
                    history[[length(history)]][["p_value"]], history[[length(history)]][["step"]]),
            call. = FALSE)

  final <- missing_final_estimate(models, theta, observed, per_chain(final_samples), chains, lengths, starts, seed,
                                  threads, cluster, free, labels, model)
  at_bound <- curved_decays_at_bound(model, final$coefficients)
  if (length(at_bound)) {
    warning(curved_bound_message(model, at_bound), call. = FALSE)
    converged <- FALSE
  }
  fit <- structure(c(final, list(
    formula = formula, constraints = constraints, model = models$unconstrained, observed = observed,
    mple = begin$mple, start = theta, iterations = length(history), converged = converged && final$sound,
    termination = "hotelling",
    restarted_at = NA_integer_, history = do.call(rbind, history), n = model$n, directed = model$directed,
    dyads = observed_dyads, samples = samples, final_samples = nrow(final$sample), chains = chains,
    burnin = lengths$burnin_u, interval = lengths$interval_u, bridges = bridges, seed = seed, threads = threads,
    loglik = NULL, offset = !free, missing_dyads = split$count, missing = split$missing,
    conditional_model = models$conditional, conditional_sample = final$conditional_sample,
    chain_lengths = lengths, imputed_ties = imputed$ties)),
    class = c("velto_ergm_missing", "velto_ergm"))
  if (loglik) fit$loglik <- missing_loglik(fit, cluster)
  fit
}

# The estimate and its covariance from the final samples of both samplers at
# theta: one more maximisation of the two-sample ratio, the information as
# the difference of the weighted covariances at the estimate, and the Monte
# Carlo variance of the estimate from both samples' autocorrelation.
missing_final_estimate <- function(models, theta, observed, per_chain, chains, lengths, starts, seed, threads,
                                   cluster, free, labels, model) {
  curved <- !is.null(model$curved)
  draw <- draw_both(models, theta, per_chain, chains, lengths, starts, seed, "final", 0, threads, cluster)
  check_sample(draw$u, models$unconstrained, theta, free = if (curved) rep(FALSE, nrow(model$terms)) else free)
  counts_u <- sweep(draw$u$stats, 2, observed)
  counts_c <- sweep(draw$c$stats, 2, observed)
  x_u <- missing_coordinates(model, theta, free, counts_u)
  x_c <- missing_coordinates(model, theta, free, counts_c)
  shifted <- sweep(x_u, 2, colMeans(x_c))
  gamma <- hummel_step(shifted)
  if (curved) {
    target <- curved_missing_step(model, theta, free, counts_u, counts_c, gamma)
    delta <- if (is.null(target)) NULL else (target - theta)[free]
  } else {
    delta <- if (gamma >= 1) maximise_missing_ratio(x_u, x_c) else NULL
    if (is.null(delta)) {
      if (gamma >= 1) gamma <- 0.999
      delta <- maximise_ratio(shifted, (1 - gamma) * colMeans(shifted))
    }
  }
  if (gamma < 1)
    warning(sprintf(paste("the conditional mean of the statistics lies near the edge of the final sample (step",
                          "length %.3g); the estimate is only partly updated. Refit with start = coef(fit)."),
                    gamma), call. = FALSE)
  if (is.null(delta) || any(!is.finite(delta)))
    stop_degenerate("the log-likelihood approximation of the final sample broke down")
  estimate <- stats::setNames(theta, labels)
  estimate[free] <- estimate[free] + delta
  if (curved) {
    # The Monte Carlo variance of the score in the coordinates at the estimate.
    curve <- curved_missing_information(model, theta, estimate, free, counts_u, counts_c)
    moments <- curve$moments
    information <- curve$information
    x_u <- counts_u %*% curve$jacobian
    x_c <- counts_c %*% curve$jacobian
  } else {
    moments <- two_sample_moments(x_u, x_c, delta)
    information <- missing_information(moments)
  }
  inverse <- tryCatch(solve(information), error = function(e) NULL)
  if (is.null(inverse) || any(!is.finite(diag(inverse)) | diag(inverse) <= 0))
    stop(paste("the observed dyads carry no information on some parameter (the unconstrained minus the",
               "conditional covariance of the statistics is not positive definite): the model is not",
               "identified from the observed part of the network"), call. = FALSE)
  variance_u <- mcmc_variance(x_u, draw$u$chain)
  variance_c <- mcmc_variance(x_c, draw$c$chain)
  score_variance <- variance_u$long_run / variance_u$n + variance_c$long_run / variance_c$n
  vcov_mcmc <- inverse %*% score_variance %*% inverse
  vcov_total <- inverse + vcov_mcmc
  full <- function(v) {
    out <- matrix(NA_real_, length(labels), length(labels), dimnames = list(labels, labels))
    out[free, free] <- v
    out
  }
  std_errors <- sqrt(diag(full(vcov_total)))
  list(coefficients = estimate, vcov = full(vcov_total), vcov_information = full(inverse),
       vcov_mcmc = full(vcov_mcmc), std_errors = std_errors,
       mcmc_share = 100 * diag(full(vcov_mcmc)) / diag(full(vcov_total)),
       sample = draw$u$stats, sample_chain = draw$u$chain,
       sample_variance = if (curved) mcmc_variance(counts_u, draw$u$chain) else variance_u,
       conditional_sample = draw$c$stats, weights_ess = c(unconstrained = moments$u$ess,
                                                          conditional = moments$c$ess),
       final_networks = draw$u$networks, conditional_networks = draw$c$networks,
       sound = gamma >= 1 && all(is.finite(std_errors[free])))
}

# Log-likelihood of the observed dyads at the estimate, log Z_c - log Z: the
# normalising constants of the conditional (completions of the observed
# network) and the unconstrained model, each by path sampling from a
# dyad-independent reference as in fit_loglik() (the edges term at the
# observed dyads' density, zero elsewhere), where both are known in closed
# form: with f fixed ties, t observed free ties, D free and M unobserved
# dyads, log Z = theta_e f + D log(1 + e^theta_e) and
# log Z_c = theta_e (f + t) + M log(1 + e^theta_e). Monte Carlo standard
# error from both paths' batch-means variances.
missing_loglik <- function(fit, cluster = NULL) {
  model <- fit$model
  if (!is.null(model$curved)) {
    warning("the log-likelihood is not available for curved terms (fixed = FALSE)", call. = FALSE)
    return(structure(NA_real_, mc_se = NA_real_))
  }
  per_dyad <- if (fit$directed) 1 else 2
  free_mask <- if (is.null(model$mask)) 1L - diag(model$n) else model$mask
  fixed_ties <- sum(model$matrix * (1L - free_mask)) / per_dyad
  observed_ties <- sum(model$matrix * free_mask * (1L - fit$missing)) / per_dyad
  free_dyads <- sum(free_mask) / per_dyad
  reference <- numeric(length(fit$coefficients))
  edges <- which(model$terms$name == "edges")
  if (length(edges) == 1 && !fit$offset[edges]) reference[edges] <- stats::qlogis(observed_ties / fit$dyads)
  theta_e <- sum(reference[edges])
  log_z <- theta_e * fixed_ties + free_dyads * log1p(exp(theta_e))
  log_z_c <- theta_e * (fixed_ties + observed_ties) + fit$missing_dyads * log1p(exp(theta_e))
  direction <- unname(fit$coefficients) - reference
  bridges <- fit$bridges
  means <- variances <- matrix(0, bridges, 2)
  per_chain <- as.integer(max(8, ceiling(fit$final_samples / (bridges * fit$chains))))
  lengths <- fit$chain_lengths
  starts <- list(u = fit$final_networks, c = fit$conditional_networks)
  for (b in rev(seq_len(bridges))) {
    draw <- draw_both(list(unconstrained = model, conditional = fit$conditional_model),
                      reference + (b - 0.5) / bridges * direction, per_chain, fit$chains, lengths, starts,
                      fit$seed, "loglik", b, fit$threads, cluster)
    starts <- list(u = draw$u$networks, c = draw$c$networks)
    for (k in 1:2) {
      sample <- draw[[k]]
      u <- drop(sample$stats %*% direction)
      means[b, k] <- mean(u)
      variances[b, k] <- if (stats::var(u) > 0) mcmc_variance(u, sample$chain)$long_run[1, 1] / length(u) else 0
    }
  }
  value <- (log_z_c + mean(means[, 2])) - (log_z + mean(means[, 1]))
  structure(value, mc_se = sqrt(sum(variances)) / bridges)
}

#' @export
logLik.velto_ergm_missing <- function(object, ...) {
  value <- if (is.null(object$loglik)) missing_loglik(object) else object$loglik
  structure(as.numeric(value), df = sum(!fit_offsets(object)), nobs = object$dyads,
            mc_se = attr(value, "mc_se"), class = c("velto_logLik", "logLik"))
}

#' @export
print.velto_ergm_missing <- function(x, ...) {
  NextMethod()
  print_missing_note(x$missing_dyads, missing_treatment)
  invisible(x)
}

missing_treatment <- paste("the likelihood of the observed dyads sums over their values (Handcock and Gile",
                           "2010: a conditional sampler of the unobserved dyads beside the unconstrained one;",
                           "SEs from the difference of the two information matrices)")

#' @export
summary.velto_ergm_missing <- function(object, ...) {
  out <- NextMethod()
  out$missing_dyads <- object$missing_dyads
  out$fixed_dyads <- if (is.null(object$model$mask)) 0 else
    sum(object$model$mask == 0 & row(object$model$mask) != col(object$model$mask)) / if (object$directed) 1 else 2
  class(out) <- c("summary.velto_ergm_missing", class(out))
  out
}

#' @export
print.summary.velto_ergm_missing <- function(x, ...) {
  NextMethod()
  print_missing_note(x$missing_dyads, missing_treatment)
  if (x$fixed_dyads > 0)
    cat(sprintf("%d dyad%s fixed by the constraints (neither observed variation nor sampled)\n",
                as.integer(x$fixed_dyads), if (x$fixed_dyads == 1) "" else "s"))
  invisible(x)
}
