# A two-mode network (actors x activities) fitted alone together with a
# behaviour of the actors. The network lives on the actors and activities
# (see twomode_alone()); the behaviour is padded with the activities, whose
# values are held as missing at every wave: they never count in the
# behaviour's distance, keep their value at the end of every period in the
# statistics, and are left out of the behaviour statistics, which sum over
# the actors only. The behaviour is centred and scaled over the actors.
#
# A behaviour effect may read the actor's own value, covariates and
# memberships (`outdeg`: the number of activities); the network may read the
# behaviour as an actor covariate (`egoX`). Effects that compare an actor
# with its alters have no meaning when the alters are activities.

twomode_behaviour_effects <- c("linear", "quad", "outdeg", "effFrom")

# The behaviour padded to the n + m nodes, checked for what a two-mode
# network supports.
twomode_padded_behaviour <- function(behaviour, effects, n, m) {
  if (!inherits(behaviour, "velto_saom_behaviour"))
    stop("'behaviour' must be made by saom_behaviour() (one behaviour) with a two-mode network", call. = FALSE)
  known <- saom_behaviour_effects()
  names <- names(known)[match(behaviour$codes, known)]
  bad <- behaviour$effects[!names %in% twomode_behaviour_effects]
  if (length(bad))
    stop(sprintf(paste("the behaviour effect %s compares an actor with its alters, which are activities in a",
                       "two-mode network; it may use %s"), bad[1], paste(twomode_behaviour_effects, collapse = ", ")),
         call. = FALSE)
  if (!is.null(behaviour$rate_effects))
    stop("rate effects of a behaviour are not available with a two-mode network yet", call. = FALSE)
  reads <- which(effects$covariate %in% behaviour$name)
  wrong <- reads[effects$name[reads] != "egoX"]
  if (length(wrong))
    stop(sprintf("the effect %s of a two-mode network may read the behaviour '%s' only as egoX(\"%s\")",
                 effects$label[wrong[1]], behaviour$name, behaviour$name), call. = FALSE)
  z <- behaviour$values
  if (!is.matrix(z) || nrow(z) != n)
    stop(sprintf("'behaviour' values must be a matrix of %d actors x waves (one column per wave)", n), call. = FALSE)
  if (!is.null(behaviour$missing) && any(behaviour$missing))
    stop("a behaviour with missing values is not available with a two-mode network yet", call. = FALSE)
  M <- ncol(z)
  padded <- behaviour
  padded$values <- rbind(z, matrix(behaviour$min, m, M))
  padded$missing <- rbind(matrix(FALSE, n, M), matrix(TRUE, m, M))
  pad <- function(x) cbind(x, matrix(0, nrow(x), m))
  padded$cov <- pad(behaviour$cov)
  if (!is.null(behaviour$cov_periods)) padded$cov_periods <- lapply(behaviour$cov_periods, pad)
  padded$scale_rows <- seq_len(n)
  padded
}

# The fit's model with the activities left out of the behaviour statistics.
twomode_behaviour_model <- function(model, behaviour, n, m) {
  present <- c(rep(1L, n), rep(0L, m))
  slot <- period_slot[["extension"]]
  z <- behaviour$values
  targets <- 0
  for (p in seq_along(model$periods)) {
    period <- model$periods[[p]]
    period$args[[slot]]$behavior_present <- present
    b <- period$behaviour
    targets <- targets + .Call(routine("velto_behavior_stats_cov_"), as.integer(z[, p + 1]), n + m, 1L,
                               length(b$codes), b$codes, row_major(period$net), present, b$center, b$range,
                               b$sim_mean, as.vector(t(b$cov)))
    model$periods[[p]] <- period
  }
  model$targets[model$layout$b_effects] <- targets
  model$engine <- prepare_fit_engine(model$periods, model$layout, length(model$names), model$conditional,
                                     model$run_limits)
  model
}
