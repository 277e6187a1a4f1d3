# Time of alaam_fit() on a network of 500 actors (mean degree 6, undirected)
# with two covariates and an outcome simulated from the model, on 1 and 2
# threads. Target: under 2 s on one thread.
# Run from the source tree: R_LIBS=.rlib Rscript bench/bench_alaam_fit.R
library(velto)

random_graph <- function(n, mean_degree, seed) {
  set.seed(seed)
  m <- matrix(0L, n, n)
  pairs <- which(upper.tri(m))
  m[sample(pairs, round(n * mean_degree / 2))] <- 1L
  m + t(m)
}

n <- 500
net <- random_graph(n, 6, 1)
x <- cbind(age = rnorm(n), score = runif(n, -1, 1))
truth <- c(density = -1, contagion = 0.25, age = 0.5, score = -0.4)
y <- alaam_simulate(net, truth[1], truth[2], coef = truth[3:4], covariates = x, chains = 1,
                    sweeps = 200, seed = 7)$outcomes[1, ]
cat(sprintf("%d actors, %d ties, %d adopters\n", n, sum(net) / 2, sum(y)))

# Elapsed and processor time: on a shared machine the processor time of one
# thread is the steadier figure.
for (threads in c(1, 2)) {
  times <- t(vapply(1:3, function(r) {
    time <- system.time(fit <<- alaam_fit(net, y, covariates = x, seed = r, threads = threads,
                                          progress = FALSE))
    c(elapsed = time[["elapsed"]], cpu = time[["user.self"]] + time[["sys.self"]])
  }, numeric(2)))
  cat(sprintf("threads %d: median %.2f s elapsed, %.2f s processor (runs: %s)\n", threads,
              stats::median(times[, "elapsed"]), stats::median(times[, "cpu"]),
              paste(sprintf("%.2f", times[, "elapsed"]), collapse = ", ")))
}
print(summary(fit))
print(rbind(truth = truth, estimate = coef(fit), `std. error` = fit$std_errors))
