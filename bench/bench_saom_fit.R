# Time and estimates of saom_fit() on the s50 panel (50 pupils, three waves):
# friendship with density, reciprocity, transitive triplets and 3-cycles
# (conditional), and friendship co-evolving with alcohol use (unconditional),
# on one thread, against the peer's published figures. The data are read from
# the shared data directory (not shipped): set VELTO_S50 to its location.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_fit.R [reps]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
reps <- bench_reps()

peer <- data.frame(estimate = c(6.44, 5.17, -2.694, 2.484, 0.682, -0.123),
                   se = c(1.11, 0.88, 0.123, 0.220, 0.141, 0.282))

# CPU seconds of the fit (the machines here are shared, so the elapsed time
# says little), with the elapsed time alongside. The CPU time of processes
# the fit starts counts too: a fit that starts a shell per simulation spends
# most of its time there.
timed <- function(expr) {
  t <- system.time(value <- suppressWarnings(expr))
  own <- t[["user.self"]] + t[["sys.self"]]
  children <- sum(t[["user.child"]], t[["sys.child"]], na.rm = TRUE)
  cat(sprintf("  fit: %.2f s CPU (%.2f s of it in child processes), %.2f s elapsed\n", own + children, children,
              t[["elapsed"]]))
  list(value = value, seconds = own + children)
}

cat("== s50 friendship: density + recip + transTrip + cycle3 (peer: about 8 s) ==\n")
eff <- saom_effects(~ density + recip + transTrip + cycle3)
runs <- lapply(seq_len(reps), function(r) timed(saom_fit(waves, eff, seed = r, threads = 1, progress = FALSE)))
fit <- runs[[1]]$value
print(summary(fit))
seconds <- vapply(runs, `[[`, numeric(1), "seconds")
cat(sprintf("\nCPU seconds per fit (1 thread): %s; median %.2f, %.0fx faster than the peer\n",
            paste(sprintf("%.2f", seconds), collapse = ", "), median(seconds), 8 / median(seconds)))
est <- t(vapply(runs, function(r) coef(r$value), numeric(6)))
cat("estimates of each fit minus the peer's, in the peer's standard errors:\n")
print(round(sweep(sweep(est, 2, peer$estimate), 2, peer$se, "/"), 2))
cat("largest |t-ratio| and overall ratio per fit:\n")
print(t(vapply(runs, function(r) c(t = max(abs(r$value$tconv)), overall = r$value$tconv_max), numeric(2))))

cat("\n== s50 friendship + alcohol co-evolution, 14 parameters (peer: about 24 s) ==\n")
eff <- saom_effects(~ density + recip + transTrip + cycle3 + altX("alc") + egoX("alc") + simX("alc"))
alc <- saom_behaviour(alcohol, ~ linear + quad + avAlt, name = "alc")
runs <- lapply(seq_len(reps), function(r)
  timed(saom_fit(waves, eff, behaviour = alc, seed = r, threads = 1, progress = FALSE)))
print(summary(runs[[1]]$value))
seconds <- vapply(runs, `[[`, numeric(1), "seconds")
cat(sprintf("\nCPU seconds per fit (1 thread): %s; median %.2f, %.0fx faster than the peer\n",
            paste(sprintf("%.2f", seconds), collapse = ", "), median(seconds), 24 / median(seconds)))
print(round(t(vapply(runs, function(r) coef(r$value), numeric(14))), 3))
print(t(vapply(runs, function(r) c(t = max(abs(r$value$tconv)), overall = r$value$tconv_max), numeric(2))))
