# plot() of simulation results: a trace and a histogram per statistic, at most
# four statistics per page.
data(florentine_marriage, package = "velto")
data(coleman, package = "velto")

# Number of pages a plot call draws (one image file per page).
pages_drawn <- function(draw) {
  dir <- tempfile("plots")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  grDevices::png(file.path(dir, "page%03d.png"), width = 600, height = 800)
  value <- withVisible(draw())
  grDevices::dev.off()
  expect_false(value$visible)
  length(list.files(dir))
}

test_that("every simulation result plots its statistics", {
  skip_without_routine("velto_ergm_simulate_cpu_")
  skip_without_routine("velto_simulate_period_cpu_")
  skip_without_routine("velto_simulate_multi_cpu_")
  skip_without_routine("velto_alaam_gibbs_cpu_")
  flo <- florentine_marriage
  ergm <- ergm_simulate(flo, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4), samples = 20, chains = 2, burnin = 100,
                        interval = 10, seed = 1)
  expect_identical(pages_drawn(function() plot(ergm)), 1L)
  saom <- saom_simulate(coleman$fall, saom_effects(~ density + recip + transTrip + cycle3 + inPop,
                                                   c(-2, 2, 0.3, 0, 0)),
                        rate = 2, runs = 6, target = coleman$spring, seed = 1)
  expect_identical(pages_drawn(function() plot(saom)), 2L)
  co <- saom_coevolve(list(a = coleman$fall, b = coleman$spring),
                      list(saom_effects(~ density, -2), saom_effects(~ density + crprod("a"), c(-2, 1))),
                      rates = c(2, 2), runs = 4, seed = 1)
  expect_identical(pages_drawn(function() plot(co)), 1L)
  alaam <- alaam_simulate(flo, density = -1, contagion = 0.5, start = rep(0:1, 8), chains = 5, sweeps = 3,
                          seed = 1)
  expect_identical(alaam$observed, c(adopters = 8, contagion = sum(flo[c(FALSE, TRUE), c(FALSE, TRUE)]) / 2))
  expect_identical(pages_drawn(function() plot(alaam)), 1L)
})
