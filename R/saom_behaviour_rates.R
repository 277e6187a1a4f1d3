# Rate effects together with a co-evolving behaviour.
#
# Actor i changes its ties at rate rho * exp(sum_k alpha_k v_ki) (the rate
# effects of saom_effects()) and its behaviour at rate
# rho_b * exp(sum_k gamma_k w_ki) (the rate effects written in the formula of
# saom_behaviour(), such as ~ linear + quad + RateX("x")), w_ki an actor
# covariate centred by its mean over all periods, or the actor's current
# out- or in-degree. The next ministep follows the sum of all these rates,
# is a behaviour ministep with the behaviour's share of it, and its actor is
# drawn in proportion to its rate of that variable (Snijders, Steglich and
# Schweinberger 2007, section 3; Snijders 2001, section 4). In the method of
# moments, a behaviour rate effect is fitted by the statistic
#   sum over periods m, actors i of w_ki(t_m) * |z_i(t_{m+1}) - z_i(t_m)|,
# the covariate (or the degree at the start of the period) times the
# distance the actor's behaviour travelled in the period (the RSiena
# manual's statistic of behaviour rate effects), and a network rate effect
# by its statistic as without a behaviour.

# The behaviour formula without its rate terms, the rate effects (NULL when
# there are none, else a table as rate_effects_table() makes it) and the
# behaviour effects' parameters without those given for the rate effects.
behaviour_rate_terms <- function(formula, parameters, covariates) {
  none <- list(formula = formula, rate = NULL, parameters = parameters)
  if (!inherits(formula, "formula") || length(formula) != 2) return(none)
  terms <- formula_terms(formula, "formula")
  rate <- rate_effects_table(terms)
  if (is.null(rate)) return(none)
  kept <- terms[!vapply(terms, is_rate_term, logical(1))]
  if (!length(kept))
    stop("the behaviour formula needs behaviour effects besides its rate effects, such as ~ linear + RateX(\"x\")",
         call. = FALSE)
  for (name in stats::na.omit(rate$covariate))
    if (is.null(covariates[[name]]))
      stop(sprintf("the behaviour rate effect RateX(\"%s\") needs the actor covariate '%s' in 'covariates'", name,
                   name), call. = FALSE)
  split <- split_rate_parameters(rate, parameters)
  rhs <- Reduce(function(a, b) call("+", a, b), kept)
  list(formula = stats::as.formula(call("~", rhs), env = environment(formula)), rate = split$rate,
       parameters = split$parameters)
}

# The rate effects of a model: those of the network (target 0, named
# "rate <label>") then those of the behaviour (target 1, named
# "<behaviour> rate <label>"), each with the covariates it reads; NULL when
# there are none.
model_rate_effects <- function(effects, behaviour) {
  network <- saom_rate_effects(effects)
  own <- if (!is.null(behaviour)) behaviour$rate_effects
  if (is.null(network) && is.null(own)) return(NULL)
  if (!is.null(network)) {
    network$target <- 0L
    network$parameter_name <- paste("rate", network$label)
  }
  if (!is.null(own)) {
    own$target <- 1L
    own$parameter_name <- paste(behaviour$name, "rate", own$label)
  }
  rate <- rbind(network, own)
  attr(rate, "covariates") <- list(attr(effects, "covariates"), if (!is.null(behaviour)) behaviour$covariates)
  rate
}

# The actor values of the rate effects of a model in one period
# (rate_effect_period() for the network's and the behaviour's rows, each
# with its own covariates) and the targets the engine reads.
model_rate_period <- function(rate, m, period) {
  covariates <- attr(rate, "covariates")
  parts <- lapply(0:1, function(target) {
    rows <- rate$target == target
    if (any(rows)) rate_effect_period(rate[rows, , drop = FALSE], m, covariates[[target + 1L]], period)
  })
  parts <- Filter(Negate(is.null), parts)
  out <- list(type = unlist(lapply(parts, `[[`, "type")), cov = do.call(rbind, lapply(parts, `[[`, "cov")),
              values = do.call(rbind, lapply(parts, `[[`, "values")))
  if (any(rate$target == 1L)) out$target <- as.integer(rate$target)
  out
}

# Observed statistics of the rate effects in one period: the network's as
# rate_effect_targets(), the behaviour's the actor values times the counted
# behaviour changes |z_end - z_start|.
model_rate_targets <- function(rate, period, start, end, z_start = NULL, z_end = NULL, counted = NULL) {
  moves <- rowSums(start != end)
  out <- drop(period$values %*% moves)
  behaviour <- rate$target == 1L
  if (any(behaviour)) {
    if (is.null(counted)) counted <- rep(1, length(z_start))
    out[behaviour] <- drop(period$values[behaviour, , drop = FALSE] %*% (counted * abs(z_end - z_start)))
  }
  out
}
