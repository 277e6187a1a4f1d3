# Actor-oriented panels with missing values, structural ties and actors who
# join or leave.

data(coleman, package = "velto")

# Tie variables of a wave removed at random (off the diagonal).
with_missing <- function(m, share, seed) {
  set.seed(seed)
  off <- which(row(m) != col(m))
  m[sample(off, round(share * length(off)))] <- NA
  m
}

# `runs` runs of every period of a panel at `theta` with their final
# networks, as simulate(fit) does, without fitting.
panel_runs <- function(model, theta, runs, threads, seed = 5) {
  keys <- velto:::saom_seed_stream(seed, model$periods)$next_key()
  n <- model$n
  lapply(seq_len(model$P), function(q) {
    args <- velto:::period_call(model, q, theta, runs, keys[q])
    args[[velto:::period_slot[["final_nets"]]]] <- 1L
    res <- velto:::run_engine(NULL, threads, args, runs, "runs")
    res$nets <- aperm(array(res$a_ends, c(n, n, runs)), c(3, 2, 1))
    res
  })
}

test_that("waves are imputed and masked as the peer does: first wave 0, later waves carried forward", {
  w1 <- matrix(c(0, 1, NA, 0,
                 0, 0, 1, 10,
                 1, NA, 0, 0,
                 0, 11, 0, 0), 4, byrow = TRUE)
  w2 <- matrix(c(0, NA, 0, 1,
                 1, 0, 1, 10,
                 NA, 0, 0, 1,
                 0, 11, 0, 0), 4, byrow = TRUE)
  w3 <- matrix(c(0, NA, 1, 1,
                 1, 0, 0, 0,
                 0, 1, 0, 1,
                 0, 11, NA, 0), 4, byrow = TRUE)
  panel <- velto:::saom_panel(list(w1, w2, w3))
  # Wave 1: NA -> 0, structural values by their value.
  expect_equal(panel$imputed[[1]][1, 3], 0L)
  expect_equal(panel$imputed[[1]][3, 2], 0L)
  expect_equal(panel$imputed[[1]][2, 4], 0L)
  expect_equal(panel$imputed[[1]][4, 2], 1L)
  # Later waves: the imputed value of the wave before, carried on.
  expect_equal(panel$imputed[[2]][1, 2], 1L)
  expect_equal(panel$imputed[[3]][1, 2], 1L)
  expect_equal(panel$imputed[[2]][3, 1], 1L)
  expect_equal(panel$report$missing, c(2, 2, 2))
  expect_equal(panel$report$share, c(2, 2, 2) / 12)

  m <- velto:::panel_period_masks(panel, 1)
  # Missing at either end, or structural at either end: out of the
  # statistics and the distance; structural ones forced; structural ties
  # at the start not permitted.
  for (cell in list(c(1, 3), c(3, 2), c(1, 2), c(3, 1), c(2, 4), c(4, 2))) {
    expect_equal(m$stat_mask[cell[1], cell[2]], 0L)
    expect_equal(m$distance[cell[1], cell[2]], 0L)
  }
  expect_equal(m$stat_forced[4, 2], 1L)
  expect_equal(sum(m$stat_forced), 1)
  expect_equal(m$permitted[2, 4] + m$permitted[4, 2], 0L)
  expect_equal(m$permitted[1, 3], 1L)
  expect_equal(sum(diag(m$permitted)), 0)
  # Observed distance over the variables observed at both ends: 1 -> 4,
  # 2 -> 1 and 3 -> 4 changed.
  expect_equal(velto:::panel_distance(panel, 1, m), 3)
  end <- velto:::panel_observed_end(panel, 1, m)
  expect_equal(end[4, 2], 1L)
  expect_equal(end[1, 2], 0L)
})

test_that("behaviour is imputed by the most common value, then carried forward; covariates by the mean", {
  z <- cbind(c(1, NA, 2, 2, 3, NA), c(NA, 2, 3, 1, 3, 3), c(2, NA, 3, 1, 3, 3))
  b <- saom_behaviour(z, name = "b")
  expect_equal(b$values[, 1], c(1, 2, 2, 2, 3, 2))
  expect_equal(b$values[1, 2], 1)
  expect_equal(b$values[2, 3], 2)
  expect_equal(b$missing, is.na(z))
  eff <- saom_effects(~ density + egoX("x"), covariates = list(x = c(1, NA, 3, 5, 3, 1)))
  expect_message(imputed <- velto:::panel_effects(eff), "covariate 'x' has 1 missing value .*mean 2.6")
  expect_equal(attr(imputed, "covariates")$x[2], 2.6)
})

test_that("10% missing in the last wave leaves the estimates within a standard error of the complete data", {
  eff <- saom_effects(~ density + recip + transTrip)
  waves <- list(coleman$fall, coleman$spring)
  full <- saom_fit(waves, eff, n3 = 500, seed = 3, threads = 1)
  gaps <- list(coleman$fall, with_missing(coleman$spring, 0.1, 1))
  fit <- saom_fit(gaps, eff, n3 = 500, seed = 3, threads = 1)
  expect_true(all(abs(coef(fit) - coef(full)) < full$se))
  expect_equal(fit$missing$share, c(0, 0.1), tolerance = 0.001)
  expect_output(print(fit), "network +2 +526 10.0%")
  expect_output(print(summary(fit)), "Missing values")
})

test_that("a panel with 20% missing in every wave and a behaviour with missing values fits and converges", {
  eff <- saom_effects(~ density + recip + transTrip)
  waves <- list(with_missing(coleman$fall, 0.2, 2), with_missing(coleman$spring, 0.2, 3))
  # As users do, a fit that has not met the criteria is continued once.
  fit <- suppressWarnings(saom_fit(waves, eff, n3 = 500, seed = 1, threads = 1))
  if (!fit$converged) fit <- saom_fit(waves, eff, start = fit, n3 = 500, seed = 2, threads = 1)
  expect_true(fit$converged)
  expect_true(all(is.finite(fit$se)))

  truth <- c(density = -1.8, recip = 1.2, altX.beh = 0.4)
  spec <- saom_effects(~ density + recip + altX("beh"), parameters = truth)
  set.seed(7)
  n <- 30
  net <- matrix(rbinom(n * n, 1, 0.12), n)
  diag(net) <- 0
  z <- sample(1:4, n, replace = TRUE)
  sim <- saom_simulate(net, spec, rate = 4, runs = 1, networks = TRUE, seed = 8, threads = 1,
                       behaviour = saom_behaviour(z, ~ linear + quad + avAlt, c(0.2, -0.3, 0.8), rate = 3,
                                                  min = 1, max = 4, name = "beh"))
  zz <- cbind(z, sim$behaviour_values[1, ])
  zz[c(3, 11, 20), 2] <- NA
  zz[5, 1] <- NA
  fit <- suppressWarnings(saom_fit(list(net, with_missing(sim$networks[[1]], 0.1, 9)),
                                   saom_effects(~ density + recip + altX("beh")),
                                   behaviour = saom_behaviour(zz, ~ linear + avAlt, name = "beh"),
                                   n3 = 300, seed = 2, threads = 1))
  expect_true(all(is.finite(coef(fit))))
  expect_equal(fit$missing$missing[fit$missing$variable == "beh"], c(1, 3))
  # The missing end values count in neither the target nor the distance.
  model <- velto:::saom_fit_model(list(net, sim$networks[[1]]), saom_effects(~ density + recip + altX("beh")),
                                  saom_behaviour(zz, ~ linear + avAlt, name = "beh"), FALSE, 0, NULL)
  counted <- !is.na(zz[, 1]) & !is.na(zz[, 2])
  expect_equal(unname(model$targets["beh rate period 1"]),
               sum(abs(model$periods[[1]]$behaviour$values - velto:::impute_behaviour(zz)[, 2])[counted]))
})

test_that("structural zeros are never created and structural ones never dissolved", {
  w1 <- coleman$fall
  w1[1:6, 7:12] <- 10
  w1[13, 14] <- 11
  eff <- saom_effects(~ density + recip, parameters = c(0.5, 1))
  sim <- saom_simulate(w1, eff, rate = 20, runs = 30, networks = TRUE, seed = 1, threads = 1)
  expect_true(all(vapply(sim$networks, function(m) sum(m[1:6, 7:12]) == 0 && m[13, 14] == 1, logical(1))))
  # A positive density makes ties everywhere else.
  expect_gt(mean(vapply(sim$networks, function(m) sum(m[1:6, 1:6]), numeric(1))), 5)

  w2 <- coleman$spring
  w2[1:6, 7:12] <- 10
  w2[13, 14] <- 11
  model <- velto:::saom_fit_model(list(w1, w2), saom_effects(~ density + recip), NULL, TRUE, 0, NULL)
  runs <- panel_runs(model, c(5, 0.5, 1), 20, threads = 1)[[1]]
  expect_true(all(apply(runs$nets, 1, function(m) sum(m[1:6, 7:12]) == 0 && m[13, 14] == 1)))
})

test_that("composition change: absent actors have no ties, joiners make ties after joining", {
  n <- nrow(coleman$fall)
  times <- rep(list(c(1, 3)), n)
  times[[1]] <- c(1, 1.3)        # leaves early in period 1
  times[[2]] <- c(1.6, 3)        # joins late in period 1
  times[[3]] <- c(2, 3)          # absent through period 1
  times[[4]] <- c(1, 2, 2.5, 3)  # away over the first half of period 2
  waves <- list(coleman$fall, coleman$spring, coleman$fall)
  eff <- saom_effects(~ density + recip)
  model <- velto:::saom_fit_model(waves, eff, NULL, FALSE, 0, NULL, times)
  expect_equal(colSums(model$panel$present), c(n - 2, n - 1, n - 1))
  expect_equal(sum(model$panel$imputed[[1]][c(2, 3), ]) + sum(model$panel$imputed[[1]][, c(2, 3)]), 0)
  theta <- c(8, 8, -1, 1)
  one <- panel_runs(model, theta, 40, threads = 1)
  two <- panel_runs(model, theta, 40, threads = 2)
  expect_identical(one, two)
  ties <- function(res, a) apply(res$nets, 1, function(m) sum(m[a, ]) + sum(m[, a]))
  expect_true(all(ties(one[[1]], 1) == 0))
  expect_true(all(ties(one[[1]], 3) == 0))
  expect_gt(mean(ties(one[[1]], 2)), 0)
  expect_lt(mean(ties(one[[1]], 2)), mean(ties(one[[1]], 5)))
  # Actor 4 starts period 2 with its ties dissolved on leaving, and makes
  # new ones only after it rejoins.
  expect_gt(mean(ties(one[[2]], 4)), 0)

  fit <- suppressWarnings(saom_fit(waves, eff, n3 = 200, seed = 1, threads = 1, composition = times))
  expect_true(all(is.finite(coef(fit))))
  expect_output(print(fit), "Composition change: present actors per wave 71, 72, 72")
})

test_that("the fit's simulations with missing values and composition change are the same on 1 and 2 threads", {
  n <- nrow(coleman$fall)
  times <- rep(list(c(1, 2)), n)
  times[[5]] <- c(1, 1.5)
  waves <- list(with_missing(coleman$fall, 0.1, 4), with_missing(coleman$spring, 0.1, 5))
  waves[[1]][10, 11:15] <- 10
  model <- velto:::saom_fit_model(waves, saom_effects(~ density + recip + transTrip), NULL, TRUE, 0, NULL,
                                  times)
  theta <- model$start
  keys <- velto:::saom_seed_stream(9, model$periods)$next_key()
  old <- .Call(velto:::routine("velto_set_num_threads_"), 1L)
  on.exit(.Call(velto:::routine("velto_set_num_threads_"), old))
  one <- velto:::saom_fit_simulate(model, theta, 25, keys, 1)
  .Call(velto:::routine("velto_set_num_threads_"), 2L)
  two <- velto:::saom_fit_simulate(model, theta, 25, keys, 2)
  expect_identical(one, two)
  # Conditional runs stop at the observed distance over the observed variables.
  expect_true(all(one$steps > 0))
})

test_that("waves as sparse matrices, network objects (missing edges kept) and edge lists give the same model", {
  skip_if_not_installed("Matrix")
  skip_if_not_installed("network")
  w1 <- coleman$fall
  w2 <- with_missing(coleman$spring, 0.05, 6)
  eff <- saom_effects(~ density + recip)
  dense <- velto:::saom_fit_model(list(w1, w2), eff, NULL, TRUE, 0, NULL)
  net2 <- network::network(w2, directed = TRUE)
  edges <- which(w1 == 1, arr.ind = TRUE)
  inputs <- list(sparse = list(Matrix::Matrix(w1, sparse = TRUE), net2),
                 edgelist = list(velto_edgelist(edges, nrow(w1), directed = TRUE), net2))
  for (name in names(inputs)) {
    model <- velto:::saom_fit_model(inputs[[name]], eff, NULL, TRUE, 0, NULL)
    expect_equal(model$targets, dense$targets, info = name)
    expect_equal(model$panel$report$missing, dense$panel$report$missing, info = name)
  }
})

test_that("bad panel data are refused with messages that say what is wrong", {
  w1 <- coleman$fall
  w2 <- coleman$spring
  bad <- w2
  bad[3, 4] <- 2
  n <- nrow(w1)
  cases <- list(
    list(quote(saom_fit(list(w1, bad), saom_effects(~ density))), "found 2 for the tie 3 -> 4"),
    list(quote(saom_fit(list(w1, w2), saom_effects(~ density), composition = list(c(1, 2)))),
         "describes 1 actors over 2 waves, but the panel has 73 actors"),
    list(quote(saom_composition(list(c(1, 2, 3)), 3)), "even number"),
    list(quote(saom_composition(list(c(2, 1)), 3)), "non-decreasing"),
    # Creation and endowment effects with missing values, structural ties or
    # composition change are fitted now (test-saom-kinds-masked.R).
    list(quote(saom_fit(list(w1, w2), saom_effects(~ density), composition = rep(list(c(1.5, 2)), n))),
         "no actor is present at the start of period 1"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})

test_that("saom_simulate() with composition change: no ties while absent, the same on 1 and 2 threads", {
  n <- nrow(coleman$fall)
  times <- rep(list(c(1, 2)), n)
  times[[1]] <- c(1, 1.3)         # leaves early
  times[[2]] <- c(1.6, 2)         # joins late
  times[[3]] <- c(1, 1.2, 1.7, 2)  # away in the middle
  times[[4]] <- c(1.5, 1.5)       # present for an instant only
  eff <- saom_effects(~ density + recip, parameters = c(-1, 1))
  sim <- function(threads, ...) saom_simulate(coleman$fall, eff, rate = 8, runs = 40, networks = TRUE, seed = 3,
                                              threads = threads, composition = times, ...)
  # Actor 2 is absent at the start: its ties in 'net' are dropped.
  expect_message(one <- sim(1), "'net' has \\d+ ties of actors absent at the start")
  two <- suppressMessages(sim(2))
  expect_identical(one, two)
  ties <- function(a) vapply(one$networks, function(m) sum(m[a, ]) + sum(m[, a]), numeric(1))
  expect_true(all(ties(1) == 0))  # a leaver's ties are dissolved
  expect_true(all(ties(4) == 0))
  expect_gt(mean(ties(2)), 0)
  expect_lt(mean(ties(2)), mean(ties(5)))
  expect_gt(mean(ties(3)), 0)
  # The same composition as a saom_composition() result gives the same runs.
  expect_identical(suppressMessages(saom_simulate(coleman$fall, eff, rate = 8, runs = 40, networks = TRUE,
                                                  seed = 3, threads = 1,
                                                  composition = saom_composition(times, 2))), one)
  # Conditional runs count only the tie variables of actors present at both
  # ends: the leaver's dissolved ties do not bring the run to its target.
  cond <- suppressMessages(sim(1, target = 15))
  present <- !(seq_len(n) %in% c(1, 2, 4))
  counted <- outer(present, present, "&") & !diag(n)
  start <- coleman$fall
  start[2, ] <- start[, 2] <- 0
  expect_true(all(vapply(cond$networks, function(m) sum((m != start)[counted]), numeric(1)) == 15))

  cases <- list(
    list(quote(saom_simulate(coleman$fall, eff, composition = times[1:3])),
         "describe the 73 actors over the one simulated period .* it describes 3 actors over 2 waves"),
    list(quote(saom_simulate(coleman$fall, eff, composition = saom_composition(rep(list(c(1, 3)), n), 3))),
         "it describes 73 actors over 3 waves"),
    list(quote(saom_simulate(coleman$fall, eff, composition = rep(list(c(1.5, 2)), n))),
         "no actor is present at the start of the period"),
    list(quote(saom_simulate(coleman$fall, saom_effects(~ density + RateX("x"), covariates = list(x = rep(1, n))),
                             composition = times)),
         "not available together with 'composition'"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})

test_that("missing values of a behaviour's own covariates are imputed by the mean and reported in the fit", {
  set.seed(11)
  n <- 30
  net <- matrix(rbinom(n * n, 1, 0.12), n)
  diag(net) <- 0
  x <- round(rnorm(n), 1)
  z <- sample(1:4, n, replace = TRUE)
  spec <- saom_effects(~ density + recip, parameters = c(-1.8, 1.2))
  sim <- saom_simulate(net, spec, rate = 4, runs = 1, networks = TRUE, seed = 8, threads = 1,
                       behaviour = saom_behaviour(z, ~ linear + effFrom("x"), c(0, 1.5), rate = 6, min = 1,
                                                  max = 4, name = "beh", covariates = list(x = x)))
  gappy <- x
  gappy[c(4, 9)] <- NA
  expect_message(b <- saom_behaviour(cbind(z, sim$behaviour_values[1, ]), ~ linear + effFrom("x"), name = "beh",
                                     covariates = list(x = gappy)),
                 "covariate 'x' has 2 missing values \\(NA\\), imputed by its mean")
  filled <- gappy
  filled[c(4, 9)] <- mean(gappy, na.rm = TRUE)
  expect_equal(b$cov[2, ], filled - mean(filled))
  expect_equal(b$imputed$missing, 2)
  fit <- suppressWarnings(saom_fit(list(net, sim$networks[[1]]), saom_effects(~ density + recip), behaviour = b,
                                   n3 = 100, seed = 2, threads = 1))
  expect_true(all(is.finite(coef(fit))))
  expect_equal(fit$imputed$covariate, "beh: x")
  expect_output(print(fit), "Covariates with missing values, imputed by their mean: beh: x \\(2 of 30")
})
