# Chains and runs spread over the processes of a cluster: a `parallel`
# cluster or the workers of the current `future` plan. Each worker runs one
# contiguous block of the chains or runs with their global indices, so the
# result is the one of a single process with the same seed.

# Simulation routines that can run a block of chains or runs: the block
# routine, the position of the chain or run count among the routine's
# arguments, the positions of the 0/1 network arguments (sent packed), those
# of the arguments laid out chain after chain (a block reads its own) and
# arguments the block routine takes after the routine's own.
block_routines <- list(
  velto_ergm_simulate_cpu_ = list(block = "velto_ergm_simulate_block_cpu_", count_at = 9L, nets = 1L),
  velto_ergm_tsim_cpu_ = list(block = "velto_ergm_tsim_block_cpu_", count_at = 11L, nets = 1:2),
  velto_ergm_sim_masked_cpu_ = list(block = "velto_ergm_sim_masked_block_cpu_", count_at = 10L, nets = 1:2),
  velto_alaam_gibbs_cpu_ = list(block = "velto_alaam_gibbs_block_cpu_", count_at = 10L, nets = 1L),
  velto_alaam_gibbs_sample_cpu_ = list(block = "velto_alaam_gibbs_sample_block_cpu_", count_at = 10L,
                                       nets = c(1L, 4L), per_unit = 4L),
  velto_alaam_gibbs_edges_ = list(block = "velto_alaam_gibbs_edges_", count_at = 11L, nets = 5L),
  velto_alaam_gibbs_sample_edges_ = list(block = "velto_alaam_gibbs_sample_edges_", count_at = 11L,
                                         nets = 5L, per_unit = 5L),
  velto_simulate_period_cpu_ = list(block = "velto_simulate_period_block_cpu_", count_at = 3L, nets = 5L,
                                    append = list(NULL)),
  velto_simulate_period_ext_ = list(block = "velto_simulate_period_block_cpu_", count_at = 3L, nets = 5L),
  velto_simulate_multi_cpu_ = list(block = "velto_simulate_multi_block_cpu_", count_at = 3L, nets = c(6L, 17L)),
  velto_model_sample_ = list(block = "velto_model_sample_block_", count_at = 10L, nets = c(1L, 9L)),
  # Chains with their own start networks (laid out chain after chain); the
  # routines take the first chain's index last, and serve as their own block.
  velto_ergm_simulate_starts_ = list(block = "velto_ergm_simulate_starts_", count_at = 10L, nets = c(1L, 9L),
                                     per_unit = 9L),
  velto_model_sample_starts_ = list(block = "velto_model_sample_starts_", count_at = 11L,
                                    nets = c(1L, 9L, 10L), per_unit = 10L),
  velto_model_sample_moves_ = list(block = "velto_model_sample_moves_", count_at = 12L,
                                   nets = c(1L, 9L, 10L), per_unit = 10L)
)

# Runs the engine call `args` (a registered routine, then its arguments) in
# this process on `threads` threads when `cluster` is NULL; otherwise splits
# its `total` chains or runs over the cluster and binds the blocks' outputs
# in chain or run order, which gives the same values.
run_engine <- function(cluster, threads, args, total, what = "chains") {
  if (is.null(cluster)) return(with_threads(threads, do.call(.Call, args), unit = what))
  spec <- block_routines[[sub("^_velto_", "", args[[1]]$name)]]
  call_args <- args[-1]
  call_args[spec$nets] <- lapply(call_args[spec$nets], pack_cells)
  blocks <- distribute_blocks(cluster, total, "engine_block", routine_name = spec$block, args = call_args,
                              count_at = spec$count_at, nets = spec$nets, per_unit = spec$per_unit,
                              append = spec$append,
                              units = total, threads = threads, what = what)
  bind_blocks(blocks)
}

# run_engine() for the routines that take the first chain's index as their
# last argument (the per-chain start samplers): 0 in this process.
run_engine_from_starts <- function(cluster, threads, args, total) {
  if (is.null(cluster)) return(with_threads(threads, do.call(.Call, c(args, list(0L)))))
  run_engine(cluster, threads, args, total)
}

# One block of an engine call, run on a worker.
engine_block <- function(first, count, routine_name, args, count_at, nets, per_unit = NULL, append = NULL,
                         units = count) {
  args[nets] <- lapply(args[nets], unpack_cells)
  for (k in per_unit) {
    width <- length(args[[k]]) %/% units
    args[[k]] <- args[[k]][first * width + seq_len(count * width)]
  }
  args[[count_at]] <- count
  do.call(.Call, c(list(routine(routine_name)), args, append, list(first)))
}

# Outputs of consecutive blocks joined into those of the whole call: every
# output is laid out chain after chain (or run after run), so each is the
# concatenation of the blocks' outputs.
bind_blocks <- function(blocks) {
  if (!is.list(blocks[[1]])) return(unlist(blocks, use.names = FALSE))
  fields <- names(blocks[[1]])
  stats::setNames(lapply(fields, function(f) unlist(lapply(blocks, `[[`, f), use.names = FALSE)), fields)
}

# A 0/1 vector as one bit per element (non-zero and NA count as 1, as in the
# engine), a 32nd of the integers it replaces.
pack_cells <- function(x) {
  bits <- x != 0L | is.na(x)
  list(bits = packBits(c(bits, logical(-length(bits) %% 8L))), length = length(x))
}

unpack_cells <- function(packed) as.integer(rawToBits(packed$bits))[seq_len(packed$length)]

#' Run chains or runs as blocks over a cluster
#'
#' Internal. Splits `total` chains or runs into contiguous blocks, one per
#' worker of `cluster` (the first `total %% workers` blocks one larger), has
#' each worker call the velto function named `run_block` as
#' `run_block(first, count, ...)` with the 0-based global index of its first
#' chain or run, and returns the blocks' values in order. Functions that run
#' engine samplers pass their global indices on (see the block routines), so
#' the values joined in order equal those of one process with the same seed.
#'
#' Workers load velto themselves (the calling session's library paths are
#' added after their own) and must run the same velto version. Only
#' `run_block`'s name, the block and `...` are sent: pass compact vectors.
#' A worker that fails, cannot load velto or loses its connection stops the
#' call with an error naming it; no partial result is returned.
#' For a registered simulation routine listed in `block_routines`,
#' `run_engine()` does all of this and binds the outputs with `bind_blocks()`.
#'
#' @param cluster `NULL` (one block in this process), a `parallel` cluster
#'   or `"future"` (the current [future::plan()]).
#' @param total Number of chains or runs.
#' @param run_block Name of a function of the velto namespace.
#' @param ... Further arguments of `run_block`.
#' @param threads Threads of each worker, `NULL` for the worker's
#'   [velto_threads()].
#' @param what Word for the units in messages ("chains", "runs").
#' @return A list with the value of each block, in chain or run order.
#' @keywords internal
#' @noRd
distribute_blocks <- function(cluster, total, run_block, ..., threads = NULL, what = "chains") {
  if (is.null(cluster)) {
    run_block <- get(run_block, envir = asNamespace("velto"), mode = "function")
    return(list(with_threads(threads, run_block(0L, as.integer(total), ...))))
  }
  workers <- cluster_workers(cluster)
  if (!is.null(threads)) threads <- check_count(threads, "threads")
  blocks <- split_blocks(total, workers)
  job <- list(run_block = run_block, args = list(...), threads = threads, lib_paths = .libPaths(),
              version = as.character(utils::packageVersion("velto")))
  labels <- vapply(blocks, block_label, character(1), what = what)
  results <- if (identical(cluster, "future")) future_blocks(blocks, job, labels)
             else cluster_blocks(cluster, blocks, job, labels)
  for (k in seq_along(results))
    if (isTRUE(results[[k]]$failed))
      stop(sprintf("cluster worker %d of %d (%s) failed: %s", k, length(blocks), labels[k], results[[k]]$message),
           call. = FALSE)
  lapply(results, `[[`, "value")
}

# A `cluster` argument checked before any work: NULL, or what
# cluster_workers() accepts.
check_cluster <- function(cluster) {
  if (!is.null(cluster)) cluster_workers(cluster)
  invisible(cluster)
}

# Number of workers of a `cluster` argument other than NULL.
cluster_workers <- function(cluster) {
  if (identical(cluster, "future")) {
    if (!requireNamespace("future", quietly = TRUE))
      stop("cluster = \"future\" needs the package future; install it or pass a parallel cluster", call. = FALSE)
    workers <- future::nbrOfWorkers()
    # Plans without a fixed number of workers (job schedulers) get at most
    # 100 blocks rather than one job per chain or run.
    return(if (is.finite(workers)) as.integer(workers) else 100L)
  }
  if (!inherits(cluster, "cluster"))
    stop(sprintf("'cluster' must be NULL, a cluster from parallel::makeCluster() or \"future\", not %s",
                 describe_object(cluster)), call. = FALSE)
  if (length(cluster) < 1) stop("'cluster' has no workers", call. = FALSE)
  length(cluster)
}

# Contiguous blocks of `total` chains or runs over `workers`: the first
# (total mod workers) blocks take one more; empty blocks are left out.
split_blocks <- function(total, workers) {
  counts <- total %/% workers + (seq_len(workers) <= total %% workers)
  counts <- counts[counts > 0]
  firsts <- cumsum(c(0, counts))[seq_along(counts)]
  lapply(seq_along(counts), function(k) list(first = as.integer(firsts[k]), count = as.integer(counts[k])))
}

block_label <- function(block, what) {
  if (block$count == 1) sprintf("%s %d", sub("s$", "", what), block$first + 1L)
  else sprintf("%s %d to %d", what, block$first + 1L, block$first + block$count)
}

# The task a worker receives. Its environment is the base namespace, so it
# travels without velto and can make the worker load velto first.
remote_block <- local(function(block, job) {
  paths <- job$lib_paths[dir.exists(job$lib_paths)]
  .libPaths(unique(c(.libPaths(), paths)))
  ns <- tryCatch(loadNamespace("velto"), error = function(e) e)
  if (inherits(ns, "error"))
    return(list(failed = TRUE, message = paste("velto cannot be loaded there:", conditionMessage(ns))))
  get("run_assigned_block", envir = ns)(block, job)
}, baseenv())

# Runs a block on the worker; any error becomes a failure record so that
# the caller can name the worker.
run_assigned_block <- function(block, job) {
  tryCatch({
    version <- as.character(utils::packageVersion("velto"))
    if (!identical(version, job$version))
      stop(sprintf("it runs velto %s but the calling session runs velto %s", version, job$version), call. = FALSE)
    run_block <- get(job$run_block, envir = asNamespace("velto"), mode = "function")
    value <- with_threads(job$threads, do.call(run_block, c(list(block$first, block$count), job$args)))
    list(failed = FALSE, value = value)
  }, error = function(e) list(failed = TRUE, message = conditionMessage(e)))
}

# Blocks over a parallel cluster, block k on worker k. A lost connection (a
# worker that ended) is reported with the worker being written to or read
# from when it failed.
cluster_blocks <- function(cluster, blocks, job, labels) {
  lost <- NA_integer_
  tryCatch(
    withCallingHandlers(parallel::clusterApply(cluster[seq_along(blocks)], blocks, remote_block, job = job),
                        error = function(e) if (is.na(lost)) lost <<- awaited_node(cluster)),
    error = function(e) {
      who <- if (is.na(lost)) "a cluster worker" else sprintf("cluster worker %d of %d (%s)", lost,
                                                              length(blocks), labels[lost])
      stop(sprintf("%s could not be reached or ended before returning its result (%s); nothing was returned. %s",
                   who, conditionMessage(e), "Restart the cluster if a worker process has ended"), call. = FALSE)
    })
}

# Index of the cluster node whose result was being read when an error was
# signalled (the `node` argument of the reading frame), or NA.
awaited_node <- function(cluster) {
  for (frame in rev(sys.frames())) {
    node <- get0("node", envir = frame, inherits = FALSE)
    if (is.null(node)) next
    for (k in seq_along(cluster)) if (identical(node, cluster[[k]])) return(k)
  }
  NA_integer_
}

# Blocks as futures of the current plan; every future is collected before
# any failure is reported.
future_blocks <- function(blocks, job, labels) {
  futures <- lapply(seq_along(blocks), function(k) {
    tryCatch(future::future(quote(remote_block(block, job)), substitute = FALSE,
                            globals = list(remote_block = remote_block, block = blocks[[k]], job = job),
                            packages = character(), seed = FALSE, label = paste("velto", labels[k])),
             error = function(e) e)
  })
  lapply(futures, function(f) {
    value <- if (inherits(f, "error")) f else tryCatch(future::value(f), error = function(e) e)
    if (inherits(value, "error")) list(failed = TRUE, message = conditionMessage(value)) else value
  })
}
