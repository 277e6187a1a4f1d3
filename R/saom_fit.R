# Method-of-moments estimation of actor-oriented models over several waves by
# stochastic approximation (three-phase Robbins-Monro algorithm).

#' Fit an actor-oriented model to panel data
#'
#' Estimates a stochastic actor-oriented model for a network observed at M
#' waves (M - 1 periods, each with its own rate of change), alone or together
#' with one co-evolving behaviour, by the method of moments: the parameters
#' are chosen so that the expected statistics of networks (and behaviour)
#' simulated from the observed start of every period equal the observed
#' statistics at its end. The moment equations are solved by the three-phase
#' stochastic approximation algorithm of Snijders (2001): phase 1 estimates
#' the derivative matrix of the expected statistics, phase 2 runs
#' Robbins-Monro updates in sub-phases with decreasing gain (the estimate is
#' the average of each sub-phase), phase 3 simulates at the estimate to
#' check convergence and to obtain the covariance of the statistics, from
#' which standard errors follow by the delta method.
#'
#' The derivative matrix comes by default from the scores that every run
#' returns (the score-function method of Schweinberger and Snijders 2007);
#' `derivative = "finite"` uses finite differences with common random
#' numbers instead. A network alone is fitted by default conditionally on the
#' observed distance of each period (every run stops when it has changed as
#' many tie variables as observed; the rate of a period is then the expected
#' time that takes); with a behaviour the estimation is unconditional (the
#' statistic of a rate is the distance its variable travels in one period),
#' as in Snijders, Steglich and Schweinberger (2007).
#'
#' Statistics of network effects are summed over the periods, those of a
#' network effect reading the behaviour use the behaviour at the start of the
#' period, and behaviour statistics combine the behaviour at the end of the
#' period with the network at its start. The behaviour is centred by its mean
#' over all waves, similarities by the range and mean similarity over all
#' waves.
#'
#' Creation and endowment effects (`kind = "creation"` or `"endowment"` in
#' [saom_effects()]) enter the choice of a ministep only when it creates a
#' tie (creation) or dissolves one (endowment), and are fitted by their own
#' statistics (Snijders, van de Bunt and Steglich 2010): with c_ij the
#' contribution of the tie i -> j to ego's statistic of the effect in the
#' network at the start of the period, a creation statistic sums c_ij over
#' the ties created in the period, an endowment statistic over the ties of
#' the start kept to its end ([saom_stats()] with `start` gives them). A
#' positive endowment parameter makes ties with that property harder to
#' dissolve, a positive creation parameter easier to create. They are not
#' available with a behaviour yet.
#'
#' Rate effects of [saom_effects()] (`RateX`, `outRate`, `inRate`) make the
#' rates actor-dependent; they need unconditional estimation (the default
#' when they are present) and are reported as `rate <label>` after every
#' other parameter. With a behaviour, the network's rate effects act on its
#' rate while the behaviour moves too, and the rate effects in the formula of
#' [saom_behaviour()] on the behaviour's rate (reported last, as
#' `<behaviour> rate <label>`): the next ministep follows the sum of the
#' actors' network and behaviour rates and is a behaviour ministep with the
#' behaviour's share of it (Snijders, Steglich and Schweinberger 2007).
#' Interactions of effects are fitted like any effect.
#'
#' Several dependent networks on the same actors are estimated together
#' when `waves` is a list named by network of wave lists (2 to 4 networks,
#' such as `list(friendship = list(w1, w2, w3), advice = list(a1, a2, a3))`)
#' and `effects` a list of [saom_effects()] named the same, whose
#' cross-network effects (`crprod("advice")`, ...; see [saom_coevolve()])
#' name the other networks. Each ministep picks a network in proportion to
#' its rate, then an actor (Snijders, Lomi and Torlo 2013). The estimation
#' is unconditional; a network's rates are fitted by its distances, its
#' effects by their statistics at the end of each period, a cross-network
#' effect reading the other network at the start of the period. Parameters
#' are named `<network> rate period p` and `<network>: <effect>`. Not yet
#' with a behaviour, rate effects, interactions, dyadic covariates, or
#' creation or endowment effects. [simulate()] and [saom_gof()] (with
#' `network =`) work on such fits.
#'
#' A network given as n x m matrices (actors x activities, such as club
#' membership) is a two-mode network: the actors choose their activities,
#' which never act themselves (Snijders, Lomi and Torlo 2013). It co-evolves
#' with at least one one-mode network on the same actors; all two-mode
#' networks share the same m activities. Its effects are `density`,
#' `outAct`, `outActSqrt`, `inPop` and `inPopSqrt` (the activity's number of
#' members), `egoX("x")` (an actor covariate), `altX("x")` (a covariate of
#' the activities: a numeric vector of length m) and `to("friendship")`
#' (friends already in the activity, counted in the friendship network at
#' the start of the period); the one-mode network's `from("clubs")` counts
#' the activities two actors shared at the start of the period. A two-mode
#' network alone (`waves` a list of n x m matrices) is fitted with the same
#' effects but `to()`; the activities are held as nodes whose pairs other
#' than actor -> activity are structural zeros.
#'
#' @section Several behaviours:
#' With `behaviour` a list of behaviours (distinct names, complete data),
#' each behaviour has its own rate per period, its shape and its effects,
#' and network effects read any of them by name (`egoX("drink")`,
#' `altX("smoke")`, ...). A ministep is a network ministep or a ministep of
#' one behaviour in proportion to their rates, as the peer does with several
#' dependent behaviour variables (Snijders, Steglich and Schweinberger
#' 2007). A behaviour's `effFrom("other")` (declared with
#' `saom_behaviour(..., behaviours = "other")`) reads the other behaviour's
#' current value in the simulation; its statistic is the behaviour's value
#' at the end of a period times the other behaviour's value at its start.
#' Parameters follow the network's as `<name> rate period p` and
#' `<name>: <effect>`, behaviour after behaviour. Rate effects,
#' interactions, creation and endowment effects, missing values,
#' composition change and conditional estimation are not available with
#' several behaviours yet.
#'
#' A two-mode network fitted alone may co-evolve with one behaviour of the
#' actors: the behaviour's effects `linear`, `quad`, `outdeg` (the actor's
#' number of activities) and `effFrom`, and the network's `egoX` of the
#' behaviour. Effects that compare an actor with its alters (the
#' activities) are refused. The behaviour is centred over the actors.
#'
#' @section Missing data and structural ties:
#' Missing values are treated as by Huisman and Steglich (2008) and the
#' actor-oriented peer. Every period starts from the observed wave with its
#' missing values imputed: tie variables of the first wave by 0 (no tie) and
#' behaviour by the most common observed value of that wave; at later waves
#' by the imputed value of the wave before (the last observation carried
#' forward). A tie variable missing at either end of a period is set to 0 in
#' the networks whose statistics are compared (the observed end and every
#' simulated end), so it contributes to neither; a behaviour value missing at
#' the end of a period is replaced by its value at the start, in the observed
#' and the simulated behaviour alike. Distances (the conditional stopping
#' rule and the rate statistics) count only variables observed at both ends.
#' Missing covariate values are imputed by the covariate's mean, with a
#' message. `print()` and `summary()` give the share of missing values per
#' wave and variable (over the ordered pairs, and actors, present at the
#' wave).
#'
#' Structural zeros (10) and ones (11) never change in a period that starts
#' with them; they take their structural value (of the end of the period
#' when fixed there, else of its start) in the observed and simulated
#' networks alike and do not count in distances. Composition change
#' (Huisman and Snijders 2003) is described in [saom_composition()].
#' Creation and endowment statistics then count only the tie variables that
#' count in distances (observed at both ends of the period, not structural,
#' between actors present at both ends), in the observed and the simulated
#' networks alike.
#'
#' Convergence is judged as usual: the t-ratio of every statistic (mean
#' deviation from the target over its standard deviation, in phase 3) below
#' 0.1 in absolute value and the overall maximum convergence ratio below
#' 0.25. Two devices make this reliable. With `dolby = TRUE` every
#' Robbins-Monro deviation of phase 2 is reduced by the regression of each
#' statistic on its parameter's score in the same run (control variates: the
#' score has expectation 0, so the expected deviation is kept and its noise
#' falls), with the coefficients estimated in phase 1 and refreshed in every
#' sub-phase, as the peers' noise reduction does. When phase 3 misses the
#' criteria, up to `rounds` further rounds follow automatically, each ending
#' with a new phase 3 of `n3` runs: while the overall ratio is at most 0.5 a
#' Newton step from the phase-3 deviations and derivative matrix (n3 runs at
#' one point locate the solution more precisely than the last sub-phase of
#' phase 2), moving no parameter by more than its standard error, beyond that phase 2 again from the estimate, as
#' `saom_fit(..., start = fit)` would run it. A fit that still misses the
#' criteria gives a warning; `saom_fit(..., start = fit)` continues from it
#' and its derivative matrix. `dolby = FALSE, rounds = 0` gives the plain
#' three-phase algorithm.
#'
#' Phase 2 is guarded against divergence, which sparse or incomplete data
#' can provoke when a single run lands far from the solution: a deviation
#' with a statistic beyond 5 standard deviations (from phase 1) is shortened
#' as a whole until it lies at 5, its direction kept, as the peers truncate
#' theirs, and every step moves an effect by
#' at most 1 and a rate by at most half itself. When the parameters leave a
#' plausible range (50 standard deviations of their statistic, through the
#' derivative matrix, from where phase 2 started; for a rate, a factor of
#' 1,000 either way, except the network rates of conditional estimation,
#' which only scale time, and whose times do not count in the truncation)
#' or a run fails, the
#' sub-phase starts again from its last good estimate with half the gain,
#' and with the derivative matrix and score regression it had there (those
#' the sub-phase before re-estimated from its few runs are dropped);
#' after 4 such restarts the fit stops with a message naming the parameter
#' when runs failed, and otherwise runs phase 2 again without truncation and
#' restarts (the algorithm without the guard), with a warning.
#' Conditional runs stop as failures after 200 (2d + n) ministeps for an
#' observed distance d (at least 10,000), far beyond what a run near the
#' solution takes; a failed run in phase 1 or 3 stops the fit with a
#' message. Fits where none of this happens are unchanged by it.
#'
#' @param waves A list of two or more networks on the same actors (0/1
#'   matrices, sparse matrices, `network`, `igraph` or [velto_edgelist()]
#'   objects) in time order; for several dependent networks, a list of such
#'   lists named by network. `NA` (or a `network`'s missing edge) is a tie
#'   variable not observed, 10 a structural zero and 11 a structural one;
#'   see "Missing data and structural ties".
#' @param effects Network effects from [saom_effects()]; their parameters are
#'   the starting values when any is non-zero. For several networks, a list
#'   of them named by network.
#' @param behaviour `NULL` or a [saom_behaviour()] whose `values` are an
#'   n x M matrix (one column per wave); its effects are estimated too, and
#'   its parameters and rate, when given, are starting values. A list of 2
#'   to 4 of them fits several co-evolving behaviours (see "Several
#'   behaviours").
#' @param conditional Whether each period's runs stop at the observed network
#'   distance; the default is `TRUE` for a network alone without rate
#'   effects. Not available with a behaviour, rate effects or several
#'   networks.
#' @param fix Parameters held at their starting values: a logical vector
#'   along `coef()`, their positions or their names.
#' @param test Whether to give score-type tests of the fixed parameters.
#' @param start `NULL` or a previous `velto_saom_fit` of the same model to
#'   continue from (its estimates and derivative matrix; phase 1 is skipped).
#' @param derivative `"score"` (the derivative matrix from the runs' scores)
#'   or `"finite"` (finite differences with common random numbers).
#' @param n3 Number of runs of phase 3.
#' @param subphases Number of sub-phases of phase 2.
#' @param firstg Gain of the first sub-phase.
#' @param dolby Whether phase 2 reduces the noise of its deviations by the
#'   runs' scores (control variates).
#' @param rounds Largest number of rounds (a Newton step or phase 2 again,
#'   then phase 3) that follow a phase 3 missing the convergence criteria; 0
#'   for none.
#' @param max_outdegree Largest out-degree a tie creation may reach; 0 for no
#'   limit.
#' @param directed `NULL` (undirected when every wave is symmetric, as in
#'   [saom_simulate()]), `TRUE`
#'   or `FALSE`.
#' @param progress Whether to show a progress bar (interactive sessions only).
#' @param cluster `NULL`, a cluster from [parallel::makeCluster()] or
#'   `"future"`: where the runs of every simulation of the fit run, split
#'   into blocks as in [saom_simulate()]. The fit is identical to the one
#'   without a cluster with the same seed.
#' @param composition `NULL`, or the actors who join or leave: a
#'   [saom_composition()] result or the list of join and leave times it
#'   takes.
#' @inheritParams ergm_simulate
#' @return An object of class `velto_saom_fit`, a list with `coef` (named, in
#'   the order: network rates per period, network effects, behaviour rates
#'   per period, behaviour effects), `se`, `vcov`, `tconv` (t-ratios),
#'   `tconv_max` (overall maximum convergence ratio), `converged` (never
#'   `TRUE` when `not_identified` names parameters whose statistics never
#'   vary or are collinear, or the derivative matrix is singular), `targets`,
#'   `derivative` (the derivative matrix of phase 3), `covariance` (the
#'   covariance of the statistics), `fixed`, `tests` (with `test = TRUE`),
#'   the numbers of runs per phase (phase 3 counting every round), `rounds`
#'   (the rounds after the first phase 3), `restarts` (of phase-2 sub-phases
#'   by the divergence guard), `imputed` (covariates whose missing values were
#'   imputed by the mean, or `NULL`), `conditional`, `seed` and `data` (the
#'   waves, effects and behaviour, for simulating again). It has `print()`,
#'   `summary()`, `coef()`, `vcov()`, `plot()` and `simulate()` methods, and
#'   [saom_gof()] checks its goodness of fit. The diagonal of the waves is
#'   ignored (with a message when it holds self-ties or `NA`).
#' @references Snijders, T. A. B. (2001). The statistical evaluation of
#'   social network dynamics. Sociological Methodology 31, 361-395.
#'
#'   Snijders, T. A. B., Steglich, C. E. G. and Schweinberger, M. (2007).
#'   Modeling the co-evolution of networks and behavior. In Longitudinal
#'   Models in the Behavioral and Related Sciences, 41-71. Erlbaum.
#'
#'   Snijders, T. A. B., van de Bunt, G. G. and Steglich, C. E. G. (2010).
#'   Introduction to stochastic actor-based models for network dynamics.
#'   Social Networks 32, 44-60.
#'
#'   Snijders, T. A. B., Lomi, A. and Torlo, V. J. (2013). A model for the
#'   multiplex dynamics of two-mode and one-mode networks, with an
#'   application to employment preference, friendship, and advice. Social
#'   Networks 35, 265-276.
#'
#'   Huisman, M. and Steglich, C. (2008). Treatment of non-response in
#'   longitudinal network studies. Social Networks 30, 297-308.
#'
#'   Huisman, M. and Snijders, T. A. B. (2003). Statistical analysis of
#'   longitudinal network data with changing composition. Sociological
#'   Methods & Research 32, 253-287.
#'
#'   Schweinberger, M. and Snijders, T. A. B. (2007). Markov models for
#'   digraph panel data: Monte Carlo-based derivative estimation.
#'   Computational Statistics and Data Analysis 51, 4465-4483.
#' @examples
#' data(coleman)
#' fit <- saom_fit(list(coleman$fall, coleman$spring), saom_effects(~ density + recip),
#'                 n3 = 200, seed = 1, threads = 1)
#' fit
#' coef(fit)
#' @export
saom_fit <- function(waves, effects, behaviour = NULL,
                     conditional = is.null(behaviour) && is.null(saom_rate_effects(effects)) &&
                       !is_multi_waves(waves), fix = NULL,
                     test = FALSE, start = NULL, derivative = c("score", "finite"), n3 = 1000,
                     subphases = 4, firstg = 0.2, max_outdegree = 0, directed = NULL, seed = NULL,
                     threads = NULL, cluster = NULL, progress = interactive(), dolby = TRUE, rounds = 2,
                     composition = NULL) {
  twomode <- NULL
  if (is_twomode_waves(waves)) {
    twomode <- twomode_alone(waves, effects, behaviour)
    waves <- twomode$waves
    effects <- twomode$effects
    if (!is.null(behaviour)) behaviour <- twomode_padded_behaviour(behaviour, effects, twomode$n, twomode$m)
  }
  multi <- is_multi_waves(waves)
  if (!multi) check_effects(effects)
  if (!is.character(derivative) || anyNA(derivative) || !length(derivative))
    stop("'derivative' must be \"score\" or \"finite\"", call. = FALSE)
  derivative <- match.arg(derivative)
  conditional <- check_flag(conditional, "conditional")
  if (conditional && !is.null(behaviour))
    stop("'conditional' estimation is available for a network alone; use conditional = FALSE with a behaviour",
         call. = FALSE)
  n3 <- check_count(n3, "n3", min = 10)
  subphases <- check_count(subphases, "subphases")
  firstg <- check_number(firstg, "firstg")
  if (firstg <= 0 || firstg > 1) stop("'firstg' must lie in (0, 1]", call. = FALSE)
  dolby <- check_flag(dolby, "dolby")
  rounds <- check_count(rounds, "rounds", min = 0)
  test <- check_flag(test, "test")
  progress <- check_flag(progress, "progress") && interactive()
  model <- if (multi) saom_multi_fit_model(waves, effects, behaviour, conditional, max_outdegree, directed)
    else if (is_behaviour_list(behaviour))
      saom_behaviours_fit_model(waves, effects, behaviour, conditional, max_outdegree, directed, composition)
    else if (inherits(waves, "velto_saom_groups"))
      saom_groups_fit_model(waves, effects, behaviour, conditional, max_outdegree, directed)
    else saom_fit_model(waves, effects, behaviour, conditional, max_outdegree, directed, composition)
  if (!is.null(twomode) && !is.null(behaviour)) model <- twomode_behaviour_model(model, behaviour, twomode$n, twomode$m)
  if (!is.null(start)) {
    if (!inherits(start, "velto_saom_fit"))
      stop("'start' must be a previous saom_fit() result", call. = FALSE)
    if (!identical(names(start$coef), model$names))
      stop("'start' is a fit of a different model: its parameters are not those of 'effects' and 'behaviour'",
           call. = FALSE)
    if (any(!is.finite(start$coef)))
      stop(sprintf("'start' has no finite value for %s; start from a fit with finite estimates",
                   paste(sprintf("'%s'", model$names[!is.finite(start$coef)]), collapse = ", ")), call. = FALSE)
    theta <- start$coef
  } else {
    theta <- model$start
  }
  # Unconditional runs last one period: rates beyond the ministep limit
  # would end every run early. Conditional runs stop at their distance.
  for (q in seq_len(model$P)) {
    at <- c(if (!model$conditional) model$layout$rate[q], if (model$L > 0) model$layout$b_rate[q])
    check_ministep_rates(model$n, stats::setNames(theta[at], sprintf("'%s'", model$names[at])))
  }
  fixed <- fixed_parameters(fix, model$names)
  if (all(fixed)) stop("'fix' holds every parameter fixed; nothing is left to estimate", call. = FALSE)
  seed <- draw_seed(seed)
  threads <- velto_threads(threads)
  check_cluster(cluster)
  # The engine's thread count is set once for all the fit's simulations.
  old_threads <- .Call(routine("velto_set_num_threads_"), threads)
  on.exit(.Call(routine("velto_set_num_threads_"), old_threads), add = TRUE)
  stream <- saom_seed_stream(seed, model$periods)
  bar <- sa_progress(progress, "saom_fit ")
  simulated <- 0
  run <- function(theta, runs, keys = stream$next_key()) {
    bar$update()
    simulated <<- simulated + runs
    sims <- saom_fit_simulate(model, theta, runs, keys, threads, cluster)
    if (runs > 1) saom_check_runs(model, sims, theta)
    sims
  }
  free <- !fixed
  n1 <- 7L + 3L * sum(free)
  if (is.null(start)) {
    bar$phase("phase 1")
    first <- saom_phase1(theta, model, run, n1, free, firstg, derivative, stream)
    theta <- first$theta
    D <- first$D
    regression <- first$regression
    scale <- first$scale
    n1 <- simulated
  } else {
    n1 <- 0L
    D <- start$derivative
    regression <- numeric(length(theta))
    scale <- sqrt(diag(start$covariance))
  }
  estimate <- saom_phases23(theta, D, model, run, free, subphases, firstg, derivative, n3, rounds,
                            if (dolby) regression, stream, bar, scale)
  fit <- saom_fit_result(model, estimate$theta, estimate$sims, estimate$D, fixed, test,
                         c(n1, estimate$n2, estimate$n3), seed)
  fit$rounds <- estimate$rounds
  fit$restarts <- estimate$restarts
  fit$missing <- model$panel$report
  fit$composition <- model$panel$composition
  fit$imputed <- fit_covariate_imputations(effects, behaviour)
  # What simulate() and saom_gof() need to simulate the periods again.
  fit$data <- list(waves = waves, effects = effects, behaviour = behaviour, max_outdegree = max_outdegree,
                   composition = composition, directed = directed, twomode = twomode[c("n", "m")])
  fit
}

# The model of a fit: per-period engine arguments, observed targets, names
# and starting values.
saom_fit_model <- function(waves, effects, behaviour, conditional, max_outdegree, directed, composition = NULL) {
  effects <- panel_effects(effects)
  check_behaviour_sources(behaviour)
  panel <- saom_panel(waves, behaviour, composition)
  mats <- panel$imputed
  masks <- lapply(seq_len(length(mats) - 1L), function(p) panel_period_masks(panel, p))
  M <- length(mats)
  P <- M - 1L
  n <- nrow(mats[[1]])
  directed <- network_directed(waves[[1]], mats[[1]], directed, "waves", others = mats[-1])
  check_effects_directedness(effects, directed, "waves")
  max_outdegree <- check_count(max_outdegree, "max_outdegree", min = 0)
  check_max_outdegree(mats, max_outdegree, "waves")
  complete <- vapply(mats, function(w) sum(w) == n * (n - 1), logical(1))
  if (any(complete))
    stop(sprintf(paste("wave %d is the complete network: no tie can be created, so the effects have no finite",
                       "estimates; leave this wave out"), which(complete)[1]), call. = FALSE)
  distances <- vapply(seq_len(P), function(p) panel_distance(panel, p, masks[[p]]), numeric(1))
  if (any(distances == 0))
    stop(sprintf("the network does not change in period %d (waves %d to %d); its rate cannot be estimated",
                 which(distances == 0)[1], which(distances == 0)[1], which(distances == 0)[1] + 1), call. = FALSE)
  K <- nrow(effects)
  rate <- model_rate_effects(effects, behaviour)
  check_rate_effects(rate, conditional, behaviour)
  if (!is.null(rate) && !is.null(composition))
    stop(sprintf("the rate effect %s is not available together with 'composition' yet", rate$label[1]),
         call. = FALSE)
  rate_periods <- if (!is.null(rate))
    lapply(seq_len(P), function(p) model_rate_period(rate, mats[[p]], p))
  check_fitted_kinds(effects, behaviour)
  complete <- panel_is_complete(panel)
  if (!complete) check_panel_interactions(effects)
  check_changing_covariates(effects, behaviour, P)
  z <- fit_behaviour_values(behaviour, n, M)
  L <- if (is.null(z)) 0L else length(behaviour$codes)
  b_scale <- if (L > 0) behaviour_scale(z, behaviour) else NULL
  periods <- lapply(seq_len(P), function(p) {
    b <- NULL
    if (L > 0) {
      b <- behaviour
      b$values <- as.integer(z[, p])
      b$center <- b_scale$center
      b$range <- b_scale$range
      b$sim_mean <- b_scale$sim_mean
      b$min <- b_scale$min
      b$max <- b_scale$max
      if (!is.null(b$cov_periods)) b$cov <- b$cov_periods[[min(p, length(b$cov_periods))]]
    }
    arrays <- saom_effect_arrays(effects, waves[[1]], n, b, period = p)
    if (L > 0) arrays$param2[arrays$on_behaviour == 1L & effects$code == 12L] <- b_scale$sim_mean
    target <- effect_stats(panel_observed_end(panel, p, masks[[p]]), effects, arrays, b, directed)
    kinds <- effects$kind != "evaluation"
    if (any(kinds))
      target[kinds] <- tie_change_stats(mats[[p]], mats[[p + 1]], effects, arrays,
                                        if (!complete) masks[[p]]$distance)[kinds]
    list(net = mats[[p]], behaviour = b, arrays = arrays, target_stats = target,
         args = period_args(mats[[p]], effects, arrays, b, n, max_outdegree, conditional, distances[p],
                            directed, rate_periods[[p]]),
         b_target = if (L > 0) behaviour_period_stats(mats[[p]], matrix(z[, p + 1], 1), b))
  })
  if (!complete) periods <- panel_fit_periods(panel, periods, masks, L > 0)
  run_limits <- if (conditional) vapply(distances, saom_conditional_run_limit, integer(1), n = n)
  rate_names <- sprintf("rate period %d", seq_len(P))
  names <- c(rate_names, effects$label)
  targets <- c(if (conditional) rep(1, P) else distances, Reduce(`+`, lapply(periods, `[[`, "target_stats")))
  start <- c(start_rates(distances, n), network_start(effects, mats))
  if (L > 0) {
    b_dist <- vapply(seq_len(P), function(p) sum(panel_behaviour_counted(panel, p) * abs(z[, p + 1] - z[, p])),
                     numeric(1))
    if (any(b_dist == 0))
      stop(sprintf("the behaviour does not change in period %d (waves %d to %d); its rate cannot be estimated",
                   which(b_dist == 0)[1], which(b_dist == 0)[1], which(b_dist == 0)[1] + 1), call. = FALSE)
    names <- c(names, paste0(behaviour$name, " ", rate_names), paste0(behaviour$name, ": ", behaviour$effects))
    targets <- c(targets, b_dist, Reduce(`+`, lapply(periods, `[[`, "b_target")))
    b_start <- unname(behaviour$parameters)
    start <- c(start, if (behaviour$rate != 1) rep(behaviour$rate, P) else start_rates(b_dist, n), b_start)
  }
  layout <- list(rate = seq_len(P), effects = P + seq_len(K), b_rate = P + K + seq_len(P * (L > 0)),
                 b_effects = 2 * P + K + seq_len(L))
  if (!is.null(rate)) {
    # Rate effects follow every other parameter.
    layout$rate_effects <- length(names) + seq_len(nrow(rate))
    names <- c(names, rate_effect_names(rate))
    targets <- c(targets, Reduce(`+`, lapply(seq_len(P), function(p)
      model_rate_targets(rate, rate_periods[[p]], mats[[p]], mats[[p + 1]], if (L > 0) z[, p], if (L > 0) z[, p + 1],
                         if (L > 0) panel_behaviour_counted(panel, p)))))
    start <- c(start, rate$parameter)
  }
  names(targets) <- names(start) <- names
  # The sign of the derivative of each statistic with respect to its own
  # parameter: positive, except the time a conditional run takes, which
  # falls as its rate rises.
  signs <- rep(1, length(names))
  if (conditional) signs[layout$rate] <- -1
  list(periods = periods, P = P, K = K, L = L, n = n, targets = targets, start = start, names = names,
       layout = layout, signs = signs, conditional = conditional, directed = directed,
       behaviour_name = if (L > 0) behaviour$name, b_codes = if (L > 0) behaviour$codes,
       panel = panel, run_limits = run_limits,
       engine = prepare_fit_engine(periods, layout, length(names), conditional, run_limits),
       simulate = routine("velto_saom_fit_simulate_"))
}

# The periods converted and checked once by the engine, which then takes
# only the run count, keys and parameters of each simulation of the fit and
# returns its statistics and scores in the order of the parameters.
prepare_fit_engine <- function(periods, layout, parameters, conditional, run_limits = NULL) {
  positions <- lapply(layout, as.integer)
  .Call(routine("velto_saom_fit_prepare_"), lapply(periods, function(period) period$args[-1]),
        list(parameters = as.integer(parameters), conditional = as.integer(conditional), rate = positions$rate,
             effects = positions$effects, b_rate = positions$b_rate, b_effects = positions$b_effects,
             rate_effects = positions$rate_effects, max_ministeps = run_limits))
}

# The waves as integer matrices, missing tie variables imputed as at the
# start of a period (see saom_panel()).
saom_waves <- function(waves) saom_panel(waves)$imputed

# Covariates that change must give a value for every period: an actor
# covariate one column per period (a column for the last wave is ignored),
# a dyadic covariate one matrix per period.
check_changing_covariates <- function(effects, behaviour, P) {
  actor <- c(attr(effects, "covariates")[stats::na.omit(unique(effects$covariate))],
             if (!is.null(behaviour)) behaviour$covariates)
  for (name in names(actor)) {
    x <- actor[[name]]
    if (is.matrix(x) && ncol(x) > 1 && ncol(x) < P)
      stop(sprintf("covariate '%s' changes (%d columns) but there are %d periods: give one column per period",
                   name, ncol(x), P), call. = FALSE)
  }
  dyadic <- attr(effects, "dyadic")
  for (name in names(dyadic))
    if (length(dyadic[[name]]) > 1 && length(dyadic[[name]]) < P)
      stop(sprintf("dyadic covariate '%s' changes (%d matrices) but there are %d periods: give one matrix per period",
                   name, length(dyadic[[name]]), P), call. = FALSE)
}

# A square matrix with its diagonal set to 0: actor-oriented models have no
# self-ties, and panel data often hold NA or 1 there; a note says when any
# diagonal value was not 0.
without_diagonal <- function(m, arg) {
  if (!is.matrix(m) || nrow(m) != ncol(m) || !(is.numeric(m) || is.logical(m))) return(m)
  d <- diag(m)
  if (any(is.na(d) | d != 0)) {
    message(sprintf("the diagonal of '%s' is ignored (%d %s)", arg, sum(is.na(d) | d != 0),
                    if (anyNA(d)) "missing or non-zero values" else "self-ties"))
    diag(m) <- 0
  }
  m
}

# The behaviour values as an n x M matrix, checked.
fit_behaviour_values <- function(behaviour, n, M) {
  if (is.null(behaviour)) return(NULL)
  if (!inherits(behaviour, "velto_saom_behaviour"))
    stop("'behaviour' must be made by saom_behaviour()", call. = FALSE)
  z <- behaviour$values
  if (!is.matrix(z) || ncol(z) != M || nrow(z) != n)
    stop(sprintf("'behaviour' values must be a matrix of %d actors x %d waves (one column per wave); they are %s",
                 n, M, if (is.matrix(z)) sprintf("%d x %d", nrow(z), ncol(z)) else
                   sprintf("a vector of length %d", length(z))), call. = FALSE)
  if (length(unique(as.vector(z))) < 2)
    stop(sprintf("behaviour '%s' is constant (every value is %d); it cannot be modelled", behaviour$name, z[1]),
         call. = FALSE)
  z
}

# Centre, range and mean similarities of the behaviour over all waves (and
# over the rows `scale_rows` of a behaviour that names them).
behaviour_scale <- function(z, behaviour) {
  if (!is.null(behaviour$scale_rows)) z <- z[behaviour$scale_rows, , drop = FALSE]
  low <- min(behaviour$min, min(z))
  high <- max(behaviour$max, max(z))
  range <- if (high > low) high - low else 1
  n <- nrow(z)
  pair_mean <- function(v) (sum(1 - abs(outer(v, v, "-")) / range) - n) / (n * (n - 1))
  sims <- vapply(seq_len(ncol(z)), function(w) pair_mean(z[, w]), numeric(1))
  list(center = mean(z), range = range, sim_mean = mean(sims),
       min = as.integer(low), max = as.integer(high))
}

# Engine arguments of one period, in the order of the period simulation;
# the run count, seed and parameters are filled in at each call.
period_args <- function(m, effects, arrays, b, n, max_outdegree, conditional, distance, directed, rate = NULL) {
  K <- nrow(effects)
  L <- if (is.null(b)) 0L else length(b$codes)
  # With a behaviour, the simulation that knows every behaviour effect and
  # reads the behaviour's covariates.
  extension <- period_extension(arrays, if (L == 0) NULL else as.vector(t(b$cov)))
  if (!is.null(rate)) extension <- with_rate_extension(extension, rate, numeric(length(rate$type)))
  behaviour_args <- if (L == 0) {
    list(0L, 0, double(), integer(), integer(n), rep(1L, n), 0L, 0L, 0, 1, 0, 0L)
  } else {
    list(L, 1, numeric(L), b$codes, b$values, rep(1L, n), b$min, b$max, b$center, b$range, b$sim_mean, 0L)
  }
  if (!is.null(extension)) behaviour_args <- c(behaviour_args, list(extension))
  c(list(routine(if (is.null(extension)) "velto_simulate_period_cpu_" else "velto_simulate_period_ext_"), n, K,
         1L, 0, row_major(m), 1, numeric(K), effects$code, unname(saom_kinds[effects$kind]), arrays$on_behaviour,
         arrays$dyad_index, as.vector(t(arrays$cov)), as.vector(t(arrays$table)),
         if (L > 0) b$values - b$center else numeric(n), arrays$param, arrays$param2, integer(K * n),
         max_outdegree, as.integer(conditional), as.integer(distance), as.integer(!directed)),
    behaviour_args)
}

# Creation and endowment effects are fitted by their tie-change statistics
# (tie_change_stats()); with a behaviour or on a dyadic covariate they are
# not available yet.
check_fitted_kinds <- function(effects, behaviour) {
  kinds <- effects$kind != "evaluation"
  if (any(kinds) && !is.null(behaviour))
    stop(sprintf(paste("the %s effect %s is not available together with a behaviour yet; use creation and",
                       "endowment effects for a network alone"), effects$kind[kinds][1], effects$label[kinds][1]),
         call. = FALSE)
  dyadic <- kinds & !is.na(effects$dyadic)
  if (any(dyadic))
    stop(sprintf(paste("the %s effect %s is on a dyadic covariate, which creation and endowment effects do not",
                       "support yet; use its evaluation effect"), effects$kind[dyadic][1], effects$label[dyadic][1]),
         call. = FALSE)
}

# The statistics by which the method of moments fits creation and endowment
# effects, between the network `start` at the start of a period and `end`:
# the contributions that the ties created (creation) or kept (endowment) in
# the period make to ego's statistic of the effect in the start network
# (Snijders, van de Bunt and Steglich 2010). Effects of the evaluation kind
# read 0. With `counted` (an n x n 0/1 matrix) only the tie variables it
# flags count: with missing data, structural ties or composition change,
# those observed at both ends of the period, not structural, between actors
# present at both ends, as the runs of the fit count them.
tie_change_stats <- function(start, end, effects, arrays, counted = NULL) {
  n <- nrow(start)
  K <- nrow(effects)
  if (is.null(counted))
    return(.Call(routine("velto_saom_kind_stats_"), row_major(start), row_major(end), n, 1L, K, effects$code,
                 unname(saom_kinds[effects$kind]), arrays$param, arrays$param2, as.vector(t(arrays$cov)),
                 as.vector(t(arrays$table))))
  .Call(routine("velto_saom_kind_stats_masked_"), row_major(start), row_major(end), n, 1L, K, effects$code,
        unname(saom_kinds[effects$kind]), arrays$param, arrays$param2, as.vector(t(arrays$cov)),
        as.vector(t(arrays$table)), row_major(counted))
}

# Positions of the per-call values in period_args().
period_slot <- c(runs = 4L, seed = 5L, rate = 7L, theta = 8L, b_rate = 24L, b_theta = 25L, final_nets = 34L,
                 extension = 35L)

# Behaviour statistics of behaviour vectors (rows of `values`) on the
# network at the start of a period.
behaviour_period_stats <- function(m, values, b) {
  n <- nrow(m)
  V <- nrow(values)
  out <- .Call(routine("velto_behavior_stats_cov_"), as.integer(t(values)), n, V, length(b$codes), b$codes,
               row_major(m), rep(1L, n), b$center, b$range, b$sim_mean, as.vector(t(b$cov)))
  matrix(out, V, length(b$codes), byrow = TRUE)
}

# Starting rates from the observed distances, and starting network
# parameters: the given ones, else the log-odds of the observed density for
# the out-degree effect and 0 for the others.
start_rates <- function(distances, n) pmax(0.1, 2 * distances / n + 0.5)

network_start <- function(effects, mats) {
  theta <- unname(attr(effects, "parameters"))
  if (any(theta != 0)) return(theta)
  n <- nrow(mats[[1]])
  density <- mean(vapply(mats, function(m) sum(m) / (n * (n - 1)), numeric(1)))
  density <- min(max(density, 0.01), 0.99)
  theta[effects$code == 0L & effects$kind == "evaluation"][1] <- log(density / (1 - density))
  theta[is.na(theta)] <- 0
  theta
}

# Fixed parameters as a logical vector along the parameters.
fixed_parameters <- function(fix, names) {
  p <- length(names)
  if (is.null(fix)) return(rep(FALSE, p))
  if (is.logical(fix) && length(fix) == p && !anyNA(fix)) return(fix)
  if (is.character(fix)) {
    unknown <- setdiff(fix, names)
    if (length(unknown))
      stop(sprintf("'fix' names no parameter '%s'; the parameters are %s", unknown[1],
                   paste(sprintf("'%s'", names), collapse = ", ")), call. = FALSE)
    return(names %in% fix)
  }
  if (is.numeric(fix) && !anyNA(fix) && all(fix == round(fix)) && all(fix >= 1 & fix <= p))
    return(seq_len(p) %in% fix)
  stop(sprintf("'fix' must be a logical vector of length %d, positions in 1..%d or parameter names", p, p),
       call. = FALSE)
}

# Keys of the engine's random streams: one per simulation call and period,
# all different for one seed and independent of the thread count.
saom_seed_stream <- function(seed, periods) {
  high <- floor(seed / 2^32)
  low <- seed - high * 2^32
  calls <- 0
  list(next_key = function() {
    key <- ((high + calls * length(periods) + seq_along(periods) - 1) %% 2^21) * 2^32 + low
    calls <<- calls + 1
    key
  })
}

# All simulations of a fit: `runs` runs of every period at `theta` (one key
# per period), returning per run the statistics and the scores in the order
# of the parameters and the time of each period, in this process or over a
# `cluster` (see run_engine()). The only place where the fitter simulates.
saom_fit_simulate <- function(model, theta, runs, keys, threads, cluster = NULL) {
  if (is.function(model$simulate)) return(model$simulate(theta, runs, keys, threads))
  # A single run (phase 2) gains nothing from a round trip to a worker.
  if (is.null(cluster) || runs == 1) return(.Call(model$simulate, model$engine, as.integer(runs), keys, theta))
  results <- lapply(seq_len(model$P), function(q)
    run_engine(cluster, threads, with_run_limit(period_call(model, q, theta, runs, keys[q]), model$run_limits[q]),
               runs, "runs"))
  .Call(routine("velto_saom_fit_gather_"), model$engine, as.integer(runs), results)
}

# The engine arguments of `runs` runs of period q at `theta`.
period_call <- function(model, q, theta, runs, key) {
  lay <- model$layout
  args <- model$periods[[q]]$args
  args[[period_slot[["runs"]]]] <- as.integer(runs)
  args[[period_slot[["seed"]]]] <- key
  args[[period_slot[["rate"]]]] <- unname(theta[lay$rate[q]])
  args[[period_slot[["theta"]]]] <- unname(theta[lay$effects])
  if (model$L > 0) {
    args[[period_slot[["b_rate"]]]] <- unname(theta[lay$b_rate[q]])
    args[[period_slot[["b_theta"]]]] <- unname(theta[lay$b_effects])
  }
  if (length(lay$rate_effects)) args[[period_slot[["extension"]]]]$rate_theta <- unname(theta[lay$rate_effects])
  args
}

# Derivative matrix of the expected statistics (rows) with respect to the
# parameters (columns) from the covariance of statistics and scores. In
# conditional estimation a period's time scales as 1 / rate along the same
# path, so its rate column is known exactly and the statistics do not
# depend on the rates.
score_derivative <- function(model, theta, sims) {
  S <- sims$stats
  J <- sims$scores
  runs <- nrow(S)
  D <- crossprod(sweep(S, 2, colMeans(S)), sweep(J, 2, colMeans(J))) / runs
  if (model$conditional) {
    rate <- model$layout$rate
    D[, rate] <- 0
    for (q in seq_along(rate)) D[rate[q], rate[q]] <- -mean(S[, rate[q]]) / theta[rate[q]]
  }
  dimnames(D) <- list(model$names, model$names)
  D
}

# Derivative matrix by finite differences with common random numbers: each
# free parameter is moved by a small step and simulated with the same keys.
finite_derivative <- function(model, theta, runs, run, keys, free) {
  base <- colMeans(run(theta, runs, keys)$stats)
  p <- length(theta)
  D <- diag(1, p)
  for (j in which(free)) {
    step <- if (j %in% c(model$layout$rate, model$layout$b_rate)) 0.05 * theta[j] else 0.05
    moved <- theta
    moved[j] <- moved[j] + step
    D[, j] <- (colMeans(run(moved, runs, keys)$stats) - base) / step
  }
  dimnames(D) <- list(model$names, model$names)
  D
}

# One Robbins-Monro update of the free parameters, with the step bounded so
# that no effect moves by more than 1 and no rate by more than half itself.
robbins_monro_step <- function(theta, deviation, D, gain, free, model) {
  rates <- c(model$layout$rate, model$layout$b_rate)
  bound <- rep(1, length(theta))
  bound[rates] <- 0.5 * theta[rates]
  sa_step(theta, deviation, D, gain, free, bound, positive = seq_along(theta) %in% rates)
}

# The fit object from the runs of phase 3.
saom_fit_result <- function(model, theta, sims, D, fixed, test, runs, seed) {
  S <- sims$stats
  free <- !fixed
  deviation <- colMeans(S) - model$targets
  sd <- apply(S, 2, stats::sd)
  tconv <- ifelse(sd > 0, deviation / sd, 0)
  Sigma <- stats::cov(S)
  dimnames(Sigma) <- list(model$names, model$names)
  f <- which(free)
  tconv_max <- sa_overall_ratio(deviation[f], Sigma[f, f, drop = FALSE])
  p <- length(theta)
  vcov <- matrix(NA_real_, p, p, dimnames = list(model$names, model$names))
  Dinv <- tryCatch(solve(D[f, f, drop = FALSE]), error = function(e) NULL)
  if (!is.null(Dinv)) vcov[f, f] <- Dinv %*% Sigma[f, f, drop = FALSE] %*% t(Dinv)
  names(theta) <- names(tconv) <- names(deviation) <- model$names
  # A fit whose parameters the statistics do not identify, or whose
  # derivative matrix is singular, is never called converged.
  se <- sqrt(pmax(diag(vcov), 0))
  not_identified <- unidentified_parameters(stats::setNames(as.data.frame(S), model$names)[, f, drop = FALSE])
  if (!length(not_identified) && (is.null(Dinv) || any(!is.finite(se[f]))))
    not_identified <- sprintf("%s (singular derivative matrix)",
                              paste(model$names[f][!is.finite(se[f])], collapse = ", "))
  if (length(not_identified)) warning(not_identified_message("saom_fit()", not_identified), call. = FALSE)
  # A run that stopped at the ministep limit ended before time 1
  # (unconditional) or before the observed distance (conditional): its
  # statistics are not those of the model.
  capped <- if (model$conditional) sum(sims$steps >= saom_ministep_limit) else sum(sims$time <= 1)
  if (capped > 0)
    warning(sprintf(paste("%d of %d phase-3 period runs stopped at the limit of %s ministeps before %s: the",
                          "rates or parameters are far too large for these data, so the fit is not reliable"),
                    capped, length(sims$time), format(saom_ministep_limit, big.mark = ","),
                    if (model$conditional) "reaching the observed distance" else "the end of the period"),
            call. = FALSE)
  converged <- !length(not_identified) && capped == 0 && max(abs(tconv[f])) < 0.1 && tconv_max < 0.25
  if (!converged && !length(not_identified))
    warning(sprintf(paste("saom_fit() has not converged: the largest |t-ratio| is %.3f (criterion 0.1) and the",
                          "overall maximum convergence ratio %.3f (criterion 0.25); continue with",
                          "saom_fit(..., start = fit)"), max(abs(tconv[f])), tconv_max), call. = FALSE)
  tests <- if (test && any(fixed)) score_tests(deviation, Sigma, D, fixed) else NULL
  structure(list(coef = theta, se = se, vcov = vcov, tconv = tconv, tconv_max = tconv_max,
                 converged = converged, not_identified = not_identified, targets = model$targets, deviation = deviation, derivative = D,
                 covariance = Sigma, fixed = stats::setNames(fixed, model$names), tests = tests,
                 runs = stats::setNames(runs, c("phase1", "phase2", "phase3")), periods = model$P,
                 n = model$n, K = model$K, L = model$L, behaviour = model$behaviour_name,
                 conditional = model$conditional, directed = model$directed, seed = seed),
            class = "velto_saom_fit")
}

# Score-type tests of the fixed parameters (generalised Neyman-Rao tests of
# the method of moments): the deviations of the fixed parameters' statistics,
# corrected for the estimated ones, against their covariance; one test per
# fixed parameter and one joint test.
score_tests <- function(deviation, Sigma, D, fixed) {
  f <- which(!fixed)
  h <- which(fixed)
  B <- D[h, f, drop = FALSE] %*% solve(D[f, f, drop = FALSE])
  d <- deviation[h] - B %*% deviation[f]
  A <- cbind(-B, diag(1, length(h)))
  V <- A %*% Sigma[c(f, h), c(f, h)] %*% t(A)
  one <- function(k) {
    chi <- d[k]^2 / V[k, k]
    c(chisq = chi, df = 1, p.value = stats::pchisq(chi, 1, lower.tail = FALSE))
  }
  table <- do.call(rbind, lapply(seq_along(h), one))
  joint <- drop(crossprod(d, solve(V, d)))
  table <- rbind(table, c(joint, length(h), stats::pchisq(joint, length(h), lower.tail = FALSE)))
  rownames(table) <- c(names(deviation)[h], if (length(h) > 1) "joint")[seq_len(nrow(table))]
  if (length(h) == 1) table <- table[1, , drop = FALSE]
  as.data.frame(table)
}

#' @export
coef.velto_saom_fit <- function(object, ...) object$coef

#' @export
vcov.velto_saom_fit <- function(object, ...) object$vcov

#' @export
print.velto_saom_fit <- function(x, ...) {
  cat(sprintf("Actor-oriented model fitted by the method of moments (%s), %d actors, %d period%s\n",
              if (x$conditional) "conditional" else "unconditional", x$n, x$periods, if (x$periods == 1) "" else "s"))
  print_fit_table(fit_table(x))
  cat(sprintf("\nOverall maximum convergence ratio: %.3f (%s)\n", x$tconv_max,
              if (length(x$not_identified)) "not identified" else if (x$converged) "converged" else "not converged"))
  print_missing_report(x$missing, x$composition, x$imputed)
  invisible(x)
}

#' @export
summary.velto_saom_fit <- function(object, ...) {
  structure(list(table = fit_table(object), tconv_max = object$tconv_max, converged = object$converged,
                 not_identified = object$not_identified,
                 runs = object$runs, tests = object$tests, conditional = object$conditional,
                 periods = object$periods, n = object$n, seed = object$seed, derivative = object$derivative,
                 vcov = object$vcov, missing = object$missing, composition = object$composition),
            class = "summary.velto_saom_fit")
}

#' @export
print.summary.velto_saom_fit <- function(x, ...) {
  cat(sprintf("Actor-oriented model, method of moments (%s estimation), %d actors, %d period%s, seed %.0f\n",
              if (x$conditional) "conditional" else "unconditional", x$n, x$periods,
              if (x$periods == 1) "" else "s", x$seed))
  cat(sprintf("Runs: phase 1 %d, phase 2 %d, phase 3 %d\n\n", x$runs[1], x$runs[2], x$runs[3]))
  cat("Estimates, standard errors and convergence t-ratios\n")
  print_fit_table(x$table)
  cat(sprintf("\nOverall maximum convergence ratio: %.3f\n", x$tconv_max))
  if (length(x$not_identified))
    cat(sprintf("NOT identified: %s\n", paste(x$not_identified, collapse = "; ")))
  cat(if (x$converged) "Convergence criteria met (all |t| < 0.1, overall < 0.25).\n" else
    "Convergence criteria NOT met (all |t| < 0.1, overall < 0.25); continue with start = fit.\n")
  print_missing_report(x$missing, x$composition, x$imputed)
  if (!is.null(x$tests)) {
    cat("\nScore-type tests of the fixed parameters\n")
    print(round(x$tests, 4))
  }
  se <- sqrt(pmax(diag(x$vcov), 0))
  keep <- is.finite(se) & se > 0
  if (sum(keep) > 1) {
    cat("\nCorrelation matrix of the estimates\n")
    print(round(stats::cov2cor(x$vcov[keep, keep]), 2))
  }
  invisible(x)
}

fit_table <- function(x) {
  data.frame(estimate = x$coef, se = x$se, tconv = x$tconv, fixed = x$fixed,
             group = ifelse(grepl("rate period", names(x$coef)) | startsWith(names(x$coef), "rate "), "rate",
                            "effect"),
             row.names = names(x$coef), check.names = FALSE)
}

print_fit_table <- function(table) {
  table <- zap_zeros(table)
  shown <- data.frame(Estimate = sprintf("%9.4f", table$estimate),
                      `Std. Error` = ifelse(table$fixed, "    fixed", sprintf("(%8.4f)", table$se)),
                      `t-ratio` = sprintf("%8.4f", table$tconv), row.names = rownames(table), check.names = FALSE)
  rates <- table$group == "rate"
  cat("Rate parameters:\n")
  print(shown[rates, ], right = TRUE)
  cat("Other parameters:\n")
  print(shown[!rates, ], right = TRUE)
}
