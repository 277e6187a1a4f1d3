# Creation and endowment effects in saom_fit() on the s50 panel: the fit of
# density + recip + recip(endowment) + transTrip against the peer's recorded
# estimates, and the cost of the tie-change statistics per simulated period
# (the fit's runs with and without an endowment and a creation effect).
# The data are read from the shared data directory (not shipped): set
# VELTO_S50 to its location.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_kinds.R [reps]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
reps <- bench_reps()

cat("== s50 friendship: density + recip + recip(endowment) + transTrip ==\n")
peer <- c(`rate period 1` = 5.3, `rate period 2` = 4.6, recip = 3.52, `recip (endowment)` = -2.30)
eff <- saom_effects(~ density + recip + recip(kind = "endowment") + transTrip)
fits <- lapply(seq_len(reps), function(r) {
  t <- system.time(fit <- suppressWarnings(saom_fit(waves, eff, seed = r, threads = 1, progress = FALSE)))
  list(fit = fit, seconds = t[["user.self"]] + t[["sys.self"]])
})
print(summary(fits[[1]]$fit))
cat(sprintf("\nCPU seconds per fit (1 thread): %s\n",
            paste(sprintf("%.2f", vapply(fits, `[[`, numeric(1), "seconds")), collapse = ", ")))
cat("estimates minus the peer's (rates 5.3, 4.6; recip 3.52; endowment -2.30), in the fit's standard errors:\n")
print(round(t(vapply(fits, function(f) (coef(f$fit)[names(peer)] - peer) / f$fit$se[names(peer)],
                     numeric(4))), 2))

cat("\n== simulated periods per second of the fit's runs (1 thread, 2000 runs of both periods) ==\n")
models <- list(evaluation = ~ density + recip + transTrip,
               endowment = ~ density + recip + transTrip + recip(kind = "endowment"),
               creation = ~ density + recip + transTrip + recip(kind = "creation"))
for (name in names(models)) {
  model <- velto:::saom_fit_model(waves, saom_effects(models[[name]]), NULL, TRUE, 0, NULL)
  theta <- c(5, 4.5, -2.5, 2.5, 0.6, if (name != "evaluation") -1)
  t <- system.time(velto:::saom_fit_simulate(model, theta, 2000L, c(1, 2), threads = 1))
  cat(sprintf("  %-10s %8.0f periods/s\n", name, 4000 / (t[["user.self"]] + t[["sys.self"]])))
}
