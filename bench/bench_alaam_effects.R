# Time of alaam_fit() with five effects on 1,000 actors (target: under 2 s on
# one thread) and of alaam_bayes() with five effects on 500 actors and
# 10,000 kept draws (target: under 30 s on one thread), on 1 and 2 threads,
# with outcomes simulated from the model on random undirected networks of
# mean degree 6.
# Run from the source tree: R_LIBS=.rlib Rscript bench/bench_alaam_effects.R
library(velto)

random_graph <- function(n, mean_degree, seed) {
  set.seed(seed)
  m <- matrix(0L, n, n)
  pairs <- which(upper.tri(m))
  m[sample(pairs, round(n * mean_degree / 2))] <- 1L
  m + t(m)
}

effects <- ~ density + contagion + indirect + egoX(age) + alterX(age)
truth <- c(-1, 0.3, -0.03, 0.5, 0.1)

# An outcome drawn from the model: the last state of a long Gibbs chain of
# the fit's own sampler, started at the truth.
simulated_outcome <- function(net, x, seed) {
  model <- velto:::alaam_effect_model(net, FALSE, integer(nrow(net)), x,
                                      velto:::alaam_effects_model(effects, x, FALSE, nrow(net)))
  velto:::alaam_effect_draws(model, truth, rbind(integer(nrow(net))), 300, 1, 1, seed)$outcomes[1, ]
}

timed <- function(label, threads, runs, expr) {
  times <- vapply(seq_len(runs), function(r) {
    time <- system.time(result <<- expr(r, threads))
    c(elapsed = time[["elapsed"]], cpu = time[["user.self"]] + time[["sys.self"]])
  }, numeric(2))
  cat(sprintf("%s, threads %d: median %.2f s elapsed, %.2f s processor (runs: %s)\n", label, threads,
              stats::median(times["elapsed", ]), stats::median(times["cpu", ]),
              paste(sprintf("%.2f", times["elapsed", ]), collapse = ", ")))
}

n <- 1000
net <- random_graph(n, 6, 1)
x <- cbind(age = rnorm(n))
y <- simulated_outcome(net, x, 7)
cat(sprintf("alaam_fit: %d actors, %d ties, %d adopters\n", n, sum(net) / 2, sum(y)))
for (threads in c(1, 2))
  timed("alaam_fit, 5 effects, 1000 actors", threads, 3, function(r, threads)
    alaam_fit(net, y, covariates = x, effects = effects, seed = r, threads = threads, progress = FALSE))
print(rbind(truth = truth, estimate = coef(result), `std. error` = result$std_errors))

n <- 500
net <- random_graph(n, 6, 2)
x <- cbind(age = rnorm(n))
y <- simulated_outcome(net, x, 8)
cat(sprintf("alaam_bayes: %d actors, %d ties, %d adopters, 4 chains x 2500 draws\n", n, sum(net) / 2, sum(y)))
for (threads in c(1, 2))
  timed("alaam_bayes, 5 effects, 500 actors, 10000 draws", threads, 1, function(r, threads)
    alaam_bayes(net, y, effects, covariates = x, chains = 4, iterations = 2500, seed = r, threads = threads))
print(summary(result))
