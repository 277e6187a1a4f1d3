# Case-control pseudo-likelihood on edge lists: every tie and a uniform
# sample of non-tie dyads, weighted up to the non-ties they stand for.

# Up to `m` distinct non-tie dyads (undirected: tail < head) drawn uniformly
# without replacement, as a two-column matrix; every one when m reaches
# their count.
sample_nonties <- function(ties, n, directed, m) {
  key <- function(t, h) (as.double(t) - 1) * n + h
  tie_keys <- key(ties[, 1], ties[, 2])
  dyads <- if (directed) n * (n - 1) else n * (n - 1) / 2
  free <- dyads - nrow(ties)
  if (m >= free) m <- free
  if (m == 0) return(matrix(integer(), 0, 2))
  if (dyads <= 1e7 && m > free / 4) {  # small: list them all and draw
    all <- which(if (directed) row(diag(n)) != col(diag(n)) else row(diag(n)) < col(diag(n)), arr.ind = TRUE)
    all <- all[!key(all[, 1], all[, 2]) %in% tie_keys, , drop = FALSE]
    return(all[sort(sample.int(nrow(all), m)), , drop = FALSE])
  }
  picked <- numeric()
  while (length(picked) < m) {
    want <- ceiling(1.2 * (m - length(picked))) + 16
    t <- sample.int(n, want, replace = TRUE)
    h <- sample.int(n, want, replace = TRUE)
    ok <- t != h
    t <- t[ok]
    h <- h[ok]
    if (!directed) {
      lo <- pmin(t, h)
      h <- pmax(t, h)
      t <- lo
    }
    k <- key(t, h)
    k <- k[!k %in% tie_keys]
    picked <- unique(c(picked, k))
  }
  picked <- sort(picked[seq_len(m)])
  cbind(as.integer((picked - 1) %/% n) + 1L, as.integer((picked - 1) %% n) + 1L)
}

case_control_mple <- function(net, formula, nodes, directed, nonedges) {
  if (is.null(formula)) stop("a case-control fit ('nonedges') needs a formula", call. = FALSE)
  nonedges <- check_count(nonedges, "nonedges")
  old <- options(velto.sparse = TRUE)
  on.exit(options(old))
  model <- ergm_model(net, formula, nodes, directed, edges = TRUE)
  reference_terms_refused(model)
  if (!is.null(model$bipartite))
    stop("a case-control fit ('nonedges') samples one-mode dyads; fit a two-mode network with the exact ergm_mple()",
         call. = FALSE)
  if (is.null(model$edges))
    stop("a case-control fit ('nonedges') needs terms with an edge-list form (not edgecov, diff, cycle, transitive or the directed shared-partner terms)",
         call. = FALSE)
  ties <- model$edges$edges
  n <- model$n
  dyads <- if (model$directed) n * (n - 1) else n * (n - 1) / 2
  sampled <- sample_nonties(ties, n, model$directed, nonedges)
  dyad_rows <- rbind(ties, sampled)
  out <- do.call(.Call, c(list(routine("velto_sparse_rows_")), sparse_call_args(model),
                          list(dyad_rows[, 1] - 1L, dyad_rows[, 2] - 1L)))
  X <- matrix(out$X, length(out$y), nrow(model$terms), byrow = TRUE, dimnames = list(NULL, model$labels))
  free <- dyads - nrow(ties)
  weight <- c(rep(1, nrow(ties)), rep(if (nrow(sampled)) free / nrow(sampled) else 1, nrow(sampled)))
  fit <- fit_logistic(X, out$y, weight)
  coefficients <- stats::setNames(stats::coef(fit), model$labels)
  covariance <- suppressWarnings(stats::vcov(fit))
  std_errors <- stats::setNames(sqrt(pmax(diag(covariance), 0)), model$labels)
  warn_unsound_fit(fit, coefficients, std_errors)
  structure(list(coefficients = coefficients, std_errors = std_errors, glm = fit,
                 design = list(X = X, y = out$y, weight = weight, tail = dyad_rows[, 1], head = dyad_rows[, 2]),
                 formula = formula, n = n, directed = model$directed, dyads = dyads,
                 converged = isTRUE(fit$converged), nonedges = nrow(sampled)),
            class = "velto_mple")
}
