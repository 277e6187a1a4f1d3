#' Engine identity and worker threads
#'
#' `abi_version()` returns the version of the engine's native interface,
#' `has_cuda()` whether this build has a graphics-card back end (it never has),
#' and `set_num_threads()` sets the number of worker threads of later
#' simulations, returning the previous setting. Results never depend on it.
#'
#' @param n Number of worker threads; values below 1 mean one thread.
#' @return An integer.
#' @examples
#' abi_version()
#' has_cuda()
#' old <- set_num_threads(1)
#' set_num_threads(old)
#' @export
abi_version <- function() .Call(`_velto_velto_abi_version_`)

#' @rdname abi_version
#' @export
has_cuda <- function() .Call(`_velto_velto_has_cuda_`)

#' @rdname abi_version
#' @export
set_num_threads <- function(n) .Call(`_velto_velto_set_num_threads_`, as.integer(n))
