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
  # simulate() gives each network's period ends, named as the input.
  sims <- simulate(fit, nsim = 2, seed = 3, threads = 1)
  expect_named(sims[[2]], c("friendship", "advice"))
  expect_length(sims[[2]]$advice, 2)
  expect_identical(dim(sims[[2]]$advice[[2]]), c(40L, 40L))
  expect_identical(simulate(fit, nsim = 2, seed = 3, threads = 2), sims)
})

test_that("the engine's distances and statistics of the runs equal the counts on their final networks", {
  waves <- two_network_panel(15, list(friendship = saom_effects(~ density + recip, parameters = c(-1.5, 1)),
                                      advice = saom_effects(~ density, parameters = -1.5)),
                             rates = c(2, 2), seed = 4)
  eff <- list(friendship = saom_effects(~ density + recip + transTrip + inPop + from("advice") + to("advice")),
              advice = saom_effects(~ density + outAct + gwespFF(0.69) + crprod("friendship") +
                                      crprodRecip("friendship") + fromSqrt("friendship")))
  model <- velto:::saom_multi_fit_model(waves, eff, NULL, FALSE, 0, NULL)
  env <- environment(model$simulate)
  H <- length(env$parts$code)
  res <- env$run_period(model$start, 12L, 11, 1L, keep = TRUE)
  finals <- array(res$a_ends, c(15 * 15, 2, 12))
  starts <- lapply(model$nodes$padded, `[[`, 1)
  for (r in 1:12) {
    ends <- stats::setNames(lapply(1:2, function(k) matrix(finals[, k, r], 15, 15, byrow = TRUE)), names(starts))
    expect_equal(res$distance[(r - 1) * 2 + 1:2], c(sum(ends[[1]] != starts[[1]]), sum(ends[[2]] != starts[[2]])),
                 tolerance = 0)
    expect_equal(res$stats[(r - 1) * H + seq_len(H)],
                 velto:::multi_stats(ends, starts, env$effects, env$arrays, env$directed), tolerance = 0)
  }
  # Without the networks the runs are the same.
  plain <- env$run_period(model$start, 12L, 11, 1L)
  expect_identical(plain[c("distance", "stats", "scores")], res[c("distance", "stats", "scores")])
})

test_that("goodness of fit of several networks reads the network it names", {
  waves <- two_network_panel(25, list(friendship = saom_effects(~ density + recip, parameters = c(-2, 1.5)),
                                      advice = saom_effects(~ density, parameters = -2)),
                             rates = c(3, 3), seed = 8)
  eff <- list(friendship = saom_effects(~ density + recip), advice = saom_effects(~ density + crprod("friendship")))
  fit <- suppressWarnings(saom_fit(waves, eff, n3 = 100, seed = 2, threads = 1))
  gof <- saom_gof(fit, "outdegree", nsim = 40, seed = 1, threads = 1, network = "advice")
  expect_identical(unname(gof$observed), as.numeric(vapply(0:8, function(k)
    sum(rowSums(waves$advice[[2]]) <= k) + sum(rowSums(waves$advice[[3]]) <= k), numeric(1))))
  expect_identical(dim(gof$simulated), c(40L, 9L))
  first <- saom_gof(fit, "outdegree", nsim = 40, seed = 1, threads = 1)
  expect_identical(unname(first$observed), as.numeric(vapply(0:8, function(k)
    sum(rowSums(waves$friendship[[2]]) <= k) + sum(rowSums(waves$friendship[[3]]) <= k), numeric(1))))
  expect_error(saom_gof(fit, network = "trust"), "'network' must name one network of the fit: 'friendship', 'advice'",
               fixed = TRUE)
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

# saom_fit() over several groups with common parameters.

test_that("groups share their effect parameters, each group-period with its own rate", {
  truth <- c(density = -2, recip = 1.5, transTrip = 0.3)
  eff <- saom_effects(~ density + recip + transTrip, parameters = truth)
  panel <- function(n, seed) {
    set.seed(seed)
    net <- matrix(rbinom(n * n, 1, 0.12), n)
    diag(net) <- 0
    waves <- list(net)
    for (w in 1:2)
      waves[[w + 1]] <- saom_simulate(waves[[w]], eff, rate = 4, runs = 1, networks = TRUE, seed = seed + w,
                                      threads = 1)$networks[[1]]
    waves
  }
  groups <- saom_groups(list(a = panel(25, 1), b = panel(20, 2), c = panel(30, 3)))
  fit_eff <- saom_effects(~ density + recip + transTrip)
  fit <- suppressWarnings(saom_fit(groups, fit_eff, n3 = 300, seed = 4, threads = 1))
  expect_named(coef(fit), c(sprintf("%s rate period %d", rep(c("a", "b", "c"), each = 2), 1:2), names(truth)))
  expect_true(all(abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]))
  # The effects' targets add up over the groups.
  single <- lapply(groups$waves, function(w) velto:::saom_fit_model(w, fit_eff, NULL, TRUE, 0, NULL)$targets)
  expect_equal(fit$targets[names(truth)], Reduce(`+`, lapply(single, `[`, names(truth))))
  # One group is the plain fit.
  one <- suppressWarnings(saom_fit(saom_groups(list(groups$waves$a)), fit_eff, n3 = 50, subphases = 1, seed = 4,
                                   threads = 1))
  plain <- suppressWarnings(saom_fit(groups$waves$a, fit_eff, n3 = 50, subphases = 1, seed = 4, threads = 1))
  expect_identical(unname(coef(one)), unname(coef(plain)))
  # simulate() gives every group's period ends; gof pools the groups' periods.
  sims <- simulate(fit, nsim = 2, seed = 5, threads = 1)
  expect_named(sims[[1]], c("a", "b", "c"))
  expect_identical(dim(sims[[2]]$b[[2]]), c(20L, 20L))
  expect_identical(simulate(fit, nsim = 2, seed = 5, threads = 2), sims)
  gof <- saom_gof(fit, "indegree", nsim = 60, seed = 7, threads = 1)
  ends <- unlist(lapply(groups$waves, `[`, 2:3), recursive = FALSE)
  expect_identical(unname(gof$observed), as.numeric(vapply(0:8, function(k)
    sum(vapply(ends, function(m) sum(colSums(m) <= k), numeric(1))), numeric(1))))
  expect_equal(gof$periods, 6)
  expect_gt(gof$p.value, 0.01)
})

test_that("each group's conditional runs stop at the ministep limit of that group's data", {
  # Group a only loses ties, which it does whatever the density; group b
  # starts with 20 ties and ends with about 240, which it never reaches with
  # the density held at -40.
  data(coleman, package = "velto")
  set.seed(1)
  ties <- which(coleman$fall == 1)
  shrunk <- sparse <- coleman$fall
  shrunk[sample(ties, 5)] <- 0
  sparse[sample(ties, length(ties) - 20)] <- 0
  groups <- saom_groups(list(a = list(coleman$fall, shrunk), b = list(sparse, coleman$spring)))
  eff <- saom_effects(~ density + recip, parameters = c(-40, 0))
  single <- lapply(groups$waves, function(w) velto:::saom_fit_model(w, eff, NULL, TRUE, 0, NULL)$run_limits)
  expect_identical(velto:::saom_groups_fit_model(groups, eff, NULL, TRUE, 0, NULL)$run_limits, unname(unlist(single)))
  expect_error(saom_fit(groups, eff, fix = "density", seed = 1, threads = 1, n3 = 50),
               sprintf("a conditional run of period 2 stopped at the limit of %s ministeps without reaching",
                       format(single$b, big.mark = ",")), fixed = TRUE)
})

test_that("groups read their own covariates, and are refused where not supported", {
  net <- matrix(0, 4, 4)
  net[1, 2] <- net[2, 3] <- 1
  end <- net
  end[3, 4] <- 1
  groups <- saom_groups(list(list(net, end), list(end, net)), covariates = list(list(x = 1:4), list(x = c(4, 4, 1, 1))))
  model <- velto:::saom_groups_fit_model(groups, saom_effects(~ density + egoX("x")), NULL, TRUE, 0, NULL)
  expect_equal(unname(model$targets["egoX.x"]), sum(rowSums(end) * (1:4 - 2.5)) + sum(rowSums(net) * (c(4, 4, 1, 1) - 2.5)))
  expect_error(saom_groups(list(net, end)), "each a list of networks", fixed = TRUE)
  expect_error(saom_groups(list(list(net, end)), covariates = list(1, 2)), "one element per group (1)", fixed = TRUE)
  expect_error(saom_fit(saom_groups(list(list(net, end), list(net, net))), saom_effects(~ density)),
               "group 'group 2': the network does not change in period 1", fixed = TRUE)
  expect_error(saom_fit(groups, saom_effects(~ density), behaviour = saom_behaviour(cbind(1:4, 4:1), ~ linear)),
               "not available together with a behaviour", fixed = TRUE)
})
