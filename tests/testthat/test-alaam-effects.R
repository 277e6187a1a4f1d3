# ALAAM effects: statistics and change statistics against their definitions,
# exact maximum likelihood with every effect, missing outcomes, and the
# refused effects.

undirected_effects <- ~ density + egoX(x) + alterX(x) + activity + contagion + indirect + closed_contagion
directed_effects <- ~ density + egoX(x) + alterX(x) + activity + contagion + indirect + closed_contagion +
  sender + receiver + recip_contagion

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
  old <- velto:::alaam_model(florentine_marriage, FALSE, rich, x)$observed
  new <- alaam_stats(florentine_marriage, rich, ~ density + contagion + egoX(marriages), covariates = x)
  expect_equal(unname(new), unname(old))
})

test_that("unknown, inapplicable and malformed effects are refused with what exists", {
  net <- random_alaam_network(6, FALSE, 0.5, 1)
  y <- c(1, 0, 1, 0, 1, 0)
  cases <- list(
    list(~ density + popularity, "'effects': unknown effect 'popularity'; the effects are: density, egoX(x), alterX(x), activity, contagion, indirect, closed_contagion"),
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
  list(n = 10, directed = FALSE, density = 0.45, seed = 12, effects = ~ density + activity + closed_contagion + alterX(x)),
  list(n = 11, directed = TRUE, density = 0.3, seed = 13, effects = ~ density + sender + receiver + contagion + recip_contagion),
  list(n = 10, directed = TRUE, density = 0.35, seed = 14, effects = ~ density + indirect + closed_contagion + alterX(x)))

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
