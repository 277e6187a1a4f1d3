# Composition change (actors who join or leave) in saom_simulate(): the
# period's events from a saom_composition() of two waves, the start network
# without the ties of absent actors, and the engine extension.

# The composition of the simulated period, checked: NULL, or the events of
# composition_events() for its one period.
simulate_composition <- function(composition, n) {
  if (is.null(composition)) return(NULL)
  if (is.list(composition) && !inherits(composition, "velto_composition"))
    composition <- saom_composition(composition, 2)
  if (!inherits(composition, "velto_composition"))
    stop("'composition' must be a list of join and leave times per actor or a saom_composition() result",
         call. = FALSE)
  if (composition$waves != 2 || length(composition$times) != n)
    stop(sprintf(paste("'composition' must describe the %d actors over the one simulated period (waves = 2,",
                       "times from 1 to 2); it describes %d actors over %d waves"),
                 n, length(composition$times), composition$waves), call. = FALSE)
  events <- composition_events(composition, 1)
  if (!any(events$start))
    stop("no actor is present at the start of the period; check 'composition'", call. = FALSE)
  events$end <- composition$present[, 2]
  events
}

# The start network with no ties of actors absent at the start (a note says
# how many were dropped), and distances counting only tie variables between
# actors present at both ends of the period.
composition_start <- function(start, events) {
  n <- nrow(start$m)
  absent <- !events$start
  dropped <- sum(start$m[absent, ]) + sum(start$m[!absent, absent])
  if (dropped > 0) {
    message(sprintf("'net' has %d tie%s of actors absent at the start of the period; the period starts without them",
                    dropped, if (dropped == 1) "" else "s"))
    start$m[absent, ] <- 0L
    start$m[, absent] <- 0L
  }
  present <- events$start & events$end
  both <- outer(present, present, "&") & !diag(n)
  start$distance <- (if (is.null(start$distance)) start$counted else start$distance) & both
  start
}

# The engine extension with the actors present at the start and the events.
composition_extension <- function(extension, events) {
  out <- if (is.null(extension)) list() else if (is.list(extension)) extension else list(behavior_cov = extension)
  out$active <- which(events$start) - 1L
  out$event_time <- as.double(events$events$time)
  out$event_actor <- as.integer(events$events$actor)
  out$event_join <- as.integer(events$events$join)
  out
}
