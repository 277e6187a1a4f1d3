# Time of a two-mode ERGM fit of 100 x 50 nodes on one thread: a network
# simulated from edges + b1cov("x") + b2factor("g") + gwb1degree(0.5) +
# b1star(2) at known parameters, then fitted.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_bipartite.R
library(velto)

set.seed(1)
n1 <- 100
n2 <- 50
nodes <- data.frame(x = c(rnorm(n1), rep(0, n2)), g = c(rep("-", n1), sample(c("a", "b", "c"), n2, TRUE)))
truth <- c(-2.6, 0.5, 0.4, -0.3, -0.5, 0.05)
formula <- ~ edges + b1cov("x") + b2factor("g") + gwb1degree(0.5) + b1star(2)
sim <- ergm_simulate(matrix(0L, n1, n2), formula, coef = truth, samples = 1, chains = 1, burnin = 500000,
                     interval = 1, networks = TRUE, nodes = nodes, seed = 2)
net <- sim$networks[[1]]
cat(sprintf("%d x %d two-mode network, %d ties\n", n1, n2, sum(net)))

timed <- function(what, expr) {
  t <- system.time(fit <- expr)
  cat(sprintf("\n%s: %.2f s elapsed, %.2f s CPU, %d iterations, converged %s\n", what, t[["elapsed"]],
              t[["user.self"]], fit$iterations, fit$converged))
  print(round(cbind(estimate = coef(fit), se = fit$std_errors), 3))
  fit
}
fit <- timed("edges + b1cov + b2factor + gwb1degree(0.5) + b1star(2)",
             ergm_fit(net, formula, nodes = nodes, seed = 1, threads = 1))
cat("true: ", paste(truth, collapse = ", "), "\n")
