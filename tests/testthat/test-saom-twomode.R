# Two-mode networks (actors x activities) among the several networks of
# saom_fit(), simulate() and saom_gof().

# A panel of a friendship network and a two-mode membership network,
# simulated wave after wave from `effects` at its parameters.
twomode_panel <- function(n, m, effects, rates, seed, waves = 3) {
  set.seed(seed)
  friendship <- matrix(rbinom(n * n, 1, 0.08), n)
  diag(friendship) <- 0
  clubs <- matrix(rbinom(n * m, 1, 0.2), n, m)
  panel <- list(friendship = list(friendship), clubs = list(clubs))
  for (w in seq_len(waves - 1)) {
    now <- lapply(panel, `[[`, w)
    # Any second wave that differs lets the model be built; its period 1 is
    # simulated from the current wave.
    moved <- lapply(now, function(x) { x[1, 2] <- 1 - x[1, 2]; x })
    model <- velto:::saom_multi_fit_model(list(friendship = list(now$friendship, moved$friendship),
                                               clubs = list(now$clubs, moved$clubs)),
                                          effects, NULL, FALSE, 0, NULL)
    theta <- c(rates[1], attr(effects$friendship, "parameters"), rates[2], attr(effects$clubs, "parameters"))
    finals <- model$period_networks(theta, 1L, seed * 10 + w, 1L)
    N <- n + m
    for (k in 1:2) {
      full <- matrix(finals[, k, 1], N, N, byrow = TRUE)
      panel[[k]][[w + 1]] <- if (k == 1) full[1:n, 1:n] else full[1:n, n + 1:m]
    }
  }
  panel
}

test_that("two-mode targets are plain counts of memberships, activities and shared activities", {
  set.seed(3)
  n <- 7
  m <- 4
  f <- lapply(1:2, function(w) { x <- matrix(rbinom(n * n, 1, 0.3), n); diag(x) <- 0; x })
  b <- lapply(1:2, function(w) matrix(rbinom(n * m, 1, 0.4), n, m))
  age <- c(12, 13, 15, 11, 14, 12, 16)
  size <- c(3, 10, 6, 1)
  eff <- list(friendship = saom_effects(~ density + from("clubs")),
              clubs = saom_effects(~ density + outAct + inPop + inPopSqrt + egoX("age") + altX("size") +
                                     to("friendship"), covariates = list(age = age, size = size)))
  model <- velto:::saom_multi_fit_model(list(friendship = f, clubs = b), eff, NULL, FALSE, 0, NULL)
  end <- b[[2]]
  expected <- c(`friendship rate period 1` = sum(f[[1]] != f[[2]]),
                `friendship: density` = sum(f[[2]]),
                # shared activities at the start of the period, on the ties at its end
                `friendship: from.clubs` = sum(f[[2]] * (b[[1]] %*% t(b[[1]]))),
                `clubs rate period 1` = sum(b[[1]] != b[[2]]),
                `clubs: density` = sum(end),
                `clubs: outAct` = sum(rowSums(end)^2),
                `clubs: inPop` = sum(colSums(end)^2),
                `clubs: inPopSqrt` = sum(colSums(end)^1.5),
                `clubs: egoX.age` = sum(rowSums(end) * (age - mean(age))),
                `clubs: altX.size` = sum(colSums(end) * (size - mean(size))),
                # friends (at the start) already in the activity
                `clubs: to.friendship` = sum(end * (f[[1]] %*% end)))
  expect_equal(model$targets, expected)
  expect_equal(unname(model$start[c("clubs: density", "friendship: density")]),
               c(qlogis(mean(c(b[[1]], b[[2]]))), qlogis(mean(c(sum(f[[1]]), sum(f[[2]])) / (n * (n - 1))))))
})

test_that("the simulated runs change only actor-activity ties and count them as the targets do", {
  eff <- list(friendship = saom_effects(~ density + recip + from("clubs"), parameters = c(-2, 1, 0.3)),
              clubs = saom_effects(~ density + inPop + to("friendship"), parameters = c(-1.5, 0.1, 0.5)))
  panel <- twomode_panel(12, 5, eff, rates = c(3, 3), seed = 2)
  expect_identical(dim(panel$clubs[[3]]), c(12L, 5L))
  fit_eff <- list(friendship = saom_effects(~ density + recip + from("clubs")),
                  clubs = saom_effects(~ density + inPop + to("friendship")))
  model <- velto:::saom_multi_fit_model(panel, fit_eff, NULL, FALSE, 0, NULL)
  env <- environment(model$simulate)
  res <- env$run_period(model$start, 15L, 5, 2L, keep = TRUE)
  finals <- array(res$a_ends, c(17 * 17, 2, 15))
  starts <- lapply(model$nodes$padded, `[[`, 2)
  H <- length(env$parts$code)
  for (r in 1:15) {
    ends <- stats::setNames(lapply(1:2, function(k) matrix(finals[, k, r], 17, 17, byrow = TRUE)), names(starts))
    # Friendship stays among the actors, memberships go from actors to activities.
    expect_identical(sum(ends$friendship[, 13:17]) + sum(ends$friendship[13:17, ]), 0L)
    expect_identical(sum(ends$clubs) - sum(ends$clubs[1:12, 13:17]), 0L)
    expect_equal(res$distance[(r - 1) * 2 + 1:2], c(sum(ends[[1]] != starts[[1]]), sum(ends[[2]] != starts[[2]])),
                 tolerance = 0)
    expect_equal(res$stats[(r - 1) * H + seq_len(H)],
                 velto:::multi_stats(ends, starts, env$effects, env$arrays, env$directed), tolerance = 0)
  }
})

test_that("a two-mode network co-evolving with friendship is recovered, the same for 1 and 2 threads", {
  truth <- list(friendship = c(-2, 1.5, 0.4), clubs = c(-1.2, -0.3, 0.6))
  sim <- list(friendship = saom_effects(~ density + recip + from("clubs"), parameters = truth$friendship),
              clubs = saom_effects(~ density + outAct + to("friendship"), parameters = truth$clubs))
  panel <- twomode_panel(40, 8, sim, rates = c(4, 2), seed = 1)
  eff <- list(friendship = saom_effects(~ density + recip + from("clubs")),
              clubs = saom_effects(~ density + outAct + to("friendship")))
  fit <- suppressWarnings(saom_fit(panel, eff, n3 = 300, seed = 2, threads = 1))
  effects <- c(3:5, 8:10)
  expect_true(all(abs(coef(fit)[effects] - unlist(truth)) < 2 * fit$se[effects]))
  expect_lt(max(abs(fit$tconv)), 0.15)
  one <- suppressWarnings(saom_fit(panel, eff, n3 = 30, subphases = 1, seed = 5, threads = 1))
  two <- suppressWarnings(saom_fit(panel, eff, n3 = 30, subphases = 1, seed = 5, threads = 2))
  expect_identical(coef(one), coef(two))
  # simulate() gives actors x activities matrices; gof reads the two-mode degrees.
  sims <- simulate(fit, nsim = 3, seed = 4, threads = 1)
  expect_identical(dim(sims[[3]]$clubs[[2]]), c(40L, 8L))
  expect_identical(dim(sims[[1]]$friendship[[1]]), c(40L, 40L))
  gof <- saom_gof(fit, "indegree", nsim = 50, seed = 6, threads = 1, network = "clubs")
  expect_identical(unname(gof$observed), as.numeric(vapply(0:8, function(k)
    sum(colSums(panel$clubs[[2]]) <= k) + sum(colSums(panel$clubs[[3]]) <= k), numeric(1))))
  expect_gt(gof$p.value, 0.01)
})

test_that("two-mode networks are refused with the effects and layouts they do not support", {
  f <- matrix(0, 4, 4)
  f[1, 2] <- f[2, 3] <- 1
  f2 <- f
  f2[3, 4] <- 1
  b <- matrix(0, 4, 2)
  b[1, 1] <- 1
  b2 <- b
  b2[2, 2] <- 1
  waves <- list(friendship = list(f, f2), clubs = list(b, b2))
  fit <- function(fe, ce, w = waves) saom_fit(w, list(friendship = fe, clubs = ce))
  cases <- list(
    list(quote(fit(saom_effects(~ density), saom_effects(~ density + recip))),
         "the effect recip is not available for two-mode network 'clubs'"),
    list(quote(fit(saom_effects(~ density + crprod("clubs")), saom_effects(~ density))),
         "the effect crprod.clubs of network 'friendship' does not join a one-mode and a two-mode network"),
    list(quote(fit(saom_effects(~ density), saom_effects(~ density + from("friendship")))),
         "the effect from.friendship is not available for two-mode network 'clubs'"),
    list(quote(fit(saom_effects(~ density), saom_effects(~ density + altX("size"), covariates = list(size = 1:3)))),
         "reads covariate 'size' of the 2 activities"),
    list(quote(fit(saom_effects(~ density), saom_effects(~ density), list(friendship = list(f, f2), clubs = list(b[1:3, ], b2[1:3, ])))),
         "the same actors"),
    list(quote(saom_fit(list(a = list(b, b2), c = list(b2, b)), list(a = saom_effects(~ density), c = saom_effects(~ density)))),
         "needs a one-mode network beside its two-mode networks"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("a two-mode network alone is fitted with its targets as plain counts and its parameters recovered", {
  n <- 40
  m <- 8
  truth <- c(density = -1.2, outAct = -0.3, inPop = 0.08)
  set.seed(11)
  start <- matrix(rbinom(n * m, 1, 0.2), n, m)
  # Simulated as the fit holds it: activities as nodes whose pairs other
  # than actor -> activity are structural zeros.
  padded <- function(b) {
    full <- matrix(10, n + m, n + m)
    diag(full) <- 0
    full[1:n, n + 1:m] <- b
    full
  }
  waves <- list(start)
  for (w in 1:2) {
    sim <- saom_simulate(padded(waves[[w]]), saom_effects(~ density + outAct + inPop, parameters = truth), rate = 3,
                         runs = 1, networks = TRUE, seed = 20 + w, threads = 1)
    waves[[w + 1]] <- sim$networks[[1]][1:n, n + 1:m]
  }
  size <- c(5, 1, 3, 8, 2, 2, 6, 4)
  eff <- saom_effects(~ density + outAct + inPop + altX("size"), covariates = list(size = size))
  fit <- suppressWarnings(saom_fit(waves, eff, n3 = 300, seed = 3, threads = 1))
  # Phase 2 keeps the conditional rates of both periods near their solution
  # (a truncated time once drove the rate of period 2 towards 0).
  expect_true(fit$converged)
  expect_equal(fit$restarts, 0)
  ends <- waves[2:3]
  expect_equal(unname(fit$targets[c("density", "outAct", "inPop", "altX.size")]),
               c(sum(vapply(ends, sum, 0)), sum(vapply(ends, function(b) sum(rowSums(b)^2), 0)),
                 sum(vapply(ends, function(b) sum(colSums(b)^2), 0)),
                 sum(vapply(ends, function(b) sum(colSums(b) * (size - mean(size))), 0))))
  expect_true(all(abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]))
  sims <- simulate(fit, nsim = 2, seed = 1, threads = 1)
  expect_identical(dim(sims[[2]][[2]]), c(40L, 8L))
  expect_error(saom_fit(waves, saom_effects(~ density + recip)), "the effect recip is not available for a two-mode network",
               fixed = TRUE)
  # Goodness of fit reads the actors x activities block: the observed
  # distributions are plain counts, and the simulated ones are those of
  # simulate() with the same seed.
  cumulative <- function(degrees, levels) vapply(levels, function(k) sum(degrees <= k), numeric(1))
  drawn <- simulate(fit, nsim = 20, seed = 7, threads = 1)
  for (case in list(list(statistic = "outdegree", degrees = rowSums, levels = 0:8),
                    list(statistic = "indegree", degrees = colSums, levels = c(0, 5, 10, 40)))) {
    gof <- saom_gof(fit, case$statistic, nsim = 20, levels = if (case$statistic == "indegree") case$levels,
                    seed = 7, threads = 1)
    expect_identical(unname(gof$observed), cumulative(case$degrees(ends[[1]]), case$levels) +
                       cumulative(case$degrees(ends[[2]]), case$levels))
    expect_equal(unname(gof$simulated), t(vapply(drawn, function(d) cumulative(case$degrees(d[[1]]), case$levels) +
                                                   cumulative(case$degrees(d[[2]]), case$levels),
                                                 numeric(length(case$levels)))))
  }
  expect_gt(saom_gof(fit, "outdegree", nsim = 100, seed = 8, threads = 1)$p.value, 0.01)
  memberships <- saom_gof(fit, function(b, z) c(ties = sum(b), members = sum(colSums(b) > 0)), nsim = 20, seed = 7,
                          threads = 1)
  expect_equal(unname(memberships$observed), c(sum(ends[[1]]) + sum(ends[[2]]),
                                               sum(colSums(ends[[1]]) > 0) + sum(colSums(ends[[2]]) > 0)))
  expect_error(saom_gof(fit, "triad", nsim = 20),
               "a two-mode network fitted alone takes the \"indegree\" (activities) and \"outdegree\" (actors) statistics",
               fixed = TRUE)
})
