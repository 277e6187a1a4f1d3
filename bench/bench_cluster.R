# Speed-up of the cluster argument: 10,000 conditional actor-oriented runs of
# the Coleman panel (fall to spring) and 2,000 ERGM chains on the Florentine
# marriage network, on a PSOCK cluster of one single-threaded worker against
# two single-threaded workers (one per core). Worker start-up is left out;
# the median of interleaved repetitions is reported, with the check that the
# results equal those of one process.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_cluster.R [repetitions]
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

rows <- list()
for (name in names(work)) {
  reference <- work[[name]](NULL)
  seconds <- list(one = numeric(), two = numeric())
  for (r in seq_len(repetitions)) {
    for (size in names(clusters)) {
      elapsed <- system.time(result <- work[[name]](clusters[[size]]))[["elapsed"]]
      stopifnot(identical(result, reference))
      seconds[[size]] <- c(seconds[[size]], elapsed)
    }
  }
  one <- stats::median(seconds$one)
  two <- stats::median(seconds$two)
  rows[[name]] <- data.frame(work = name, one_worker_s = round(one, 2), two_workers_s = round(two, 2),
                             speed_up = round(one / two, 2))
}
print(do.call(rbind, rows), row.names = FALSE)
