# Networks with given statistics: simulated annealing (san) and the start
# network of fits to target statistics.

#' A network with given statistics, by simulated annealing
#'
#' Looks for a network whose statistics equal `target.stats`, as statnet's
#' ergm `san()` does: starting from `object`'s network, the engine toggles
#' uniformly drawn dyads (those the constraints leave free; on a two-mode
#' network only dyads between the modes) and accepts a toggle when it does
#' not increase the weighted squared distance
#' D = sum_k (s_k - t_k)^2 / w_k^2 of the statistics s from the targets t,
#' and otherwise with probability exp(-increase / T) (Metropolis); the
#' temperature T falls geometrically from `temperature` to a thousandth of
#' it. The scale w_k of a statistic is the root mean square of its change
#' statistics over the free dyads of the start network, so that every
#' statistic counts in units of a typical toggle. The run stops as soon as
#' the targets are met exactly; otherwise it is repeated from its last
#' network, up to `tries` runs.
#'
#' @inheritParams ergm_stats
#' @param object A network (a matrix, `network` or `igraph` object, two-mode
#'   networks included) with `formula`, or a formula `net ~ terms`. The
#'   network supplies the nodes, their attributes and the start.
#' @param target.stats The target statistics, one per statistic of the
#'   formula (as [ergm_stats()] returns them), in order or named by label.
#' @param constraints `NULL`, or a formula of dyad constraints as in
#'   [ergm_fit()] (`fixallbut`, `fixedas`, `blocks`); the dyads they fix
#'   keep their start values.
#' @param proposals Proposals per run; `NULL` for 100 per free dyad (at
#'   least 20,000).
#' @param temperature Start temperature (positive).
#' @param tries Largest number of runs.
#' @param seed `NULL` or a whole number; see [draw_seed()].
#' @return A network of the kind of `object`, with the attribute `"san"`: a
#'   list of the final `stats`, the `targets`, the `distance` D and the
#'   `proposals` made.
#' @examples
#' data(florentine_marriage)
#' g <- san(florentine_marriage ~ edges + triangle, target.stats = c(25, 6), seed = 1)
#' attr(g, "san")$stats
#' @export
san <- function(object, formula = NULL, target.stats, nodes = NULL, directed = NULL, constraints = NULL,
                proposals = NULL, temperature = 1, tries = 4, seed = NULL) {
  if (missing(target.stats) && is.numeric(formula)) {  # san(net ~ terms, targets)
    target.stats <- formula
    formula <- NULL
  }
  if (missing(target.stats)) stop("san() needs 'target.stats', one per statistic of the formula", call. = FALSE)
  split <- network_formula(object, formula)
  input <- ergm_input(split$net, nodes, directed)
  result <- san_network(input$net, split$formula, target.stats, input$nodes, directed, constraints, proposals,
                        temperature, tries, draw_seed(seed))
  out <- result$network
  if (!is.null(input$two)) out <- two_mode_like_input(list(out), input$two)[[1]]
  attr(out, "san") <- result$summary
  out
}

# The annealing itself on a converted network: the model, the final network
# (in the kind of `net`) and a summary.
san_network <- function(net, formula, target.stats, nodes, directed, constraints, proposals = NULL,
                        temperature = 1, tries = 4, seed) {
  model <- ergm_model(net, formula, nodes, directed)
  reference_terms_refused(model)
  if (!is.null(model$curved))
    stop("san() needs fixed decays (fixed = TRUE): a curved term has no single statistic to aim at", call. = FALSE)
  if (!is.null(constraint_moves(constraints, model)))
    stop("san() takes only the dyad constraints fixallbut, fixedas and blocks", call. = FALSE)
  K <- nrow(model$terms)
  free_stats <- !model$terms$offset
  targets <- check_targets(target.stats, model)
  temperature <- check_numbers(temperature, "temperature", 1)
  if (temperature <= 0) stop("'temperature' must be positive", call. = FALSE)
  tries <- check_count(tries, "tries")
  mask <- constraint_mask(constraints, model, net, nodes)
  dyads <- if (is.null(mask)) model$n * (model$n - 1) / if (model$directed) 1 else 2
           else sum(mask) / if (model$directed) 1 else 2
  proposals <- if (is.null(proposals)) max(20000, 100 * dyads) else check_count(proposals, "proposals")
  weights <- san_weights(model, mask) * free_stats
  goal <- numeric(K)
  goal[free_stats] <- targets
  m <- model$matrix
  mask_values <- if (is.null(mask)) integer() else row_major(mask)
  made <- 0
  for (run in seq_len(tries)) {
    args <- c(list(routine("velto_model_san_")), model_call_args(model, m),
              list(mask_values, goal, weights, stage_seed(seed, 8, run), as.double(proposals),
                   as.double(temperature)))
    result <- do.call(.Call, args)
    made <- made + result$proposals
    m <- matrix(result$net, model$n, model$n, byrow = TRUE, dimnames = dimnames(model$matrix))
    distance <- sum(weights * (result$stats - goal)^2)
    if (distance == 0) break
  }
  stats <- stats::setNames(result$stats, model$labels)
  list(model = model, network = network_with_ties(net, m, model),
       summary = list(stats = stats, targets = stats::setNames(goal, model$labels)[free_stats],
                      distance = distance, proposals = made))
}

# Target statistics, one per statistic that is not an offset, in order or
# named by label.
check_targets <- function(target.stats, model) {
  labels <- model$labels[!model$terms$offset]
  if (!is.numeric(target.stats) || length(target.stats) != length(labels) || any(!is.finite(target.stats)))
    stop(sprintf("'target.stats' must be %d finite number%s, one per statistic (%s)", length(labels),
                 if (length(labels) == 1) "" else "s", paste(labels, collapse = ", ")), call. = FALSE)
  if (!is.null(names(target.stats)) && all(names(target.stats) %in% labels))
    target.stats <- target.stats[labels]
  as.double(unname(target.stats))
}

# 1 / w_k^2: w_k the root mean square change of statistic k over the free
# dyads (1 for a statistic no toggle changes).
san_weights <- function(model, mask) {
  rows <- model_change_rows(model)
  X <- rows$X
  if (!is.null(mask)) {
    pairs <- design_pairs(model$n)
    if (!model$directed) {
      keep <- pairs$tail < pairs$head
      pairs <- list(tail = pairs$tail[keep], head = pairs$head[keep])
    }
    X <- X[mask[cbind(pairs$tail, pairs$head)] == 1, , drop = FALSE]
  }
  scale <- sqrt(colMeans(X^2))
  scale[!is.finite(scale) | scale == 0] <- 1
  unname(1 / scale^2)
}

# The network an ergm_fit() to target statistics starts from: the network
# san() finds for them on `net`'s nodes.
target_start_network <- function(net, formula, target.stats, nodes, directed, constraints, seed) {
  san_network(net, formula, target.stats, nodes, directed, constraints, seed = stage_seed(seed, 9))$network
}

# `net` (its kind, node names and attributes) with the ties of the matrix `m`.
network_with_ties <- function(net, m, model) {
  if (!is.matrix(net)) return(networks_like_input(list(m), net, model)[[1]])
  out <- net
  out[] <- m
  out
}
