# ALAAM effects: statistics and change statistics against their definitions,
# exact maximum likelihood with every effect, missing outcomes, and the
# refused effects.

undirected_effects <- ~ density + egoX(x) + alterX(x) + egoXalterX(x) + activity + contagion + indirect +
  closed_contagion
directed_effects <- ~ density + egoX(x) + alterX(x) + egoXalterX(x) + activity + contagion + indirect +
  closed_contagion + sender + receiver + recip_contagion

test_that("statistics and change statistics of every effect follow their definitions", {
  for (case in list(list(directed = FALSE, seed = 1), list(directed = TRUE, seed = 2),
                    list(directed = FALSE, seed = 3), list(directed = TRUE, seed = 4))) {
    data <- random_alaam_network(9, case$directed, 0.45, case$seed)
    y <- rbinom(9, 1, 0.6)
    effects <- if (case$directed) directed_effects else undirected_effects
    res <- alaam_stats(data$m, y, effects, covariates = data$x, directed = case$directed, change = TRUE)
    naive <- naive_alaam_stats(data$m, y, data$x[, 1], case$directed)
    label <- sprintf("directed = %s, seed %d", case$directed, case$seed)
    expect_equal(res$stats, naive[names(res$stats)], label = label)
    for (i in 1:9) {
      on <- off <- y
      on[i] <- 1
      off[i] <- 0
      difference <- naive_alaam_stats(data$m, on, data$x[, 1], case$directed) -
        naive_alaam_stats(data$m, off, data$x[, 1], case$directed)
      expect_equal(res$change[i, ], difference[colnames(res$change)], label = paste(label, "actor", i))
    }
  }
})

test_that("the default effects give the statistics of the default model", {
  data(florentine_marriage)
  rich <- as.integer(attr(florentine_marriage, "wealth") >= 40)
  x <- cbind(marriages = rowSums(florentine_marriage))
  old <- velto:::alaam_model(velto:::alaam_network(florentine_marriage, FALSE), rich, x)$observed
  new <- alaam_stats(florentine_marriage, rich, ~ density + contagion + egoX(marriages), covariates = x)
  expect_equal(unname(new), unname(old))
})

test_that("unknown, inapplicable and malformed effects are refused with what exists", {
  net <- random_alaam_network(6, FALSE, 0.5, 1)
  y <- c(1, 0, 1, 0, 1, 0)
  cases <- list(
    list(~ density + popularity, "'effects': unknown effect 'popularity'; the effects are: density, egoX(x), alterX(x), egoXalterX(x), activity, contagion, indirect, closed_contagion"),
    list(~ density + sender, "'effects': 'sender' applies only to directed networks; the effects of an undirected network are: density, egoX(x)"),
    list(~ density + in_contagion, "'effects': in_contagion is not an effect: on directed networks a tie between two adopters counts once"),
    list(~ density + egoX(age), "'effects': egoX(age) names no column of 'covariates' (columns: x)"),
    list(~ density + egoX, "'effects': egoX needs one covariate, as in egoX(age)"),
    list(~ density + contagion(2), "'effects': 'contagion(2)' takes no argument; write contagion"),
    list(~ density + density, "'effects' has 'density' twice"),
    list(density ~ contagion, "'effects' must be a one-sided formula"))
  for (case in cases)
    expect_error(alaam_stats(net$m, y, case[[1]], covariates = net$x), case[[2]], fixed = TRUE)
  directed <- random_alaam_network(6, TRUE, 0.5, 1)
  expect_error(alaam_stats(directed$m, y, ~ bogus, directed = TRUE),
               "sender, receiver, recip_contagion", fixed = TRUE)
})

# Exact MLE cases: enumerable networks and outcomes, each model using some
# of the new effects; every effect appears in some model.
exact_cases <- list(
  list(n = 10, directed = FALSE, density = 0.4, seed = 11, effects = ~ density + contagion + indirect + egoX(x)),
  list(n = 10, directed = FALSE, density = 0.45, seed = 12, effects = ~ density + activity + closed_contagion + alterX(x) + egoXalterX(x)),
  list(n = 11, directed = TRUE, density = 0.3, seed = 13, effects = ~ density + sender + receiver + contagion + recip_contagion),
  list(n = 10, directed = TRUE, density = 0.35, seed = 14, effects = ~ density + indirect + closed_contagion + alterX(x) + egoXalterX(x)))

test_that("alaam_fit with chosen effects finds the exact MLE and its standard errors", {
  for (case in exact_cases) {
    data <- random_alaam_network(case$n, case$directed, case$density, case$seed)
    all <- all_outcome_stats(data, effect_names(case$effects))
    y <- exact_case_outcome(case, all)
    exact <- exact_effects_mle(all, y)
    fit <- alaam_fit(data$m, y, covariates = data$x, directed = case$directed, effects = case$effects,
                     phase3 = 4000, seed = 5)
    label <- paste(deparse(case$effects), "directed =", case$directed)
    expect_identical(names(coef(fit)), names(exact$theta))
    expect_lt(max(abs(coef(fit) - exact$theta) / exact$se), 0.15, label = label)
    expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15, label = label)
  }
})

test_that("alaam_fit with missing outcomes finds the exact MLE of the observed outcomes", {
  for (case in exact_cases[c(1, 3)]) {
    data <- random_alaam_network(case$n, case$directed, case$density, case$seed)
    all <- all_outcome_stats(data, effect_names(case$effects))
    y <- exact_case_outcome(case, all, missing = c(2, 7), bound = 3)
    exact <- exact_effects_mle(all, y)
    fit <- alaam_fit(data$m, y, covariates = data$x, directed = case$directed, effects = case$effects,
                     phase3 = 4000, seed = 6)
    label <- paste(deparse(case$effects), "directed =", case$directed)
    expect_lt(max(abs(coef(fit) - exact$theta) / exact$se), 0.15, label = label)
    expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15, label = label)
    expect_output(print(summary(fit)), "2 outcome(s) missing: the likelihood sums over them", fixed = TRUE)
  }
})

test_that("missing outcomes without effects fit the default model; missing covariates name the actors", {
  data <- random_alaam_network(10, FALSE, 0.4, 21)
  all <- all_outcome_stats(data, c("density", "contagion", "egoX.x"))
  y <- exact_case_outcome(list(n = 10, seed = 21), all, missing = c(1, 10), bound = 3)
  exact <- exact_effects_mle(all, y)
  fit <- alaam_fit(data$m, y, covariates = data$x, phase3 = 4000, seed = 2)
  expect_identical(names(coef(fit)), c("density", "contagion", "x"))
  expect_lt(max(abs(coef(fit) - exact$theta) / exact$se), 0.15)
  expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15)
  x <- data$x
  x[c(3, 8), 1] <- NA
  rownames(data$m) <- colnames(data$m) <- letters[1:10]
  expect_error(alaam_fit(data$m, y, covariates = x, seed = 1),
               "'covariates' has missing (NA) values for 2 actor(s): c, h;", fixed = TRUE)
  expect_error(alaam_fit(data$m, c(y[-1], 2), covariates = data$x),
               "'outcome' must contain only 0, 1 and NA (not observed)", fixed = TRUE)
})

test_that("a fit with effects is reproducible from its seed whatever the thread count", {
  data <- random_alaam_network(40, TRUE, 0.15, 3)
  y <- rbinom(40, 1, 0.4)
  y[c(5, 9)] <- NA
  effects <- ~ density + contagion + recip_contagion + egoX(x)
  fit <- function(threads) alaam_fit(data$m, y, covariates = data$x, directed = TRUE, threads = threads,
                                     effects = effects, seed = 4)
  one <- fit(1)
  expect_identical(one, fit(2))
  gof <- alaam_gof(one, simulations = 20, seed = 1)
  expect_identical(names(gof$statistics$observed), names(coef(one)))
})

# Exact mean and sd of each statistic under theta, over every outcome vector.
exact_moments <- function(all, theta) {
  eta <- drop(all$stats %*% theta)
  w <- exp(eta - max(eta))
  w <- w / sum(w)
  mean <- colSums(w * all$stats)
  list(mean = mean, sd = sqrt(colSums(w * sweep(all$stats, 2, mean)^2)))
}

test_that("alaam_simulate with effects draws from the model, identically for any thread count", {
  cases <- list(
    list(directed = FALSE, seed = 41, effects = ~ density + contagion + indirect + egoXalterX(x),
         theta = c(-1, 0.4, -0.1, 0.5)),
    list(directed = TRUE, seed = 42, effects = ~ density + sender + recip_contagion + closed_contagion + alterX(x),
         theta = c(-0.5, -0.3, 0.6, 0.1, 0.4)))
  for (case in cases) {
    data <- random_alaam_network(8, case$directed, 0.4, case$seed)
    exact <- exact_moments(all_outcome_stats(data, effect_names(case$effects)), case$theta)
    run <- function(threads) alaam_simulate(data$m, effects = case$effects, coef = case$theta, covariates = data$x,
                                            directed = case$directed, chains = 4000, sweeps = 60, seed = 3,
                                            threads = threads)
    sim <- run(1)
    label <- paste(deparse(case$effects), "directed =", case$directed)
    expect_identical(colnames(sim$stats), names(exact$mean), label = label)
    expect_lt(max(abs(colMeans(sim$stats) - exact$mean) / (exact$sd / sqrt(4000))), 4, label = label)
    expect_equal(apply(sim$stats, 2, sd), exact$sd, tolerance = 0.1, label = label)
    expect_identical(run(2), sim, label = label)
  }
  expect_output(print(sim), "density -0.5, sender -0.3, recip_contagion 0.6", fixed = TRUE)
  # named parameters in any order; sweeps = 0 returns the start and its statistics
  named <- alaam_simulate(data$m, effects = ~ density + alterX(x), coef = c(alterX.x = 0.2, density = -1),
                          covariates = data$x, start = rep(0:1, 4), chains = 2, sweeps = 0, seed = 1)
  expect_identical(unname(named$outcomes), matrix(rep(0:1, 8), 2, 8, byrow = TRUE))
  expect_equal(named$stats[1, ], named$observed)
  expect_identical(named$coef, c(density = -1, alterX.x = 0.2))
})

test_that("alaam_simulate with effects refuses what does not fit the model", {
  data <- random_alaam_network(6, FALSE, 0.5, 1)
  cases <- list(
    list(list(density = -1, coef = c(-1, 0.5)), "with 'effects', give every parameter in 'coef' and leave out"),
    list(list(coef = c(-1, 0.5), cluster = "future"), "'cluster' is not available with 'effects'"),
    list(list(coef = c(-1)), "'coef'"),
    list(list(coef = c(density = -1, egoX.x = 1)), "'coef' has the name 'egoX.x', which matches no parameter"),
    list(list(), "'coef' must give one value per effect (density, contagion)"))
  for (case in cases)
    expect_error(do.call(alaam_simulate, c(list(data$m, effects = ~ density + contagion, covariates = data$x),
                                           case[[1]])),
                 case[[2]], fixed = TRUE)
})

test_that("simulate() of a fit with effects or missing outcomes draws from that fit's model", {
  data <- random_alaam_network(30, FALSE, 0.15, 8)
  set.seed(8)
  y <- rbinom(30, 1, 0.4)
  y[c(4, 11)] <- NA
  rownames(data$m) <- colnames(data$m) <- paste0("a", 1:30)
  fit <- alaam_fit(data$m, y, effects = ~ density + contagion + indirect + egoXalterX(x), covariates = data$x,
                   phase3 = 300, seed = 2)
  outcomes <- simulate(fit, nsim = 20, seed = 5)
  expect_identical(colnames(outcomes), rownames(data$m))
  start <- replace(y, is.na(y), 0L)
  same <- alaam_simulate(data$m, effects = fit$effects, coef = fit, covariates = data$x, start = start,
                         chains = 20, sweeps = fit$settings$burnin + 1, seed = 5)
  expect_identical(as.vector(outcomes), as.vector(same$outcomes))
})
