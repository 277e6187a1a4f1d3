# Constrained fits and pseudo-likelihood on edge lists: the model of an
# edge-list fit carries its free dyads as the engine's mask (pair lists or a
# block table, see sparse_mask()), never as an n x n matrix, together with
# the count of free dyads and a test of which ties lie on them.
#
# Which constraints stay on edge lists: one of fixallbut(), fixedas() or
# blocks() with dyads given as edge lists. The proposals that keep a tie
# count or degrees (edges, degrees, idegrees, odegrees, bd) exist only in the
# bit-row sampler, so fits and simulations with them read the n x n matrix;
# a pseudo-likelihood leaves them out anyway, so it stays on edge lists.

# The constraints formula without its proposal constraints (edges, degrees,
# idegrees, odegrees, bd): NULL when nothing else is left.
dyad_constraints <- function(constraints) {
  if (is.null(constraints)) return(NULL)
  terms <- Filter(function(t) !identical(t, quote(.)), formula_terms(constraints, "constraints"))
  kept <- Filter(function(t) !term_parts(t, "constraints")$name %in% names(move_kinds), terms)
  if (!length(kept)) return(NULL)
  stats::as.formula(call("~", Reduce(function(a, b) call("+", a, b), kept)), env = environment(constraints))
}

# Whether a pseudo-likelihood with these constraints can read edge lists.
edge_mple_constraints_ok <- function(constraints) sparse_constraints_ok(dyad_constraints(constraints))

# A model restricted to what its constraints leave free: an edge-list model
# gets the engine's mask (with `moves` the proposal constraints must be
# absent, as edge_constraints_ok() checked), a dense model its n x n mask and,
# with `moves`, its constrained proposal.
constrain_model <- function(model, constraints, net, nodes, moves = TRUE) {
  if (is_edge_model(model)) return(constrain_edge_model(model, dyad_constraints(constraints), net, nodes))
  constrained_model(model, constraint_mask(constraints, model, net, nodes),
                    if (moves) constraint_moves(constraints, model))
}

# An edge-list model with the mask of its dyad constraints and of its modes
# (see edge_model_mask()), and the number of dyads that mask leaves free.
constrain_edge_model <- function(model, constraints, net, nodes) {
  mask <- edge_model_mask(model, constraints, net, nodes)
  if (is.null(mask)) return(model)
  model$sparse_mask <- mask
  model$free_dyads <- free_dyad_count(mask, model)
  model
}

# The engine's mask of an edge-list model: that of its one dyad constraint,
# combined with the split of a two-mode network (ties only between the
# modes); NULL when every dyad is free.
edge_model_mask <- function(model, constraints, net, nodes) {
  mask <- sparse_mask(constraints, model, net, nodes)
  if (is.null(model$bipartite)) return(mask)
  two_mode_edge_mask(mask, model)
}

# Node pairs of an engine mask (0-based, one row per listed dyad).
mask_pairs <- function(mask) cbind(mask$tails, mask$heads)

# The fixed cells of a block mask as a codes x codes 0/1 matrix.
mask_cells <- function(mask) {
  codes <- round(sqrt(length(mask$cells)))
  matrix(mask$cells, codes, codes, byrow = TRUE)
}

# Whether each tie of `edges` (1-based) lies on a dyad the model's mask leaves
# free (every tie when there is no mask).
edges_on_free_dyads <- function(edges, model) {
  mask <- model$sparse_mask
  if (is.null(mask) || nrow(edges) == 0) return(rep(TRUE, nrow(edges)))
  switch(mask$kind,
         pair_keys(edges, model) %in% pair_keys(mask_pairs(mask) + 1L, model),
         !pair_keys(edges, model) %in% pair_keys(mask_pairs(mask) + 1L, model),
         mask_cells(mask)[cbind(mask$codes[edges[, 1]] + 1L, mask$codes[edges[, 2]] + 1L)] == 0)
}

# The number of dyads an engine mask leaves free.
free_dyad_count <- function(mask, model) {
  n <- as.double(model$n)
  all <- if (model$directed) n * (n - 1) else n * (n - 1) / 2
  if (is.null(mask)) return(all)
  if (mask$kind %in% 1:2) {
    listed <- as.double(length(unique(pair_keys(mask_pairs(mask), model))))
    return(if (mask$kind == 1L) listed else all - listed)
  }
  cells <- mask_cells(mask)
  size <- as.double(tabulate(mask$codes + 1L, nrow(cells)))
  # Ordered pairs of distinct nodes from each code to each code.
  pairs <- outer(size, size) - diag(size, nrow(cells))
  free <- sum(pairs[cells == 0])
  if (model$directed) free else free / 2
}

# The collapsed pseudo-likelihood rows of the free dyads of an edge-list
# model with a mask, in the order of the dense design of the same dyads.
masked_design_rows <- function(model) {
  out <- do.call(.Call, c(list(routine("velto_sparse_unique_rows_masked_")), sparse_call_args(model),
                          list(model$sparse_mask)))
  out$X <- matrix(out$X, length(out$y), nrow(model$terms), byrow = TRUE, dimnames = list(NULL, model$labels))
  out
}

# Whether a fit or simulation of `net` with these constraints can read edge
# lists: one dyad constraint the masks hold, and on a two-mode network not
# fixedas(), whose fixed pairs and the modes' split make no single mask.
edge_constraints_ok <- function(constraints, net) {
  if (!sparse_constraints_ok(constraints)) return(FALSE)
  parts <- sparse_constraint_term(constraints)
  is.null(parts) || parts$name != "fixedas" || is.null(edge_input_modes(net))
}

# The first mode's size of a two-mode network read as an edge list, or NULL.
edge_input_modes <- function(net) if (inherits(net, "velto_edgelist")) net$bipartite else NULL

# The mask of a two-mode edge-list model: the dyads between the modes, and
# among them those `mask` (blocks or a free list, NULL for none) leaves free.
# Node codes of a block mask become (mode, code) pairs.
two_mode_edge_mask <- function(mask, model) {
  n1 <- model$bipartite
  mode <- rep(0:1, c(n1, model$n - n1))
  if (is.null(mask)) return(list(kind = 3L, tails = integer(), heads = integer(), codes = mode,
                                 cells = c(1L, 0L, 0L, 1L)))
  if (mask$kind == 1L) {
    between <- (mask$tails < n1) != (mask$heads < n1)
    mask$tails <- mask$tails[between]
    mask$heads <- mask$heads[between]
    return(mask)
  }
  if (mask$kind != 3L) stop("fixedas() on a two-mode edge list needs the dense form", call. = FALSE)
  cells <- mask_cells(mask)
  L <- nrow(cells)
  code <- rep(seq_len(L), 2)
  same_mode <- outer(rep(0:1, each = L), rep(0:1, each = L), "==")
  fixed <- same_mode | cells[code, code] == 1
  list(kind = 3L, tails = integer(), heads = integer(), codes = as.integer(mode * L + mask$codes),
       cells = as.integer(t(fixed)))
}

# Stops when constraints that only the bit rows hold (see
# edge_constraints_ok()) meet a network above their 65,535 nodes, before an
# n x n matrix is attempted.
check_constraints_fit_size <- function(constraints, net) {
  if (is.null(constraints) || edge_constraints_ok(constraints, net)) return(invisible(NULL))
  n <- tryCatch(network_edges(net)$n, error = function(e) NULL)
  if (!is.null(n) && n > 65535)
    stop(sprintf(paste("'net' has %d nodes, but these constraints need the n x n sampler (at most 65535 nodes);",
                       "on edge lists use one fixallbut() or fixedas() with dyads as edge lists, or blocks()"), n),
         call. = FALSE)
  invisible(NULL)
}
