# Monte Carlo maximum likelihood for ERGMs: the fitter, its Markov chain
# sample adapter, the MCMC variance of sample means, the log-likelihood by
# path sampling, and the methods of the fit object.

# ---- Sampler adapter ---------------------------------------------------------
# Every simulation of a fit goes through `mcmle_sample()`: it draws `samples`
# statistics per chain from each of `chains` chains started at the model's
# network, or each at its own network of `starts` (a list of one matrix per
# chain, e.g. the final networks of an earlier draw), and optionally each
# chain's final network; over a `cluster` (see run_engine()) the draws are
# those of this process.

mcmle_sample <- function(model, theta, samples, chains, burnin, interval, seed, threads,
                         networks = FALSE, cluster = NULL, starts = NULL) {
  if (!is.null(model$curved)) theta <- curved_eta(model, theta)  # a curved model's parameters
  if (is_edge_model(model))
    return(mcmle_sparse_sample(model, theta, samples, chains, burnin, interval, seed, threads, networks, starts))
  if (is.null(model$legacy)) {
    sim <- simulate_model_stats(model, theta, samples, chains, burnin, interval, seed, threads, mask = model$mask,
                                networks = networks, cluster = cluster, starts = starts)
    return(list(stats = sim$stats, chain = rep(seq_len(chains), each = samples), networks = sim$networks))
  }
  legacy <- model$legacy
  common <- list(row_major(model$matrix), model$n, nrow(legacy$terms), as.integer(model$directed),
                 as.double(theta), legacy$terms$code, legacy$terms$param, legacy$covariate)
  tail <- list(as.integer(chains), seed, as.integer(burnin), as.integer(interval), as.integer(samples),
               as.integer(networks))
  result <- if (is.null(starts)) {
    run_engine(cluster, threads, c(list(routine("velto_ergm_simulate_cpu_")), common, tail), chains)
  } else {
    run_engine_from_starts(cluster, threads, c(list(routine("velto_ergm_simulate_starts_")), common,
                                               list(chain_starts(starts, chains)), tail), chains)
  }
  values <- if (networks) result$stats else result
  stats <- matrix(values, chains * samples, nrow(model$terms), byrow = TRUE,
                  dimnames = list(NULL, model$labels))
  finals <- if (networks) stack_to_matrices(result$nets, model$n, chains, rownames(model$matrix)) else NULL
  list(stats = stats, chain = rep(seq_len(chains), each = samples), networks = finals)
}

# The start networks of `chains` chains as one vector, chain after chain.
chain_starts <- function(starts, chains) {
  if (length(starts) != chains) stop("one start network per chain is needed", call. = FALSE)
  unlist(lapply(starts, row_major), use.names = FALSE)
}

# The model of a fit: the terms of the formula on the observed network; the
# terms that compare with a reference network have no place in a fit.
mcmle_model <- function(net, formula, nodes, directed, edges = FALSE) {
  model <- ergm_model(net, formula, nodes, directed, edges = edges)
  refuse_duplicates(model$labels, "term")
  if (any(model$terms$name %in% c("ref_overlap", "ref_reverse")))
    stop("ergm_fit() does not fit the terms ref_overlap and ref_reverse; use edgecov(reference)",
         call. = FALSE)
  model
}

# Seed of the `index`-th simulation of a stage of the fit, derived from the
# fit's seed so that every stage has its own random stream.
stage_seed <- function(seed, stage, index = 0) {
  offset <- (stage * 4096 + index) * 2654435761
  ((seed %% 2^52) + offset) %% 2^53
}

stage_codes <- c(iteration = 1, final = 2, loglik = 3, simulate = 4, diagnostics = 5, gof = 6, existence = 7)

# Number of free dyads of a model's network (those its constraints leave free).
model_dyads <- function(model) {
  if (!is.null(model$free_dyads)) return(model$free_dyads)  # an edge-list model's mask
  if (!is.null(model$mask)) return(sum(model$mask) / if (model$directed) 1 else 2)
  model$n * (model$n - 1) / if (model$directed) 1 else 2
}

# ---- MCMC variance of sample means -----------------------------------------

# Long-run covariance of a multi-chain sample (rows = draws, `chain` labels
# the chains, each in draw order), so that its n-th part is the covariance
# of the sample mean. With enough draws it comes from non-overlapping batch
# means of about 2 sqrt(draws per chain) draws within each chain, which stays
# unbiased when a small slow component hides in fast fluctuations;
# otherwise from autocovariances pooled over the chains and summed up to the
# lag where Geyer's initial positive sequence of every statistic ends.
# Returns the long-run covariance, the lag-0 covariance, the integrated
# autocorrelation time and effective size of each statistic, the
# multivariate effective size (Vats, Flegal and Jones 2019) and the degrees
# of freedom of the covariance.
mcmc_variance <- function(x, chain) {
  x <- as.matrix(x)
  m <- nrow(x)
  p <- ncol(x)
  centred <- sweep(x, 2, colMeans(x))
  pieces <- split(seq_len(m), chain)
  gamma0 <- crossprod(centred) / m
  batch <- batch_means_variance(centred, pieces, p)
  long_run <- if (is.null(batch)) geyer_variance(centred, pieces, gamma0) else batch$long_run
  long_run <- positive_definite(long_run, gamma0)
  variances <- diag(gamma0)
  tau <- ifelse(variances > 0, diag(long_run) / variances, NA_real_)
  multi_ess <- m * determinant_ratio(gamma0, long_run)
  df <- if (is.null(batch)) multi_ess - 1 else min(batch$df, multi_ess - 1)
  list(long_run = long_run, gamma0 = gamma0, tau = stats::setNames(tau, colnames(x)),
       ess = stats::setNames(m / tau, colnames(x)), multi_ess = multi_ess, df = df, n = m)
}

# Batch-means long-run covariance; NULL when there are too few batches for
# p statistics.
batch_means_variance <- function(centred, pieces, p) {
  size <- max(1L, as.integer(2 * sqrt(min(lengths(pieces)))))
  means <- do.call(rbind, lapply(pieces, function(rows) {
    count <- length(rows) %/% size
    if (count == 0) return(NULL)
    keep <- rows[seq_len(count * size)]
    rowsum(centred[keep, , drop = FALSE], rep(seq_len(count), each = size)) / size
  }))
  if (is.null(means) || nrow(means) < 2 * p + 10) return(NULL)
  centre <- colMeans(means)
  deviations <- sweep(means, 2, centre)
  list(long_run = size * crossprod(deviations) / (nrow(means) - 1), df = nrow(means) - 1)
}

# Autocovariance long-run covariance with Geyer's initial positive sequence.
geyer_variance <- function(centred, pieces, gamma0) {
  m <- nrow(centred)
  p <- ncol(centred)
  lag_cov <- function(k) {
    total <- matrix(0, p, p)
    for (rows in pieces) {
      len <- length(rows)
      if (len > k) total <- total + crossprod(centred[rows[seq_len(len - k)], , drop = FALSE],
                                              centred[rows[(k + 1):len], , drop = FALSE])
    }
    total / m
  }
  max_lag <- max(0L, min(min(lengths(pieces)) - 2L, 2000L))
  long_run <- gamma0
  open <- diag(gamma0) > 0
  k <- 1L
  while (any(open) && k + 1L <= max_lag) {
    g1 <- lag_cov(k)
    g2 <- lag_cov(k + 1L)
    open <- open & diag(g1) + diag(g2) > 0
    if (!any(open)) break
    long_run <- long_run + g1 + t(g1) + g2 + t(g2)
    k <- k + 2L
  }
  long_run
}

# A symmetric matrix with its eigenvalues raised to at least those implied by
# a lag-0 covariance floor, so that truncated sums stay usable.
positive_definite <- function(s, floor_cov) {
  s <- (s + t(s)) / 2
  e <- eigen(s, symmetric = TRUE)
  floor_value <- max(min(diag(floor_cov)), 0) * 1e-8
  values <- pmax(e$values, floor_value)
  e$vectors %*% (values * t(e$vectors))
}

# (det a / det b)^(1/p), 0 when a is singular.
determinant_ratio <- function(a, b) {
  p <- ncol(a)
  la <- determinant(a, logarithm = TRUE)
  lb <- determinant(b, logarithm = TRUE)
  if (la$sign <= 0 || lb$sign <= 0) return(0)
  exp((as.numeric(la$modulus) - as.numeric(lb$modulus)) / p)
}

# Hotelling's T^2 test that the sample mean of `x` (draws of the sampled
# minus the observed statistics) is zero, with the autocorrelation-adjusted
# covariance of the mean and its degrees of freedom (batches, or the
# effective sample size).
hotelling_test <- function(x, variance) {
  p <- ncol(x)
  mean_diff <- colMeans(x)
  mean_cov <- variance$long_run / variance$n
  t2 <- tryCatch(drop(mean_diff %*% solve(mean_cov, mean_diff)), error = function(e) Inf)
  df <- variance$df
  if (!is.finite(t2) || df < p + 1) return(list(t2 = t2, p_value = 0))
  f <- t2 * (df - p + 1) / (p * df)
  list(t2 = t2, p_value = stats::pf(f, p, df - p + 1, lower.tail = FALSE))
}

# Largest change of any linear combination of the parameters in a step
# delta, in units of its standard error: sqrt(delta' I delta), with the
# information I estimated by the sample's covariance.
standardised_move <- function(delta, variance) sqrt(max(0, drop(delta %*% variance$gamma0 %*% delta)))

# ---- Importance-sampled log-likelihood ratio -------------------------------

# Weights and weighted moments of the draws x (sampled minus observed
# statistics) for a parameter change delta.
weighted_moments <- function(x, delta) {
  eta <- drop(x %*% delta)
  top <- max(eta)
  w <- exp(eta - top)
  total <- sum(w)
  w <- w / total
  mu <- drop(w %*% x)
  centred <- x - rep(mu, each = nrow(x))
  list(log_mean = top + log(total / nrow(x)), mean = mu, cov = crossprod(centred * sqrt(w)),
       ess = 1 / sum(w^2))
}

# Maximiser of the log-likelihood ratio delta' xi - log mean exp(delta' x_i)
# (Geyer and Thompson 1992) by Newton's method with step halving; xi is the
# (pseudo-)observed point in the coordinates of x. NULL when it fails.
maximise_ratio <- function(x, xi, max_steps = 100) {
  p <- ncol(x)
  delta <- numeric(p)
  objective <- function(d) sum(d * xi) - log_mean_exp(x, d)
  current <- objective(delta)
  for (step in seq_len(max_steps)) {
    mom <- weighted_moments(x, delta)
    grad <- xi - mom$mean
    direction <- tryCatch(solve(mom$cov, grad), error = function(e) NULL)
    if (is.null(direction) || any(!is.finite(direction))) return(NULL)
    if (sum(grad * direction) < 1e-12) return(delta)
    scale <- 1
    repeat {
      candidate <- delta + scale * direction
      value <- objective(candidate)
      if (is.finite(value) && value >= current) break
      scale <- scale / 2
      if (scale < 1e-10) return(delta)
    }
    delta <- candidate
    current <- value
  }
  delta
}

# log mean exp(d' x_i), computed stably.
log_mean_exp <- function(x, d) {
  eta <- drop(x %*% d)
  top <- max(eta)
  top + log(mean(exp(eta - top)))
}

# Whether point q lies inside the convex hull of the rows of x: the convex
# function log mean exp(d'(x_i - q)) stays at or above -log(m) for every d
# exactly when it does, so Newton's descent either converges (inside) or
# drops below that bound (outside).
inside_hull <- function(x, q, max_steps = 60) {
  y <- sweep(x, 2, q)
  bound <- -log(nrow(y))
  d <- numeric(ncol(y))
  for (step in seq_len(max_steps)) {
    mom <- weighted_moments(y, d)
    if (mom$log_mean < bound - 1e-9) return(FALSE)
    direction <- tryCatch(solve(mom$cov + diag(1e-12, ncol(y)), -mom$mean), error = function(e) NULL)
    if (is.null(direction) || any(!is.finite(direction))) return(FALSE)
    if (sqrt(sum(mom$mean^2)) < 1e-9 * (1 + sqrt(sum(diag(mom$cov))))) return(TRUE)
    scale <- 1
    repeat {
      candidate <- d + scale * direction
      value <- log_mean_exp(y, candidate)
      if (value < mom$log_mean || scale < 1e-8) break
      scale <- scale / 2
    }
    if (scale < 1e-8) return(TRUE)
    d <- candidate
  }
  weighted_moments(y, d)$log_mean >= bound - 1e-9
}

# Step length of Hummel, Hunter and Handcock (2012): the largest gamma in
# [0, 1] such that the point moved from the sample mean towards the observed
# statistics (the origin of x) by gamma, with a margin, stays in the hull.
hummel_step <- function(x, margin = 0.05, bisections = 12) {
  centre <- colMeans(x)
  point <- function(gamma) centre * (1 - gamma * (1 + margin))
  if (inside_hull(x, point(1))) return(1)
  low <- 0
  high <- 1
  for (i in seq_len(bisections)) {
    mid <- (low + high) / 2
    if (inside_hull(x, point(mid))) low <- mid else high <- mid
  }
  low
}

# ---- Checks that stop a fit with a message ----------------------------------

stop_outside_hull <- function(detail) {
  stop(paste0("the observed network lies on the boundary of what the model can produce (", detail,
              "), so the maximum likelihood estimate does not exist (it is infinite). ",
              "Try removing or replacing the term(s) concerned, or fit a model whose statistics the ",
              "observed network does not push to an extreme."), call. = FALSE)
}

stop_degenerate <- function(detail) {
  message <- paste0("the model looks degenerate: ", detail, ". Try a better start (start = ), more burn-in ",
                    "(burnin = ), or a model less prone to degeneracy (e.g. gwesp() with a smaller decay ",
                    "instead of triangle-like terms, or fewer dependence terms).")
  stop(structure(class = c("velto_degenerate", "error", "condition"), list(message = message, call = NULL)))
}

# The start of a restart: the dyad-independent fit of the observed density
# on the edges term (zero elsewhere), offsets kept. Far from the
# pseudo-likelihood's extreme values, its chains stay near the observed
# network, and the Hummel steps move from there towards the MLE.
dyad_independent_start <- function(model, theta, free) {
  out <- ifelse(free, 0, theta)
  edges <- which(model$terms$name == "edges")
  if (!is.null(model$curved)) {
    # A curved term's decay has no effect at theta = 0: start its weight small.
    for (b in model$curved$blocks) out[c(b$theta, b$decay)] <- c(0.1, b$start_decay)
    edges <- model$curved$linear_params[match(edges, model$curved$linear_rows)]
  }
  edges <- edges[free[edges]]
  if (length(edges) == 1) out[edges] <- stats::qlogis(model_ties(model) / model_dyads(model))
  out
}

# Observed network empty or complete: every term sits at an extreme.
check_observed_network <- function(model) {
  ties <- model_ties(model)
  if (model_dyads(model) == 0) stop("the constraints leave no dyad free: there is nothing to fit", call. = FALSE)
  masked <- !is.null(model$mask) || !is.null(model$sparse_mask)
  if (ties == 0) stop_outside_hull(if (masked) "it has no ties among the free dyads" else "it has no ties")
  if (ties == model_dyads(model))
    stop_outside_hull(if (masked) "every free dyad is a tie" else "it is complete")
}

# Start parameters that are not finite or are huge come from a separated
# pseudo-likelihood: some statistic is at its extreme.
check_start <- function(theta, labels) {
  bad <- !is.finite(theta) | abs(theta) > 50
  if (any(bad))
    stop_outside_hull(sprintf("the pseudo-likelihood estimate of %s is %s",
                              paste(labels[bad], collapse = ", "),
                              paste(format(theta[bad], digits = 3), collapse = ", ")))
}

# The sampler left the observed network's region: a statistic never varied,
# or (when the observed statistics are outside the sample's reach, step
# length below 1) every chain ended on the empty or on the complete network.
check_sample <- function(sample, model, theta, step = 1, free = TRUE) {
  at <- sprintf(" at the parameters (%s)", paste(format(theta, digits = 3), collapse = ", "))
  if (step < 1 && !is.null(sample$networks)) {
    ties <- vapply(sample$networks, sampled_ties, numeric(1), model = model)
    if (all(ties == 0)) stop_degenerate(paste0("simulated networks ran to the empty network", at))
    if (all(ties == model_dyads(model))) stop_degenerate(paste0("simulated networks ran to the complete network", at))
  }
  # An offset statistic may stay put: its coefficient is given, not estimated.
  spread <- apply(sample$stats[, free, drop = FALSE], 2, function(v) diff(range(v)))
  if (any(spread == 0))
    stop_degenerate(sprintf("the simulated statistic(s) %s never changed (stuck at %s)%s",
                            paste(names(spread)[spread == 0], collapse = ", "),
                            paste(format(sample$stats[1, free][spread == 0], digits = 4), collapse = ", "), at))
}

# The sample in the coordinates of the fit's free parameters: the sampled
# minus the observed statistics, projected by the curved model's Jacobian
# (Hunter and Handcock 2006) when there is one.
sample_coordinates <- function(model, theta, free, observed_x) {
  if (is.null(model$curved)) return(observed_x[, free, drop = FALSE])
  x <- observed_x %*% curved_jacobian(model, theta)[, free, drop = FALSE]
  colnames(x) <- model$curved$labels[free]
  spread <- apply(x, 2, function(v) diff(range(v)))
  if (any(spread == 0))
    stop_degenerate(sprintf("the simulated statistic(s) of %s never changed", paste(colnames(x)[spread == 0],
                                                                                      collapse = ", ")))
  x
}

# ---- The fitter ----------------------------------------------------------------

#' Fit an ERGM by Monte Carlo maximum likelihood
#'
#' Estimates an exponential-family random graph model by Markov chain Monte
#' Carlo maximum likelihood (Geyer and Thompson 1992; Hunter and Handcock
#' 2006), simulating with the engine's tie/no-tie sampler.
#'
#' Starting from the pseudo-likelihood estimate ([ergm_mple()]) or `start`,
#' each iteration draws `samples` statistics from `chains` chains at the
#' current parameters (the chains run in parallel on the worker threads; they
#' start at the observed network and each later iteration continues every
#' chain from its last network, with a quarter of the burn-in) and moves to the maximiser of the
#' importance-sampled log-likelihood ratio. The step length follows Hummel,
#' Hunter and Handcock (2012): the observed statistics are replaced by the
#' point farthest towards them that keeps a 5% margin inside the convex hull
#' of the sampled statistics, so the full step is taken only when the
#' approximation allows it.
#'
#' The iterations stop by the tolerance-region (equivalence) test of
#' Krivitsky, Hunter, Morris and Klumb (2023), statnet's ergm 4 default
#' ("confidence" termination): after a full step, the fit has converged when,
#' with 99% confidence, the mean of the statistics at the new estimate
#' (importance-weighted from the sample) lies inside the tolerance region
#' d' (0.1 Sigma)^-1 d < 1 around the observed statistics, Sigma being the
#' sample covariance of the statistics (a radius of about a third of their
#' standard deviations). The test statistic is the Mahalanobis distance from
#' that mean to the region's boundary in the metric of its Monte Carlo
#' covariance (batch means, inflated for the importance weights), referred
#' to Hotelling's T^2 distribution with the batches' (or effective size's)
#' degrees of freedom. While the test is made but cannot yet conclude, the
#' next iteration draws more (by the ratio of its critical value to its
#' statistic, at most twice as many, up to sixteen times `samples`), and
#' twice as many when the mean, outside the region, moved away from it in
#' two of the last four iterations. The history (`fit$history`) records,
#' per iteration, the distance from the region before and after the step
#' (`distance`, `distance_after`: below 1 is inside), the test statistic
#' `t2`, its p-value `equivalence_p` and the draws `samples`; `print()` and
#' `summary()` show the last test. The sample that passes the test is the
#' final sample unless `final_samples` is given.
#' `control = list(termination = "hotelling")` restores the former rule: stop
#' when the full step is allowed and either a Hotelling T^2 test finds the
#' sampled mean statistics indistinguishable from the observed ones (p-value
#' above 0.5), or the step would move every linear combination of the
#' parameters by less than a tenth of its standard error; a final sample of
#' `4 * samples` draws then follows.
#' The estimate is one more full step from the final sample, and its
#' covariance the inverse of the estimated Fisher
#' information plus the Monte Carlo variance of the estimate, obtained from
#' the chains' autocorrelation (the share of the latter is reported as
#' "MCMC %"). A fit is called converged only when its last step was full
#' and every estimated parameter has a finite standard error.
#'
#' Every step is kept inside a trust region: when it would move the
#' parameters by more than two standard deviations of the statistics
#' (sqrt(delta' Sigma delta), Sigma the sample covariance: beyond it the
#' importance weights rest on a few draws of the sample's tail), it is
#' shortened to that length and counts as a partial step (its length is
#' recorded as `step`). A long full step on such weights can carry the
#' chains into another mode of a near-degenerate model, such as the sparse
#' one of gwesp beside gwdegree on a sparse network.
#'
#' When `interval` and `burnin` are `NULL` they follow what the sampler needs
#' to mix rather than the number of dyads: a tie/no-tie proposal removes a
#' tie half of the time, so the network turns over in a number of proposals
#' that grows with its ties and nodes. The interval starts at ties + nodes
#' proposals (at most one per twenty dyads, between 16 and 4096), the
#' burn-in at sixteen intervals and at least four times twenty (ties +
#' nodes), so a large sparse network no longer needs chains that grow with
#' n^2; small or dense networks keep the dyad-based lengths. The interval is
#' then lengthened (at most fourfold per iteration, to at most sixteen times
#' its start) while the sample's effective size, its draws over the largest
#' integrated autocorrelation time, falls below an eighth of its draws (an
#' effective-size target as in statnet's ergm 4, which aims at 64). Explicit
#' `interval` and `burnin` are used as given.
#'
#' When the pseudo-likelihood is separated (no single toggle of the observed
#' network raises some combination of its statistics), the MLE may still
#' exist, because with dyadic dependence a network further away can. The fit
#' then samples at Firth's (1993) penalised pseudo-likelihood estimate, which
#' is always finite, and while the observed statistics are not strictly
#' inside the convex hull of the sampled ones, pushes chains across the face
#' of that hull to look for networks beyond it. It starts from the penalised
#' estimate when the observed statistics end up inside, and stops when no
#' network beyond the face is found: the observed network then maximises that
#' combination of statistics, and the MLE does not exist (Handcock 2003).
#'
#' When the chains of the pseudo-likelihood start run to the empty or the
#' complete network (or the approximation breaks down there), the fit starts
#' again from the dyad-independent fit (the observed density on `edges`,
#' zero elsewhere) before it calls the model degenerate, up to three times;
#' each restart after the first halves the partial steps (step lengths below
#' 1), since a partial step from the dyad-independent fit can overshoot when
#' statistics are nearly collinear in its sample (gwdegree beside edges on a
#' sparse network). `restarted_at` in the result says at which iteration the
#' last restart came and `restarts` how many there were.
#'
#' A fit stops with a message, not an estimate, when the observed
#' network is at the edge of the model's range (an empty or complete network,
#' or one that maximises a combination of the statistics as above), or when the model is degenerate
#' (simulated networks run to the empty or complete network, or the
#' importance-sampling approximation fails).
#'
#' With `loglik = TRUE` the log-likelihood is computed by path sampling
#' (Gelman and Meng 1998; Hunter and Handcock 2006) along the line from a
#' dyad-independent model (the observed density on the `edges` term, or all
#' parameters zero without one) to the estimate, over `bridges` points; it is
#' otherwise computed when [logLik()], [AIC()] or [BIC()] first asks for it.
#'
#' Geometrically weighted terms with `fixed = FALSE` (`gwesp`, `gwdsp`,
#' `gwnsp`, their directed forms, `gwdegree`, `gwidegree`, `gwodegree`) make
#' a curved exponential family (Hunter and Handcock 2006): the model's
#' statistics are the counts `esp(1)`, ..., `esp(C)` (or `dsp`, `nsp`,
#' `degree`; C = `cutoff`, 30 by default, or the largest possible count),
#' with coefficients theta e^a (1 - (1 - e^-a)^k) of the term's weight theta
#' and its decay a, both estimated and reported as `gwesp` and `gwesp.decay`
#' (as statnet's ergm labels them). The iterations work on the sample
#' projected by the Jacobian of that map, the step maximises the
#' importance-sampled log-likelihood ratio over the parameters (decays kept
#' between 0 and 20), and the information is J' Cov J. The fit starts at the
#' pseudo-likelihood estimate with the decays given; its log-likelihood is not
#' computed.
#'
#' Terms written `offset(term)` are held at the coefficients `offset.coef`:
#' the chains sample with them, and the iterations, the convergence test and
#' the covariance concern only the other terms. The summary shows them with
#' their given value, no standard error, and a note, as statnet's ergm does.
#'
#' Every simulation draws its seed from `seed`, so the fit is reproducible
#' and independent of the number of threads.
#'
#' Unobserved dyads (`NA` entries of an adjacency matrix, the missing edges
#' of a `network` object) are not treated as absent: the fit maximises the
#' likelihood of the observed dyads, which sums over every completion of the
#' unobserved ones (Handcock and Gile 2010), as statnet's ergm does. Each
#' iteration runs a second, conditional sampler that toggles only the
#' unobserved dyads beside the unconstrained one; the log-likelihood ratio is
#' log E_c exp(delta' g) - log E_u exp(delta' g) over the two samples, the
#' step moves towards the conditional sample's mean (with Hummel's step
#' length), and the convergence test compares the two sample means. The
#' information is the unconstrained minus the conditional covariance of the
#' statistics, so the standard errors account for what the unobserved dyads
#' hide. Dyads fixed by `fixallbut()`, `fixedas()` or `blocks()` are neither
#' sampled nor observed variation; a dyad both fixed and unobserved is
#' refused. [nobs()] counts the observed free dyads, `summary()` reports
#' the unobserved ones. The log-likelihood of the observed dyads is
#' log Z_c - log Z, the normalising constants of the conditional and the
#' unconstrained model, each by path sampling with its own sampler from the
#' dyad-independent reference. Curved terms with `fixed = FALSE` take the
#' same two samples in the curved parameters: the ratio is maximised over
#' the weights and decays, and the information is J' (Cov_u - Cov_c) J with
#' J the Jacobian of Hunter and Handcock (2006), as for complete networks
#' (their log-likelihood is not computed). Under `constraints = ~ edges`
#' the tie count that the samplers keep is the observed ties plus the
#' unobserved dyads at the observed density (rounded; stored as
#' `imputed_ties`), and the conditional sampler swaps a tie and a non-tie
#' among the unobserved dyads; `bd()` refuses, in both samplers, toggles
#' that pass a bound. Fixed degree sequences (`degrees`, `idegrees`,
#' `odegrees`) are refused with unobserved dyads.
#'
#' Large sparse networks (as [ergm_simulate()] decides, or as the option
#' `velto.sparse` forces) are fitted on edge lists without an n x n matrix,
#' when the fit has no `cluster` or curved terms: the pseudo-likelihood
#' start, every sample of the iterations, the final sample and the
#' log-likelihood's bridges come from the edge-list engine, with the same
#' results as on the dense matrix. One dyad constraint (`fixallbut()` or
#' `fixedas()` with dyads given as edge lists, or `blocks()`) stays on edge
#' lists: its free dyads are kept as lists of node pairs or as a table of
#' mixing-matrix cells, never as an n x n mask. Two-mode networks (a
#' bipartite `network` or `igraph`, or an incidence matrix, dense or sparse)
#' are read the same way, their n1 + n2 nodes as one edge list whose
#' proposals stay between the modes (`fixedas()` on a two-mode network reads
#' the matrix). The proposals that keep a tie count or degrees (`edges`,
#' `degrees`, `idegrees`, `odegrees`, `bd()`), several constraints together,
#' and dyads given as an n x n matrix or network exist only on the bit rows,
#' so such fits read the n x n matrix (within 65,535 nodes).
#'
#' @inheritParams ergm_stats
#' @param offset.coef Coefficients of the `offset()` terms of `formula`, one
#'   per offset statistic in formula order; `NULL` when there are none. They
#'   replace the corresponding entries of `start`.
#' @param constraints `NULL`, or a one-sided formula of sample-space
#'   constraints spelled as in statnet's ergm. `edges` keeps the number of
#'   ties (a proposal swaps a tie and a non-tie; leave the `edges` term out),
#'   `degrees` every degree (two ties exchange their ends; directed networks
#'   also reverse three-cycles), `idegrees` / `odegrees` the in- / out-degrees
#'   (a tie moves its tail / head), `bd(maxout =, maxin =)` bounds the
#'   (out-, in-) degrees (undirected: `maxout` bounds every degree); these
#'   proposals are symmetric, so the chains sample the model restricted to
#'   the networks the constraint allows. The pseudo-likelihood start leaves
#'   them out (with a fixed tie count: the other terms' estimates beside an
#'   `edges` term), and the log-likelihood is available under `edges` but
#'   not under fixed or bounded degrees. `fixallbut(free)` (only the
#'   dyads of `free`, an edge list or a 0/1 matrix or network, may change),
#'   `fixedas(present, absent)` (those dyads stay ties and non-ties) and
#'   `blocks(attr, levels = NULL, levels2 = FALSE)` (the dyads between the
#'   categories of the chosen cells of the mixing matrix, in the order of
#'   `nodemix()`, stay as observed). The fixed dyads are left out of the
#'   pseudo-likelihood and never proposed by the sampler; the number of
#'   dyads of the fit ([nobs()]) counts the free ones.
#' @param target.stats `NULL`, or the statistics to fit to, one per
#'   statistic that is not an offset (as from [ergm_stats()]): `net` then
#'   supplies only the nodes and their attributes, the fit starts from the
#'   network [san()] finds for the targets, and the targets take the place of
#'   the observed statistics, as statnet's ergm does for egocentric or survey
#'   summaries. Curved terms need fixed decays here.
#' @param start Starting parameters, one per term; `NULL` for the
#'   pseudo-likelihood estimate.
#' @param samples Draws of the statistics per iteration (over all chains).
#' @param final_samples Draws of a final sample at the converged parameters;
#'   `NULL` to use the sample that passed the stopping test (or
#'   `4 * samples` draws under `control = list(termination = "hotelling")`).
#' @param chains Number of independent chains.
#' @param burnin,interval Proposals before the first draw of each chain (in
#'   the first iteration; continued chains use a quarter of the default, at
#'   most `burnin`) and between two draws; `NULL` to choose them
#'   automatically.
#' @param max_iterations Largest number of iterations; a warning says when it
#'   is reached without convergence.
#' @param loglik Whether to compute the log-likelihood now.
#' @param bridges Points of the path-sampling log-likelihood.
#' @param seed `NULL` or a whole number; see [draw_seed()].
#' @param threads Worker threads, `NULL` for [velto_threads()]; with a
#'   `cluster`, the threads of each worker process.
#' @param cluster `NULL`, a cluster from [parallel::makeCluster()] or
#'   `"future"`: where the chains of every simulation of the fit run, split
#'   into blocks as in [ergm_simulate()]. The fit is identical to the one
#'   without a cluster with the same seed.
#' @param progress Whether to show a progress bar (interactive sessions only).
#' @param control `NULL` or a named list of the stopping rule's settings:
#'   `termination` (`"confidence"`, the tolerance-region test, or
#'   `"hotelling"`, the former rule), `precision` (the squared radius of the
#'   tolerance region in standard deviations of the statistics, 0.1) and
#'   `confidence` (of the test, 0.99), as statnet's ergm names them
#'   (`MCMLE.termination`, `MCMLE.MCMC.precision`, `MCMLE.confidence`), and
#'   `step_bound`, the trust region of the steps (2; `Inf` for none, which
#'   with `termination = "hotelling"` gives the former fit exactly). Fits
#'   with unobserved dyads use the Hotelling rule.
#' @return An object of class `velto_ergm` with `coefficients`, `vcov`
#'   (total), `vcov_information` and `vcov_mcmc`, `std_errors`, `mcmc_share`,
#'   the final `sample` of statistics, the iteration history and the settings
#'   used. It has `print()`, `summary()`, `coef()`, `vcov()`, `logLik()`,
#'   `nobs()` and `simulate()` methods; [ergm_gof()] and
#'   [ergm_mcmc_diagnostics()] accept it.
#' @references Geyer, C. J. and Thompson, E. A. (1992) Constrained Monte
#'   Carlo maximum likelihood for dependent data. JRSS B 54, 657-699.
#'   Hunter, D. R. and Handcock, M. S. (2006) Inference in curved exponential
#'   family models for networks. JCGS 15, 565-583.
#'   Firth, D. (1993) Bias reduction of maximum likelihood estimates.
#'   Biometrika 80, 27-38.
#'   Handcock, M. S. (2003) Assessing degeneracy in statistical models of
#'   social networks. CSSS working paper 39, University of Washington.
#'   Hummel, R. M., Hunter, D. R. and Handcock, M. S. (2012) Improving
#'   simulation-based algorithms for fitting ERGMs. JCGS 21, 920-939.
#'   Handcock, M. S. and Gile, K. J. (2010) Modeling social networks from
#'   sampled data. Annals of Applied Statistics 4, 5-25.
#'   Krivitsky, P. N., Hunter, D. R., Morris, M. and Klumb, C. (2023) ergm 4:
#'   New features and improvements. Journal of Statistical Software 105(6).
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 1)
#' fit
#' summary(fit)
#' @export
ergm_fit <- function(net, formula, start = NULL, samples = 1024, final_samples = NULL, chains = 4,
                     burnin = NULL, interval = NULL, max_iterations = 30, loglik = FALSE, bridges = 16,
                     nodes = NULL, directed = NULL, seed = NULL, threads = NULL, cluster = NULL,
                     progress = interactive(), offset.coef = NULL, constraints = NULL, target.stats = NULL,
                     control = NULL) {
  stopping <- stopping_control(control)
  final_given <- !is.null(final_samples)
  split <- network_formula(net, if (missing(formula)) NULL else formula)
  input <- ergm_input(split$net, nodes, directed)
  net <- input$net
  nodes <- input$nodes
  formula <- split$formula
  unobserved <- split_missing_dyads(net, directed)
  if (!is.null(unobserved) && is.null(target.stats))
    return(ergm_fit_missing(net, unobserved, formula, start, samples, final_samples, chains, burnin, interval,
                            max_iterations, loglik, bridges, nodes, directed, seed, threads, cluster,
                            progress, offset.coef, constraints))
  if (!is.null(target.stats)) {  # the network supplies the nodes; san() the ties
    if (!is.null(unobserved)) net <- unobserved$net
    seed <- draw_seed(seed)
    net <- target_start_network(net, formula, target.stats, nodes, directed, constraints, seed)
  }
  check_constraints_fit_size(constraints, net)
  model <- mcmle_model(net, formula, nodes, directed,
                       edges = edge_constraints_ok(constraints, net) && is.null(cluster))
  model <- constrain_model(model, constraints, net, nodes)
  curved <- !is.null(model$curved)
  if (keeps_tie_count(model) && any(model$terms$name == "edges"))
    stop("the constraints fix the number of ties, so the edges term is constant: leave it out of 'formula'",
         call. = FALSE)
  labels <- if (curved) model$curved$labels else model$labels
  K <- length(labels)
  offset_coef <- check_offset_coef(offset.coef, model)
  free <- if (curved) !model$curved$offset else !model$terms$offset
  if (!any(free)) stop("every term of 'formula' is an offset(): there is nothing to estimate", call. = FALSE)
  controls <- mcmle_controls(K, chains, samples, final_samples, max_iterations, loglik, bridges, progress, seed,
                             threads, cluster)
  list2env(controls, environment())
  dyads <- model_dyads(model)
  scale <- chain_scale(model)
  auto_interval <- is.null(interval)
  auto_burnin <- is.null(burnin)
  interval <- if (auto_interval) default_interval(scale) else check_count(interval, "interval")
  burnin <- if (auto_burnin) default_burnin(scale, interval) else check_count(burnin, "burnin", min = 0)

  check_observed_network(model)
  observed <- model_term_stats(model)
  if (!is.null(target.stats)) observed[!model$terms$offset] <- check_targets(target.stats, model)
  mple <- NULL
  per_chain <- function(total) as.integer(ceiling(total / chains))
  if (is.null(start) && curved) {
    mple <- stats::setNames(curved_start(net, formula, nodes, directed, model, offset_coef, constraints), labels)
    theta <- unname(mple)
  } else if (is.null(start) && keeps_tie_count(model)) {
    # The tie count is fixed: the other terms' pseudo-likelihood estimates
    # given a free density.
    with_edges <- stats::as.formula(call("~", call("+", quote(edges), formula[[2]])), env = environment(formula))
    fit0 <- suppressWarnings(ergm_mple(net, with_edges, nodes, directed, offset.coef = offset_coef,
                                       constraints = constraints))
    mple <- stats::setNames(stats::coef(fit0)[-1], labels)
    theta <- unname(mple)
    theta[!is.finite(theta) & !model$terms$offset] <- 0
  } else if (is.null(start)) {
    sampling <- list(per_chain = per_chain(samples), chains = chains, burnin = burnin, interval = interval,
                     seed = seed, threads = threads, cluster = cluster)
    mple <- mcmle_start(net, formula, nodes, directed, model, observed, sampling, offset_coef, constraints)$coef
    theta <- unname(mple)
    check_start(theta[free], labels[free])
  } else {
    theta <- check_numbers(match_named(start, labels, "start", what = "term"), "start", K)
    theta[!free] <- offset_coef
  }

  bar <- if (progress && interactive())
    cli::cli_progress_bar("Fitting ERGM", total = max_iterations, clear = TRUE) else NULL
  history <- list()
  converged <- FALSE
  converged_draw <- NULL
  effort <- initial_effort(samples)
  starts <- NULL  # the first iteration's chains start at the observed network
  # One iteration (Hummel et al. 2012): TRUE when converged. It moves theta,
  # the chains' networks, the history and the chain lengths of the fit.
  mcmle_iteration <- function(iteration) {
    draw <- mcmle_sample(model, theta, per_chain(effort$samples), chains,
                         if (is.null(starts)) burnin else continued_burnin(burnin, interval, scale), interval,
                         stage_seed(seed, stage_codes[["iteration"]], iteration), threads, networks = TRUE,
                         cluster = cluster, starts = starts)
    starts <<- draw$networks
    observed_x <- sweep(draw$stats, 2, observed)
    checked <- if (curved) rep(FALSE, ncol(observed_x)) else free
    check_sample(draw, model, theta, free = checked)
    x <- sample_coordinates(model, theta, free, observed_x)
    variance <- mcmc_variance(x, draw$chain)
    test <- hotelling_test(x, variance)
    gamma <- hummel_step(x)
    if (gamma < 1) gamma <- gamma * step_scale
    check_sample(draw, model, theta, gamma, free = checked)
    record <- function(stop_test = NULL)
      history[[length(history) + 1L]] <<- iteration_record(iteration, theta, gamma, test, stop_test,
                                                                 effort$samples, interval, burnin)
    if (!is.null(bar)) cli::cli_progress_update(id = bar)
    if (stopping$termination == "hotelling" && gamma >= 1 && test$p_value > 0.5) {
      record()
      return(TRUE)
    }
    if (gamma < 1e-3) {
      record()
      stop_degenerate(sprintf(paste("at iteration %d the observed statistics lie far outside the",
                                    "simulated ones and no step keeps the approximation valid"), iteration))
    }
    delta <- if (!curved) maximise_ratio(x, (1 - gamma) * colMeans(x)) else {
      target <- curved_maximise(model, theta, free, observed_x, (1 - gamma) * colMeans(observed_x))
      if (is.null(target)) NULL else (target - theta)[free]
    }
    if (is.null(delta) || any(!is.finite(delta))) {
      record()
      stop_degenerate(sprintf("at iteration %d the log-likelihood approximation broke down", iteration))
    }
    bounded <- bound_step(delta, variance, stopping$step_bound)
    delta <- bounded$delta
    gamma <- gamma * bounded$fraction  # recorded, and treated, as a partial step
    if (stopping$termination == "hotelling") {
      record()
      if (gamma >= 1 && standardised_move(delta, variance) < 0.1) return(TRUE)
    } else {
      moved <- theta
      moved[free] <- moved[free] + delta
      stop_test <- if (gamma >= 1)
        confidence_test(x, variance, step_log_weights(model, theta, moved, free, observed_x, x),
                        stopping$precision, stopping$confidence)
      record(stop_test)
      if (gamma >= 1 && stop_test$converged) {
        # The sample that passed the test is the final one, unless a final
        # sample of its own was asked for: the final estimate takes the same
        # step from it.
        if (final_given) theta[free] <<- theta[free] + delta else converged_draw <<- draw
        return(TRUE)
      }
      effort <<- boost_effort(effort, stop_test, ncol(x), variance$df, stopping$confidence, samples)
    }
    theta[free] <<- theta[free] + delta
    if (auto_interval) interval <<- adapt_interval(interval, variance$tau, scale, nrow(x))
    if (auto_burnin) burnin <<- default_burnin(scale, interval)
    FALSE
  }
  # A pseudo-likelihood start can send every chain to an empty or complete
  # network although the MLE exists (the pseudo-likelihood overstates
  # dependence); the fit then starts again from the dyad-independent fit
  # before it calls the model degenerate. From there a partial step can
  # still overshoot when statistics are nearly collinear in the sample (a
  # gwdegree beside edges on a sparse network), so each further restart
  # halves the partial steps (Hummel et al. 2012's step length).
  restarts_left <- if (is.null(start)) 3L else 0L
  restarted_at <- NA_integer_
  at_bound_run <- 0L
  step_scale <- 1
  for (iteration in seq_len(max_iterations)) {
    outcome <- tryCatch(mcmle_iteration(iteration), velto_degenerate = function(e) {
      at_bound <- curved_decays_at_bound(model, theta)
      if (length(at_bound)) stop(curved_bound_message(model, at_bound), call. = FALSE)
      if (restarts_left == 0L) stop(e)
      e
    })
    if (inherits(outcome, "velto_degenerate")) {
      if (!is.na(restarted_at)) step_scale <- step_scale / 2
      restarts_left <- restarts_left - 1L
      restarted_at <- iteration
      theta <- dyad_independent_start(model, theta, free)
      starts <- NULL
      effort <- initial_effort(samples)
      if (auto_interval) interval <- default_interval(scale)
      if (auto_burnin) burnin <- default_burnin(scale, interval)
      next
    }
    if (outcome) {
      converged <- TRUE
      break
    }
    # A decay that stays at its bound has no estimate inside its range: the
    # tolerance test cannot pass, and the final sample says so (below).
    at_bound_run <- if (length(curved_decays_at_bound(model, theta))) at_bound_run + 1L else 0L
    if (stopping$termination == "confidence" && at_bound_run >= 3L) break
  }
  if (!is.null(bar)) cli::cli_progress_done(id = bar)
  if (!converged && at_bound_run < 3L)
    warn_not_converged(max_iterations, history[[length(history)]], stopping$termination)

  final <- final_estimate(model, theta, observed, per_chain(final_samples), chains,
                          continued_burnin(burnin, interval, scale), interval,
                          stage_seed(seed, stage_codes[["final"]]), threads, cluster, starts, free,
                          draw = converged_draw)
  at_bound <- curved_decays_at_bound(model, final$coefficients)
  if (length(at_bound)) {
    warning(curved_bound_message(model, at_bound), call. = FALSE)
    converged <- FALSE
  }
  converged <- converged && final_is_sound(final, free)
  fit <- structure(c(final, list(
    formula = formula, constraints = constraints, model = model, observed = observed, mple = mple, start = theta,
    iterations = length(history), converged = converged, termination = stopping$termination,
    restarted_at = restarted_at,
    restarts = if (is.null(start)) 3L - restarts_left else 0L,
    history = do.call(rbind, history), n = model$n, directed = model$directed, dyads = dyads,
    chain_scale = scale,
    samples = samples, final_samples = nrow(final$sample), chains = chains, burnin = burnin,
    interval = interval, bridges = bridges, seed = seed, threads = threads, loglik = NULL, offset = !free)),
    class = "velto_ergm")
  fit$template <- fit_network_template(net)
  if (loglik) fit$loglik <- fit_loglik(fit, cluster)
  fit
}

# The estimate and its covariance from the final sample at theta (drawn
# here, or the `draw` of the iteration that ended the fit).
final_estimate <- function(model, theta, observed, per_chain, chains, burnin, interval, seed, threads,
                           cluster = NULL, starts = NULL, free = rep(TRUE, length(theta)), draw = NULL) {
  curved <- !is.null(model$curved)
  labels <- if (curved) model$curved$labels else model$labels
  if (is.null(draw))
    draw <- mcmle_sample(model, theta, per_chain, chains, burnin, interval, seed, threads, networks = TRUE,
                         cluster = cluster, starts = starts)
  observed_x <- sweep(draw$stats, 2, observed)
  x <- sample_coordinates(model, theta, free, observed_x)
  check_sample(draw, model, theta, free = if (curved) rep(FALSE, ncol(observed_x)) else free)
  gamma <- hummel_step(x)
  check_sample(draw, model, theta, gamma, free = if (curved) rep(FALSE, ncol(observed_x)) else free)
  if (gamma < 1)
    warning(sprintf(paste("the observed statistics lie near the edge of the final sample (step length %.3g);",
                          "the estimate is only partly updated. Refit with start = coef(fit)."), gamma),
            call. = FALSE)
  if (curved) {
    # Hunter and Handcock (2006): the information in psi is J' Cov J at the
    # estimate, and the MCMC variance that of the sample's J' g.
    target <- curved_maximise(model, theta, free, observed_x, (1 - gamma) * colMeans(observed_x))
    if (is.null(target)) stop_degenerate("the log-likelihood approximation of the final sample broke down")
    estimate <- stats::setNames(target, labels)
    moments <- weighted_moments(observed_x, curved_eta(model, target) - curved_eta(model, theta))
    J <- curved_jacobian(model, target)[, free, drop = FALSE]
    information <- crossprod(J, moments$cov %*% J)
    x <- observed_x %*% J
  } else {
    delta <- maximise_ratio(x, (1 - gamma) * colMeans(x))
    if (is.null(delta) || any(!is.finite(delta)))
      stop_degenerate("the log-likelihood approximation of the final sample broke down")
    estimate <- stats::setNames(theta, labels)
    estimate[free] <- estimate[free] + delta
    moments <- weighted_moments(x, delta)
    information <- moments$cov
  }
  inverse <- tryCatch(solve(information), error = function(e) NULL)
  if (is.null(inverse) || any(!is.finite(diag(inverse)) | diag(inverse) < 0)) {
    problems <- unidentified_parameters(stats::setNames(as.data.frame(draw$stats), labels))
    stop(not_identified_message("ergm_fit()", if (length(problems)) problems else
      "the estimated information matrix is singular (the terms are collinear in the sample)"), call. = FALSE)
  }
  variance <- mcmc_variance(x, draw$chain)
  vcov_mcmc <- inverse %*% (variance$long_run / variance$n) %*% inverse
  vcov_total <- inverse + vcov_mcmc
  # Offset terms are not estimated: their rows and columns are NA.
  full <- function(v) {
    out <- matrix(NA_real_, length(labels), length(labels), dimnames = list(labels, labels))
    out[free, free] <- v
    out
  }
  inverse <- full(inverse)
  vcov_mcmc <- full(vcov_mcmc)
  vcov_total <- full(vcov_total)
  list(coefficients = estimate, vcov = vcov_total, vcov_information = inverse, vcov_mcmc = vcov_mcmc,
       std_errors = sqrt(diag(vcov_total)), mcmc_share = 100 * diag(vcov_mcmc) / diag(vcov_total),
       sample = draw$stats, sample_chain = draw$chain,
       sample_variance = if (curved) mcmc_variance(observed_x, draw$chain) else variance,
       weights_ess = moments$ess, final_networks = draw$networks, final_step = gamma)
}

# ---- Log-likelihood by path sampling ---------------------------------------

# The dyad-independent reference of the path: the observed density on the
# edges term (by name), zero elsewhere, with its log normalising constant;
# under a fixed tie count the uniform law on the networks with that count,
# and NULL where the count of networks is not known (fixed or bounded degrees).
loglik_reference <- function(fit) {
  if (!is.null(fit$model$curved)) return(NULL)
  theta <- numeric(length(fit$coefficients))
  moves <- fit$model$moves
  if (!is.null(moves)) {
    if (moves[1] != move_kinds[["edges"]]) return(NULL)
    return(list(theta = theta, log_z = lchoose(fit$dyads, model_ties(fit$model))))
  }
  edges <- which(fit$model$terms$name == "edges")
  # Ties the constraints fix count in every network of the sample space.
  fixed_ties <- if (is_edge_model(fit$model)) nrow(fit$model$edges$edges) - model_ties(fit$model) else
    sum(fit$model$matrix) / (if (fit$directed) 1 else 2) - free_ties(fit$model$matrix, fit$model)
  if (length(edges) == 1) {
    density <- (fit$observed[[edges]] - fixed_ties) / fit$dyads
    theta[edges] <- stats::qlogis(density)
  }
  list(theta = theta, log_z = fit$dyads * log1p(exp(sum(theta[edges]))) + sum(theta[edges]) * fixed_ties)
}

# Bridge sampling of log Z(estimate) - log Z(reference) (Hunter and Handcock
# 2006, as statnet's ergm does it): the integral over t of
# (estimate - reference)' E_t[g] by the midpoint rule over `bridges`
# intervals. The bridges are walked from the estimate down, each bridge's
# chains continuing from the networks of the one before (the first from the
# fit's final networks), and together they draw as many statistics as the
# final sample, so that the log-likelihood costs less than the fit. Returns
# the log-likelihood with its Monte Carlo standard error as attribute
# `mc_se`: the square root of the summed MCMC variances of the bridges'
# means (batch means), over the number of bridges.
fit_loglik <- function(fit, cluster = NULL) {
  reference <- loglik_reference(fit)
  if (is.null(reference)) {
    warning(paste("the log-likelihood is not available for curved terms (fixed = FALSE) or under fixed or bounded",
                  "degrees"), call. = FALSE)
    return(NA_real_)
  }
  direction <- unname(fit$coefficients) - reference$theta
  bridges <- fit$bridges
  means <- variances <- numeric(bridges)
  if (any(direction != 0)) {
    per_chain <- as.integer(max(8, ceiling(fit$final_samples / (bridges * fit$chains))))
    burnin <- continued_burnin(fit$burnin, fit$interval, fit_chain_scale(fit))
    starts <- fit$final_networks
    if (length(starts) != fit$chains) {
      starts <- NULL
      burnin <- fit$burnin
    }
    for (b in rev(seq_len(bridges))) {
      t <- (b - 0.5) / bridges
      draw <- mcmle_sample(fit$model, reference$theta + t * direction, per_chain, fit$chains, burnin,
                           fit$interval, stage_seed(fit$seed, stage_codes[["loglik"]], b), fit$threads,
                           networks = TRUE, cluster = cluster, starts = starts)
      starts <- draw$networks
      burnin <- continued_burnin(fit$burnin, fit$interval, fit_chain_scale(fit))
      u <- drop(draw$stats %*% direction)
      means[b] <- mean(u)
      variances[b] <- if (stats::var(u) > 0) mcmc_variance(u, draw$chain)$long_run[1, 1] / length(u) else 0
    }
  }
  log_z <- reference$log_z + mean(means)
  structure(sum(unname(fit$coefficients) * fit$observed) - log_z, mc_se = sqrt(sum(variances)) / bridges)
}

# ---- Methods ----------------------------------------------------------------

#' @importFrom stats coef vcov nobs logLik simulate
#' @export
coef.velto_ergm <- function(object, ...) object$coefficients

#' @export
vcov.velto_ergm <- function(object, ...) object$vcov

#' @export
nobs.velto_ergm <- function(object, ...) object$dyads

#' Log-likelihood of an ERGM fit
#'
#' The log-likelihood at the estimate, by bridge sampling from a
#' dyad-independent model (see [ergm_fit()]); computed on first use when the
#' fit was made with `loglik = FALSE`, and then taking at most as long as
#' the fit's final sample. The Monte Carlo standard error of the estimate is
#' the attribute `mc_se`, printed with it; [AIC()] and [BIC()] use it too.
#'
#' @param object An [ergm_fit()] result.
#' @param ... Unused.
#' @return An object of class `c("velto_logLik", "logLik")` with attributes
#'   `df`, `nobs` and `mc_se`.
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_fit(florentine_marriage ~ edges + gwesp(0.5), seed = 1)
#' logLik(fit)
#' @export
logLik.velto_ergm <- function(object, ...) {
  value <- if (is.null(object$loglik)) fit_loglik(object) else object$loglik
  structure(as.numeric(value), df = sum(!fit_offsets(object)), nobs = object$dyads,
            mc_se = if (is.null(attr(value, "mc_se"))) NA_real_ else attr(value, "mc_se"),
            class = c("velto_logLik", "logLik"))
}

#' @export
print.velto_logLik <- function(x, digits = getOption("digits"), ...) {
  cat(sprintf("'log Lik.' %s (df=%d), Monte Carlo s.e. %s\n", format(c(x), digits = digits), attr(x, "df"),
              format(attr(x, "mc_se"), digits = 3)))
  invisible(x)
}

# Which coefficients of a fit are offsets (none in fits made before offsets).
fit_offsets <- function(fit) {
  if (is.null(fit$offset)) rep(FALSE, length(fit$coefficients)) else fit$offset
}

fit_description <- function(x) {
  sprintf("%d nodes, %s, %d dyads", x$n, if (x$directed) "directed" else "undirected", as.integer(x$dyads))
}

#' @export
print.velto_ergm <- function(x, ...) {
  cat(sprintf("Monte Carlo MLE of an ERGM: %s\n", fit_description(x)))
  cat(deparse(x$formula), "\n\n")
  print(round(x$coefficients, 4))
  print_offset_note(fit_offsets(x), names(x$coefficients))
  cat(sprintf("\n%s after %d iteration%s; final sample %d draws (%d chains), seed %.0f\n",
              if (x$converged) "Converged" else "NOT converged", x$iterations, if (x$iterations == 1) "" else "s",
              x$final_samples, x$chains, x$seed))
  line <- stopping_line(x)
  if (!is.null(line)) cat(line, "\n")
  invisible(x)
}

#' @export
summary.velto_ergm <- function(object, ...) {
  z <- object$coefficients / object$std_errors
  table <- cbind(Estimate = object$coefficients, `Std. Error` = object$std_errors,
                 `MCMC %` = round(object$mcmc_share), `z value` = z, `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))
  ll <- object$loglik
  structure(list(table = table, formula = object$formula, description = fit_description(object),
                 converged = object$converged, iterations = object$iterations,
                 loglik = ll, k = sum(!fit_offsets(object)), dyads = object$dyads,
                 ess = object$sample_variance$ess, offset = fit_offsets(object), stopping = stopping_line(object)),
            class = "summary.velto_ergm")
}

#' @export
print.summary.velto_ergm <- function(x, ...) {
  cat(sprintf("Monte Carlo MLE of an ERGM: %s\n", x$description))
  cat(deparse(x$formula), "\n\n")
  stats::printCoefmat(x$table, P.values = TRUE, has.Pvalue = TRUE, cs.ind = 1:2, tst.ind = 4, na.print = "NA")
  if (!is.null(x$offset)) print_offset_note(x$offset, rownames(x$table))
  cat(sprintf("\n%s after %d iteration%s. Effective size of the final sample: %s\n",
              if (x$converged) "Converged" else "NOT converged", x$iterations, if (x$iterations == 1) "" else "s",
              paste(sprintf("%.0f", x$ess), collapse = ", ")))
  if (!is.null(x$stopping)) cat(x$stopping, "\n")
  if (!is.null(x$loglik)) {
    cat(sprintf("Log-likelihood %.3f (df %d, Monte Carlo s.e. %.3g); AIC %.3f, BIC %.3f\n", x$loglik, x$k,
                attr(x$loglik, "mc_se"), -2 * x$loglik + 2 * x$k, -2 * x$loglik + log(x$dyads) * x$k))
  } else {
    cat("Log-likelihood not computed: use logLik(fit), or ergm_fit(..., loglik = TRUE).\n")
  }
  invisible(x)
}

#' Simulate from a fitted ERGM
#'
#' Draws networks, or their statistics, from the model at the fitted
#' parameters with the tie/no-tie sampler, starting from the observed network.
#'
#' @param object An [ergm_fit()] result.
#' @param nsim Number of networks or draws of statistics.
#' @param seed `NULL` or a whole number; see [draw_seed()].
#' @param output `"networks"` for a list of networks (one chain per network)
#'   of the kind of the data: `network`, `igraph`, sparse `Matrix` or
#'   [velto_edgelist()] objects with the data's node names and attributes, or
#'   adjacency matrices with its node names; `"stats"` for a matrix of
#'   statistics (the fit's chains).
#' @param burnin,interval Chain lengths; `NULL` for those of the fit.
#' @param threads Worker threads, `NULL` for [velto_threads()].
#' @param ... Unused.
#' @return A list of `nsim` matrices, or an `nsim` x terms matrix.
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 1)
#' head(simulate(fit, nsim = 100, output = "stats", seed = 2))
#' @export
simulate.velto_ergm <- function(object, nsim = 1, seed = NULL, output = c("networks", "stats"), burnin = NULL,
                                interval = NULL, threads = NULL, ...) {
  output <- match.arg(output)
  nsim <- check_count(nsim, "nsim")
  seed <- draw_seed(seed)
  burnin <- if (is.null(burnin)) object$burnin else check_count(burnin, "burnin", min = 0)
  interval <- if (is.null(interval)) object$interval else check_count(interval, "interval")
  if (output == "networks") {
    draw <- mcmle_sample(object$model, object$coefficients, 1L, nsim, burnin, interval, seed, threads,
                         networks = TRUE)
    return(fit_networks_like_data(draw$networks, object))
  }
  per_chain <- as.integer(ceiling(nsim / object$chains))
  draw <- mcmle_sample(object$model, object$coefficients, per_chain, object$chains, burnin, interval, seed,
                       threads)
  draw$stats[seq_len(nsim), , drop = FALSE]
}

# ---- Goodness of fit of a fit ------------------------------------------------

# Edgewise shared partners of the ties of one network: for an undirected
# network the common neighbours of the two ends, for a directed one the
# two-paths i -> k -> j of each tie i -> j.
edgewise_partners <- function(m) {
  two_paths <- m %*% m
  two_paths[m == 1]
}

# Goodness of fit of an ergm_fit() result: `nsim` networks simulated from the
# fit, compared on degree, distance, edgewise shared partners and the
# model's own statistics.
fit_gof <- function(fit, nsim, statistics, max_degree, max_distance) {
  nsim <- check_count(nsim, "simulated (number of networks)")
  draw <- mcmle_sample(fit$model, fit$coefficients, 1L, nsim, fit$burnin, fit$interval,
                       stage_seed(fit$seed, stage_codes[["gof"]]), fit$threads, networks = TRUE)
  if (!is.null(fit$missing)) draw <- observed_part_draw(fit, draw)
  if (is_edge_model(fit$model)) {
    input <- list(nets = c(list(fit$model$edges$edges), draw$networks), n = fit$n, directed = fit$directed)
    gof <- sparse_gof(input, statistics, max_degree, max_distance)
    freq <- sparse_espartners(input$nets, fit$n, fit$directed)
  } else {
    gof <- ergm_gof(fit$model$matrix, draw$networks, statistics = statistics, max_degree = max_degree,
                    max_distance = max_distance, directed = fit$directed)
    nets <- c(list(fit$model$matrix), draw$networks)
    partners <- lapply(nets, edgewise_partners)
    top <- max(unlist(partners), 0)
    # One row per network (a matrix also when no tie has a shared partner).
    freq <- matrix(vapply(partners, function(v) tabulate(v + 1, top + 1), numeric(top + 1)),
                   nrow = length(nets), byrow = TRUE)
    if (!fit$directed) freq <- freq / 2
    colnames(freq) <- 0:top
  }
  gof$espartners <- list(observed = freq[1, ], simulated = freq[-1, , drop = FALSE], unit = "edges")
  gof$model <- list(observed = fit$observed, simulated = draw$stats, unit = "value")
  gof_with_missing(add_gof_tests(gof), fit$missing_dyads)
}

# ---- MCMC diagnostics --------------------------------------------------------

#' MCMC diagnostics of an ERGM fit
#'
#' Diagnostics of the final sample of an [ergm_fit()]: the acceptance rate of
#' the tie/no-tie sampler at the estimate, the integrated autocorrelation
#' time and effective sample size of each statistic, and, with `plot = TRUE`,
#' trace and density plots of the sampled statistics minus the observed ones.
#'
#' The acceptance rate is measured on a short extra run that records the
#' statistics after every proposal: it is the share of proposals that changed
#' them (exact when the model has an `edges` term, a lower bound otherwise).
#'
#' @param fit An [ergm_fit()] result.
#' @param plot Whether to draw the trace and density plots.
#' @return An object of class `velto_ergm_diagnostics` (printable): a list
#'   with `acceptance`, a table of `tau` and `ess` per statistic, the mean
#'   difference of the sample from the observed statistics and the sample.
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 1)
#' ergm_mcmc_diagnostics(fit, plot = FALSE)
#' @export
ergm_mcmc_diagnostics <- function(fit, plot = TRUE) {
  if (!inherits(fit, "velto_ergm")) stop("'fit' must be an ergm_fit() result", call. = FALSE)
  plot <- check_flag(plot, "plot")
  steps <- 2000L
  draw <- mcmle_sample(fit$model, fit$coefficients, steps, 1L, fit$burnin, 1L,
                       stage_seed(fit$seed, stage_codes[["diagnostics"]]), fit$threads)
  changed <- rowSums(abs(diff(draw$stats))) > 0
  variance <- fit$sample_variance
  x <- sweep(fit$sample, 2, fit$observed)
  if (is.null(fit$model$curved)) x <- x[, !fit_offsets(fit), drop = FALSE]
  table <- data.frame(mean_difference = colMeans(x), tau = variance$tau, ess = variance$ess,
                      check.names = FALSE)
  result <- structure(list(acceptance = mean(changed), table = table, multi_ess = variance$multi_ess,
                           sample = x, chain = fit$sample_chain),
                      class = "velto_ergm_diagnostics")
  if (plot) plot_mcmc_sample(x, fit$sample_chain)
  result
}

#' @export
print.velto_ergm_diagnostics <- function(x, ...) {
  cat(sprintf("MCMC diagnostics of the final sample: %d draws, %d chains\n", nrow(x$sample),
              length(unique(x$chain))))
  cat(sprintf("Acceptance rate at the estimate: %.3f; multivariate effective size %.0f\n", x$acceptance,
              x$multi_ess))
  cat("Per statistic (sampled minus observed; tau: autocorrelation time in draws)\n")
  print(round(x$table, 3))
  invisible(x)
}

# Trace (chains in colour) and density plots, one row per statistic.
plot_mcmc_sample <- function(x, chain) {
  K <- ncol(x)
  old <- graphics::par(mfrow = c(K, 2), mar = c(3, 3, 2, 1))
  on.exit(graphics::par(old))
  for (k in seq_len(K)) {
    graphics::plot(seq_len(nrow(x)), x[, k], type = "n", main = colnames(x)[k], xlab = "", ylab = "")
    for (c in unique(chain)) {
      rows <- which(chain == c)
      graphics::lines(rows, x[rows, k], col = c)
    }
    graphics::abline(h = 0, col = "red")
    graphics::plot(stats::density(x[, k]), main = paste(colnames(x)[k], "(density)"), xlab = "", ylab = "")
    graphics::abline(v = 0, col = "red")
  }
}

# The run controls shared by the fits, checked; `K` parameters set the
# smallest sample that identifies them.
mcmle_controls <- function(K, chains, samples, final_samples, max_iterations, loglik, bridges, progress, seed,
                           threads, cluster) {
  samples <- check_count(samples, "samples", min = 2 * K + 8)
  check_cluster(cluster)
  list(chains = check_count(chains, "chains"), samples = samples,
       final_samples = if (is.null(final_samples)) 4L * samples
                       else check_count(final_samples, "final_samples", min = 2 * K + 8),
       max_iterations = check_count(max_iterations, "max_iterations"), loglik = check_flag(loglik, "loglik"),
       bridges = check_count(bridges, "bridges"), progress = check_flag(progress, "progress"),
       seed = draw_seed(seed), threads = velto_threads(threads))
}
