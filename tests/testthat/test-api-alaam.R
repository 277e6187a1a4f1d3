# The user-level ALAAM functions against direct routine calls.
data(florentine_marriage, package = "velto")
flo <- florentine_marriage
wealth <- attr(flo, "wealth")

test_that("exposure counts come from the routine by node", {
  skip_without_routine("velto_alaam_stats_")
  y <- as.integer(wealth > 40)
  e <- alaam_exposure(flo, y)
  raw <- call_routine("velto_alaam_stats_", row_major(flo), y, 16L)
  expect_identical(e$out, raw$con_out)
  expect_identical(e$`in`, raw$con_in)
  expect_identical(rownames(e), rownames(flo))
  expect_identical(e$out, as.numeric(flo %*% y))
  expect_error(alaam_exposure(flo, 1:16), "'outcome' must contain only 0 and 1", fixed = TRUE)
  expect_error(alaam_exposure(flo, c(1, 0)), "'outcome' must be a 0/1 vector with one value per node (16)",
               fixed = TRUE)
})

test_that("simulation maps coefficients and covariates row-major by actor", {
  skip_without_routine("velto_alaam_gibbs_cpu_")
  x <- cbind(wealth = wealth, one = 1)
  sim <- alaam_simulate(flo, density = -1, contagion = 0.3, coef = c(0.01, 0.2), covariates = x,
                        chains = 3, sweeps = 5, seed = 21)
  raw <- call_routine("velto_alaam_gibbs_cpu_", row_major(flo), 16L, 0L, integer(16), as.vector(t(x)), 2L,
                      -1, 0.3, c(0.01, 0.2), 3L, 21, 5L)
  expect_identical(as.vector(t(sim$outcomes)), raw$y_ends)
  expect_identical(as.vector(t(sim$stats)), raw$stats)
  expect_identical(colnames(sim$stats), c("adopters", "contagion"))
  expect_identical(sim$stats[, "adopters"], as.numeric(rowSums(sim$outcomes)))
  expect_named(sim$coef, c("wealth", "one"))
  expect_output(print(sim), "ALAAM simulation: 3 chains x 5 sweeps on 16 actors (undirected), seed 21", fixed = TRUE)
  expect_error(alaam_simulate(flo, -1, 0, coef = 1:3, covariates = x), "'coef' must be 2 finite numbers",
               fixed = TRUE)
})

test_that("set.seed() reproduces a simulation whatever the thread count", {
  skip_without_routine("velto_alaam_gibbs_cpu_")
  run <- function(threads) {
    set.seed(5)
    alaam_simulate(flo, density = 0, contagion = 0.2, chains = 5, sweeps = 10, threads = threads)
  }
  expect_identical(run(1), run(2))
})

test_that("named coefficients are matched to the covariates' columns", {
  skip_without_routine("velto_alaam_gibbs_cpu_")
  x <- cbind(wealth = wealth, one = 1)
  run <- function(coef) alaam_simulate(flo, -1, 0.3, coef = coef, covariates = x, chains = 2, sweeps = 3, seed = 2)
  named <- run(c(one = 0.2, wealth = 0.01))
  expect_identical(named$coef, c(wealth = 0.01, one = 0.2))
  expect_identical(named$outcomes, run(c(0.01, 0.2))$outcomes)
  expect_error(run(c(one = 0.2, rich = 0.01)),
               "'coef' has the name 'rich', which matches no covariate; the names are 'wealth', 'one'", fixed = TRUE)
})
