# Effects of actor-oriented models, named by their short conventional names
# and mapped to the engine's effect codes.

# The names of the effects and their codes come from the engine's catalogue
# (saom_catalogue.R).

saom_kinds <- c(evaluation = 0L, creation = 1L, endowment = 2L)

# One parsed network effect term.
parse_saom_term <- function(term, env, cross) {
  parts <- term_parts(term, "effects")
  name <- parts$name
  args <- parts$args
  kind <- "evaluation"
  if (!is.null(args$kind)) {
    kind <- eval(args$kind, env)
    args$kind <- NULL
    if (!is.character(kind) || length(kind) != 1 || !kind %in% names(saom_kinds))
      stop(sprintf("the kind of %s must be \"evaluation\", \"creation\" or \"endowment\"", name), call. = FALSE)
  }
  row <- list(name = name, code = NA_integer_, kind = kind, covariate = NA_character_, other = NA_character_,
              param = NA_real_, label = name)
  network_effects <- saom_network_effects()
  cross_effects <- saom_cross_effects()
  if (name %in% network_effects$name) {
    info <- network_effects[network_effects$name == name, ]
    row$code <- info$code
    if (info$covariate) {
      if (length(args) < 1) stop(sprintf("%s() needs the name of an actor covariate, such as %s(\"x\")", name, name),
                                 call. = FALSE)
      row$covariate <- attribute_name(args[[1]], name)
      args <- args[-1]
      row$label <- paste0(name, ".", row$covariate)
    }
    if (info$parameter %in% c("threshold", "decay")) {
      if (length(args) != 1)
        stop(sprintf("%s() needs its %s, such as %s", name, info$parameter,
                     if (info$covariate) sprintf("%s(\"x\", 2)", name) else sprintf("%s(%s)", name,
                       if (info$parameter == "decay") "0.69" else "2")), call. = FALSE)
      row$param <- check_number(eval(args[[1]], env), sprintf("%s() %s", name, info$parameter))
      row$label <- paste0(row$label, ".", format(row$param))
      args <- list()
    }
  } else if (name %in% names(cross_effects)) {
    if (!cross) stop(sprintf("the cross-network effect %s is available only in saom_coevolve()", name),
                     call. = FALSE)
    row$code <- cross_effects[[name]]
    if (length(args) != 1)
      stop(sprintf("%s() needs the name of the other network, such as %s(\"advice\")", name, name), call. = FALSE)
    row$other <- attribute_name(args[[1]], name)
    row$param <- saom_cross_parameter(name)
    row$label <- paste0(name, ".", row$other)
    args <- list()
  } else {
    stop(sprintf("unknown network effect '%s'; the effects are %s", name,
                 paste(c(network_effects$name, names(cross_effects)), collapse = ", ")), call. = FALSE)
  }
  if (length(args) > 0) stop(sprintf("too many arguments for %s()", name), call. = FALSE)
  if (kind != "evaluation") row$label <- paste0(row$label, " (", kind, ")")
  as.data.frame(row, stringsAsFactors = FALSE)
}

#' Effects of an actor-oriented model
#'
#' Declares the network effects of a stochastic actor-oriented model by
#' their short conventional names, with their parameters. The effects are
#' given as a one-sided formula; each may take the argument `kind` (one of
#' `"evaluation"`, the default, `"creation"` or `"endowment"`).
#'
#' | Effect | Meaning |
#' |---|---|
#' | `density` (`outdegree`) | out-degree |
#' | `recip` (`reciprocity`) | reciprocated ties |
#' | `transTrip`, `transTies`, `transRecTrip` | transitive triplets, ties, reciprocated triplets |
#' | `cycle3`, `triangles` | three-cycles; triangles (undirected) |
#' | `inPop`, `inPopSqrt`, `outPop`, `outPopSqrt` | in- and out-degree popularity |
#' | `inAct`, `inActSqrt`, `outAct`, `outActSqrt` | in- and out-degree activity |
#' | `outTrunc(c)` | out-degree truncated at c |
#' | `reciAct` | reciprocated-degree activity |
#' | `egoX("x")`, `altX("x")`, `egoXaltX("x")`, `egoPlusAltX("x")` | covariate ego, alter, product, sum |
#' | `simX("x")`, `sameX("x")`, `higher("x")` | covariate similarity, identity, ego higher |
#' | `altAtLeastX("x", c)` | alter's covariate at least c |
#' | `gwespFF(a)`, `gwespFB(a)`, `gwespBF(a)`, `gwespBB(a)` | geometrically weighted shared partners (forward, out, in, backward), decay a |
#' | `gwdspFF(a)`, `gwdspFB(a)` | geometrically weighted dyadwise partners, decay a |
#'
#' In [saom_coevolve()] the cross-network effects `crprod("w")` (the same
#' tie in network w), `crprodRecip("w")` (the reverse tie), `crprodMutual("w")`
#' (a mutual tie of w), `from("w")` and `fromSqrt("w")` (shared out-neighbours
#' in w, or their square root) and `to("w")` (two-paths through w and then
#' this network) are also available.
#'
#' Covariates are found in `covariates`, else among the attributes of the
#' network; a covariate named like the behaviour variable of
#' [saom_behaviour()] uses the current behaviour. Covariates of `egoX`,
#' `altX`, `egoXaltX` and `egoPlusAltX` are centred by their mean; `simX`
#' uses similarities scaled by the covariate's range and centred by their
#' mean over all pairs.
#'
#' @param formula A one-sided formula of effects, such as
#'   `~ density + recip + transTrip`.
#' @param parameters The effects' parameters, one per effect: in formula
#'   order, or named by the effects' labels (such as `egoX.x`) or names (such
#'   as `egoX`, when the formula has it once); zeros when `NULL`.
#' @param covariates Optional named list or data frame of actor covariates.
#' @return An object of class `velto_saom_effects`: a data frame of the
#'   effects with their engine codes and labels, with the parameters and
#'   covariates as attributes.
#' @examples
#' eff <- saom_effects(~ density + recip + transTrip + cycle3 + inPop,
#'                     parameters = c(-2.5, 2, 0.4, -0.2, 0.05))
#' eff
#' @export
saom_effects <- function(formula, parameters = NULL, covariates = NULL) {
  saom_effects_table(formula, parameters, covariates, cross = TRUE)
}

saom_effects_table <- function(formula, parameters, covariates, cross) {
  env <- environment(formula)
  table <- do.call(rbind, lapply(formula_terms(formula, "formula"), parse_saom_term, env = env, cross = cross))
  refuse_duplicates(table$label, "effect")
  K <- nrow(table)
  parameters <- if (is.null(parameters)) numeric(K) else
    check_numbers(match_named(parameters, table$label, "parameters", table$name), "parameters", K)
  if (!is.null(covariates) && (!is.list(covariates) || is.null(names(covariates))))
    stop("'covariates' must be a named list or data frame of actor covariates", call. = FALSE)
  structure(table, parameters = stats::setNames(parameters, table$label), covariates = covariates,
            class = c("velto_saom_effects", "data.frame"))
}

#' @export
print.velto_saom_effects <- function(x, ...) {
  table <- data.frame(effect = x$label, code = x$code, kind = x$kind, parameter = attr(x, "parameters"),
                      row.names = NULL)
  cat(sprintf("Actor-oriented model with %d network effect%s\n", nrow(table), if (nrow(table) == 1) "" else "s"))
  print(table, row.names = FALSE)
  invisible(x)
}

#' Behaviour variable of an actor-oriented model
#'
#' Declares one integer behaviour variable that changes together with the
#' network in [saom_simulate()]: its observed values at the start of the
#' period, its bounds, its rate and its effects:
#'
#' | Effect | Meaning |
#' |---|---|
#' | `linear` | linear shape (the centred value) |
#' | `quad` | quadratic shape |
#' | `avAlt` | average value of the alters |
#' | `avSim` | average similarity with the alters |
#' | `totSim` | total similarity with the alters |
#' | `indeg` | in-degree (value times the number of ties received) |
#' | `outdeg` | out-degree (value times the number of ties sent) |
#' | `effFrom("x")` | effect of the actor covariate x (value times x) |
#' | `totAlt` | total value of the alters |
#'
#' Values are centred by their mean; similarities are scaled by the range
#' `max - min` and centred by their mean over all pairs of start values.
#' Covariates of `effFrom` are found in `covariates` and centred by their
#' mean. The effects follow the definitions of Ripley et al. (2024),
#' Manual for RSiena, section "Behavioral evaluation effects";
#' [saom_effects_available()] lists them.
#'
#' @param values Integer behaviour values at the start, one per actor; for
#'   [saom_fit()] an actors x waves matrix, one column per wave.
#' @param formula A one-sided formula of behaviour effects.
#' @param parameters The behaviour effects' parameters, in formula order or
#'   named by the effects; zeros when `NULL`.
#' @param rate The behaviour's rate of change.
#' @param min,max The bounds of the behaviour.
#' @param name The behaviour's name, by which network effects refer to it.
#' @param covariates Optional named list or data frame of actor covariates
#'   read by `effFrom`.
#' @return An object of class `velto_saom_behaviour`.
#' @examples
#' smoke <- c(1, 2, 1, 3, 2, 1)
#' saom_behaviour(smoke, ~ linear + quad + avAlt, parameters = c(-0.2, 0.1, 0.5), rate = 2)
#' @export
saom_behaviour <- function(values, formula = ~ linear + quad, parameters = NULL, rate = 1,
                           min = NULL, max = NULL, name = "behaviour", covariates = NULL) {
  if (is.matrix(values) && anyNA(values)) {
    at <- which(is.na(values), arr.ind = TRUE)[1, ]
    stop(sprintf("'values' has a missing value (NA) at wave %d, actor %d; missing data are not supported",
                 at[2], at[1]), call. = FALSE)
  }
  values <- check_integers(values, "values")
  if (!is.character(name) || length(name) != 1 || is.na(name) || !nzchar(name))
    stop("'name' must be one non-empty character string, such as \"drinking\"", call. = FALSE)
  n <- NROW(values)
  if (!is.null(covariates) && (!is.list(covariates) || is.null(names(covariates))))
    stop("'covariates' must be a named list or data frame of actor covariates", call. = FALSE)
  known <- saom_behaviour_effects()
  terms <- lapply(formula_terms(formula, "formula"), term_parts, arg = "formula")
  names <- vapply(terms, function(t) t$name, character(1))
  unknown <- setdiff(names, names(known))
  if (length(unknown))
    stop(sprintf("unknown behaviour effect '%s'; the effects are %s", unknown[1],
                 paste(names(known), collapse = ", ")), call. = FALSE)
  L <- length(names)
  labels <- names
  cov <- matrix(0, L, n)
  for (l in seq_len(L)) {
    args <- terms[[l]]$args
    if (names[l] %in% attr(known, "covariate")) {
      if (length(args) != 1)
        stop(sprintf("%s() needs the name of an actor covariate, such as %s(\"x\")", names[l], names[l]),
             call. = FALSE)
      covariate <- attribute_name(args[[1]], names[l])
      if (is.null(covariates[[covariate]]))
        stop(sprintf("%s(\"%s\") needs the actor covariate '%s' in 'covariates'", names[l], covariate, covariate),
             call. = FALSE)
      x <- node_values(covariates[[covariate]], n, sprintf("covariate '%s'", covariate))
      cov[l, ] <- x - mean(x)
      labels[l] <- paste0(names[l], ".", covariate)
    } else if (length(args) > 0) {
      stop(sprintf("too many arguments for %s()", names[l]), call. = FALSE)
    }
  }
  parameters <- if (is.null(parameters)) numeric(L) else
    check_numbers(match_named(parameters, labels, "parameters", short = names), "parameters", L)
  low <- if (is.null(min)) base::min(values) else check_integers(check_number(min, "min"), "min")
  high <- if (is.null(max)) base::max(values) else check_integers(check_number(max, "max"), "max")
  if (low > high) stop("'min' must not exceed 'max'", call. = FALSE)
  outside <- values < low | values > high
  if (any(outside))
    stop(sprintf("'values' must lie between 'min' (%d) and 'max' (%d); %d value%s do%s not, such as %d", low, high,
                 sum(outside), if (sum(outside) > 1) "s" else "", if (sum(outside) > 1) "" else "es",
                 values[outside][1]), call. = FALSE)
  range <- if (high > low) as.double(high) - low else 1
  pairs <- abs(outer(as.double(values), values, "-"))
  sim_mean <- if (length(values) > 1) (sum(1 - pairs / range) - length(values)) /
    (length(values) * (length(values) - 1)) else 0
  structure(list(values = values, effects = labels, codes = unname(known[names]),
                 parameters = stats::setNames(parameters, labels), rate = check_rates(rate, "rate"),
                 min = low, max = high, center = mean(values), range = range,
                 sim_mean = sim_mean, name = name, cov = cov),
            class = "velto_saom_behaviour")
}

#' @export
print.velto_saom_behaviour <- function(x, ...) {
  cat(sprintf("Behaviour '%s' of %d actors, values %d..%d, rate %g\n", x$name, NROW(x$values), x$min, x$max,
              x$rate))
  print(x$parameters)
  invisible(x)
}

# Engine arrays of the effects for an n-actor network: per-effect actor
# values (K x n), parameters, tables (K x (n + 1)) and behaviour flags.
saom_effect_arrays <- function(effects, net, n, behaviour = NULL) {
  K <- nrow(effects)
  cov <- matrix(0, K, n)
  table <- matrix(0, K, n + 1)
  param <- numeric(K)
  param2 <- numeric(K)
  on_behaviour <- integer(K)
  covariates <- attr(effects, "covariates")
  network_effects <- saom_network_effects()
  info <- network_effects[match(effects$name, network_effects$name), ]
  for (k in seq_len(K)) {
    code <- effects$code[k]
    if (code >= 33L) {
      param[k] <- effects$param[k]
      next
    }
    if (info$parameter[k] == "one") param[k] <- 1
    if (info$parameter[k] == "threshold") param[k] <- effects$param[k]
    if (info$parameter[k] == "decay") {
      a <- effects$param[k]
      table[k, ] <- exp(a) * (1 - (1 - exp(-a))^(0:n))
    }
    name <- effects$covariate[k]
    if (is.na(name)) next
    if (!is.null(behaviour) && identical(name, behaviour$name)) {
      on_behaviour[k] <- 1L
      values <- behaviour$values - behaviour$center
      range <- behaviour$range
    } else {
      values <- if (effects$name[k] == "sameX") category_or_number(name, net, n, covariates)
        else node_attribute(name, net, n, covariates, nodes_arg = "covariates")
      range <- diff(base::range(values))
      if (code %in% c(10L, 11L, 21L, 25L)) values <- values - mean(values)
      cov[k, ] <- values
    }
    if (code == 12L) {
      scale <- if (range > 0) 1 / range else 0
      pairs <- 1 - abs(outer(values, values, "-")) * scale
      param[k] <- scale
      param2[k] <- if (n > 1) (sum(pairs) - n) / (n * (n - 1)) else 0
    }
  }
  list(cov = cov, table = table, param = param, param2 = param2, on_behaviour = on_behaviour)
}

# Effects defined for one kind of network only: reciprocity and the effects
# built on it, and directed three-cycles, need directed ties; triangles need
# undirected ones.
saom_directed_only <- c("recip", "reciprocity", "transRecTrip", "cycle3", "reciAct")
saom_undirected_only <- "triangles"

check_effects_directedness <- function(effects, directed, arg = "net") {
  wrong <- effects$name[effects$name %in% if (directed) saom_undirected_only else saom_directed_only]
  if (length(wrong))
    stop(sprintf("the effect %s needs %s network, but '%s' is %s", wrong[1],
                 if (directed) "an undirected" else "a directed", arg,
                 if (directed) "directed" else "undirected (use directed = TRUE to treat it as directed)"),
         call. = FALSE)
}

#' Target statistics of an actor-oriented model
#'
#' The network statistics that correspond to the effects of a model: for
#' each effect the network-wide value of the quantity whose change the
#' effect measures (for example the number of ties for `density`, of
#' reciprocated ordered pairs for `recip`, of transitive triplets for
#' `transTrip`).
#'
#' @param net A square 0/1 adjacency matrix, or a `network` or `igraph` object.
#' @param effects Effects from [saom_effects()].
#' @param behaviour Optional [saom_behaviour()], for effects of the behaviour.
#' @param directed `NULL` to take directedness from `net` (a symmetric matrix
#'   is undirected), `TRUE` or `FALSE`. In an undirected network `density`
#'   counts each tie once; effects of reciprocity and `cycle3` need a
#'   directed network, `triangles` an undirected one.
#' @return A named double vector, one statistic per effect.
#' @examples
#' data(coleman)
#' saom_stats(coleman$fall, saom_effects(~ density + recip + transTrip + cycle3 + inPop))
#' @export
saom_stats <- function(net, effects, behaviour = NULL, directed = NULL) {
  check_effects(effects)
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  check_effects_directedness(effects, directed)
  effect_stats(m, effects, saom_effect_arrays(effects, net, nrow(m), behaviour), behaviour, directed)
}

# Statistics of the effects (those of `rows`) on an adjacency matrix, with
# the engine arrays of the effects already built.
effect_stats <- function(m, effects, arrays, behaviour, directed, rows = seq_len(nrow(effects))) {
  n <- nrow(m)
  K <- length(rows)
  actor_values <- if (is.null(behaviour)) numeric(n) else behaviour$values - behaviour$center
  stats <- .Call(routine("velto_network_stats_"), row_major(m), n, K, effects$code[rows], arrays$param[rows],
                 arrays$param2[rows], as.vector(t(arrays$cov[rows, , drop = FALSE])), integer(K * n),
                 arrays$on_behaviour[rows], actor_values, integer(n), integer(n),
                 as.vector(t(arrays$table[rows, , drop = FALSE])), as.integer(!directed))
  stats::setNames(stats, effects$label[rows])
}

check_effects <- function(effects, arg = "effects") {
  if (!inherits(effects, "velto_saom_effects"))
    stop(sprintf("'%s' must be made by saom_effects()", arg), call. = FALSE)
  if (any(effects$code >= 33L))
    stop("cross-network effects are available only in saom_coevolve()", call. = FALSE)
}
