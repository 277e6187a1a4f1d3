# Dyad constraints on the edge-list engine: the free or fixed dyads of one
# fixallbut(), fixedas() or blocks() constraint kept as lists of node pairs
# or as a table of mixing-matrix cells, never as an n x n mask. The engine
# then draws the k-th free dyad in the order of the bit-row sampler, so both
# make the same chains.

sparse_constraint_names <- c("fixallbut", "fixedas", "blocks")

# The one term of a constraints formula that the edge-list engine takes, or
# NULL (no constraints, or constraints that need the n x n mask: several
# terms, the degree-preserving proposals, or dyads given as a matrix).
sparse_constraint_term <- function(constraints) {
  if (is.null(constraints)) return(NULL)
  terms <- Filter(function(t) !identical(t, quote(.)), formula_terms(constraints, "constraints"))
  if (length(terms) != 1) return(NULL)
  parts <- term_parts(terms[[1]], "constraints")
  if (!parts$name %in% sparse_constraint_names) return(NULL)
  if (parts$name == "blocks") return(parts)
  env <- environment(constraints)
  listed <- vapply(parts$args, function(a) {
    value <- tryCatch(eval(a, env), error = function(e) NULL)
    (is.matrix(value) || is.data.frame(value)) && ncol(value) == 2 && nrow(value) != 2
  }, logical(1))
  if (length(listed) && all(listed)) parts else NULL
}

# Whether a simulation or fit with these constraints can stay on edge lists.
sparse_constraints_ok <- function(constraints) {
  is.null(constraints) || !is.null(sparse_constraint_term(constraints))
}

# Node pairs named by a two-column edge list (node indices or names) as a
# 0-based integer matrix, self-pairs left out.
sparse_constraint_pairs <- function(value, model, names, what) {
  value <- as.matrix(value)
  n <- model$n
  ids <- if (is.character(value)) match(value, names) else suppressWarnings(as.numeric(value))
  if (anyNA(ids) || any(ids != round(ids)) || any(ids < 1 | ids > n))
    stop(sprintf("%s must list dyads as node indices (1 to %d) or node names", what, n), call. = FALSE)
  ids <- matrix(as.integer(ids), ncol = 2)
  ids[ids[, 1] != ids[, 2], , drop = FALSE] - 1L
}

# Keys of node pairs (1-based or 0-based alike) as one number, undirected
# pairs in either order the same.
pair_keys <- function(pairs, model) {
  a <- as.double(pairs[, 1])
  b <- as.double(pairs[, 2])
  if (!model$directed) {
    lo <- pmin(a, b)
    b <- pmax(a, b)
    a <- lo
  }
  a * (model$n + 1) + b
}

# The engine's mask (see velto_sparse_mask) of an edge-list model under its
# one constraint; NULL when there is none. `net` and `nodes` give the node
# attributes of blocks() and the node names.
sparse_mask <- function(constraints, model, net, nodes = NULL) {
  parts <- sparse_constraint_term(constraints)
  if (is.null(parts)) return(NULL)
  env <- environment(constraints)
  names <- model$edges$names
  mask <- function(kind, pairs = matrix(integer(), 0, 2), codes = integer(), cells = integer())
    list(kind = kind, tails = pairs[, 1], heads = pairs[, 2], codes = codes, cells = cells)
  switch(parts$name,
    fixallbut = {
      args <- match_term_args("fixallbut", parts$args, "free")
      if (is.null(args$free)) stop("fixallbut() needs the dyads that may change, such as fixallbut(free)",
                                   call. = FALSE)
      mask(1L, sparse_constraint_pairs(eval(args$free, env), model, names, "fixallbut()'s 'free'"))
    },
    fixedas = {
      args <- match_term_args("fixedas", parts$args, c("present", "absent"))
      if (is.null(args$present) && is.null(args$absent))
        stop("fixedas() needs 'present' or 'absent' dyads", call. = FALSE)
      none <- matrix(integer(), 0, 2)
      present <- if (is.null(args$present)) none else
        sparse_constraint_pairs(eval(args$present, env), model, names, "fixedas()'s 'present'")
      absent <- if (is.null(args$absent)) none else
        sparse_constraint_pairs(eval(args$absent, env), model, names, "fixedas()'s 'absent'")
      ties <- pair_keys(model$edges$edges - 1L, model)
      if (!all(pair_keys(present, model) %in% ties) || any(pair_keys(absent, model) %in% ties))
        stop(paste("fixedas() fixes dyads that the observed network does not have that way: every 'present'",
                   "dyad must be a tie and every 'absent' dyad a non-tie"), call. = FALSE)
      mask(2L, rbind(present, absent))
    },
    blocks = {
      cells <- blocks_cells(parts$args, model, list(net = net, nodes = nodes), env)
      mask(3L, codes = cells$codes - 1L, cells = as.integer(t(cells$fixed)))
    })
}
