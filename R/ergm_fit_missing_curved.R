# Curved terms (fixed = FALSE) in the fit of a network with unobserved dyads:
# the two-sample log-likelihood ratio of Handcock and Gile (2010) in the
# curved parameters psi of Hunter and Handcock (2006),
#   log mean_c exp(d' x_c) - log mean_u exp(d' x_u),  d = eta(psi) - eta(psi0),
# over the counts x of the curved terms' parts, with the score
# J' (mean_c - mean_u) and the information J' (Cov_u - Cov_c) J.

# The draws (sampled minus observed counts, one row per draw) in the
# coordinates of the free parameters: the counts projected by the Jacobian
# of a curved model, the free columns otherwise.
missing_coordinates <- function(model, theta, free, x) {
  if (is.null(model$curved)) return(x[, free, drop = FALSE])
  sample_coordinates(model, theta, free, x)
}

# The maximiser over the free curved parameters of the two-sample ratio, the
# decays kept in their bounds; a move that would leave either sample with an
# importance-sampling effective size below a tenth of its draws is halved
# towards psi. NULL when the optimiser fails.
curved_missing_maximise <- function(model, psi, free, x_u, x_c) {
  eta0 <- curved_eta(model, psi)
  full <- function(p) replace(psi, free, p)
  objective <- function(p) {
    d <- curved_eta(model, full(p)) - eta0
    -(log_mean_exp(x_c, d) - log_mean_exp(x_u, d))
  }
  gradient <- function(p) {
    q <- full(p)
    d <- curved_eta(model, q) - eta0
    score <- weighted_moments(x_c, d)$mean - weighted_moments(x_u, d)$mean
    -drop(crossprod(curved_jacobian(model, q)[, free, drop = FALSE], score))
  }
  bounds <- curved_bounds(model, psi, free)
  fit <- tryCatch(stats::optim(psi[free], objective, gradient, method = "L-BFGS-B", lower = bounds$lower,
                               upper = bounds$upper), error = function(e) NULL)
  if (is.null(fit) || any(!is.finite(fit$par))) return(NULL)
  usable <- function(q) {
    d <- curved_eta(model, q) - eta0
    weighted_moments(x_u, d)$ess >= nrow(x_u) / 10 && weighted_moments(x_c, d)$ess >= nrow(x_c) / 10
  }
  move <- full(fit$par) - psi
  for (halving in 0:30) {
    candidate <- psi + move / 2^halving
    if (usable(candidate)) return(candidate)
  }
  psi
}

# The next parameters of a curved fit with unobserved dyads: the two-sample
# maximiser when the conditional mean lies inside the unconstrained sample
# (step length gamma = 1), else the one-sample step of Hummel et al. (2012)
# towards it.
curved_missing_step <- function(model, psi, free, x_u, x_c, gamma) {
  if (gamma >= 1) {
    target <- curved_missing_maximise(model, psi, free, x_u, x_c)
    if (!is.null(target)) return(target)
  }
  shifted <- sweep(x_u, 2, colMeans(x_c))
  curved_maximise(model, psi, free, shifted, (1 - gamma) * colMeans(shifted))
}

# The information J' (Cov_u - Cov_c) J of a curved fit at the estimate
# `target` from draws made at psi, with the importance weights of the move.
curved_missing_information <- function(model, psi, target, free, x_u, x_c) {
  d <- curved_eta(model, target) - curved_eta(model, psi)
  J <- curved_jacobian(model, target)[, free, drop = FALSE]
  moments <- two_sample_moments(x_u, x_c, d)
  list(information = crossprod(J, missing_information(moments) %*% J), moments = moments, jacobian = J)
}
