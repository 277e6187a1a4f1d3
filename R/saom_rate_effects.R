# Rate effects of actor-oriented models: rates of change that depend on an
# actor covariate or on the actor's degree.
#
# With rate effects, actor i changes its ties at rate
#   lambda_i = rho_m * exp(sum_k alpha_k v_ki),
# where rho_m is the rate of period m and v_ki is the covariate (centred by
# its mean over all periods) or the current out- or in-degree. The acting
# actor is drawn in proportion to its rate and the waiting time follows the
# total rate (Snijders 2001, section 4). In the method of moments, rate
# effect k is fitted by the statistic
#   sum over periods m, actors i of v_ki(t_m) * sum_j |x_ij(t_{m+1}) - x_ij(t_m)|,
# the covariate (or the degree at the start of the period, t_m) times the
# number of tie variables the actor changed in the period (Snijders 2001,
# section 6; the RSiena manual's statistics of RateX, outRate and inRate).

# Rate effects: name and engine type (velto_saom_rate_effect_type).
saom_rate_effect_types <- c(RateX = 0L, outRate = 1L, inRate = 2L)

is_rate_term <- function(term) {
  parts <- tryCatch(term_parts(term, "formula"), error = function(e) NULL)
  !is.null(parts) && parts$name %in% names(saom_rate_effect_types)
}

# One rate-effect term as a row: name, engine type, covariate and label.
parse_rate_term <- function(term) {
  parts <- term_parts(term, "formula")
  name <- parts$name
  covariate <- NA_character_
  if (name == "RateX") {
    if (length(parts$args) != 1)
      stop("RateX() needs the name of an actor covariate, such as RateX(\"x\")", call. = FALSE)
    covariate <- attribute_name(parts$args[[1]], name)
  } else if (length(parts$args) > 0) {
    stop(sprintf("%s takes no arguments", name), call. = FALSE)
  }
  data.frame(name = name, type = saom_rate_effect_types[[name]], covariate = covariate,
             label = if (is.na(covariate)) name else paste0(name, ".", covariate), stringsAsFactors = FALSE)
}

# The rate effects of a formula's terms (NULL when there are none).
rate_effects_table <- function(terms) {
  rate <- vapply(terms, is_rate_term, logical(1))
  if (!any(rate)) return(NULL)
  table <- do.call(rbind, lapply(terms[rate], parse_rate_term))
  refuse_duplicates(table$label, "rate effect")
  table
}

# The rate effects' parameters, given by label (or by name when unique) in
# the `parameters` of saom_effects(), taken out of the network effects'
# parameters; 0 when not given.
split_rate_parameters <- function(rate, parameters) {
  rate$parameter <- 0
  given <- names(parameters)
  if (is.null(given)) return(list(rate = rate, parameters = parameters))
  at <- match(given, rate$label)
  once <- rate$name[!rate$name %in% rate$name[duplicated(rate$name)]]
  by_name <- is.na(at) & given %in% once
  at[by_name] <- match(given[by_name], rate$name)
  rate$parameter[at[!is.na(at)]] <- check_numbers(unname(parameters[!is.na(at)]), "parameters", sum(!is.na(at)))
  parameters <- parameters[is.na(at)]
  # What is left unnamed gives the network effects' parameters by position.
  if (all(!nzchar(names(parameters)))) parameters <- unname(parameters)
  list(rate = rate, parameters = if (length(parameters)) parameters)
}

# The rate effects of an effects table (NULL when there are none).
saom_rate_effects <- function(effects) attr(effects, "rate_effects")

# Names of the rate effects' parameters in a fit.
rate_effect_names <- function(rate) {
  if (!is.null(rate$parameter_name)) rate$parameter_name else paste("rate", rate$label)
}

# The rate effects checked against the rest of the model: unconditional
# estimation.
check_rate_effects <- function(rate, conditional, behaviour) {
  if (is.null(rate)) return(invisible())
  if (conditional)
    stop(sprintf(paste("the rate effect %s needs unconditional estimation: use saom_fit(..., conditional =",
                       "FALSE)"), rate$label[1]), call. = FALSE)
}

# Per period, what the engine reads for the rate effects: their types, the
# covariate rows (M x n; zeros for degree effects) and the actor values of
# their statistics (M x n: the covariate, or the degree in the network `m`
# at the start of the period).
rate_effect_period <- function(rate, m, covariates, period) {
  n <- nrow(m)
  M <- nrow(rate)
  cov <- matrix(0, M, n)
  values <- matrix(0, M, n)
  for (k in seq_len(M)) {
    if (rate$type[k] == 0L) {
      x <- covariates[[rate$covariate[k]]]
      if (is.null(x))
        stop(sprintf("the rate effect %s needs the actor covariate '%s' in 'covariates' of saom_effects()",
                     rate$label[k], rate$covariate[k]), call. = FALSE)
      all_values <- saom_actor_covariate(rate$covariate[k], NULL, n, covariates)
      cov[k, ] <- all_values[, min(period, ncol(all_values))] - mean(all_values)
      values[k, ] <- cov[k, ]
    } else {
      values[k, ] <- if (rate$type[k] == 1L) rowSums(m) else colSums(m)
    }
  }
  list(type = as.integer(rate$type), cov = cov, values = values)
}

# The observed statistics of the rate effects in one period from `start` to
# `end`: sum_i v_i * (tie variables of i that changed).
rate_effect_targets <- function(period, start, end) {
  drop(period$values %*% rowSums(start != end))
}

# The extension list of the period simulation with the rate effects added.
with_rate_extension <- function(extension, period, alpha) {
  if (!is.list(extension)) extension <- list(behavior_cov = extension)
  c(extension, list(rate_type = period$type, rate_cov = as.vector(t(period$cov)), rate_theta = as.double(alpha),
                    rate_values = as.vector(t(period$values)), rate_target = period$target))
}
