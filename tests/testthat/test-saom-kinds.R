# Creation and endowment effects in saom_fit(): their statistics (the ties
# created or kept in a period, weighted by what each contributes to ego's
# statistic in the start network), the fit's use of them, and recorded
# results of the peer on the s50 panel.

kinds_formula <- ~ density + density(kind = "creation") + density(kind = "endowment") + recip +
  recip(kind = "creation") + recip(kind = "endowment")

# Plain counts for kinds_formula between a start x0 and an end x1: ties,
# ties created, ties kept, reciprocated ties, and the created and kept ties
# whose reverse tie existed at the start.
plain_kind_counts <- function(x0, x1, reciprocated_end) {
  created <- x1 == 1 & x0 == 0
  kept <- x1 == 1 & x0 == 1
  c(sum(x1), sum(created), sum(kept), reciprocated_end, sum(created & t(x0) == 1), sum(kept & t(x0) == 1))
}

random_start <- function(n, seed) {
  set.seed(seed)
  x <- matrix(rbinom(n * n, 1, 0.15), n)
  diag(x) <- 0
  x
}

test_that("the targets and every run's statistics are plain counts of the ties created and kept", {
  eff <- saom_effects(kinds_formula, parameters = c(-1.5, 0.3, 0.5, 1, 0.4, 0.6))
  for (seed in 1:3) {
    x0 <- random_start(12, seed)
    x1 <- saom_simulate(x0, eff, rate = 3, runs = 1, networks = TRUE, seed = seed, threads = 1)$networks[[1]]
    model <- velto:::saom_fit_model(list(x0, x1), saom_effects(kinds_formula), NULL, TRUE, 0, NULL)
    expect_equal(unname(model$targets[-1]), plain_kind_counts(x0, x1, sum(x1 * t(x1))), info = seed)
    # Runs of the period as a cluster block computes them, with their final networks.
    runs <- 6L
    args <- velto:::period_call(model, 1, model$start + 0.1, runs, 100 + seed)
    args[[34]] <- 1L
    block <- do.call(.Call, c(list(velto:::routine("velto_simulate_period_block_cpu_")), args[-1],
                              list(NULL, 0L)))
    moments <- matrix(block$moment_stats, runs, 6, byrow = TRUE)
    ends <- velto:::stack_to_matrices(block$a_ends, 12, runs, NULL)
    for (r in seq_len(runs))
      expect_equal(moments[r, ], plain_kind_counts(x0, ends[[r]], sum(ends[[r]] * t(ends[[r]]))))
    expect_gt(sd(moments[, 3]), 0)
    # The fit's own simulations and those gathered from blocks agree, bit for bit.
    own <- velto:::saom_fit_simulate(model, model$start + 0.1, runs, 100 + seed, threads = 1)
    gathered <- .Call(velto:::routine("velto_saom_fit_gather_"), model$engine, runs, list(block))
    expect_identical(own, gathered)
    expect_equal(own$stats[, -1], moments)
  }
})

test_that("a fit with creation and endowment effects is the same for 1 and 2 threads", {
  data(coleman, package = "velto")
  eff <- saom_effects(~ density + recip + recip(kind = "endowment"))
  one <- suppressWarnings(saom_fit(list(coleman$fall, coleman$spring), eff, n3 = 50, seed = 3, threads = 1))
  two <- suppressWarnings(saom_fit(list(coleman$fall, coleman$spring), eff, n3 = 50, seed = 3, threads = 2))
  expect_identical(coef(one), coef(two))
  expect_identical(one$covariance, two$covariance)
})

test_that("creation and endowment effects with a behaviour are refused, not fitted as evaluation effects", {
  x0 <- random_start(10, 1)
  x1 <- random_start(10, 2)
  z <- cbind(rep(1:2, 5), rep(2:1, 5))
  for (kind in c("creation", "endowment"))
    expect_error(saom_fit(list(x0, x1), saom_effects(as.formula(sprintf("~ density + recip(kind = '%s')", kind))),
                          behaviour = saom_behaviour(z, ~ linear), conditional = FALSE),
                 sprintf("the %s effect recip (%s) is not available together with a behaviour yet", kind, kind),
                 fixed = TRUE)
  w <- matrix(seq_len(100) %% 3, 10, 10)
  expect_error(saom_fit(list(x0, x1), saom_effects(~ density + X("w", kind = "endowment"), dyadic = list(w = w)),
                        conditional = FALSE),
               "is on a dyadic covariate, which creation and endowment effects do not support yet", fixed = TRUE)
})

test_that("saom_stats gives the statistics of creation and endowment effects from the start of the period", {
  data(coleman, package = "velto")
  eff <- saom_effects(kinds_formula)
  x0 <- coleman$fall
  x1 <- coleman$spring
  got <- saom_stats(x1, eff, start = x0)
  expect_equal(unname(got), plain_kind_counts(x0, x1, sum(x1 * t(x1))))
  expect_named(got, eff$label)
  expect_equal(saom_stats(x1, saom_effects(~ density + recip), start = x0), saom_stats(x1, saom_effects(~ density + recip)))
  expect_error(saom_stats(x1, eff), paste("the creation effect density (creation) compares two networks: give the",
                                          "network at the start of the period as 'start'"), fixed = TRUE)
  expect_error(saom_stats(x1, eff, start = x0[-1, -1]), "'start' must have 73 actors like 'net'; it has 72",
               fixed = TRUE)
})

# Panels simulated from known parameters, as in test-saom-fit.R.
kinds_panel <- function(n, effects, rate, seed) {
  nets <- list(random_start(n, seed))
  for (w in 1:2)
    nets[[w + 1]] <- saom_simulate(nets[[w]], effects, rate = rate, runs = 1, networks = TRUE,
                                   seed = seed * 100 + w, threads = 1)$networks[[1]]
  nets
}

test_that("creation (unconditional) and endowment (conditional) parameters are recovered from panels simulated with them", {
  for (kind in c("creation", "endowment")) {
    formula <- as.formula(sprintf("~ density + recip + recip(kind = '%s')", kind))
    truth <- stats::setNames(c(-2, 0.8, 1.5), c("density", "recip", sprintf("recip (%s)", kind)))
    panel <- kinds_panel(40, saom_effects(formula, parameters = unname(truth)), rate = 4, seed = 2)
    fit <- suppressWarnings(saom_fit(panel, saom_effects(formula), conditional = kind == "endowment", n3 = 300,
                                     seed = 2, threads = 1))
    expect_identical(fit$conditional, kind == "endowment")
    expect_true(all(is.finite(fit$se)) && all(fit$se > 0))
    expect_true(all(abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]), info = kind)
  }
})

test_that("the s50 friendship model with an endowment effect matches the peer's recorded estimates", {
  waves <- s50_panel()$waves
  skip_if(is.null(waves), "the s50 panel is not available")
  eff <- saom_effects(~ density + recip + recip(kind = "endowment") + transTrip)
  fit <- suppressWarnings(saom_fit(waves, eff, n3 = 300, seed = 2, threads = 1))
  # The endowment target counts the reciprocated ties kept, not the reciprocated ties.
  kept <- function(x0, x1) sum(x0 == 1 & x1 == 1 & t(x0) == 1)
  expect_equal(fit$targets[["recip (endowment)"]], kept(waves[[1]], waves[[2]]) + kept(waves[[2]], waves[[3]]))
  expect_true(fit$targets[["recip (endowment)"]] != fit$targets[["recip"]])
  # RSiena's conditional estimates: rates 5.3 and 4.6, recip 3.52, endowment -2.30 (0.98).
  peer <- c(`rate period 1` = 5.3, `rate period 2` = 4.6, recip = 3.52, `recip (endowment)` = -2.30)
  expect_true(all(is.finite(fit$se)))
  expect_true(all(abs(coef(fit)[names(peer)] - peer) < fit$se[names(peer)]))
  expect_lt(abs(fit$se[["recip (endowment)"]] - 0.98), 0.5)
})
