# The user-level ERGM functions against direct routine calls.
data(florentine_marriage, package = "velto")
flo <- florentine_marriage
wealth <- attr(flo, "wealth")

directed_net <- function() {
  m <- matrix(0L, 6, 6)
  m[cbind(c(1, 2, 3, 4, 5, 6, 1, 3), c(2, 3, 1, 5, 6, 4, 4, 2))] <- 1L
  m
}

test_that("term names map to the engine's codes with named results", {
  formula <- ~ edges + nodecov("wealth") + nodematch("wealth") + absdiff("wealth") +
    gwesp(0.5) + gwdsp(0.25)
  expected <- call_routine("velto_ergm_stats_", row_major(flo), 16L, 6L, 0L, c(0L, 2:6),
                           c(0, 0, 0, 0, 0.5, 0.25), as.double(wealth))
  got <- ergm_stats(flo, formula)
  expect_identical(unname(got), expected)
  expect_identical(names(got), c("edges", "nodecov.wealth", "nodematch.wealth", "absdiff.wealth",
                                 "gwesp.fixed.0.5", "gwdsp.fixed.0.25"))
  m <- directed_net()
  cov <- c(1, 1, 2, 2, 3, 3)
  expect_identical(unname(ergm_stats(m, ~ edges + mutual + nodematch(g), nodes = list(g = cov))),
                   call_routine("velto_ergm_stats_", row_major(m), 6L, 3L, 1L, c(0L, 1L, 3L), c(0, 0, 0), cov))
  decay <- 0.75
  expect_identical(unname(ergm_stats(flo, ~ gwesp(decay))), ergm_term_stats(flo, 5, 0.75, directed = FALSE))
})

test_that("bad formulas are refused with clear messages", {
  cases <- list(
    list(~ edges + triangles, "unknown ERGM term 'triangles'; the terms are edges, mutual, nodecov,"),
    list(~ gwesp(), "gwesp() needs its decay, such as gwesp(0.5)"),
    list(~ gwesp(0.5, fixed = "no"), "gwesp() needs fixed = TRUE or FALSE"),
    list(~ edges(2), "the term edges takes no arguments"),
    list(~ nodecov(1), "nodecov() needs the name of a node attribute, such as nodecov(\"x\")"),
    list(~ nodecov("height"), "node attribute 'height' not found: give it in 'nodes' or as an attribute of 'net'"))
  for (case in cases) expect_error(ergm_stats(flo, case[[1]]), case[[2]], fixed = TRUE)
  expect_error(ergm_stats(flo, edges ~ mutual), "'formula' must be a one-sided formula such as ~ edges + mutual",
               fixed = TRUE)
})

test_that("models take any number of terms and attributes; directed gwesp is the OTP type", {
  other <- rev(wealth)
  got <- ergm_stats(flo, ~ edges + edges + edges + edges + edges + edges + edges + edges + edges +
                      nodecov("wealth") + absdiff("other"), nodes = list(other = other))
  expect_equal(unname(got), c(rep(20, 9), ergm_stats(flo, ~ nodecov("wealth")),
                              ergm_stats(flo, ~ absdiff("x"), nodes = list(x = other))), ignore_attr = TRUE)
  m <- directed_net()
  expect_identical(ergm_stats(m, ~ gwesp(0.5)), stats::setNames(ergm_stats(m, ~ dgwesp(0.5, type = "OTP")),
                                                                  "gwesp.fixed.0.5"))
})

test_that("the formula design holds change statistics of every dyad", {
  d <- ergm_design(flo, ~ edges + gwesp(0.5))
  expect_identical(dim(d$X), c(120L, 2L))
  expect_true(all(d$X[, "edges"] == 1))
  expect_identical(sum(d$y), 20L)
  r <- which(d$y == 1)[1]
  without <- flo
  without[d$tail[r], d$head[r]] <- without[d$head[r], d$tail[r]] <- 0L
  expect_equal(unname(d$X[r, "gwesp.fixed.0.5"]),
               unname(ergm_stats(flo, ~ gwesp(0.5)) - ergm_stats(without, ~ gwesp(0.5))))
  fit <- ergm_mple(flo, ~ edges)
  expect_equal(unname(coef(fit)), qlogis(20 / 120), tolerance = 1e-6)
  expect_s3_class(summary(fit), "summary.velto_mple")
  expect_output(print(fit), "Maximum pseudo-likelihood ERGM fit: 16 nodes, undirected, 120 dyads")
})

test_that("the engine's design becomes named columns and a logistic fit", {
  skip_without_routine("velto_ergm_mple_")
  m <- directed_net()
  raw <- call_routine("velto_ergm_mple_", row_major(m), 6L)
  d <- ergm_design(m)
  expect_identical(colnames(d$X), c("edges", "mutual", "ttriple"))
  expect_identical(as.vector(t(d$X)), raw$X)
  expect_identical(d$y, raw$y)
  expect_identical(d$y, m[cbind(d$tail, d$head)])
  u <- ergm_design(flo)
  expect_identical(colnames(u$X), c("edges", "triangle"))
  expect_identical(nrow(u$X), 120L)
  expect_identical(u$X[, "triangle"], as.numeric(rowSums(flo[u$tail, ] * flo[u$head, ])))
  fit <- ergm_mple(m)
  expect_named(coef(fit), c("edges", "mutual", "ttriple"))
})

test_that("plain simulation matches the routine and names its columns", {
  skip_without_routine("velto_ergm_simulate_cpu_")
  theta <- c(-2.5, 0.4)
  sim <- ergm_simulate(flo, ~ edges + gwesp(0.5), coef = theta, samples = 5, chains = 3, burnin = 100,
                       interval = 10, seed = 11)
  raw <- call_routine("velto_ergm_simulate_cpu_", row_major(flo), 16L, 2L, 0L, theta, c(0L, 5L), c(0, 0.5),
                      double(), 3L, 11, 100L, 10L, 5L, 0L)
  expect_identical(sim$stats, matrix(raw, 15, 2, byrow = TRUE,
                                     dimnames = list(NULL, c("edges", "gwesp.fixed.0.5"))))
  expect_identical(sim$chain, rep(1:3, each = 5))
  expect_output(print(sim), "ERGM simulation: 3 chains x 5 samples on 16 nodes (undirected), seed 11", fixed = TRUE)
  expect_s3_class(summary(sim), "summary.velto_ergm_simulation")
})

test_that("simulations are reproducible with set.seed() and across thread counts", {
  skip_without_routine("velto_ergm_simulate_cpu_")
  run <- function(threads) {
    set.seed(99)
    ergm_simulate(flo, ~ edges + nodecov("wealth"), coef = c(-2, 0.01), samples = 4, chains = 4,
                  burnin = 200, interval = 20, networks = TRUE, threads = threads)
  }
  one <- run(1)
  two <- run(2)
  same <- setdiff(names(one), "formula")  # the formula's environment holds `threads`
  expect_identical(one[same], two[same])
  expect_length(one$networks, 4)
  expect_identical(dimnames(one$networks[[1]]), dimnames(flo))
  last <- one$stats[one$chain == 2, , drop = FALSE][4, ]
  expect_equal(last, ergm_stats(one$networks[[2]], ~ edges + nodecov("wealth"), nodes = list(wealth = wealth)),
               tolerance = 1e-4)
  set.seed(100)
  other <- ergm_simulate(flo, ~ edges + nodecov("wealth"), coef = c(-2, 0.01), samples = 4, chains = 4,
                         burnin = 200, interval = 20)
  expect_false(identical(one$stats, other$stats))
})

test_that("masked and reference simulations call their routines", {
  skip_without_routine("velto_ergm_sim_masked_cpu_")
  skip_without_routine("velto_ergm_tsim_cpu_")
  mask <- matrix(0L, 16, 16)
  sim <- ergm_simulate(flo, ~ edges, coef = 0, samples = 3, chains = 2, burnin = 50, interval = 5,
                       mask = mask, networks = TRUE, seed = 1)
  expect_true(all(sim$stats == 20))
  expect_identical(unname(sim$networks[[1]]), unname(unclass(flo)[1:16, 1:16] + 0L))
  m <- directed_net()
  ref <- t(m)
  sim <- ergm_simulate(m, ~ edges + ref_overlap + ref_reverse, coef = c(-1, 1, 1), reference = ref,
                       samples = 3, chains = 2, burnin = 50, interval = 5, seed = 5)
  expect_identical(sim$observed, c(edges = 8, ref_overlap = sum(m * t(m)), ref_reverse = 8))
  raw <- call_routine("velto_ergm_tsim_cpu_", row_major(m), row_major(ref), 6L, 3L, 1L, c(-1, 1, 1),
                      c(0L, 7L, 8L), c(0, 0, 0), double(), unname(sim$observed), 2L, 5, 50L, 5L, 3L, 0L)
  expect_identical(as.vector(t(sim$stats)), raw)
  expect_error(ergm_simulate(m, ~ edges + ref_overlap, coef = c(0, 0)),
               "the terms ref_overlap and ref_reverse need a 'reference' network", fixed = TRUE)
  expect_error(ergm_simulate(m, ~ edges, coef = 0, mask = matrix(1, 5, 5)),
               "'mask' must be a 6 x 6 matrix like the network; it is 5 x 5", fixed = TRUE)
})

test_that("goodness of fit counts degrees and distances of every network", {
  skip_without_routine("velto_gof_distribution_")
  path <- matrix(0L, 4, 4)
  path[cbind(1:3, 2:4)] <- 1L
  empty <- matrix(0L, 4, 4)
  g <- ergm_gof(path, list(path, empty), max_degree = 2, max_distance = 3)
  expect_identical(names(g), c("indegree", "outdegree", "distance"))
  expect_identical(g$indegree$observed, c(`0` = 1, `1` = 3, `2` = 0))
  expect_identical(g$distance$observed, c(`1` = 3, `2` = 2, `3` = 1, `Inf` = 6))
  expect_identical(unname(g$distance$simulated[2, ]), c(0, 0, 0, 12))
  u <- ergm_gof(flo, list(flo))
  expect_identical(names(u), c("degree", "distance"))
  expect_identical(sum(u$degree$observed), 16)
  expect_identical(sum(u$distance$observed), 120)
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  expect_invisible(plot(g))
  grDevices::dev.off()
  expect_true(file.size(file) > 0)
  no_nets <- ergm_simulate(flo, ~ edges, coef = -2, samples = 2, chains = 1, burnin = 10, seed = 1)
  expect_error(ergm_gof(flo, no_nets), "'simulated' holds no networks; simulate with networks = TRUE", fixed = TRUE)
  expect_error(ergm_gof(path, list(matrix(0, 3, 3))),
               "every network in 'simulated' must have 4 nodes; found 3", fixed = TRUE)
})

test_that("named coefficients are matched to the terms by label or name", {
  skip_without_routine("velto_ergm_simulate_cpu_")
  run <- function(coef) ergm_simulate(flo, ~ edges + gwesp(0.5), coef = coef, samples = 3, chains = 1,
                                      burnin = 50, interval = 5, seed = 4)
  plain <- run(c(-2.5, 0.4))
  for (coef in list(c(gwesp = 0.4, edges = -2.5), c(gwesp.fixed.0.5 = 0.4, edges = -2.5))) {
    named <- run(coef)
    expect_identical(named$coef, c(edges = -2.5, gwesp.fixed.0.5 = 0.4))
    expect_identical(named$stats, plain$stats)
  }
  expect_error(run(c(gwesp = 0.4, edge = -2.5)),
               "'coef' has the name 'edge', which matches no term; the names are 'edges', 'gwesp.fixed.0.5'",
               fixed = TRUE)
  expect_error(run(c(gwesp = 0.4)), "'coef' has no value for 'edges'", fixed = TRUE)
  # two terms of the same name must be told apart by their labels
  expect_error(ergm_simulate(flo, ~ gwesp(0.5) + gwesp(1), coef = c(gwesp = 1, gwesp = 2), samples = 1),
               "'coef' names 'gwesp', which several terms share; use their labels: 'gwesp.fixed.0.5', 'gwesp.fixed.1'",
               fixed = TRUE)
})

test_that("mutual needs a directed network, and one node has a goodness of fit", {
  expect_error(ergm_stats(flo, ~ edges + mutual),
               "the term mutual needs a directed network, but 'net' is undirected", fixed = TRUE)
  expect_identical(ergm_stats(flo, ~ edges + mutual, directed = TRUE), c(edges = 40, mutual = 20))
  skip_without_routine("velto_gof_distribution_")
  alone <- matrix(0L, 1, 1)
  g <- ergm_gof(alone, list(alone, alone))
  expect_identical(g$degree$observed, c(`0` = 1))
  expect_identical(sum(g$distance$simulated), 0)
})

test_that("the pseudo-likelihood warns when the fit is separated or does not converge", {
  # Two cliques: the match term predicts every tie, so its estimate is infinite.
  g <- rep(1:2, each = 5)
  cliques <- outer(g, g, "==") * 1L
  diag(cliques) <- 0L
  warnings <- character()
  fit <- withCallingHandlers(ergm_mple(cliques, ~ edges + nodematch("g"), nodes = list(g = g)),
                             warning = function(w) {
                               warnings <<- c(warnings, conditionMessage(w))
                               invokeRestart("muffleWarning")
                             })
  expect_true(any(grepl("separated .*nodematch.g", warnings)))
  expect_silent(ergm_mple(flo, ~ edges + gwesp(0.5)))
})

test_that("ergm_term_stats takes directedness from the network and refuses bad codes and flags", {
  expect_identical(ergm_term_stats(flo, codes = 0), 20)
  expect_identical(ergm_term_stats(flo, codes = 0, directed = TRUE), 40)
  cases <- list(
    list(list(codes = 2.7), "'codes' must be a vector of whole-number term codes"),
    list(list(codes = 0, directed = NA), "'directed' must be TRUE, FALSE or NULL"),
    list(list(codes = 0, directed = "yes"), "'directed' must be TRUE, FALSE or NULL"),
    list(list(codes = 5, params = NaN), "'params' must hold decays between 0 and 700 for codes 5 and 6"),
    list(list(codes = 5, params = 1e6), "'params' must hold decays between 0 and 700 for codes 5 and 6"))
  for (case in cases)
    expect_error(do.call(ergm_term_stats, c(list(flo), case[[1]])), case[[2]], fixed = TRUE)
})

test_that("simulation and goodness of fit take the new terms", {
  m <- directed_net()
  sim <- ergm_simulate(m, ~ edges + mutual + ttriple + gwidegree(0.5), coef = c(-1, 1, 0.1, 0.2),
                       samples = 5, chains = 2, burnin = 200, interval = 20, seed = 3, networks = TRUE)
  expect_identical(colnames(sim$stats), c("edges", "mutual", "ttriple", "gwideg.fixed.0.5"))
  expect_s3_class(ergm_gof(m, sim), "velto_gof")
})
