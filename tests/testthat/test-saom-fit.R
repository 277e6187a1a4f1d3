# Panels simulated from known parameters: a random first wave, then each wave
# the end of one unconditional run from the previous one (with a behaviour
# when `behaviour` gives its formula, parameters and rate).
simulate_panel <- function(n, effects, rate, seed, waves = 3, behaviour = NULL) {
  set.seed(seed)
  net <- matrix(rbinom(n * n, 1, 0.12), n)
  diag(net) <- 0
  nets <- list(net)
  z <- if (!is.null(behaviour)) matrix(sample(1:4, n, replace = TRUE), n, 1)
  for (w in seq_len(waves - 1)) {
    b <- if (!is.null(behaviour)) saom_behaviour(z[, w], behaviour$formula, behaviour$parameters,
                                                 rate = behaviour$rate, min = 1, max = 4, name = "beh")
    sim <- saom_simulate(nets[[w]], effects, rate = rate, runs = 1, behaviour = b, networks = TRUE,
                         seed = seed * 100 + w, threads = 1)
    nets[[w + 1]] <- sim$networks[[1]]
    if (!is.null(behaviour)) z <- cbind(z, sim$behaviour_values[1, ])
  }
  list(waves = nets, z = z)
}

inside_ci <- function(fit, truth) abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]

test_that("a network panel simulated from known parameters is recovered, converged", {
  truth <- c(density = -2, recip = 1.5, transTrip = 0.3)
  eff <- saom_effects(~ density + recip + transTrip, parameters = truth)
  fits <- lapply(1:3, function(r) {
    panel <- simulate_panel(30, eff, rate = 4, seed = r)
    suppressWarnings(saom_fit(panel$waves, saom_effects(~ density + recip + transTrip), n3 = 400, seed = r,
                              threads = 1))
  })
  inside <- vapply(fits, inside_ci, logical(3), truth = truth)
  expect_gte(mean(inside), 0.75)
  expect_true(all(vapply(fits, function(f) max(abs(f$tconv)) < 0.2 && f$tconv_max < 0.4, logical(1))))
  for (f in fits) {
    expect_named(coef(f), c("rate period 1", "rate period 2", names(truth)))
    expect_true(all(is.finite(f$se)) && all(f$se > 0))
    expect_equal(dim(vcov(f)), c(5, 5))
  }
})

test_that("a network co-evolving with a behaviour is recovered, with coefficients in the documented order", {
  net_truth <- c(density = -1.8, recip = 1.2, altX.beh = 0.4)
  beh_truth <- c(linear = 0.2, quad = -0.3, avAlt = 0.8)
  eff <- saom_effects(~ density + recip + altX("beh"), parameters = net_truth)
  spec <- list(formula = ~ linear + quad + avAlt, parameters = beh_truth, rate = 3)
  panel <- simulate_panel(60, eff, rate = 4, seed = 7, behaviour = spec)
  fit <- suppressWarnings(saom_fit(panel$waves, saom_effects(~ density + recip + altX("beh")),
                                   behaviour = saom_behaviour(panel$z, ~ linear + quad + avAlt, name = "beh"),
                                   n3 = 400, seed = 3, threads = 1))
  expect_false(fit$conditional)
  expect_named(coef(fit), c("rate period 1", "rate period 2", "density", "recip", "altX.beh",
                            "beh rate period 1", "beh rate period 2", "beh: linear", "beh: quad", "beh: avAlt"))
  truth <- c(net_truth, stats::setNames(beh_truth, paste0("beh: ", names(beh_truth))))
  expect_gte(mean(inside_ci(fit, truth)), 0.8)
  expect_lt(max(abs(fit$tconv)), 0.25)
})

test_that("the estimating equations hold at the fit: simulations at the estimate reproduce the targets", {
  data(coleman, package = "velto")
  waves <- list(coleman$fall, coleman$spring)
  fit <- saom_fit(waves, saom_effects(~ density + recip + transTrip), n3 = 300, seed = 11, threads = 1)
  est <- coef(fit)
  eff <- saom_effects(~ density + recip + transTrip, parameters = est[-1])
  sim <- saom_simulate(coleman$fall, eff, rate = est[1], runs = 2000, target = coleman$spring, seed = 5,
                       threads = 1)
  target <- saom_stats(coleman$spring, eff)
  expect_equal(unname(fit$targets), c(1, unname(target)))
  t_ratio <- (colMeans(sim$stats) - target) / apply(sim$stats, 2, sd)
  expect_true(all(abs(t_ratio) < 0.15))
  # The rate is the expected time to the observed distance.
  expect_lt(abs(mean(sim$time) - 1) / sd(sim$time), 0.15)
  # The reported t-ratios are those of the phase 3 runs.
  expect_equal(unname(fit$tconv), unname(fit$deviation / sqrt(diag(fit$covariance))))
})

test_that("fits are reproducible from the seed whatever the thread count, and continue from a previous fit", {
  data(coleman, package = "velto")
  waves <- list(coleman$fall, coleman$spring)
  eff <- saom_effects(~ density + recip)
  # This short fit of the plain three-phase algorithm misses the criteria
  # (|t| 0.26) and says so.
  expect_warning(one <- saom_fit(waves, eff, n3 = 100, seed = 21, threads = 1, dolby = FALSE, rounds = 0),
                 "not converged.*start = fit")
  two <- suppressWarnings(saom_fit(waves, eff, n3 = 100, seed = 21, threads = 2, dolby = FALSE, rounds = 0))
  expect_identical(coef(one), coef(two))
  expect_identical(one$tconv, two$tconv)
  again <- suppressWarnings(saom_fit(waves, eff, n3 = 100, seed = 22, threads = 1, start = one))
  expect_equal(unname(again$runs["phase1"]), 0)
  expect_lt(max(abs(coef(again) - coef(one)) / one$se), 1)
  expect_error(saom_fit(waves, saom_effects(~ density), start = one), "different model")
  out <- capture.output(print(one), print(summary(one)))
  expect_true(any(grepl("Overall maximum convergence ratio", out)))
  expect_true(any(grepl("rate period 1", out)))
})

test_that("a phase 3 that misses the criteria is followed by rounds that reach them", {
  data(coleman, package = "velto")
  waves <- list(coleman$fall, coleman$spring)
  eff <- saom_effects(~ density + recip)
  # The plain algorithm misses with this seed (above); two rounds of a Newton
  # step and a new phase 3 reach the criteria, reproducibly for any thread
  # count, and every phase-3 run is counted.
  fit <- saom_fit(waves, eff, n3 = 100, seed = 21, threads = 1)
  expect_true(fit$converged)
  expect_lt(max(abs(fit$tconv)), 0.1)
  expect_lt(fit$tconv_max, 0.25)
  expect_gte(fit$rounds, 1)
  expect_equal(unname(fit$runs["phase3"]), 100 * (fit$rounds + 1))
  expect_identical(fit, saom_fit(waves, eff, n3 = 100, seed = 21, threads = 2))
  expect_error(saom_fit(waves, eff, rounds = -1), "'rounds' must be a whole number of at least 0", fixed = TRUE)
  expect_error(saom_fit(waves, eff, dolby = NA), "'dolby' must be TRUE or FALSE", fixed = TRUE)
})

# Every simulation of a fit, assembled from its period runs as the fit
# defines them (effect statistics and scores summed over the periods, a
# period's rate statistic its time (conditional) or its distance, behaviour
# statistics of the final behaviour on the network at the start of the
# period): the period runs that saom_time_test() reads one by one.
fit_runs_from_periods <- function(model, theta, runs, keys) {
  periods <- velto:::saom_period_runs(model, theta, runs, keys)
  total <- function(part) Reduce(`+`, lapply(periods, `[[`, part))
  by_period <- function(part) matrix(as.double(unlist(lapply(periods, `[[`, part))), runs)
  list(stats = total("stats"), scores = total("scores"), time = by_period("time"), steps = by_period("steps"))
}

test_that("the fit's prepared simulations equal, bit for bit, the period runs they are made of", {
  eff <- saom_effects(~ density + recip + altX("beh"), parameters = c(-1.8, 1.2, 0.4))
  spec <- list(formula = ~ linear + quad + avAlt, parameters = c(0.2, -0.3, 0.8), rate = 3)
  panel <- simulate_panel(25, eff, rate = 3, seed = 11, behaviour = spec)
  cases <- list(
    conditional = velto:::saom_fit_model(panel$waves, saom_effects(~ density + recip + transTrip), NULL,
                                         TRUE, 0, NULL),
    endowment = velto:::saom_fit_model(panel$waves, saom_effects(~ density + recip + recip(kind = "endowment")),
                                       NULL, TRUE, 0, NULL),
    behaviour = velto:::saom_fit_model(panel$waves, saom_effects(~ density + recip + altX("beh")),
                                       saom_behaviour(panel$z, ~ linear + quad + avAlt + indeg, name = "beh"),
                                       FALSE, 0, NULL))
  for (name in names(cases)) {
    model <- cases[[name]]
    theta <- model$start + seq_along(model$start) / 50
    for (runs in c(1L, 6L)) {
      keys <- 1000 * runs + seq_len(model$P)
      sims <- velto:::saom_fit_simulate(model, theta, runs, keys, threads = 1)
      expect_identical(sims, fit_runs_from_periods(model, theta, runs, keys), info = paste(name, runs))
    }
  }
  # Behaviour effects beyond the first five (here the in-degree effect) are
  # simulated and counted too, not left at zero.
  expect_gt(stats::sd(sims$stats[, "beh: indeg" == cases$behaviour$names]), 0)
  expect_gt(cases$behaviour$targets[["beh: indeg"]], 0)
  expect_error(.Call(velto:::routine("velto_saom_fit_simulate_"), cases$conditional$engine, 2L, 1, cases$conditional$start),
               "'keys' has 1 elements? but 2 \\(periods\\) are needed")
})

test_that("fixed parameters stay at their values and get score-type tests; finite differences also work", {
  data(coleman, package = "velto")
  waves <- list(coleman$fall, coleman$spring)
  eff <- saom_effects(~ density + recip + transTrip, parameters = c(-2, 2, 0))
  fit <- suppressWarnings(saom_fit(waves, eff, fix = "transTrip", test = TRUE, n3 = 200, seed = 2, threads = 1))
  expect_equal(unname(coef(fit)["transTrip"]), 0)
  expect_true(fit$fixed[["transTrip"]])
  expect_true(is.na(fit$se[["transTrip"]]) || fit$se[["transTrip"]] == 0)
  # Transitivity is strong in these data: holding it at 0 is rejected.
  expect_lt(fit$tests["transTrip", "p.value"], 0.01)
  expect_output(print(summary(fit)), "Score-type tests")
  fd <- suppressWarnings(saom_fit(waves, saom_effects(~ density + recip), derivative = "finite", n3 = 200,
                                  seed = 4, threads = 1))
  sc <- saom_fit(waves, saom_effects(~ density + recip), n3 = 200, seed = 4, threads = 1)
  expect_lt(max(abs(coef(fd) - coef(sc)) / sc$se), 1)
})

test_that("bad input gives clear errors", {
  data(coleman, package = "velto")
  w1 <- coleman$fall
  w2 <- coleman$spring
  eff <- saom_effects(~ density + recip)
  small <- w1[1:10, 1:10]
  gaps <- w2
  gaps[5, 7] <- 5
  z <- matrix(rep(1:3, length.out = 73 * 2), 73, 2)
  cases <- list(
    list(quote(saom_fit(list(w1), eff)), "at least two networks"),
    list(quote(saom_fit(w1, eff)), "at least two networks"),
    list(quote(saom_fit(list(w1, small), eff)), "same actors.*73, 10"),
    list(quote(saom_fit(list(w1, gaps), eff)), "'waves\\[\\[2\\]\\]' must hold 0, 1, NA.*found 5 for the tie 5 -> 7"),
    list(quote(saom_fit(list(w1, w1), eff)), "does not change in period 1"),
    list(quote(saom_fit(list(w1, w2), eff, behaviour = saom_behaviour(cbind(z, z[, 1]), name = "b"))),
         "73 actors x 2 waves.*73 x 3"),
    list(quote(saom_fit(list(w1, w2), eff, behaviour = saom_behaviour(matrix(2L, 73, 2), name = "b"))),
         "constant"),
    list(quote(saom_fit(list(w1, w2), eff, behaviour = saom_behaviour(z, name = "b"), conditional = TRUE)),
         "'conditional'"),
    list(quote(saom_fit(list(w1, w2), eff, fix = "nonsense")), "'fix' names no parameter 'nonsense'"),
    list(quote(saom_fit(list(w1, w2), eff, fix = c(TRUE, TRUE, TRUE))), "nothing is left"),
    list(quote(saom_fit(list(w1, w2), eff, n3 = 0)), "'n3'"),
    list(quote(saom_fit(list(w1, w2), "density")), "saom_effects")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
  zna <- z
  zna[4, 2] <- NA
  # A missing behaviour value is imputed (carried forward) and remembered.
  b <- saom_behaviour(zna, name = "b")
  expect_equal(which(b$missing), 73 + 4)
  expect_equal(b$values[4, 2], z[4, 1])
})
