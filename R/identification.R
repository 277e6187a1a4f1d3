# Identification of a fit's parameters: a parameter whose statistic never
# varies, or whose statistic is a linear combination of others, has no
# estimate; no fitter calls such a fit converged.

# Refuses a formula that names a term or effect twice (their parameters
# could not be told apart).
refuse_duplicates <- function(labels, what) {
  twice <- unique(labels[duplicated(labels)])
  if (length(twice))
    stop(sprintf("the formula has the %s%s %s more than once: give each %s once", what,
                 if (length(twice) > 1) "s" else "", paste(sprintf("'%s'", twice), collapse = ", "), what),
         call. = FALSE)
}

# The parameters that the sampled statistics `stats` (rows of draws, named
# columns) do not identify, as text: "x (never varies)", "a, b (collinear)";
# character(0) when all are identified. A column is constant when its range
# is zero; a set is collinear when the centred columns have lower rank
# (pivoted QR with a relative tolerance). For the rows of a regression
# design (`design = TRUE`) a constant column is an intercept: only a column
# of zeros never varies, and collinearity is that of the uncentred columns.
unidentified_parameters <- function(stats, design = FALSE) {
  stats <- as.matrix(stats)
  if (!ncol(stats)) return(character())
  labels <- colnames(stats)
  if (is.null(labels)) labels <- paste0("theta", seq_len(ncol(stats)))
  finite <- apply(stats, 2, function(v) all(is.finite(v)))
  spread <- apply(stats, 2, function(v) if (all(is.finite(v))) diff(range(v)) else NA_real_)
  constant <- finite & spread == 0
  if (design) constant <- constant & apply(stats, 2, function(v) all(v == 0))
  out <- if (any(!finite)) sprintf("%s (not finite)", labels[!finite]) else character()
  if (any(constant)) out <- c(out, sprintf("%s (never varies)", labels[constant]))
  keep <- which(finite & !constant)
  if (length(keep) > 1) {
    centred <- scale(stats[, keep, drop = FALSE], center = !design,
                     scale = if (design) sqrt(colSums(stats[, keep, drop = FALSE]^2)) else TRUE)
    decomposition <- qr(centred, tol = 1e-7)
    if (decomposition$rank < length(keep)) {
      dependent <- decomposition$pivot[-seq_len(decomposition$rank)]
      basis <- decomposition$pivot[seq_len(decomposition$rank)]
      for (j in dependent) {
        weights <- qr.coef(qr(centred[, basis, drop = FALSE]), centred[, j])
        partners <- basis[!is.na(weights) & abs(weights) > 1e-6]
        out <- c(out, sprintf("%s (collinear)", paste(labels[keep][c(partners, j)], collapse = ", ")))
      }
    }
  }
  out
}

# The message of a fit that is not identified.
not_identified_message <- function(fitter, problems) {
  sprintf("%s: the parameters are not identified: %s; remove or recode these statistics (a statistic that never varies, or one that is a combination of others, has no estimate)",
          fitter, paste(problems, collapse = "; "))
}
