# Convergence of saom_fit() on simulated classroom-sized panels: 45 actors,
# three waves, density + recip + transTrip + egoX/altX/simX of a five-level
# covariate, one panel per seed. For each seed the default fit and the plain
# three-phase algorithm (dolby = FALSE, rounds = 0) are run on one thread;
# the table gives the largest |t-ratio|, the overall maximum convergence
# ratio, whether the criteria (0.1, 0.25) are met, the rounds taken and the
# CPU seconds.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_convergence.R [seeds]
library(velto)
seeds <- as.integer(commandArgs(TRUE)[1])
if (is.na(seeds)) seeds <- 10L
formula <- ~ density + recip + transTrip + egoX("x") + altX("x") + simX("x")
truth <- c(-2.6, 1.5, 0.4, 0.2, 0.15, 1.2)

panel <- function(seed, n = 45, rate = 5) {
  set.seed(1000 + seed)
  x <- list(x = sample(1:5, n, replace = TRUE))
  set.seed(seed)
  net <- matrix(rbinom(n * n, 1, 0.1), n)
  diag(net) <- 0
  waves <- list(net)
  eff <- saom_effects(formula, parameters = truth, covariates = x)
  for (w in 1:2)
    waves[[w + 1]] <- saom_simulate(waves[[w]], eff, rate = rate, runs = 1, networks = TRUE, seed = seed * 100 + w,
                                    threads = 1)$networks[[1]]
  list(waves = waves, x = x)
}

fit_row <- function(seed, data, ...) {
  t <- system.time(fit <- suppressWarnings(saom_fit(data$waves, saom_effects(formula, covariates = data$x),
                                                    seed = seed, threads = 1, ...)))
  free <- !fit$fixed
  data.frame(seed = seed, max_t = max(abs(fit$tconv[free])), overall = fit$tconv_max,
             converged = fit$converged, rounds = fit$rounds, cpu = t[["user.self"]] + t[["sys.self"]])
}

for (setting in list(list(name = "default", args = list()),
                     list(name = "dolby = FALSE, rounds = 0", args = list(dolby = FALSE, rounds = 0)))) {
  rows <- do.call(rbind, lapply(seq_len(seeds), function(seed)
    do.call(fit_row, c(list(seed, panel(seed)), setting$args))))
  cat(sprintf("\n%s: %d of %d converged; max |t| %.3f-%.3f; overall %.3f-%.3f (median %.3f); CPU %.1f s per fit\n",
              setting$name, sum(rows$converged), nrow(rows), min(rows$max_t), max(rows$max_t), min(rows$overall),
              max(rows$overall), stats::median(rows$overall), mean(rows$cpu)))
  print(rows, digits = 3, row.names = FALSE)
}
