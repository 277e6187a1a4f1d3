# Several groups (classrooms, say) fitted with common parameters: the
# periods of every group are stacked into one fit, each group-period with
# its own rate, as in the multi-group option of RSiena (Ripley et al.,
# RSiena manual, section "Multi-group projects"). The statistics of the
# effects are summed over all periods of all groups.

#' Several groups of panel data for one actor-oriented model
#'
#' Bundles the panels of several groups (each its own actors, observed at
#' the same number of waves or not) so that [saom_fit()] estimates one set of
#' effect parameters common to all groups, with a rate for every period of
#' every group. Each group may have its own actor and dyadic covariates,
#' read by the effects under the names given in [saom_effects()].
#'
#' @param waves A list of groups, each a list of two or more networks in
#'   time order as [saom_fit()] takes them; named by group or not.
#' @param covariates `NULL` or a list with one element per group: the
#'   group's named list (or data frame) of actor covariates, replacing the
#'   `covariates` of [saom_effects()] for that group.
#' @param dyadic `NULL` or a list with one element per group: the group's
#'   named list of dyadic covariates, replacing the `dyadic` of
#'   [saom_effects()] for that group.
#' @return An object of class `velto_saom_groups` to give as `waves` to
#'   [saom_fit()]. The fit's rates are named `<group> rate period p`.
#'   A behaviour and several networks are not available for groups yet;
#'   [simulate()] gives each group's networks and [saom_gof()] pools the
#'   statistics over the periods of all groups.
#' @examples
#' data(coleman)
#' groups <- saom_groups(list(a = list(coleman$fall, coleman$spring),
#'                            b = list(coleman$spring, coleman$fall)))
#' fit <- saom_fit(groups, saom_effects(~ density + recip), n3 = 100, seed = 1, threads = 1)
#' coef(fit)
#' @export
saom_groups <- function(waves, covariates = NULL, dyadic = NULL) {
  if (!is.list(waves) || inherits(waves, c("network", "igraph")) || length(waves) < 1 ||
      !all(vapply(waves, function(w) is.list(w) && !inherits(w, c("network", "igraph")), logical(1))))
    stop("'waves' must be a list of groups, each a list of networks in time order", call. = FALSE)
  G <- length(waves)
  if (is.null(names(waves))) names(waves) <- paste("group", seq_len(G))
  if (any(!nzchar(names(waves))) || anyDuplicated(names(waves)))
    stop("the groups in 'waves' must have distinct non-empty names", call. = FALSE)
  per_group <- function(x, arg) {
    if (is.null(x)) return(rep(list(NULL), G))
    if (!is.list(x) || length(x) != G)
      stop(sprintf("'%s' must be NULL or a list with one element per group (%d)", arg, G), call. = FALSE)
    if (!is.null(names(x))) x <- match_named(x, names(waves), arg, what = "group")
    x
  }
  structure(list(waves = waves, covariates = per_group(covariates, "covariates"),
                 dyadic = per_group(dyadic, "dyadic")), class = "velto_saom_groups")
}

#' @export
print.velto_saom_groups <- function(x, ...) {
  cat(sprintf("%d group%s of panel data:\n", length(x$waves), if (length(x$waves) == 1) "" else "s"))
  for (g in names(x$waves))
    cat(sprintf("  %s: %d waves\n", g, length(x$waves[[g]])))
  invisible(x)
}

# The model of a fit over groups: each group's model as saom_fit_model()
# makes it, with its periods stacked and its targets added up.
saom_groups_fit_model <- function(groups, effects, behaviour, conditional, max_outdegree, directed) {
  if (!is.null(behaviour))
    stop("several groups are not available together with a behaviour yet", call. = FALSE)
  group_names <- names(groups$waves)
  models <- lapply(seq_along(group_names), function(g) {
    eff <- effects
    if (!is.null(groups$covariates[[g]])) attr(eff, "covariates") <- groups$covariates[[g]]
    if (!is.null(groups$dyadic[[g]])) attr(eff, "dyadic") <- check_dyadic_covariates(groups$dyadic[[g]])
    withCallingHandlers(saom_fit_model(groups$waves[[g]], eff, NULL, conditional, max_outdegree, directed),
                        error = function(e) stop(sprintf("group '%s': %s", group_names[g], conditionMessage(e)),
                                                 call. = FALSE))
  })
  directed <- vapply(models, `[[`, logical(1), "directed")
  if (length(unique(directed)) > 1)
    stop("every group must be directed, or every group undirected", call. = FALSE)
  Ps <- vapply(models, `[[`, integer(1), "P")
  P <- sum(Ps)
  K <- models[[1]]$K
  rest <- function(m) setdiff(seq_along(m$names), m$layout$rate)
  rate_names <- unlist(lapply(seq_along(models), function(g)
    paste(group_names[g], models[[g]]$names[models[[g]]$layout$rate])))
  names <- c(rate_names, models[[1]]$names[rest(models[[1]])])
  targets <- c(unlist(lapply(models, function(m) m$targets[m$layout$rate])),
               Reduce(`+`, lapply(models, function(m) m$targets[rest(m)])))
  start <- c(unlist(lapply(models, function(m) m$start[m$layout$rate])),
             colMeans(do.call(rbind, lapply(models, function(m) m$start[rest(m)]))))
  names(targets) <- names(start) <- names
  layout <- list(rate = seq_len(P), effects = P + seq_len(K), b_rate = integer(), b_effects = integer())
  M <- length(models[[1]]$layout$rate_effects)
  if (M > 0) layout$rate_effects <- P + K + seq_len(M)
  periods <- unlist(lapply(models, `[[`, "periods"), recursive = FALSE)
  signs <- rep(1, length(names))
  if (conditional) signs[layout$rate] <- -1
  # Each group-period keeps the conditional ministep limit of its own data.
  run_limits <- if (conditional) unlist(lapply(models, `[[`, "run_limits"))
  list(periods = periods, P = P, K = K, L = 0L, n = sum(vapply(models, `[[`, integer(1), "n")),
       targets = targets, start = start, names = names, layout = layout, signs = signs,
       conditional = conditional, directed = directed[1], behaviour_name = NULL, b_codes = NULL,
       run_limits = run_limits, engine = prepare_fit_engine(periods, layout, length(names), conditional, run_limits),
       simulate = routine("velto_saom_fit_simulate_"), groups = group_names)
}
