#' velto: fast simulation and statistics for social network models
#'
#' A compiled engine for exponential-family random graph models (ERGM),
#' auto-logistic actor attribute models (ALAAM) and stochastic actor-oriented
#' models (SAOM). Every sampler is reproducible from a seed whatever the number
#' of threads.
#'
#' @useDynLib velto, .registration = TRUE
#' @keywords internal
"_PACKAGE"
