# Memory of actor-oriented simulation on large sparse networks: saom_stats
# and saom_simulate of density + recip + transTrip on a directed igraph
# network of n actors with mean out-degree 4, each n in a fresh R process so
# that its peak memory (VmHWM of /proc/self/status) is its own. The figure
# per actor shows how far the memory is from "the ties and the per-actor
# state": a dense n x n layer gives a cost per actor that grows with n.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_sparse_memory.R [n ...]
args <- commandArgs(TRUE)
peak_mb <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
if (length(args) >= 2 && args[1] == "--case") {
  n <- as.integer(args[2])
  suppressMessages(library(velto))
  set.seed(1)
  g <- igraph::sample_gnm(n, 4 * n, directed = TRUE)
  effects <- saom_effects(~ density + recip + transTrip, parameters = c(-3, 1.5, 0.3))
  base <- peak_mb()
  t_stats <- system.time(s <- saom_stats(g, effects))[["elapsed"]]
  stats_mb <- peak_mb()
  t_sim <- system.time(sim <- saom_simulate(g, effects, rate = 4, runs = 2, seed = 1, threads = 1))[["elapsed"]]
  sim_mb <- peak_mb()
  cat(sprintf(paste("n = %5d, %6d ties: R + package %4.0f MB | saom_stats %5.2f s, peak %5.0f MB |",
                    "saom_simulate (2 runs) %5.2f s, peak %5.0f MB = %5.1f KB per actor above the base\n"),
              n, igraph::ecount(g), base, t_stats, stats_mb, t_sim, sim_mb, 1024 * (sim_mb - base) / n))
  quit(save = "no")
}
sizes <- if (length(args)) as.integer(args) else c(1000L, 2500L, 5000L)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
for (n in sizes) system2(file.path(R.home("bin"), "Rscript"), c(script, "--case", n))
