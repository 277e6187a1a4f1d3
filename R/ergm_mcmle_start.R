# Starting point of a Monte Carlo MLE fit, and the check that a maximum
# likelihood estimate exists when the pseudo-likelihood is separated.
#
# The MLE of an exponential family exists exactly when the observed
# statistics lie in the relative interior of the convex hull of the
# statistics of all networks (Barndorff-Nielsen 1978; Handcock 2003). A
# separated pseudo-likelihood only says that no single toggle of the
# observed network raises some combination d'g of the statistics: with
# dyadic dependence a network further away may still do so, and then the MLE
# exists although the pseudo-likelihood estimate is infinite. The check
# looks for such networks; the fit starts from a penalised pseudo-likelihood
# estimate, which is always finite.

# Starting parameters: the maximum pseudo-likelihood estimate; when it is
# separated, Firth's penalised estimate after the MLE's existence is checked.
mcmle_start <- function(net, formula, nodes, directed, model, observed, sampling, offset_coef = NULL,
                        constraints = NULL) {
  # A separated pseudo-likelihood is dealt with here, not warned about.
  fit <- withCallingHandlers(ergm_mple(net, formula, nodes, directed, offset.coef = offset_coef,
                                       constraints = constraints),
                             warning = function(w) {
    if (grepl("pseudo-likelihood is separated|parameters are not identified", conditionMessage(w)))
      invokeRestart("muffleWarning")
  })
  if (length(fit$not_identified)) stop(not_identified_message("ergm_fit()", fit$not_identified), call. = FALSE)
  theta <- stats::coef(fit)
  free <- !fit$offset
  fitted <- if (!is.null(fit$glm)) stats::fitted(fit$glm) else 0.5
  separated <- abs(theta[free]) > 12 & any(fitted < 1e-6 | fitted > 1 - 1e-6)
  if (!any(separated) && all(is.finite(theta))) return(list(coef = theta, penalised = FALSE))
  design <- fit$design
  offset <- drop(design$X[, !free, drop = FALSE] %*% theta[!free])
  penalised <- firth_logistic(design$X[, free, drop = FALSE], design$y, design$weight, offset)
  if (is.null(penalised))
    stop_outside_hull(sprintf("the pseudo-likelihood is separated and the terms %s are collinear on its dyads",
                              paste(names(theta)[free], collapse = ", ")))
  theta[free] <- penalised
  # With offsets the search along the hull's faces is left out; the fit's
  # own step-length checks stop it when the observed point is out of reach.
  if (all(free)) check_mle_exists(model, theta, observed, design$X, sampling)
  list(coef = theta, penalised = TRUE)
}

# Firth's (1993) bias-reduced logistic regression on rows X with responses y
# (0/1) each standing for `weight` dyads: the maximiser of the
# log-likelihood plus half the log-determinant of the information, finite
# even for separated data (Heinze and Schemper 2002). NULL when the
# information is singular.
firth_logistic <- function(X, y, weight, offset = 0, max_steps = 200) {
  theta <- numeric(ncol(X))
  for (step in seq_len(max_steps)) {
    p <- stats::plogis(drop(X %*% theta) + offset)
    w <- weight * p * (1 - p)
    information <- crossprod(X * sqrt(w))
    inverse <- tryCatch(solve(information), error = function(e) NULL)
    if (is.null(inverse)) return(NULL)
    hat <- w * rowSums((X %*% inverse) * X)
    score <- drop(crossprod(X, weight * (y - p) + hat * (0.5 - p)))
    update <- drop(inverse %*% score)
    largest <- max(abs(update))
    if (largest > 5) update <- update * 5 / largest
    theta <- theta + update
    if (largest < 1e-9) break
  }
  theta
}

# Stops the fit when the observed statistics appear to lie on the boundary of
# the hull of the model's statistics. Statistics are sampled at the
# penalised estimate; while the observed point is not strictly inside the
# hull of the sampled points, the face that bounds them there gives a
# direction d, and chains pushed along d (parameters theta + t d for growing
# t, started at the observed network) look for a network with a larger
# d'g than the observed one. When none is found the observed network
# maximises d'g and the MLE does not exist; a network found enlarges the
# hull and the search goes on from the new face.
check_mle_exists <- function(model, theta, observed, X, sampling, rounds = 8) {
  draw <- function(parameters, index) {
    sample <- mcmle_sample(model, parameters, sampling$per_chain, sampling$chains, sampling$burnin,
                           sampling$interval, stage_seed(sampling$seed, stage_codes[["existence"]], index),
                           sampling$threads, cluster = sampling$cluster)
    sweep(sample$stats, 2, observed)
  }
  points <- unique(draw(theta, 0))
  for (round in seq_len(rounds)) {
    d <- hull_face(points)
    if (is.null(d)) return(invisible(TRUE))
    # One toggle moves d'g by about `gap`: t = 2/gap and 8/gap make a move
    # against d about e^2 and e^8 times less likely.
    moves <- abs(drop(X %*% d))
    gap <- if (any(moves > 0)) mean(moves[moves > 0]) else 1
    beyond <- NULL
    for (t in c(2, 8) / gap) {
      found <- draw(theta + t * d, round * 2 + (t > 2 / gap))
      ahead <- drop(found %*% d) > 1e-9 * max(1, abs(found))
      if (any(ahead)) {
        beyond <- found
        break
      }
    }
    if (is.null(beyond)) stop_outside_hull(describe_face(d, names(observed)))
    points <- unique(rbind(points, beyond))
  }
  invisible(FALSE)  # not settled: the fit goes on and its own checks apply
}

# The outward normal of the face of the hull of the rows of x (points minus
# the observed statistics) on which the origin lies, or of a plane that
# separates it from the hull; NULL when the origin is strictly inside. The
# convex function log mean exp(d'x_i) has a minimiser with a non-singular
# Hessian (the weighted covariance of the points) exactly when the origin is
# strictly inside. Otherwise Newton's descent runs off to infinity along the
# normal: the weights of the points behind the face vanish, and with them the
# weighted variance across it.
hull_face <- function(x, max_steps = 400) {
  x <- as.matrix(x)
  scale <- apply(abs(x), 2, max)
  constant <- scale == 0
  if (any(constant)) {  # a statistic that never moved: its own face, either way
    d <- as.numeric(constant)
    return(d / sqrt(sum(d)))
  }
  y <- sweep(x, 2, scale, "/")
  d <- numeric(ncol(y))
  current <- log_mean_exp(y, d)
  for (step in seq_len(max_steps)) {
    mom <- weighted_moments(y, d)
    if (sqrt(sum(mom$mean^2)) < 1e-10) break
    direction <- tryCatch(solve(mom$cov + diag(1e-300, ncol(y)), -mom$mean), error = function(e) NULL)
    if (is.null(direction) || any(!is.finite(direction))) break
    # Halve until the objective falls, then keep doubling while it falls
    # further, so that a descent towards infinity takes few steps.
    scale_step <- 1
    repeat {
      value <- log_mean_exp(y, d + scale_step * direction)
      if (value < current || scale_step < 1e-10) break
      scale_step <- scale_step / 2
    }
    if (scale_step < 1e-10) break
    while (scale_step < 1e12) {
      longer <- log_mean_exp(y, d + 2 * scale_step * direction)
      if (!(longer < value)) break
      scale_step <- 2 * scale_step
      value <- longer
    }
    d <- d + scale_step * direction
    current <- value
    if (sqrt(sum(d^2)) > 1e8) break
  }
  mom <- weighted_moments(y, d)
  spread <- eigen(mom$cov, symmetric = TRUE)
  flat <- min(spread$values) < 1e-7 * max(spread$values)
  size <- sqrt(sum(d^2))
  if (size <= 1e8 && !flat) return(NULL)
  u <- if (size > 1e8) d / size else spread$vectors[, ncol(y)]
  if (max(y %*% u) > max(y %*% -u)) u <- -u
  if (max(y %*% u) > 1e-6) return(NULL)  # no plane found: treat as inside
  normal <- u / scale
  normal[abs(normal) < 1e-6 * max(abs(normal))] <- 0
  normal / sqrt(sum(normal^2))
}

# The face in words: the combination of statistics the observed network
# maximises and where the estimates would go.
describe_face <- function(d, labels) {
  d <- d / max(abs(d))
  used <- which(d != 0)
  combination <- paste(sprintf("%s%s", ifelse(abs(d[used] - 1) < 1e-6, "",
                                              ifelse(abs(d[used] + 1) < 1e-6, "-",
                                                     paste0(format(d[used], digits = 3), "*"))),
                               labels[used]), collapse = " + ")
  combination <- gsub("+ -", "- ", combination, fixed = TRUE)
  sprintf(paste("no network has a larger value of %s than the observed one: the pseudo-likelihood is",
                "separated along it and chains pushed towards larger values found none; the estimates run off",
                "along it, %s"), combination,
          paste(sprintf("%s to %s", labels[used], ifelse(d[used] > 0, "+Inf", "-Inf")), collapse = ", "))
}
