# The effect catalogue read from the engine, and the behaviour effects that
# came with it (indeg, outdeg, effFrom, totAlt).

data(coleman, package = "velto")
fall <- coleman$fall

test_that("the catalogue lists every effect once with its engine code", {
  all <- saom_effects_available()
  expect_identical(names(all), c("name", "family", "code", "covariate", "parameter", "description", "dyadic",
                                 "needs", "formula"))
  expect_false(anyDuplicated(all$name) > 0)
  expect_setequal(unique(all$family), c("network", "cross-network", "behaviour"))
  beh <- saom_effects_available("behaviour")
  expect_identical(beh$name, c("linear", "quad", "avAlt", "avSim", "totSim", "indeg", "outdeg", "effFrom",
                               "totAlt"))
  expect_identical(beh$code, 0:8)
  expect_identical(beh$name[beh$covariate], "effFrom")
  # Every network effect, written as its formula says, parses to the code
  # the catalogue gives it.
  net <- saom_effects_available("network")
  for (k in seq_len(nrow(net))) {
    eff <- saom_effects(stats::as.formula(paste("~", net$formula[k])), dyadic = list(w = diag(2)))
    expect_identical(eff$code, net$code[k], info = net$name[k])
  }
  expect_identical(net$needs[net$name %in% c("egoX", "X", "density")],
                   c("none", "actor covariate", "dyadic covariate"))
  expect_identical(unique(saom_effects_available("cross-network")$needs), "second network")
  cross <- saom_effects_available("cross-network")
  expect_identical(cross$parameter[cross$name == "fromSqrt"], "root")
  expect_error(saom_effects_available("rate"), "'family' must be NULL or one of \"network\"", fixed = TRUE)
})

test_that("the later behaviour statistics equal their sums written out", {
  set.seed(3)
  z <- rbind(sample(1:4, 73, TRUE), sample(1:4, 73, TRUE))
  x <- rnorm(73)
  b <- behaviour_stats(fall, z, c("indeg", "outdeg", "effFrom", "totAlt", "linear"), center = 2,
                       covariates = list(x = x))
  expect_identical(colnames(b), c("indeg", "outdeg", "effFrom.x", "totAlt", "linear"))
  for (v in 1:2) {
    zc <- z[v, ] - 2
    expect_equal(unname(b[v, ]), c(sum(zc * colSums(fall)), sum(zc * rowSums(fall)), sum(zc * (x - mean(x))),
                                   sum(zc * (fall %*% zc)), sum(zc)))
  }
  expect_identical(colnames(behaviour_stats(fall, z[1, ])),
                   c("linear", "quad", "avAlt", "avSim", "totSim", "indeg", "outdeg", "totAlt"))
  expect_error(behaviour_stats(fall, z, "effFrom"), "'covariates' must be a list of 1 actor covariate, one per effFrom",
               fixed = TRUE)
  expect_error(behaviour_stats(fall, z, "spread"), "'statistics' must name behaviour effects among linear",
               fixed = TRUE)
})

test_that("behaviour effects read covariates by name and simulate reproducibly", {
  set.seed(5)
  smoke <- sample(1:3, 73, replace = TRUE)
  x <- rnorm(73)
  beh <- saom_behaviour(smoke, ~ linear + indeg + outdeg + effFrom("x") + totAlt,
                        parameters = c(-0.1, 0.05, -0.05, 0.5, 0.1), rate = 2, covariates = list(x = x))
  expect_identical(names(beh$parameters), c("linear", "indeg", "outdeg", "effFrom.x", "totAlt"))
  expect_equal(beh$cov[4, ], x - mean(x))
  expect_error(saom_behaviour(smoke, ~ effFrom), "effFrom() needs the name of an actor covariate", fixed = TRUE)
  expect_error(saom_behaviour(smoke, ~ effFrom("y"), covariates = list(x = x)),
               "effFrom(\"y\") needs the actor covariate 'y' in 'covariates'", fixed = TRUE)
  expect_error(saom_behaviour(smoke, ~ indeg(2)), "too many arguments for indeg()", fixed = TRUE)
  eff <- saom_effects(~ density + recip, parameters = c(-2, 2))
  run <- function(threads) saom_simulate(fall, eff, rate = 3, runs = 4, behaviour = beh, seed = 8, threads = threads)
  one <- run(1)
  expect_identical(one, run(2))
  expect_identical(colnames(one$behaviour_scores), c("rate", "linear", "indeg", "outdeg", "effFrom.x", "totAlt"))
  # A strongly positive covariate effect moves actors with high x up.
  strong <- saom_behaviour(smoke, ~ effFrom("x"), parameters = 3, rate = 5, covariates = list(x = x))
  sim <- saom_simulate(fall, eff, rate = 1, runs = 10, behaviour = strong, seed = 2)
  change <- colMeans(sim$behaviour_values) - smoke
  expect_gt(mean(change[x > 1]), mean(change[x < -1]))
})
