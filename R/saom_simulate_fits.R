# simulate() and saom_gof() of fits of several networks and of several
# groups: every period (of every group) simulated from its observed start at
# the estimates, as in the estimation.

# The simulated periods of a fit of several networks: per period a list
# named by network of arrays [run, row, column], a two-mode network as
# actors x activities.
multi_fit_periods <- function(fit, nsim, seed, threads) {
  data <- fit$data
  model <- suppressMessages(saom_multi_fit_model(data$waves, data$effects, NULL, FALSE, data$max_outdegree,
                                                 data$directed))
  keys <- saom_seed_stream(seed, model$periods)$next_key()
  nodes <- model$nodes
  old_threads <- .Call(routine("velto_set_num_threads_"), threads)
  on.exit(.Call(routine("velto_set_num_threads_"), old_threads), add = TRUE)
  lapply(seq_len(model$P), function(q) {
    finals <- model$period_networks(fit$coef, nsim, keys[q], q)
    stats::setNames(lapply(seq_along(model$networks), function(k) {
      nets <- aperm(array(finals[, k, ], c(nodes$N, nodes$N, nsim)), c(3, 2, 1))
      cols <- if (nodes$twomode[[k]]) nodes$n + seq_len(nodes$m) else seq_len(nodes$n)
      nets[, seq_len(nodes$n), cols, drop = FALSE]
    }), model$networks)
  })
}

# The simulated periods of a fit over groups: per group a list of periods,
# each as saom_fit_periods() gives it (an array [run, actor, actor]).
groups_fit_periods <- function(fit, nsim, seed, threads) {
  data <- fit$data
  model <- suppressMessages(saom_groups_fit_model(data$waves, data$effects, NULL, fit$conditional,
                                                  data$max_outdegree, data$directed))
  keys <- saom_seed_stream(seed, model$periods)$next_key()
  periods <- lapply(seq_len(model$P), function(q) {
    args <- period_call(model, q, fit$coef, nsim, keys[q])
    args[[period_slot[["final_nets"]]]] <- 1L
    res <- run_engine(NULL, threads, args, nsim, "runs")
    n <- as.integer(round(sqrt(length(res$a_ends) / nsim)))
    list(nets = aperm(array(res$a_ends, c(n, n, nsim)), c(3, 2, 1)))
  })
  counts <- vapply(data$waves$waves, length, integer(1)) - 1L
  stats::setNames(split(periods, rep(seq_along(counts), counts)), names(data$waves$waves))
}

# simulate() of a fit of several networks: per simulation a list named by
# network of the networks at the end of every period.
multi_fit_simulate <- function(object, nsim, seed, threads) {
  periods <- multi_fit_periods(object, nsim, seed, threads)
  nets <- object$data$waves
  lapply(seq_len(nsim), function(r) stats::setNames(lapply(names(nets), function(k) {
    first <- nets[[k]][[1]]
    lapply(periods, function(p) {
      m <- p[[k]][r, , ]
      if (is.matrix(first) && nrow(first) != ncol(first)) {
        dimnames(m) <- dimnames(first)
        storage.mode(m) <- "integer"
        return(m)
      }
      template <- suppressMessages(saom_waves(list(first, first)))[[1]]
      as_input_kind(m, template, first, object$directed)
    })
  }), names(nets)))
}

# simulate() of a fit over groups: per simulation a list named by group of
# the group's networks at the end of every period.
groups_fit_simulate <- function(object, nsim, seed, threads) {
  groups <- groups_fit_periods(object, nsim, seed, threads)
  waves <- object$data$waves$waves
  lapply(seq_len(nsim), function(r) stats::setNames(lapply(names(waves), function(g) {
    first <- waves[[g]][[1]]
    template <- suppressMessages(saom_waves(list(first, first)))[[1]]
    lapply(groups[[g]], function(p) as_input_kind(p$nets[r, , ], template, first, object$directed))
  }), names(waves)))
}

# Goodness of fit of a fit of several networks (on the network named
# `network`) or of several groups (pooled over the groups' periods, as
# periods are pooled): the observed and simulated statistics summed over
# the periods.
multi_gof_parts <- function(fit, statistic, nsim, levels, seed, threads, network) {
  data <- fit$data
  if (inherits(data$waves, "velto_saom_groups")) {
    if (!is.null(network)) stop("'network' names a network of a fit of several networks; this fit is over groups",
                                call. = FALSE)
    if (identical(statistic, "behaviour")) stop("a fit over groups has no behaviour", call. = FALSE)
    ends <- unlist(lapply(data$waves$waves, function(w) suppressMessages(saom_waves(w))[-1]), recursive = FALSE)
    n <- max(vapply(ends, nrow, integer(1)))
    aux <- saom_auxiliary(statistic, levels, n, fit$directed, NULL)
    periods <- unlist(groups_fit_periods(fit, nsim, seed, threads), recursive = FALSE)
    observed <- Reduce(`+`, lapply(ends, function(m) aux$compute(list(m), NULL)))
    simulated <- Reduce(`+`, lapply(periods, function(p) aux$compute(lapply(seq_len(nsim), function(r) p$nets[r, , ]),
                                                                       NULL)))
    return(list(aux = aux, observed = observed, simulated = simulated, periods = length(periods)))
  }
  nets <- names(data$waves)
  if (is.null(network)) network <- nets[1]
  if (!is.character(network) || length(network) != 1 || !network %in% nets)
    stop(sprintf("'network' must name one network of the fit: %s", paste(sprintf("'%s'", nets), collapse = ", ")),
         call. = FALSE)
  if (identical(statistic, "behaviour")) stop("a fit of several networks has no behaviour", call. = FALSE)
  model <- suppressMessages(saom_multi_fit_model(data$waves, data$effects, NULL, FALSE, data$max_outdegree,
                                                 data$directed))
  twomode <- model$nodes$twomode[[network]]
  if (twomode) check_twomode_statistic(statistic, sprintf("two-mode network '%s'", network))
  ends <- model$nodes$mats[[network]][-1]
  directed <- model$directed_each[[network]]
  aux <- twomode_auxiliary(statistic, levels, ends[[1]], directed, twomode)
  periods <- multi_fit_periods(fit, nsim, seed, threads)
  observed <- Reduce(`+`, lapply(ends, function(m) aux$compute(list(m), NULL)))
  simulated <- Reduce(`+`, lapply(periods, function(p)
    aux$compute(lapply(seq_len(nsim), function(r) p[[network]][r, , ]), NULL)))
  list(aux = aux, observed = observed, simulated = simulated, periods = length(periods))
}

# Goodness of fit of a two-mode network fitted alone: the fit simulates the
# actors and activities as one padded network, whose actors x activities
# block is the two-mode network.
twomode_gof_parts <- function(fit, statistic, nsim, levels, seed, threads) {
  two <- fit$data$twomode
  block <- function(m) m[seq_len(two$n), two$n + seq_len(two$m), drop = FALSE]
  check_twomode_statistic(statistic, "a two-mode network fitted alone")
  ends <- lapply(fit$data$waves[-1], block)
  aux <- twomode_auxiliary(statistic, levels, ends[[1]], TRUE, TRUE)
  periods <- saom_fit_periods(fit, nsim, seed, threads)
  observed <- Reduce(`+`, lapply(ends, function(m) aux$compute(list(m), NULL)))
  simulated <- Reduce(`+`, lapply(periods, function(p)
    aux$compute(lapply(seq_len(nsim), function(r) block(p$nets[r, , ])), NULL)))
  list(aux = aux, observed = observed, simulated = simulated, periods = length(periods))
}

# Two-mode networks take the degree distributions of either mode or a
# function; `what` names the network in the message.
check_twomode_statistic <- function(statistic, what) {
  if (!is.function(statistic) && !statistic %in% c("indegree", "outdegree"))
    stop(sprintf("%s takes the \"indegree\" (activities) and \"outdegree\" (actors) statistics or a function",
                 what), call. = FALSE)
}

# The auxiliary statistic of one network of several: the one-mode
# statistics as for a single network; for a two-mode network the degree
# distributions of the actors (outdegree) or of the activities (indegree).
twomode_auxiliary <- function(statistic, levels, like, directed, twomode) {
  if (!twomode || is.function(statistic)) return(saom_auxiliary(statistic, levels, nrow(like), directed, NULL))
  degrees <- if (statistic == "outdegree") rowSums else colSums
  lv <- if (is.null(levels)) 0:min(8L, if (statistic == "outdegree") ncol(like) else nrow(like)) else levels
  list(name = sprintf("%s distribution of a two-mode network (%s with degree <= k)", statistic,
                      if (statistic == "outdegree") "actors" else "activities"),
       compute = function(nets, z) {
         out <- t(vapply(nets, function(m) vapply(lv, function(k) sum(degrees(m) <= k), numeric(1)),
                         numeric(length(lv))))
         colnames(out) <- lv
         out
       })
}
