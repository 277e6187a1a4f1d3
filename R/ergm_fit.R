# Pseudo-likelihood of ERGMs: design matrices and logistic fits.

# Tail and head (1-based) of the engine's design rows: every ordered pair of
# distinct nodes, by tail and then head.
design_pairs <- function(n) {
  tail <- rep(seq_len(n), each = n - 1)
  head <- unlist(lapply(seq_len(n), function(i) seq_len(n)[-i]), use.names = FALSE)
  list(tail = tail, head = head)
}

# Change statistics of every free dyad for the terms of a model, as the
# difference of the term statistics with and without the tie.
change_statistics <- function(model) {
  m <- model$matrix
  n <- model$n
  pairs <- design_pairs(n)
  if (!model$directed) {
    keep <- pairs$tail < pairs$head
    pairs <- list(tail = pairs$tail[keep], head = pairs$head[keep])
  }
  X <- matrix(0, length(pairs$tail), nrow(model$terms), dimnames = list(NULL, model$terms$label))
  for (r in seq_along(pairs$tail)) {
    i <- pairs$tail[r]
    j <- pairs$head[r]
    with_tie <- m
    without_tie <- m
    with_tie[i, j] <- 1L
    without_tie[i, j] <- 0L
    if (!model$directed) {
      with_tie[j, i] <- 1L
      without_tie[j, i] <- 0L
    }
    X[r, ] <- model_term_stats(model, with_tie) - model_term_stats(model, without_tie)
  }
  list(X = X, y = m[cbind(pairs$tail, pairs$head)], tail = pairs$tail, head = pairs$head)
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
#' With a formula of the terms of [ergm_stats()] the change statistics of
#' those terms are computed dyad by dyad from the engine's term statistics;
#' this costs two evaluations of the terms per dyad and suits networks of a
#' few hundred nodes at most.
#'
#' @inheritParams ergm_stats
#' @param formula `NULL` for the engine's fixed design, or a one-sided
#'   formula of terms.
#' @return A list with the design matrix `X` (named columns), the response
#'   `y` (0/1) and the `tail` and `head` node of each row.
#' @examples
#' data(florentine_marriage)
#' d <- ergm_design(florentine_marriage)
#' head(d$X)
#' table(d$y)
#' @export
ergm_design <- function(net, formula = NULL, nodes = NULL, directed = NULL) {
  if (!is.null(formula)) {
    model <- ergm_model(net, formula, nodes, directed, allowed = names(ergm_term_codes)[1:7])
    return(change_statistics(model))
  }
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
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
  list(X = X, y = y, tail = pairs$tail, head = pairs$head)
}

#' Maximum pseudo-likelihood fit of an ERGM
#'
#' Fits an exponential-family random graph model by logistic regression of
#' each dyad's tie on its change statistics ([ergm_design()]). The standard
#' errors are those of the logistic regression, which understate the
#' uncertainty when the terms make ties dependent.
#'
#' @inheritParams ergm_design
#' @return An object of class `velto_mple`: a list with `coefficients`,
#'   `std_errors`, the `glm` fit, the `design` and the network's size and
#'   directedness. It has `print()`, `summary()` and `coef()` methods.
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_mple(florentine_marriage)
#' fit
#' summary(ergm_mple(florentine_marriage, ~ edges + gwesp(0.5)))
#' @export
ergm_mple <- function(net, formula = NULL, nodes = NULL, directed = NULL) {
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  design <- ergm_design(net, formula, nodes, directed)
  data <- data.frame(.tie = design$y, design$X, check.names = FALSE)
  terms <- paste0("`", colnames(design$X), "`", collapse = " + ")
  fit <- suppressWarnings(stats::glm(stats::as.formula(paste(".tie ~ 0 +", terms)), data = data,
                                     family = stats::binomial()))
  coefficients <- stats::setNames(stats::coef(fit), colnames(design$X))
  covariance <- suppressWarnings(stats::vcov(fit))
  std_errors <- stats::setNames(sqrt(pmax(diag(covariance), 0)), colnames(design$X))
  structure(list(coefficients = coefficients, std_errors = std_errors, glm = fit, design = design,
                 formula = formula, n = nrow(m), directed = directed,
                 converged = isTRUE(fit$converged)),
            class = "velto_mple")
}

#' @export
coef.velto_mple <- function(object, ...) object$coefficients

#' @export
print.velto_mple <- function(x, ...) {
  cat(sprintf("Maximum pseudo-likelihood ERGM fit: %d nodes, %s, %d dyads\n", x$n,
              if (x$directed) "directed" else "undirected", length(x$design$y)))
  print(round(x$coefficients, 4))
  if (!x$converged) cat("The logistic fit did not converge.\n")
  invisible(x)
}

#' @export
summary.velto_mple <- function(object, ...) {
  z <- object$coefficients / object$std_errors
  table <- cbind(Estimate = object$coefficients, `Std. Error` = object$std_errors, `z value` = z,
                 `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))
  structure(list(table = table, n = object$n, directed = object$directed, dyads = length(object$design$y),
                 deviance = stats::deviance(object$glm), aic = stats::AIC(object$glm)),
            class = "summary.velto_mple")
}

#' @export
print.summary.velto_mple <- function(x, ...) {
  cat(sprintf("Maximum pseudo-likelihood ERGM fit: %d nodes, %s, %d dyads\n\n", x$n,
              if (x$directed) "directed" else "undirected", x$dyads))
  stats::printCoefmat(x$table, P.values = TRUE, has.Pvalue = TRUE)
  cat(sprintf("\nPseudo-deviance %.3f, AIC %.3f\n", x$deviance, x$aic))
  invisible(x)
}
