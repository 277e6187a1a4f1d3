#' Engine identity and worker threads
#'
#' `abi_version()` returns the version of the engine's native interface,
#' `has_cuda()` whether this build has a graphics-card back end (it never has),
#' and `set_num_threads()` sets the number of worker threads of the engine
#' directly, returning the previous setting. The simulation functions set the
#' thread count themselves for the duration of each call (see
#' [velto_threads()]); results never depend on it. Counts above four threads
#' per core are capped there, with a warning.
#'
#' @param n Number of worker threads; values below 1 mean one thread.
#' @return An integer.
#' @examples
#' abi_version()
#' has_cuda()
#' old <- set_num_threads(1)
#' set_num_threads(old)
#' @export
abi_version <- function() .Call(routine("velto_abi_version_"))

#' @rdname abi_version
#' @export
has_cuda <- function() .Call(routine("velto_has_cuda_"))

#' @rdname abi_version
#' @export
set_num_threads <- function(n) {
  if (!is.numeric(n) || length(n) != 1 || is.na(n) || n != round(n) || abs(n) > .Machine$integer.max)
    stop("'n' must be one whole number", call. = FALSE)
  .Call(routine("velto_set_num_threads_"), capped_threads(as.integer(n), "n"))
}

#' Number of worker threads of the simulations
#'
#' Every simulation function takes a `threads` argument whose default is
#' `velto_threads()`: the option `velto.threads` when set, else the number of
#' cores. The count is then capped by the environment variable
#' `OMP_THREAD_LIMIT` when it is set, and at 2 while R CMD check runs the
#' package's examples or tests. A count above four threads per core is
#' capped at that, with a warning (thousands of threads exhaust the memory or
#' the thread runtime); a simulation never starts more threads than it has
#' chains or runs. Results are identical for every thread count: each chain
#' or run draws its random numbers from its own stream.
#'
#' Long simulations can be interrupted (Ctrl-C, or the stop button) and then
#' return nothing. In interactive sessions they show a progress bar of the
#' chains or runs done; set `options(velto.progress = FALSE)` to turn it off
#' (or `TRUE` to show it in non-interactive sessions too).
#'
#' @param threads A whole number of threads, or `NULL` for the default.
#' @return The number of threads a simulation will use.
#' @examples
#' velto_threads()
#' velto_threads(1)
#' old <- options(velto.threads = 2)
#' velto_threads()
#' options(old)
#' @export
velto_threads <- function(threads = NULL) {
  if (is.null(threads)) threads <- getOption("velto.threads", default_thread_count())
  threads <- check_count(threads, "threads")
  min(capped_threads(threads, "threads"), thread_limit())
}

# The most threads worth starting: four per core.
max_threads <- function() 4L * default_thread_count()

# `n` threads, or the maximum with a warning when `n` is above it.
capped_threads <- function(n, arg) {
  cap <- max_threads()
  if (n <= cap) return(n)
  cli::cli_warn(c("{.arg {arg}} = {n} is more threads than this machine can use.",
                  i = "Using {cap}, 4 per core."), call = NULL)
  cap
}

# The machine's cores, counted once per session: counting starts a shell on
# some systems, far too slow for the thousands of engine calls of a fit.
default_thread_count <- function() {
  if (is.null(engine_cache$cores)) {
    cores <- parallel::detectCores()
    engine_cache$cores <- if (is.na(cores)) 1L else as.integer(cores)
  }
  engine_cache$cores
}

engine_cache <- new.env(parent = emptyenv())

# The largest thread count allowed here: OMP_THREAD_LIMIT, and 2 under R CMD
# check (which sets _R_CHECK_LIMIT_CORES_ or runs with the package name set).
thread_limit <- function() {
  limit <- .Machine$integer.max
  omp <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT")))
  if (!is.na(omp) && omp >= 1) limit <- omp
  check_limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_")
  under_check <- (nzchar(check_limit) && !identical(tolower(check_limit), "false")) ||
    nzchar(Sys.getenv("_R_CHECK_PACKAGE_NAME_"))
  if (under_check) limit <- min(limit, 2L)
  as.integer(limit)
}

# Evaluates `expr`, a sampler call of the engine, with the engine's thread
# count set to `threads` (restored afterwards) and a progress bar of its
# chains or runs (`unit`) where progress is shown.
with_threads <- function(threads, expr, unit = "chains") {
  old <- .Call(routine("velto_set_num_threads_"), velto_threads(threads))
  on.exit(.Call(routine("velto_set_num_threads_"), old), add = TRUE)
  with_progress(expr, unit)
}

# Registered routine object of the engine; a clear error when this build
# lacks it.
routine <- function(name) {
  symbol <- paste0("_velto_", name)
  ns <- asNamespace("velto")
  if (!exists(symbol, envir = ns, inherits = FALSE))
    stop(sprintf("this build of velto has no engine routine '%s'", name), call. = FALSE)
  get(symbol, envir = ns, inherits = FALSE)
}

# Whether this build registers the engine routine `name`.
routine_available <- function(name) {
  exists(paste0("_velto_", name), envir = asNamespace("velto"), inherits = FALSE)
}

#' Seeds of the simulations
#'
#' Every simulation takes a `seed`. With `seed = NULL` (the default) the
#' engine's seed is drawn from R's random numbers, so [set.seed()] before the
#' call makes it reproducible; a whole number in \[0, 2^53\] is used as given.
#' The seed used is stored in the result (element `seed`).
#'
#' @param seed `NULL` or a whole number.
#' @return A double holding a whole number.
#' @examples
#' set.seed(1)
#' draw_seed()
#' draw_seed(42)
#' @export
draw_seed <- function(seed = NULL) {
  if (is.null(seed)) {
    # 53 random bits from two draws of R's generator.
    high <- floor(stats::runif(1) * 2^26)
    low <- floor(stats::runif(1) * 2^27)
    return(high * 2^27 + low)
  }
  if (!is.numeric(seed) || length(seed) != 1 || !is.finite(seed) || seed < 0 || seed != floor(seed) ||
      seed > 2^53)
    stop("'seed' must be NULL or one whole number between 0 and 2^53", call. = FALSE)
  as.double(seed)
}
