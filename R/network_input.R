# Conversion of R networks to the engine's row-major 0/1 integer vectors.

# Row-major integer vector of a square 0/1 matrix (element i*n + j is i -> j).
as_adjacency_vector <- function(net, arg = "net") {
  if (!is.matrix(net) || nrow(net) != ncol(net))
    stop(sprintf("'%s' must be a square adjacency matrix", arg), call. = FALSE)
  values <- as.vector(t(net))
  if (anyNA(values) || !all(values %in% c(0, 1)))
    stop(sprintf("'%s' must contain only 0 and 1", arg), call. = FALSE)
  as.integer(values)
}
