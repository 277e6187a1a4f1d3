# Progress of the engine's samplers. While a sampler runs, the engine polls
# the R thread every few tens of milliseconds (which is also when it notices
# an interrupt) and, at most every quarter second, hands the number of chains
# or runs done to the reporter set here, which drives a cli progress bar: in
# interactive sessions by default, never when the option `velto.progress` is
# FALSE.

# Whether a progress bar is being shown.
progress_state <- new.env(parent = emptyenv())
progress_state$active <- FALSE

# Whether the samplers show a progress bar.
show_progress <- function() {
  isTRUE(getOption("velto.progress", interactive()))
}

# Evaluates `expr`, one sampler call of the engine, with a progress bar of
# its `unit` ("chains" or "runs"). cli shows the bar only when the call takes
# more than a couple of seconds, and removes it when done. A sampler may
# first report the rows of its start network's statistics, hence the total
# of each report.
with_progress <- function(expr, unit) {
  # A sampler called while another one runs (from inside a reporter) keeps
  # the outer bar; the engine makes no nested report.
  if (!show_progress() || progress_state$active) return(expr)
  progress_state$active <- TRUE
  on.exit(progress_state$active <- FALSE, add = TRUE)
  frame <- environment()
  bar <- NULL
  report <- function(done, total) {
    if (is.null(bar))
      bar <<- cli::cli_progress_bar(
        total = total, clear = TRUE, .envir = frame,
        format = paste("{cli::pb_bar} {cli::pb_current}/{cli::pb_total}", unit, "done | ETA {cli::pb_eta}"))
    cli::cli_progress_update(id = bar, set = done, total = total, .envir = frame)
  }
  .Call(routine("velto_set_progress_reporter_"), report)
  on.exit({
    .Call(routine("velto_set_progress_reporter_"), NULL)
    if (!is.null(bar)) cli::cli_progress_done(id = bar, .envir = frame)
  }, add = TRUE)
  expr
}
