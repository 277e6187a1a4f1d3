#' ERGM term statistics of a network
#'
#' Computes up to eight term statistics of one network by term code:
#' 0 edges (ties), 1 mutual pairs, 2 node covariate sum, 3 node covariate
#' match, 4 absolute covariate difference, 5 geometrically weighted edgewise
#' shared partners (GWESP), 6 geometrically weighted dyadwise shared partners
#' (GWDSP); codes 5 and 6 need an undirected network.
#'
#' @param net A square 0/1 adjacency matrix; undirected networks symmetric.
#' @param codes Integer term codes (1 to 8 of them).
#' @param params Term parameters, one per term (the decay of codes 5 and 6).
#' @param covariate Numeric node covariate of length `nrow(net)`, or `NULL`.
#' @param directed Whether the network is directed.
#' @return A double vector with one statistic per term.
#' @examples
#' data(florentine_marriage)
#' ergm_term_stats(florentine_marriage, codes = c(0, 5), params = c(0, 0.5),
#'                 directed = FALSE)
#' @export
ergm_term_stats <- function(net, codes, params = rep(0, length(codes)),
                            covariate = NULL, directed = TRUE) {
  adj <- as_adjacency_vector(net)
  n <- nrow(net)
  if (length(params) != length(codes))
    stop("'params' must have one value per term code", call. = FALSE)
  cov <- if (is.null(covariate)) double() else as.double(covariate)
  if (length(cov) != 0 && length(cov) != n)
    stop("'covariate' must have one value per node", call. = FALSE)
  .Call(`_velto_velto_ergm_stats_`, adj, n, length(codes), as.integer(directed),
        as.integer(codes), as.double(params), cov)
}
