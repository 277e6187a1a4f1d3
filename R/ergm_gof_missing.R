# Goodness of fit of networks with unobserved dyads. The observed network
# says nothing about its unobserved dyads, so each simulated network is
# compared on the observed part only: its ties on the dyads unobserved in the
# data are removed before degrees, distances, shared partners and the
# model's statistics are counted, and the data's unobserved dyads count as
# absent. Simulated and observed values then measure the same dyads.

# The simulated networks (n x n matrices) restricted to the observed dyads
# (`missing`: the n x n 0/1 matrix of unobserved dyads).
observed_parts <- function(mats, missing) {
  kept <- 1L - missing
  lapply(mats, function(m) {
    out <- m * kept
    dimnames(out) <- dimnames(m)
    out
  })
}

# The sample of a fit made with unobserved dyads, for goodness of fit: the
# networks restricted to the observed dyads and the model's statistics
# counted on them.
observed_part_draw <- function(fit, draw) {
  draw$networks <- observed_parts(draw$networks, fit$missing)
  draw$stats <- do.call(rbind, lapply(draw$networks, function(m) model_term_stats(fit$model, m)))
  draw
}

# A goodness-of-fit result with the number of unobserved dyads, which
# print() reports.
gof_with_missing <- function(gof, count) {
  if (isTRUE(count > 0)) attr(gof, "missing_dyads") <- count
  gof
}

gof_missing_treatment <- paste("simulated networks are compared on the observed dyads only (their ties on",
                               "these dyads are removed, as the data's are unknown)")
