# Two behaviours co-evolving with one network: statistics against plain
# counts, the reduction to one behaviour, thread identity, recovery, and
# the refusals.

two_behaviours <- function(n, seed, z1 = NULL, z2 = NULL, p1 = c(0.1, -0.3, 0.6, 0.4), p2 = c(-0.1, -0.2, 0.3),
                           rate1 = 2, rate2 = 1.5) {
  set.seed(seed)
  if (is.null(z1)) z1 <- sample(1:4, n, replace = TRUE)
  if (is.null(z2)) z2 <- sample(1:3, n, replace = TRUE)
  list(drink = saom_behaviour(z1, ~ linear + quad + avAlt + effFrom("smoke"), parameters = p1, rate = rate1,
                              min = 1, max = 4, name = "drink", behaviours = "smoke"),
       smoke = saom_behaviour(z2, ~ linear + quad + effFrom("drink"), parameters = p2, rate = rate2, min = 1,
                              max = 3, name = "smoke", behaviours = "drink"))
}

random_net <- function(n, p, seed) {
  set.seed(seed)
  net <- matrix(rbinom(n * n, 1, p), n)
  diag(net) <- 0
  net
}

test_that("the statistics of two behaviours and of the network effects reading them are plain counts", {
  n <- 12
  net <- random_net(n, 0.25, 1)
  bs <- two_behaviours(n, 2)
  eff <- saom_effects(~ density + egoX("drink") + altX("smoke"), parameters = c(-1, 0.3, -0.2))
  sim <- saom_simulate(net, eff, rate = 2, runs = 5, behaviour = bs, networks = TRUE, seed = 3, threads = 1)
  c1 <- mean(bs$drink$values)
  c2 <- mean(bs$smoke$values)
  for (r in 1:5) {
    z1 <- sim$behaviours$drink$values[r, ] - c1
    z2 <- sim$behaviours$smoke$values[r, ] - c2
    d <- rowSums(net)
    av <- ifelse(d > 0, z1 * drop(net %*% z1) / pmax(d, 1), 0)
    expect_equal(unname(sim$behaviours$drink$stats[r, ]),
                 c(sum(z1), sum(z1^2), sum(av), sum(z1 * (bs$smoke$values - c2))), tolerance = 1e-9)
    expect_equal(unname(sim$behaviours$smoke$stats[r, ]),
                 c(sum(z2), sum(z2^2), sum(z2 * (bs$drink$values - c1))), tolerance = 1e-9)
    end <- sim$networks[[r]]
    expect_equal(unname(sim$stats[r, ]), c(sum(end), sum(end * (bs$drink$values - c1)),
                                           sum(t(end) * (bs$smoke$values - c2))), tolerance = 1e-6)
  }
  # Both behaviours moved, each within its bounds, and the distances count it.
  for (k in c("drink", "smoke")) {
    v <- sim$behaviours[[k]]$values
    expect_true(all(v >= bs[[k]]$min & v <= bs[[k]]$max))
    expect_equal(sim$behaviours[[k]]$distance, unname(rowSums(abs(sweep(v, 2, bs[[k]]$values)))))
    expect_gt(sum(sim$behaviours[[k]]$distance), 0)
  }
})

test_that("the fit's targets are the plain counts over the periods", {
  n <- 10
  waves <- list(random_net(n, 0.3, 4), random_net(n, 0.3, 5), random_net(n, 0.3, 6))
  set.seed(7)
  z1 <- matrix(sample(1:4, 3 * n, TRUE), n)
  z2 <- matrix(sample(1:3, 3 * n, TRUE), n)
  bs <- two_behaviours(n, 1, z1, z2)
  eff <- saom_effects(~ density + egoX("smoke"))
  model <- velto:::saom_behaviours_fit_model(waves, eff, bs, FALSE, 0, NULL)
  c1 <- mean(z1)
  c2 <- mean(z2)
  plain <- function(p) {
    x <- waves[[p]]
    a1 <- z1[, p + 1] - c1
    d <- rowSums(x)
    av <- ifelse(d > 0, a1 * drop(x %*% a1) / pmax(d, 1), 0)
    a2 <- z2[, p + 1] - c2
    c(sum(waves[[p + 1]]), sum(waves[[p + 1]] * (z2[, p] - c2)), sum(a1), sum(a1^2), sum(av),
      sum(a1 * (z2[, p] - c2)), sum(a2), sum(a2^2), sum(a2 * (z1[, p] - c1)))
  }
  expected <- plain(1) + plain(2)
  t <- model$targets
  expect_equal(unname(t[c("density", "egoX.smoke", "drink: linear", "drink: quad", "drink: avAlt",
                          "drink: effFrom.smoke", "smoke: linear", "smoke: quad", "smoke: effFrom.drink")]),
               expected, tolerance = 1e-9)
  expect_equal(unname(t[c("drink rate period 1", "smoke rate period 2")]),
               c(sum(abs(z1[, 2] - z1[, 1])), sum(abs(z2[, 3] - z2[, 2]))))
})

test_that("a second behaviour that never moves leaves the first one's runs as with one behaviour", {
  n <- 15
  net <- random_net(n, 0.2, 8)
  bs <- two_behaviours(n, 9, p1 = c(0.2, -0.3, 0.8, 0), p2 = c(0, 0, 0), rate2 = 1e-9)
  eff <- saom_effects(~ density + recip + altX("drink"), parameters = c(-1.5, 1, 0.4))
  one <- saom_behaviour(bs$drink$values, ~ linear + quad + avAlt, parameters = c(0.2, -0.3, 0.8), rate = 2,
                        min = 1, max = 4, name = "drink")
  a <- saom_simulate(net, eff, rate = 3, runs = 20, behaviour = one, networks = TRUE, seed = 10, threads = 1)
  b <- saom_simulate(net, eff, rate = 3, runs = 20, behaviour = bs, networks = TRUE, seed = 10, threads = 1)
  expect_identical(b$behaviours$drink$values, unname(a$behaviour_values))
  expect_identical(b$networks, a$networks)
  expect_identical(unname(b$stats), unname(a$stats))
  expect_identical(b$behaviours$smoke$values, matrix(bs$smoke$values, 20, n, byrow = TRUE))
})

test_that("two-behaviour runs and fits are identical for 1 and 2 threads", {
  n <- 20
  net <- random_net(n, 0.15, 11)
  bs <- two_behaviours(n, 12)
  eff <- saom_effects(~ density + recip + egoX("smoke"), parameters = c(-1.5, 1, 0.2))
  run <- function(threads) saom_simulate(net, eff, rate = 3, runs = 7, behaviour = bs, networks = TRUE, seed = 13,
                                         threads = threads)
  expect_identical(run(1), run(2))
})

test_that("parameters of a network with two behaviours are recovered from simulated panels", {
  n <- 60
  truth_net <- c(density = -1.9, recip = 1.2, egoX.drink = 0.3)
  p1 <- c(linear = 0.1, quad = -0.3, avAlt = 0.7, effFrom.smoke = 0.5)
  p2 <- c(linear = -0.2, quad = -0.2, effFrom.drink = 0.4)
  eff <- saom_effects(~ density + recip + egoX("drink"), parameters = truth_net)
  nets <- list(random_net(n, 0.06, 21))
  set.seed(22)
  z1 <- matrix(sample(1:4, n, TRUE))
  z2 <- matrix(sample(1:3, n, TRUE))
  for (w in 1:2) {
    bs <- two_behaviours(n, 0, z1[, w], z2[, w], p1 = p1, p2 = p2, rate1 = 3, rate2 = 3)
    sim <- saom_simulate(nets[[w]], eff, rate = 5, runs = 1, behaviour = bs, networks = TRUE, seed = 30 + w,
                         threads = 1)
    nets[[w + 1]] <- sim$networks[[1]]
    z1 <- cbind(z1, sim$behaviours$drink$values[1, ])
    z2 <- cbind(z2, sim$behaviours$smoke$values[1, ])
  }
  fit <- suppressWarnings(saom_fit(nets, saom_effects(~ density + recip + egoX("drink")),
                                   behaviour = two_behaviours(n, 0, z1, z2, p1 = 0 * p1, p2 = 0 * p2),
                                   n3 = 500, seed = 4, threads = 1))
  truth <- c(truth_net, stats::setNames(p1, paste0("drink: ", names(p1))),
             stats::setNames(p2, paste0("smoke: ", names(p2))))
  expect_identical(names(coef(fit))[c(1:5, 8:9)],
                   c("rate period 1", "rate period 2", "density", "recip", "egoX.drink", "drink: linear",
                     "drink: quad"))
  expect_true(all(is.finite(fit$se)))
  inside <- abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]
  expect_gte(mean(inside), 0.8)
  expect_lt(max(abs(fit$tconv)), 0.25)
  # The actor-oriented peer's estimates on these panels (recorded; the same
  # model with its dependent behaviours drink and smoke and effFrom on each
  # other, 1000 phase-3 runs).
  peer <- c(density = -1.9849, recip = 1.2724, egoX.drink = 0.4550, `drink: linear` = 0.1333,
            `drink: quad` = -0.1945, `drink: avAlt` = 0.4272, `drink: effFrom.smoke` = 0.5031,
            `smoke: linear` = -0.2080, `smoke: quad` = -0.5373, `smoke: effFrom.drink` = 0.6466)
  expect_lt(max(abs(coef(fit)[names(peer)] - peer) / fit$se[names(peer)]), 0.25)
})

test_that("several behaviours are refused where they cannot be used, with messages naming the problem", {
  n <- 8
  net <- random_net(n, 0.3, 40)
  bs <- two_behaviours(n, 41)
  eff <- saom_effects(~ density, parameters = -1)
  cases <- list(
    list(quote(saom_simulate(net, eff, behaviour = bs[["drink"]], seed = 1)),
         "effFrom(\"smoke\") of behaviour 'drink' reads the behaviour 'smoke', which is not in the model"),
    list(quote(saom_simulate(net, eff, behaviour = list(bs$drink, bs$drink), seed = 1)),
         "distinct names; 'drink' is given twice"),
    list(quote(saom_simulate(net, eff, behaviour = list(bs$drink, saom_behaviour(bs$smoke$values, name = "other")),
                             seed = 1)), "effFrom(\"smoke\") of behaviour 'drink' must name another behaviour"),
    list(quote(saom_simulate(net, eff, behaviour = c(bs, bs, bs), seed = 1)), "a list of 2 to 4"),
    list(quote(saom_simulate(net, eff, behaviour = bs, target = 3, seed = 1)), "not available with several behaviours"),
    list(quote(saom_behaviour(1:3, ~ effFrom("x"), name = "x", behaviours = "x")), "'behaviours' must name other"),
    list(quote(saom_fit(list(net, net), eff, behaviour = bs, conditional = TRUE)), "use conditional = FALSE"),
    list(quote(simulate(structure(list(data = list(waves = list(net, net), behaviour = bs), coef = 0),
                                  class = "velto_saom_fit"), nsim = 2)),
         "not available for fits of several behaviours yet"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})
