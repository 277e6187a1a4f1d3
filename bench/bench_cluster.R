# Speed-up of the cluster argument: 10,000 conditional actor-oriented runs of
# the Coleman panel (fall to spring) and 2,000 ERGM chains on the Florentine
# marriage network, on a PSOCK cluster of one single-threaded worker against
# two single-threaded workers (one per core). Worker start-up is left out;
# the median of interleaved repetitions is reported, with the check that the
# results equal those of one process. On a shared machine, where wall-clock
# time depends on the other load, the workers' CPU times show the speed-up
# the split gives on two free cores.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_cluster.R [repetitions]
# Measured on the 2-core development machine at a quiet moment (medians of 3):
# SAOM 6.16 s with one worker, 3.06 s with two (2.01x); ERGM 3.02 s, 1.70 s
# (1.78x). With other jobs on both cores no speed-up shows in wall-clock time.
library(velto)
args <- commandArgs(trailingOnly = TRUE)
repetitions <- if (length(args)) as.integer(args[1]) else 3L

data(coleman)
data(florentine_marriage)
effects <- saom_effects(~ density + recip + transTrip + cycle3, parameters = c(-2.5, 2.2, 0.4, -0.3))
formula <- ~ edges + gwesp(0.5)  # one formula object, so that results compare identical
work <- list(
  saom = function(cluster) saom_simulate(coleman$fall, effects, rate = 4, runs = 10000, target = coleman$spring,
                                         seed = 1, threads = 1, cluster = cluster),
  ergm = function(cluster) ergm_simulate(florentine_marriage, formula, coef = c(-2.5, 0.4),
                                         samples = 1, chains = 2000, burnin = 20000, interval = 1, seed = 2,
                                         threads = 1, cluster = cluster)
)

clusters <- list(one = parallel::makePSOCKcluster(1), two = parallel::makePSOCKcluster(2))
on.exit(lapply(clusters, parallel::stopCluster), add = TRUE)
invisible(lapply(clusters, parallel::clusterCall, function() loadNamespace("velto")))

# CPU seconds the workers of a cluster have used so far, one value per worker.
worker_cpu <- function(cl) {
  vapply(parallel::clusterCall(cl, function() sum(proc.time()[c("user.self", "sys.self")])), identity, numeric(1))
}

rows <- list()
for (name in names(work)) {
  reference <- work[[name]](NULL)
  seconds <- list(one = numeric(), two = numeric())
  busiest <- list(one = numeric(), two = numeric())
  for (r in seq_len(repetitions)) {
    for (size in names(clusters)) {
      before <- worker_cpu(clusters[[size]])
      elapsed <- system.time(result <- work[[name]](clusters[[size]]))[["elapsed"]]
      stopifnot(identical(result, reference))
      seconds[[size]] <- c(seconds[[size]], elapsed)
      busiest[[size]] <- c(busiest[[size]], max(worker_cpu(clusters[[size]]) - before))
    }
  }
  med <- function(x) round(stats::median(x), 2)
  # Wall-clock speed-up, and the one the split gives on two free cores: the
  # one worker's CPU time over the busier worker's of the two.
  rows[[name]] <- data.frame(work = name, one_worker_s = med(seconds$one), two_workers_s = med(seconds$two),
                             speed_up = round(med(seconds$one) / med(seconds$two), 2),
                             one_worker_cpu_s = med(busiest$one), busier_of_two_cpu_s = med(busiest$two),
                             cpu_speed_up = round(med(busiest$one) / med(busiest$two), 2))
}
print(do.call(rbind, rows), row.names = FALSE)
