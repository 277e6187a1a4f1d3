# Time of the ERGM simulation routine as R calls it: 2000 sampled networks
# of a directed edges + mutual model on 50 nodes (one chain per network),
# statistics only and with the networks returned, for 1 and 2 threads.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_simulate.R
simulate <- get("_velto_velto_ergm_simulate_cpu_", asNamespace("velto"))
threads <- get("_velto_velto_set_num_threads_", asNamespace("velto"))

n <- 50L
set.seed(1)
adj <- as.integer(runif(n * n) < 0.1) * as.integer(!diag(n))
time_call <- function(nets, burnin = 2000L) {
  median(replicate(5, system.time(
    .Call(simulate, adj, n, 2L, 1L, c(-2, 1), c(0L, 1L), c(0, 0), double(), 2000L, 42,
          burnin, 1L, 1L, nets))[["elapsed"]]))
}
before <- .Call(threads, 1L)
rows <- list()
for (t in 1:2) {
  .Call(threads, t)
  for (nets in 0:1)
    rows[[length(rows) + 1]] <- data.frame(threads = t, networks_returned = nets == 1,
                                           seconds = time_call(nets))
}
invisible(.Call(threads, before))
print(do.call(rbind, rows), row.names = FALSE)
