# Time of the pseudo-likelihood fit with a formula as users call it:
# undirected n = 2000, mean degree 10, edges + nodematch + gwesp(0.5), one
# thread (the change statistics are computed in one pass in the engine and
# collapsed into weighted distinct rows). Target: under 2 s. Also n = 400.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_mple.R
library(velto)
options(velto.threads = 1)

network_of <- function(n, mean_degree, seed) {
  set.seed(seed)
  m <- matrix(0L, n, n)
  ties <- round(n * mean_degree / 2)
  i <- sample(n, 2 * ties, TRUE)
  j <- sample(n, 2 * ties, TRUE)
  keep <- which(i != j)[seq_len(ties)]
  m[cbind(i[keep], j[keep])] <- 1L
  pmax(m, t(m))
}

for (n in c(400, 2000)) {
  m <- network_of(n, 10, 1)
  nodes <- list(grade = sample(7:12, n, TRUE))
  fit <- NULL
  times <- replicate(3, system.time(
    fit <<- ergm_mple(m, ~ edges + nodematch("grade") + gwesp(0.5), nodes = nodes))[["elapsed"]])
  cat(sprintf("n = %d: median %.2f s (runs %s); %d distinct rows\n", n, stats::median(times),
              paste(sprintf("%.2f", times), collapse = ", "), nrow(fit$design$X)))
}
