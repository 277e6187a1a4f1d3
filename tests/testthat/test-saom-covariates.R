# Dyadic covariates, actor covariates that change between waves, and the
# diagonal of panel data.

dyadic_fixture <- function() {
  m <- matrix(0L, 5, 5)
  m[cbind(c(1, 2, 1, 3, 4, 5, 4), c(2, 1, 3, 4, 3, 1, 5))] <- 1L
  w <- matrix(c(NA, 2, 0, 1, 3,
                1, 0, 4, 0, 2,
                0, 1, 0, 2, 0,
                3, 0, 1, 5, 1,
                2, 2, 0, 1, 0), 5, byrow = TRUE)
  list(m = m, w = w)
}

test_that("dyadic effects count the covariate over ties as plain sums do", {
  f <- dyadic_fixture()
  off <- row(f$w) != col(f$w)
  centre <- mean(f$w[off], na.rm = TRUE)
  wc <- f$w - centre
  wc[is.na(wc) | !off] <- 0
  raw <- f$w
  raw[is.na(raw) | !off] <- 0
  two_paths <- raw %*% raw
  diag(two_paths) <- 0
  expected <- c(X.w = sum(f$m * wc), XRecip.w = sum(f$m * t(f$m) * wc), WWX.w = sum(f$m * two_paths))
  eff <- saom_effects(~ X("w") + XRecip("w") + WWX("w"), dyadic = list(w = f$w))
  expect_equal(saom_stats(f$m, eff), expected)
  # Undirected: each pair once.
  u <- pmax(f$m, t(f$m))
  ws <- (f$w + t(f$w)) / 2
  eff_u <- saom_effects(~ density + X("w"), dyadic = list(w = ws))
  wsc <- ws - mean(ws[off], na.rm = TRUE)
  wsc[is.na(wsc) | !off] <- 0
  expect_equal(unname(saom_stats(u, eff_u)), c(sum(u) / 2, sum(u * wsc) / 2))
})

test_that("simulated dyadic statistics are those of the final networks, for any thread count", {
  f <- dyadic_fixture()
  set.seed(2)
  n <- 12
  m <- matrix(rbinom(n * n, 1, 0.25), n)
  diag(m) <- 0
  w <- matrix(round(rnorm(n * n), 1), n)
  eff <- saom_effects(~ density + recip + X("w") + XRecip("w") + WWX("w"), dyadic = list(w = w),
                      parameters = c(-1, 1, 1.5, 0.5, 0.3))
  one <- saom_simulate(m, eff, rate = 4, runs = 12, networks = TRUE, seed = 7, threads = 1)
  two <- saom_simulate(m, eff, rate = 4, runs = 12, networks = TRUE, seed = 7, threads = 2)
  expect_identical(one$stats, two$stats)
  recount <- t(vapply(one$networks, saom_stats, numeric(5), effects = eff))
  expect_equal(unname(one$stats), unname(recount), tolerance = 1e-6)
  # The covariate drives the choice: ties go where w is high.
  high <- saom_simulate(m, saom_effects(~ density + X("w"), dyadic = list(w = w), parameters = c(-1, 3)),
                        rate = 4, runs = 50, seed = 1, threads = 1)
  expect_gt(mean(high$stats[, 2]), saom_stats(m, saom_effects(~ X("w"), dyadic = list(w = w))) + 5)
})

test_that("dyadic covariates are checked", {
  f <- dyadic_fixture()
  expect_error(saom_effects(~ X("v"), dyadic = list(w = f$w)),
               "the effect X.v needs the dyadic covariate 'v' in 'dyadic'", fixed = TRUE)
  expect_error(saom_effects(~ X), "X() needs the name of a dyadic covariate, such as X(\"w\")", fixed = TRUE)
  expect_error(saom_effects(~ X("w"), dyadic = list(w = f$w[, 1:4])),
               "dyadic covariate 'w' must be a square numeric matrix", fixed = TRUE)
  expect_error(saom_effects(~ X("w"), dyadic = list(f$w)), "'dyadic' must be a named list", fixed = TRUE)
  expect_error(saom_stats(f$m[1:4, 1:4], saom_effects(~ X("w"), dyadic = list(w = f$w))),
               "dyadic covariate 'w' is 5 x 5 but the network has 4 actors", fixed = TRUE)
  expect_error(saom_stats(pmax(f$m, t(f$m)), saom_effects(~ XRecip("w"), dyadic = list(w = f$w))),
               "the effect XRecip needs a directed network", fixed = TRUE)
  expect_error(saom_coevolve(list(a = f$m, b = f$m), list(a = saom_effects(~ X("w"), dyadic = list(w = f$w)),
                                                          b = saom_effects(~ density)), rates = c(1, 1)),
               "the dyadic covariate effect X.w is available in saom_simulate() and saom_fit()", fixed = TRUE)
})

test_that("covariates that change between waves are read period by period", {
  data(coleman)
  set.seed(4)
  n <- nrow(coleman$fall)
  waves <- list(coleman$fall, coleman$spring, coleman$fall)
  x <- cbind(rbinom(n, 3, 0.5), rbinom(n, 3, 0.5))
  w <- list(matrix(rbinom(n * n, 1, 0.2), n), matrix(rbinom(n * n, 1, 0.2), n))
  eff <- saom_effects(~ density + egoX("x") + altX("x") + simX("x") + X("w"), covariates = list(x = x),
                      dyadic = list(w = w))
  model <- velto:::saom_fit_model(waves, eff, NULL, TRUE, 0, NULL)
  # Each period with its own column, centred by the mean over both columns.
  off <- row(w[[1]]) != col(w[[1]])
  w_centre <- mean(c(w[[1]][off], w[[2]][off]))
  by_period <- function(p) {
    y <- waves[[p + 1]]
    v <- x[, p] - mean(x)
    c(sum(y), sum(rowSums(y) * v), sum(colSums(y) * v), sum(y * (w[[p]] - w_centre) * off))
  }
  expected <- by_period(1) + by_period(2)
  expect_equal(unname(model$targets[c("density", "egoX.x", "altX.x", "X.w")]), expected)
  # simX: similarities scaled by the range over both columns.
  range <- diff(range(x))
  sim <- function(p) {
    v <- x[, p]
    s <- 1 - abs(outer(v, v, "-")) / range
    sum(waves[[p + 1]] * s)
  }
  sim_means <- vapply(1:2, function(p) {
    s <- 1 - abs(outer(x[, p], x[, p], "-")) / range
    (sum(s) - n) / (n * (n - 1))
  }, numeric(1))
  expect_equal(unname(model$targets["simX.x"]),
               sim(1) + sim(2) - mean(sim_means) * (sum(waves[[2]]) + sum(waves[[3]])))
  expect_error(velto:::saom_fit_model(c(waves, list(coleman$spring)), eff, NULL, TRUE, 0, NULL),
               "covariate 'x' changes (2 columns) but there are 3 periods: give one column per period", fixed = TRUE)
})

test_that("a changing covariate of a behaviour effect is read period by period", {
  data(coleman)
  n <- nrow(coleman$fall)
  set.seed(5)
  z <- cbind(rbinom(n, 2, 0.3), rbinom(n, 2, 0.4), rbinom(n, 2, 0.5)) + 1L
  x <- cbind(rnorm(n), rnorm(n))
  b <- saom_behaviour(z, ~ linear + effFrom("x"), covariates = list(x = x))
  model <- velto:::saom_fit_model(list(coleman$fall, coleman$spring, coleman$fall), saom_effects(~ density),
                                  b, FALSE, 0, NULL)
  centred <- x - mean(x)
  expect_equal(unname(model$targets["behaviour: effFrom.x"]),
               sum(z[, 2] * centred[, 1]) + sum(z[, 3] * centred[, 2]))
})

test_that("the diagonal of the waves is ignored with a note", {
  data(coleman)
  fall <- coleman$fall
  spring <- coleman$spring
  marked <- fall
  diag(marked) <- NA
  looped <- spring
  diag(looped)[1:3] <- 1
  eff <- saom_effects(~ density + recip)
  expect_message(fit_na <- velto:::saom_fit_model(list(marked, spring), eff, NULL, TRUE, 0, NULL),
                 "the diagonal of 'waves[[1]]' is ignored (73 missing or non-zero values)", fixed = TRUE)
  expect_message(velto:::saom_fit_model(list(fall, looped), eff, NULL, TRUE, 0, NULL),
                 "the diagonal of 'waves[[2]]' is ignored (3 self-ties)", fixed = TRUE)
  clean <- velto:::saom_fit_model(list(fall, spring), eff, NULL, TRUE, 0, NULL)
  expect_identical(fit_na$targets, clean$targets)
  expect_message(saom_simulate(marked, eff, runs = 2, seed = 1), "the diagonal of 'net' is ignored")
})
