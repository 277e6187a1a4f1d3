# Wrong handles and impossible sizes: clear R errors, never a crash, an
# overflow or a read of foreign memory.

test_that("every handle routine checks the kind of handle it is given", {
  data(coleman, package = "velto")
  data(florentine_marriage, package = "velto")
  fit_model <- velto:::saom_fit_model(list(coleman$fall, coleman$spring), saom_effects(~ density + recip),
                                      NULL, TRUE, 0, NULL)
  fit <- fit_model$engine
  n <- nrow(florentine_marriage)
  network <- .Call(velto:::routine("velto_alaam_network_"), velto:::row_major(florentine_marriage), n)
  cleared <- .Call(velto:::routine("velto_alaam_network_"), integer(4), 2L)
  # A routine's address is an external pointer of another kind.
  address <- velto:::routine("velto_abi_version_")$address
  sample_net <- function(h) .Call(velto:::routine("velto_alaam_gibbs_sample_net_"), h, n, 0L, integer(n),
                                  double(0), 0L, -1, 0, double(0), 1L, 1, 1L, 1L, 1L)
  fit_simulate <- function(h) .Call(velto:::routine("velto_saom_fit_simulate_"), h, 2L, c(1, 2),
                                    fit_model$start)
  fit_gather <- function(h) .Call(velto:::routine("velto_saom_fit_gather_"), h, 2L, list(list(), list()))
  saved <- function(h) unserialize(serialize(h, NULL))
  # Per routine: the wrong handles (a routine's address, the other kind of
  # handle, no handle) and a saved handle, whose object is gone.
  cases <- list(
    list(call = fit_simulate, wrong = list(address, network, 1, NULL), saved = saved(fit), arg = "'fit'",
         kind = "prepared fit"),
    list(call = fit_gather, wrong = list(address, network, 1, NULL), saved = saved(fit), arg = "'fit'",
         kind = "prepared fit"),
    list(call = sample_net, wrong = list(address, fit, 1, NULL), saved = saved(network), arg = "'network'",
         kind = "network handle"))
  for (case in cases) {
    for (h in case$wrong)
      expect_error(case$call(h), paste(case$arg, "must be a", case$kind, "of velto"), fixed = TRUE)
    expect_error(case$call(case$saved), paste(case$arg, "is an expired", case$kind), fixed = TRUE)
  }
  # The right handles still work after the wrong ones were refused.
  expect_identical(dim(fit_simulate(fit)$stats), c(2L, length(fit_model$start)))
  expect_length(sample_net(network)$y_ends, n)
  expect_error(sample_net(cleared), "holds 4 cells")
})

test_that("chain, sample and run counts beyond memory are refused before allocating, saying how much", {
  data(florentine_marriage, package = "velto")
  data(coleman, package = "velto")
  need <- "would need [0-9.]+ GB of memory, more than this machine's [0-9.]+ GB: ask for fewer"
  expect_error(ergm_simulate(florentine_marriage, ~ edges, coef = -2, chains = 2^31 - 1, samples = 1000,
                             burnin = 1, interval = 1, seed = 1), need)
  expect_error(ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2, 0.1), chains = 1e9,
                             samples = 1e6, burnin = 1, interval = 1, seed = 1), need)
  expect_error(alaam_simulate(florentine_marriage, density = -1, contagion = 0.3, chains = 2^31 - 1,
                              sweeps = 1, seed = 2), need)
  expect_error(saom_simulate(coleman$fall, saom_effects(~ density + recip, c(-2, 1)), rate = 5,
                             runs = 2^31 - 1, seed = 3), need)
  model <- velto:::saom_fit_model(list(coleman$fall, coleman$spring), saom_effects(~ density + recip),
                                  NULL, TRUE, 0, NULL)
  expect_error(.Call(velto:::routine("velto_saom_fit_simulate_"), model$engine, 2147483647L, c(1, 2),
                     model$start), need)
})

test_that("a slow reporter is called by the clock and a reporter that calls a sampler does not recurse", {
  data(florentine_marriage, package = "velto")
  set_reporter <- function(f) .Call(velto:::routine("velto_set_progress_reporter_"), f)
  on.exit(set_reporter(NULL))
  simulate <- function(burnin) ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
                                             samples = 5, chains = 2, burnin = burnin, interval = 10, seed = 5,
                                             threads = 1)
  # A reporter slower than the engine's poll: reports stay at most one per
  # quarter second (and a fifth of the time), so the sampler goes on.
  calls <- 0
  set_reporter(function(done, total) { calls <<- calls + 1; Sys.sleep(0.05) })
  elapsed <- system.time(sim <- simulate(2e5))[["elapsed"]]
  set_reporter(NULL)
  expect_equal(dim(sim$stats), c(10L, 2L))
  expect_gte(calls, 1)
  expect_lte(calls, 1 + elapsed / 0.25)
  # A reporter that runs a sampler itself: no nested report, no recursion.
  depth <- 0
  deepest <- 0
  inner <- NULL
  set_reporter(function(done, total) {
    depth <<- depth + 1
    deepest <<- max(deepest, depth)
    inner <<- simulate(1e4)
    depth <<- depth - 1
  })
  outer <- simulate(2e4)
  set_reporter(NULL)
  expect_identical(deepest, 1)
  expect_identical(outer, simulate(2e4))
  expect_identical(inner, simulate(1e4))
})

test_that("unidentified models are refused or reported as not identified by every fitter, never converged", {
  data(florentine_marriage, package = "velto")
  data(coleman, package = "velto")
  flo <- florentine_marriage
  n <- nrow(flo)
  nodes <- data.frame(constant = rep(3, n), one_group = rep("a", n))
  outcome <- attr(flo, "wealth") > 30
  x <- rep(1:2, 8)
  waves <- list(coleman$fall, coleman$spring)
  constant <- list(c = rep(1, nrow(coleman$fall)))
  quietly <- function(expr) suppressWarnings(expr)
  # Each case: a call, and the error it must raise (NULL: it returns a fit
  # that must say which parameters are not identified).
  cases <- list(
    ergm_duplicated = list(function() ergm_fit(flo, ~ edges + edges, seed = 1), "term 'edges' more than once"),
    ergm_constant_covariate = list(function() ergm_fit(flo, ~ edges + nodecov("constant"), nodes = nodes, seed = 1),
                                   "not identified: edges, nodecov.constant (collinear)"),
    ergm_one_category = list(function() ergm_fit(flo, ~ edges + nodematch("one_group"), nodes = nodes, seed = 1),
                             "not identified: edges, nodematch.one_group (collinear)"),
    ergm_mple_constant = list(function() quietly(ergm_mple(flo, ~ edges + nodecov("constant"), nodes = nodes)), NULL),
    alaam_duplicated = list(function() alaam_fit(flo, outcome, covariates = cbind(a = x, b = x), seed = 1),
                            "must not be constant or collinear"),
    alaam_constant = list(function() alaam_fit(flo, outcome, covariates = cbind(a = rep(2, n)), seed = 1),
                          "must not be constant or collinear"),
    saom_duplicated = list(function() saom_fit(waves, saom_effects(~ density + recip + recip), seed = 1),
                           "effect 'recip' more than once"),
    saom_constant = list(function() quietly(saom_fit(waves, saom_effects(~ density + recip + egoX("c"),
                                                                         covariates = constant),
                                                     n3 = 100, seed = 1, threads = 1)), NULL))
  for (name in names(cases)) {
    run <- cases[[name]][[1]]
    error <- cases[[name]][[2]]
    if (!is.null(error)) {
      expect_error(run(), error, fixed = TRUE, info = name)
    } else {
      fit <- run()
      expect_false(fit$converged, info = name)
      expect_gt(length(fit$not_identified), 0)
      expect_output(print(fit), "identified", info = name)
    }
  }
  expect_warning(ergm_mple(flo, ~ edges + nodecov("constant"), nodes = nodes),
                 "not identified: edges, nodecov.constant (collinear)", fixed = TRUE)
  expect_warning(saom_fit(waves, saom_effects(~ density + egoX("c"), covariates = constant), n3 = 100, seed = 1,
                          threads = 1), "not identified: egoX.c (never varies)", fixed = TRUE)
})

test_that("the parameters not identified are named: statistics that never vary and collinear sets", {
  set.seed(1)
  a <- stats::rnorm(50)
  b <- stats::rnorm(50)
  stats <- cbind(a = a, b = b, zero = 0, sum = a + 2 * b, c = stats::rnorm(50))
  expect_identical(velto:::unidentified_parameters(stats), c("zero (never varies)", "a, b, sum (collinear)"))
  expect_identical(velto:::unidentified_parameters(stats[, c("a", "b", "c")]), character())
  # In a regression design a constant column is the intercept.
  expect_identical(velto:::unidentified_parameters(cbind(one = 1, a = a), design = TRUE), character())
  expect_identical(velto:::unidentified_parameters(cbind(one = 1, two = 2, a = a), design = TRUE),
                   "one, two (collinear)")
})

test_that("inputs that cannot be fitted or simulated are refused with a message that says what to do", {
  data(florentine_marriage, package = "velto")
  data(coleman, package = "velto")
  flo <- florentine_marriage
  fall <- coleman$fall
  waves <- list(fall, coleman$spring)
  eff <- saom_effects(~ density + recip, c(-2, 1))
  complete <- matrix(1L, nrow(fall), nrow(fall))
  diag(complete) <- 0L
  nan_start <- structure(list(coef = c(`rate period 1` = 5, density = NA, recip = 1)), class = "velto_saom_fit")
  cases <- list(
    list(function() ergm_fit(flo, ~ edges + triangle, start = c(edges = -1, foo = 2), seed = 1),
         "'start' has the name 'foo', which matches no term"),
    list(function() alaam_fit(flo, attr(flo, "wealth") > 30, start = c(density = 1, foo = 1), seed = 1),
         "'start' has the name 'foo', which matches no parameter"),
    list(function() saom_fit(waves, eff, start = nan_start, seed = 1), "'start' has no finite value for 'density'"),
    list(function() saom_fit(waves, eff, max_outdegree = 2, seed = 1),
         "'max_outdegree' (2) is below the largest observed out-degree in 'waves'"),
    list(function() saom_simulate(fall, eff, max_outdegree = 1, runs = 2, seed = 1),
         "'max_outdegree' (1) is below the largest observed out-degree in 'net'"),
    list(function() saom_fit(list(fall, complete), eff, seed = 1), "wave 2 is the complete network"),
    list(function() saom_fit(waves, eff, derivative = NA, seed = 1), "'derivative' must be \"score\" or \"finite\""),
    list(function() saom_behaviour(rep(1:3, 5), name = NA), "'name' must be one non-empty character string"),
    list(function() saom_behaviour(rep(1:3, 5), name = ""), "'name' must be one non-empty character string"),
    list(function() saom_behaviour(rep(1:3, 5), name = c("a", "b")), "'name' must be one non-empty character string"),
    list(function() saom_behaviour(rep(1:3, 5), min = 3, max = 1), "'min' must not exceed 'max'"),
    list(function() ergm_mple(matrix(0L, 1, 1)), "'net' has 1 node: a pseudo-likelihood fit needs at least two"),
    list(function() ergm_stats(flo, ~ nodecov("x"), nodes = cbind(x = 1:16)),
         "'nodes' must be a data frame or a named list of node attributes"))
  for (case in cases) expect_error(case[[1]](), case[[2]], fixed = TRUE)
  # The period routine refuses rates and parameters that never end a run.
  model <- velto:::saom_fit_model(waves, saom_effects(~ density + recip), NULL, FALSE, 0, NULL)
  args <- velto:::period_call(model, 1, c(5, -2, 1), 2L, 1)
  # Elements 7 and 8 of the call are the rate and the parameters.
  for (bad in list(list(7, NaN, "'rate' must be a finite number"), list(7, -1, "'rate' must be a finite number"),
                   list(8, c(NaN, 1), "'theta' must hold finite numbers"))) {
    broken <- args
    broken[[bad[[1]]]] <- bad[[2]]
    expect_error(do.call(.Call, broken), bad[[3]], fixed = TRUE)
  }
})

test_that("saom_fit reports runs that stopped at the ministep limit and does not call the fit converged", {
  data(coleman, package = "velto")
  model <- velto:::saom_fit_model(list(coleman$fall, coleman$spring), saom_effects(~ density + recip), NULL,
                                  FALSE, 0, NULL)
  theta <- c(5, -2, 1)
  sims <- velto:::saom_fit_simulate(model, theta, 20L, 1, threads = 1)
  sims$time[c(3, 7)] <- 0.2  # as runs that stopped at the limit end
  warnings <- character()
  fit <- withCallingHandlers(
    velto:::saom_fit_result(model, theta, sims, diag(3), rep(FALSE, 3), FALSE, c(1, 1, 20), 1),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_true(any(grepl("2 of 20 phase-3 period runs stopped at the limit of 4,000,000 ministeps", warnings,
                        fixed = TRUE)))
  expect_false(fit$converged)
})
