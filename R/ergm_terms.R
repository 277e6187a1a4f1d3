# ERGM term formulas: `~ edges + mutual + nodecov("x") + gwesp(0.5)` to the
# engine's term codes, term parameters and node covariate.

# Term names and engine codes. Codes 7 and 8 compare the network with a
# reference network and exist only in the simulation.
ergm_term_codes <- c(edges = 0L, mutual = 1L, nodecov = 2L, nodematch = 3L, absdiff = 4L,
                     gwesp = 5L, gwdsp = 6L, ref_overlap = 7L, ref_reverse = 8L)

ergm_covariate_terms <- c("nodecov", "nodematch", "absdiff")
ergm_decay_terms <- c("gwesp", "gwdsp")
ergm_max_terms <- 8L

# Terms on the right-hand side of a one-sided formula, in order.
formula_terms <- function(formula, arg = "formula") {
  if (!inherits(formula, "formula") || length(formula) != 2)
    stop(sprintf("'%s' must be a one-sided formula such as ~ edges + mutual", arg), call. = FALSE)
  split_sum <- function(e) {
    if (is.call(e) && identical(e[[1]], as.name("+")) && length(e) == 3)
      c(split_sum(e[[2]]), split_sum(e[[3]]))
    else list(e)
  }
  split_sum(formula[[2]])
}

# Name and (unevaluated) arguments of one term.
term_parts <- function(term, arg) {
  if (is.name(term)) return(list(name = as.character(term), args = list()))
  if (is.call(term) && is.name(term[[1]]))
    return(list(name = as.character(term[[1]]), args = as.list(term)[-1]))
  stop(sprintf("'%s' has a term that is not a name or a call: %s", arg, deparse(term)), call. = FALSE)
}

# An attribute name given as a string or a bare name.
attribute_name <- function(expr, term) {
  if (is.name(expr)) return(as.character(expr))
  if (is.character(expr) && length(expr) == 1) return(expr)
  stop(sprintf("%s() needs the name of a node attribute, such as %s(\"x\")", term, term), call. = FALSE)
}

# Parsed ERGM terms: data frame of name, code, param, attribute and label.
parse_ergm_terms <- function(formula, allowed = names(ergm_term_codes)) {
  terms <- formula_terms(formula)
  env <- environment(formula)
  rows <- lapply(terms, function(term) {
    parts <- term_parts(term, "formula")
    name <- parts$name
    if (!name %in% allowed)
      stop(sprintf("unknown ERGM term '%s'; the terms are %s", name, paste(allowed, collapse = ", ")),
           call. = FALSE)
    args <- parts$args
    param <- 0
    attribute <- NA_character_
    label <- name
    if (name %in% ergm_covariate_terms) {
      if (length(args) != 1) stop(sprintf("%s() takes one node attribute name", name), call. = FALSE)
      attribute <- attribute_name(args[[1]], name)
      label <- paste0(name, ".", attribute)
    } else if (name %in% ergm_decay_terms) {
      values <- lapply(args, eval, envir = env)
      fixed <- values$fixed
      values$fixed <- NULL
      if (!is.null(fixed) && !isTRUE(fixed))
        stop(sprintf("%s() supports only a fixed decay (fixed = TRUE)", name), call. = FALSE)
      if (length(values) != 1)
        stop(sprintf("%s() needs its decay, such as %s(0.5)", name, name), call. = FALSE)
      param <- check_number(values[[1]], paste0(name, "() decay"))
      label <- paste0(name, ".fixed.", format(param))
    } else if (length(args) > 0) {
      stop(sprintf("the term %s takes no arguments", name), call. = FALSE)
    }
    data.frame(name = name, code = ergm_term_codes[[name]], param = param, attribute = attribute,
               label = label, stringsAsFactors = FALSE)
  })
  terms_table <- do.call(rbind, rows)
  if (nrow(terms_table) > ergm_max_terms)
    stop(sprintf("at most %d terms are supported; the formula has %d", ergm_max_terms, nrow(terms_table)),
         call. = FALSE)
  attributes_used <- unique(stats::na.omit(terms_table$attribute))
  if (length(attributes_used) > 1)
    stop(sprintf("all of nodecov, nodematch and absdiff must use the same node attribute; the formula uses %s",
                 paste0("'", attributes_used, "'", collapse = " and ")), call. = FALSE)
  terms_table
}

# Everything the engine needs for a term formula on a network: the parsed
# terms, the adjacency matrix, directedness and the node covariate.
ergm_model <- function(net, formula, nodes = NULL, directed = NULL,
                       allowed = names(ergm_term_codes)) {
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  terms_table <- parse_ergm_terms(formula, allowed)
  if (directed && any(terms_table$name %in% ergm_decay_terms))
    stop("gwesp() and gwdsp() need an undirected network", call. = FALSE)
  if (!directed && "mutual" %in% terms_table$name)
    stop(paste("the term mutual needs a directed network, but 'net' is undirected",
               "(use directed = TRUE to treat it as directed)"), call. = FALSE)
  attribute <- stats::na.omit(terms_table$attribute)
  covariate <- if (length(attribute)) node_attribute(attribute[1], net, nrow(m), nodes) else double()
  list(matrix = m, n = nrow(m), directed = directed, terms = terms_table, covariate = covariate)
}

# The engine's term statistics for a model on its own network or another
# network matrix of the same size.
model_term_stats <- function(model, m = model$matrix) {
  stats <- .Call(routine("velto_ergm_stats_"), row_major(m), model$n, nrow(model$terms),
                 as.integer(model$directed), model$terms$code, model$terms$param, model$covariate)
  stats::setNames(stats, model$terms$label)
}

#' ERGM term statistics of a network
#'
#' Computes the statistics of exponential-family random graph model terms for
#' one network. The terms are given as a one-sided formula:
#'
#' | Term | Statistic |
#' |---|---|
#' | `edges` | number of ties |
#' | `mutual` | number of mutual (reciprocated) pairs |
#' | `nodecov("x")` | sum over ties of x_i + x_j |
#' | `nodematch("x")` | number of ties between nodes with equal x |
#' | `absdiff("x")` | sum over ties of abs(x_i - x_j) |
#' | `gwesp(a)` | geometrically weighted edgewise shared partners, decay a (undirected) |
#' | `gwdsp(a)` | geometrically weighted dyadwise shared partners, decay a (undirected) |
#'
#' Up to eight terms. All covariate terms must use the same node attribute,
#' which is looked up in `nodes`, then among the vertex attributes of a
#' `network` or `igraph` object, then among the attributes of a matrix. An
#' undirected tie counts once. Decays and covariates are rounded to single
#' precision by the engine.
#'
#' @param net A square 0/1 adjacency matrix, or a `network` or `igraph` object.
#' @param formula A one-sided formula of terms, such as `~ edges + gwesp(0.5)`.
#' @param nodes Optional data frame or list of node attributes.
#' @param directed `NULL` to take directedness from `net` (a symmetric matrix is
#'   undirected), or `TRUE`/`FALSE`.
#' @return A named double vector, one statistic per term.
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage,
#'            ~ edges + nodecov("wealth") + nodematch("wealth") + absdiff("wealth") +
#'              gwesp(0.5) + gwdsp(0.5))
#' @export
ergm_stats <- function(net, formula, nodes = NULL, directed = NULL) {
  model <- ergm_model(net, formula, nodes, directed, allowed = names(ergm_term_codes)[1:7])
  model_term_stats(model)
}

#' ERGM term statistics by engine code
#'
#' The code-based form of [ergm_stats()]: term codes 0 edges, 1 mutual pairs,
#' 2 node covariate sum, 3 node covariate match, 4 absolute covariate
#' difference, 5 GWESP and 6 GWDSP (5 and 6 need an undirected network).
#'
#' @param net A square 0/1 adjacency matrix, or a `network` or `igraph` object.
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
  m <- network_matrix(net, "net")
  n <- nrow(m)
  if (!is.numeric(codes) || length(codes) == 0)
    stop("'codes' must be a numeric vector of term codes", call. = FALSE)
  if (!is.numeric(params) || length(params) != length(codes))
    stop("'params' must have one value per term code", call. = FALSE)
  cov <- if (is.null(covariate)) double() else node_values(covariate, n, "'covariate'")
  .Call(routine("velto_ergm_stats_"), row_major(m), n, length(codes), as.integer(directed),
        as.integer(codes), as.double(params), cov)
}
