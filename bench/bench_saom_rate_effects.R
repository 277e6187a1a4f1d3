# Actor-dependent rates: the cost of a period simulation with rate effects
# (RateX, outRate, inRate) against the same model without them, on random
# networks of 50, 200 and 500 actors, and the s50 fit with an alcohol
# effect on the rate of friendship change. Each ministep draws its actor in
# proportion to the actors' rates, from the sums of the rates kept up to
# date as ties change.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_rate_effects.R [reps]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
reps <- bench_reps()

cpu <- function(expr) {
  t <- system.time(expr)
  t[["user.self"]] + t[["sys.self"]]
}

cat("== microseconds per ministep, one thread (median of", reps, "repetitions) ==\n")
for (n in c(50, 200, 500)) {
  set.seed(1)
  net <- matrix(rbinom(n * n, 1, 4 / n), n)
  diag(net) <- 0
  x <- rnorm(n)
  plain <- saom_effects(~ density + recip + transTrip, parameters = c(-2, 1.5, 0.2))
  rated <- saom_effects(~ density + recip + transTrip + RateX("x") + outRate + inRate, covariates = list(x = x),
                        parameters = c(density = -2, recip = 1.5, transTrip = 0.2, RateX.x = 0.3,
                                       outRate = 0.05, inRate = 0.05))
  runs <- max(20, 20000 / n)
  for (name in c("without rate effects", "RateX + outRate + inRate")) {
    eff <- if (name == "without rate effects") plain else rated
    times <- vapply(seq_len(reps), function(r) {
      steps <- 0
      seconds <- cpu(steps <- sum(saom_simulate(net, eff, rate = 5, runs = runs, seed = r, threads = 1)$steps))
      1e6 * seconds / steps
    }, numeric(1))
    cat(sprintf("  n = %3d  %-26s %7.2f us\n", n, name, stats::median(times)))
  }
}

cat("\n== s50 friendship with an alcohol effect on the rate (1 thread) ==\n")
eff <- saom_effects(~ density + recip + transTrip + RateX("alcohol"), covariates = list(alcohol = alcohol[, 1]))
seconds <- vapply(seq_len(reps), function(r)
  cpu(fit <- suppressWarnings(saom_fit(waves, eff, seed = r, threads = 1, progress = FALSE))), numeric(1))
cat(sprintf("  CPU seconds per fit: %s\n", paste(sprintf("%.2f", seconds), collapse = ", ")))
