# Panel data as it comes from the field for actor-oriented models: missing
# tie and behaviour values, structurally fixed ties (codes 10 and 11) and
# actors who join or leave (composition change). The waves are read into
# imputed start networks and, per period, the masks the engine reads.

# Codes of structurally fixed tie variables in a wave: 10 a tie that cannot
# exist, 11 a tie that must exist.
structural_zero <- 10
structural_one <- 11

# One wave as a numeric n x n matrix keeping NA, 10 and 11. Sparse matrices,
# edge lists, `network` objects (their missing edges as NA) and `igraph`
# objects are read into a dense matrix: the actor-oriented engine keeps a
# dense state at the sizes it handles.
panel_wave_matrix <- function(raw, arg) {
  m <- if (inherits(raw, "network")) {
    network_object_matrix(raw, arg)
  } else if (inherits(raw, "igraph")) {
    igraph_object_matrix(raw, arg)
  } else if (is_sparse_matrix(raw)) {
    as.matrix(raw)
  } else if (is_edge_input(raw)) {
    network_matrix(raw, arg)
  } else {
    raw
  }
  if (!is.matrix(m) || !(is.numeric(m) || is.logical(m)))
    stop(sprintf("'%s' must be a square adjacency matrix, a sparse matrix, a 'network', an 'igraph' or a %s",
                 arg, "velto_edgelist() object"), call. = FALSE)
  if (nrow(m) != ncol(m))
    stop(sprintf("'%s' must be a square adjacency matrix; it has %d rows and %d columns", arg, nrow(m), ncol(m)),
         call. = FALSE)
  m <- without_diagonal(m, arg)
  storage.mode(m) <- "double"
  bad <- !is.na(m) & !(m %in% c(0, 1, structural_zero, structural_one))
  if (any(bad)) {
    at <- which(bad, arr.ind = TRUE)[1, ]
    stop(sprintf(paste("'%s' must hold 0, 1, NA (not observed), 10 (structural zero) or 11 (structural one);",
                       "found %s for the tie %d -> %d"), arg, format(m[bad][1]), at[1], at[2]), call. = FALSE)
  }
  m
}

#' Actors who join or leave a panel
#'
#' Describes composition change (Huisman and Snijders 2003) for
#' [saom_fit()] and [saom_simulate()]: for every actor the times at which it
#' is present, on the scale of the waves (wave w is time w; 1.5 is half way
#' through the first period). Each actor's entry is a vector of an even
#' number of increasing times: the start and end of each spell of presence,
#' so `c(1, 3)` is present throughout a three-wave panel, `c(1.4, 3)` joins
#' at 40% of the first period and `c(1, 2.5)` leaves half way through the
#' second.
#'
#' While absent an actor makes no ministeps and its tie variables are
#' structurally absent: it sends and receives no ties, a leaver's ties are
#' dissolved at the moment it leaves, and a joiner enters without ties.
#' Absent actors' ties and behaviour do not count in the target statistics
#' or the distances, and a joiner or leaver within a period counts as absent
#' at the wave at whose side it is absent. The waiting times of the
#' remaining actors are continued exactly across a change (the residual
#' waiting time of the exponential clock is rescaled to the new number of
#' actors), and a rate's score uses the integrated number of present actors.
#'
#' @param times A list with one numeric vector per actor (in the order of
#'   the actors), each of even length.
#' @param waves Number of waves of the panel.
#' @return An object of class `velto_composition`: a list with `times` and
#'   `waves`, and `present`, an actors x waves logical matrix.
#' @references Huisman, M. and Snijders, T. A. B. (2003). Statistical
#'   analysis of longitudinal network data with changing composition.
#'   Sociological Methods & Research 32, 253-287.
#' @examples
#' comp <- saom_composition(list(c(1, 3), c(1.5, 3), c(1, 2.25)), waves = 3)
#' comp$present
#' @export
saom_composition <- function(times, waves) {
  waves <- check_count(waves, "waves", min = 2)
  if (!is.list(times) || !length(times))
    stop("'times' must be a list with one vector of join and leave times per actor", call. = FALSE)
  for (a in seq_along(times)) {
    x <- times[[a]]
    if (!is.numeric(x) || !length(x) || length(x) %% 2 || anyNA(x) || any(diff(x) < 0) ||
        any(x < 1 | x > waves))
      stop(sprintf(paste("'times[[%d]]' must be an even number of non-decreasing times between 1 and %d",
                         "(join, leave, join, leave, ...)"), a, waves), call. = FALSE)
  }
  present <- t(vapply(times, function(x) vapply(seq_len(waves), function(w) present_at(x, w), logical(1)),
                      logical(waves)))
  if (waves == 1) present <- t(present)
  structure(list(times = lapply(times, as.double), waves = waves, present = present), class = "velto_composition")
}

# Whether an actor with spells `x` (join, leave, ...) is present at time
# `t`, both ends of a spell included.
present_at <- function(x, t) any(x[c(TRUE, FALSE)] <= t & t <= x[c(FALSE, TRUE)])

#' @export
print.velto_composition <- function(x, ...) {
  cat(sprintf("Composition change of %d actors over %d waves\n", length(x$times), x$waves))
  changing <- which(vapply(x$times, function(t) length(t) > 2 || t[1] > 1 || t[length(t)] < x$waves,
                           logical(1)))
  cat(sprintf("%d actor%s join or leave\n", length(changing), if (length(changing) == 1) "" else "s"))
  invisible(x)
}

# Composition events of period p (from wave p to p + 1) as fractions of the
# period: time, actor (0-based) and whether it joins; and the actors present
# at its start.
composition_events <- function(composition, p) {
  if (is.null(composition)) return(NULL)
  events <- do.call(rbind, lapply(seq_along(composition$times), function(a) {
    x <- composition$times[[a]]
    join <- rep(c(TRUE, FALSE), length(x) / 2)
    inside <- x > p & x < p + 1
    if (!any(inside)) return(NULL)
    data.frame(time = x[inside] - p, actor = a - 1L, join = join[inside])
  }))
  start <- vapply(composition$times, function(x) present_at(x, p), logical(1))
  if (is.null(events)) events <- data.frame(time = numeric(), actor = integer(), join = logical())
  events <- events[order(events$time, events$actor), , drop = FALSE]
  list(start = start, events = events)
}

# The panel read for estimation: per wave the raw values (NA, 10, 11 kept),
# which tie variables are missing or structural, the imputed networks the
# periods start from, the behaviour's missing values, who is present, and
# the table of missing shares. Missing tie variables of the first wave are
# imputed by 0 (no tie), those of later waves by the imputed value of the
# wave before (the last observation carried forward); structural values by
# their value; absent actors have no ties.
saom_panel <- function(waves, behaviour = NULL, composition = NULL) {
  if (!is.list(waves) || inherits(waves, c("network", "igraph")) || is_edge_input(waves) || length(waves) < 2)
    stop("'waves' must be a list of at least two networks (matrices, 'network' or 'igraph' objects) in time order",
         call. = FALSE)
  raw <- lapply(seq_along(waves), function(w) panel_wave_matrix(waves[[w]], sprintf("waves[[%d]]", w)))
  sizes <- vapply(raw, nrow, integer(1))
  if (any(sizes != sizes[1]))
    stop(sprintf("every wave must have the same actors: 'waves' has networks of %s actors",
                 paste(sizes, collapse = ", ")), call. = FALSE)
  n <- sizes[1]
  M <- length(raw)
  if (!is.null(composition)) {
    if (is.list(composition) && !inherits(composition, "velto_composition"))
      composition <- saom_composition(composition, M)
    if (!inherits(composition, "velto_composition"))
      stop("'composition' must be a list of join and leave times per actor or a saom_composition() result",
           call. = FALSE)
    if (length(composition$times) != n || composition$waves != M)
      stop(sprintf("'composition' describes %d actors over %d waves, but the panel has %d actors and %d waves",
                   length(composition$times), composition$waves, n, M), call. = FALSE)
  }
  present <- if (is.null(composition)) matrix(TRUE, n, M) else composition$present
  for (p in seq_len(M - 1)) if (!is.null(composition) && !any(composition_events(composition, p)$start))
    stop(sprintf("no actor is present at the start of period %d (wave %d); check 'composition'", p, p),
         call. = FALSE)
  pairs <- function(w) outer(present[, w], present[, w], "&") & !diag(n)
  missing <- lapply(seq_len(M), function(w) is.na(raw[[w]]) & pairs(w))
  fixed <- lapply(raw, function(m) !is.na(m) & m >= structural_zero)
  imputed <- vector("list", M)
  for (w in seq_len(M)) {
    m <- raw[[w]]
    m[is.na(m)] <- if (w == 1) 0 else imputed[[w - 1]][is.na(m)]
    m[m == structural_zero] <- 0
    m[m == structural_one] <- 1
    m[!pairs(w)] <- 0
    imputed[[w]] <- matrix(as.integer(m), n, n, dimnames = dimnames(raw[[w]]))
  }
  b_missing <- if (!is.null(behaviour)) behaviour$missing
  if (!is.null(b_missing)) b_missing <- b_missing & present
  structure(list(n = n, M = M, raw = raw, missing = missing, fixed = fixed, imputed = imputed,
                 present = present, composition = composition, b_missing = b_missing,
                 report = missing_report(missing, pairs, b_missing, present, behaviour$name)),
            class = "velto_saom_panel")
}

# Whether a panel needs the period masks: anything missing, structurally
# fixed or absent.
panel_is_complete <- function(panel) {
  events <- if (is.null(panel$composition)) 0 else
    sum(vapply(seq_len(panel$M - 1), function(p) nrow(composition_events(panel$composition, p)$events),
               numeric(1)))
  !any(vapply(panel$missing, any, logical(1))) && !any(vapply(panel$fixed, any, logical(1))) &&
    all(panel$present) && (is.null(panel$b_missing) || !any(panel$b_missing)) && events == 0
}

# Share of missing values per wave and variable, over the tie variables
# (ordered pairs) and actors present at the wave, as the data report of the
# actor-oriented peer gives it.
missing_report <- function(missing, pairs, b_missing, present, b_name) {
  M <- length(missing)
  rows <- lapply(seq_len(M), function(w) {
    total <- sum(pairs(w))
    data.frame(variable = "network", wave = w, missing = sum(missing[[w]]), total = total)
  })
  if (!is.null(b_missing))
    rows <- c(rows, lapply(seq_len(M), function(w)
      data.frame(variable = b_name, wave = w, missing = sum(b_missing[, w]), total = sum(present[, w]))))
  out <- do.call(rbind, rows)
  out$share <- ifelse(out$total > 0, out$missing / out$total, 0)
  out
}

# The masks of period p (from wave p to p + 1), as 0/1 integer matrices:
# - permitted: the tie variables ego may change (not structurally fixed at
#   the start, both actors present at some time of the period);
# - distance: those that count in distances (observed and not structural at
#   both ends, both actors present at both ends);
# - stat_mask and stat_forced: the network the statistics read is
#   (x & stat_mask) | stat_forced, where tie variables missing at either end
#   or structural at either end are set to 0, structural ones take their
#   value (that of the end of the period when fixed there, else that of its
#   start), and ties of actors absent at the end are left out.
# Observed targets are computed on the imputed end network under the same
# masks, so that missing variables count neither in the observed nor in the
# simulated statistics (Huisman and Steglich 2008).
panel_period_masks <- function(panel, p) {
  n <- panel$n
  both <- function(w) outer(panel$present[, w], panel$present[, w], "&") & !diag(n)
  events <- composition_events(panel$composition, p)
  ever <- if (is.null(events)) rep(TRUE, n) else
    events$start | seq_len(n) %in% (events$events$actor[events$events$join] + 1L)
  observed <- !panel$missing[[p]] & !panel$missing[[p + 1]]
  unfixed <- !panel$fixed[[p]] & !panel$fixed[[p + 1]]
  one_end <- !is.na(panel$raw[[p + 1]]) & panel$raw[[p + 1]] == structural_one
  one_start <- !is.na(panel$raw[[p]]) & panel$raw[[p]] == structural_one & !panel$fixed[[p + 1]]
  to_int <- function(x) matrix(as.integer(x), n, n)
  list(permitted = to_int(!panel$fixed[[p]] & outer(ever, ever, "&") & !diag(n)),
       distance = to_int(observed & unfixed & both(p) & both(p + 1)),
       stat_mask = to_int(observed & unfixed & both(p + 1)),
       stat_forced = to_int((one_end | one_start) & both(p + 1)),
       events = events)
}

# Observed distance of period p over the tie variables that count.
panel_distance <- function(panel, p, masks = panel_period_masks(panel, p)) {
  sum(masks$distance & panel$imputed[[p]] != panel$imputed[[p + 1]])
}

# The network the observed statistics of period p read.
panel_observed_end <- function(panel, p, masks = panel_period_masks(panel, p)) {
  end <- (panel$imputed[[p + 1]] & masks$stat_mask) | masks$stat_forced
  matrix(as.integer(end), panel$n, panel$n, dimnames = dimnames(panel$imputed[[p + 1]]))
}

# Behaviour values imputed for the start of each period: missing values of
# the first wave by the most common observed value of that wave (the
# smallest of equally common ones), of later waves by the imputed value of
# the wave before. `values` is an n x M matrix (or a vector, one wave).
impute_behaviour <- function(values) {
  z <- as.matrix(values)
  for (w in seq_len(ncol(z))) {
    gap <- is.na(z[, w])
    if (!any(gap)) next
    if (w == 1) {
      seen <- z[!gap, w]
      if (!length(seen)) stop("the behaviour is missing for every actor at wave 1", call. = FALSE)
      counts <- table(seen)
      z[gap, w] <- as.numeric(names(counts)[which.max(counts)])
    } else {
      z[gap, w] <- z[gap, w - 1]
    }
  }
  if (is.matrix(values)) z else drop(z)
}

# The engine extension of period p with the panel's masks and composition
# events, on top of the extension of the effects (NULL, the behaviour
# covariates or a list).
panel_extension <- function(extension, masks, b_counted, b_end_fixed) {
  out <- if (is.null(extension)) list() else if (is.list(extension)) extension else list(behavior_cov = extension)
  out$permitted <- row_major(masks$permitted)
  out$distance_mask <- row_major(masks$distance)
  out$stat_mask <- row_major(masks$stat_mask)
  out$stat_forced <- row_major(masks$stat_forced)
  if (!is.null(b_counted)) {
    out$behavior_counted <- as.integer(b_counted)
    out$behavior_end_fixed <- as.integer(b_end_fixed)
  }
  events <- masks$events
  if (!is.null(events)) {
    out$active <- which(events$start) - 1L
    out$event_time <- as.double(events$events$time)
    out$event_actor <- as.integer(events$events$actor)
    out$event_join <- as.integer(events$events$join)
  }
  out
}

# Covariates with missing values imputed by their mean (over every period
# of a changing covariate), with a message naming them, as the
# actor-oriented peer does.
impute_covariates <- function(covariates) {
  if (is.null(covariates) || !is.list(covariates)) return(covariates)
  for (name in names(covariates)) {
    x <- covariates[[name]]
    if (!(is.numeric(x) || is.logical(x)) || !anyNA(x)) next
    if (all(is.na(x))) stop(sprintf("covariate '%s' is missing (NA) for every actor", name), call. = FALSE)
    message(sprintf("covariate '%s' has %d missing value%s (NA), imputed by its mean %s", name, sum(is.na(x)),
                    if (sum(is.na(x)) == 1) "" else "s", format(mean(x, na.rm = TRUE), digits = 4)))
    x[is.na(x)] <- mean(x, na.rm = TRUE)
    covariates[[name]] <- x
  }
  covariates
}

# The covariates with missing values that impute_covariates() imputes: name,
# number of missing values, number of values and the mean imputed (NULL
# when none).
covariate_imputations <- function(covariates) {
  if (is.null(covariates) || !is.list(covariates)) return(NULL)
  rows <- lapply(names(covariates), function(name) {
    x <- covariates[[name]]
    if (!(is.numeric(x) || is.logical(x)) || !anyNA(x) || all(is.na(x))) return(NULL)
    data.frame(covariate = name, missing = sum(is.na(x)), total = length(x), mean = mean(x, na.rm = TRUE))
  })
  do.call(rbind, rows)
}

# The missing-data lines of print() and summary() of a fit.
print_missing_report <- function(report, composition = NULL, imputed = NULL) {
  if (!is.null(imputed) && nrow(imputed))
    cat(sprintf("\nCovariates with missing values, imputed by their mean: %s\n",
                paste(sprintf("%s (%d of %d, mean %s)", imputed$covariate, imputed$missing, imputed$total,
                              format(imputed$mean, digits = 4)), collapse = ", ")))
  if (is.null(report)) return(invisible())
  if (any(report$missing > 0)) {
    cat("\nMissing values (not observed; imputed at the start of a period, left out of the targets):\n")
    shown <- report[report$missing > 0, c("variable", "wave", "missing", "share")]
    shown$share <- sprintf("%.1f%%", 100 * shown$share)
    print(shown, row.names = FALSE)
  }
  if (!is.null(composition))
    cat(sprintf("Composition change: present actors per wave %s\n",
                paste(colSums(composition$present), collapse = ", ")))
  invisible()
}

# The behaviour variables that count in the distance of period p: observed
# at both ends, the actor present at both.
panel_behaviour_counted <- function(panel, p) {
  counted <- panel$present[, p] & panel$present[, p + 1]
  if (!is.null(panel$b_missing)) counted <- counted & !panel$b_missing[, p] & !panel$b_missing[, p + 1]
  as.integer(counted)
}

# Effects with their missing covariate values imputed by the mean.
panel_effects <- function(effects) {
  attr(effects, "covariates") <- impute_covariates(attr(effects, "covariates"))
  effects
}

# The periods of a fit with the panel's masks in their engine arguments.
panel_fit_periods <- function(panel, periods, masks, behaviour) {
  for (p in seq_along(periods)) {
    args <- periods[[p]]$args
    extension <- if (length(args) > period_slot[["final_nets"]]) args[[period_slot[["final_nets"]] + 1L]]
    ext <- panel_extension(extension, masks[[p]], if (behaviour) panel_behaviour_counted(panel, p),
                           if (behaviour) panel$b_missing[, p + 1] %||% logical(panel$n))
    if (behaviour) ext$behavior_present <- as.integer(panel$present[, p + 1])
    args[[period_slot[["final_nets"]] + 1L]] <- ext
    args[[1]] <- routine("velto_simulate_period_ext_")
    periods[[p]]$args <- args
  }
  periods
}

# The start network of saom_simulate(): NA imputed by 0 (with a message),
# structural values by their value; `permitted` the tie variables that may
# change (NULL when all may) and `counted` those observed and not
# structural. `first = FALSE` reads a target network, NA left as 0 quietly.
panel_start_network <- function(net, arg, first = TRUE) {
  if (!is.matrix(net) && !is_sparse_matrix(net) && !inherits(net, "network"))
    return(list(m = network_matrix(net, arg), permitted = NULL, counted = TRUE))
  raw <- panel_wave_matrix(net, arg)
  n <- nrow(raw)
  gaps <- is.na(raw)
  if (first && any(gaps))
    message(sprintf("'%s' has %d missing (NA) tie variables; the period starts with no tie there", arg,
                    sum(gaps)))
  fixed <- !gaps & raw >= structural_zero
  m <- raw
  m[gaps | m == structural_zero] <- 0
  m[!gaps & m == structural_one] <- 1
  m <- matrix(as.integer(m), n, n, dimnames = dimnames(raw))
  list(m = m, permitted = if (any(fixed)) matrix(as.integer(!fixed & !diag(n)), n, n),
       counted = !gaps & !fixed & !diag(n))
}

# The engine extension of saom_simulate() with the start's structural ties
# and the tie variables that count in the distance.
start_extension <- function(extension, start) {
  if (is.null(start$permitted) && (is.null(start$distance) || all(start$distance | diag(nrow(start$m)))))
    return(extension)
  out <- if (is.null(extension)) list() else if (is.list(extension)) extension else list(behavior_cov = extension)
  n <- nrow(start$m)
  if (!is.null(start$permitted)) out$permitted <- row_major(start$permitted)
  if (!is.null(start$distance)) out$distance_mask <- row_major(matrix(as.integer(start$distance), n, n))
  out
}

# The covariates of a fit whose missing values were imputed by their mean:
# those of the network effects and of the behaviour (NULL when none).
fit_covariate_imputations <- function(effects, behaviour) {
  network <- if (is.data.frame(effects)) covariate_imputations(attr(effects, "covariates"))
  own <- if (inherits(behaviour, "velto_saom_behaviour")) behaviour$imputed
  if (!is.null(own)) own$covariate <- paste0(behaviour$name, ": ", own$covariate)
  out <- rbind(network, own)
  if (is.null(out)) NULL else out
}
