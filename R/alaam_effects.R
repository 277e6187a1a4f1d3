# ALAAM effects chosen by a formula: the catalogue, the model they make, its
# statistics and its Gibbs simulator on the engine.

# ---- Catalogue -----------------------------------------------------------------

# Engine code of each effect, whether it takes a covariate, and whether it
# exists only on directed networks. The statistic of each is documented in
# alaam_stats().
alaam_effect_catalogue <- data.frame(
  name = c("density", "egoX", "alterX", "egoXalterX", "activity", "contagion", "indirect", "closed_contagion",
           "sender", "receiver", "recip_contagion"),
  code = c(0:2, 10L, 3:9),
  covariate = c(FALSE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE),
  directed_only = c(rep(FALSE, 8), rep(TRUE, 3)),
  stringsAsFactors = FALSE)

# Effects that do not exist as a statistic of their own, with the reason.
alaam_effect_refused <- c(
  in_contagion = paste("on directed networks a tie between two adopters counts once whatever its",
                       "direction, so in- and out-contagion are both the 'contagion' statistic;",
                       "use 'contagion', and 'recip_contagion' for reciprocated ties"),
  out_contagion = paste("on directed networks a tie between two adopters counts once whatever its",
                        "direction, so in- and out-contagion are both the 'contagion' statistic;",
                        "use 'contagion', and 'recip_contagion' for reciprocated ties"))

alaam_effects_list <- function(directed) {
  cat <- alaam_effect_catalogue
  if (!directed) cat <- cat[!cat$directed_only, ]
  paste(ifelse(cat$covariate, paste0(cat$name, "(x)"), cat$name), collapse = ", ")
}

# The effects of a formula such as ~ density + contagion + egoX(age), with
# the covariates (an n x p matrix with column names) they read. Returns the
# engine codes, an n x K matrix of the effects' covariates (0 where unused)
# and the names of the parameters.
alaam_effects_model <- function(effects, x, directed, n) {
  if (!inherits(effects, "formula") || length(effects) != 2)
    stop("'effects' must be a one-sided formula such as ~ density + contagion + egoX(age)", call. = FALSE)
  terms <- formula_terms(effects, "effects")
  codes <- integer()
  columns <- list()
  names <- character()
  for (term in terms) {
    name <- if (is.call(term)) as.character(term[[1]]) else as.character(term)
    row <- match(name, alaam_effect_catalogue$name)
    if (name %in% names(alaam_effect_refused))
      stop(sprintf("'effects': %s is not an effect: %s", name, alaam_effect_refused[[name]]), call. = FALSE)
    if (is.na(row))
      stop(sprintf("'effects': unknown effect '%s'; the effects are: %s", deparse(term),
                   alaam_effects_list(directed)), call. = FALSE)
    spec <- alaam_effect_catalogue[row, ]
    if (spec$directed_only && !directed)
      stop(sprintf("'effects': '%s' applies only to directed networks; the effects of an undirected network are: %s",
                   name, alaam_effects_list(FALSE)), call. = FALSE)
    column <- numeric(n)
    label <- name
    if (spec$covariate) {
      covariate <- effect_covariate_name(term, name)
      if (!covariate %in% colnames(x))
        stop(sprintf("'effects': %s(%s) names no column of 'covariates' (columns: %s)", name, covariate,
                     if (ncol(x)) paste(colnames(x), collapse = ", ") else "none"), call. = FALSE)
      column <- x[, covariate]
      label <- paste0(name, ".", covariate)
    } else if (is.call(term)) {
      stop(sprintf("'effects': '%s' takes no argument; write %s", deparse(term), name), call. = FALSE)
    }
    if (label %in% names)
      stop(sprintf("'effects' has '%s' twice", label), call. = FALSE)
    codes <- c(codes, spec$code)
    columns[[length(columns) + 1]] <- as.double(column)
    names <- c(names, label)
  }
  list(codes = codes, covariates = matrix(unlist(columns), n, length(codes)), names = names)
}

# The covariate of egoX(age) or egoX("age").
effect_covariate_name <- function(term, name) {
  if (!is.call(term) || length(term) != 2 || !(is.name(term[[2]]) || is.character(term[[2]])))
    stop(sprintf("'effects': %s needs one covariate, as in %s(age) or %s(\"age\")", name, name, name),
         call. = FALSE)
  as.character(term[[2]])
}

# The default model as effects: density, contagion and one ego effect per
# covariate, named as alaam_fit() names them.
alaam_default_effects <- function(x, n) {
  list(codes = c(0L, 4L, rep(1L, ncol(x))), covariates = cbind(0, 0, x),
       names = c("density", "contagion", colnames(x)))
}

# ---- Model and simulator -------------------------------------------------------

# The engine's arguments of a model: the ties, n, directedness, codes,
# covariates.
alaam_engine_model <- function(model) {
  list(alaam_ties(model$network), model$n, as.integer(model$directed), model$codes,
       as.vector(model$effect_covariates))
}

# Statistics and change statistics (n x K) of the outcome y.
alaam_effect_stats <- function(model, y) {
  res <- do.call(.Call, c(list(routine("velto_alaam_model_stats_")), alaam_engine_model(model), list(as.integer(y))))
  change <- matrix(res$change, model$n, length(model$codes), byrow = TRUE,
                   dimnames = list(NULL, model$names))
  list(stats = stats::setNames(res$stats, model$names), change = change)
}

# A model with chosen effects, with the fields the fitter's phases read. `y`
# may hold NA (unobserved outcomes): `missing` marks them and `y` holds 0
# there as the first imputation; the observed statistics are then those of
# that imputation.
alaam_effect_model <- function(g, y, x, effects) {
  missing <- is.na(y)
  y[missing] <- 0L
  model <- list(network = g, n = g$n, directed = g$directed, x = x, p = ncol(x), y = as.integer(y),
                names = effects$names, codes = as.integer(effects$codes),
                effect_covariates = effects$covariates, missing = missing, ties = alaam_tie_count(g))
  model$observed <- alaam_effect_stats(model, model$y)$stats
  model
}

# A simulator of the effects model with the signature of alaam_simulator():
# simulate(theta, starts, burnin, interval, samples, free = NULL), where
# `free` marks the only actors to update (conditional simulation).
alaam_effect_simulator <- function(model, seed) {
  calls <- 0
  function(theta, starts, burnin, interval, samples, free = NULL) {
    calls <<- calls + 1
    alaam_effect_draws(model, theta, starts, burnin, interval, samples, call_seed(seed, calls), free)
  }
}

alaam_effect_draws <- function(model, theta, starts, burnin, interval, samples, seed, free = NULL) {
  chains <- nrow(starts)
  res <- do.call(.Call, c(list(routine("velto_alaam_model_sample_")), alaam_engine_model(model),
                          list(as.double(theta), as.integer(t(starts)), as.integer(free %||% integer()), chains,
                               seed, as.integer(burnin), as.integer(interval), as.integer(samples))))
  stats <- matrix(res$stats, chains * samples, length(model$names), byrow = TRUE,
                  dimnames = list(NULL, model$names))
  list(outcomes = matrix(res$y_ends, chains, model$n, byrow = TRUE), stats = stats)
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# Starting values: the logistic regression of the observed outcomes on the
# effects whose change statistics are fixed actor values, 0 for the others.
alaam_effect_start <- function(model) {
  change <- alaam_effect_stats(model, model$y)$change
  actor <- !model$codes %in% c(4L, 5L, 6L, 9L)
  observed <- !model$missing
  design <- change[observed, actor, drop = FALSE]
  if (qr(design)$rank < ncol(design))
    stop(sprintf("'effects': the actor effects %s are collinear (one is a linear combination of the others), ",
                 paste(model$names[actor], collapse = ", ")),
         "so they have no separate estimates", call. = FALSE)
  fit <- suppressWarnings(stats::glm.fit(design, model$y[observed], family = stats::binomial()))
  fitted <- fit$fitted.values
  if (any(fitted < 1e-8 | fitted > 1 - 1e-8) || any(!is.finite(fit$coefficients)))
    stop("the ALAAM estimates do not exist: the actor effects separate adopters from non-adopters ",
         "(the logistic regression without the network effects predicts some outcomes with probability 0 or 1)",
         call. = FALSE)
  theta <- numeric(length(model$codes))
  theta[actor] <- fit$coefficients
  stats::setNames(theta, model$names)
}

# Outcomes that cannot give estimates whatever the effects.
alaam_effect_estimable <- function(model) {
  y <- model$y[!model$missing]
  none <- function(why) stop(sprintf("the ALAAM estimates do not exist: %s", why), call. = FALSE)
  if (length(y) == 0) none("no outcome is observed")
  if (all(y == 0)) none("no actor has the outcome ('outcome' is all 0), so the density estimate is -Inf")
  if (all(y == 1)) none("every actor has the outcome ('outcome' is all 1), so the density estimate is +Inf")
  if (model$ties == 0 && any(model$codes %in% c(3L, 4L, 5L, 6L, 7L, 8L, 9L, 10L)))
    none("'net' has no ties, so the network effects are not identified")
}

# ---- Statistics ----------------------------------------------------------------

#' Statistics of an ALAAM
#'
#' The sufficient statistics of the effects of an auto-logistic actor
#' attribute model for an observed outcome, and optionally each actor's
#' change statistics (the statistics with the actor's outcome 1 minus those
#' with it 0, the other outcomes as observed). With y the outcome and A the
#' ties (self-ties ignored), the effects and their statistics are:
#' - `density`: sum_i y_i;
#' - `egoX(x)`: sum_i y_i x_i;
#' - `alterX(x)`: sum_i y_i sum_j A_ij x_j (the out-neighbours' values when
#'   directed);
#' - `activity`: sum_i y_i times the degree of i (the out-degree when
#'   directed);
#' - `contagion`: ties between two adopters (each ordered tie once when
#'   directed);
#' - `indirect`: two-paths i - j - k (i and k distinct) whose ends both
#'   adopt, whatever the outcome of the middle actor j; when directed the
#'   paths i -> j -> k; each path counts once (Daraganova and Robins 2013);
#' - `closed_contagion`: triangles of three adopters; when directed,
#'   transitive triads i -> j, j -> k, i -> k of three adopters;
#' - `egoXalterX(x)`: sum_i y_i x_i sum_j A_ij x_j, the interaction of the
#'   adopter's own covariate with its (out-)neighbours' sum of it (the
#'   ego-by-partner attribute interaction of Daraganova and Robins 2013);
#' - directed only: `sender` (sum_i y_i times the out-degree of i),
#'   `receiver` (... the in-degree) and `recip_contagion` (reciprocated pairs
#'   of adopters).
#'
#' In- and out-contagion do not exist apart: a tie between two adopters is
#' counted once whatever its direction, so both equal `contagion`.
#'
#' @inheritParams alaam_fit
#' @param effects A one-sided formula of effects, such as
#'   `~ density + contagion + egoX(age) + alterX(age)`; covariate effects name
#'   a column of `covariates`.
#' @param change Whether to return the change statistics too.
#' @return A named vector of statistics, or with `change = TRUE` a list with
#'   `stats` and `change` (an actors x effects matrix).
#' @references
#' Daraganova, G. and Robins, G. (2013). Autologistic actor attribute models.
#' In Lusher, D., Koskinen, J. and Robins, G. (eds.), Exponential Random Graph
#' Models for Social Networks, 102-114. Cambridge University Press.
#' @examples
#' data(florentine_marriage)
#' rich <- as.integer(attr(florentine_marriage, "wealth") >= 40)
#' alaam_stats(florentine_marriage, rich,
#'             ~ density + contagion + indirect + closed_contagion + activity +
#'               alterX(wealth),
#'             covariates = cbind(wealth = attr(florentine_marriage, "wealth")))
#' @export
alaam_stats <- function(net, outcome, effects = ~ density + contagion, covariates = NULL, directed = NULL,
                        change = FALSE) {
  g <- alaam_network(net, directed)
  n <- g$n
  y <- outcome_vector(outcome, n, "outcome")
  x <- covariate_matrix(covariates, n)
  model <- alaam_effect_model(g, y, x, alaam_effects_model(effects, x, g$directed, n))
  if (!check_flag(change, "change")) return(model$observed)
  res <- alaam_effect_stats(model, model$y)
  rownames(res$change) <- g$names
  res
}
