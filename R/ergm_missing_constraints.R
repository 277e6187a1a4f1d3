# Constraints on the proposal (a fixed tie count, bounded degrees) in the fit
# of a network with unobserved dyads. The conditional sampler toggles only
# the unobserved dyads and must keep the constraint too: under bounded
# degrees a toggle that would pass a bound is refused, under a fixed tie
# count a tie and a non-tie among the unobserved dyads swap (the engine's
# moves restricted to the mask). Fixed degree sequences are refused: a swap
# that keeps every degree needs four dyads of one alternating cycle, all
# unobserved, and few unobserved dyads allow any.

# The proposal of `constraints` for a fit with unobserved dyads: NULL, a
# fixed tie count or bounded degrees; fixed degrees are an error.
missing_data_moves <- function(constraints, model) {
  moves <- constraint_moves(constraints, model)
  if (is.null(moves) || moves[1] %in% move_kinds[c("edges", "bd")]) return(moves)
  stop(paste("fixed degrees (constraints degrees, idegrees, odegrees) cannot be combined with unobserved (NA)",
             "dyads: the conditional sampler would have to keep every degree while changing only unobserved",
             "dyads, which few networks allow. Use ~ edges or ~ bd(), or fit the observed network's dyads with",
             "fixallbut()"), call. = FALSE)
}

# The network whose tie count a fixed-count fit keeps: the observed ties plus
# round(M p) ties on the M unobserved dyads, p the density of the observed
# free dyads (the expected number at the observed density), spread evenly
# over the unobserved dyads in their row-major order. Returns the completed
# n x n matrix and the number of ties given to the unobserved dyads.
tie_count_imputation <- function(m, free_mask, missing, directed) {
  per_dyad <- if (directed) 1 else 2
  observed <- free_mask * (1L - missing)
  density <- sum(m * observed) / sum(observed)
  where <- which(missing == 1 & (directed | upper.tri(missing)), arr.ind = TRUE)
  where <- where[order(where[, 1], where[, 2]), , drop = FALSE]
  ties <- round(nrow(where) * density)
  chosen <- where[unique(round(seq(1, nrow(where), length.out = ties))), , drop = FALSE]
  if (ties == 0) chosen <- chosen[0, , drop = FALSE]
  m[chosen] <- 1L
  if (!directed) m[chosen[, 2:1, drop = FALSE]] <- 1L
  list(matrix = m, ties = ties)
}
