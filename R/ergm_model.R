# General ERGM models: the term library, formulas to the engine's term
# table (kinds, attributes, levels, decays), node attributes and dyadic
# covariates, and the engine calls for statistics, change-statistic rows and
# simulation. Values and labels follow statnet's ergm documentation.

# Engine kind, arguments and the networks each term is defined on (NA both).
ergm_library <- list(
  edges = list(kind = 0L, args = "none", directed = NA),
  mutual = list(kind = 1L, args = "none", directed = TRUE),
  nodecov = list(kind = 2L, args = "numeric", directed = NA),
  nodeicov = list(kind = 3L, args = "numeric", directed = TRUE),
  nodeocov = list(kind = 4L, args = "numeric", directed = TRUE),
  nodematch = list(kind = 5L, args = "match", directed = NA),
  absdiff = list(kind = 6L, args = "numeric", directed = NA),
  nodefactor = list(kind = 7L, args = "factor", directed = NA),
  nodeifactor = list(kind = 8L, args = "factor", directed = TRUE),
  nodeofactor = list(kind = 9L, args = "factor", directed = TRUE),
  nodemix = list(kind = 10L, args = "mix", directed = NA),
  edgecov = list(kind = 11L, args = "dyadic", directed = NA),
  triangle = list(kind = 12L, args = "none", directed = NA),
  kstar = list(kind = 13L, args = "star", directed = FALSE),
  istar = list(kind = 14L, args = "star", directed = TRUE),
  ostar = list(kind = 15L, args = "star", directed = TRUE),
  twopath = list(kind = 16L, args = "none", directed = NA),
  ttriple = list(kind = 17L, args = "none", directed = TRUE),
  ctriple = list(kind = 18L, args = "none", directed = TRUE),
  transitive = list(kind = 19L, args = "none", directed = TRUE),
  isolates = list(kind = 20L, args = "none", directed = NA),
  degree = list(kind = 21L, args = "degree", directed = FALSE),
  idegree = list(kind = 22L, args = "degree", directed = TRUE),
  odegree = list(kind = 23L, args = "degree", directed = TRUE),
  gwdegree = list(kind = 24L, args = "decay", directed = FALSE, label = "gwdeg"),
  gwidegree = list(kind = 25L, args = "decay", directed = TRUE, label = "gwideg"),
  gwodegree = list(kind = 26L, args = "decay", directed = TRUE, label = "gwodeg"),
  gwesp = list(kind = 27L, args = "decay", directed = NA, label = "gwesp"),
  gwdsp = list(kind = 28L, args = "decay", directed = NA, label = "gwdsp"),
  dgwesp = list(kind = 27L, args = "typed_decay", directed = TRUE, label = "gwesp"),
  dgwdsp = list(kind = 28L, args = "typed_decay", directed = TRUE, label = "gwdsp"),
  gwnsp = list(kind = 32L, args = "decay", directed = NA, label = "gwnsp"),
  dgwnsp = list(kind = 32L, args = "typed_decay", directed = TRUE, label = "gwnsp"),
  esp = list(kind = 29L, args = "partners", directed = NA, label = "esp"),
  dsp = list(kind = 30L, args = "partners", directed = NA, label = "dsp"),
  nsp = list(kind = 31L, args = "partners", directed = NA, label = "nsp"),
  desp = list(kind = 29L, args = "typed_partners", directed = TRUE, label = "esp"),
  ddsp = list(kind = 30L, args = "typed_partners", directed = TRUE, label = "dsp"),
  dnsp = list(kind = 31L, args = "typed_partners", directed = TRUE, label = "nsp"),
  cycle = list(kind = 33L, args = "cycle", directed = NA),
  degrange = list(kind = 34L, args = "degrange", directed = FALSE, label = "deg"),
  idegrange = list(kind = 35L, args = "degrange", directed = TRUE, label = "ideg"),
  odegrange = list(kind = 36L, args = "degrange", directed = TRUE, label = "odeg"),
  concurrent = list(kind = 34L, args = "none", directed = FALSE, a = 2L, b = -1L),
  # One statistic per node (the node's index as a category).
  sender = list(kind = 9L, args = "node", directed = TRUE),
  receiver = list(kind = 8L, args = "node", directed = TRUE),
  sociality = list(kind = 7L, args = "node", directed = FALSE),
  diff = list(kind = 11L, args = "diff", directed = NA),
  # Compare the network with a reference network; only the fixed-code sampler has them.
  ref_overlap = list(kind = -1L, args = "none", directed = NA),
  ref_reverse = list(kind = -1L, args = "none", directed = NA))

# Argument names each kind of term understands, in positional order.
ergm_term_formals <- list(
  none = character(), numeric = "attr", factor = c("attr", "levels"), match = c("attr", "diff", "keep", "levels"),
  mix = c("attr", "levels", "levels2"), dyadic = c("x", "attrname"), star = "k", degree = "d",
  decay = c("decay", "fixed", "cutoff"), typed_decay = c("decay", "fixed", "type", "cutoff"), partners = "d",
  typed_partners = c("d", "type"), cycle = "k", degrange = c("from", "to"), node = c("base", "nodes"),
  diff = c("attr", "pow", "dir", "sign.action"))

shared_partner_types <- c(OTP = 0L, ITP = 1L, OSP = 2L, ISP = 3L)

# Matches a term's arguments to its formals by name, then by position; an
# argument that is not understood is named in the error.
match_term_args <- function(name, args, formals) {
  given <- names(args)
  if (is.null(given)) given <- rep("", length(args))
  unknown <- setdiff(given[nzchar(given)], formals)
  if (length(unknown))
    stop(sprintf("%s() does not understand the argument '%s'; %s", name, unknown[1],
                 if (length(formals)) paste0("its arguments are ", paste(formals, collapse = ", "))
                 else "it takes no arguments"), call. = FALSE)
  if (!length(formals) && length(args)) stop(sprintf("the term %s takes no arguments", name), call. = FALSE)
  out <- args[nzchar(given)]
  free <- setdiff(formals, names(out))
  positional <- args[!nzchar(given)]
  if (length(positional) > length(free))
    stop(sprintf("%s() takes at most %d argument%s (%s)", name, length(formals),
                 if (length(formals) == 1) "" else "s", paste(formals, collapse = ", ")), call. = FALSE)
  out[free[seq_along(positional)]] <- positional
  out
}

# Decay of a geometrically weighted term: finite statistics need
# 0 <= decay <= 700 (exp(decay) stays finite).
check_decay <- function(x, name) {
  if (is.null(x)) stop(sprintf("%s() needs its decay, such as %s(0.5)", name, name), call. = FALSE)
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x < 0 || x > 700)
    stop(sprintf("%s() needs a decay between 0 and 700 (its statistic is not finite beyond), not %s", name,
                 paste(format(x), collapse = " ")), call. = FALSE)
  as.double(x)
}

# Whole numbers of a star or degree term.
check_term_counts <- function(x, name, arg, min) {
  if (!is.numeric(x) || !length(x) || anyNA(x) || any(x != round(x)) || any(x < min) || any(x > 65535))
    stop(sprintf("%s() needs whole numbers of at least %d as '%s'", name, min, arg), call. = FALSE)
  as.integer(x)
}

# Levels of a categorical attribute: a factor's levels (those that occur, in
# order), else the sorted distinct values; codes are positions in them.
categorical_attribute <- function(value, label) {
  if (is.factor(value)) value <- droplevels(value)
  if (!(is.factor(value) || is.character(value) || is.numeric(value) || is.logical(value)) || is.matrix(value))
    stop(sprintf("%s must be a vector of categories, not %s", label, describe_object(value)), call. = FALSE)
  if (anyNA(value)) stop(sprintf("%s has missing values", label), call. = FALSE)
  levels <- if (is.factor(value)) levels(value) else sort(unique(value))
  list(codes = match(as.character(value), as.character(levels)), levels = as.character(levels))
}

# Positions among `values` (levels or cells) chosen by a term's argument:
# NULL for all, whole-number positions (negative to leave out), a logical
# vector, or the values themselves.
select_positions <- function(choice, values, name, arg) {
  L <- length(values)
  if (is.null(choice)) return(seq_len(L))
  if (is.logical(choice) && length(choice) == L && !anyNA(choice)) return(which(choice))
  if (is.numeric(choice) && length(choice) && !anyNA(choice) && all(choice == round(choice)) &&
      all(abs(choice) <= L) && all(choice != 0) && (all(choice > 0) || all(choice < 0)))
    return(seq_len(L)[choice])
  if (is.character(choice) || is.factor(choice)) {
    at <- match(as.character(choice), values)
    if (!anyNA(at)) return(at)
    stop(sprintf("%s() has no %s '%s' in '%s'; there are %s", name, if (arg == "levels2") "cell" else "level",
                 as.character(choice)[is.na(at)][1], arg, paste(values, collapse = ", ")), call. = FALSE)
  }
  stop(sprintf("%s() needs '%s' as positions among the %d %s (negative to leave out), a logical vector or the values",
               name, arg, L, if (arg == "levels2") "cells" else "levels"), call. = FALSE)
}

# Raw node attribute `name` of length n (any type).
raw_node_attribute <- function(name, net, n, nodes) {
  value <- NULL
  if (!is.null(nodes) && !is.null(nodes[[name]])) value <- nodes[[name]]
  else if (inherits(net, "network") && name %in% network::list.vertex.attributes(net))
    value <- network::get.vertex.attribute(net, name)
  else if (inherits(net, "igraph") && name %in% igraph::vertex_attr_names(net))
    value <- igraph::vertex_attr(net, name)
  else if (is.matrix(net)) value <- attr(net, name, exact = TRUE)
  else value <- edge_input_attribute(net, name)
  if (is.null(value))
    stop(sprintf("node attribute '%s' not found: give it in 'nodes' or as an attribute of 'net'", name),
         call. = FALSE)
  if (length(value) != n)
    stop(sprintf("node attribute '%s' has %d values but the network has %d nodes", name, length(value), n),
         call. = FALSE)
  unname(value)
}

# A dyadic covariate: an n x n numeric matrix, given as a matrix, a network
# (its ties, or the edge attribute `attrname`), or the name of a network
# attribute or of an edge attribute of `net`.
dyadic_covariate <- function(value, net, n, name, attrname = NULL) {
  if (is.character(value) && length(value) == 1) {
    key <- value
    value <- NULL
    if (inherits(net, "network")) {
      value <- network::get.network.attribute(net, key)
      if (is.null(value) && key %in% network::list.edge.attributes(net))
        value <- network::as.sociomatrix(net, key)
    } else if (inherits(net, "igraph") && key %in% igraph::edge_attr_names(net)) {
      value <- as.matrix(igraph::as_adjacency_matrix(net, attr = key, sparse = FALSE))
    }
    if (is.null(value))
      stop(sprintf("%s() found no network or edge attribute '%s' of 'net'", name, key), call. = FALSE)
  }
  if (inherits(value, "network")) {
    if (!is.null(attrname) && !attrname %in% network::list.edge.attributes(value))
      stop(sprintf("%s() found no edge attribute '%s' in its network", name, attrname), call. = FALSE)
    value <- if (is.null(attrname)) network::as.sociomatrix(value) else network::as.sociomatrix(value, attrname)
  } else if (inherits(value, "igraph")) {
    value <- as.matrix(igraph::as_adjacency_matrix(value, attr = attrname, sparse = FALSE))
  }
  if (!is.matrix(value) || !(is.numeric(value) || is.logical(value)) || nrow(value) != n || ncol(value) != n)
    stop(sprintf("%s() needs a %d x %d numeric matrix, not %s", name, n, n, describe_object(value)), call. = FALSE)
  if (any(!is.finite(value))) stop(sprintf("%s() needs a matrix of finite values", name), call. = FALSE)
  matrix(as.double(value), n, n)
}

# Term rows (kind, attribute key, dyadic index, a, b, value, label) of one
# formula term; attributes and covariates are collected in `store`.
expand_term <- function(term, store) {
  parts <- term_parts(term, "formula")
  name <- parts$name
  if (two_mode_term(name, store)) return(expand_two_mode_term(name, parts, store))
  spec <- ergm_library[[name]]
  if (is.null(spec))
    stop(sprintf("unknown ERGM term '%s'; the terms are %s", name,
                 paste(setdiff(names(ergm_library), c("ref_overlap", "ref_reverse")), collapse = ", ")),
         call. = FALSE)
  if (!is.na(spec$directed) && spec$directed != store$directed)
    stop(sprintf("the term %s needs %s network, but 'net' is %s", name,
                 if (spec$directed) "a directed" else "an undirected",
                 if (spec$directed) "undirected (use directed = TRUE to treat it as directed)" else "directed"),
         call. = FALSE)
  args <- match_term_args(name, parts$args, ergm_term_formals[[spec$args]])
  value_of <- function(arg, default = NULL) if (is.null(args[[arg]])) default else eval(args[[arg]], store$env)
  row <- function(label, a = 0L, b = 0L, value = 0, attr = NA_character_, dyadic = 0L)
    data.frame(name = name, kind = spec$kind, attr = attr, dyadic = dyadic, a = as.integer(a),
               b = as.integer(b), value = value, label = label, stringsAsFactors = FALSE)
  attr_arg <- function() {
    if (is.null(args$attr)) stop(sprintf("%s() needs the name of a node attribute, such as %s(\"x\")", name, name),
                                 call. = FALSE)
    attribute_name(args$attr, name)
  }
  switch(spec$args,
    none = row(name, a = if (is.null(spec[["a"]])) 0L else spec[["a"]],
               b = if (is.null(spec[["b"]])) 0L else spec[["b"]]),
    numeric = {
      a <- attr_arg()
      value <- raw_node_attribute(a, store$net, store$n, store$nodes)
      if (!is.numeric(value) && !is.logical(value))
        stop(sprintf("%s() needs a numeric node attribute; '%s' is %s: code it numerically, or use a term of categories (nodefactor, nodematch)",
                     name, a, describe_object(value)), call. = FALSE)
      key <- store$add_attr(paste0("num:", a), node_values(value, store$n, sprintf("node attribute '%s'", a)))
      row(paste0(name, ".", a), attr = key)
    },
    factor = , match = , mix = {
      a <- attr_arg()
      cat <- categorical_attribute(raw_node_attribute(a, store$net, store$n, store$nodes),
                                   sprintf("node attribute '%s'", a))
      key <- store$add_attr(paste0("cat:", a), as.double(cat$codes))
      L <- length(cat$levels)
      if (spec$args == "match") {
        diff <- value_of("diff", FALSE)
        if (!is.logical(diff) || length(diff) != 1 || is.na(diff))
          stop("nodematch() needs diff = TRUE or FALSE", call. = FALSE)
        if (!is.null(args$keep) && !is.null(args$levels))
          stop("nodematch() takes 'levels' or its older name 'keep', not both", call. = FALSE)
        chosen <- select_positions(value_of(if (is.null(args$keep)) "levels" else "keep"), cat$levels, name,
                                   "levels")
        if (!length(chosen)) stop(sprintf("nodematch() on '%s' keeps no level", a), call. = FALSE)
        if (!diff && length(chosen) < L) {
          # Nodes outside the chosen levels get codes of their own, so that they match no one.
          codes <- ifelse(cat$codes %in% chosen, cat$codes, -seq_len(store$n))
          key <- store$add_attr(paste0("sel:", a, ":", paste(chosen, collapse = ",")), as.double(codes))
        }
        if (!diff) return(row(paste0("nodematch.", a), a = -1L, attr = key))
        return(do.call(rbind, lapply(chosen, function(l)
          row(paste0("nodematch.", a, ".", cat$levels[l]), a = l, attr = key))))
      }
      if (spec$args == "factor") {
        kept <- select_positions(value_of("levels", -1), cat$levels, name, "levels")
        if (!length(kept)) stop(sprintf("%s() on '%s' leaves no level", name, a), call. = FALSE)
        return(do.call(rbind, lapply(kept, function(l)
          row(paste0(name, ".", a, ".", cat$levels[l]), a = l, attr = key))))
      }
      used <- select_positions(value_of("levels"), cat$levels, name, "levels")
      cells <- expand.grid(r = used, c = used)
      if (!store$directed) cells <- cells[cells$r <= cells$c, ]
      cell_names <- paste(cat$levels[cells$r], cat$levels[cells$c], sep = ".")
      cells <- cells[select_positions(value_of("levels2", -1), cell_names, name, "levels2"), , drop = FALSE]
      if (!nrow(cells)) stop(sprintf("nodemix() on '%s' has no cell left and no statistic", a), call. = FALSE)
      do.call(rbind, lapply(seq_len(nrow(cells)), function(q)
        row(paste0("mix.", a, ".", cat$levels[cells$r[q]], ".", cat$levels[cells$c[q]]),
            a = cells$r[q], b = cells$c[q], attr = key)))
    },
    dyadic = {
      if (is.null(args$x)) stop("edgecov() needs a matrix, such as edgecov(m)", call. = FALSE)
      attrname <- value_of("attrname")
      if (!is.null(attrname) && !(is.character(attrname) && length(attrname) == 1))
        stop("edgecov() needs 'attrname' as the name of an edge attribute", call. = FALSE)
      label_part <- if (!is.null(attrname)) attrname
                    else if (is.character(args$x)) args$x else paste(deparse(args$x), collapse = "")
      index <- store$add_cov(dyadic_covariate(value_of("x"), store$net, store$n, name, attrname))
      row(paste0("edgecov.", label_part), dyadic = index)
    },
    diff = {
      a <- attr_arg()
      value <- raw_node_attribute(a, store$net, store$n, store$nodes)
      if (is.logical(value)) value <- as.integer(value)
      if (!is.numeric(value))
        stop(sprintf("diff() needs a numeric node attribute; '%s' is %s", a, describe_object(value)), call. = FALSE)
      x <- node_values(value, store$n, sprintf("node attribute '%s'", a))
      pow <- value_of("pow", 1)
      if (!is.numeric(pow) || length(pow) != 1 || !is.finite(pow) || pow <= 0)
        stop("diff() needs 'pow' as one positive number", call. = FALSE)
      dir <- value_of("dir", "t-h")
      if (!identical(dir, "t-h") && !identical(dir, "h-t"))
        stop("diff() needs dir = \"t-h\" (tail minus head) or \"h-t\"", call. = FALSE)
      action <- value_of("sign.action", "identity")
      actions <- c("identity", "abs", "posonly", "negonly")
      if (!is.character(action) || length(action) != 1 || !action %in% actions)
        stop(sprintf("diff() needs sign.action = one of %s", paste(actions, collapse = ", ")), call. = FALSE)
      d <- outer(x, x, "-") * if (dir == "t-h") 1 else -1
      d <- switch(action, identity = d, abs = abs(d), posonly = pmax(d, 0), negonly = pmin(d, 0))
      d <- sign(d) * abs(d)^pow
      # An undirected tie reads the entry above the diagonal: tail = lower index.
      if (!store$directed) d[lower.tri(d)] <- t(d)[lower.tri(d)]
      label <- paste0("diff", if (pow != 1) paste0(".pow", format(pow)), ".", dir,
                      if (action != "identity") paste0(".", action), ".", a)
      row(label, dyadic = store$add_cov(d))
    },
    node = {
      base <- value_of("base", 1)
      chosen <- if (!is.null(args$nodes)) select_positions(value_of("nodes"), as.character(seq_len(store$n)), name,
                                                           "nodes")
                else if (identical(as.numeric(base), 0)) seq_len(store$n)
                else setdiff(seq_len(store$n), select_positions(base, as.character(seq_len(store$n)), name, "base"))
      if (!length(chosen)) stop(sprintf("%s() leaves out every node", name), call. = FALSE)
      key <- store$add_attr("node:index", as.double(seq_len(store$n)))
      do.call(rbind, lapply(chosen, function(v) row(paste0(name, v), a = v, attr = key)))
    },
    partners = , typed_partners = {
      d <- check_term_counts(value_of("d"), name, "d", 0L)
      label <- spec$label
      type <- 0L
      if (spec$args == "typed_partners") {
        type_name <- value_of("type", "OTP")
        if (!is.character(type_name) || length(type_name) != 1 || !type_name %in% names(shared_partner_types))
          stop(sprintf("%s() needs type = one of %s", name, paste(names(shared_partner_types), collapse = ", ")),
               call. = FALSE)
        type <- shared_partner_types[[type_name]]
        label <- paste0(label, ".", type_name)
      }
      do.call(rbind, lapply(d, function(v) row(paste0(label, v), a = type, b = v)))
    },
    cycle = {
      k <- check_term_counts(value_of("k"), name, "k", if (store$directed) 2L else 3L)
      if (any(k > 32)) stop("cycle() counts cycles of at most 32 ties", call. = FALSE)
      do.call(rbind, lapply(k, function(v) row(paste0("cycle", v), a = v)))
    },
    degrange = {
      from <- check_term_counts(value_of("from"), name, "from", 0L)
      to <- value_of("to", Inf)
      if (!is.numeric(to) || !length(to) || anyNA(to) || any(is.finite(to) & to != round(to)))
        stop(sprintf("%s() needs 'to' as whole numbers or Inf", name), call. = FALSE)
      bounds <- data.frame(from = from, to = to)
      if (any(bounds$to <= bounds$from)) stop(sprintf("%s() needs 'to' above 'from'", name), call. = FALSE)
      do.call(rbind, lapply(seq_len(nrow(bounds)), function(q) {
        f <- bounds$from[q]
        t <- bounds$to[q]
        row(paste0(spec$label, f, if (is.finite(t)) paste0("to", t) else "+"), a = f,
            b = if (is.finite(t)) min(t, .Machine$integer.max) else -1L)
      }))
    },
    star = {
      k <- check_term_counts(value_of("k"), name, "k", 1L)
      do.call(rbind, lapply(k, function(v) row(paste0(name, v), a = v)))
    },
    degree = {
      d <- check_term_counts(value_of("d"), name, "d", 0L)
      do.call(rbind, lapply(d, function(v) row(paste0(name, v), a = v)))
    },
    decay = , typed_decay = {
      fixed <- value_of("fixed", TRUE)
      if (!is.logical(fixed) || length(fixed) != 1 || is.na(fixed))
        stop(sprintf("%s() needs fixed = TRUE or FALSE", name), call. = FALSE)
      decay <- check_decay(value_of("decay"), name)
      type <- 0L
      label <- spec$label
      if (spec$args == "typed_decay") {
        type_name <- value_of("type", "OTP")
        if (!is.character(type_name) || length(type_name) != 1 || !type_name %in% names(shared_partner_types))
          stop(sprintf("%s() needs type = one of %s", name, paste(names(shared_partner_types), collapse = ", ")),
               call. = FALSE)
        type <- shared_partner_types[[type_name]]
        label <- paste0(label, ".", type_name)
      }
      if (!fixed) return(curved_rows(row, spec, label, type, decay, value_of("cutoff", 30), store, name))
      row(paste0(label, ".fixed.", format(decay)), a = type, value = decay)
    })
}

# Rows of one formula term; `offset(term)` marks the term's statistics as
# held at given coefficients in a fit, labelled as statnet's ergm does.
expand_model_term <- function(term, store) {
  if (is.call(term) && identical(term[[1]], as.name("offset"))) {
    if (length(term) != 2)
      stop("offset() holds one term, such as offset(edges)", call. = FALSE)
    rows <- with_curve_columns(expand_term(term[[2]], store))
    if (any(rows$block > 0L))
      stop("offset() of a term with an estimated decay (fixed = FALSE) is not supported; fix its decay", call. = FALSE)
    rows$label <- paste0("offset(", rows$label, ")")
    rows$offset <- rep(TRUE, nrow(rows))
    return(rows)
  }
  rows <- with_curve_columns(expand_term(term, store))
  rows$offset <- rep(FALSE, nrow(rows))
  rows
}

# The columns of the curved terms (block 0: not curved) on any term's rows.
with_curve_columns <- function(rows) {
  if (is.null(rows$block)) {
    rows$block <- rep(0L, nrow(rows))
    rows$curve <- rep(NA_character_, nrow(rows))
    rows$k <- rep(0L, nrow(rows))
  }
  rows
}

# The coefficients of a model's offset terms: NULL without offsets, else
# one finite number per offset statistic.
check_offset_coef <- function(offset_coef, model) {
  count <- sum(model$terms$offset)
  if (count == 0) {
    if (!is.null(offset_coef))
      stop("'offset.coef' is given but the formula has no offset() term", call. = FALSE)
    return(NULL)
  }
  if (is.null(offset_coef))
    stop(sprintf("the formula has %d offset statistic%s (%s): give their coefficients in 'offset.coef'", count,
                 if (count == 1) "" else "s", paste(model$labels[model$terms$offset], collapse = ", ")),
         call. = FALSE)
  if (!is.numeric(offset_coef) || length(offset_coef) != count || any(!is.finite(offset_coef)))
    stop(sprintf("'offset.coef' must be %d finite number%s, one per offset statistic (%s)", count,
                 if (count == 1) "" else "s", paste(model$labels[model$terms$offset], collapse = ", ")),
         call. = FALSE)
  as.double(offset_coef)
}

# Attribute and covariate collection of one model.
model_store <- function(net, n, directed, nodes, env) {
  store <- new.env(parent = emptyenv())
  store$net <- net
  store$n <- n
  store$directed <- directed
  store$nodes <- nodes
  store$env <- env
  store$attrs <- list()
  store$covs <- list()
  store$blocks <- 0L
  store$add_attr <- function(key, values) {
    if (is.null(store$attrs[[key]])) store$attrs[[key]] <- values
    key
  }
  store$add_cov <- function(values) {
    store$covs[[length(store$covs) + 1L]] <- values
    length(store$covs)
  }
  store
}

# The fixed-code form of a model when the routines of codes 0 to 6 can
# compute it (at most 8 of those terms, one numeric attribute, shared-partner
# terms only undirected), else NULL.
legacy_model <- function(formula, terms_table, directed, net, n, nodes) {
  legacy_names <- c("edges", "mutual", "nodecov", "nodematch", "absdiff", "gwesp", "gwdsp", "ref_overlap",
                    "ref_reverse")
  if (!all(terms_table$name %in% legacy_names) || nrow(terms_table) > ergm_max_terms) return(NULL)
  if (any(terms_table$name == "nodematch" & terms_table$a != -1L)) return(NULL)
  if (any(!is.na(terms_table$attr) & !grepl("^(num|cat):", terms_table$attr))) return(NULL)
  if (directed && any(terms_table$name %in% ergm_decay_terms)) return(NULL)
  attrs <- unique(sub("^[a-z]+:", "", stats::na.omit(terms_table$attr)))
  if (length(attrs) > 1) return(NULL)
  covariate <- double()
  if (length(attrs)) {
    value <- raw_node_attribute(attrs, net, n, nodes)
    covariate <- if (is.numeric(value) || is.logical(value))
      node_values(value, n, sprintf("node attribute '%s'", attrs))
    else if (all(terms_table$name[!is.na(terms_table$attr)] == "nodematch"))
      as.double(categorical_attribute(value, attrs)$codes)
    else return(NULL)
  }
  legacy <- data.frame(name = terms_table$name, code = ergm_term_codes[terms_table$name],
                       param = ifelse(terms_table$name %in% ergm_decay_terms, terms_table$value, 0),
                       label = terms_table$label, stringsAsFactors = FALSE)
  list(terms = legacy, covariate = covariate)
}

# Everything the engine needs for a term formula on a network. `terms` has a
# row per statistic; `legacy` is the fixed-code form when there is one.
# With `edges = TRUE` a large sparse network stays an edge list (`edges`,
# and no `matrix`) when the edge-list engine has every term.
ergm_model <- function(net, formula, nodes = NULL, directed = NULL, edges = FALSE) {
  two <- if (edges) two_mode_edge_input(net, nodes, directed)$two
  if (is.null(two)) two <- two_mode_input(net, nodes, directed)
  if (!is.null(two)) {
    net <- two$net
    nodes <- two$nodes
    edges <- edges && !is.null(edge_input_modes(net))  # a two-mode edge list stays one
  }
  input <- if (edges) model_edge_input(net, directed) else NULL
  m <- if (is.null(input)) network_matrix(net, "net")
  directed <- if (is.null(input)) network_directed(net, m, directed) else input$directed
  n <- if (is.null(input)) nrow(m) else input$n
  if (!is.null(nodes) && (!is.list(nodes) || is.null(names(nodes))))
    stop(sprintf("'nodes' must be a data frame or a named list of node attributes, not %s; for a matrix use as.data.frame(nodes)",
                 describe_object(nodes)), call. = FALSE)
  store <- model_store(net, n, directed, nodes, environment(formula))
  store$bipartite <- two$n1
  terms_table <- do.call(rbind, lapply(formula_terms(formula), expand_model_term, store = store))
  keys <- names(store$attrs)
  attr_index <- match(terms_table$attr, keys) - 1L
  model <- list(matrix = m, edges = input, n = n, directed = directed, formula = formula,
                terms = terms_table, attr_index = ifelse(is.na(attr_index), -1L, attr_index),
                attrs = as.double(unlist(store$attrs, use.names = FALSE)),
                dyad_covs = as.double(unlist(lapply(store$covs, row_major), use.names = FALSE)),
                labels = terms_table$label, bipartite = two$n1)
  curved <- curved_parameters(terms_table)
  if (!is.null(input)) model <- edge_model_or_dense(model, dense = !is.null(curved))
  if (!is.null(model$matrix)) model$legacy <- legacy_model(formula, terms_table, directed, net, n, nodes)
  model$curved <- curved
  if (!is.null(model$curved)) model$legacy <- NULL
  model
}

# The model arguments of the engine's routines, for a network matrix.
model_call_args <- function(model, m = model$matrix) {
  t <- model$terms
  attr <- ifelse(t$kind == ergm_library$edgecov$kind, t$dyadic - 1L, model$attr_index)
  list(row_major(m), model$n, as.integer(model$directed), as.integer(c(t$kind, attr, t$a, t$b)),
       as.double(t$value), model$attrs, model$dyad_covs)
}

# Statistics of a model on its network or another network of the same size.
model_term_stats <- function(model, m = model$matrix) {
  if (is.null(m)) return(sparse_term_stats(model))
  if (!is.null(model$legacy)) {
    stats <- .Call(routine("velto_ergm_stats_"), row_major(m), model$n, nrow(model$legacy$terms),
                   as.integer(model$directed), model$legacy$terms$code, model$legacy$terms$param,
                   model$legacy$covariate)
  } else {
    stats <- do.call(.Call, c(list(routine("velto_model_stats_")), model_call_args(model, m)))
  }
  stats::setNames(stats, model$labels)
}

# Change statistics of adding each dyad's tie (tail, head by row; undirected
# tail < head): all rows, or the distinct rows with their counts.
model_change_rows <- function(model, collapse = FALSE) {
  out <- do.call(.Call, c(list(routine("velto_model_rows_")), model_call_args(model), list(as.integer(collapse))))
  out$X <- matrix(out$X, length(out$y), nrow(model$terms), byrow = TRUE, dimnames = list(NULL, model$labels))
  out
}

# Runs the general sampler: the statistics of every sample (a matrix with a
# row per sample, chains one after the other), the chains' acceptance counts
# and, when asked, their final networks. The fitting code calls this for any
# model and parameter vector.
simulate_model_stats <- function(model, coef, samples, chains, burnin, interval, seed, threads = NULL,
                                 mask = NULL, networks = FALSE, cluster = NULL, starts = NULL) {
  reference_terms_refused(model)
  n <- model$n
  K <- nrow(model$terms)
  mask_values <- if (is.null(mask)) integer() else row_major(mask)
  tail <- list(as.integer(chains), as.double(seed), as.integer(burnin), as.integer(interval),
               as.integer(samples), as.integer(networks))
  result <- if (!is.null(model$moves)) {
    run_engine_from_starts(cluster, threads, c(list(routine("velto_model_sample_moves_")), model_call_args(model),
                                               list(as.double(coef), mask_values,
                                                    if (is.null(starts)) integer() else chain_starts(starts, chains),
                                                    as.integer(model$moves)), tail), chains)
  } else if (is.null(starts)) {
    run_engine(cluster, threads, c(list(routine("velto_model_sample_")), model_call_args(model),
                                   list(as.double(coef), mask_values), tail), chains)
  } else {
    run_engine_from_starts(cluster, threads, c(list(routine("velto_model_sample_starts_")),
                                               model_call_args(model),
                                               list(as.double(coef), mask_values, chain_starts(starts, chains)),
                                               tail), chains)
  }
  stats <- matrix(result$stats, chains * samples, K, byrow = TRUE, dimnames = list(NULL, model$labels))
  nets <- if (networks) stack_to_matrices(result$nets, n, chains, rownames(model$matrix)) else NULL
  list(stats = stats, accepted = result$accepted, networks = nets)
}
