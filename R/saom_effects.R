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
              param = NA_real_, label = name, dyadic = NA_character_)
  network_effects <- saom_network_effects()
  cross_effects <- saom_cross_effects()
  if (name %in% network_effects$name) {
    info <- network_effects[network_effects$name == name, ]
    row$code <- info$code
    if (info$dyadic) {
      if (length(args) != 1) stop(sprintf("%s() needs the name of a dyadic covariate, such as %s(\"w\")", name, name),
                                  call. = FALSE)
      row$dyadic <- attribute_name(args[[1]], name)
      args <- args[-1]
      row$label <- paste0(name, ".", row$dyadic)
    }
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
#' Rate effects make the rate of change depend on the actor (Snijders 2001):
#' actor i changes its ties at rate `rate * exp(sum_k alpha_k v_ki)`, with
#' `RateX("x")` (v the covariate x, centred by its mean), `outRate` (v the
#' current out-degree) and `inRate` (the current in-degree). Their
#' parameters are given in `parameters` by label (`RateX.x`, `outRate`,
#' `inRate`), never by position (the other values may stay unnamed); they are used by [saom_simulate()] (without
#' a behaviour) and estimated by [saom_fit()] in unconditional estimation
#' (the statistic of a rate effect sums, over periods and actors, v at the
#' start of the period times the number of tie variables the actor changed).
#'
#' Interactions of two or three effects are written `egoX("x"):recip` or
#' `interaction(egoX("x"), recip)`: for a tie i -> j they contribute the
#' product of their components' contributions, and their statistic sums
#' that product over the ties, as in the RSiena manual. Components are the
#' ego effect `egoX` and the dyadic effects `recip`, `altX`, `simX`,
#' `sameX`, `higher`, `egoXaltX`, `egoPlusAltX`, `altAtLeastX`, `X` and
#' `XRecip` (effects whose contribution to a tie depends on the pair, not on
#' the tie itself), of the evaluation kind. `egoX` effects also interact with
#' one degree or triad effect (`outAct`, `inAct`, `outPop`, `inPop`, their
#' square roots, `outTrunc`, `reciAct`, `transTrip`, `transTies`, `cycle3`,
#' `transRecTrip`, `gwespFF`, `gwespFB`, `gwespBF`, `gwespBB`), as RSiena
#' allows ego effects with any effect: ego i's statistic is then
#' `v_i * s_i(x)`, its ego value times its statistic of the other effect, and
#' the contribution of a tie again the product of the contributions (not
#' with missing data in [saom_fit()] yet). Every component must be in the
#' formula as a main effect too, and the network must be directed. The
#' interaction's label joins its components' labels with `:`; interactions
#' follow the main effects in the table (`parameters` given by position
#' still follow the formula).
#'
#' Covariates are found in `covariates`, else among the attributes of the
#' network; a covariate named like the behaviour variable of
#' [saom_behaviour()] uses the current behaviour. Covariates of `egoX`,
#' `altX`, `egoXaltX` and `egoPlusAltX` are centred by their mean; `simX`
#' uses similarities scaled by the covariate's range and centred by their
#' mean over all pairs. A covariate that changes between waves is given as
#' an actors x periods matrix (in [saom_fit()] one column per period, that
#' is waves - 1 columns, the value at the start of each period); every
#' effect of period p reads column p, centred by the mean and scaled by the
#' range over all columns.
#'
#' Dyadic covariates, given in `dyadic`, are read by `X("w")` (a tie i -> j
#' adds w\[i, j\]), `XRecip("w")` (a reciprocated tie i -> j adds w\[i, j\])
#' and `WWX("w")` (a tie i -> j adds the two-paths of the covariate, the sum
#' over h of w\[i, h\] w\[h, j\], of the raw values). As in the RSiena
#' manual, the values of `X` and `XRecip` are centred by their mean over
#' the pairs i != j, missing values (`NA`) are replaced by that mean (count
#' 0 after centring), and the diagonal is ignored. A dyadic covariate that
#' changes between waves is a list of matrices (or an n x n x periods
#' array), one per period; [saom_simulate()] uses the first.
#'
#' @param formula A one-sided formula of effects, such as
#'   `~ density + recip + transTrip`.
#' @param parameters The effects' parameters, one per effect: in formula
#'   order, or named by the effects' labels (such as `egoX.x`) or names (such
#'   as `egoX`, when the formula has it once); zeros when `NULL`. Rate
#'   effects take their parameters by name only (zero when not named).
#' @param covariates Optional named list or data frame of actor covariates
#'   (vectors, or matrices with one column per period).
#' @param dyadic Optional named list of dyadic covariates: n x n matrices,
#'   or for covariates that change, lists of matrices or n x n x periods
#'   arrays, one matrix per period.
#' @return An object of class `velto_saom_effects`: a data frame of the
#'   effects with their engine codes and labels (with interactions, the
#'   positions of their components in `inter1`..`inter3`), with the
#'   parameters, covariates, dyadic covariates and rate effects
#'   (`rate_effects`) as attributes.
#' @references Snijders, T. A. B. (2001). The statistical evaluation of
#'   social network dynamics. Sociological Methodology 31, 361-395.
#' @aliases RateX outRate inRate
#' @examples
#' eff <- saom_effects(~ density + recip + transTrip + cycle3 + inPop,
#'                     parameters = c(-2.5, 2, 0.4, -0.2, 0.05))
#' eff
#' # A rate that depends on a covariate, and an ego-by-dyadic interaction
#' saom_effects(~ density + recip + egoX("x") + egoX("x"):recip + RateX("x"),
#'              covariates = list(x = c(0, 1, 1, 0)), parameters = c(-2, 1, 0, 0.5, RateX.x = 0.5))
#' @export
saom_effects <- function(formula, parameters = NULL, covariates = NULL, dyadic = NULL) {
  saom_effects_table(formula, parameters, covariates, cross = TRUE, dyadic = dyadic)
}

saom_effects_table <- function(formula, parameters, covariates, cross, dyadic = NULL) {
  env <- environment(formula)
  terms <- formula_terms(formula, "formula")
  rate <- rate_effects_table(terms)
  if (!is.null(rate)) terms <- terms[!vapply(terms, is_rate_term, logical(1))]
  if (!length(terms)) stop("'formula' needs at least one network effect besides rate effects", call. = FALSE)
  parsed <- parse_terms_with_interactions(terms, function(term) parse_saom_term(term, env = env, cross = cross))
  table <- parsed$table
  refuse_duplicates(table$label, "effect")
  K <- nrow(table)
  if (!is.null(rate)) {
    split <- split_rate_parameters(rate, parameters)
    rate <- split$rate
    parameters <- split$parameters
  }
  parameters <- if (is.null(parameters)) numeric(K) else
    check_numbers(match_named(parameters, table$label, "parameters", table$name), "parameters", K)
  ordered <- order_interactions(table, parsed$components, parameters)
  table <- ordered$table
  parameters <- ordered$parameters
  if (!is.null(covariates) && (!is.list(covariates) || is.null(names(covariates))))
    stop("'covariates' must be a named list or data frame of actor covariates", call. = FALSE)
  dyadic <- check_dyadic_covariates(dyadic)
  missing <- setdiff(stats::na.omit(table$dyadic), names(dyadic))
  if (length(missing))
    stop(sprintf("the effect %s needs the dyadic covariate '%s' in 'dyadic'",
                 table$label[match(missing[1], table$dyadic)], missing[1]), call. = FALSE)
  structure(table, parameters = stats::setNames(parameters, table$label), covariates = covariates,
            dyadic = dyadic, rate_effects = rate, class = c("velto_saom_effects", "data.frame"))
}

# Dyadic covariates as a named list whose elements are lists of square
# numeric matrices (one per period; one for a constant covariate).
check_dyadic_covariates <- function(dyadic) {
  if (is.null(dyadic)) return(NULL)
  if (!is.list(dyadic) || is.null(names(dyadic)) || any(!nzchar(names(dyadic))))
    stop("'dyadic' must be a named list of dyadic covariates (square matrices)", call. = FALSE)
  stats::setNames(lapply(names(dyadic), function(name) {
    value <- dyadic[[name]]
    mats <- if (is.array(value) && length(dim(value)) == 3) {
      lapply(seq_len(dim(value)[3]), function(p) value[, , p])
    } else if (is.matrix(value)) list(value) else if (is.list(value)) value else list(value)
    n <- NROW(mats[[1]])
    for (p in seq_along(mats)) {
      w <- mats[[p]]
      if (is.logical(w)) storage.mode(w) <- "double"
      if (!is.matrix(w) || !is.numeric(w) || nrow(w) != ncol(w) || nrow(w) != n)
        stop(sprintf("dyadic covariate '%s' must be a square numeric matrix%s, or a list of them of one size",
                     name, if (length(mats) > 1) sprintf(" (period %d is not)", p) else ""), call. = FALSE)
      if (any(is.infinite(w)))
        stop(sprintf("dyadic covariate '%s' has infinite values", name), call. = FALSE)
      mats[[p]] <- w
    }
    mats
  }), names(dyadic))
}

# The matrix of dyadic covariate `name` that the effects of `code` read in
# `period` (the last one when the covariate has fewer): X and XRecip centred
# by the mean of the off-diagonal values over all periods, missing values at
# that mean; WWX the two-paths of the raw values (missing values 0). The
# diagonal is 0.
dyadic_effect_matrix <- function(effects, name, effect, n, period) {
  mats <- attr(effects, "dyadic")[[name]]
  if (nrow(mats[[1]]) != n)
    stop(sprintf("dyadic covariate '%s' is %d x %d but the network has %d actors", name, nrow(mats[[1]]),
                 nrow(mats[[1]]), n), call. = FALSE)
  off <- row(mats[[1]]) != col(mats[[1]])
  w <- mats[[min(period, length(mats))]]
  if (effect == "WWX") {
    w[is.na(w) | !off] <- 0
    w <- w %*% w
  } else {
    center <- mean(unlist(lapply(mats, function(m) m[off])), na.rm = TRUE)
    if (!is.finite(center)) center <- 0
    w <- w - center
    w[is.na(w)] <- 0
  }
  w[!off] <- 0
  unname(w)
}

#' @export
print.velto_saom_effects <- function(x, ...) {
  table <- data.frame(effect = x$label, code = x$code, kind = x$kind, parameter = attr(x, "parameters"),
                      row.names = NULL)
  cat(sprintf("Actor-oriented model with %d network effect%s\n", nrow(table), if (nrow(table) == 1) "" else "s"))
  print(table, row.names = FALSE)
  rate <- saom_rate_effects(x)
  if (!is.null(rate)) {
    cat("Rate effects\n")
    print(data.frame(effect = rate$label, parameter = rate$parameter), row.names = FALSE)
  }
  invisible(x)
}

# Largest span (max - min) of a behaviour's values. The ministeps move a
# behaviour one unit at a time, so a wide span makes the periods' distances
# unreachable within the ministep limit and the centred values of the
# effects so large that every choice probability saturates.
saom_behaviour_span_limit <- 1000L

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
#'   [saom_fit()] an actors x waves matrix, one column per wave. `NA` is a
#'   value not observed: at the first wave it is imputed by the most common
#'   observed value of that wave (the smallest of equally common ones), at
#'   later waves by the value of the wave before, and [saom_fit()] leaves it
#'   out of its targets.
#' @param formula A one-sided formula of behaviour effects. It may hold rate
#'   effects of the behaviour (`RateX("x")`, `outRate`, `inRate`; see
#'   [saom_effects()]): actor i then changes its behaviour at rate
#'   `rate * exp(sum_k gamma_k v_ki)`, v_ki the covariate x (centred) or its
#'   current degree. Their parameters are given in `parameters` by their
#'   labels (such as `RateX.x`), 0 otherwise; [saom_fit()] estimates them
#'   (unconditionally) by the statistic sum over periods and actors of v_ki at
#'   the start of the period times the distance |z_i(end) - z_i(start)| the
#'   actor's behaviour travelled, and names them `<name> rate <label>`.
#' @param parameters The behaviour effects' parameters, in formula order or
#'   named by the effects; zeros when `NULL`.
#' @param rate The behaviour's rate of change.
#' @param min,max The bounds of the behaviour. A behaviour moves one unit per
#'   ministep, so its values must span at most 1000 (`max - min`); recode
#'   finer measures to a few ordered categories.
#' @param name The behaviour's name, by which network effects refer to it.
#' @param covariates Optional named list or data frame of actor covariates
#'   read by `effFrom`: vectors, or for covariates that change, matrices
#'   with one column per period (centred by their mean over all periods;
#'   [saom_fit()] reads column p in period p).
#' @param behaviours Names of other behaviours of the model that `effFrom`
#'   may read instead of a covariate, such as `effFrom("smoke")` in the
#'   formula of "drink" when both behaviours are given to [saom_fit()] as
#'   `behaviour = list(drink, smoke)`. In the simulation ego's choice reads
#'   the other behaviour's current value; the statistic sums ego's value at
#'   the end of a period times the other behaviour's value at its start
#'   (both centred), as the actor-oriented peer's `effFrom` with a dependent
#'   behaviour as its covariate does.
#' @return An object of class `velto_saom_behaviour`.
#' @examples
#' smoke <- c(1, 2, 1, 3, 2, 1)
#' saom_behaviour(smoke, ~ linear + quad + avAlt, parameters = c(-0.2, 0.1, 0.5), rate = 2)
#' @export
saom_behaviour <- function(values, formula = ~ linear + quad, parameters = NULL, rate = 1,
                           min = NULL, max = NULL, name = "behaviour", covariates = NULL, behaviours = NULL) {
  # Missing values (NA) are imputed as at the start of a period and
  # remembered, so that a fit leaves them out of its targets.
  missing <- if (anyNA(values)) is.na(as.matrix(values))
  if (!is.null(missing)) values <- impute_behaviour(values)
  values <- check_integers(values, "values")
  if (!is.character(name) || length(name) != 1 || is.na(name) || !nzchar(name))
    stop("'name' must be one non-empty character string, such as \"drinking\"", call. = FALSE)
  n <- NROW(values)
  if (!is.null(covariates) && (!is.list(covariates) || is.null(names(covariates))))
    stop("'covariates' must be a named list or data frame of actor covariates", call. = FALSE)
  known <- saom_behaviour_effects()
  rate_split <- behaviour_rate_terms(formula, parameters, covariates)
  formula <- rate_split$formula
  parameters <- rate_split$parameters
  terms <- lapply(formula_terms(formula, "formula"), term_parts, arg = "formula")
  names <- vapply(terms, function(t) t$name, character(1))
  unknown <- setdiff(names, names(known))
  if (length(unknown))
    stop(sprintf("unknown behaviour effect '%s'; the effects are %s", unknown[1],
                 paste(names(known), collapse = ", ")), call. = FALSE)
  L <- length(names)
  labels <- names
  columns <- rep(list(matrix(0, n, 1)), L)  # per effect, its centred covariate by period
  imputed <- NULL  # the covariates whose missing values were imputed
  if (!is.null(behaviours) && (!is.character(behaviours) || anyNA(behaviours) || name %in% behaviours))
    stop("'behaviours' must name other behaviours of the model (character), not this one", call. = FALSE)
  from <- rep(NA_character_, L)  # the other behaviour an effFrom reads
  for (l in seq_len(L)) {
    args <- terms[[l]]$args
    if (names[l] %in% attr(known, "covariate")) {
      if (length(args) != 1)
        stop(sprintf("%s() needs the name of an actor covariate, such as %s(\"x\")", names[l], names[l]),
             call. = FALSE)
      covariate <- attribute_name(args[[1]], names[l])
      if (names[l] == "effFrom" && covariate %in% behaviours) {
        from[l] <- covariate
        labels[l] <- paste0(names[l], ".", covariate)
        next
      }
      if (is.null(covariates[[covariate]]))
        stop(sprintf("%s(\"%s\") needs the actor covariate '%s' in 'covariates'", names[l], covariate, covariate),
             call. = FALSE)
      # Missing values are imputed by the mean, as for network covariates.
      if (!covariate %in% imputed$covariate)
        imputed <- rbind(imputed, covariate_imputations(covariates[covariate]))
      x <- saom_actor_covariate(covariate, NULL, n, impute_covariates(covariates[covariate]))
      columns[[l]] <- x - mean(x)
      labels[l] <- paste0(names[l], ".", covariate)
    } else if (length(args) > 0) {
      stop(sprintf("too many arguments for %s()", names[l]), call. = FALSE)
    }
  }
  parameters <- if (is.null(parameters)) numeric(L) else
    check_numbers(match_named(parameters, labels, "parameters", short = names), "parameters", L)
  # The covariate values of each period (L x n), centred by their mean over
  # all periods; `cov` holds those of the first.
  P <- max(1L, vapply(columns, ncol, integer(1)))
  cov_periods <- lapply(seq_len(P), function(p)
    matrix(vapply(columns, function(x) x[, min(p, ncol(x))], numeric(n)), L, n, byrow = TRUE))
  cov <- cov_periods[[1]]
  low <- if (is.null(min)) base::min(values) else check_integers(check_number(min, "min"), "min")
  high <- if (is.null(max)) base::max(values) else check_integers(check_number(max, "max"), "max")
  if (low > high) stop("'min' must not exceed 'max'", call. = FALSE)
  if (as.double(high) - low > saom_behaviour_span_limit)
    stop(sprintf(paste("behaviour values must be a small range of integers: from %s to %s is a span of %s, more",
                       "than %d; a behaviour moves one unit per ministep, so recode it to a few ordered",
                       "categories (such as 1, 2, 3)"),
                 format(low, scientific = FALSE), format(high, scientific = FALSE),
                 format(as.double(high) - low, scientific = FALSE), saom_behaviour_span_limit), call. = FALSE)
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
                 sim_mean = sim_mean, name = name, cov = cov,
                 cov_periods = if (P > 1) cov_periods, covariates = covariates, missing = missing,
                 imputed = imputed, rate_effects = rate_split$rate, from = if (any(!is.na(from))) from),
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
saom_effect_arrays <- function(effects, net, n, behaviour = NULL, period = 1L) {
  K <- nrow(effects)
  cov <- matrix(0, K, n)
  table <- matrix(0, K, n + 1)
  param <- numeric(K)
  param2 <- numeric(K)
  on_behaviour <- integer(K)
  dyad_index <- rep(-1L, K)
  dyad <- list()
  covariates <- attr(effects, "covariates")
  network_effects <- saom_network_effects()
  info <- network_effects[match(effects$name, network_effects$name), ]
  for (k in seq_len(K)) {
    code <- effects$code[k]
    if (code == saom_interaction_code) next
    if (is_cross_code(code)) {
      param[k] <- effects$param[k]
      next
    }
    if (!is.na(effects$dyadic[k])) {
      dyad[[length(dyad) + 1L]] <- dyadic_effect_matrix(effects, effects$dyadic[k], effects$name[k], n, period)
      dyad_index[k] <- length(dyad) - 1L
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
      all_values <- if (effects$name[k] == "sameX" && !is.matrix(covariates[[name]]))
        matrix(category_or_number(name, net, n, covariates)) else saom_actor_covariate(name, net, n, covariates)
      values <- all_values[, min(period, ncol(all_values))]
      range <- diff(base::range(all_values))
      if (code %in% c(10L, 11L, 21L, 25L)) values <- values - mean(all_values)
      cov[k, ] <- values
    }
    if (code == 12L) {
      scale <- if (range > 0) 1 / range else 0
      columns <- if (on_behaviour[k]) matrix(values) else all_values
      param[k] <- scale
      param2[k] <- if (n > 1) mean(apply(columns, 2, function(v) (sum(1 - abs(outer(v, v, "-")) * scale) - n) /
                                           (n * (n - 1)))) else 0
    }
  }
  list(cov = cov, table = table, param = param, param2 = param2, on_behaviour = on_behaviour,
       dyad_index = dyad_index, dyad = dyad, inter = interaction_indices(effects))
}

# An actor covariate as an n x periods matrix (one column when constant).
saom_actor_covariate <- function(name, net, n, covariates) {
  value <- covariates[[name]]
  if (!is.matrix(value) || is.null(value)) return(matrix(node_attribute(name, net, n, covariates,
                                                                        nodes_arg = "covariates")))
  if (nrow(value) != n)
    stop(sprintf("covariate '%s' has %d rows (actors) but the network has %d actors", name, nrow(value), n),
         call. = FALSE)
  vapply(seq_len(ncol(value)), function(p) node_values(value[, p], n, sprintf("covariate '%s'", name)),
         numeric(n))
}

# Whether effect codes are cross-network codes (the others are network codes).
is_cross_code <- function(code) code >= 33L & code <= 37L

# The engine's extension argument for dyadic covariates and behaviour
# covariates (NULL for the classic simulation when neither is used).
period_extension <- function(arrays, behaviour_cov) {
  if (length(arrays$dyad) == 0 && is.null(arrays$inter)) return(behaviour_cov)
  c(list(behavior_cov = behaviour_cov),
    if (length(arrays$dyad)) list(dyad_cov = unlist(lapply(arrays$dyad, function(w) as.vector(t(w)))),
                                  n_dyadic = length(arrays$dyad)),
    arrays$inter)
}

# Statistics of the dyadic effects of `rows`: the sums of the covariate over
# the ties (X, WWX) or the reciprocated ties (XRecip), each pair once in an
# undirected network.
dyadic_effect_stats <- function(m, effects, arrays, rows) {
  out <- numeric(length(rows))
  for (r in seq_along(rows)) {
    k <- rows[r]
    if (arrays$dyad_index[k] < 0) next
    w <- arrays$dyad[[arrays$dyad_index[k] + 1L]]
    ties <- m != 0
    diag(ties) <- FALSE
    if (effects$code[k] == 38L) ties <- ties & t(ties)
    out[r] <- sum(w[ties])
  }
  out
}

# Effects defined for one kind of network only: reciprocity and the effects
# built on it, and directed three-cycles, need directed ties; triangles need
# undirected ones.
saom_directed_only <- c("recip", "reciprocity", "transRecTrip", "cycle3", "reciAct", "XRecip")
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
#' @param start `NULL`, or the network at the start of the period that ends
#'   with `net`, which creation and endowment effects need: their statistics
#'   sum what the ties created since `start` (creation) or kept from it
#'   (endowment) contribute to ego's statistic of the effect in `start`, as
#'   [saom_fit()] compares them.
#' @return A named double vector, one statistic per effect.
#' @examples
#' data(coleman)
#' saom_stats(coleman$fall, saom_effects(~ density + recip + transTrip + cycle3 + inPop))
#' saom_stats(coleman$spring, saom_effects(~ recip + recip(kind = "endowment")), start = coleman$fall)
#' @export
saom_stats <- function(net, effects, behaviour = NULL, directed = NULL, start = NULL) {
  check_effects(effects)
  m <- network_matrix(net, "net")
  directed <- network_directed(net, m, directed)
  check_effects_directedness(effects, directed)
  arrays <- saom_effect_arrays(effects, net, nrow(m), behaviour)
  stats <- effect_stats(m, effects, arrays, behaviour, directed)
  kinds <- effects$kind != "evaluation"
  if (any(kinds)) {
    check_fitted_kinds(effects, behaviour)
    if (is.null(start))
      stop(sprintf("the %s effect %s compares two networks: give the network at the start of the period as 'start'",
                   effects$kind[kinds][1], effects$label[kinds][1]), call. = FALSE)
    m0 <- network_matrix(start, "start")
    if (!identical(dim(m0), dim(m)))
      stop(sprintf("'start' must have %d actors like 'net'; it has %d", nrow(m), nrow(m0)), call. = FALSE)
    stats[kinds] <- tie_change_stats(m0, m, effects, arrays)[kinds]
  }
  stats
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
  inter <- effects$code[rows] == saom_interaction_code
  if (any(inter)) {
    check_interactions(effects, directed, arrays$on_behaviour)
    stats[inter] <- interaction_stats(m, effects, arrays, directed)[match(rows[inter],
                                                                           which(effects$code == saom_interaction_code))]
  }
  dyadic <- arrays$dyad_index[rows] >= 0
  if (any(dyadic)) {
    if (!directed) m[lower.tri(m)] <- 0L
    stats[dyadic] <- dyadic_effect_stats(m, effects, arrays, rows[dyadic])
  }
  stats::setNames(stats, effects$label[rows])
}

check_effects <- function(effects, arg = "effects") {
  if (!inherits(effects, "velto_saom_effects"))
    stop(sprintf("'%s' must be made by saom_effects()", arg), call. = FALSE)
  if (any(is_cross_code(effects$code)))
    stop("cross-network effects are available only in saom_coevolve()", call. = FALSE)
}
