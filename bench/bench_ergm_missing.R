# Time of ergm_fit() with unobserved dyads against the same model on the
# complete network, on the 205-node school network of
# /work/shared/data/faux_mesa_high (203 ties; Grade, Race, Sex), one thread:
# edges + nodematch("Grade") + gwesp(0.5) on the complete network, then with
# 20% of the dyads (chosen at random, seed 1) set to NA. Each fit is repeated
# with seeds 1 to 3; the median CPU time is reported, with the estimates of
# seed 1.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_missing.R [data directory]
library(velto)

source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(school_data(), environment())  # school, nodes, ties, n

set.seed(1)
pairs <- which(upper.tri(school), arr.ind = TRUE)
hidden <- pairs[sample(nrow(pairs), round(0.2 * nrow(pairs))), ]
holes <- school
holes[hidden] <- NA
holes[hidden[, 2:1]] <- NA

model <- ~ edges + nodematch("Grade") + gwesp(0.5)
fit_times <- function(net) {
  runs <- lapply(1:3, function(seed) {
    t <- system.time(fit <- ergm_fit(net, model, nodes = nodes, seed = seed, threads = 1))
    list(cpu = t[["user.self"]], elapsed = t[["elapsed"]], fit = fit)
  })
  list(cpu = stats::median(vapply(runs, `[[`, 0, "cpu")),
       elapsed = stats::median(vapply(runs, `[[`, 0, "elapsed")), fit = runs[[1]]$fit,
       iterations = vapply(runs, function(r) r$fit$iterations, 0))
}
show <- function(what, r) {
  cat(sprintf("\n%s: median CPU %.2f s (elapsed %.2f s), iterations %s\n", what, r$cpu, r$elapsed,
              paste(r$iterations, collapse = "/")))
  print(round(cbind(estimate = coef(r$fit), se = r$fit$std_errors), 3))
}
complete <- fit_times(school)
show("complete network", complete)
missing <- fit_times(holes)
show(sprintf("%d of %d dyads (20%%) unobserved", nrow(hidden), nrow(pairs)), missing)
cat(sprintf("\nratio of CPU times (unobserved / complete): %.2f\n", missing$cpu / complete$cpu))
