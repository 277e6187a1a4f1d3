# ERGM simulation with the tie/no-tie sampler: plain, masked, or with terms
# that compare the network with a reference network.

# A dyad matrix (mask) of the same size as the network: 0/1, square, the
# diagonal ignored.
dyad_matrix <- function(x, n, arg) {
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop(sprintf("'%s' must be a %d x %d 0/1 matrix, not %s", arg, n, n, describe_object(x)), call. = FALSE)
  if (nrow(x) != n || ncol(x) != n)
    stop(sprintf("'%s' must be a %d x %d matrix like the network; it is %d x %d", arg, n, n, nrow(x), ncol(x)),
         call. = FALSE)
  if (anyNA(x) || any(x != 0 & x != 1))
    stop(sprintf("'%s' must contain only 0 and 1", arg), call. = FALSE)
  out <- matrix(as.integer(x), n, n)
  diag(out) <- 0L
  out
}

# Statistics of the reference terms: the ties (on the sampler's dyads) that
# are also ties, or reverse ties, of the reference network.
reference_term_stats <- function(m, ref, code, directed) {
  dyads <- if (directed) row(m) != col(m) else row(m) > col(m)
  other <- if (code == 7L) ref else t(ref)
  sum(m[dyads] * other[dyads])
}

# Starting statistics of a model with reference terms (fixed-code form).
initial_stats_with_reference <- function(model, ref) {
  legacy <- model$legacy
  codes <- legacy$terms$code
  stats <- stats::setNames(numeric(length(codes)), model$labels)
  plain <- codes <= 6L
  if (any(plain))
    stats[plain] <- .Call(routine("velto_ergm_stats_"), row_major(model$matrix), model$n, sum(plain),
                          as.integer(model$directed), codes[plain], legacy$terms$param[plain],
                          legacy$covariate)
  for (k in which(!plain)) stats[k] <- reference_term_stats(model$matrix, ref, codes[k], model$directed)
  stats
}

#' Simulate networks from an ERGM
#'
#' Runs the engine's tie/no-tie Markov chain sampler for an
#' exponential-family random graph model. Each of `chains` independent chains
#' starts from `net`, makes `burnin` proposals, then records the term
#' statistics every `interval` proposals until it holds `samples` samples.
#'
#' The terms are those of [ergm_stats()] (any number of them) plus two that
#' compare the network
#' with a reference network given as `reference`: `ref_overlap` (ties that
#' are also ties of the reference network) and `ref_reverse` (ties whose
#' reverse is a tie of the reference network); these two combine only with
#' the terms edges, mutual, nodecov, nodematch, absdiff, gwesp and gwdsp
#' (`edgecov(reference)` and `edgecov(t(reference))` give the same
#' statistics with any term). `mask` restricts the dyads
#' that may change (1 = may change); it cannot be combined with reference
#' terms.
#'
#' Chains run in parallel on `threads` worker threads; the result depends
#' only on the inputs and the seed, never on the thread count. Parameters,
#' decays and covariates are rounded to single precision by the engine.
#'
#' Large sparse networks (from 4,096 nodes with a mean degree below n / 64,
#' and every network above 65,535 nodes) are simulated on edge lists, in
#' memory that grows with the nodes and ties (see [velto_edgelist()]); the
#' chains are the same as on the dense matrix, so the choice never changes a
#' result. The option `velto.sparse` (`TRUE` or `FALSE`) forces either way.
#' Two-mode networks (a bipartite `network` or `igraph`, an incidence matrix,
#' dense or sparse) are read as edge lists in the same way and come back in
#' their own kind; a constraint stays on edge lists when it is one
#' `fixallbut()`, `fixedas()` (not on a two-mode network) or `blocks()`; the
#' proposals of `edges`, `degrees` and `bd()` read the n x n matrix.
#'
#' @inheritParams ergm_stats
#' @param coef Model parameters, one per term: in formula order, or named by
#'   the terms' labels (such as `gwesp.fixed.0.5`) or names (such as `gwesp`).
#' @param samples Samples recorded per chain.
#' @param chains Number of independent chains.
#' @param burnin Proposals before the first sample.
#' @param interval Proposals between two samples.
#' @param mask Optional 0/1 matrix of the dyads that may change. Unobserved
#'   (`NA`) dyads of `net` start absent and are free unless the mask (or a
#'   `fixallbut()` constraint) fixes them; a message says how many there are.
#' @param constraints `NULL`, or a formula of dyad constraints as in
#'   [ergm_fit()]; the dyads they fix are left out of `mask`.
#' @param reference Reference network for the terms `ref_overlap` and
#'   `ref_reverse`.
#' @param networks Whether to return each chain's final network.
#' @param seed `NULL` to draw the engine's seed from R's random numbers (so
#'   [set.seed()] reproduces the call), or a whole number; see [draw_seed()].
#' @param threads Worker threads, `NULL` for [velto_threads()]; with a
#'   `cluster`, the threads of each worker process.
#' @param cluster `NULL` to run in this process, a cluster from
#'   [parallel::makeCluster()] (for instance PSOCK workers on several
#'   machines), or `"future"` to use the workers of the current
#'   [future::plan()]. The chains (or runs) are split into one contiguous
#'   block per worker; each worker loads velto (the same version is
#'   required) and runs its block with the chains' own random streams, so
#'   the result is identical, bit for bit, to the call without a cluster with
#'   the same seed, whatever the number of workers. A worker that fails stops
#'   the call with an error naming it. With several workers on one machine,
#'   set `threads = 1`.
#'
#' @return An object of class `velto_ergm_simulation`: a list with `stats` (a
#'   samples x terms matrix with named columns, the chains one after the
#'   other), `chain` (the chain of each row), `observed` (the statistics of
#'   `net`), `networks` (a list of the chains' final networks when requested,
#'   of the kind of `net`: `igraph`, `network`, sparse `Matrix`,
#'   `velto_edgelist` or a dense matrix, with its node names and attributes),
#'   `coef`, `seed` and the sizes. It has `print()`, `summary()` and `plot()`
#'   methods.
#' @examples
#' data(florentine_marriage)
#' set.seed(1)
#' sim <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
#'                      samples = 50, chains = 2, burnin = 2000, interval = 100)
#' sim
#' summary(sim)
#' @export
ergm_simulate <- function(net, formula, coef, samples = 100, chains = 2, burnin = 10000,
                          interval = 1000, mask = NULL, reference = NULL, nodes = NULL,
                          directed = NULL, networks = FALSE, seed = NULL, threads = NULL, cluster = NULL,
                          constraints = NULL) {
  input <- ergm_input(net, nodes, directed)
  net <- input$net
  nodes <- input$nodes
  unobserved <- split_missing_dyads(net, directed)
  if (!is.null(unobserved)) {
    message(sprintf(paste("'net' has %d unobserved (NA) dyad%s: the chains start with them absent and may",
                          "change them (fix them with 'mask' or constraints = ~ fixallbut() to keep them)"),
                    unobserved$count, if (unobserved$count == 1) "" else "s"))
    net <- unobserved$net
    directed <- unobserved$directed
  }
  check_constraints_fit_size(constraints, net)
  model <- ergm_model(net, formula, nodes, directed,
                      edges = is.null(mask) && is.null(reference) && is.null(cluster) &&
                        edge_constraints_ok(constraints, net))
  refuse_duplicates(model$labels, "term")
  K <- nrow(model$terms)
  coef <- check_numbers(match_named(coef, model$terms$label, "coef", model$terms$name), "coef", K)
  samples <- check_count(samples, "samples")
  chains <- check_count(chains, "chains")
  burnin <- check_count(burnin, "burnin", min = 0)
  interval <- check_count(interval, "interval")
  networks <- check_flag(networks, "networks")
  seed <- draw_seed(seed)
  n <- model$n
  with_reference <- any(model$terms$name %in% c("ref_overlap", "ref_reverse"))
  if (with_reference && is.null(model$legacy))
    stop(paste("the terms ref_overlap and ref_reverse combine only with edges, mutual, nodecov, nodematch,",
               "absdiff, gwesp and gwdsp on one attribute; use edgecov(reference) with other terms"),
         call. = FALSE)
  if (!with_reference && !is.null(reference))
    stop("'reference' is given but the formula has no ref_overlap or ref_reverse term", call. = FALSE)
  if (with_reference && is.null(reference))
    stop("the terms ref_overlap and ref_reverse need a 'reference' network", call. = FALSE)
  if (with_reference && !is.null(mask))
    stop("a 'mask' cannot be combined with the terms ref_overlap and ref_reverse", call. = FALSE)
  if (!is.null(mask)) {
    mask <- dyad_matrix(mask, n, "mask")
    if (!model$directed && !isSymmetric(mask))
      stop("'mask' must be symmetric for an undirected network", call. = FALSE)
  }
  if (!is.null(model$edges)) {
    mask <- edge_model_mask(model, constraints, net, nodes)
    sim <- simulate_sparse_stats(model, coef, samples, chains, burnin, interval, seed, threads, networks,
                                 mask = mask)
    final <- networks_like_input(sim$networks, net, model)
    if (!is.null(input$two)) final <- two_mode_like_input(final, input$two)
    return(simulation_result(model, sim$stats, final, coef, formula, mask, samples, chains, burnin, interval,
                             seed))
  }
  fixed_by <- constraint_mask(constraints, model, net, nodes)
  moves <- constraint_moves(constraints, model)
  if (!is.null(moves)) {
    if (with_reference) stop("'constraints' cannot be combined with the terms ref_overlap and ref_reverse",
                             call. = FALSE)
    model <- constrained_model(model, NULL, moves)
  }
  if (!is.null(fixed_by)) {
    if (with_reference) stop("'constraints' cannot be combined with the terms ref_overlap and ref_reverse",
                             call. = FALSE)
    mask <- if (is.null(mask)) fixed_by else mask * fixed_by
  }
  if (is.null(model$legacy)) {
    sim <- simulate_model_stats(model, coef, samples, chains, burnin, interval, seed, threads, mask, networks,
                                cluster)
    final <- networks_like_input(sim$networks, net, model)
    if (!is.null(input$two)) final <- two_mode_like_input(final, input$two)
    return(simulation_result(model, sim$stats, final, coef, formula, mask, samples, chains, burnin, interval,
                             seed))
  }
  adj <- row_major(model$matrix)
  common <- list(n, K, as.integer(model$directed), coef, model$legacy$terms$code, model$legacy$terms$param,
                 model$legacy$covariate)
  run <- list(chains, seed, burnin, interval, samples, as.integer(networks))
  if (with_reference) {
    ref <- network_matrix(reference, "reference")
    if (nrow(ref) != n)
      stop(sprintf("'reference' must have %d nodes like 'net'; it has %d", n, nrow(ref)), call. = FALSE)
    observed <- initial_stats_with_reference(model, ref)
    args <- c(list(routine("velto_ergm_tsim_cpu_"), adj, row_major(ref)), common, list(unname(observed)), run)
  } else if (!is.null(mask)) {
    observed <- model_term_stats(model)
    args <- c(list(routine("velto_ergm_sim_masked_cpu_"), adj, row_major(mask)), common, run)
  } else {
    observed <- model_term_stats(model)
    args <- c(list(routine("velto_ergm_simulate_cpu_"), adj), common, run)
  }
  result <- run_engine(cluster, threads, args, chains)
  values <- if (networks) result$stats else result
  stats <- matrix(values, chains * samples, K, byrow = TRUE, dimnames = list(NULL, model$labels))
  final <- if (networks) stack_to_matrices(result$nets, n, chains, rownames(model$matrix)) else NULL
  final <- networks_like_input(final, net, model)
  if (!is.null(input$two)) final <- two_mode_like_input(final, input$two)
  simulation_result(model, stats, final, coef, formula, mask, samples, chains, burnin, interval, seed,
                    observed)
}

simulation_result <- function(model, stats, final, coef, formula, mask, samples, chains, burnin, interval,
                              seed, observed = model_term_stats(model)) {
  structure(list(stats = stats, chain = rep(seq_len(chains), each = samples), observed = observed,
                 networks = final, coef = stats::setNames(coef, model$labels), formula = formula,
                 n = model$n, directed = model$directed, masked = !is.null(mask), samples = samples,
                 chains = chains, burnin = burnin, interval = interval, seed = seed),
            class = "velto_ergm_simulation")
}

#' @export
print.velto_ergm_simulation <- function(x, ...) {
  cat(sprintf("ERGM simulation: %d chain%s x %d samples on %d nodes (%s%s), seed %.0f\n", x$chains,
              if (x$chains == 1) "" else "s", x$samples, x$n, if (x$directed) "directed" else "undirected",
              if (x$masked) ", masked" else "", x$seed))
  table <- rbind(observed = x$observed, mean = colMeans(x$stats), sd = apply(x$stats, 2, stats::sd))
  print(round(table, 3))
  if (!is.null(x$networks)) cat(sprintf("%d final networks in $networks\n", length(x$networks)))
  invisible(x)
}

#' @export
summary.velto_ergm_simulation <- function(object, ...) {
  s <- object$stats
  table <- data.frame(observed = object$observed, mean = colMeans(s), sd = apply(s, 2, stats::sd),
                      q2.5 = apply(s, 2, stats::quantile, 0.025), median = apply(s, 2, stats::median),
                      q97.5 = apply(s, 2, stats::quantile, 0.975),
                      p_below = colMeans(sweep(s, 2, object$observed, "<")), check.names = FALSE)
  structure(list(table = table, chains = object$chains, samples = object$samples, n = object$n,
                 directed = object$directed, seed = object$seed),
            class = "summary.velto_ergm_simulation")
}

#' @export
print.summary.velto_ergm_simulation <- function(x, ...) {
  cat(sprintf("ERGM simulation: %d chains x %d samples on %d nodes (%s), seed %.0f\n", x$chains, x$samples,
              x$n, if (x$directed) "directed" else "undirected", x$seed))
  cat("Sampled statistics against the observed network (p_below: share of samples below it)\n")
  print(round(x$table, 3))
  invisible(x)
}
