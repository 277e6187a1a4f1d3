# The velto tour on data shipped with the package: ERGM statistics,
# pseudo-likelihood and Monte Carlo maximum likelihood fits, a simulation
# with goodness of fit, an ALAAM simulation and maximum likelihood fit, an
# actor-oriented simulation of the Coleman panel and its method-of-moments fit.
# Run from the source tree with `make demo`; the plot goes to demo-output/.
library(velto)

heading <- function(text) cat("\n==", text, strrep("=", max(3, 66 - nchar(text))), "\n")
show <- function(x, digits = 3) print(round(x, digits))

set.seed(2024)
out_dir <- file.path(getwd(), "demo-output")
dir.create(out_dir, showWarnings = FALSE)

cat(sprintf("velto %s, native interface version %d, %d worker thread(s)\n",
            as.character(utils::packageVersion("velto")), abi_version(), velto_threads()))

# ---- ERGM on the Florentine marriage network --------------------------------
data(florentine_marriage, package = "velto")
flo <- florentine_marriage
heading("ERGM: Florentine marriage network")
cat(sprintf("%d families, %d marriage ties; wealth attribute in thousands of lira\n",
            nrow(flo), sum(flo) / 2))
cat("\nTerm statistics\n")
show(ergm_stats(flo, ~ edges + nodecov("wealth") + nodematch("wealth") + absdiff("wealth") +
                  gwesp(0.5) + gwdsp(0.5)))

model <- ~ edges + nodecov("wealth") + gwesp(0.5)
fit <- ergm_mple(flo, model)
cat("\nPseudo-likelihood fit of", deparse(model), "\n")
print(summary(fit)$table[, 1:3], digits = 3)
cat("\nPseudo-likelihood fit of the engine's design (edges + triangle)\n")
print(summary(ergm_mple(flo))$table[, 1:3], digits = 3)

heading("ERGM: Monte Carlo maximum likelihood")
mcmle <- ergm_fit(flo, ~ edges + gwesp(0.5), seed = 1)
print(mcmle)
cat("\n")
print(summary(mcmle))

sim <- ergm_simulate(flo, model, coef = coef(fit), samples = 1, chains = 200, burnin = 20000,
                     networks = TRUE)
cat(sprintf("\nSimulation at the fitted parameters: %d chains, seed %.0f\n", sim$chains, sim$seed))
show(summary(sim)$table[, c("observed", "mean", "sd", "q2.5", "q97.5")])
gof <- ergm_gof(flo, sim, max_distance = 6)
cat("\nGoodness of fit (observed against the mean of the simulated networks)\n")
for (kind in names(gof)) {
  cat(sprintf("%s (%s)\n", kind, if (kind == "distance") "pairs at each distance" else "nodes of each degree"))
  show(rbind(observed = gof[[kind]]$observed, simulated = colMeans(gof[[kind]]$simulated)), 1)
}
png_file <- file.path(out_dir, "florentine_gof.png")
grDevices::png(png_file, width = 1000, height = 450)
plot(gof)
invisible(grDevices::dev.off())
cat("\nGoodness-of-fit plot written to", png_file, "\n")

# ---- ALAAM on the Florentine families ---------------------------------------
heading("ALAAM: wealth and marriage")
wealth <- attr(flo, "wealth")
rich <- as.integer(wealth >= 40)
cat(sprintf("Outcome: net wealth of at least 40 (%d of %d families)\n", sum(rich), length(rich)))
exposure <- alaam_exposure(flo, rich)
cat("Exposure: wealthy families among each family's in-laws\n")
print(stats::setNames(exposure$out, rownames(flo)))
alaam <- alaam_simulate(flo, density = -0.6, contagion = 0.4, chains = 500, sweeps = 100)
cat(sprintf("\nGibbs simulation (density -0.6, contagion 0.4): %d chains, seed %.0f\n", alaam$chains,
            alaam$seed))
show(rbind(observed = c(adopters = sum(rich), contagion = sum(flo[rich == 1, rich == 1]) / 2),
           mean = colMeans(alaam$stats), sd = apply(alaam$stats, 2, stats::sd)))


heading("ALAAM: maximum likelihood fit")
marriages <- cbind(marriages = rowSums(flo))
cat("Does wealth spread over marriage ties, given each family's number of marriages?\n")
alaam_time <- system.time(alaam_mle <- alaam_fit(flo, rich, covariates = marriages, progress = FALSE))
print(summary(alaam_mle))
cat(sprintf("Fitted in %.2f s\n", alaam_time[["elapsed"]]))
alaam_check <- alaam_gof(alaam_mle, simulations = 200)
cat("\nGoodness of fit: families by the number of wealthy in-laws\n")
show(rbind(observed = alaam_check$exposure$observed, simulated = colMeans(alaam_check$exposure$simulated)), 2)
png_file <- file.path(out_dir, "florentine_alaam_gof.png")
grDevices::png(png_file, width = 1000, height = 400)
plot(alaam_check)
invisible(grDevices::dev.off())
cat("ALAAM goodness-of-fit plot written to", png_file, "\n")

# ---- Actor-oriented model of the Coleman friendship panel --------------------
heading("SAOM: Coleman high-school friendship, fall to spring")
data(coleman, package = "velto")
cat(sprintf("73 boys; %d ties in fall, %d in spring, %d tie variables changed\n",
            sum(coleman$fall), sum(coleman$spring), sum(coleman$fall != coleman$spring)))
effects <- saom_effects(~ density + recip + transTrip + cycle3 + inPop,
                        parameters = c(-2.3, 1.6, 0.4, -0.2, 0.03))
cat("\nTarget statistics of the two waves\n")
show(rbind(fall = saom_stats(coleman$fall, effects), spring = saom_stats(coleman$spring, effects)))
saom <- saom_simulate(coleman$fall, effects, rate = 4, runs = 500, target = coleman$spring)
cat(sprintf("\nSimulation conditional on the observed %d changes: %d runs, seed %.0f\n", saom$target,
            saom$runs, saom$seed))
show(rbind(spring = saom_stats(coleman$spring, effects), simulated = colMeans(saom$stats),
           sd = apply(saom$stats, 2, stats::sd), `mean score` = colMeans(saom$scores)[-1]))
cat(sprintf("Ministeps per run: mean %.0f; period time used: mean %.2f\n", mean(saom$steps),
            mean(saom$time)))

heading("SAOM estimation: Coleman friendship, method of moments")
cat("Conditional method-of-moments fit (three-phase stochastic approximation)\n")
waves <- list(coleman$fall, coleman$spring)
model <- saom_effects(~ density + recip + transTrip + cycle3)
fit <- suppressWarnings(saom_fit(waves, model, seed = 2024))
if (!fit$converged) {
  cat("Not yet converged; continuing from the first fit\n")
  fit <- saom_fit(waves, model, start = fit, seed = 2025)
}
print(summary(fit))
cat("\nDone.\n")
