# Arguments the engine cannot use are refused at the R boundary with a
# message that names the argument and says what to do, never with a status
# code of a native routine, an internal conversion message or a run that
# ends silently at the ministep limit.

refusal_fixture <- function() {
  set.seed(3)
  m <- matrix(rbinom(100, 1, 0.3), 10)
  diag(m) <- 0
  m2 <- m
  m2[1:3, 4:6] <- 1 - m2[1:3, 4:6]
  list(m = m, m2 = m2, u = (m | t(m)) * 1, y = rep(0:1, 5), z = rep(1:3, length.out = 10))
}

test_that("bad arguments are refused with messages that name them", {
  f <- refusal_fixture()
  m <- f$m
  u <- f$u
  eff <- saom_effects(~ density + recip)
  x <- data.frame(x = 1:10)
  cases <- list(
    # Non-finite parameters of the ERGM and ALAAM functions.
    list(quote(ergm_simulate(m, ~ edges + mutual, coef = c(-1, NaN), samples = 2)), "'coef' must be 2 finite numbers"),
    list(quote(ergm_simulate(m, ~ edges, coef = Inf, samples = 2)), "'coef' must be 1 finite number"),
    list(quote(ergm_fit(m, ~ edges + mutual, start = c(NA, 0))), "'start' must be 2 finite numbers"),
    list(quote(ergm_fit(m, ~ edges, start = -Inf)), "'start' must be 1 finite number"),
    list(quote(alaam_simulate(m, density = NaN, contagion = 0)), "'density' must be one finite number"),
    list(quote(alaam_simulate(m, density = -1, contagion = Inf)), "'contagion' must be one finite number"),
    list(quote(alaam_simulate(m, density = -1, contagion = 0, coef = NaN, covariates = x)),
         "'coef' must be 1 finite number"),
    list(quote(alaam_fit(m, f$y, start = c(Inf, 0))), "'start' must be 2 finite numbers"),
    list(quote(alaam_fit(m, f$y, start = c(0, NaN), effects = ~ density + contagion)),
         "'start' must be 2 finite numbers"),
    # Term codes the statistics routine would refuse with a status.
    list(quote(ergm_term_stats(m, codes = 1e10)),
         paste("'codes' holds 10000000000, which is no term code: the codes are 0 edges, 1 mutual, 2 nodecov,",
               "3 nodematch, 4 absdiff, 5 gwesp and 6 gwdsp")),
    list(quote(ergm_term_stats(m, codes = -1)), "'codes' holds -1, which is no term code"),
    list(quote(ergm_term_stats(m, codes = rep(0, 9))),
         "'codes' holds 9 term codes; give 1 to 8 (use ergm_stats() for more terms)"),
    list(quote(ergm_term_stats(m, codes = c(0, 5), params = c(0, 0.5))),
         paste("codes 5 (gwesp) and 6 (gwdsp) need an undirected network, but 'net' is directed; use",
               "ergm_stats() with dgwesp() or dgwdsp() for directed networks")),
    # Plain arguments of the statistics functions.
    list(quote(behaviour_stats(m, values = f$z, range = 0)),
         "'range' must be positive (the span of the behaviour's values, such as max - min); got 0"),
    list(quote(cross_stats(list(m), m, statistic = 1)),
         "'statistic' must be one of \"crprod\", \"crprodRecip\", \"crprodMutual\", \"from\", \"fromSqrt\", \"to\""),
    list(quote(cross_stats(list(m), m, statistic = c("to", "from"))), "'statistic' must be one of"),
    list(quote(ergm_stats(f$y, ~ edges)),
         paste("'net' must be a square 0/1 adjacency matrix, a 'network' object or an 'igraph' object,",
               "not an integer vector of length 10")),
    # Rates whose periods the ministep limit would cut short.
    list(quote(saom_simulate(m, eff, rate = 1e9, runs = 2, seed = 1)),
         paste("'rate' is 1e+09: with 10 actors a period would take about 10,000,000,000 ministeps, more than the",
               "limit of 4,000,000 a run may take, so every run would stop long before the end of the period;",
               "give a rate below 400,000")),
    list(quote(saom_simulate(m, eff, rate = 2, runs = 2, seed = 1, behaviour = saom_behaviour(f$z, rate = 1e9))),
         paste("the rate of behaviour 'behaviour' is 1e+09: with 10 actors a period would take about",
               "10,000,000,020 ministeps")),
    list(quote(saom_coevolve(list(a = m, b = f$m2), list(a = saom_effects(~ density), b = saom_effects(~ density)),
                             rates = c(a = 1e9, b = 1), runs = 2)),
         "the rate of network 'a' is 1e+09: with 10 actors a period would take about 10,000,000,010 ministeps"),
    list(quote(saom_fit(list(m, f$m2), eff, behaviour = saom_behaviour(cbind(f$z, rev(f$z)), rate = 1e9),
                        n3 = 10, seed = 1)),
         "'behaviour rate period 1' is 1e+09: with 10 actors a period would take about"),
    # Behaviour values far apart: scaled values, or bounds far apart.
    list(quote(saom_behaviour(f$z * 1e6)),
         paste("behaviour values must be a small range of integers: from 1000000 to 3000000 is a span of 2000000,",
               "more than 1000; a behaviour moves one unit per ministep, so recode it to a few ordered categories",
               "(such as 1, 2, 3)")),
    list(quote(saom_behaviour(f$z, min = 0, max = 1001)), "from 0 to 1001 is a span of 1001, more than 1000")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]])[1])
  # The limits themselves are allowed: a span of 1000, a conditional run at
  # any network rate (it ends at its distance).
  expect_identical(saom_behaviour(f$z, min = 0, max = 1000)$range, 1000)
  expect_silent(saom_simulate(m, eff, rate = 1e9, runs = 1, seed = 1, target = f$m2))
})

test_that("the fit's simulations report ministeps, so conditional runs at the ministep limit are seen", {
  f <- refusal_fixture()
  empty <- matrix(0, 10, 10)
  model <- velto:::saom_fit_model(list(empty, f$m), saom_effects(~ density + recip), NULL, TRUE, 0, NULL)
  # Ties so costly that no run creates the ties it must reach.
  theta <- c(1, -60, 0)
  sims <- velto:::saom_fit_simulate(model, theta, 1L, keys = 7, threads = 1)
  # A fit bounds its conditional runs below the engine's limit.
  expect_identical(sims$steps, matrix(as.double(model$run_limits), 1, 1))
  # The same runs gathered from their period results (the cluster path).
  res <- do.call(.Call, velto:::with_run_limit(velto:::period_call(model, 1L, theta, 1L, 7), model$run_limits))
  gathered <- .Call(velto:::routine("velto_saom_fit_gather_"), model$engine, 1L, list(res))
  expect_identical(gathered, sims)
  # Parameters under which the distance is reachable end well before it.
  expect_lt(max(velto:::saom_fit_simulate(model, c(1, 0, 0), 4L, keys = 7, threads = 1)$steps), 1e4)
})
