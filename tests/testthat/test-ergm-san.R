# Simulated annealing to target statistics, and fits to target statistics.

test_that("san() reaches exact targets of one-mode and two-mode networks", {
  skip_if_not_installed("network")
  skip_if_not_installed("igraph")
  data(florentine_marriage, package = "velto")
  formula <- ~ edges + triangle + kstar(2) + nodecov("wealth")
  targets <- ergm_stats(florentine_marriage, formula)
  empty <- florentine_marriage
  empty[] <- 0L
  g <- san(empty, formula, target.stats = targets, seed = 3)
  expect_equal(attr(g, "san")$distance, 0)
  expect_equal(ergm_stats(g, formula), targets)
  expect_identical(dim(g), dim(florentine_marriage))
  # The same call is reproducible, and the targets may be named.
  again <- san(empty ~ edges + triangle + kstar(2) + nodecov("wealth"), target.stats = rev(targets), seed = 3)
  expect_identical(unclass(again), unclass(g))

  set.seed(2)
  B <- matrix(rbinom(60, 1, 0.3), 10, 6)
  nodes <- data.frame(a = c(rep(c("x", "y"), 5), rep(c("p", "q", "r"), 2)))
  two <- ~ edges + b1star(2) + b2degree(1) + b1nodematch("a")
  goal <- unname(ergm_stats(matrix(rbinom(60, 1, 0.35), 10, 6), two, nodes = nodes))
  net <- network::network(B, bipartite = 10, directed = FALSE, matrix.type = "bipartite")
  network::set.vertex.attribute(net, "a", nodes$a)
  h <- san(net, two, target.stats = goal, seed = 1)
  expect_true(network::is.bipartite(h))
  expect_equal(unname(ergm_stats(h, two)), goal)
})

test_that("san() keeps fixed dyads and checks its arguments", {
  data(florentine_marriage, package = "velto")
  n <- nrow(florentine_marriage)
  free <- matrix(0L, n, n)
  free[1:6, 1:6] <- 1L
  diag(free) <- 0L
  g <- san(florentine_marriage, ~ edges, target.stats = 30, constraints = ~ fixallbut(free), seed = 1)
  outside <- free == 0
  expect_identical(unname(g[outside]), unname(florentine_marriage[outside]))
  expect_error(san(florentine_marriage, ~ edges + triangle, target.stats = 3), "2 finite numbers")
  expect_error(san(florentine_marriage, ~ edges), "needs 'target.stats'")
  expect_error(san(florentine_marriage, ~ edges + gwesp(0.5, fixed = FALSE), target.stats = c(3, 1)),
               "fixed decays")
  expect_error(san(florentine_marriage, ~ triangle, target.stats = 3, constraints = ~ edges), "fixallbut")
})

test_that("a fit to the target statistics of a network agrees with the fit to that network", {
  data(florentine_marriage, package = "velto")
  formula <- ~ edges + nodecov("wealth") + gwesp(0.5)
  direct <- ergm_fit(florentine_marriage, formula, seed = 1)
  empty <- florentine_marriage
  empty[] <- 0L
  targeted <- ergm_fit(empty, formula, target.stats = ergm_stats(florentine_marriage, formula), seed = 1)
  expect_true(targeted$converged)
  expect_equal(unname(targeted$observed), unname(direct$observed))
  se <- pmax(direct$std_errors, targeted$std_errors)
  expect_true(all(abs(coef(targeted) - coef(direct)) < 1.5 * se),
              info = paste(round(coef(targeted) - coef(direct), 3), collapse = " "))
})
