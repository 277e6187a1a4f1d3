# Sample-space constraints of ERGM fits and simulations, written as statnet's
# ergm spells them (`constraints = ~ fixallbut(free) + blocks("a")`): each
# constraint fixes some dyads at their observed values, and together they
# give the mask of the dyads the sampler may change.

constraint_names <- c("edges", "degrees", "idegrees", "odegrees", "bd", "fixallbut", "fixedas", "blocks")

# Engine codes of the constrained proposals.
move_kinds <- c(bd = 0L, edges = 1L, degrees = 2L, idegrees = 3L, odegrees = 4L)

# Dyads named by a constraint argument: a two-column edge list (node indices
# or node names), or an n x n 0/1 matrix or network whose ties are the
# dyads. Returns an n x n 0/1 matrix (symmetric when undirected).
constraint_dyads <- function(value, model, what) {
  n <- model$n
  out <- matrix(0L, n, n)
  if (is.matrix(value) && nrow(value) == n && ncol(value) == n && n != 2 &&
      (is.numeric(value) || is.logical(value)) && !anyNA(value)) {
    out[value != 0] <- 1L
  } else if (inherits(value, c("network", "igraph"))) {
    m <- network_matrix(value, what)
    if (nrow(m) != n) stop(sprintf("%s must have %d nodes like 'net'", what, n), call. = FALSE)
    out[m != 0] <- 1L
  } else if ((is.matrix(value) || is.data.frame(value)) && ncol(value) == 2) {
    value <- as.matrix(value)
    ids <- if (is.character(value)) match(value, rownames(model$matrix)) else suppressWarnings(as.numeric(value))
    if (anyNA(ids) || any(ids != round(ids)) || any(ids < 1 | ids > n))
      stop(sprintf("%s must list dyads as node indices (1 to %d) or node names", what, n), call. = FALSE)
    out[matrix(as.integer(ids), ncol = 2)] <- 1L
  } else {
    stop(sprintf("%s must be a two-column edge list, a %d x %d matrix or a network, not %s", what, n, n,
                 describe_object(value)), call. = FALSE)
  }
  if (!model$directed) out <- pmax(out, t(out))
  diag(out) <- 0L
  out
}

# The cells of the mixing matrix one `blocks(attr, levels = NULL, levels2 =
# FALSE)` fixes (cells in the order of nodemix()): the nodes' category
# codes (1-based) and an L x L 0/1 matrix of fixed cells over the L levels
# (symmetric when undirected).
blocks_cells <- function(args, model, store, env) {
  args <- match_term_args("blocks", args, c("attr", "levels", "levels2"))
  if (is.null(args$attr)) stop("blocks() needs the name of a node attribute, such as blocks(\"x\")", call. = FALSE)
  a <- attribute_name(args$attr, "blocks")
  cat <- categorical_attribute(raw_node_attribute(a, store$net, model$n, store$nodes),
                               sprintf("node attribute '%s'", a))
  value_of <- function(arg, default = NULL) if (is.null(args[[arg]])) default else eval(args[[arg]], env)
  used <- select_positions(value_of("levels"), cat$levels, "blocks", "levels")
  cells <- expand.grid(r = used, c = used)
  if (!model$directed) cells <- cells[cells$r <= cells$c, ]
  names <- paste(cat$levels[cells$r], cat$levels[cells$c], sep = ".")
  chosen <- value_of("levels2", FALSE)
  cells <- if (isFALSE(chosen)) cells[0, ] else cells[select_positions(chosen, names, "blocks", "levels2"), ,
                                                      drop = FALSE]
  L <- length(cat$levels)
  fixed <- matrix(0L, L, L)
  fixed[cbind(cells$r, cells$c)] <- 1L
  if (!model$directed) fixed[cbind(cells$c, cells$r)] <- 1L
  list(codes = cat$codes, fixed = fixed)
}

# The dyads one blocks() fixes, as an n x n 0/1 matrix.
blocks_fixed <- function(args, model, store, env) {
  cells <- blocks_cells(args, model, store, env)
  cells$fixed[cells$codes, cells$codes, drop = FALSE]
}

# The mask (1 = may change) of a constraints formula, NULL for none. The
# observed network must agree with the ties fixedas() fixes.
constraint_mask <- function(constraints, model, net, nodes = NULL) {
  # A two-mode network's ties lie between the modes: the mask starts there.
  if (is.null(constraints)) return(two_mode_mask(model))
  terms <- formula_terms(constraints, "constraints")
  env <- environment(constraints)
  store <- list(net = net, nodes = nodes)
  n <- model$n
  mask <- two_mode_mask(model)
  masked <- !is.null(mask)
  if (!masked) {
    mask <- matrix(1L, n, n)
    diag(mask) <- 0L
  }
  for (term in terms) {
    if (identical(term, quote(.))) next
    parts <- term_parts(term, "constraints")
    name <- parts$name
    fixed <- switch(name,
      fixallbut = {
        args <- match_term_args(name, parts$args, "free")
        if (is.null(args$free)) stop("fixallbut() needs the dyads that may change, such as fixallbut(free)",
                                     call. = FALSE)
        1L - constraint_dyads(eval(args$free, env), model, "fixallbut()'s 'free'")
      },
      fixedas = {
        args <- match_term_args(name, parts$args, c("present", "absent"))
        if (is.null(args$present) && is.null(args$absent))
          stop("fixedas() needs 'present' or 'absent' dyads", call. = FALSE)
        present <- if (is.null(args$present)) 0L else constraint_dyads(eval(args$present, env), model,
                                                                         "fixedas()'s 'present'")
        absent <- if (is.null(args$absent)) 0L else constraint_dyads(eval(args$absent, env), model,
                                                                       "fixedas()'s 'absent'")
        if (any(present == 1 & model$matrix == 0) || any(absent == 1 & model$matrix == 1))
          stop(paste("fixedas() fixes dyads that the observed network does not have that way: every 'present'",
                     "dyad must be a tie and every 'absent' dyad a non-tie"), call. = FALSE)
        pmax(present, absent)
      },
      blocks = blocks_fixed(parts$args, model, store, env),
      edges = , degrees = , idegrees = , odegrees = , bd = NULL,
      stop(sprintf("unknown constraint '%s'; the constraints are %s", name,
                   paste(constraint_names, collapse = ", ")), call. = FALSE))
    if (!is.null(fixed)) {
      mask[fixed == 1] <- 0L
      masked <- TRUE
    }
  }
  if (masked) mask else NULL
}

# The proposal a constraints formula asks for: NULL (tie/no-tie), or the
# engine's move kind with the degree bounds of bd() (-1: none).
constraint_moves <- function(constraints, model) {
  if (is.null(constraints)) return(NULL)
  parts <- lapply(formula_terms(constraints, "constraints"), function(term)
    if (identical(term, quote(.))) list(name = ".") else term_parts(term, "constraints"))
  names <- vapply(parts, `[[`, "", "name")
  chosen <- intersect(names(move_kinds), names)
  if (!length(chosen)) return(NULL)
  # Fixed degrees fix the tie count; in- and out-degrees together are degrees.
  if (model$directed && all(c("idegrees", "odegrees") %in% chosen)) chosen <- c("degrees", chosen)
  if ("degrees" %in% chosen) chosen <- setdiff(chosen, c("edges", "idegrees", "odegrees"))
  if (length(chosen) > 1)
    stop(sprintf("the constraints %s cannot be combined; use one of them", paste(chosen, collapse = " and ")),
         call. = FALSE)
  if (chosen %in% c("idegrees", "odegrees") && !model$directed)
    stop(sprintf("the constraint %s needs a directed network; use degrees", chosen), call. = FALSE)
  bounds <- c(-1L, -1L)
  if (chosen == "bd") {
    args <- match_term_args("bd", parts[[match("bd", names)]]$args, c("maxout", "maxin"))
    value <- function(arg) {
      if (is.null(args[[arg]])) return(-1L)
      v <- eval(args[[arg]], environment(constraints))
      if (!is.numeric(v) || length(v) != 1 || is.na(v) || v < 0 || (is.finite(v) && v != round(v)))
        stop(sprintf("bd() needs '%s' as one whole number of at least 0", arg), call. = FALSE)
      if (is.finite(v)) as.integer(v) else -1L
    }
    bounds <- c(value("maxout"), value("maxin"))
    if (!model$directed && bounds[1] < 0) bounds[1] <- bounds[2]
    m <- model$matrix
    over_out <- bounds[1] >= 0 && any(rowSums(m) > bounds[1])
    over_in <- model$directed && bounds[2] >= 0 && any(colSums(m) > bounds[2])
    if (over_out || over_in)
      stop("bd() bounds degrees that the observed network already exceeds", call. = FALSE)
  }
  c(move_kinds[[chosen]], bounds)
}

# A model restricted to the dyads of `mask`: the general sampler (which
# reads masks) and the counts of free dyads and of fixed ties.
constrained_model <- function(model, mask, moves = NULL) {
  if (is.null(mask) && is.null(moves)) return(model)
  model$legacy <- NULL
  model$mask <- mask
  model$moves <- moves
  model
}

# Whether a model's proposals keep the tie count (fixed edges or degrees).
keeps_tie_count <- function(model) !is.null(model$moves) && model$moves[1] %in% move_kinds[c("edges", "degrees",
                                                                                            "idegrees", "odegrees")]

# Ties of `m` among the dyads a model may change (all dyads without a mask).
free_ties <- function(m, model) {
  if (!is.null(model$mask)) m <- m * model$mask
  sum(m) / if (model$directed) 1 else 2
}

# Design rows of the free dyads only, with identical rows collapsed into one
# weighted row (double counts), as the engine collapses unconstrained designs.
constrained_rows <- function(model) {
  rows <- model_change_rows(model, collapse = FALSE)
  pairs <- design_pairs(model$n)
  if (!model$directed) {
    keep <- pairs$tail < pairs$head
    pairs <- list(tail = pairs$tail[keep], head = pairs$head[keep])
  }
  free <- model$mask[cbind(pairs$tail, pairs$head)] == 1
  X <- rows$X[free, , drop = FALSE]
  y <- rows$y[free]
  key <- do.call(paste, c(as.data.frame(cbind(X, y)), sep = "\r"))
  first <- !duplicated(key)
  list(X = X[first, , drop = FALSE], y = y[first],
       weight = as.double(tabulate(match(key, key[first]), sum(first))))
}
