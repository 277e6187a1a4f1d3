# Pseudo-likelihood of ERGMs: design matrices and logistic fits.

# Tail and head (1-based) of the engine's design rows: every ordered pair of
# distinct nodes, by tail and then head.
design_pairs <- function(n) {
  tail <- rep(seq_len(n), each = n - 1)
  head <- unlist(lapply(seq_len(n), function(i) seq_len(n)[-i]), use.names = FALSE)
  list(tail = tail, head = head)
}

#' Pseudo-likelihood design of an ERGM
#'
#' The design of maximum pseudo-likelihood estimation: one row per free dyad
#' holding the change statistics of the terms when the tie is added, and the
#' dyad's tie as the response.
#'
#' With `formula = NULL` the engine's fixed design is used. For a directed
#' network its columns are `edges` (1), `mutual` (the reverse tie) and
#' `ttriple` (the change of the transitive-triple count), one row per ordered
#' pair. For an undirected network there is one row per unordered pair and
#' the columns are `edges` and `triangle` (the number of shared partners, the
#' change of the triangle count); the mutual column is left out because it
#' equals the response.
#'
#' With a formula of the terms of [ergm_stats()] the engine computes the
#' change statistics of every dyad in one pass over the network (shared
#' partners from bit rows and neighbour lists), so that networks of
#' thousands of nodes take seconds.
#'
#' A two-mode network has one row per dyad between the modes (n1 x n2
#' rows), never a row for two nodes of one mode; it needs a formula.
#'
#' Unobserved dyads (`NA` entries, the missing edges of a `network` object)
#' get no row, as in [ergm_mple()]: the change statistics of the other
#' dyads count them as absent.
#'
#' @inheritParams ergm_stats
#' @param formula `NULL` for the engine's fixed design, or a one-sided
#'   formula of terms.
#' @return A list with the design matrix `X` (named columns), the response
#'   `y` (0/1) and the `tail` and `head` node of each row; with unobserved
#'   dyads also `missing_dyads`, the number of rows left out.
#' @examples
#' data(florentine_marriage)
#' d <- ergm_design(florentine_marriage)
#' head(d$X)
#' table(d$y)
#' @export
ergm_design <- function(net, formula = NULL, nodes = NULL, directed = NULL) {
  split <- split_missing_dyads(net, directed)
  observed <- if (is.null(split)) net else split$net
  if (!is.null(split)) directed <- split$directed
  if (!is.null(formula)) {
    model <- ergm_model(observed, formula, nodes, directed)
    reference_terms_refused(model)
    rows <- model_change_rows(model)
    design <- c(list(X = rows$X, y = rows$y), design_pairs_of(model$n, model$directed))
    return(design_dyads_kept(design, two_mode_mask(model), split))
  }
  if (!is.null(two_mode_input(observed, nodes, directed)))
    stop("the fixed design (formula = NULL) is for one-mode networks; give a formula of two-mode terms",
         call. = FALSE)
  m <- network_matrix(observed, "net")
  directed <- network_directed(observed, m, directed)
  n <- nrow(m)
  if (n < 2) stop("'net' needs at least 2 nodes for a pseudo-likelihood design", call. = FALSE)
  design <- .Call(routine("velto_ergm_mple_"), row_major(m), n)
  X <- matrix(design$X, design$nrow, design$ncol, byrow = TRUE,
              dimnames = list(NULL, c("edges", "mutual", "ttriple")))
  pairs <- design_pairs(n)
  y <- design$y
  if (!directed) {
    keep <- pairs$tail < pairs$head
    X <- cbind(edges = X[keep, "edges"], triangle = X[keep, "ttriple"] / 3)
    y <- y[keep]
    pairs <- list(tail = pairs$tail[keep], head = pairs$head[keep])
  }
  design_dyads_kept(list(X = X, y = y, tail = pairs$tail, head = pairs$head), NULL, split)
}

# The design rows' dyads: ordered pairs when directed, tail < head otherwise.
design_pairs_of <- function(n, directed) {
  pairs <- design_pairs(n)
  if (directed) return(pairs)
  keep <- pairs$tail < pairs$head
  list(tail = pairs$tail[keep], head = pairs$head[keep])
}

# The rows of a design on the dyads a model may hold: between the modes of a
# two-mode network (`mask`), and observed (`split`, from
# split_missing_dyads(), NULL when every dyad is observed). With unobserved
# dyads the design says how many rows it left out (`missing_dyads`).
design_dyads_kept <- function(design, mask, split) {
  where <- cbind(design$tail, design$head)
  possible <- if (is.null(mask)) rep(TRUE, length(design$y)) else mask[where] == 1
  unobserved <- if (is.null(split)) FALSE else split$missing[where] == 1
  keep <- possible & !unobserved
  if (all(keep)) return(design)
  out <- design_rows_kept(design, keep)
  if (!is.null(split)) out$missing_dyads <- sum(possible & unobserved)
  out
}

#' Maximum pseudo-likelihood fit of an ERGM
#'
#' Fits an exponential-family random graph model by logistic regression of
#' each dyad's tie on its change statistics ([ergm_design()]; Strauss and
#' Ikeda 1990). With a formula, dyads with identical change statistics and
#' response are collapsed into one weighted row, as the peers do. The
#' standard errors are those of the logistic regression, which understate the
#' uncertainty when the terms make ties dependent. A warning says when the
#' logistic fit does not converge or the data are separated (a change
#' statistic predicts the ties perfectly, so that an estimate is infinite).
#'
#' With `nonedges = m`, the fit is case-control (for very large sparse
#' networks, as statnet's ergm offers): every tie and m non-tie dyads drawn
#' uniformly without replacement (with R's random numbers, so [set.seed()]
#' reproduces them), the non-ties weighted by (non-ties) / m; the rows come
#' from the edge-list engine, never from all dyads. The estimates converge
#' to the full pseudo-likelihood's as m grows; the standard errors treat the
#' weights as counts and so understate the sampling error.
#'
#' Unobserved dyads (`NA` entries of an adjacency matrix, the missing edges
#' of a `network` object) are left out of the pseudo-likelihood, as statnet's
#' ergm does: the change statistics of the other dyads count them as absent,
#' and the number of dyads reported is that of the observed ones.
#'
#' The exact fit of a large sparse network (as [ergm_simulate()] decides:
#' from 4,096 nodes with a mean degree below n / 64) reads its edge list: the
#' change statistics of every dyad come from the edge-list engine and are
#' collapsed as they are computed, so memory grows with the ties and the
#' distinct rows, not with n^2 (the time still grows with the n^2 dyads);
#' the design and the fit are the same as on the dense matrix. Dyad
#' constraints (`fixallbut()`, `fixedas()` with edge lists, `blocks()`) and
#' two-mode networks (rows only between the modes) stay on edge lists too.
#'
#' @references Strauss D, Ikeda M (1990). Pseudolikelihood estimation for
#'   social networks. Journal of the American Statistical Association 85,
#'   204-212.
#' Terms written `offset(term)` are held at the coefficients `offset.coef`
#' (they enter the logistic regression as an offset) and are reported with
#' those values and no standard error, as statnet's ergm does.
#'
#' @inheritParams ergm_design
#' @param offset.coef Coefficients of the `offset()` terms of `formula`, one
#'   per offset statistic in formula order; `NULL` when there are none.
#' @param constraints `NULL`, or a formula of constraints as in
#'   [ergm_fit()]: the dyads they fix are left out of the design (the
#'   tie-count and degree constraints are not part of a pseudo-likelihood).
#' @param nonedges `NULL` for every dyad, or the number of non-tie dyads of a
#'   case-control fit (formula terms with an edge-list form only).
#' @return An object of class `velto_mple`: a list with `coefficients`,
#'   `std_errors`, the `glm` fit, the `design` (with a formula: the distinct
#'   rows and their `weight`), the number of `dyads`, the network's size
#'   and directedness, `converged` and `not_identified` (terms whose change
#'   statistics are zero or collinear; such a fit is never converged). It has `print()`, `summary()` and `coef()` methods.
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_mple(florentine_marriage)
#' fit
#' summary(ergm_mple(florentine_marriage, ~ edges + gwesp(0.5)))
#' @export
ergm_mple <- function(net, formula = NULL, nodes = NULL, directed = NULL, offset.coef = NULL,
                      constraints = NULL, nonedges = NULL) {
  split <- network_formula(net, formula)
  input <- ergm_input(split$net, nodes, directed)
  net <- input$net
  nodes <- input$nodes
  formula <- split$formula
  unobserved <- split_missing_dyads(net, directed)
  if (!is.null(unobserved)) {
    if (!is.null(nonedges)) stop("'nonedges' (a case-control fit) needs a network without unobserved dyads",
                                 call. = FALSE)
    net <- unobserved$net
    directed <- unobserved$directed
  }
  if (!is.null(nonedges)) {
    if (!is.null(offset.coef) || !is.null(constraints))
      stop("'nonedges' (a case-control fit) cannot be combined with 'offset.coef' or 'constraints'", call. = FALSE)
    return(case_control_mple(net, formula, nodes, directed, nonedges))
  }
  edge_model <- if (is.null(unobserved)) mple_edge_model(net, formula, nodes, directed, constraints)
  m <- if (is.null(edge_model)) network_matrix(net, "net")
  size <- if (is.null(m)) edge_model$n else nrow(m)
  if (size < 2)
    stop(sprintf("'net' has %d node%s: a pseudo-likelihood fit needs at least two nodes (one dyad)", size,
                 if (size == 1) "" else "s"), call. = FALSE)
  fixed <- NULL
  if (is.null(formula)) {
    if (!is.null(offset.coef)) stop("'offset.coef' needs a formula with offset() terms", call. = FALSE)
    if (!is.null(constraints)) stop("'constraints' needs a formula of terms", call. = FALSE)
    directed <- network_directed(net, m, directed)
    n <- nrow(m)
    design <- ergm_design(net, NULL, nodes, directed)
    if (!is.null(unobserved))
      design <- design_rows_kept(design, unobserved$missing[cbind(design$tail, design$head)] == 0)
    weight <- rep(1, length(design$y))
  } else {
    model <- if (is.null(edge_model)) ergm_model(net, formula, nodes, directed) else edge_model
    reference_terms_refused(model)
    refuse_duplicates(model$labels, "term")
    n <- model$n
    directed <- model$directed
    # The pseudo-likelihood leaves the fixed dyads out; the tie-count and
    # degree constraints, which no single toggle keeps, are left out of it.
    model <- constrain_model(model, constraints, net, nodes, moves = FALSE)
    if (!is.null(unobserved)) model <- constrained_model(model, observed_dyad_mask(model, unobserved$missing))
    design <- if (is_edge_model(model)) sparse_design_rows(model) else
      if (is.null(model$mask)) model_change_rows(model, collapse = TRUE) else constrained_rows(model)
    weight <- design$weight
    offset_coef <- check_offset_coef(offset.coef, model)
    if (!is.null(offset_coef)) fixed <- stats::setNames(offset_coef, model$labels[model$terms$offset])
  }
  labels <- colnames(design$X)
  free <- !labels %in% names(fixed)
  offset <- if (is.null(fixed)) NULL else drop(design$X[, !free, drop = FALSE] %*% fixed)
  fit <- fit_logistic(design$X[, free, drop = FALSE], design$y, weight, offset)
  coefficients <- std_errors <- stats::setNames(rep(NA_real_, length(labels)), labels)
  coefficients[free] <- stats::coef(fit)
  coefficients[!free] <- fixed
  covariance <- suppressWarnings(stats::vcov(fit))
  std_errors[free] <- sqrt(pmax(diag(covariance), 0))
  # Columns of the design that glm drops (NA coefficients) are not identified.
  not_identified <- if (anyNA(coefficients)) unidentified_parameters(design$X, design = TRUE) else character()
  if (anyNA(coefficients) && !length(not_identified))
    not_identified <- sprintf("%s (collinear)", paste(names(coefficients)[is.na(coefficients)], collapse = ", "))
  if (length(not_identified)) warning(not_identified_message("ergm_mple()", not_identified), call. = FALSE)
  else warn_unsound_fit(fit, coefficients[free], std_errors[free])
  structure(list(coefficients = coefficients, std_errors = std_errors, glm = fit, design = design,
                 formula = formula, n = n, directed = directed, dyads = sum(weight),
                 converged = isTRUE(fit$converged) && !length(not_identified) && all(is.finite(std_errors[free])),
                 not_identified = not_identified, offset = !free,
                 missing_dyads = if (is.null(unobserved)) 0 else unobserved$count),
            class = "velto_mple")
}

# Logistic regression of the ties on the change statistics, rows weighted
# by how many dyads share them, with the offset terms' part of the linear
# predictor given as `offset`. glm's warnings are kept on the fit (and
# turned into clearer ones by warn_unsound_fit()).
fit_logistic <- function(X, y, weight, offset = NULL) {
  data <- data.frame(.tie = y, X, check.names = FALSE)
  offset <- if (is.null(offset)) rep(0, length(y)) else offset
  terms <- paste0("`", colnames(X), "`", collapse = " + ")
  warnings <- character()
  fit <- withCallingHandlers(
    stats::glm(stats::as.formula(paste(".tie ~ 0 +", terms)), data = data, weights = weight,
               offset = offset, family = stats::binomial()),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  fit$velto_warnings <- warnings
  fit
}

# Warns when the logistic fit did not converge, or when the data are
# separated: some change statistic predicts the ties perfectly, so the
# estimate is infinite in truth and its standard error meaningless.
warn_unsound_fit <- function(fit, coefficients, std_errors) {
  if (!isTRUE(fit$converged))
    warning("the pseudo-likelihood fit did not converge; its estimates are not reliable", call. = FALSE)
  huge <- names(coefficients)[is.na(coefficients) | !is.finite(std_errors) | std_errors > 1e3]
  fitted_extreme <- any(grepl("fitted probabilities numerically 0 or 1", fit$velto_warnings))
  if (length(huge) || fitted_extreme)
    warning(sprintf("the pseudo-likelihood is separated (some dyads are predicted perfectly): %s",
                    if (length(huge)) paste0("the estimates of ", paste(huge, collapse = ", "),
                                             " are infinite in truth and their standard errors meaningless")
                    else "estimates may lie on the boundary"), call. = FALSE)
  invisible(NULL)
}

#' @export
coef.velto_mple <- function(object, ...) object$coefficients

# The line that says which terms were held fixed, as statnet's ergm prints it.
print_offset_note <- function(offset, labels) {
  if (any(offset))
    cat(sprintf("The following terms are fixed by offset and are not estimated: %s\n",
                paste(labels[offset], collapse = ", ")))
  invisible(NULL)
}

#' @export
print.velto_mple <- function(x, ...) {
  cat(sprintf("Maximum pseudo-likelihood ERGM fit: %d nodes, %s, %.0f dyads\n", x$n,
              if (x$directed) "directed" else "undirected", x$dyads))
  print(round(x$coefficients, 4))
  print_offset_note(x$offset, names(x$coefficients))
  print_missing_note(x$missing_dyads, "left out of the pseudo-likelihood")
  if (length(x$not_identified))
    cat(sprintf("NOT identified: %s\n", paste(x$not_identified, collapse = "; ")))
  else if (!x$converged) cat("The logistic fit did not converge.\n")
  invisible(x)
}

#' @export
summary.velto_mple <- function(object, ...) {
  z <- object$coefficients / object$std_errors
  table <- cbind(Estimate = object$coefficients, `Std. Error` = object$std_errors, `z value` = z,
                 `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))
  structure(list(table = table, n = object$n, directed = object$directed, dyads = object$dyads,
                 deviance = stats::deviance(object$glm), aic = stats::AIC(object$glm), offset = object$offset,
                 missing_dyads = object$missing_dyads),
            class = "summary.velto_mple")
}

#' @export
print.summary.velto_mple <- function(x, ...) {
  cat(sprintf("Maximum pseudo-likelihood ERGM fit: %d nodes, %s, %.0f dyads\n\n", x$n,
              if (x$directed) "directed" else "undirected", x$dyads))
  stats::printCoefmat(x$table, P.values = TRUE, has.Pvalue = TRUE, na.print = "NA")
  print_offset_note(x$offset, rownames(x$table))
  print_missing_note(x$missing_dyads, "left out of the pseudo-likelihood")
  cat(sprintf("\nPseudo-deviance %.3f, AIC %.3f\n", x$deviance, x$aic))
  invisible(x)
}
