# Network arguments of the user-level functions: matrices, `network` and
# `igraph` objects, and the messages for bad input.
convert <- function(net, ...) velto:::network_matrix(net, ...)

star <- matrix(0L, 4, 4, dimnames = list(letters[1:4], letters[1:4]))
star[1, 2:4] <- 1L

test_that("matrices become integer matrices and row-major vectors", {
  logical_star <- star == 1
  expect_identical(convert(logical_star), star)
  expect_identical(convert(star * 1.0), star)
  expect_identical(velto:::row_major(star), as.integer(t(star)))
  expect_identical(velto:::row_major(star)[2:4], c(1L, 1L, 1L))  # row a first
})

test_that("network objects convert with their names and directedness", {
  skip_if_not_installed("network")
  net <- network::network(star, directed = TRUE)
  expect_identical(convert(net), star)
  expect_true(velto:::network_directed(net, convert(net)))
  sym <- star + t(star)
  undirected <- network::network(sym, directed = FALSE)
  expect_identical(unname(convert(undirected)), unname(sym))
  expect_false(velto:::network_directed(undirected, sym))
  network::set.vertex.attribute(undirected, "age", c(30, 40, 50, 60))
  expect_identical(velto:::node_attribute("age", undirected, 4), c(30, 40, 50, 60))
})

test_that("igraph objects convert with their names and directedness", {
  skip_if_not_installed("igraph")
  g <- igraph::graph_from_adjacency_matrix(star, mode = "directed")
  expect_identical(convert(g), star)
  expect_true(velto:::network_directed(g, star))
  u <- igraph::graph_from_adjacency_matrix(star + t(star), mode = "undirected")
  expect_identical(convert(u), star + t(star))
  expect_false(velto:::network_directed(u, star + t(star)))
  igraph::V(u)$age <- c(1, 2, 3, 4)
  expect_identical(velto:::node_attribute("age", u, 4), c(1, 2, 3, 4))
})

test_that("statistics agree across the three input forms", {
  skip_if_not_installed("network")
  skip_if_not_installed("igraph")
  data(florentine_marriage, package = "velto")
  f <- florentine_marriage
  formula <- ~ edges + gwesp(0.5) + gwdsp(0.5)
  expected <- ergm_stats(f, formula)
  expect_identical(ergm_stats(network::network(unclass(f) * 1, directed = FALSE), formula), expected)
  expect_identical(ergm_stats(igraph::graph_from_adjacency_matrix(unclass(f) * 1, mode = "undirected"),
                              formula), expected)
})

test_that("bad networks are refused with messages naming the argument", {
  cases <- list(
    list(matrix(0, 2, 3), "'net' must be a square adjacency matrix; it has 2 rows and 3 columns"),
    list(1:4, "'net' must be a square 0/1 adjacency matrix, a 'network' object or an 'igraph' object, not an integer vector of length 4"),
    list(data.frame(a = 1), "'net' must be a square 0/1 adjacency matrix, a 'network' object or an 'igraph' object, not an object of class 'data.frame'"),
    list(matrix("1", 2, 2), "'net' must be a numeric or logical adjacency matrix, not a 2 x 2 character matrix"),
    list(matrix(0, 0, 0), "'net' must have at least one node"),
    list(matrix(c(0, NA, 1, 0), 2), "'net' has 1 missing (NA) entries; it must contain only 0 and 1"),
    list(matrix(c(0, 2, 1, 0), 2), "'net' must contain only 0 and 1; found the value 2"),
    list(diag(2), "'net' has self-ties (a non-zero diagonal); the models here have none"))
  for (case in cases) expect_error(convert(case[[1]]), case[[2]], fixed = TRUE)
  expect_error(convert(1, "mask"), "'mask' must be", fixed = TRUE)
  expect_error(velto:::network_directed(star, star, directed = FALSE),
               "'net' is not symmetric, so it cannot be undirected; use directed = TRUE", fixed = TRUE)
})

test_that("node attributes are found or refused clearly", {
  net <- star
  attr(net, "x") <- c(1, 2, 3, 4)
  expect_identical(velto:::node_attribute("x", net, 4), c(1, 2, 3, 4))
  expect_identical(velto:::node_attribute("x", star, 4, nodes = data.frame(x = 4:1)), c(4, 3, 2, 1))
  expect_error(velto:::node_attribute("y", net, 4),
               "node attribute 'y' not found: give it in 'nodes' or as an attribute of 'net'", fixed = TRUE)
  expect_error(velto:::node_attribute("x", star, 4, nodes = list(x = 1:3)),
               "node attribute 'x' has 3 values but the network has 4 nodes", fixed = TRUE)
  expect_error(velto:::node_attribute("x", star, 4, nodes = list(x = c(1, NA, 2, 3))),
               "node attribute 'x' has missing or infinite values", fixed = TRUE)
})

test_that("thread counts honour the limits and seeds come from R's generator", {
  withr_env <- function(vars, code) {
    old <- Sys.getenv(names(vars), unset = NA, names = TRUE)
    do.call(Sys.setenv, as.list(vars))
    on.exit(for (k in names(vars)) if (is.na(old[[k]])) Sys.unsetenv(k) else do.call(Sys.setenv, as.list(old[k])))
    code
  }
  withr_env(c(OMP_THREAD_LIMIT = "1"), expect_identical(velto_threads(4), 1L))
  withr_env(c(`_R_CHECK_LIMIT_CORES_` = "TRUE", OMP_THREAD_LIMIT = ""), expect_identical(velto_threads(8), 2L))
  expect_error(velto_threads(0), "'threads' must be a whole number of at least 1", fixed = TRUE)
  set.seed(3); a <- draw_seed()
  set.seed(3); b <- draw_seed()
  expect_identical(a, b)
  expect_true(a == floor(a) && a >= 0 && a < 2^53)
  expect_identical(draw_seed(7), 7)
  expect_error(draw_seed(-1), "'seed' must be NULL or one whole number between 0 and 2^53", fixed = TRUE)
})
