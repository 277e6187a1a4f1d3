# Curved exponential-family ERGMs (Hunter and Handcock 2006): a
# geometrically weighted term whose decay is estimated (`fixed = FALSE`)
# becomes the counts of its parts, esp(1), ..., esp(C) (or dsp, nsp,
# degree), with coefficients eta_k = theta e^a (1 - (1 - e^-a)^k) given by
# two parameters, theta and the decay a. The fit works in the parameters
# psi; the engine sees eta(psi) on the counts.

# The counting kind of each geometrically weighted kind.
curved_count_kinds <- c(`27` = 29L, `28` = 30L, `32` = 31L, `24` = 21L, `25` = 22L, `26` = 23L, `39` = 38L)

# Rows of a curved term: one count per k = 1 .. cutoff (at most the largest
# possible count), all in block `block`, with the start decay in `value`.
curved_rows <- function(row, spec, label, type, decay, cutoff, store, name) {
  kind <- curved_count_kinds[[as.character(spec$kind)]]
  degree_like <- kind %in% c(21L, 22L, 23L, 38L)
  if (!is.numeric(cutoff) || length(cutoff) != 1 || is.na(cutoff) || cutoff < 1 || cutoff != round(cutoff))
    stop(sprintf("%s() needs 'cutoff' as one whole number of at least 1", name), call. = FALSE)
  largest <- max(1L, store$n - if (degree_like) 1L else 2L)
  k <- seq_len(min(cutoff, largest))
  store$blocks <- store$blocks + 1L
  rows <- do.call(rbind, lapply(k, function(v)
    if (degree_like) row(paste0(label, "#", v), a = v, value = decay)
    else row(paste0(label, "#", v), a = type, b = v, value = decay)))
  rows$kind <- kind
  rows$block <- store$blocks
  rows$curve <- label
  rows$k <- k
  rows
}

# The parameters of a model: one per row outside the curved blocks, two per
# block (theta, then the decay), in formula order. NULL when nothing is
# curved: the parameters are then the rows' coefficients.
curved_parameters <- function(terms) {
  if (all(terms$block == 0L)) return(NULL)
  labels <- character()
  offset <- logical()
  linear <- list()
  blocks <- list()
  for (r in seq_len(nrow(terms))) {
    b <- terms$block[r]
    if (b == 0L) {
      labels <- c(labels, terms$label[r])
      offset <- c(offset, terms$offset[r])
      linear[[length(linear) + 1L]] <- c(row = r, param = length(labels))
    } else if (r == match(b, terms$block)) {
      rows <- which(terms$block == b)
      labels <- c(labels, terms$curve[r], paste0(terms$curve[r], ".decay"))
      offset <- c(offset, FALSE, FALSE)
      blocks[[length(blocks) + 1L]] <- list(rows = rows, k = terms$k[rows], theta = length(labels) - 1L,
                                            decay = length(labels), start_decay = terms$value[r])
    }
  }
  linear <- do.call(rbind, linear)
  list(labels = labels, offset = offset, linear_rows = if (is.null(linear)) integer() else linear[, "row"],
       linear_params = if (is.null(linear)) integer() else linear[, "param"], blocks = blocks)
}

# eta(psi): the coefficients of the model's rows.
curved_eta <- function(model, psi) {
  cv <- model$curved
  eta <- numeric(nrow(model$terms))
  eta[cv$linear_rows] <- psi[cv$linear_params]
  for (b in cv$blocks) {
    a <- psi[b$decay]
    eta[b$rows] <- psi[b$theta] * exp(a) * (1 - (1 - exp(-a))^b$k)
  }
  eta
}

# d eta / d psi, rows x parameters.
curved_jacobian <- function(model, psi) {
  cv <- model$curved
  J <- matrix(0, nrow(model$terms), length(psi))
  J[cbind(cv$linear_rows, cv$linear_params)] <- 1
  for (b in cv$blocks) {
    a <- psi[b$decay]
    r <- 1 - exp(-a)
    weight <- exp(a) * (1 - r^b$k)
    J[b$rows, b$theta] <- weight
    J[b$rows, b$decay] <- psi[b$theta] * (weight - b$k * r^(b$k - 1))
  }
  J
}

# The formula with every fixed = FALSE made TRUE: the pseudo-likelihood
# start fits the gw terms at their given decays.
fixed_decay_formula <- function(formula) {
  fix <- function(e) {
    if (!is.call(e)) return(e)
    if (!is.null(names(e)) && "fixed" %in% names(e)) e[["fixed"]] <- TRUE
    if (identical(e[[1]], as.name("+")) || identical(e[[1]], as.name("offset")))
      for (i in seq_along(e)[-1]) e[[i]] <- fix(e[[i]])
    e
  }
  formula[[2]] <- fix(formula[[2]])
  formula
}

# Start of a curved fit: the pseudo-likelihood estimates at the given decays,
# and those decays.
curved_start <- function(net, formula, nodes, directed, model, offset_coef, constraints) {
  fit <- suppressWarnings(ergm_mple(net, fixed_decay_formula(formula), nodes, directed,
                                    offset.coef = offset_coef, constraints = constraints))
  mple <- unname(stats::coef(fit))
  psi <- numeric(length(model$curved$labels))
  next_coef <- 1L
  terms <- model$terms
  for (r in seq_len(nrow(terms))) {
    b <- terms$block[r]
    if (b == 0L) {
      psi[model$curved$linear_params[match(r, model$curved$linear_rows)]] <- mple[next_coef]
      next_coef <- next_coef + 1L
    } else if (r == match(b, terms$block)) {
      block <- model$curved$blocks[[b]]
      psi[block$theta] <- mple[next_coef]
      psi[block$decay] <- block$start_decay
      next_coef <- next_coef + 1L
    }
  }
  psi[!is.finite(psi)] <- 0
  psi
}

# The curved step: the psi maximising the importance-sampled log-likelihood
# ratio (eta(psi) - eta0)' xi - log mean exp((eta(psi) - eta0)' x_i) over
# the free parameters, with the decays kept in [0, 20].
curved_maximise <- function(model, psi, free, x, xi) {
  eta0 <- curved_eta(model, psi)
  full <- function(p) {
    out <- psi
    out[free] <- p
    out
  }
  objective <- function(p) {
    d <- curved_eta(model, full(p)) - eta0
    -(sum(d * xi) - log_mean_exp(x, d))
  }
  gradient <- function(p) {
    q <- full(p)
    mom <- weighted_moments(x, curved_eta(model, q) - eta0)
    -drop(crossprod(curved_jacobian(model, q)[, free, drop = FALSE], xi - mom$mean))
  }
  bounds <- curved_bounds(model, psi, free)
  fit <- tryCatch(stats::optim(psi[free], objective, gradient, method = "L-BFGS-B", lower = bounds$lower,
                               upper = bounds$upper), error = function(e) NULL)
  if (is.null(fit) || any(!is.finite(fit$par))) return(NULL)
  full(fit$par)
}

# Bounds of the free parameters in the curved optimisers: decays in [0, 20].
curved_bounds <- function(model, psi, free) {
  decays <- vapply(model$curved$blocks, `[[`, 0L, "decay")
  list(lower = ifelse(seq_along(psi) %in% decays, 0, -Inf)[free],
       upper = ifelse(seq_along(psi) %in% decays, 20, Inf)[free])
}
