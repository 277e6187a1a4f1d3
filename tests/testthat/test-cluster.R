# Chains and runs over a cluster: blocks started at a given index, identical
# results on PSOCK and future workers, and failing workers.

data(florentine_marriage)
data(coleman)
flo <- florentine_marriage
n_flo <- nrow(flo)
wealth <- attr(flo, "wealth")
saom_eff <- saom_effects(~ density + recip + transTrip + cycle3, parameters = c(-2.5, 2.2, 0.4, -0.3))
smoke <- saom_behaviour(rep(c(1, 2, 3), length.out = nrow(coleman$fall)), ~ linear + avAlt,
                        parameters = c(-0.2, 0.5), rate = 2, min = 1, max = 3)
coevolve_eff <- list(fall = saom_effects(~ density + recip + crprod("spring"), c(-2, 1.5, 1)),
                     spring = saom_effects(~ density + recip + crprodRecip("fall"), c(-2, 1.5, 0.5)))
medici <- matrix(0L, n_flo, n_flo)
medici[9, ] <- medici[, 9] <- 1L
# Results hold their formula: one formula object each, so that identical
# results compare identical with identical() too.
gwesp_formula <- ~ edges + gwesp(0.5)
gwdsp_formula <- ~ edges + gwdsp(0.3)
reference_formula <- ~ edges + ref_overlap
kstar_formula <- ~ edges + kstar(2)

# Each simulation function with chain or run counts that two workers cannot
# share evenly (5 and 7), every output requested.
simulations <- list(
  ergm = function(...) ergm_simulate(flo, gwesp_formula, coef = c(-2.5, 0.4), samples = 3, chains = 5,
                                     burnin = 300, interval = 30, networks = TRUE, seed = 11, ...),
  ergm_masked = function(...) ergm_simulate(flo, gwdsp_formula, coef = c(-1, 0.1), samples = 2, chains = 7,
                                            burnin = 200, interval = 20, mask = medici, networks = TRUE,
                                            seed = 12, ...),
  ergm_reference = function(...) ergm_simulate(flo, reference_formula, coef = c(-2, 1), samples = 2,
                                               chains = 5, burnin = 200, interval = 20, reference = flo,
                                               seed = 13, ...),
  saom = function(...) saom_simulate(coleman$fall, saom_eff, rate = 4, runs = 7, target = coleman$spring,
                                     networks = TRUE, seed = 14, ...),
  saom_behaviour = function(...) saom_simulate(coleman$fall, saom_eff, rate = 3, runs = 5, behaviour = smoke,
                                               seed = 15, ...),
  coevolve = function(...) saom_coevolve(list(fall = coleman$fall, spring = coleman$spring), coevolve_eff,
                                         rates = c(3, 3), runs = 5, networks = TRUE, seed = 16, ...),
  alaam = function(...) alaam_simulate(flo, density = -1, contagion = 0.4, coef = 0.01, covariates = wealth,
                                       chains = 7, sweeps = 20, seed = 17, ...),
  # Terms beyond the fixed ones: the general model sampler.
  ergm_model = function(...) ergm_simulate(flo, kstar_formula, coef = c(-2, 0.1), samples = 2, chains = 5,
                                           burnin = 200, interval = 20, networks = TRUE, seed = 18, ...)
)
# A small fit of each fitter, with the formula or model shared by its calls.
rich <- as.integer(wealth > stats::median(wealth))
fit_eff <- saom_effects(~ density + recip)
fit_waves <- list(coleman$fall[1:30, 1:30], coleman$spring[1:30, 1:30])
fit_smoke <- saom_behaviour(cbind(rep(1:3, 10), rep(c(1, 2, 3, 3, 2), 6)), ~ linear + avAlt, name = "smoke")
fits <- list(
  ergm = function(...) suppressWarnings(ergm_fit(flo, kstar_formula, samples = 64, chains = 3, burnin = 200,
                                                 interval = 20, max_iterations = 3, seed = 19, ...)),
  saom = function(...) suppressWarnings(saom_fit(fit_waves, fit_eff, n3 = 40, subphases = 2, seed = 20, ...)),
  saom_behaviour = function(...) suppressWarnings(saom_fit(fit_waves, fit_eff, behaviour = fit_smoke, n3 = 40,
                                                           subphases = 2, seed = 22, ...)),
  alaam = function(...) suppressWarnings(alaam_fit(flo, rich, chains = 3, phase3 = 60, seed = 21, progress = FALSE,
                                                   ...))
)
single <- lapply(simulations, function(f) f(threads = 1))
single_fits <- lapply(fits, function(f) f(threads = 1))

test_that("a block routine gives the same chains or runs as the whole call", {
  adj <- row_major(flo)
  gibbs_args <- list(adj, n_flo, 0L, integer(n_flo), double(), 0L, -1, 0.5, double(), 7L, 21, 5L)
  gibbs <- function(routine_name, chains, ...) {
    args <- gibbs_args
    args[[10]] <- chains
    do.call(call_routine, c(list(routine_name), args, list(...)))
  }
  whole <- gibbs("velto_alaam_gibbs_cpu_", 7L)
  block <- gibbs("velto_alaam_gibbs_block_cpu_", 3L, 4L)
  expect_identical(block$y_ends, whole$y_ends[4 * n_flo + seq_len(3 * n_flo)])
  expect_identical(block$stats, whole$stats[8 + 1:6])
  expect_identical(gibbs("velto_alaam_gibbs_block_cpu_", 7L, 0L), whole)
  # The helper the fitters call, in this process: one block of all chains.
  expect_identical(velto:::distribute_blocks(NULL, 7, "engine_block", routine_name = "velto_alaam_gibbs_block_cpu_",
                                             args = gibbs_args, count_at = 10L, nets = integer()),
                   list(whole))

  tnt <- function(routine_name, chains, ...) {
    call_routine(routine_name, adj, n_flo, 1L, 0L, -1.5, 0L, 0, double(), chains, 22, 100L, 10L, 2L, 1L, ...)
  }
  whole <- tnt("velto_ergm_simulate_cpu_", 5L)
  block <- tnt("velto_ergm_simulate_block_cpu_", 2L, 3L)
  expect_identical(block$stats, whole$stats[3 * 2 + 1:4])
  expect_identical(block$nets, whole$nets[3 * n_flo^2 + seq_len(2 * n_flo^2)])
  expect_error(gibbs("velto_alaam_gibbs_block_cpu_", 3L, -1L), "velto_alaam_gibbs_cpu failed (status 2)",
               fixed = TRUE)
})

test_that("chains and runs are split into contiguous blocks, larger ones first", {
  cases <- list(list(7, 2, c(0, 4), c(4, 3)), list(5, 3, c(0, 2, 4), c(2, 2, 1)), list(1, 4, 0, 1),
                list(6, 3, c(0, 2, 4), c(2, 2, 2)))
  for (case in cases) {
    blocks <- velto:::split_blocks(case[[1]], case[[2]])
    expect_identical(vapply(blocks, `[[`, integer(1), "first"), as.integer(case[[3]]))
    expect_identical(vapply(blocks, `[[`, integer(1), "count"), as.integer(case[[4]]))
  }
})

test_that("the cluster argument is checked", {
  expect_error(simulations$alaam(cluster = 2),
               "'cluster' must be NULL, a cluster from parallel::makeCluster() or \"future\", not a double vector of length 1",
               fixed = TRUE)
  expect_error(simulations$alaam(cluster = "futures"), "'cluster' must be NULL", fixed = TRUE)
  expect_error(simulations$alaam(cluster = structure(list(), class = "cluster")), "'cluster' has no workers",
               fixed = TRUE)
})

cl <- parallel::makePSOCKcluster(2)

test_that("every simulation on two PSOCK workers equals the single-process call", {
  for (name in names(simulations)) {
    result <- simulations[[name]](threads = 1, cluster = cl)
    expect_true(identical(result, single[[name]]), label = name)
  }
  # The helper the fitters call: blocks in chain order.
  adj <- row_major(flo)
  gibbs_args <- list(adj, n_flo, 0L, integer(n_flo), double(), 0L, -1, 0.5, double(), 7L, 21, 5L)
  blocks <- velto:::distribute_blocks(cl, 7, "engine_block", routine_name = "velto_alaam_gibbs_block_cpu_",
                                      args = gibbs_args, count_at = 10L, nets = integer())
  expect_length(blocks, 2)
  expect_identical(velto:::bind_blocks(blocks), do.call(call_routine, c(list("velto_alaam_gibbs_cpu_"), gibbs_args)))
  # More workers than chains: one block on one worker.
  one <- function(...) alaam_simulate(flo, density = -1, contagion = 0.4, chains = 1, sweeps = 5, seed = 3, ...)
  expect_identical(one(cluster = cl), one())
})

test_that("the fitters on two PSOCK workers give the fits of a single process", {
  for (name in names(fits)) {
    fit <- fits[[name]](threads = 1, cluster = cl)
    expect_true(identical(fit, single_fits[[name]]), label = name)
  }
  expect_error(fits$alaam(cluster = 2), "'cluster' must be NULL", fixed = TRUE)
})

test_that("a failing worker stops the call with an error naming it", {
  expect_error(velto:::distribute_blocks(cl, 5, "engine_block", routine_name = "nope", args = list(),
                                         count_at = 1L, nets = integer()),
               "cluster worker 1 of 2 (chains 1 to 3) failed: this build of velto has no engine routine 'nope'",
               fixed = TRUE)
  pids <- unlist(parallel::clusterCall(cl, Sys.getpid))
  tools::pskill(pids[2])
  Sys.sleep(0.5)
  expect_error(simulations$saom(cluster = cl),
               "cluster worker 2 of 2 (runs 5 to 7) could not be reached or ended before returning its result",
               fixed = TRUE)
})

try(parallel::stopCluster(cl), silent = TRUE)  # one worker has been ended

test_that("every simulation on a two-worker future plan equals the single-process call", {
  skip_if_not_installed("future")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  for (name in names(simulations)) {
    result <- simulations[[name]](threads = 1, cluster = "future")
    expect_true(identical(result, single[[name]]), label = name)
  }
  expect_error(velto:::distribute_blocks("future", 3, "engine_block", routine_name = "nope", args = list(),
                                         count_at = 1L, nets = integer(), what = "runs"),
               "cluster worker 1 of 2 (runs 1 to 2) failed: this build of velto has no engine routine 'nope'",
               fixed = TRUE)
})
