# CPU time of saom_fit() for the model kinds beyond a single network with
# constant rates, on s50-sized data (50 pupils, three waves), one thread:
# rates that depend on a covariate and on out-degree, an ego-by-dyadic
# interaction, two dependent networks (friendship and a second network
# simulated with a cross effect on the s50 actors), and three groups of the
# s50 panel. The peer's time for the s50 friendship model (four effects,
# conditional) is about 8 s (PERFORMANCE.md); the aim for new model kinds is
# at least 10x the peer. The data are read from the shared data directory
# (not shipped): set VELTO_S50 to its location.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_saom_models.R [reps]
library(velto)
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
reps <- bench_reps()

cpu <- function(expr) {
  t <- system.time(value <- suppressWarnings(expr))
  list(value = value, seconds = t[["user.self"]] + t[["sys.self"]])
}

report <- function(title, fit_once) {
  runs <- lapply(seq_len(reps), function(r) cpu(fit_once(r)))
  seconds <- vapply(runs, `[[`, numeric(1), "seconds")
  fit <- runs[[1]]$value
  cat(sprintf("== %s ==\nCPU seconds per fit: %s; median %.2f (peer's s50 friendship fit: about 8 s, %.0fx)\n",
              title, paste(sprintf("%.2f", seconds), collapse = ", "), median(seconds), 8 / median(seconds)))
  cat(sprintf("largest |t-ratio| %.3f, overall ratio %.3f\n", max(abs(fit$tconv)), fit$tconv_max))
  print(round(rbind(estimate = coef(fit), se = fit$se), 3))
  cat("\n")
}

drinks <- list(alc = alcohol[, 1])
report("rate effects: density + recip + transTrip + RateX(alc) + outRate, unconditional", function(r)
  saom_fit(waves, saom_effects(~ density + recip + transTrip + RateX("alc") + outRate, covariates = drinks),
           seed = r, threads = 1, progress = FALSE))

report("interaction: density + recip + transTrip + egoX(alc) + egoX(alc):recip", function(r)
  saom_fit(waves, saom_effects(~ density + recip + transTrip + egoX("alc") + egoX("alc"):recip, covariates = drinks),
           seed = r, threads = 1, progress = FALSE))

# A second network on the s50 actors, evolving with the friendship waves.
second <- list(waves[[1]] * t(waves[[1]]))
for (w in 1:2) {
  sim <- saom_coevolve(list(friendship = waves[[w]], advice = second[[w]]),
                       list(friendship = saom_effects(~ density, parameters = -3),
                            advice = saom_effects(~ density + recip + crprod("friendship"), parameters = c(-3, 1, 2))),
                       rates = c(0.01, 4), runs = 1, networks = TRUE, seed = w, threads = 1,
                       directed = c(friendship = TRUE, advice = TRUE))
  second[[w + 1]] <- sim$networks[[1]]$advice
}
report("two networks: friendship and advice, density + recip + crprod each", function(r)
  saom_fit(list(friendship = waves, advice = second),
           list(friendship = saom_effects(~ density + recip + transTrip + crprod("advice")),
                advice = saom_effects(~ density + recip + crprod("friendship"))),
           directed = TRUE, seed = r, threads = 1, progress = FALSE))

report("three groups of the s50 panel: density + recip + transTrip + cycle3, conditional", function(r)
  saom_fit(saom_groups(list(a = waves, b = rev(waves), c = waves[c(2, 3, 1)])),
           saom_effects(~ density + recip + transTrip + cycle3), seed = r, threads = 1, progress = FALSE))
