# saom_fit() of two dependent networks on s50-sized data: the s50 friendship
# panel together with a second network on the same 50 pupils, simulated once
# (seeded) along the friendship waves. CPU seconds of whole fits on one
# thread, and the simulated periods per second of the fit's runs.
# The data are read from the shared data directory (not shipped): set
# VELTO_S50 to its location.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_multi_fit.R [reps]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
invisible(list2env(s50_data(), environment()))  # waves, alcohol
reps <- bench_reps()

# The second network: from a sparse random start, co-evolved with the
# observed friendship of each period.
set.seed(50)
advice <- list(matrix(rbinom(2500, 1, 0.03), 50))
diag(advice[[1]]) <- 0
advice_effects <- list(friendship = saom_effects(~ density + recip, parameters = c(-2.4, 2)),
                       advice = saom_effects(~ density + recip + crprod("friendship"), parameters = c(-2.5, 1, 1.5)))
for (w in 1:2) {
  sim <- saom_coevolve(list(friendship = waves[[w]], advice = advice[[w]]), advice_effects, rates = c(0.001, 4),
                       runs = 1, networks = TRUE, seed = w, threads = 1)
  advice[[w + 1]] <- sim$networks[[1]]$advice
}
panel <- list(friendship = waves, advice = advice)
effects <- list(friendship = saom_effects(~ density + recip + transTrip + crprod("advice")),
                advice = saom_effects(~ density + recip + crprod("friendship")))

cat("== two networks on s50: friendship (density recip transTrip crprod) + advice (density recip crprod) ==\n")
fits <- lapply(seq_len(reps), function(r) {
  t <- system.time(fit <- suppressWarnings(saom_fit(panel, effects, seed = r, threads = 1, progress = FALSE)))
  cat(sprintf("seed %d: %.2f s CPU, %d simulated periods\n", r, t[["user.self"]] + t[["sys.self"]],
              sum(fit$runs) * fit$periods))
  list(fit = fit, seconds = t[["user.self"]] + t[["sys.self"]])
})
print(round(cbind(estimate = coef(fits[[1]]$fit), se = fits[[1]]$fit$se), 3))
cat(sprintf("max |t| %s\n", paste(sprintf("%.3f", vapply(fits, function(f) max(abs(f$fit$tconv)), 0)),
                                  collapse = ", ")))
cat(sprintf("CPU seconds per fit (1 thread): %s\n",
            paste(sprintf("%.2f", vapply(fits, `[[`, numeric(1), "seconds")), collapse = ", ")))

cat("\n== simulated periods per second of the fit's runs (1 thread, 1000 runs of both periods) ==\n")
model <- velto:::saom_multi_fit_model(panel, effects, NULL, FALSE, 0, NULL)
theta <- coef(fits[[1]]$fit)
t <- system.time(model$simulate(theta, 1000L, c(1, 2), threads = 1))
cat(sprintf("  %8.0f periods/s\n", 2000 / (t[["user.self"]] + t[["sys.self"]])))
