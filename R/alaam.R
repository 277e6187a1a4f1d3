# Auto-logistic actor attribute models: exposure counts and Gibbs sampling of
# binary outcomes on a fixed network.

# A 0/1 outcome vector of length n.
outcome_vector <- function(y, n, arg) {
  if (is.logical(y)) y <- as.integer(y)
  if (!is.numeric(y) || is.matrix(y) || length(y) != n)
    stop(sprintf("'%s' must be a 0/1 vector with one value per node (%d)", arg, n), call. = FALSE)
  if (anyNA(y) || any(y != 0 & y != 1))
    stop(sprintf("'%s' must contain only 0 and 1", arg), call. = FALSE)
  as.integer(y)
}

# Actor covariates as an n x p numeric matrix (a vector is one covariate).
# Columns of any numeric storage (integer, logical, double) become doubles
# through node_values(); a matrix or data frame of no columns means no
# covariates.
covariate_matrix <- function(x, n) {
  if (is.null(x)) return(matrix(0, n, 0))
  columns <- if (is.data.frame(x)) as.list(x)
    else if (is.matrix(x)) lapply(seq_len(ncol(x)), function(k) x[, k])
    else if (is.atomic(x)) list(x)
  if (is.null(columns) || any(lengths(columns) != n) || (!is.data.frame(x) && !is.matrix(x) && length(x) != n))
    stop(sprintf("'covariates' must be a numeric vector, matrix or data frame with one row per node (%d)", n),
         call. = FALSE)
  if (!length(columns)) return(matrix(0, n, 0))
  labels <- if (is.matrix(x) || is.data.frame(x)) colnames(x) else "x"
  if (is.null(labels)) labels <- paste0("x", seq_along(columns))
  values <- Map(function(v, label) node_values(v, n, sprintf("covariate '%s'", label)), columns, labels)
  matrix(unlist(values, use.names = FALSE), n, length(values), dimnames = list(NULL, labels))
}

#' Exposure of actors to adopting neighbours
#'
#' For an outcome vector (1 = the actor has adopted), counts for each actor
#' the adopters among the actors it sends ties to (`out`) and among the
#' actors that send ties to it (`in`). For an undirected network the two
#' columns agree.
#'
#' @param net A square 0/1 adjacency matrix, a `network` or `igraph` object,
#'   a sparse `Matrix` or an edge list ([velto_edgelist()]). The network is
#'   read as its list of ties, so memory grows with the nodes and ties
#'   (networks of 10^5 nodes and more), never with n^2.
#' @param outcome A 0/1 vector with one value per node.
#' @return A data frame with columns `out` and `in`, one row per node.
#' @examples
#' data(florentine_marriage)
#' rich <- as.integer(attr(florentine_marriage, "wealth") > 40)
#' alaam_exposure(florentine_marriage, rich)
#' @export
alaam_exposure <- function(net, outcome) {
  g <- alaam_network(net)
  y <- outcome_vector(outcome, g$n, "outcome")
  res <- .Call(routine("velto_alaam_exposure_edges_"), g$tails, g$heads, g$n, as.integer(g$directed), y)
  data.frame(out = res$con_out, `in` = res$con_in, row.names = g$names, check.names = FALSE)
}

#' Simulate outcomes of an ALAAM
#'
#' Gibbs sampling of the binary outcomes of an auto-logistic actor attribute
#' model on a fixed network. Given everybody else's outcomes, actor i has the
#' outcome with probability `plogis(density + contagion * e_i + x_i' coef)`,
#' where e_i counts the adopters i is tied to (for a directed network both
#' the adopters i sends ties to and those that send ties to i). Each of
#' `chains` chains starts from `start` and updates every actor in turn for
#' `sweeps` sweeps.
#'
#' @inheritParams ergm_simulate
#' @param net A square 0/1 adjacency matrix, a `network` or `igraph` object,
#'   a sparse `Matrix` or an edge list ([velto_edgelist()]), read as its list
#'   of ties: the engine holds compressed adjacency lists (or bit rows when
#'   those are smaller, for small dense networks), so memory grows with the
#'   nodes and ties, and results are the same for every input kind.
#' @param density,contagion The density and contagion parameters.
#' @param coef Coefficients of the covariates, one per column: in column
#'   order, or named by the columns' names.
#' @param covariates Actor covariates: a numeric vector, matrix or data frame
#'   with one row per node, or `NULL`.
#' @param start Starting outcomes (0/1 per node); all 0 when `NULL`.
#' @param chains Number of independent chains.
#' @param sweeps Sweeps over all actors per chain.
#' @param directed `NULL` to take directedness from `net`, or `TRUE`/`FALSE`.
#' @param effects `NULL` for the model above, or a one-sided formula of
#'   effects as in [alaam_fit()] (`~ density + contagion + indirect +
#'   egoX(age)`; see [velto_alaam_effects]), whose covariate effects name
#'   columns of `covariates`. The full conditional logit of actor i is then
#'   sum_k theta_k times the change statistic of effect k; `coef` gives
#'   theta, one value per effect in formula order or named as [alaam_fit()]
#'   names the parameters (`egoX.age`), or is an [alaam_fit()] result, and
#'   `density` and `contagion` are left out. Not available with `cluster`.
#' @return An object of class `velto_alaam_simulation`: a list with
#'   `outcomes` (a chains x nodes 0/1 matrix of the final outcomes), `stats`
#'   (a chains x 2 matrix: `adopters`, the number of actors with the outcome,
#'   and `contagion`, the number of ties between two adopters; with
#'   `effects`, a chains x effects matrix of the effects' statistics),
#'   `observed` (these statistics of `start`, when given), and the settings
#'   and `seed`. It has `print()`, `summary()` and `plot()` methods.
#' @examples
#' data(florentine_marriage)
#' set.seed(3)
#' sim <- alaam_simulate(florentine_marriage, density = -1, contagion = 0.5,
#'                       coef = 0.02, covariates = attr(florentine_marriage, "wealth"),
#'                       chains = 20, sweeps = 50)
#' sim
#' summary(sim)
#' # A chosen model: indirect contagion and partners' wealth
#' sim <- alaam_simulate(florentine_marriage, effects = ~ density + contagion + indirect + alterX(wealth),
#'                       coef = c(-1.5, 0.4, -0.1, 0.01),
#'                       covariates = cbind(wealth = attr(florentine_marriage, "wealth")),
#'                       chains = 20, sweeps = 50, seed = 1)
#' colMeans(sim$stats)
#' @export
alaam_simulate <- function(net, density, contagion, coef = NULL, covariates = NULL, start = NULL,
                           chains = 10, sweeps = 100, directed = NULL, seed = NULL, threads = NULL,
                           cluster = NULL, effects = NULL) {
  g <- alaam_network(net, directed)
  directed <- g$directed
  n <- g$n
  if (!is.null(effects)) {
    if (!missing(density) || !missing(contagion))
      stop("with 'effects', give every parameter in 'coef' and leave out 'density' and 'contagion'",
           call. = FALSE)
    if (!is.null(cluster))
      stop("'cluster' is not available with 'effects'; the chains run on this machine's threads", call. = FALSE)
    x <- covariate_matrix(covariates, n)
    y0 <- if (is.null(start)) integer(n) else outcome_vector(start, n, "start")
    chains <- check_count(chains, "chains")
    sweeps <- check_count(sweeps, "sweeps", min = 0)
    seed <- draw_seed(seed)
    res <- alaam_simulate_effects(g, effects, coef, x, y0, chains, sweeps, seed, threads)
    observed <- if (is.null(start)) NULL else res$observed
    return(structure(list(outcomes = res$outcomes, stats = res$stats, observed = observed, effects = effects,
                          coef = res$theta, n = n, directed = directed, chains = chains, sweeps = sweeps,
                          seed = seed),
                     class = "velto_alaam_simulation"))
  }
  density <- check_number(density, "density")
  contagion <- check_number(contagion, "contagion")
  x <- covariate_matrix(covariates, n)
  p <- ncol(x)
  coef <- if (p == 0 && is.null(coef)) double() else
    check_numbers(match_named(coef, colnames(x), "coef", what = "covariate"), "coef", p)
  y0 <- if (is.null(start)) integer(n) else outcome_vector(start, n, "start")
  chains <- check_count(chains, "chains")
  sweeps <- check_count(sweeps, "sweeps", min = 0)
  seed <- draw_seed(seed)
  res <- run_engine_from_starts(cluster, threads, list(routine("velto_alaam_gibbs_edges_"), g$tails, g$heads, n,
                                                 as.integer(directed), y0, as.vector(t(x)), p, density,
                                                 contagion, coef, chains, seed, sweeps), chains)
  outcomes <- matrix(res$y_ends, chains, n, byrow = TRUE, dimnames = list(NULL, g$names))
  stats <- matrix(res$stats, chains, 2, byrow = TRUE, dimnames = list(NULL, c("adopters", "contagion")))
  observed <- if (is.null(start)) NULL else c(adopters = sum(y0), contagion = as.double(adopter_ties(g, y0)))
  structure(list(outcomes = outcomes, stats = stats, observed = observed, density = density, contagion = contagion,
                 coef = stats::setNames(coef, colnames(x)), n = n, directed = directed, chains = chains,
                 sweeps = sweeps, seed = seed),
            class = "velto_alaam_simulation")
}

#' @export
print.velto_alaam_simulation <- function(x, ...) {
  cat(sprintf("ALAAM simulation: %d chains x %d sweeps on %d actors (%s), seed %.0f\n", x$chains, x$sweeps,
              x$n, if (x$directed) "directed" else "undirected", x$seed))
  if (is.null(x$effects)) {
    cat(sprintf("density %g, contagion %g%s\n", x$density, x$contagion,
                if (length(x$coef)) paste0(", ", paste(names(x$coef), x$coef, sep = " ", collapse = ", "))
                else ""))
  } else {
    cat(paste(names(x$coef), signif(x$coef, 4), sep = " ", collapse = ", "), "\n", sep = "")
  }
  table <- rbind(mean = colMeans(x$stats), sd = apply(x$stats, 2, stats::sd))
  print(round(table, 3))
  invisible(x)
}

#' @export
summary.velto_alaam_simulation <- function(object, ...) {
  structure(list(stats = summary(object$stats), adoption = colMeans(object$outcomes),
                 chains = object$chains, seed = object$seed),
            class = "summary.velto_alaam_simulation")
}

#' @export
print.summary.velto_alaam_simulation <- function(x, ...) {
  cat(sprintf("ALAAM simulation, %d chains, seed %.0f\n", x$chains, x$seed))
  print(x$stats)
  cat("\nShare of chains in which each actor has the outcome\n")
  print(round(x$adoption, 2))
  invisible(x)
}
