# Rate effects together with a co-evolving behaviour: network rate effects
# while the behaviour moves, and rate effects of the behaviour itself.

# A network-and-behaviour panel simulated from known parameters: each wave
# the end of one unconditional run from the previous one.
behaviour_rate_panel <- function(n, effects, behaviour_of, rate, seed, waves = 3) {
  set.seed(seed)
  net <- matrix(rbinom(n * n, 1, 0.1), n)
  diag(net) <- 0
  z <- sample(1:4, n, replace = TRUE)
  nets <- list(net)
  values <- matrix(z, n, 1)
  for (w in seq_len(waves - 1)) {
    sim <- saom_simulate(nets[[w]], effects, rate = rate, runs = 1, networks = TRUE,
                         behaviour = behaviour_of(values[, w]), seed = seed * 100 + w, threads = 1)
    nets[[w + 1]] <- sim$networks[[1]]
    values <- cbind(values, sim$behaviour_values[1, ])
  }
  list(nets = nets, values = values)
}

test_that("rate effects of the network and of the behaviour are recovered from simulated data", {
  n <- 60
  x <- rep(c(0, 1), n / 2)
  w <- rep(c(0, 0, 1, 1), n / 4)
  truth <- c(density = -2, recip = 1.5, RateX.w = 0.8)
  b_truth <- c(linear = 0, avSim = 2, RateX.x = 1.2)
  behaviour_of <- function(z, parameters = b_truth)
    saom_behaviour(z, ~ linear + avSim + RateX("x"), parameters = parameters, rate = 2, min = 1, max = 4,
                   name = "drink", covariates = list(x = x))
  panel <- behaviour_rate_panel(n, saom_effects(~ density + recip + RateX("w"), parameters = truth,
                                                covariates = list(w = w)), behaviour_of, rate = 3, seed = 5)
  # Actors with x = 1 change their behaviour more than those with x = 0.
  moved <- abs(panel$values[, 2] - panel$values[, 1]) + abs(panel$values[, 3] - panel$values[, 2])
  expect_gt(mean(moved[x == 1]), 1.5 * mean(moved[x == 0]))
  fit <- suppressWarnings(saom_fit(panel$nets, saom_effects(~ density + recip + RateX("w"), covariates = list(w = w)),
                                   behaviour = behaviour_of(panel$values, NULL), n3 = 300, seed = 3, threads = 1))
  expect_named(coef(fit), c("rate period 1", "rate period 2", "density", "recip", "drink rate period 1",
                            "drink rate period 2", "drink: linear", "drink: avSim", "rate RateX.w",
                            "drink rate RateX.x"))
  for (name in c("rate RateX.w", "drink rate RateX.x", "recip", "drink: avSim"))
    expect_lt(abs(coef(fit)[[name]] - c(truth, b_truth)[[sub("^(rate |drink rate |drink: )", "", name)]]),
              2 * fit$se[[name]], label = name)
  # The behaviour rate effect's statistic: the centred covariate times the
  # distance each actor's behaviour travelled in each period.
  xc <- x - mean(x)
  expect_equal(unname(fit$targets[["drink rate RateX.x"]]),
               sum(xc * abs(panel$values[, 2] - panel$values[, 1])) + sum(xc * abs(panel$values[, 3] - panel$values[, 2])))
  wc <- w - mean(w)
  expect_equal(unname(fit$targets[["rate RateX.w"]]),
               sum(wc * rowSums(panel$nets[[1]] != panel$nets[[2]])) + sum(wc * rowSums(panel$nets[[2]] != panel$nets[[3]])))
})

test_that("rate effects with a behaviour move each variable's rate and are identical for 1 and 2 threads", {
  n <- 30
  set.seed(2)
  net <- matrix(rbinom(n * n, 1, 0.15), n)
  diag(net) <- 0
  x <- rep(c(0, 1), n / 2)
  z <- sample(1:3, n, replace = TRUE)
  simulate_with <- function(alpha, gamma, threads = 1) {
    eff <- saom_effects(~ density + outRate, parameters = c(density = -1.5, outRate = alpha))
    beh <- saom_behaviour(z, ~ linear + RateX("x"), parameters = c(linear = 0, RateX.x = gamma), rate = 0.3, min = 1,
                          max = 3, covariates = list(x = x))
    saom_simulate(net, eff, rate = 2, runs = 200, behaviour = beh, seed = 7, threads = threads, networks = TRUE)
  }
  base <- simulate_with(0, 0)
  # outRate > 0 speeds up the network, not the behaviour; RateX on the
  # behaviour (x centred: -0.5 or 0.5) speeds up the behaviour of the actors
  # with x = 1 and slows down that of the others.
  faster <- simulate_with(0.3, 0)
  expect_gt(mean(vapply(faster$networks, function(m) sum(m != net), numeric(1))),
            1.3 * mean(vapply(base$networks, function(m) sum(m != net), numeric(1))))
  expect_lt(abs(mean(faster$behaviour_distance) / mean(base$behaviour_distance) - 1), 0.25)
  behaviour_moves <- function(sim) colMeans(abs(sweep(sim$behaviour_values, 2, z)))
  fast_x <- simulate_with(0, 1.5)
  expect_gt(mean(behaviour_moves(fast_x)[x == 1]), 1.5 * mean(behaviour_moves(base)[x == 1]))
  expect_lt(mean(behaviour_moves(fast_x)[x == 0]), 0.8 * mean(behaviour_moves(base)[x == 0]))
  # Same streams for any thread count.
  expect_identical(simulate_with(0.2, 1, threads = 2)[c("stats", "scores", "behaviour_values", "networks")],
                   simulate_with(0.2, 1, threads = 1)[c("stats", "scores", "behaviour_values", "networks")])
})

test_that("a fit with rate effects on the behaviour is identical for 1 and 2 threads", {
  n <- 24
  x <- rep(c(0, 1), n / 2)
  behaviour_of <- function(z, parameters = c(linear = 0, RateX.x = 0.5))
    saom_behaviour(z, ~ linear + RateX("x"), parameters = parameters, rate = 2, min = 1, max = 4,
                   covariates = list(x = x))
  panel <- behaviour_rate_panel(n, saom_effects(~ density + recip, parameters = c(-1.5, 1)), behaviour_of,
                                rate = 3, seed = 8)
  fit_with <- function(threads)
    suppressWarnings(saom_fit(panel$nets, saom_effects(~ density + recip + outRate),
                              behaviour = behaviour_of(panel$values, NULL), n3 = 40, subphases = 2, rounds = 0,
                              seed = 11, threads = threads))
  one <- fit_with(1)
  expect_true(all(is.finite(coef(one))))
  expect_identical(fit_with(2)[c("coef", "se", "tconv")], one[c("coef", "se", "tconv")])
})

test_that("behaviour rate effects are refused where they are not defined", {
  z <- c(1, 2, 3, 1)
  cases <- list(
    list(quote(saom_behaviour(z, ~ RateX("x"), covariates = list(x = 1:4))),
         "needs behaviour effects besides its rate effects"),
    list(quote(saom_behaviour(z, ~ linear + RateX("x"))), "needs the actor covariate 'x' in 'covariates'"),
    list(quote(saom_behaviour(z, ~ linear + RateX)), "RateX() needs the name of an actor covariate"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})
