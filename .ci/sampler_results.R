# Seeded results of the samplers, to compare builds of velto.
#   Rscript sampler_results.R run OUT.rds         (velto from R_LIBS)
#   Rscript sampler_results.R compare A.rds B.rds ...
args <- commandArgs(trailingOnly = TRUE)

run <- function(out) {
  library(velto)
  data(florentine_marriage, coleman, package = "velto")
  nets <- list(fall = coleman$fall, spring = coleman$spring)
  results <- list(
    ergm_terms = fixed_term_chains(),
    ergm = ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
                         samples = 50, chains = 3, burnin = 5000, interval = 200, networks = TRUE,
                         seed = 11, threads = 2),
    alaam = alaam_simulate(florentine_marriage, density = -1, contagion = 0.5, chains = 5,
                           sweeps = 200, seed = 12, threads = 2),
    alaam_bayes = alaam_bayes(florentine_marriage, c(0, 1, NA, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1),
                              ~ density + contagion + indirect + closed_contagion, chains = 3,
                              iterations = 100, warmup = 20, seed = 15, threads = 2)$draws,
    saom = saom_simulate(coleman$fall, saom_effects(~ density + recip + transTrip, c(-2, 1.5, 0.3)),
                         rate = 5, runs = 40, networks = TRUE, seed = 13, threads = 2),
    coevolution = saom_coevolve(
      nets, list(fall = saom_effects(~ density + recip + crprod("spring"), c(-2, 1.5, 1)),
                 spring = saom_effects(~ density + recip + crprodRecip("fall"), c(-2, 1.5, 0.5))),
      rates = c(3, 3), runs = 20, seed = 14, threads = 2))
  # What the samplers computed, without the formulas' environments.
  computed <- function(x) Filter(function(e) !inherits(e, "formula"), unclass(x))
  saveRDS(lapply(results, computed), out)
  cat("sampler results of", format(packageVersion("velto")), "from", find.package("velto"), "\n")
}

# The fixed-term TNT sampler on a sparse undirected network of 300 nodes with
# edges, nodecov, nodematch, absdiff, gwesp and gwdsp: the chains that keep
# neighbour lists, whose vector steps only some builds compile.
fixed_term_chains <- function() {
  n <- 300L
  set.seed(21)
  m <- matrix(0L, n, n)
  m[upper.tri(m)] <- rbinom(n * (n - 1) / 2, 1, 5 / n)
  m <- m + t(m)
  call <- get("_velto_velto_ergm_simulate_cpu_", envir = asNamespace("velto"))
  .Call(call, as.integer(t(m)), n, 6L, 0L, c(-4.6, 0.05, 0.2, -0.05, 0.3, -0.05),
        c(0L, 2L, 3L, 4L, 5L, 6L), c(0, 0, 0, 0, 0.5, 0.5), as.double(seq_len(n) %% 4L),
        3L, 22, 2000L, 500L, 20L, 1L)
}

compare <- function(files) {
  reference <- readRDS(files[1])
  for (f in files[-1]) {
    other <- readRDS(f)
    same <- vapply(names(reference), function(k) identical(reference[[k]], other[[k]]), logical(1))
    if (!all(same))
      stop(sprintf("%s differs from %s in: %s", f, files[1], paste(names(same)[!same], collapse = ", ")),
           call. = FALSE)
  }
  cat("seeded sampler results identical across", length(files), "builds\n")
}

switch(args[1], run = run(args[2]), compare = compare(args[-1]), stop("usage: run OUT | compare FILES"))
