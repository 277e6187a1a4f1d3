# Time of saom_gof() on the s50 friendship model (density, reciprocity,
# transitive triplets, 3-cycles; conditional): 1000 simulations of both
# periods for each auxiliary statistic, on one and on two threads. The data
# are read from the shared data directory (not shipped): set VELTO_S50.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_gof.R [nsim]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
nsim <- as.integer(commandArgs(TRUE)[1])
if (is.na(nsim)) nsim <- 1000L

fit <- suppressWarnings(saom_fit(waves, saom_effects(~ density + recip + transTrip + cycle3), seed = 1,
                                 threads = 1))
cat(sprintf("%-10s %7s %9s %9s %8s\n", "statistic", "threads", "CPU s", "elapsed", "p-value"))
for (statistic in c("indegree", "outdegree", "triad", "distance"))
  for (threads in 1:2) {
    t <- system.time(g <- saom_gof(fit, statistic, nsim = nsim, seed = 2, threads = threads))
    cat(sprintf("%-10s %7d %9.2f %9.2f %8.3f\n", statistic, threads, t[["user.self"]] + t[["sys.self"]],
                t[["elapsed"]], g$p.value))
  }
