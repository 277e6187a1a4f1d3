#' velto: fast simulation and statistics for social network models
#'
#' A compiled engine for exponential-family random graph models (ERGM),
#' auto-logistic actor attribute models (ALAAM) and stochastic actor-oriented
#' models (SAOM). Every sampler is reproducible from a seed whatever the number
#' of threads.
#'
#' Networks are given as square 0/1 adjacency matrices, or as `network` or
#' `igraph` objects when those packages are installed. Start with
#' [ergm_stats()]; `make demo` in the source tree runs a tour on the shipped
#' data [florentine_marriage] and [coleman].
#'
#' @useDynLib velto, .registration = TRUE
#' @keywords internal
"_PACKAGE"
