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
  # Compare the network with a reference network; only the fixed-code sampler has them.
  ref_overlap = list(kind = -1L, args = "none", directed = NA),
  ref_reverse = list(kind = -1L, args = "none", directed = NA))

# Argument names each kind of term understands, in positional order.
ergm_term_formals <- list(
  none = character(), numeric = "attr", factor = c("attr", "levels"), match = c("attr", "diff"),
  mix = "attr", dyadic = "x", star = "k", degree = "d", decay = c("decay", "fixed"),
  typed_decay = c("decay", "fixed", "type"))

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

# Raw node attribute `name` of length n (any type).
raw_node_attribute <- function(name, net, n, nodes) {
  value <- NULL
  if (!is.null(nodes) && !is.null(nodes[[name]])) value <- nodes[[name]]
  else if (inherits(net, "network") && name %in% network::list.vertex.attributes(net))
    value <- network::get.vertex.attribute(net, name)
  else if (inherits(net, "igraph") && name %in% igraph::vertex_attr_names(net))
    value <- igraph::vertex_attr(net, name)
  else if (is.matrix(net)) value <- attr(net, name, exact = TRUE)
  if (is.null(value))
    stop(sprintf("node attribute '%s' not found: give it in 'nodes' or as an attribute of 'net'", name),
         call. = FALSE)
  if (length(value) != n)
    stop(sprintf("node attribute '%s' has %d values but the network has %d nodes", name, length(value), n),
         call. = FALSE)
  unname(value)
}

# A dyadic covariate: an n x n numeric matrix, given as a matrix or as the
# name of a network attribute.
dyadic_covariate <- function(value, net, n, name) {
  if (is.character(value) && length(value) == 1 && inherits(net, "network"))
    value <- network::get.network.attribute(net, value)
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
    none = row(name),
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
        if (!diff) return(row(paste0("nodematch.", a), a = -1L, attr = key))
        return(do.call(rbind, lapply(seq_len(L), function(l)
          row(paste0("nodematch.", a, ".", cat$levels[l]), a = l, attr = key))))
      }
      if (spec$args == "factor") {
        keep <- value_of("levels", -1)
        if (!is.numeric(keep) || any(keep != round(keep)) || any(abs(keep) > L) || any(keep == 0))
          stop(sprintf("%s() needs 'levels' as level positions (negative to leave out), such as -1", name),
               call. = FALSE)
        kept <- seq_len(L)[keep]
        if (!length(kept)) stop(sprintf("%s() on '%s' leaves no level", name, a), call. = FALSE)
        return(do.call(rbind, lapply(kept, function(l)
          row(paste0(name, ".", a, ".", cat$levels[l]), a = l, attr = key))))
      }
      cells <- expand.grid(r = seq_len(L), c = seq_len(L))
      if (!store$directed) cells <- cells[cells$r <= cells$c, ]
      cells <- cells[-1, , drop = FALSE]
      if (!nrow(cells)) stop(sprintf("nodemix() on '%s' has a single level and no statistic", a), call. = FALSE)
      do.call(rbind, lapply(seq_len(nrow(cells)), function(q)
        row(paste0("mix.", a, ".", cat$levels[cells$r[q]], ".", cat$levels[cells$c[q]]),
            a = cells$r[q], b = cells$c[q], attr = key)))
    },
    dyadic = {
      if (is.null(args$x)) stop("edgecov() needs a matrix, such as edgecov(m)", call. = FALSE)
      label_part <- if (is.character(args$x)) args$x else paste(deparse(args$x), collapse = "")
      index <- store$add_cov(dyadic_covariate(value_of("x"), store$net, store$n, name))
      row(paste0("edgecov.", label_part), dyadic = index)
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
      if (!isTRUE(fixed)) stop(sprintf("%s() supports only a fixed decay (fixed = TRUE)", name), call. = FALSE)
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
      row(paste0(label, ".fixed.", format(decay)), a = type, value = decay)
    })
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
ergm_model <- function(net, formula, nodes = NULL, directed = NULL) {
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  n <- nrow(m)
  if (!is.null(nodes) && (!is.list(nodes) || is.null(names(nodes))))
    stop(sprintf("'nodes' must be a data frame or a named list of node attributes, not %s; for a matrix use as.data.frame(nodes)",
                 describe_object(nodes)), call. = FALSE)
  store <- model_store(net, n, directed, nodes, environment(formula))
  terms_table <- do.call(rbind, lapply(formula_terms(formula), expand_term, store = store))
  keys <- names(store$attrs)
  attr_index <- match(terms_table$attr, keys) - 1L
  model <- list(matrix = m, n = n, directed = directed, formula = formula,
                terms = terms_table, attr_index = ifelse(is.na(attr_index), -1L, attr_index),
                attrs = as.double(unlist(store$attrs, use.names = FALSE)),
                dyad_covs = as.double(unlist(lapply(store$covs, row_major), use.names = FALSE)),
                labels = terms_table$label)
  model$legacy <- legacy_model(formula, terms_table, directed, net, n, nodes)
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
  result <- if (is.null(starts)) {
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
