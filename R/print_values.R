# Printing of computed values: sums that are zero in exact arithmetic (for
# example the sum of centred behaviour values) come out of floating point as
# tiny numbers such as -4.4e-15, which are shown as 0. Only the display
# changes; the values returned keep every bit.

# `x` with the entries that are negligible next to their column's scale (at
# least 1) set to 0; columns are those of a matrix or data frame, else the
# whole vector.
zap_zeros <- function(x, tolerance = 1e-10) {
  zap <- function(v) {
    if (!is.numeric(v)) return(v)
    finite <- abs(v[is.finite(v)])
    scale <- max(1, finite)
    v[is.finite(v) & abs(v) < tolerance * scale] <- 0
    v
  }
  if (is.data.frame(x)) {
    x[] <- lapply(x, zap)
  } else if (is.matrix(x) && is.numeric(x)) {
    for (j in seq_len(ncol(x))) x[, j] <- zap(x[, j])
  } else {
    x <- zap(x)
  }
  x
}

# Statistics matrices of the R functions (rows: networks or behaviour
# vectors; columns: statistics) print without their rounding noise.
as_statistics <- function(x) structure(x, class = c("velto_statistics", "matrix", "array"))

#' @export
print.velto_statistics <- function(x, ...) {
  print(zap_zeros(unclass(x)), ...)
  invisible(x)
}
