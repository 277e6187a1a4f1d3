# CPU time of the curved shared-partner work on the 205-node school network
# of /work/shared/data/faux_mesa_high, one thread:
# - 10^6 proposals of edges + nodematch("Grade") + esp(1:30) (the statistics
#   of a curved gwesp with cutoff 30) and of edges + nodematch("Grade") +
#   dsp(1:30),
# - the fit of edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE), and
#   of edges + gwdsp(0.5, fixed = FALSE) + gwesp(0.5).
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_curved.R [data directory]
library(velto)

source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(school_data(), environment())  # school, nodes, ties, n

cpu <- function(expr) {
  t <- system.time(expr)
  c(elapsed = t[["elapsed"]], cpu = t[["user.self"]] + t[["sys.self"]])
}

# The counts one pass each, as before runs were grouped: the same model with
# an edges row (coefficient 0) after every count, which breaks the run.
one_by_one <- function(model) {
  counts <- model$terms$kind %in% c(29L, 30L, 31L)
  rows <- unlist(lapply(seq_along(counts), function(r) if (counts[r]) c(r, NA) else r))
  inserted <- is.na(rows)
  rows[inserted] <- 1L
  model$terms <- model$terms[rows, ]
  model$attr_index <- model$attr_index[rows]
  model$labels <- make.unique(model$terms$label)
  model$legacy <- NULL
  list(model = model, rows = rows, inserted = inserted)
}
for (counts in c("esp", "dsp")) {
  formula <- stats::as.formula(sprintf("~ edges + nodematch(\"Grade\") + %s(1:30)", counts))
  model <- velto:::ergm_model(school, formula, nodes = nodes)
  coef <- c(-6, 2, 1.2 * 0.8^(0:29))
  run <- function(m, theta) velto:::simulate_model_stats(m, theta, samples = 10, chains = 1, burnin = 1e6 - 9e3,
                                                          interval = 1000, seed = 1, threads = 1)$stats
  t1 <- cpu(grouped <- run(model, coef))
  apart <- one_by_one(model)
  t0 <- cpu(single <- run(apart$model, ifelse(apart$inserted, 0, coef[apart$rows])))
  same <- identical(unname(grouped), unname(single[, !apart$inserted]))
  cat(sprintf("10^6 proposals, edges + nodematch + %s(1:30): one pass %.2f s CPU, a pass per count %.2f s CPU (same chain: %s)\n",
              counts, t1[["cpu"]], t0[["cpu"]], same))
}

fits <- list(
  list("edges + nodematch(Grade) + gwesp(0.25, fixed = FALSE)",
       ~ edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE)),
  list("edges + gwesp(0.5) + gwdsp(0.5, fixed = FALSE)", ~ edges + gwesp(0.5) + gwdsp(0.5, fixed = FALSE)))
for (f in fits) {
  t <- cpu(fit <- ergm_fit(school, f[[2]], nodes = nodes, seed = 1, threads = 1))
  cat(sprintf("\n%s: %.2f s CPU (%.2f s elapsed), %d iterations\n", f[[1]], t[["cpu"]], t[["elapsed"]],
              fit$iterations))
  print(round(cbind(estimate = coef(fit), se = fit$std_errors), 4))
}
