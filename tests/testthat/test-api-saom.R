# The actor-oriented model layer: effect names against engine codes, and the
# statistics and simulations against direct routine calls.
data(coleman, package = "velto")
fall <- coleman$fall
spring <- coleman$spring

test_that("effect names map to the engine's codes, kinds and parameters", {
  eff <- saom_effects(~ density + recip + transTrip + cycle3 + inPop + transTies + transRecTrip + inPopSqrt +
                        outPop + outPopSqrt + egoX("x") + altX("x") + simX("x") + sameX("x") + inAct +
                        inActSqrt + outAct + outActSqrt + outTrunc(2) + reciAct + higher("x") + egoXaltX("x") +
                        triangles + gwespFF(0.69) + egoPlusAltX("x") + gwespFB(0.69) + gwespBF(0.69) +
                        gwespBB(0.69) + gwdspFF(0.69) + gwdspFB(0.69) + altAtLeastX("x", 1) +
                        recip(kind = "endowment"))
  expect_identical(eff$code, c(0:21, 23:31, 1L))
  expect_identical(eff$kind[c(1, 32)], c("evaluation", "endowment"))
  expect_identical(eff$label[c(11, 19, 24, 31, 32)],
                   c("egoX.x", "outTrunc.2", "gwespFF.0.69", "altAtLeastX.x.1", "recip (endowment)"))
  expect_identical(saom_effects(~ outdegree + reciprocity)$code, c(0L, 1L))
  x <- c(1, 2, 4, 5)
  arrays <- velto:::saom_effect_arrays(saom_effects(~ egoX("x") + simX("x") + gwespFF(0.5) + outPop,
                                                    covariates = list(x = x)),
                                       matrix(0L, 4, 4), 4)
  expect_identical(arrays$cov[1, ], x - 3)
  expect_identical(arrays$param, c(0, 1 / 4, 0, 1))
  expect_equal(arrays$param2[2], mean((1 - abs(outer(x, x, "-")) / 4)[row(diag(4)) != col(diag(4))]))
  expect_identical(arrays$table[3, ], exp(0.5) * (1 - (1 - exp(-0.5))^(0:4)))
})

test_that("bad effect formulas are refused with clear messages", {
  cases <- list(
    list(~ density + friends, "unknown network effect 'friends'"),
    list(~ egoX, "egoX() needs the name of an actor covariate, such as egoX(\"x\")"),
    list(~ outTrunc, "outTrunc() needs its threshold, such as outTrunc(2)"),
    list(~ recip(kind = "maintenance"), "the kind of recip must be \"evaluation\", \"creation\" or \"endowment\""))
  for (case in cases) expect_error(saom_effects(case[[1]]), case[[2]], fixed = TRUE)
  expect_error(saom_effects(~ density + recip, parameters = 1), "'parameters' must be 2 finite numbers",
               fixed = TRUE)
  expect_error(saom_behaviour(c(1, 2), ~ linear + spread), "unknown behaviour effect 'spread'", fixed = TRUE)
})

test_that("target statistics come from the engine by effect code", {
  skip_without_routine("velto_network_stats_")
  eff <- saom_effects(~ density + recip + transTrip + cycle3 + inPop)
  n <- 73L
  raw <- call_routine("velto_network_stats_", row_major(fall), n, 5L, c(0L, 1L, 2L, 3L, 4L), c(0, 0, 0, 0, 0),
                      numeric(5), numeric(5 * n), integer(5 * n), integer(5), numeric(n), integer(n),
                      integer(n), numeric(5 * (n + 1)), 0L)
  got <- saom_stats(fall, eff)
  expect_identical(unname(got), raw)
  expect_identical(names(got), c("density", "recip", "transTrip", "cycle3", "inPop"))
  expect_identical(got[["density"]], 243)
  expect_identical(got[["recip"]], sum(fall * t(fall)) * 1)
  expect_error(saom_stats(fall, saom_effects(~ density + crprod("w"))),
               "cross-network effects are available only in saom_coevolve()", fixed = TRUE)
})

test_that("period simulation calls its routine and names its matrices", {
  skip_without_routine("velto_simulate_period_cpu_")
  skip_without_routine("velto_network_stats_")
  eff <- saom_effects(~ density + recip + transTrip, parameters = c(-2, 2, 0.3))
  sim <- saom_simulate(fall, eff, rate = 3, runs = 4, target = spring, networks = TRUE, seed = 8)
  target <- sum(fall != spring)
  raw <- call_routine("velto_simulate_period_cpu_", 73L, 3L, 4L, 8, row_major(fall), 3, c(-2, 2, 0.3),
                      c(0L, 1L, 2L), integer(3), integer(3), rep(-1L, 3), numeric(3 * 73),
                      numeric(3 * 74), numeric(73), numeric(3), numeric(3), integer(3 * 73), 0L, 1L,
                      as.integer(target), 0L, 0L, 0, double(), integer(), integer(73), rep(1L, 73), 0L, 0L,
                      0, 1, 0, 1L)
  expect_identical(as.vector(t(sim$stats)), raw$stats)
  expect_identical(as.vector(t(sim$scores)), raw$scores)
  expect_identical(colnames(sim$scores), c("rate", "density", "recip", "transTrip"))
  expect_identical(sim$steps, raw$steps)
  expect_true(all(sim$distance >= target))
  expect_identical(sim$networks[[2]], matrix(raw$a_ends[73 * 73 + 1:(73 * 73)], 73, 73, byrow = TRUE,
                                             dimnames = dimnames(fall)))
  expect_output(print(sim), "Actor-oriented simulation: 4 runs on 73 actors (directed), conditional on", fixed = TRUE)
  expect_s3_class(summary(sim), "summary.velto_saom_simulation")
})

test_that("period simulation with behaviour is reproducible across thread counts", {
  skip_without_routine("velto_simulate_period_cpu_")
  skip_without_routine("velto_network_stats_")
  set.seed(12)
  smoke <- sample(1:3, 73, replace = TRUE)
  beh <- saom_behaviour(smoke, ~ linear + quad + avAlt, parameters = c(-0.1, 0.05, 0.4), rate = 2,
                        name = "smoke")
  eff <- saom_effects(~ density + recip + simX("smoke"), parameters = c(-2, 2, 0.5))
  run <- function(threads) {
    set.seed(77)
    saom_simulate(fall, eff, rate = 3, runs = 5, behaviour = beh, threads = threads)
  }
  one <- run(1)
  expect_identical(one, run(2))
  expect_identical(dim(one$behaviour_values), c(5L, 73L))
  expect_identical(colnames(one$behaviour_scores), c("rate", "linear", "quad", "avAlt"))
  expect_true(all(one$behaviour_values >= 1 & one$behaviour_values <= 3))
})

test_that("co-evolution maps networks, effects and cross effects", {
  skip_without_routine("velto_simulate_multi_cpu_")
  nets <- list(a = fall, b = spring)
  eff <- list(a = saom_effects(~ density + crprod("b"), c(-2, 1)),
              b = saom_effects(~ density + recip + to("a"), c(-2, 1, 0.5)))
  sim <- saom_coevolve(nets, eff, rates = c(2, 3), runs = 3, return_networks = TRUE, seed = 4)
  permitted <- matrix(1L, 73, 73)
  diag(permitted) <- 0L
  raw <- call_routine("velto_simulate_multi_cpu_", 73L, 5L, 3L, 2L, 4, c(row_major(fall), row_major(spring)),
                      c(2, 3), c(-2, 1, -2, 1, 0.5), c(0L, 33L, 0L, 1L, 37L), integer(5), c(0L, 0L, 1L, 1L, 1L),
                      c(0L, 1L, 0L, 0L, 0L), numeric(5 * 74), numeric(5), numeric(5), numeric(5 * 73),
                      rep(row_major(permitted), 2), c(0L, 0L))
  expect_identical(as.vector(t(sim$scores)), raw$scores)
  expect_identical(colnames(sim$scores), c("a: density", "a: crprod.b", "b: density", "b: recip", "b: to.a"))
  expect_identical(sim$steps, raw$steps)
  expect_identical(names(sim$networks[[1]]), c("a", "b"))
  expect_error(saom_coevolve(nets, list(a = saom_effects(~ crprod("c")), b = saom_effects(~ density)), c(1, 1)),
               "effect crprod.c of network 'a' names no network in 'networks'", fixed = TRUE)
})

test_that("behaviour, typed and cross statistics by name", {
  skip_without_routine("velto_behavior_stats_")
  skip_without_routine("velto_typed_stats_")
  skip_without_routine("velto_cross_stats_")
  z <- rbind(rep(1:3, length.out = 73), rep(2L, 73))
  b <- behaviour_stats(fall, z, c("linear", "quad", "avSim"), center = 2, range = 2, sim_mean = 0.5)
  raw <- call_routine("velto_behavior_stats_", as.integer(t(z)), 73L, 2L, 3L, c(0L, 1L, 3L), row_major(fall),
                      rep(1L, 73), 2, 2, 0.5)
  expect_identical(as.vector(t(b)), raw)
  expect_identical(colnames(b), c("linear", "quad", "avSim"))
  expect_equal(unname(b[, "linear"]), c(sum(z[1, ] - 2), 0))
  expect_identical(typed_stats(spring, fall, "formation"), sum(spring == 1 & fall == 0) * 1)
  expect_identical(typed_stats(list(spring, fall), fall, "dissolution"), c(-sum(spring == 0 & fall == 1), 0))
  expect_identical(cross_stats(spring, fall, "crprod"), sum(spring * fall) * 1)
  expect_identical(cross_stats(spring, fall, "crprodRecip"), sum(spring * t(fall)) * 1)
})
