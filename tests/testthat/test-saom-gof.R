# Goodness of fit, simulate() and plot() of fitted actor-oriented models.

data(coleman, package = "velto")

test_that("the triad census classifies every triad as sna does", {
  skip_if_not_installed("sna")
  census <- function(m) .Call(velto:::routine("velto_triad_census_"), as.integer(t(m)), nrow(m), 1L)
  # Each of the 64 ways of tying three nodes.
  for (code in 0:63) {
    bits <- as.integer(intToBits(code))[1:6]
    m <- matrix(0L, 3, 3)
    m[cbind(c(1, 2, 1, 3, 2, 3), c(2, 1, 3, 1, 3, 2))] <- bits
    expect_equal(census(m), as.vector(sna::triad.census(m)), info = paste("code", code))
  }
  set.seed(11)
  m <- matrix(rbinom(40 * 40, 1, 0.15), 40)
  m <- pmax(m, t(m) * rbinom(40 * 40, 1, 0.5))
  diag(m) <- 0
  expect_equal(census(m), as.vector(sna::triad.census(m)))
})

test_that("a model fitted to its own simulated data fits, a model without structure does not", {
  eff <- saom_effects(~ density + recip + transTrip, parameters = c(-2.6, 2.2, 0.45))
  spring <- saom_simulate(coleman$fall, eff, rate = 8, runs = 1, networks = TRUE, seed = 21, threads = 1)$networks[[1]]
  right <- suppressWarnings(saom_fit(list(coleman$fall, spring), saom_effects(~ density + recip + transTrip),
                                     n3 = 200, seed = 3, threads = 1))
  wrong <- suppressWarnings(saom_fit(list(coleman$fall, coleman$spring), saom_effects(~ density),
                                     n3 = 200, seed = 3, threads = 1))
  for (statistic in c("indegree", "triad")) {
    expect_gt(saom_gof(right, statistic, nsim = 300, seed = 5, threads = 1)$p.value, 0.05)
    expect_lt(saom_gof(wrong, statistic, nsim = 300, seed = 5, threads = 1)$p.value, 0.01)
  }
  g <- saom_gof(right, "outdegree", nsim = 50, seed = 2, threads = 1)
  expect_identical(g, saom_gof(right, "outdegree", nsim = 50, seed = 2, threads = 2))
  expect_identical(names(g$observed), as.character(0:8))
  expect_equal(unname(g$observed), vapply(0:8, function(k) sum(rowSums(spring) <= k), numeric(1)))
  # A user statistic: the number of ties and of mutual pairs.
  user <- saom_gof(right, function(net, z) c(ties = sum(net), mutual = sum(net * t(net)) / 2), nsim = 40,
                   seed = 1, threads = 1)
  expect_identical(user$observed, c(ties = sum(spring), mutual = sum(spring * t(spring)) / 2))
  expect_identical(dim(user$simulated), c(40L, 2L))
  expect_output(print(user), "Mahalanobis distance")
  # The networks of simulate() are those the goodness of fit reads.
  sims <- simulate(right, nsim = 3, seed = 9, threads = 1)
  expect_length(sims, 3)
  expect_identical(dimnames(sims[[1]][[1]]), dimnames(coleman$fall))
  expect_equal(vapply(sims, function(s) sum(s[[1]] != coleman$fall), numeric(1)),
               rep(sum(spring != coleman$fall), 3))  # conditional: the observed distance
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(right))
  expect_silent(plot(g))
  expect_error(saom_gof(right, "behaviour"), "the behaviour distribution needs a fit with a behaviour", fixed = TRUE)
  expect_error(saom_gof(right, "degree"), "'statistic' must be a function or one of \"indegree\"", fixed = TRUE)
  expect_error(saom_gof(list(), "triad"), "'fit' must be a saom_fit() result", fixed = TRUE)
})

test_that("simulated networks take the kind of the input", {
  m <- coleman$fall
  skip_if_not_installed("network")
  net <- velto:::as_input_kind(m, m, network::as.network(m), TRUE)
  expect_s3_class(net, "network")
  expect_equal(network::as.sociomatrix(net), m, ignore_attr = TRUE)
  skip_if_not_installed("igraph")
  g <- velto:::as_input_kind(m, m, igraph::graph_from_adjacency_matrix(m), TRUE)
  expect_s3_class(g, "igraph")
  expect_equal(unname(as.matrix(igraph::as_adjacency_matrix(g, sparse = FALSE))), unname(m))
})

test_that("goodness-of-fit p-values spread over (0, 1) when the model generated the data, not when it is wrong", {
  truth <- saom_effects(~ density + recip + transTrip, parameters = c(-2.6, 2.2, 0.45))
  p <- t(vapply(1:5, function(replication) {
    spring <- saom_simulate(coleman$fall, truth, rate = 8, runs = 1, networks = TRUE, seed = 100 + replication,
                            threads = 1)$networks[[1]]
    waves <- list(coleman$fall, spring)
    right <- suppressWarnings(saom_fit(waves, saom_effects(~ density + recip + transTrip), n3 = 100,
                                       seed = replication, threads = 1, progress = FALSE))
    wrong <- suppressWarnings(saom_fit(waves, saom_effects(~ density), n3 = 100, seed = replication,
                                       threads = 1, progress = FALSE))
    c(right = saom_gof(right, "triad", nsim = 100, seed = replication, threads = 1)$p.value,
      wrong = saom_gof(wrong, "triad", nsim = 100, seed = replication, threads = 1)$p.value)
  }, numeric(2)))
  # the fit matches the transitive triplets, so the triad census fits a little better than chance:
  # the p-values lean high (0.41 to 1 with these seeds) but spread, and never come near 0
  expect_true(all(p[, "right"] > 0.05 & p[, "right"] <= 1))
  expect_gt(max(p[, "right"]) - min(p[, "right"]), 0.3)  # spread, not stuck at one value
  expect_true(all(p[, "wrong"] < 0.02))
})
