# Time of ergm_fit() on one thread:
# - the Florentine marriage network with edges + gwesp(0.5) (median of 11
#   fits with different seeds; estimates of the first),
# - a 205-node school-like network with six grades simulated from
#   edges + nodematch("Grade") + gwesp(0.5) at (-6.2, 2, 1.25), fitted with
#   the same model from its pseudo-likelihood estimate (the time of that
#   estimate is shown apart) and from start = the truth.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_fit.R
library(velto)

# Elapsed seconds; the user CPU seconds are kept as an attribute (the
# machines here are shared, so elapsed time can be several times the CPU time).
elapsed <- function(expr) {
  t <- system.time(expr)
  structure(t[["elapsed"]], cpu = t[["user.self"]])
}
cpu <- function(t) attr(t, "cpu")
show_fit <- function(fit) {
  print(round(cbind(estimate = coef(fit), se = fit$std_errors, mcmc_pct = fit$mcmc_share), 3))
  cat(sprintf("iterations %d, interval %d, burn-in %d\n", fit$iterations, fit$interval, fit$burnin))
}

data(florentine_marriage)
flo_model <- ~ edges + gwesp(0.5)
times <- lapply(1:11, function(s) elapsed(ergm_fit(florentine_marriage, flo_model, seed = s, threads = 1)))
cat(sprintf("Florentine edges + gwesp(0.5): median %.3f s (min %.3f; CPU median %.3f s) on one thread\n",
            median(unlist(times)), min(unlist(times)), median(vapply(times, cpu, numeric(1)))))
show_fit(ergm_fit(florentine_marriage, flo_model, seed = 1, threads = 1))

n <- 205
set.seed(7)
grade <- sample(7:12, n, replace = TRUE, prob = c(0.3, 0.2, 0.15, 0.13, 0.12, 0.1))
truth <- c(-6.2, 2, 1.25)
school_model <- ~ edges + nodematch("Grade") + gwesp(0.5)
nodes <- list(Grade = grade)
school <- ergm_simulate(matrix(0L, n, n), school_model, coef = truth, nodes = nodes, samples = 1, chains = 1,
                        burnin = 2e6, networks = TRUE, seed = 11, threads = 1)$networks[[1]]
cat(sprintf("\nSchool-like network: %d nodes, %d ties; statistics %s\n", n, sum(school) / 2,
            paste(format(ergm_stats(school, school_model, nodes = nodes), digits = 4), collapse = ", ")))
mple_time <- elapsed(mple <- ergm_mple(school, school_model, nodes = nodes))
cat(sprintf("pseudo-likelihood estimate: %.2f s (CPU %.2f s)\n", mple_time, cpu(mple_time)))
fit_time <- elapsed(fit <- ergm_fit(school, school_model, nodes = nodes, start = coef(mple), seed = 1,
                                    threads = 1))
cat(sprintf("ergm_fit from the pseudo-likelihood estimate: %.2f s (CPU %.2f s) on one thread\n", fit_time,
            cpu(fit_time)))
show_fit(fit)
truth_time <- elapsed(fit <- ergm_fit(school, school_model, nodes = nodes, start = truth, seed = 2, threads = 1))
cat(sprintf("ergm_fit from the truth: %.2f s (CPU %.2f s) on one thread\n", truth_time, cpu(truth_time)))
show_fit(fit)
