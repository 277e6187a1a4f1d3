# Stopping rules of the Monte Carlo MLE iterations.
#
# "confidence" (the default) is the tolerance-region equivalence test of
# Krivitsky, Hunter, Morris and Klumb (2023), as statnet's ergm 4 uses it:
# the fit has converged when, with 99% confidence, the mean of the sampled
# statistics at the new estimate lies inside a tolerance region around the
# observed statistics, the ellipsoid d' (precision * Sigma)^-1 d < 1 with
# Sigma the covariance of the statistics (so the region's radius is
# sqrt(precision) = 0.32 standard deviations of the statistics). The test
# is a Hotelling-type T^2 of the distance from the estimated mean to the
# region's boundary, in the metric of the Monte Carlo covariance of that
# mean (autocorrelation-adjusted, inflated for the importance weights of the
# step); a small p-value of "not inside" ends the iterations. Unlike a test
# that the mean equals the observed statistics, it does not keep rejecting
# at parameters that no longer move once the sample is large enough to see
# the Monte Carlo error of the last step.
#
# "hotelling" is the former rule: a full step and a Hotelling T^2 p-value
# above 0.5 that the sampled mean equals the observed statistics, or a full
# step that moves every linear combination of the parameters by less than a
# tenth of its standard error.

termination_rules <- c("confidence", "hotelling")

# The fit's `control` list, checked: `termination` (one of
# termination_rules), `precision` (squared radius of the tolerance region in
# standard deviations of the statistics) and `confidence` (of the
# equivalence test).
stopping_control <- function(control) {
  if (is.null(control)) control <- list()
  if (!is.list(control) || (length(control) && is.null(names(control))))
    stop("'control' must be a named list, e.g. list(termination = \"hotelling\")", call. = FALSE)
  known <- c("termination", "precision", "confidence", "step_bound")
  unknown <- setdiff(names(control), known)
  if (length(unknown))
    stop(sprintf("'control' has unknown entr%s %s; known: %s", if (length(unknown) == 1) "y" else "ies",
                 paste(unknown, collapse = ", "), paste(known, collapse = ", ")), call. = FALSE)
  termination <- if (is.null(control$termination)) "confidence" else control$termination
  if (!is.character(termination) || length(termination) != 1 || !termination %in% termination_rules)
    stop(sprintf("'control$termination' must be one of %s", paste0('"', termination_rules, '"', collapse = ", ")),
         call. = FALSE)
  fraction <- function(value, name, default) {
    if (is.null(value)) return(default)
    if (!is.numeric(value) || length(value) != 1 || !is.finite(value) || value <= 0 || value >= 1)
      stop(sprintf("'control$%s' must be a number strictly between 0 and 1", name), call. = FALSE)
    value
  }
  step_bound <- if (is.null(control$step_bound)) default_step_bound else control$step_bound
  if (!is.numeric(step_bound) || length(step_bound) != 1 || is.na(step_bound) || step_bound <= 0)
    stop("'control$step_bound' must be a positive number (Inf for no bound)", call. = FALSE)
  list(termination = termination, precision = fraction(control$precision, "precision", 0.1),
       confidence = fraction(control$confidence, "confidence", 0.99), step_bound = step_bound)
}

# x' A^-1 x for a symmetric positive semi-definite A, over the directions
# where A is not null (a pseudo-inverse by its eigenvalues).
quadratic_inverse <- function(x, a) {
  e <- eigen((a + t(a)) / 2, symmetric = TRUE)
  keep <- e$values > max(e$values, 0) * 1e-10
  if (!any(keep)) return(if (all(x == 0)) 0 else Inf)
  z <- drop(crossprod(e$vectors[, keep, drop = FALSE], x))
  sum(z^2 / e$values[keep])
}

# Smallest (y - b)' W^-1 (y - b) over the points b of the boundary of the
# ellipsoid b' U^-1 b = 1, for y inside it. In coordinates where U is the
# identity and W diagonal (eigenvalues lambda, y's coordinates a) the
# nearest point is b_i = a_i / (1 + mu lambda_i) with mu in
# (-1 / max lambda, 0) such that |b| = 1; when y has no component along the
# largest eigenvalue the root may not exist, and b takes the rest of the
# unit length along that direction.
ellipsoid_boundary_distance <- function(y, w, u) {
  eu <- eigen((u + t(u)) / 2, symmetric = TRUE)
  root <- eu$vectors %*% (t(eu$vectors) / sqrt(eu$values))  # U^(-1/2)
  ew <- eigen(root %*% w %*% root, symmetric = TRUE)
  lambda <- pmax(ew$values, max(ew$values) * 1e-12)
  a <- drop(crossprod(ew$vectors, root %*% y))
  if (sum(a^2) >= 1) return(0)
  boundary <- function(mu) a / (1 + mu * lambda)
  excess <- function(mu) sum(boundary(mu)^2) - 1
  lower <- -1 / lambda[1]
  near_lower <- lower * (1 - 1e-12)
  b <- if (excess(near_lower) > 0) {
    # Bisection to the last bit: the excess grows as mu falls.
    low <- near_lower
    high <- 0
    for (i in seq_len(200)) {
      mid <- (low + high) / 2
      if (mid <= low || mid >= high) break
      if (excess(mid) > 0) low <- mid else high <- mid
    }
    boundary(high)
  } else {
    b <- boundary(near_lower)
    top <- lambda >= lambda[1] * (1 - 1e-9)
    b[top] <- 0
    b[which(top)[1]] <- sqrt(max(0, 1 - sum(b^2)))
    b
  }
  sum((a - b)^2 / lambda)
}

# Log importance weights of the draws for a move of the parameters from
# theta to `moved`: x' delta in the fit's coordinates, or for a curved model
# the sampled statistics times the change of the natural parameters.
step_log_weights <- function(model, theta, moved, free, observed_x, x) {
  if (is.null(model$curved)) return(drop(x %*% (moved - theta)[free]))
  drop(observed_x %*% (curved_eta(model, moved) - curved_eta(model, theta)))
}

# The equivalence test after a full step, from the sample `x` (sampled
# minus observed statistics in the fit's coordinates, with its `variance`
# from mcmc_variance()) and the log importance weights of its draws at the
# new estimate. Returns the distance of the sample mean from the observed
# statistics on the tolerance region's scale before the step (`distance`;
# inside the region when below 1), the same at the new estimate
# (`distance_after`, importance-weighted), the test statistic `t2`, its
# `p_value` (of the hypothesis that the mean at the new estimate lies
# outside the region) and whether the fit has `converged`. As in statnet's
# ergm, the test is made only when the mean before the step is within twice
# the region's squared radius and the estimate after it inside the region.
confidence_test <- function(x, variance, log_weights, precision = 0.1, confidence = 0.99) {
  p <- ncol(x)
  region <- precision * variance$gamma0
  distance <- quadratic_inverse(colMeans(x), region)
  out <- list(distance = distance, distance_after = NA_real_, t2 = NA_real_, p_value = NA_real_,
              converged = FALSE)
  if (!is.finite(distance) || distance >= 2 || any(!is.finite(log_weights))) return(out)
  weights <- exp(log_weights - max(log_weights))
  weights <- weights / sum(weights)
  weighted_mean <- drop(weights %*% x)
  # The weighted mean's covariance: that of the plain mean, inflated by the
  # weights' loss of effective size.
  mean_cov <- variance$long_run / variance$n * (sum(weights^2) * length(weights))
  out$distance_after <- quadratic_inverse(weighted_mean, region)
  if (!is.finite(out$distance_after) || out$distance_after >= 1) return(out)
  # A full step solves the estimating equations: what remains of the mean is
  # the optimiser's rounding, which should not move the test.
  if (out$distance_after < 1e-8) weighted_mean <- 0 * weighted_mean
  t2 <- tryCatch(ellipsoid_boundary_distance(weighted_mean, mean_cov, region), error = function(e) NA_real_)
  df <- variance$df
  if (!is.finite(t2) || !is.finite(df) || df < p + 1) return(out)
  out$t2 <- t2
  out$p_value <- stats::pf(t2 * (df - p + 1) / (p * df), p, df - p + 1, lower.tail = FALSE)
  out$converged <- out$p_value < 1 - confidence
  out
}

# One row of a fit's iteration history: the parameters the sample was drawn
# at, the step length, the Hotelling p-value that the sampled mean equals
# the observed statistics, and (confidence rule) the distance from the
# tolerance region before and after the step and the equivalence test's
# statistic and p-value (NA where the test was not made), and the draws,
# interval and burn-in of the sample.
iteration_record <- function(iteration, theta, step, hotelling, stop_test, samples, interval, burnin) {
  if (is.null(stop_test)) stop_test <- list(distance = NA_real_, distance_after = NA_real_, t2 = NA_real_,
                                            p_value = NA_real_)
  c(iteration = iteration, theta = theta, step = step, p_value = hotelling$p_value,
    distance = stop_test$distance, distance_after = stop_test$distance_after, t2 = stop_test$t2,
    equivalence_p = stop_test$p_value, samples = samples, interval = interval, burnin = burnin)
}

# Whether the final sample supports calling the fit converged: its step was
# a full one and every estimated parameter has a finite standard error.
final_is_sound <- function(final, free) {
  step <- if (is.null(final$final_step)) 1 else final$final_step
  step >= 1 && all(is.finite(final$std_errors[free]))
}

# The warning of a fit that ran out of iterations, with the last test.
warn_not_converged <- function(max_iterations, last, termination) {
  detail <- if (termination == "confidence" && is.finite(last[["distance"]])) {
    sprintf("last distance from the tolerance region %.3g on its scale (below 1 is inside)", last[["distance"]])
  } else {
    sprintf("last Hotelling p-value %.3g", last[["p_value"]])
  }
  warning(sprintf(paste("ergm_fit reached max_iterations = %d without convergence (%s, step length %.3g):",
                        "the estimates may be off. Increase max_iterations or samples, or refit with",
                        "start = coef(fit)."), max_iterations, detail, last[["step"]]), call. = FALSE)
}

# ---- Sample size of the iterations --------------------------------------------

# The draws of each iteration start at `samples` and grow, as in statnet's
# ergm, when the equivalence test was made but could not yet conclude: by
# the ratio of the test's critical value to its statistic (the statistic
# grows in proportion to the effective size), at most twofold per iteration
# and to at most sixteen times `samples`; and twofold when the sample mean,
# outside the tolerance region, moved away from it in two of the last four
# iterations (the Monte Carlo error of the steps then outweighs their
# progress).
initial_effort <- function(samples) list(samples = samples, distances = numeric())

boost_effort <- function(effort, stop_test, p, df, confidence, samples) {
  boost <- 1
  if (is.null(stop_test)) return(effort)
  if (is.finite(stop_test$t2) && stop_test$t2 > 0 && is.finite(df) && df > p) {
    critical <- stats::qf(confidence, p, df - p + 1) * p * df / (df - p + 1)
    boost <- min(2, max(1.25, critical / stop_test$t2))
  }
  distances <- utils::tail(c(effort$distances, stop_test$distance), 5)
  if (boost == 1 && length(distances) == 5 && stop_test$distance >= 2 && sum(diff(distances) >= 0) >= 2) {
    boost <- 2
    distances <- numeric()
  }
  list(samples = as.integer(min(16 * samples, ceiling(effort$samples * boost))), distances = distances)
}

# One line on the stopping rule of a fit and its last test, for print() and
# summary(); NULL for fits made before the rule was recorded.
stopping_line <- function(fit) {
  if (is.null(fit$termination) || is.null(fit$history) || !nrow(fit$history)) return(NULL)
  last <- fit$history[nrow(fit$history), ]
  if (fit$termination == "hotelling")
    return(sprintf("Stopping rule: Hotelling test (last p-value %.3g)", last[["p_value"]]))
  test <- if (is.finite(last[["t2"]])) sprintf("T^2 = %.3g, p-value of not converging %.3g", last[["t2"]],
                                               last[["equivalence_p"]])
          else sprintf("distance %.3g on the region's scale", last[["distance"]])
  sprintf("Stopping rule: tolerance-region test (last %s)", test)
}

# ---- Trust region of the steps --------------------------------------------------

# Largest move of a step in the metric of the sample covariance of the
# statistics: sqrt(delta' Sigma delta), the change of the log-likelihood
# ratio's linear part in standard deviations, which is also about the shift
# of the mean statistics in their standard deviations. Beyond two, the
# importance weights of a sample rest on a few draws from its tail, and a
# long step taken on them can carry the chains into another mode of the
# model (a sparse one for gwesp beside gwdegree), from which the fit may
# not return.
default_step_bound <- 2

# The step shortened to the trust region (Hummel, Hunter and Handcock 2012
# shorten steps for the same reason, by the convex hull of the sample):
# `delta` scaled to the bound when it moves further, with `shortened` and
# the `fraction` of the step kept.
bound_step <- function(delta, variance, bound) {
  move <- standardised_move(delta, variance)
  if (!is.finite(bound) || move <= bound) return(list(delta = delta, shortened = FALSE, fraction = 1))
  list(delta = delta * bound / move, shortened = TRUE, fraction = bound / move)
}
