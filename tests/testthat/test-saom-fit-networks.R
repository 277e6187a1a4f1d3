# saom_fit() of several dependent networks on the same actors.

# Two networks simulated together from known parameters over three waves.
two_network_panel <- function(n, effects, rates, seed) {
  set.seed(seed)
  first <- lapply(c(0.1, 0.08), function(p) {
    m <- matrix(rbinom(n * n, 1, p), n)
    diag(m) <- 0
    m
  })
  waves <- list(friendship = list(first[[1]]), advice = list(first[[2]]))
  for (w in 1:2) {
    sim <- saom_coevolve(list(friendship = waves$friendship[[w]], advice = waves$advice[[w]]), effects,
                         rates = rates, runs = 1, networks = TRUE, seed = seed * 10 + w, threads = 1)
    waves$friendship[[w + 1]] <- sim$networks[[1]]$friendship
    waves$advice[[w + 1]] <- sim$networks[[1]]$advice
  }
  waves
}

fit_effects <- function() {
  list(friendship = saom_effects(~ density + recip + crprod("advice")),
       advice = saom_effects(~ density + recip + crprod("friendship")))
}

test_that("two dependent networks with cross effects are recovered from data simulated with them", {
  truth <- list(friendship = c(-2, 1.5, 1.2), advice = c(-2.2, 1, 0.8))
  sim_effects <- list(friendship = saom_effects(~ density + recip + crprod("advice"), parameters = truth$friendship),
                      advice = saom_effects(~ density + recip + crprod("friendship"), parameters = truth$advice))
  waves <- two_network_panel(40, sim_effects, rates = c(3, 2), seed = 1)
  fit <- saom_fit(waves, fit_effects(), n3 = 300, seed = 1, threads = 1)
  expect_false(fit$conditional)
  expect_named(coef(fit), c("friendship rate period 1", "friendship rate period 2", "friendship: density",
                            "friendship: recip", "friendship: crprod.advice", "advice rate period 1",
                            "advice rate period 2", "advice: density", "advice: recip",
                            "advice: crprod.friendship"))
  effects <- c(3:5, 8:10)
  expect_true(all(abs(coef(fit)[effects] - unlist(truth)) < 2 * fit$se[effects]))
  rates <- c(1, 2, 6, 7)
  expect_true(all(abs(coef(fit)[rates] - rep(c(3, 2), each = 2)) < 2.5 * fit$se[rates]))
  expect_lt(max(abs(fit$tconv)), 0.15)
  # Targets: distances per network and period; a cross effect counts the
  # ties at the end of a period that the other network had at its start.
  f <- waves$friendship
  a <- waves$advice
  expect_equal(unname(fit$targets[c("friendship rate period 1", "advice rate period 2")]),
               c(sum(f[[1]] != f[[2]]), sum(a[[2]] != a[[3]])))
  expect_equal(unname(fit$targets[c("friendship: crprod.advice", "advice: crprod.friendship")]),
               c(sum(f[[2]] * a[[1]]) + sum(f[[3]] * a[[2]]), sum(a[[2]] * f[[1]]) + sum(a[[3]] * f[[2]])))
  expect_error(simulate(fit), "not available for fits of several networks yet", fixed = TRUE)
})

test_that("a fit of several networks is identical for 1 and 2 threads", {
  waves <- two_network_panel(20, list(friendship = saom_effects(~ density + recip, parameters = c(-1.5, 1)),
                                      advice = saom_effects(~ density, parameters = -1.5)),
                             rates = c(2, 2), seed = 4)
  eff <- list(friendship = saom_effects(~ density + recip), advice = saom_effects(~ density + crprod("friendship")))
  one <- suppressWarnings(saom_fit(waves, eff, n3 = 30, subphases = 1, seed = 5, threads = 1))
  two <- suppressWarnings(saom_fit(waves, eff, n3 = 30, subphases = 1, seed = 5, threads = 2))
  expect_identical(coef(one), coef(two))
})

test_that("several networks are refused where the fit does not support them", {
  net <- matrix(0, 5, 5)
  net[1, 2] <- net[2, 3] <- 1
  end <- net
  end[3, 4] <- 1
  waves <- list(friendship = list(net, end), advice = list(end, net))
  cases <- list(
    list(quote(saom_fit(waves, fit_effects(), conditional = TRUE)), "estimated unconditionally"),
    list(quote(saom_fit(waves, fit_effects()[[1]])), "must be a list of 2 saom_effects()"),
    list(quote(saom_fit(list(friendship = list(net, end), advice = list(end, net, end)), fit_effects())),
         "the same number of waves"),
    list(quote(saom_fit(list(list(net, end), list(end, net)), fit_effects())), "a list named by network"),
    list(quote(saom_fit(waves, list(friendship = saom_effects(~ density + crprod("trust")),
                                    advice = saom_effects(~ density)))), "must name another network"),
    list(quote(saom_fit(waves, list(friendship = saom_effects(~ density + RateX("x"), covariates = list(x = 1:5)),
                                    advice = saom_effects(~ density)))), "not available with several networks"),
    list(quote(saom_fit(waves, fit_effects(), behaviour = saom_behaviour(cbind(1:5, 5:1), ~ linear))),
         "not available together with a behaviour"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})
