# Two-mode (bipartite) networks in the ERGM functions. A two-mode network of
# n1 + n2 nodes is held as the undirected one-mode network of all n nodes
# (the first mode first) whose ties lie in the n1 x n2 block; the engine's
# dyad mask keeps every proposal inside that block, so the samplers and the
# pseudo-likelihood never see a dyad within a mode. The terms of the modes
# (b1factor, b1star, gwb1degree, b1nodematch, ...) are engine terms over the
# nodes of one mode, labelled as statnet's ergm labels them.

# A two-mode `net` as that one-mode matrix, with the node attributes (the
# vertex attributes of a `network` or `igraph` object, then `nodes`, which
# wins) as a named list in the matrix's node order: list(net, nodes, n1,
# order, original), or NULL for a one-mode network. `order` gives, for each
# node of the matrix, its position in an igraph object (NULL: the same).
# A matrix converted before comes back as it is.
two_mode_input <- function(net, nodes = NULL, directed = NULL) {
  n1 <- attr(net, "velto_two_mode", exact = TRUE)
  if (is.matrix(net) && !is.null(n1)) return(list(net = net, nodes = nodes, n1 = n1, order = NULL, original = net))
  # Converted before as an edge list (see two_mode_edge_input()).
  if (!is.null(edge_input_modes(net)))
    return(list(net = net, nodes = nodes, n1 = net$bipartite, order = NULL, original = net))
  original <- net
  if (is_sparse_matrix(net) && nrow(net) != ncol(net)) net <- as.matrix(net)  # a small sparse incidence
  incidence <- NULL
  order <- NULL
  attrs <- list()
  if (inherits(net, "network") && requireNamespace("network", quietly = TRUE) && network::is.bipartite(net)) {
    if (network::is.directed(net)) stop("'net' is a directed two-mode network; two-mode networks are undirected",
                                        call. = FALSE)
    n1 <- as.integer(network::get.network.attribute(net, "bipartite"))
    n <- network::network.size(net)
    m <- network::as.sociomatrix(net)
    incidence <- if (nrow(m) == n) m[seq_len(n1), n1 + seq_len(n - n1), drop = FALSE] else m
    names <- network::network.vertex.names(net)
    dimnames(incidence) <- list(names[seq_len(n1)], names[n1 + seq_len(n - n1)])
    for (a in setdiff(network::list.vertex.attributes(net), c("na", "vertex.names")))
      attrs[[a]] <- network::get.vertex.attribute(net, a, unlist = TRUE)
  } else if (inherits(net, "igraph") && requireNamespace("igraph", quietly = TRUE) && igraph::is_bipartite(net)) {
    if (igraph::is_directed(net)) stop("'net' is a directed two-mode graph; two-mode networks are undirected",
                                       call. = FALSE)
    if (igraph::any_multiple(net))
      stop("'net' has multiple edges between the same nodes; give a simple graph", call. = FALSE)
    type <- as.logical(igraph::vertex_attr(net, "type"))
    if (anyNA(type)) stop("'net' has vertices whose 'type' (the mode) is missing", call. = FALSE)
    order <- c(which(!type), which(type))
    n1 <- sum(!type)
    a <- as.matrix(igraph::as_adjacency_matrix(net, sparse = FALSE))[order, order, drop = FALSE]
    inside <- seq_len(n1)
    if (any(a[inside, inside] != 0) || any(a[-inside, -inside] != 0))
      stop("'net' has ties within a mode (between vertices of the same 'type'); a two-mode graph has ties only between the modes",
           call. = FALSE)
    incidence <- a[inside, -inside, drop = FALSE]
    for (name in setdiff(igraph::vertex_attr_names(net), "type"))
      attrs[[name]] <- igraph::vertex_attr(net, name)[order]
    if (!is.null(nodes) && is.list(nodes))
      nodes <- lapply(nodes, function(v) if (length(v) == length(order)) v[order] else v)
  } else if (is.matrix(net) && !is_edge_input(net) && nrow(net) != ncol(net) && nrow(net) > 0 && ncol(net) > 0) {
    incidence <- net
    n1 <- nrow(net)
  } else {
    return(NULL)
  }
  if (isTRUE(directed)) stop("a two-mode network is undirected; leave 'directed' as NULL or FALSE", call. = FALSE)
  n1 <- as.integer(n1)
  n2 <- ncol(incidence)
  if (n1 < 1 || n2 < 1) stop("'net' needs at least one node in each mode", call. = FALSE)
  if (!(is.numeric(incidence) || is.logical(incidence)))
    stop(sprintf("'net' must be a numeric or logical incidence matrix, not %s", describe_object(incidence)),
         call. = FALSE)
  # NA entries are unobserved dyads between the modes; they stay NA in the
  # square form, where the fitters' split into observed and unobserved
  # dyads finds them.
  if (any(incidence != 0 & incidence != 1, na.rm = TRUE))
    stop("'net' must contain only 0 and 1 (or NA for an unobserved dyad)", call. = FALSE)
  n <- n1 + n2
  m <- matrix(0L, n, n)
  m[seq_len(n1), n1 + seq_len(n2)] <- as.integer(incidence != 0)
  m <- m + t(m)
  if (!is.null(rownames(incidence)) && !is.null(colnames(incidence))) {
    names <- c(rownames(incidence), colnames(incidence))
    dimnames(m) <- list(names, names)
  }
  attr(m, "velto_two_mode") <- n1
  if (!is.null(nodes)) {
    if (!is.list(nodes) || is.null(names(nodes)))
      stop(sprintf("'nodes' must be a data frame or a named list of node attributes, not %s",
                   describe_object(nodes)), call. = FALSE)
    attrs[names(nodes)] <- as.list(nodes)
  }
  list(net = m, nodes = if (length(attrs)) attrs else NULL, n1 = n1, order = order, original = original)
}

# The final networks of a simulation (one-mode matrices, or edge lists of
# an edge-list model) in the kind of the two-mode input: a bipartite
# `network` or `igraph` object with its vertex attributes, or an n1 x n2
# incidence matrix, sparse for a sparse one.
two_mode_like_input <- function(final, two) {
  if (is.null(final)) return(NULL)
  n1 <- two$n1
  original <- two$original
  lapply(final, function(x) {
    ties <- two_mode_result_ties(x, n1)
    tails <- ties$tails
    heads <- ties$heads
    if (inherits(original, "network")) {
      out <- original
      ids <- network::valid.eids(out)
      if (length(ids)) out <- network::delete.edges(out, ids)
      if (length(tails)) out <- network::add.edges(out, tail = as.list(tails), head = as.list(heads))
      return(out)
    }
    if (inherits(original, "igraph")) {
      g <- igraph::delete_edges(original, igraph::E(original))
      ends <- rbind(two$order[tails], two$order[heads])
      return(if (length(ends)) igraph::add_edges(g, as.vector(ends)) else g)
    }
    if (is.matrix(original) && !is.null(attr(original, "velto_two_mode", exact = TRUE))) return(x)
    if (!is.null(edge_input_modes(original))) return(x)
    if (is_sparse_matrix(original))
      return(sparse_incidence(tails, heads, n1, ncol(original), dimnames(original)))
    incidence <- if (is.matrix(x)) x[seq_len(n1), n1 + seq_len(nrow(x) - n1), drop = FALSE] else {
      m <- matrix(0L, n1, ncol(original))
      m[cbind(tails, heads - n1)] <- 1L
      m
    }
    dimnames(incidence) <- dimnames(original)
    incidence
  })
}

# The dyads of a two-mode model that may have ties: the n1 x n2 block (both
# triangles); NULL for a one-mode model.
two_mode_mask <- function(model) {
  n1 <- model$bipartite
  if (is.null(n1)) return(NULL)
  n <- model$n
  mask <- matrix(0L, n, n)
  mask[seq_len(n1), n1 + seq_len(n - n1)] <- 1L
  mask + t(mask)
}

# Terms of the modes: the engine kind, the arguments (as in ergm_library)
# and the mode; `label` as statnet's ergm writes it.
two_mode_library <- list(
  b1cov = list(kind = 2L, args = "numeric", mode = 1L), b2cov = list(kind = 2L, args = "numeric", mode = 2L),
  b1factor = list(kind = 7L, args = "factor", mode = 1L), b2factor = list(kind = 7L, args = "factor", mode = 2L),
  b1star = list(kind = 37L, args = "star", mode = 1L), b2star = list(kind = 37L, args = "star", mode = 2L),
  b1degree = list(kind = 38L, args = "degree", mode = 1L, label = "b1degree"),
  b2degree = list(kind = 38L, args = "degree", mode = 2L, label = "b2degree"),
  gwb1degree = list(kind = 39L, args = "decay", mode = 1L, label = "gwb1deg"),
  gwb2degree = list(kind = 39L, args = "decay", mode = 2L, label = "gwb2deg"),
  b1nodematch = list(kind = 40L, args = "bmatch", mode = 1L),
  b2nodematch = list(kind = 40L, args = "bmatch", mode = 2L))

two_mode_formals <- list(bmatch = c("attr", "diff", "keep", "levels", "alpha", "beta"))

# Whether a term is expanded here: a term of the modes, or nodemix and
# edgecov on a two-mode network.
two_mode_term <- function(name, store) {
  name %in% names(two_mode_library) || (!is.null(store$bipartite) && name %in% c("nodemix", "edgecov"))
}

# Term rows of a two-mode term (see expand_term()).
expand_two_mode_term <- function(name, parts, store) {
  n1 <- store$bipartite
  if (is.null(n1))
    stop(sprintf("the term %s needs a two-mode (bipartite) network, but 'net' is a one-mode network", name),
         call. = FALSE)
  n <- store$n
  spec <- two_mode_library[[name]]
  if (name == "nodemix") spec <- list(kind = 10L, args = "mix")
  if (name == "edgecov") spec <- list(kind = 11L, args = "dyadic")
  formals <- if (is.null(two_mode_formals[[spec$args]])) ergm_term_formals[[spec$args]] else
    two_mode_formals[[spec$args]]
  args <- match_term_args(name, parts$args, formals)
  value_of <- function(arg, default = NULL) if (is.null(args[[arg]])) default else eval(args[[arg]], store$env)
  row <- function(label, a = 0L, b = 0L, value = 0, attr = NA_character_, dyadic = 0L)
    data.frame(name = name, kind = spec$kind, attr = attr, dyadic = dyadic, a = as.integer(a),
               b = as.integer(b), value = value, label = label, stringsAsFactors = FALSE)
  members <- if (identical(spec$mode, 2L)) n1 + seq_len(n - n1) else seq_len(n1)
  indicator <- function() {
    x <- numeric(n)
    x[members] <- 1
    store$add_attr(sprintf("mode:%d", spec$mode), x)
  }
  attr_arg <- function() {
    if (is.null(args[["attr"]])) stop(sprintf("%s() needs the name of a node attribute, such as %s(\"x\")", name, name),
                                 call. = FALSE)
    attribute_name(args[["attr"]], name)
  }
  # Categories of one mode's nodes: their codes and levels.
  mode_categories <- function(a, nodes) categorical_attribute(
    raw_node_attribute(a, store$net, n, store$nodes)[nodes], sprintf("node attribute '%s'", a))
  switch(spec$args,
    numeric = {
      a <- attr_arg()
      value <- raw_node_attribute(a, store$net, n, store$nodes)[members]
      if (!is.numeric(value) && !is.logical(value))
        stop(sprintf("%s() needs a numeric node attribute; '%s' is %s: code it numerically, or use %s",
                     name, a, describe_object(value), sub("cov", "factor", name)), call. = FALSE)
      x <- numeric(n)
      x[members] <- node_values(value, length(members), sprintf("node attribute '%s'", a))
      row(paste0(name, ".", a), attr = store$add_attr(sprintf("mode%d:%s", spec$mode, a), x))
    },
    factor = {
      a <- attr_arg()
      cat <- mode_categories(a, members)
      codes <- numeric(n)
      codes[members] <- cat$codes
      key <- store$add_attr(sprintf("mode%dcat:%s", spec$mode, a), codes)
      kept <- select_positions(value_of("levels", -1), cat$levels, name, "levels")
      if (!length(kept)) stop(sprintf("%s() on '%s' leaves no level", name, a), call. = FALSE)
      do.call(rbind, lapply(kept, function(l) row(paste0(name, ".", a, ".", cat$levels[l]), a = l, attr = key)))
    },
    star = {
      k <- check_term_counts(value_of("k"), name, "k", 1L)
      key <- indicator()
      do.call(rbind, lapply(k, function(v) row(paste0(name, v), a = v, attr = key)))
    },
    degree = {
      d <- check_term_counts(value_of("d"), name, "d", 0L)
      key <- indicator()
      do.call(rbind, lapply(d, function(v) row(paste0(spec$label, v), a = v, attr = key)))
    },
    decay = {
      fixed <- value_of("fixed", TRUE)
      if (!is.logical(fixed) || length(fixed) != 1 || is.na(fixed))
        stop(sprintf("%s() needs fixed = TRUE or FALSE", name), call. = FALSE)
      decay <- check_decay(value_of("decay"), name)
      key <- indicator()
      if (fixed) return(row(paste0(spec$label, ".fixed.", format(decay)), attr = key, value = decay))
      rows <- curved_rows(row, spec, spec$label, 0L, decay, value_of("cutoff", 30), store, name)
      rows <- rows[rows$k <= max(1L, n - length(members)), , drop = FALSE]
      rows$attr <- key
      rows
    },
    bmatch = {
      a <- attr_arg()
      for (weight in c("alpha", "beta"))
        if (!identical(as.numeric(value_of(weight, 1)), 1))
          stop(sprintf("%s() counts every two-path once: '%s' other than 1 is not supported", name, weight),
               call. = FALSE)
      diff <- value_of("diff", FALSE)
      if (!is.logical(diff) || length(diff) != 1 || is.na(diff))
        stop(sprintf("%s() needs diff = TRUE or FALSE", name), call. = FALSE)
      if (!is.null(args[["keep"]]) && !is.null(args[["levels"]]))
        stop(sprintf("%s() takes 'levels' or its older name 'keep', not both", name), call. = FALSE)
      cat <- mode_categories(a, members)
      chosen <- select_positions(value_of(if (is.null(args[["keep"]])) "levels" else "keep"), cat$levels, name, "levels")
      if (!length(chosen)) stop(sprintf("%s() on '%s' keeps no level", name, a), call. = FALSE)
      # Nodes of the other mode, and of levels left out, match no one.
      codes <- -seq_len(n)
      codes[members] <- ifelse(cat$codes %in% chosen, cat$codes, -members)
      key <- store$add_attr(sprintf("mode%dmatch:%s:%s", spec$mode, a, paste(chosen, collapse = ",")), codes)
      if (!diff) return(row(paste0(name, ".", a), a = -1L, attr = key))
      do.call(rbind, lapply(chosen, function(l) row(paste0(name, ".", a, ".", cat$levels[l]), a = l, attr = key)))
    },
    mix = {
      a <- attr_arg()
      first <- seq_len(n1)
      second <- n1 + seq_len(n - n1)
      c1 <- mode_categories(a, first)
      c2 <- mode_categories(a, second)
      L1 <- length(c1$levels)
      # Codes of the second mode follow those of the first, so a cell is one
      # ordered pair (first-mode level, second-mode level).
      codes <- c(c1$codes, L1 + c2$codes)
      key <- store$add_attr(sprintf("modes:%s", a), as.double(codes))
      if (!is.null(args[["levels"]])) stop("nodemix() on a two-mode network takes 'levels2', not 'levels'", call. = FALSE)
      cells <- expand.grid(r = seq_len(L1), c = seq_along(c2$levels))
      cell_names <- paste(c1$levels[cells$r], c2$levels[cells$c], sep = ".")
      cells <- cells[select_positions(value_of("levels2", -1), cell_names, name, "levels2"), , drop = FALSE]
      if (!nrow(cells)) stop(sprintf("nodemix() on '%s' has no cell left and no statistic", a), call. = FALSE)
      do.call(rbind, lapply(seq_len(nrow(cells)), function(q)
        row(paste0("mix.", a, ".", c1$levels[cells$r[q]], ".", c2$levels[cells$c[q]]),
            a = cells$r[q], b = L1 + cells$c[q], attr = key)))
    },
    dyadic = {
      if (is.null(args[["x"]])) stop("edgecov() needs a matrix, such as edgecov(m)", call. = FALSE)
      attrname <- value_of("attrname")
      value <- value_of("x")
      if (is.matrix(value) && nrow(value) == n1 && ncol(value) == n - n1) {
        # An n1 x n2 covariate of the dyads between the modes.
        full <- matrix(0, n, n)
        full[seq_len(n1), n1 + seq_len(n - n1)] <- value
        value <- full + t(full)
      }
      label_part <- if (!is.null(attrname)) attrname
                    else if (is.character(args[["x"]])) args[["x"]] else paste(deparse(args[["x"]]), collapse = "")
      index <- store$add_cov(dyadic_covariate(value, store$net, n, name, attrname))
      row(paste0("edgecov.", label_part), dyadic = index)
    })
}

# `net` and `nodes` as the model functions read them: a two-mode network as
# its one-mode matrix (`two` keeps what converts results back), else as given.
ergm_input <- function(net, nodes, directed) {
  edges <- two_mode_edge_input(net, nodes, directed)  # large and sparse: no n x n matrix
  if (!is.null(edges)) return(edges)
  two <- two_mode_input(net, nodes, directed)
  if (is.null(two)) return(list(net = net, nodes = nodes, two = NULL))
  list(net = two$net, nodes = two$nodes, two = two)
}

#' ERGM terms of two-mode (bipartite) networks
#'
#' A two-mode network has n1 nodes of the first mode ("b1", such as people)
#' and n2 of the second ("b2", such as events) and ties only between the
#' modes. It is given as a `network` object with `bipartite = n1`, an
#' `igraph` graph with the logical vertex attribute `type` (`FALSE` for the
#' first mode, in any vertex order), or an n1 x n2 incidence matrix (with
#' node attributes in `nodes`, the first mode first). The functions
#' [ergm_stats()], [ergm_mple()], [ergm_fit()], [ergm_simulate()] and [san()]
#' accept them: every proposal of the samplers and every row of the
#' pseudo-likelihood is a dyad between the modes, and simulated networks come
#' back in the kind of the input. An incidence matrix may also be a sparse
#' matrix of the Matrix package. A large sparse two-mode network (from 4,096
#' nodes in all with a mean degree below n / 64, or as the option
#' `velto.sparse` forces) is read as the edge list of its n1 + n2 nodes,
#' without an n x n or n1 x n2 matrix: every term of this page but `edgecov`
#' has an edge-list form, with the same statistics and chains as the dense
#' form.
#'
#' | Term | Statistic |
#' |---|---|
#' | `b1cov("x")`, `b2cov("x")` | sum over ties of x at the tie's first-mode (second-mode) end |
#' | `b1factor("a", levels = -1)`, `b2factor` | ties at first-mode (second-mode) nodes of each category, the first left out |
#' | `b1star(k)`, `b2star(k)` | k-stars centred on the first-mode (second-mode) nodes |
#' | `b1degree(d)`, `b2degree(d)` | first-mode (second-mode) nodes of degree d |
#' | `gwb1degree(decay, fixed = TRUE, cutoff = 30)`, `gwb2degree` | geometrically weighted degrees of one mode, e^a sum (1 - (1 - e^-a)^deg); `fixed = FALSE` estimates the decay (a curved term, as `gwdegree`) |
#' | `b1nodematch("a", diff = FALSE, levels = NULL)`, `b2nodematch` | two-paths b1 - b2 - b1 (b2 - b1 - b2) whose ends share the category (per category with `diff = TRUE`; `levels`, or `keep`, restricts them); the weights `alpha` and `beta` of statnet's ergm are 1 here |
#' | `nodemix("a", levels2 = -1)` | ties per pair (first-mode category, second-mode category), the categories of each mode from its own nodes; labels `mix.a.b1level.b2level`, the first level of the first mode varying fastest |
#' | `edgecov(x)` | sum over ties of x, an n1 x n2 matrix (or n x n) |
#'
#' `edges`, `nodecov`, `nodefactor`, `nodematch`, `absdiff`, `kstar`,
#' `degree` and `gwdegree` apply as on any undirected network. Labels follow
#' statnet's ergm (`b1cov.x`, `b1factor.a.B`, `b1star2`, `b1degree1`,
#' `gwb1deg.fixed.0.5`, `b1nodematch.a`).
#'
#' @references Wang, P., Sharpe, K., Robins, G. L. and Pattison, P. E.
#'   (2009). Exponential random graph (p*) models for affiliation networks.
#'   Social Networks 31, 12-25. Bomiriya, R. P., Bansal, S. and Hunter,
#'   D. R. (2014). Modeling homophily in ERGMs for bipartite networks.
#' @name ergm_terms_bipartite
#' @aliases b1cov b2cov b1factor b2factor b1star b2star b1degree b2degree gwb1degree gwb2degree b1nodematch b2nodematch
#' @seealso [velto_ergm_terms], [san()]
#' @examples
#' people <- matrix(c(1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1), 4, 3)
#' ergm_stats(people, ~ edges + b1star(2) + b2degree(1:2) + gwb1degree(0.5))
NULL
