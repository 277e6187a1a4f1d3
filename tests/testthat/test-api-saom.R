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
  sim <- saom_coevolve(nets, eff, rates = c(2, 3), runs = 3, networks = TRUE, seed = 4)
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
               "effect crprod.c of network 'a' names no network in 'net'", fixed = TRUE)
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

data(florentine_marriage, package = "velto")
flo <- florentine_marriage

test_that("named parameters are matched to effects by name, whatever their order", {
  eff <- saom_effects(~ density + recip + egoX("x"), parameters = c(recip = 2, egoX = 0.1, density = -1))
  expect_identical(attr(eff, "parameters"), c(density = -1, recip = 2, egoX.x = 0.1))
  eff <- saom_effects(~ recip + recip(kind = "endowment"), c(`recip (endowment)` = 1, recip = 2))
  expect_identical(unname(attr(eff, "parameters")), c(2, 1))
  beh <- saom_behaviour(c(1, 2, 3), ~ linear + quad + avAlt, parameters = c(avAlt = 0.5, linear = -0.1, quad = 0))
  expect_identical(beh$parameters, c(linear = -0.1, quad = 0, avAlt = 0.5))
  cases <- list(
    list(c(density = -1, recipe = 2), "'parameters' has the name 'recipe', which matches no term"),
    list(c(density = -1, density = 2), "'parameters' gives 'density' more than one value"),
    list(c(density = -1), "'parameters' has no value for 'recip'"),
    list(c(density = -1, 2), "'parameters' names some of its values but not all"))
  for (case in cases) expect_error(saom_effects(~ density + recip, case[[1]]), case[[2]], fixed = TRUE)
  # a short name that two effects share must be given by label
  expect_error(saom_effects(~ recip + recip(kind = "endowment"), c(recip = 1, recip = 2)),
               "'parameters' gives 'recip' more than one value", fixed = TRUE)
  expect_error(saom_effects(~ egoX("x") + egoX("y"), c(egoX = 1, egoX.y = 2)),
               "'parameters' names 'egoX', which several terms share; use their labels: 'egoX.x', 'egoX.y'",
               fixed = TRUE)
  expect_error(saom_behaviour(1:3, ~ linear + quad, c(linear = 1, avSim = 2)),
               "'parameters' has the name 'avSim', which matches no term", fixed = TRUE)
})

test_that("co-evolution matches effects, rates and directedness to the networks by name", {
  skip_without_routine("velto_simulate_multi_cpu_")
  nets <- list(a = fall, b = spring)
  eff_a <- saom_effects(~ density + crprod("b"), c(-2, 1))
  eff_b <- saom_effects(~ density + recip + to("a"), c(-2, 1, 0.5))
  by_position <- saom_coevolve(nets, list(eff_a, eff_b), rates = c(2, 3), runs = 3, seed = 4)
  by_name <- saom_coevolve(nets, list(b = eff_b, a = eff_a), rates = c(b = 3, a = 2), runs = 3, seed = 4,
                           directed = c(b = TRUE, a = TRUE))
  expect_identical(by_name, by_position)
  expect_identical(names(by_name$rates), c("a", "b"))
  expect_error(saom_coevolve(nets, list(a = eff_a, c = eff_b), c(1, 1)),
               "'effects' has the name 'c', which matches no network; the names are 'a', 'b'", fixed = TRUE)
  expect_error(saom_coevolve(nets, list(eff_a, eff_b), c(a = 1, a = 2)),
               "'rates' gives 'a' more than one value", fixed = TRUE)
  expect_error(saom_coevolve(nets, list(saom_effects(~ density + crprod("a")), eff_b), c(1, 1)),
               "effect crprod.a of network 'a' refers to its own network", fixed = TRUE)
})

test_that("a symmetric network is undirected unless directed = TRUE, and effects fit their kind", {
  skip_without_routine("velto_network_stats_")
  skip_without_routine("velto_simulate_period_cpu_")
  eff <- saom_effects(~ density + transTrip, c(-1, 0.2))
  expect_identical(saom_stats(flo, eff)[["density"]], sum(flo) / 2)
  expect_identical(saom_stats(flo, eff, directed = TRUE)[["density"]], sum(flo) * 1)
  sim <- saom_simulate(flo, eff, rate = 3, runs = 4, networks = TRUE, seed = 2)
  expect_false(sim$directed)
  expect_true(all(vapply(sim$networks, isSymmetric, logical(1))))
  expect_identical(sim$stats[, "density"], vapply(sim$networks, function(m) sum(m) / 2, numeric(1)))
  expect_output(print(sim), "on 16 actors (undirected)", fixed = TRUE)
  expect_true(saom_simulate(flo, eff, rate = 3, runs = 2, directed = TRUE, seed = 2)$directed)
  # an asymmetric end of the period makes the network directed
  end <- flo
  end[1, 2] <- 1L
  expect_true(saom_simulate(flo, eff, rate = 1, runs = 1, target = end, seed = 2)$directed)
  cases <- list(
    list(flo, ~ density + recip, "the effect recip needs a directed network, but 'net' is undirected"),
    list(flo, ~ cycle3, "the effect cycle3 needs a directed network"),
    list(fall, ~ density + triangles, "the effect triangles needs an undirected network, but 'net' is directed"))
  for (case in cases) {
    expect_error(saom_stats(case[[1]], saom_effects(case[[2]])), case[[3]], fixed = TRUE)
    expect_error(saom_simulate(case[[1]], saom_effects(case[[2]]), runs = 1), case[[3]], fixed = TRUE)
  }
  expect_silent(saom_stats(flo, saom_effects(~ recip), directed = TRUE))
  expect_error(saom_coevolve(list(a = flo, b = flo), list(saom_effects(~ recip), saom_effects(~ density)), c(1, 1)),
               "the effect recip needs a directed network, but 'net$a' is undirected", fixed = TRUE)
})

test_that("rates must be positive and finite, and runs cut at the ministep limit warn", {
  eff <- saom_effects(~ density, -1)
  for (rate in list(-1, 0, NaN, Inf, -Inf)) {
    expect_error(saom_simulate(fall, eff, rate = rate, runs = 1), "'rate' must be", fixed = TRUE)
    expect_error(saom_behaviour(1:3, rate = rate), "'rate' must be", fixed = TRUE)
    expect_error(saom_coevolve(list(fall, spring), list(eff, eff), rates = c(1, rate), runs = 1), "'rates' must be",
                 fixed = TRUE)
  }
  expect_error(saom_simulate(fall, eff, rate = -1, runs = 1), "'rate' must be positive (a rate of change); got -1",
               fixed = TRUE)
  skip_without_routine("velto_simulate_period_cpu_")
  pair <- matrix(0L, 3, 3)
  pair[1, 2] <- pair[2, 1] <- 1L
  # ties are so costly that the chain cannot reach four changes
  expect_warning(sim <- saom_simulate(pair, saom_effects(~ density, -30), runs = 1, target = 4, seed = 1),
                 "1 of 1 runs stopped at the limit of 4,000,000 ministeps before reaching the target distance",
                 fixed = TRUE)
  expect_identical(sim$steps, 4000000L)
  expect_error(saom_simulate(pair, eff, runs = 1, target = 7),
               "'target' asks for 7 changed tie variables, but 3 actors have only 6", fixed = TRUE)
})

test_that("behaviour values must lie within the bounds and the integer range", {
  expect_error(saom_behaviour(c(1, 2, 7), min = 1, max = 5),
               "'values' must lie between 'min' (1) and 'max' (5); 1 value does not, such as 7", fixed = TRUE)
  expect_error(saom_behaviour(c(1, 2, 3), min = 2), "'values' must lie between 'min' (2) and 'max' (3)", fixed = TRUE)
  expect_error(saom_behaviour(c(3e9, 1, 2)), "'values' holds 3000000000, beyond the integer range", fixed = TRUE)
  expect_error(saom_behaviour(1:3, max = 3e9), "'max' holds 3000000000, beyond the integer range", fixed = TRUE)
  expect_error(behaviour_stats(fall, c(3e9, rep(1, 72))), "'values' holds 3000000000, beyond the integer range",
               fixed = TRUE)
  expect_identical(saom_behaviour(c(1, 5, 3), min = 0, max = 6)[c("min", "max")], list(min = 0L, max = 6L))
})

test_that("conditioning on no change returns the start unchanged", {
  skip_without_routine("velto_simulate_period_cpu_")
  skip_without_routine("velto_network_stats_")
  beh <- saom_behaviour(rep(1:3, length.out = 73), ~ linear + avAlt, c(0.1, 0.2), name = "z")
  eff <- saom_effects(~ density + recip + egoX("z"), c(-2, 2, 0.1))
  for (target in list(fall, 0)) {
    sim <- saom_simulate(fall, eff, rate = 3, runs = 3, target = target, behaviour = beh, networks = TRUE, seed = 1)
    expect_identical(sim$steps, integer(3))
    expect_identical(sim$distance_final, integer(3))
    expect_identical(sim$networks[[3]], fall)
    expect_identical(sim$stats[2, ], sim$observed)
    expect_identical(sim$behaviour_values[1, ], setNames(beh$values, rownames(fall)))
  }
})

test_that("co-evolution returns the statistics of its final networks under the usual argument names", {
  skip_without_routine("velto_simulate_multi_cpu_")
  skip_without_routine("velto_cross_stats_")
  nets <- list(a = fall, b = spring)
  eff <- list(a = saom_effects(~ density + recip + crprod("b"), c(-2, 1, 1)),
              b = saom_effects(~ density + fromSqrt("a"), c(-2, 0.5)))
  sim <- saom_coevolve(nets, eff, rates = c(2, 2), runs = 3, networks = TRUE, seed = 6)
  expect_identical(colnames(sim$stats), c("a: density", "a: recip", "a: crprod.b", "b: density", "b: fromSqrt.a"))
  final <- sim$networks[[2]]
  expect_equal(sim$stats[2, ], setNames(c(saom_stats(final$a, saom_effects(~ density + recip)),
                                          cross_stats(final$a, final$b, "crprod"), sum(final$b),
                                          cross_stats(final$b, final$a, "fromSqrt")), colnames(sim$stats)))
  expect_identical(sim$observed[["a: crprod.b"]], sum(fall * spring) * 1)
  expect_output(print(sim), "Co-evolution of 2 networks on 73 actors (a directed, b directed)", fixed = TRUE)
  expect_output(print(summary(sim)), "b: fromSqrt.a")
  expect_warning(old <- saom_coevolve(networks = nets, effects = eff, rates = c(2, 2), runs = 3, seed = 6),
                 "giving the list of networks as 'networks' is deprecated; give it as 'net'", fixed = TRUE)
  expect_identical(old$stats, sim$stats)
  expect_warning(old <- saom_coevolve(nets, eff, rates = c(2, 2), runs = 3, seed = 6, return_networks = TRUE),
                 "'return_networks' is deprecated; use 'networks'", fixed = TRUE)
  expect_identical(old, sim)
})

test_that("the summary of a simulation with behaviour reports the behaviour", {
  skip_without_routine("velto_simulate_period_cpu_")
  beh <- saom_behaviour(rep(1:3, length.out = 73), ~ linear + avAlt, c(avAlt = 0.3, linear = -0.2), rate = 2)
  sim <- saom_simulate(fall, saom_effects(~ density + recip, c(-2, 2)), rate = 2, runs = 4, behaviour = beh,
                       seed = 3)
  s <- summary(sim)
  expect_identical(rownames(s$behaviour$table), c("rate", "linear", "avAlt"))
  expect_identical(s$behaviour$table$parameter, c(2, -0.2, 0.3))
  expect_equal(s$behaviour$table$`mean score`, unname(colMeans(sim$behaviour_scores)))
  expect_output(print(s), "Behaviour (parameter of 'rate'", fixed = TRUE)
  expect_output(print(s), "Final behaviour values", fixed = TRUE)
})

test_that("sums that are zero up to rounding print as 0 and keep their value", {
  set.seed(1)
  z <- sample(1:3, 73, replace = TRUE)  # its centred values sum to zero only up to rounding
  b <- behaviour_stats(fall, z, c("linear", "quad"))
  expect_true(b[1, "linear"] != 0 && abs(b[1, "linear"]) < 1e-12)
  expect_identical(as.vector(t(b)), call_routine("velto_behavior_stats_", as.integer(z), 73L, 1L, 2L, c(0L, 1L),
                                                 row_major(fall), rep(1L, 73), mean(z), 2, 0))
  shown <- capture.output(print(b))
  expect_false(any(grepl("e-1", shown)))
  expect_match(shown[2], "^\\[1,\\] +0 ")
  # the fit table of an actor-oriented model: no "-0.0000"
  table <- data.frame(estimate = c(3.1, -4.4e-15), se = c(0.2, 0.1), tconv = c(-3e-17, 0.05),
                      fixed = FALSE, group = c("rate", "effect"), row.names = c("rate period 1", "density"))
  shown <- capture.output(velto:::print_fit_table(table))
  expect_false(any(grepl("-0.0000", shown, fixed = TRUE)))
  expect_true(any(grepl("0.0000", shown, fixed = TRUE)))
})

test_that("typed and cross statistics take a single network object", {
  skip_if_not_installed("network")
  skip_without_routine("velto_typed_stats_")
  skip_without_routine("velto_cross_stats_")
  one <- network::network(spring, directed = TRUE)
  expect_identical(typed_stats(one, fall, "formation"), typed_stats(spring, fall, "formation"))
  expect_identical(cross_stats(one, fall, "to"), cross_stats(spring, fall, "to"))
  expect_named(typed_stats(list(x = spring, y = one), fall), c("x", "y"))
})
