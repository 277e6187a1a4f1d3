# Time of logLik() of an ERGM fit against the time of the fit itself, on one
# thread: the Florentine marriage network with edges + gwesp(0.5), and a
# 205-node school-like network simulated from edges + nodematch("Grade") +
# gwesp(0.5). Prints the log-likelihood with its Monte Carlo standard error.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_loglik.R
library(velto)

cpu <- function(expr) system.time(expr)[["user.self"]]

compare <- function(label, net, formula, nodes = NULL, ...) {
  fit_time <- cpu(fit <- ergm_fit(net, formula, nodes = nodes, seed = 1, threads = 1, ...))
  ll_time <- cpu(ll <- logLik(fit))
  cat(sprintf("%-34s fit %6.2f s CPU, logLik %6.2f s CPU (%.2f of the fit); logLik %.3f, MC s.e. %.4f\n",
              label, fit_time, ll_time, ll_time / fit_time, as.numeric(ll), attr(ll, "mc_se")))
}

data(florentine_marriage)
compare("Florentine edges + gwesp(0.5)", florentine_marriage, ~ edges + gwesp(0.5))

set.seed(3)
grade <- sample(7:12, 205, replace = TRUE)
school <- ergm_simulate(matrix(0L, 205, 205), ~ edges + nodematch("Grade") + gwesp(0.5),
                        coef = c(-6.2, 2, 1.25), nodes = list(Grade = grade), samples = 1, chains = 1,
                        burnin = 400000, networks = TRUE, seed = 3)$networks[[1]]
compare("school (205 nodes) grade + gwesp", school, ~ edges + nodematch("Grade") + gwesp(0.5),
        nodes = list(Grade = grade))
