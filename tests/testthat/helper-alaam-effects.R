# Oracles of the ALAAM effects: the statistics by matrix algebra, and exact
# likelihoods and posteriors by enumerating every outcome vector.

# Every effect's statistic, straight from its definition.
naive_alaam_stats <- function(m, y, x, directed) {
  yy <- outer(y, y)
  two_paths <- m %*% m
  diag(two_paths) <- 0
  adopting <- m * yy
  s <- c(density = sum(y), egoX.x = sum(y * x), alterX.x = sum(y * (m %*% x)),
         activity = sum(y * rowSums(m)), egoXalterX.x = sum(y * x * (m %*% x)))
  if (!directed)
    return(c(s, contagion = sum(adopting) / 2, indirect = sum(two_paths * yy) / 2,
             closed_contagion = sum(diag(adopting %*% adopting %*% adopting)) / 6))
  c(s, contagion = sum(adopting), indirect = sum(two_paths * yy),
    closed_contagion = sum((adopting %*% adopting) * adopting), sender = sum(y * rowSums(m)),
    receiver = sum(y * colSums(m)), recip_contagion = sum(adopting * t(m)) / 2)
}

# A random network (no self-ties) with a covariate `x`.
random_alaam_network <- function(n, directed, density, seed) {
  set.seed(seed)
  m <- matrix(rbinom(n * n, 1, density), n, n)
  diag(m) <- 0
  if (!directed) m[lower.tri(m)] <- t(m)[lower.tri(m)]
  list(m = m, x = cbind(x = round(rnorm(n), 2)), directed = directed)
}

# Statistics of every outcome vector of n actors (2^n rows) for the effects
# named in `names`.
all_outcome_stats <- function(data, names) {
  n <- nrow(data$m)
  outcomes <- as.matrix(expand.grid(rep(list(0:1), n)))
  stats <- t(apply(outcomes, 1, function(y) naive_alaam_stats(data$m, y, data$x[, 1], data$directed)[names]))
  list(outcomes = outcomes, stats = stats)
}

# Log-likelihood of the observed outcomes (NA summed over), its gradient and
# Hessian, from the enumeration.
exact_alaam_loglik <- function(all, compatible, theta) {
  eta <- drop(all$stats %*% theta)
  moments <- function(keep) {
    e <- eta[keep]
    w <- exp(e - max(e))
    log_sum <- max(e) + log(sum(w))
    w <- w / sum(w)
    s <- all$stats[keep, , drop = FALSE]
    mean <- colSums(w * s)
    list(log_sum = log_sum, mean = mean, covariance = crossprod(s * sqrt(w)) - tcrossprod(mean))
  }
  everything <- moments(rep(TRUE, length(eta)))
  given <- moments(compatible)
  list(value = given$log_sum - everything$log_sum, gradient = given$mean - everything$mean,
       information = everything$covariance - given$covariance)
}

# The exact MLE of the observed outcomes and its standard errors.
exact_effects_mle <- function(all, y) {
  theta <- numeric(ncol(all$stats))
  compatible <- compatible_outcomes(all, y)
  for (iteration in 1:200) {
    l <- exact_alaam_loglik(all, compatible, theta)
    step <- solve(l$information, l$gradient)
    theta <- theta + step / max(1, max(abs(step)))
    if (max(abs(step)) < 1e-9) break
  }
  expect_lt(max(abs(step)), 1e-9)  # the exact MLE exists for the fixture
  list(theta = stats::setNames(theta, colnames(all$stats)), se = sqrt(diag(solve(l$information))),
       covariance = solve(l$information))
}

# Which enumerated outcome vectors agree with the observed outcomes.
compatible_outcomes <- function(all, y) {
  observed <- which(!is.na(y))
  rowSums(all$outcomes[, observed, drop = FALSE] != matrix(y[observed], nrow(all$outcomes), length(observed),
                                                           byrow = TRUE)) == 0
}

# Exact posterior mean and sd under independent normal priors, by
# importance sampling from a t-like inflated normal around the MLE; the
# log-likelihood of each draw is exact.
exact_posterior <- function(all, y, prior_mean, prior_sd, draws = 20000, seed = 1) {
  compatible <- compatible_outcomes(all, y)
  mle <- exact_effects_mle(all, y)
  k <- ncol(all$stats)
  set.seed(seed)
  scale <- t(chol(2 * mle$covariance))
  theta <- t(mle$theta + scale %*% matrix(rnorm(k * draws), k))
  log_q <- -0.5 * colSums(forwardsolve(scale, t(sweep(theta, 2, mle$theta)))^2)
  log_z <- numeric(draws)
  log_given <- numeric(draws)
  for (chunk in split(seq_len(draws), ceiling(seq_len(draws) / 2000))) {
    eta <- all$stats %*% t(theta[chunk, , drop = FALSE])
    top <- apply(eta, 2, max)
    log_z[chunk] <- top + log(colSums(exp(sweep(eta, 2, top))))
    top_given <- apply(eta[compatible, , drop = FALSE], 2, max)
    log_given[chunk] <- top_given + log(colSums(exp(sweep(eta[compatible, , drop = FALSE], 2, top_given))))
  }
  log_prior <- colSums(dnorm(t(theta), prior_mean, prior_sd, log = TRUE))
  log_w <- log_given - log_z + log_prior - log_q
  w <- exp(log_w - max(log_w))
  w <- w / sum(w)
  mean <- colSums(w * theta)
  list(mean = stats::setNames(mean, colnames(all$stats)),
       sd = stats::setNames(sqrt(colSums(w * sweep(theta, 2, mean)^2)), colnames(all$stats)),
       effective = 1 / sum(w^2))
}

# An outcome of the case for which the exact MLE exists: the Newton steps of
# exact_effects_mle() converge to parameters below `bound` in absolute value,
# where the information is positive definite.
exact_case_outcome <- function(case, all, missing = integer(), bound = 8) {
  set.seed(case$seed)
  for (attempt in 1:50) {
    y <- rbinom(case$n, 1, 0.5)
    y[missing] <- NA
    ok <- tryCatch({
      theta <- numeric(ncol(all$stats))
      compatible <- compatible_outcomes(all, y)
      for (iteration in 1:100) {
        l <- exact_alaam_loglik(all, compatible, theta)
        step <- solve(l$information, l$gradient)
        theta <- theta + step / max(1, max(abs(step)))
        if (max(abs(step)) < 1e-9) break
      }
      max(abs(step)) < 1e-9 && max(abs(theta)) < bound &&
        min(eigen(l$information, only.values = TRUE)$values) > 1e-6
    }, error = function(e) FALSE)
    if (ok) return(y)
  }
  stop("no outcome with an MLE for the case")
}

effect_names <- function(effects) {
  labels <- attr(stats::terms(effects), "term.labels")
  sub("^(egoX|alterX|egoXalterX)\\((.*)\\)$", "\\1.\\2", labels)
}
