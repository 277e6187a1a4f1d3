# Covariates of any storage: integer, logical and double give the same
# results everywhere a covariate is taken; factors and characters give the
# results of their categories where a model uses categories, and elsewhere
# an error that says to code them numerically.

test_that("every function that takes covariates takes every numeric storage, and categories where they fit", {
  data(florentine_marriage, package = "velto")
  data(coleman, package = "velto")
  flo <- florentine_marriage
  outcome <- attr(flo, "wealth") > 30
  two <- function(n) rep(c(FALSE, TRUE, TRUE), length.out = n)
  storages <- list(
    double = function(b) as.double(b), integer = function(b) as.integer(b), logical = function(b) b,
    factor = function(b) factor(ifelse(b, "yes", "no")), character = function(b) ifelse(b, "yes", "no"))
  # Per function: its call on covariate values, and whether it reads them as
  # categories.
  calls <- list(
    ergm_nodecov = list(categorical = FALSE, run = function(x)
      ergm_stats(flo, ~ edges + nodecov("x"), nodes = data.frame(x = x, stringsAsFactors = FALSE))),
    ergm_nodematch = list(categorical = TRUE, run = function(x)
      ergm_stats(flo, ~ edges + nodematch("x"), nodes = data.frame(x = x, stringsAsFactors = FALSE))),
    alaam_simulate = list(categorical = FALSE, run = function(x)
      alaam_simulate(flo, density = -1, contagion = 0.3, coef = 0.5, covariates = x, chains = 2, sweeps = 5,
                     seed = 1)$stats),
    alaam_fit = list(categorical = FALSE, run = function(x)
      coef(alaam_fit(flo, outcome, covariates = data.frame(x = x, stringsAsFactors = FALSE), seed = 1))),
    saom_egoX = list(categorical = FALSE, run = function(x)
      saom_stats(coleman$fall, saom_effects(~ density + egoX("x"), covariates = list(x = x)))),
    saom_sameX = list(categorical = TRUE, run = function(x)
      saom_stats(coleman$fall, saom_effects(~ density + sameX("x"), covariates = list(x = x)))),
    behaviour_stats = list(categorical = FALSE, run = function(x)
      behaviour_stats(coleman$fall, rep(1:3, length.out = nrow(coleman$fall)), c("linear", "effFrom"),
                      covariates = list(x = x))))
  for (fn in names(calls)) {
    n <- if (startsWith(fn, "saom") || fn == "behaviour_stats") nrow(coleman$fall) else nrow(flo)
    reference <- calls[[fn]]$run(as.double(two(n)))
    for (storage in names(storages)) {
      x <- storages[[storage]](two(n))
      info <- paste(fn, storage)
      if (storage %in% c("factor", "character") && !calls[[fn]]$categorical) {
        expect_error(calls[[fn]]$run(x), "code it numerically", info = info)
      } else {
        expect_equal(calls[[fn]]$run(x), reference, info = info)
      }
    }
  }
})

test_that("covariates out of range or of no columns get messages that say what to do", {
  data(florentine_marriage, package = "velto")
  flo <- florentine_marriage
  outcome <- attr(flo, "wealth") > 30
  huge <- rep(c(-1e308, 1e308), 8)
  expect_error(ergm_mple(flo, ~ edges + nodecov("x"), nodes = data.frame(x = huge)),
               "node attribute 'x' has values as large as 1e\\+308 in magnitude: rescale it")
  expect_error(alaam_fit(flo, outcome, covariates = huge), "covariate 'x' has values as large as")
  # No columns: no covariates.
  expect_equal(coef(alaam_fit(flo, outcome, covariates = matrix(0, 16, 0), seed = 1)),
               coef(alaam_fit(flo, outcome, seed = 1)))
})
