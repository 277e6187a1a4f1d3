# saom_fit() on the s50 panel with 20% of the tie variables of every wave
# missing at random against the complete panel: CPU time of the fit,
# simulated periods per second of the fit's runs, and the estimates of the
# incomplete panel in the complete fit's standard errors.
# The data are read from the shared data directory (not shipped): set
# VELTO_S50 to its location.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_missing.R [reps]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
reps <- bench_reps()

with_missing <- function(m, share, seed) {
  set.seed(seed)
  off <- which(row(m) != col(m))
  m[sample(off, round(share * length(off)))] <- NA
  m
}
gappy <- lapply(seq_along(waves), function(w) with_missing(waves[[w]], 0.2, w))
eff <- saom_effects(~ density + recip + transTrip)

timed_fits <- function(data) lapply(seq_len(reps), function(r) {
  t <- system.time(fit <- suppressWarnings(saom_fit(data, eff, seed = r, threads = 1, progress = FALSE)))
  list(fit = fit, seconds = t[["user.self"]] + t[["sys.self"]])
})
complete <- timed_fits(waves)
missing <- timed_fits(gappy)
seconds <- function(fits) paste(sprintf("%.2f", vapply(fits, `[[`, numeric(1), "seconds")), collapse = ", ")
cat(sprintf("CPU seconds per fit (1 thread): complete %s; 20%% missing %s\n", seconds(complete), seconds(missing)))
print(summary(missing[[1]]$fit))
cat("\n20%-missing estimates minus the complete ones, in the complete fit's standard errors (seed by seed):\n")
print(round(t(vapply(seq_len(reps), function(r)
  (coef(missing[[r]]$fit) - coef(complete[[r]]$fit)) / complete[[r]]$fit$se, numeric(5))), 2))

cat("\n== simulated periods per second of the fit's runs (1 thread, 2000 runs of both periods) ==\n")
rate <- function(data) {
  model <- velto:::saom_fit_model(data, eff, NULL, TRUE, 0, NULL)
  theta <- complete[[1]]$fit$coef
  keys <- velto:::saom_seed_stream(1, model$periods)$next_key()
  t <- system.time(velto:::saom_fit_simulate(model, theta, 2000L, keys, 1L))
  2000 * model$P / (t[["user.self"]] + t[["sys.self"]])
}
cat(sprintf("complete %.0f, 20%% missing %.0f\n", rate(waves), rate(gappy)))
