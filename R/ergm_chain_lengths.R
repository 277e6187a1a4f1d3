# Chain lengths of the Monte Carlo MLE: burn-in and interval from what the
# tie/no-tie sampler needs to mix on the observed network, and their
# adaptation to the measured autocorrelation of the sampled statistics.
#
# A tie/no-tie proposal picks a tie to remove half of the time, so the ties
# of a network turn over in a number of proposals that grows with the ties
# (and the nodes, whose isolates dyad proposals reach), not with the n^2
# dyads. The lengths are counted in units of a "mixing scale": the free
# dyads of a small or dense network (the former rule, which small fits
# keep), and 20 (ties + nodes) once that is fewer, as on any large sparse
# network. The interval then starts at one proposal per twenty scale units
# (ties + nodes on a sparse network, between 16 and 4096), the burn-in at
# sixteen intervals and at least four scale units; the interval grows while
# the sample's effective size falls short of its target (see
# adapt_interval()).

# Ties of a model's network among its free dyads (dense or edge-list model).
model_ties <- function(model) {
  if (is.null(model$matrix)) return(sum(edges_on_free_dyads(model$edges$edges, model)))
  free_ties(model$matrix, model)
}

# The mixing scale of a model: the free dyads, or 20 (ties + nodes) when
# fewer.
chain_scale <- function(model) min(model_dyads(model), 20 * (model_ties(model) + model$n))

# Default interval and burn-in from the mixing scale: one proposal per
# twenty units between draws, sixteen intervals (and at least four
# proposals per unit) of burn-in.
default_interval <- function(scale) as.integer(max(16, min(4096, ceiling(scale / 20))))
default_burnin <- function(scale, interval) as.integer(max(16 * interval, 4 * scale))

# Burn-in of a chain that continues from its network of the previous
# iteration, which was drawn at nearby parameters: a quarter of the default
# burn-in (four intervals, at least one proposal per unit), never more than
# the first burn-in.
continued_burnin <- function(burnin, interval, scale) {
  as.integer(min(burnin, max(4 * interval, scale)))
}

# Effective-size target of a sample of `draws` draws: an eighth of them
# (128 of the default 1024; statnet's ergm 4 aims at 64 by default).
effective_size_target <- function(draws) draws / 8

# A longer interval when the effective size of the sample (draws over the
# largest integrated autocorrelation time, in draws) falls short of its
# target: the interval grows by the shortfall, at most four times per
# iteration and to at most sixteen times the default.
adapt_interval <- function(interval, tau, scale, draws = 1024) {
  worst <- max(tau, na.rm = TRUE)
  if (!is.finite(worst)) return(interval)
  shortfall <- worst / (draws / effective_size_target(draws))
  if (shortfall <= 1) return(interval)
  as.integer(min(interval * min(4, ceiling(shortfall)), 16 * default_interval(scale)))
}

# The mixing scale a fit's chains were set from (the dyads for fits made
# before it was kept).
fit_chain_scale <- function(fit) if (is.null(fit$chain_scale)) fit$dyads else fit$chain_scale
