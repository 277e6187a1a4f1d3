# The Monte Carlo MLE and the exact pseudo-likelihood on edge lists: the
# pieces of ergm_fit() and ergm_mple() that read an edge-list model (one
# whose `matrix` is NULL and `edges` holds its ties) without an n x n matrix.

# Whether a model is read as an edge list.
is_edge_model <- function(model) is.null(model$matrix) && !is.null(model$edges)

# The sampler of a fit on an edge list: as simulate_sparse_stats(), and with
# `starts` (one edge matrix per chain) chain c continues from its own
# network with the random stream of chain c, as the bit-row sampler's
# chains do from theirs, so that both give the same draws. The chains run
# in parallel on the threads; each depends on its index and start alone.
mcmle_sparse_sample <- function(model, theta, samples, chains, burnin, interval, seed, threads, networks,
                                starts = NULL) {
  if (is.null(starts)) {
    sim <- simulate_sparse_stats(model, theta, samples, chains, burnin, interval, seed, threads, networks,
                                 mask = model$sparse_mask)
  } else {
    if (length(starts) != chains) stop("one start network per chain is needed", call. = FALSE)
    sim <- simulate_sparse_stats(model, theta, samples, chains, burnin, interval, seed, threads, networks,
                                 starts = starts, mask = model$sparse_mask)
  }
  list(stats = sim$stats, chain = rep(seq_len(chains), each = samples), networks = sim$networks)
}

# Ties of a sampled network of a model: a dense matrix (among the free
# dyads) or an edge matrix.
sampled_ties <- function(net, model) {
  if (is_edge_model(model)) sum(edges_on_free_dyads(net, model)) else free_ties(net, model)
}

# The collapsed pseudo-likelihood design of an edge-list model: the
# distinct rows of change statistics over every dyad with their counts, in
# the order of the bit-row design, computed without an n x n matrix.
sparse_design_rows <- function(model) {
  if (!is.null(model$sparse_mask)) return(masked_design_rows(model))
  out <- do.call(.Call, c(list(routine("velto_sparse_unique_rows_")), sparse_call_args(model)))
  out$X <- matrix(out$X, length(out$y), nrow(model$terms), byrow = TRUE, dimnames = list(NULL, model$labels))
  out
}

# The model of an exact pseudo-likelihood fit when it is read as an edge list
# (a large sparse network, see sparse_wanted(), whose terms the edge-list
# engine has, with dyad constraints it holds as masks); NULL for the bit-row
# design.
mple_edge_model <- function(net, formula, nodes, directed, constraints) {
  dyads <- dyad_constraints(constraints)
  if (is.null(formula) || !edge_constraints_ok(dyads, net) || is.null(model_edge_input(net, directed)))
    return(NULL)
  model <- ergm_model(net, formula, nodes, directed, edges = TRUE)
  if (is_edge_model(model)) model else NULL
}
