# ERGM term formulas: parsing, the fixed term codes of the original routines
# (codes 0 to 8) and the user-level statistics functions. The general term
# library is in ergm_model.R.

# Term names and engine codes. Codes 7 and 8 compare the network with a
# reference network and exist only in the simulation.
ergm_term_codes <- c(edges = 0L, mutual = 1L, nodecov = 2L, nodematch = 3L, absdiff = 4L,
                     gwesp = 5L, gwdsp = 6L, ref_overlap = 7L, ref_reverse = 8L)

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

#' ERGM term statistics of a network
#'
#' Computes the statistics of exponential-family random graph model terms for
#' one network. The terms are given as a one-sided formula; their values and
#' names follow statnet's ergm documentation (Handcock et al. 2008; Morris,
#' Handcock and Hunter 2008), so a formula moved over gives the same numbers.
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `edges` | number of ties | both |
#' | `mutual` | reciprocated pairs (undirected: ties) | both |
#' | `nodecov("x")`, `nodeicov`, `nodeocov` | sum over ties of x_i + x_j, x_head, x_tail | both, directed |
#' | `absdiff("x")` | sum over ties of abs(x_i - x_j) | both |
#' | `nodematch("a", diff = FALSE, levels = NULL)` | ties within a category (per category with `diff = TRUE`); `levels` (or `keep`) restricts the categories | both |
#' | `nodefactor("a", levels = -1)`, `nodeifactor`, `nodeofactor` | tie ends in each category, the first left out | both, directed |
#' | `nodemix("a", levels = NULL, levels2 = -1)` | ties per pair of categories (cells); `levels2` chooses the cells, by default all but the first | both |
#' | `edgecov(x, attrname = NULL)` | sum over ties of x_ij: a matrix, a `network` (its ties or its edge attribute `attrname`), or the name of a network or edge attribute of `net` | both |
#' | `diff("x", pow = 1, dir = "t-h", sign.action = "identity")` | sum over ties of f(x_tail - x_head) (`"h-t"`: head minus tail; `sign.action` `"abs"`, `"posonly"`, `"negonly"`), raised to `pow` keeping the sign; undirected: the tail is the lower index | both |
#' | `sender(base = 1, nodes = NULL)`, `receiver`, `sociality` | out-degree, in-degree, degree of each node but `base` (`nodes` chooses them instead) | directed, undirected |
#' | `triangle` | triangles (directed: `ttriple` + `ctriple`) | both |
#' | `kstar(k)`, `istar(k)`, `ostar(k)` | k-stars, in-k-stars, out-k-stars | undirected, directed |
#' | `twopath` | two-paths (undirected: 2-stars) | both |
#' | `ttriple`, `ctriple`, `transitive` | transitive triples, cyclic triples, transitive triads (030T, 120D, 120U, 300; see below) | directed |
#' | `isolates` | nodes without ties | both |
#' | `degree(d)`, `idegree(d)`, `odegree(d)` | nodes of (in-, out-) degree d | undirected, directed |
#' | `degrange(from, to = Inf)`, `idegrange`, `odegrange` | nodes with from <= (in-, out-) degree < to | undirected, directed |
#' | `concurrent` | nodes of degree 2 or more | undirected |
#' | `cycle(k)` | cycles of k ties (directed: k >= 2, `cycle(2)` the mutual pairs; undirected: k >= 3), at most 32 | both |
#' | `esp(d)`, `dsp(d)`, `nsp(d)` | ties, pairs, untied pairs with exactly d shared partners (directed: type OTP) | both |
#' | `desp(d, type = "OTP")`, `ddsp`, `dnsp` | the same with type OTP, ITP, OSP or ISP | directed |
#' | `gwdegree(decay)`, `gwidegree`, `gwodegree` | geometrically weighted degree distribution | undirected, directed |
#' | `gwesp(decay)`, `gwdsp(decay)`, `gwnsp(decay)` | geometrically weighted edgewise / dyadwise / non-edgewise shared partners (directed: type OTP) | both |
#' | `dgwesp(decay, type = "OTP")`, `dgwdsp`, `dgwnsp` | the same with type OTP, ITP, OSP or ISP | directed |
#'
#' Categorical attributes (`nodematch`, `nodefactor`, `nodemix`) may be
#' character, factor, logical or numeric; their levels are a factor's levels
#' or the sorted distinct values. `kstar`, `degree` and their relatives take a
#' vector and give one statistic per value. The decays are fixed
#' (`fixed = TRUE`) and lie between 0 and 700; with `fixed = FALSE` (and
#' `cutoff = 30`) a term gives its counts, such as `esp(1:30)`, labelled
#' `gwesp#1`, ..., whose curved coefficients [ergm_fit()] estimates. Any number of terms and
#' attributes may be used. Node attributes are looked up in `nodes`, then
#' among the vertex attributes of a `network` or `igraph` object, then among
#' the attributes of a matrix. An undirected tie counts once. On a directed
#' network the dyadwise terms (`dsp`, `nsp`, `gwdsp`, `gwnsp` and their typed
#' forms) count every ordered pair, as statnet's ergm does: with the
#' symmetric types OSP and ISP each unordered pair counts twice.
#'
#' `transitive` counts the transitive triads of Holland and Leinhardt's
#' census (types 030T, 120D, 120U and 300), each triad once. statnet's ergm
#' documents the same definition, but its implementation counts other
#' configurations (transitive triples), so its values differ; `ttriple`
#' counts the transitive triples.
#'
#' Two-mode (bipartite) networks, given as a bipartite `network` or `igraph`
#' object or an n1 x n2 incidence matrix, have terms of their own; see
#' [ergm_terms_bipartite].
#'
#' Large sparse networks (from 4,096 nodes with a mean degree below n / 64,
#' and all above 65,535 nodes) are read as edge lists, never as an n x n
#' matrix, when every term has an edge-list form (all but `edgecov`,
#' `transitive` and the directed `gwesp`/`gwdsp`): memory O(n + ties), and
#' the same statistics, bit for bit. The option `velto.sparse` (`TRUE` or
#' `FALSE`) forces either way.
#'
#' Unobserved dyads (`NA` entries of an adjacency matrix, the missing edges
#' of a `network` object) are counted as absent, as statnet's `summary()`
#' counts them, with a warning that gives their number.
#'
#' @param net A square 0/1 adjacency matrix, a `network` or `igraph` object, a
#'   sparse matrix of the Matrix package, or an edge list ([velto_edgelist()]);
#'   or a formula with the network on its left, `net ~ terms`, as statnet
#'   users write it (then `formula` is left out).
#' @param formula A one-sided formula of terms, such as `~ edges + gwesp(0.5)`.
#' @param nodes Optional data frame or list of node attributes.
#' @param directed `NULL` to take directedness from `net` (a symmetric matrix is
#'   undirected), or `TRUE`/`FALSE`.
#' @return A named double vector, one statistic per term.
#' @references Morris M, Handcock MS, Hunter DR (2008), on the terms of
#'   exponential-family random graph models and their computation. Journal of
#'   Statistical Software 24(4).
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage,
#'            ~ edges + nodecov("wealth") + absdiff("wealth") + triangle + kstar(2:3) +
#'              degree(0:2) + gwdegree(0.5) + gwesp(0.5) + gwdsp(0.5))
#' @export
ergm_stats <- function(net, formula, nodes = NULL, directed = NULL) {
  split <- network_formula(net, if (missing(formula)) NULL else formula)
  observed <- observed_part(split$net, directed)
  model <- ergm_model(observed$net, split$formula, nodes, observed$directed, edges = TRUE)
  reference_terms_refused(model)
  model_term_stats(model)
}

# The reference terms exist only in the sampler.
reference_terms_refused <- function(model) {
  ref <- model$terms$name[model$terms$name %in% c("ref_overlap", "ref_reverse")]
  if (length(ref))
    stop(sprintf("the term %s exists only in ergm_simulate(); use edgecov(reference) here", ref[1]),
         call. = FALSE)
}

#' ERGM term statistics by engine code
#'
#' The code-based form of [ergm_stats()]: term codes 0 edges, 1 mutual pairs,
#' 2 node covariate sum, 3 node covariate match, 4 absolute covariate
#' difference, 5 GWESP and 6 GWDSP (5 and 6 need an undirected network).
#'
#' @param net A square 0/1 adjacency matrix, or a `network` or `igraph` object.
#' @param codes Whole-number term codes (1 to 8 of them).
#' @param params Term parameters, one per term (the decay of codes 5 and 6,
#'   between 0 and 700).
#' @param covariate Numeric node covariate of length `nrow(net)`, or `NULL`.
#' @param directed `NULL` to take directedness from `net` (a symmetric matrix
#'   is undirected), or `TRUE`/`FALSE`.
#' @return A double vector with one statistic per term.
#' @examples
#' data(florentine_marriage)
#' ergm_term_stats(florentine_marriage, codes = c(0, 5), params = c(0, 0.5))
#' @export
ergm_term_stats <- function(net, codes, params = rep(0, length(codes)),
                            covariate = NULL, directed = NULL) {
  m <- network_matrix(net, "net")
  n <- nrow(m)
  if (!is.numeric(codes) || length(codes) == 0 || anyNA(codes) || any(codes != round(codes)))
    stop("'codes' must be a vector of whole-number term codes", call. = FALSE)
  if (length(codes) > 8)
    stop(sprintf("'codes' holds %d term codes; give 1 to 8 (use ergm_stats() for more terms)", length(codes)),
         call. = FALSE)
  if (any(codes < 0 | codes > 6))
    stop(sprintf(paste("'codes' holds %s, which is no term code: the codes are 0 edges, 1 mutual, 2 nodecov,",
                       "3 nodematch, 4 absdiff, 5 gwesp and 6 gwdsp"),
                 format(codes[codes < 0 | codes > 6][1], scientific = FALSE)), call. = FALSE)
  if (!is.numeric(params) || length(params) != length(codes))
    stop("'params' must have one value per term code", call. = FALSE)
  decays <- params[codes %in% c(5, 6)]
  if (any(!is.finite(decays) | decays < 0 | decays > 700))
    stop("'params' must hold decays between 0 and 700 for codes 5 and 6", call. = FALSE)
  directed <- network_directed(net, m, directed)
  if (directed && any(codes %in% c(5, 6)))
    stop(paste("codes 5 (gwesp) and 6 (gwdsp) need an undirected network, but 'net' is directed; use",
               "ergm_stats() with dgwesp() or dgwdsp() for directed networks"), call. = FALSE)
  cov <- if (is.null(covariate)) double() else node_values(covariate, n, "'covariate'")
  .Call(routine("velto_ergm_stats_"), row_major(m), n, length(codes), as.integer(directed),
        as.integer(codes), as.double(params), cov)
}
