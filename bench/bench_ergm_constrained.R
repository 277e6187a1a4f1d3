# Time of ergm_fit() on one thread for the fits of constrained and curved
# models, on the 205-node school network of /work/shared/data/faux_mesa_high
# (203 ties; Grade, Race, Sex):
# - a curved fit: edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE),
# - a degree-constrained fit: nodematch("Grade") + gwesp(0.5) with
#   constraints = ~ degrees,
# - a fixed-tie-count fit: nodematch("Grade") + gwesp(0.5), constraints = ~ edges,
# and the proposals per second of the constrained samplers.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_constrained.R [data directory]
library(velto)

source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(school_data(), environment())  # school, nodes, ties, n

elapsed <- function(expr) {
  t <- system.time(expr)
  structure(t[["elapsed"]], cpu = t[["user.self"]])
}
show <- function(what, time, fit) {
  cat(sprintf("\n%s: %.2f s (CPU %.2f s) on one thread, %d iterations\n", what, time, attr(time, "cpu"),
              fit$iterations))
  print(round(cbind(estimate = coef(fit), se = fit$std_errors), 3))
}

cases <- list(
  list("curved edges + nodematch(Grade) + gwesp(0.25, fixed = FALSE)",
       ~ edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE), NULL),
  list("nodematch(Grade) + gwesp(0.5) | degrees", ~ nodematch("Grade") + gwesp(0.5), ~ degrees),
  list("nodematch(Grade) + gwesp(0.5) | edges", ~ nodematch("Grade") + gwesp(0.5), ~ edges))
for (case in cases) {
  time <- elapsed(fit <- ergm_fit(school, case[[2]], nodes = nodes, constraints = case[[3]], seed = 1,
                                  threads = 1))
  show(case[[1]], time, fit)
}

proposals <- 2e6
cat("\nConstrained samplers at the school network's estimates\n")
samplers <- list(
  list(~ edges, ~ nodematch("Grade") + gwesp(0.5), c(2, 1.25)),
  list(~ degrees, ~ nodematch("Grade") + gwesp(0.5), c(2, 1.25)),
  list(~ bd(maxout = 13), ~ edges + nodematch("Grade") + gwesp(0.5), c(-6.2, 2, 1.25)))
for (s in samplers) {
  time <- elapsed(ergm_simulate(school, s[[2]], coef = s[[3]], nodes = nodes, constraints = s[[1]],
                                samples = 1, chains = 1, burnin = proposals, seed = 1, threads = 1))
  cat(sprintf("%-20s %.2f million proposals per second\n", deparse(s[[1]]), proposals / time / 1e6))
}
