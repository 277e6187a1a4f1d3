# The divergence guard of phase 2 (restarts from the last good estimate,
# truncated deviations) and the length limit of conditional runs.

data(coleman, package = "velto")

test_that("a sub-phase thrown far by a burst of huge deviations restarts from its last good estimate", {
  # A linear moment equation E[s] = theta - 2 with a fixed noise sequence;
  # iterations 4 to 12 of the first attempt return a deviation of -1e6,
  # which drives theta up by the step bound each time.
  noise <- rep(c(0.3, -0.2, 0.1, -0.4, 0.2), 200)
  calls <- 0
  deviate <- function(theta) {
    calls <<- calls + 1
    d <- theta - 2 + noise[calls]
    if (burst && calls %in% 4:12) d <- -1e6
    d
  }
  update <- function(theta, deviation, gain) theta - max(-1, min(1, gain * deviation))
  run <- function(guard) {
    calls <<- 0
    velto:::sa_phase2(0, 20, 0.5, deviate, update, guard = guard)
  }
  plausible <- function(theta) if (abs(theta) > 5) sprintf("theta reached %.1f", theta)
  burst <- FALSE
  calm <- run(NULL)
  # A guard that never fires changes nothing.
  expect_identical(run(velto:::sa_guard(plausible, function(p) stop("gave up"))), calm)
  burst <- TRUE
  expect_gt(abs(run(NULL)$theta - 2), 0.25)
  guarded <- run(velto:::sa_guard(plausible, function(p) stop("gave up")))
  expect_equal(guarded$restarts, 1L)
  expect_lt(abs(guarded$theta - 2), 0.1)
  # A deviation that always pushes the same way exhausts the restarts.
  deviate <- function(theta) -1
  expect_error(velto:::sa_phase2(0, 20, 0.5, deviate, update,
                                 guard = velto:::sa_guard(plausible, function(p) stop(paste(p, collapse = " | ")))),
               "theta reached 5.5 \\(iteration \\d+\\) \\| theta reached 5.\\d \\(iteration \\d+\\) \\|")
})

test_that("saom phase 2 truncates huge deviations, restarts on failed runs and stops with a clear message", {
  waves <- list(coleman$fall, coleman$spring)
  model <- velto:::saom_fit_model(waves, saom_effects(~ density + recip), NULL, TRUE, 0, NULL)
  theta <- c(3.5, -2.1, 2.0)
  free <- rep(TRUE, 3)
  keys <- velto:::saom_seed_stream(1, model$periods)
  base <- velto:::saom_fit_simulate(model, theta, 40L, keys$next_key(), 1L)
  D <- velto:::score_derivative(model, theta, base)
  scale <- apply(base$stats, 2, sd)
  # A fixture run: real runs, except that runs `bad` have their density
  # statistic raised by 1e5 (a huge step without truncation) or, with
  # `fail`, stop at the ministep limit.
  fixture <- function(bad, fail = FALSE) {
    count <- 0
    function(theta, runs) {
      count <<- count + 1
      sim <- velto:::saom_fit_simulate(model, theta, runs, keys$next_key(), 1L)
      if (count %in% bad) {
        if (fail) sim$steps[] <- model$run_limits[1] else sim$stats[, 2] <- sim$stats[, 2] + 1e5
      }
      sim
    }
  }
  phase2 <- function(run, scale) velto:::saom_phase2(theta, D, model, run, free, 2, 0.2, "score", NULL, scale)
  # Without the guard the burst drives the density parameter away by the
  # step bound per iteration; truncated, the drift is slow (and should it
  # leave the plausible range the sub-phase starts again): the estimate
  # stays close to that of the undisturbed runs.
  calm <- phase2(fixture(0), scale)
  loose <- phase2(fixture(3:40), NULL)
  guarded <- phase2(fixture(3:40), scale)
  expect_lt(loose$theta[2], -10)
  expect_lt(max(abs(guarded$theta[2:3] - calm$theta[2:3])), 0.3)
  expect_lte(guarded$restarts, 1)
  # A burst that never ends leaves the plausible range after every restart:
  # phase 2 then runs again without the guard, as the algorithm without it
  # would, and says so.
  expect_warning(persistent <- phase2(fixture(3:100000), scale), "phase 2 ran again without truncation and restarts")
  expect_equal(persistent$restarts, 4L)
  expect_lt(persistent$theta[2], -10)
  # A failed run restarts its sub-phase; failing for good ends the fit
  # with a message that says what happened.
  restarted <- phase2(fixture(5, fail = TRUE), scale)
  expect_equal(restarted$restarts, 1)
  expect_true(all(is.finite(restarted$theta)))
  expect_error(phase2(fixture(1:1000, fail = TRUE), scale),
               paste("phase 2 diverged: 4 restarts.*a conditional run of period 1 stopped at the limit of",
                     "[0-9,]+ ministeps without reaching the observed distance"))
})

test_that("conditional runs that cannot reach the observed distance end the fit with a message, not a hang", {
  # Period 1 starts with 20 ties and ends with about 240: with the density
  # held at -40 no tie is ever created, so no run reaches the distance.
  sparse <- coleman$fall
  set.seed(1)
  ties <- which(sparse == 1)
  sparse[sample(ties, length(ties) - 20)] <- 0
  expect_error(saom_fit(list(sparse, coleman$spring), saom_effects(~ density + recip, parameters = c(-40, 0)),
                        fix = "density", seed = 1, threads = 1, n3 = 50),
               paste("saom_fit\\(\\) cannot go on: \\d+ of \\d+ runs failed at the current estimate \\(a",
                     "conditional run of period 1 stopped at the limit of [0-9,]+ ministeps without reaching the",
                     "observed distance\\), where .*density = -40"))
})

test_that("a large phase-2 deviation is shortened as a whole, keeping its direction", {
  model <- list(conditional = TRUE, layout = list(rate = 1:2), run_limits = c(1e4, 1e4))
  sim <- list(stats = matrix(0, 1, 5), steps = matrix(c(10, 10), 1))
  # Statistics 1 and 2 (the times of a conditional fit) and statistic 5
  # (no spread) do not measure the size, but are shortened with the rest.
  scale <- c(1, 1, 2, 1, 0)
  measured <- c(FALSE, FALSE, TRUE, TRUE, TRUE)
  cases <- list(list(d = c(40, -3, 6, 4, 7), size = 4),          # a time at 40 SD: unchanged
                list(d = c(0.5, 0, -30, 8, 2), size = 15),       # statistic 3 at 15 SD
                list(d = c(200, 1, 2, -10, 1e6), size = 10))     # statistic 4 at 10 SD
  for (case in cases) {
    out <- velto:::saom_guarded_deviation(model, sim, case$d, scale, measured)
    if (case$size > 5) expect_equal(out, case$d * 5 / case$size) else expect_identical(out, case$d)
  }
  # A failed run is marked for a restart.
  stuck <- velto:::saom_guarded_deviation(model, list(stats = matrix(0, 1, 5), steps = matrix(c(10, 1e4), 1)),
                                          cases[[1]]$d, scale, measured)
  expect_match(attr(stuck, "problem"), "period 2 stopped at the limit of 10,000 ministeps")
})

test_that("fits that the truncation used to throw off converge without restarts", {
  # A continuation of a co-evolution fit (the actor-oriented vignette's):
  # the derivative matrix re-estimated from the 16 runs of the first
  # sub-phase sent avAlt far away; a restart now drops that matrix and the
  # fit stays in range instead of running phase 2 again unguarded.
  set.seed(5)
  z1 <- sample(1:4, 73, replace = TRUE)
  influence <- saom_behaviour(z1, ~ linear + quad + avAlt, parameters = c(0, -0.3, 1.5), rate = 3, min = 1,
                              max = 4, name = "beh")
  drawn <- saom_simulate(coleman$fall, saom_effects(~ density + recip, parameters = c(-2, 2)), rate = 5, runs = 1,
                         behaviour = influence, seed = 6)
  z <- cbind(z1, drawn$behaviour_values[1, ])
  fit_once <- function(start, seed)
    saom_fit(list(coleman$fall, coleman$spring), saom_effects(~ density + recip + transTrip + simX("beh")),
             behaviour = saom_behaviour(z, ~ linear + quad + avAlt, name = "beh"), start = start, n3 = 200,
             seed = seed, threads = 1, progress = FALSE)
  first <- suppressWarnings(fit_once(NULL, 3))
  warnings <- character()
  again <- withCallingHandlers(fit_once(first, 4), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_false(any(grepl("without truncation", warnings)))
  expect_lt(again$restarts, 4)
  expect_lt(max(abs(coef(again) - coef(first)) / first$se), 1)
})

test_that("the Newton step of a round after phase 3 moves no parameter by more than its standard error", {
  model <- list(layout = list(rate = 1L, b_rate = integer()))
  theta <- c(5, 0.3, -1)
  D <- diag(c(10, 50, 20))
  stats <- cbind(c(-10, 10, -10, 10), c(-8, 8, 8, -8), c(1, -1, -1, 1))
  sims <- list(stats = stats)
  se <- sqrt(apply(stats, 2, var)) / diag(D)
  free <- rep(TRUE, 3)
  plain <- function(d) velto:::robbins_monro_step(theta, d, D, 1, free, model)
  # Near the solution the step is the plain Newton step.
  small <- c(1, 2, 0.5)
  expect_identical(velto:::saom_round_step(theta, small, D, sims, free, model), plain(small))
  # A step of several standard errors (outRate by 1, say) is shortened as a
  # whole until the parameter that went furthest moves by one.
  large <- c(0, 50, 0.4)
  step <- theta - velto:::saom_round_step(theta, large, D, sims, free, model)
  expect_equal(step[2], se[2])
  expect_equal(step, large / diag(D) * se[2])
})
