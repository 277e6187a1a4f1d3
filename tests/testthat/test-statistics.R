# Pseudo-likelihood rows, goodness-of-fit distributions, behaviour, typed
# and cross-network statistics through their registered routines.

mple <- function(m, n = nrow(m)) call_routine("velto_ergm_mple_", row_major(m), as.integer(n))
gof <- function(nets, n, kind, thresholds, n_nets = length(nets) %/% (n * n),
                k = length(thresholds)) {
  call_routine("velto_gof_distribution_", as.integer(nets), as.integer(n), as.integer(n_nets),
               as.integer(kind), as.integer(thresholds), as.integer(k))
}
path3 <- matrix(0, 3, 3); path3[1, 2] <- 1; path3[2, 3] <- 1  # 0 -> 1 -> 2

test_that("pseudo-likelihood rows are returned row-major with their shape", {
  one <- matrix(0, 2, 2); one[1, 2] <- 1
  expect_identical(mple(one), list(X = c(1, 0, 0, 1, 1, 0), y = c(1L, 0L), nrow = 2L, ncol = 3L))
  X <- matrix(mple(path3)$X, ncol = 3, byrow = TRUE)
  expect_identical(X[, 3], c(0, 1, 0, 0, 0, 0))  # only the row (0, 2) closes a two-path
  triangle <- matrix(1, 3, 3) - diag(3)
  expect_identical(mple(triangle)$X, rep(c(1, 1, 3), 6))
  expect_identical(call_routine("velto_ergm_mple_", c(0L, NA, 0L, 0L), 2L)$y, c(1L, 0L))
})

test_that("pseudo-likelihood failures", {
  cases <- list(
    list(adj = integer(), n = 0L, msg = "velto_ergm_mple_stats failed (status 1)"),
    list(adj = integer(), n = 4L, msg = "velto_ergm_mple_stats failed (status 1)"),
    list(adj = 0L, n = 1L, msg = "velto_ergm_mple_stats failed (status 2)"),
    list(adj = 0L, n = -2L, msg = "velto_ergm_mple_stats failed (status 2)"),
    list(adj = 0L, n = NA_integer_, msg = "cannot create std::vector larger than max_size()"),
    list(adj = c(0L, 1L, 0L), n = 2L, msg = "'adj' has 3 elements but 4 (n*n) are needed"),
    # Checked before the design buffers (10.8 GB for n = 30000) are allocated.
    list(adj = integer(), n = 30000L, msg = "velto_ergm_mple_stats failed (status 1)"),
    list(adj = 0L, n = 30000L, msg = "'adj' has 1 elements but 900000000 (n*n) are needed"),
    list(adj = 0L, n = 70000L, msg = "velto_ergm_mple_stats failed (status 2)"),
    # n(n - 1) rows must fit the integer "nrow".
    list(adj = 0L, n = 46342L, msg = "n = 46342 gives 2147534622 design rows, more than an R integer can count"))
  for (case in cases) {
    expect_error(call_routine("velto_ergm_mple_", case$adj, case$n), case$msg, fixed = TRUE)
  }
})

test_that("degree and geodesic distributions of a stacked directed path", {
  two <- rep(row_major(path3), 2)
  expect_identical(gof(two, 3, 2, c(1, 2)), rep(c(2, 3, 3), 2))
  expect_identical(gof(two, 3, 2, c(2, 1)), rep(c(3, 2, 3), 2))
  expect_identical(gof(two, 3, 2, 0), rep(c(0, 6), 2))
  expect_identical(gof(two, 3, 0, c(0, 1)), c(1, 3, 1, 3))
  expect_identical(gof(two, 3, 1, c(0, 1)), c(1, 3, 1, 3))
})

test_that("negative thresholds count no pair and huge ones count like n - 1", {
  adj <- row_major(path3)
  expect_identical(gof(adj, 3, 2, c(-1, 2)), c(0, 3, 3))
  expect_identical(gof(adj, 3, 2, c(.Machine$integer.max, 1e9, 2)), c(3, 3, 3, 3))
})

test_that("goodness-of-fit failures", {
  adj <- row_major(path3)
  expect_error(gof(adj, 3, 3, 1), "velto_gof_distribution failed (status 5)", fixed = TRUE)
  expect_error(gof(adj, 3, -1, 1), "velto_gof_distribution failed (status 5)", fixed = TRUE)
  expect_error(gof(integer(), 3, 0, 1, n_nets = 1), "velto_gof_distribution failed (status 1)",
               fixed = TRUE)
  expect_error(gof(adj, 3, 0, integer()), "velto_gof_distribution failed (status 1)", fixed = TRUE)
  expect_error(gof(adj, 3, 0, 1, n_nets = 2), "'nets' has 9 elements but 18 (n*n*n_nets) are needed",
               fixed = TRUE)
  expect_error(gof(adj, 1048576L, 0, 1, n_nets = 8388608L), "'nets' has 9 elements but ")
  expect_error(gof(adj, 3, 0, 1, k = 2), "'thresholds' has 1 elements but 2 (n_thresholds) are needed",
               fixed = TRUE)
})

behavior <- function(values, n, codes, adj, present = rep(1L, n), center = 0, range = 1,
                     sim_mean = 0, n_vectors = length(values) %/% n, k = length(codes)) {
  call_routine("velto_behavior_stats_", as.integer(values), as.integer(n), as.integer(n_vectors),
               as.integer(k), as.integer(codes), as.integer(adj), as.integer(present),
               center, range, sim_mean)
}

test_that("behaviour statistics, one row per behaviour vector", {
  # 0 -> 1, 0 -> 2, 1 -> 0, 2 -> 1; actor 2 absent; z = (1, 3, 0), then (0, 0, 0).
  adj <- c(0L, 1L, 1L, 1L, 0L, 0L, 0L, 1L, 0L)
  out <- behavior(c(2, 4, 7, 1, 1, 1), 3, c(0, 1, 2, 3, 4, 5, -1), adj, c(1, 1, 0),
                  center = 1, range = 4, sim_mean = 0.25)
  expect_identical(out, c(4, 10, 4.5, 0.5, 0.5, 0, 0,
                          0, 0, 0, 1.5, 1.5, 0, 0))
  expect_identical(behavior(c(1, 2, 5), 3, 0:4, integer(9)), c(8, 30, 0, 0, 0))
})

test_that("behaviour statistics failures", {
  adj <- integer(4)
  expect_error(behavior(1:2, 2, 0, adj, n_vectors = 0), "velto_behavior_stats failed (status 1)",
               fixed = TRUE)
  expect_error(behavior(1:2, 2, 0, integer()), "velto_behavior_stats failed (status 1)", fixed = TRUE)
  expect_error(behavior(integer(), 0, 0, integer(), integer(), n_vectors = 1),
               "velto_behavior_stats failed (status 1)", fixed = TRUE)
  expect_error(behavior(1:2, 2, 0, adj, present = 1L),
               "'present' has 1 elements but 2 (n) are needed", fixed = TRUE)
  expect_error(behavior(1:3, 2, 0, adj, n_vectors = 2),
               "'behavior' has 3 elements but 4 (n_vectors*n) are needed", fixed = TRUE)
  expect_error(behavior(1:2, 2, 0:1, adj, k = 3),
               "'stat_codes' has 2 elements but 3 (n_stats) are needed", fixed = TRUE)
  expect_error(behavior(1:2, 2, 0, 1:3), "'adjacency' has 3 elements but 4 (n*n) are needed",
               fixed = TRUE)
})

typed <- function(stack, mode, prev, masks = list(), weights = c(0.5, 2.5, -1, 4), n = 2L,
                  n_stack = length(stack) %/% 4L) {
  mask <- function(name) as.integer(if (is.null(masks[[name]])) integer() else masks[[name]])
  call_routine("velto_typed_stats_", as.integer(stack), n, as.integer(n_stack), as.integer(mode),
               weights, as.integer(prev), mask("form_mask"), mask("form_forced"),
               mask("diss_mask"), mask("diss_forced"), mask("form_exclude"), mask("diss_exclude"))
}

test_that("typed statistics: formation, dissolution and the masks of the mode", {
  prev <- c(0, 1, 0, 0)
  stack <- c(0, 1, 0, 0, 1, 0, 1, 0)  # prev itself, then (0,1) dropped, (0,0) and (1,0) formed
  expect_identical(typed(stack, 1, prev), c(0, -0.5))
  expect_identical(typed(stack, 0, prev), typed(stack, 2, prev))
  expect_identical(typed(stack, 0, prev), c(0, -2.5))
  expect_identical(typed(stack, 0, prev, list(diss_forced = c(0, 1, 0, 0))), c(0, 0))
  expect_identical(typed(stack, 1, prev, list(form_mask = c(1, 1, 0, 1))), c(0, 0.5))
  expect_identical(typed(stack, 1, prev, list(form_exclude = c(1, 0, 0, 0))), c(0, -1))
})

test_that("typed statistics failures", {
  expect_error(typed(integer(), 1, c(0, 1, 0, 0), n_stack = 1L), "velto_typed_stats failed (status 1)",
               fixed = TRUE)
  expect_error(typed(integer(4), 1, integer()), "velto_typed_stats failed (status 1)", fixed = TRUE)
  expect_error(typed(integer(4), 1, integer(4), list(diss_mask = 1:3)),
               "'diss_mask' has 3 elements but 4 (n*n) are needed", fixed = TRUE)
  expect_error(typed(integer(4), 1, integer(4), weights = c(1, 1)),
               "'weights' has 2 elements but 4 (n*n) are needed", fixed = TRUE)
  expect_error(typed(integer(4), 1, integer(4), n = 1048576L, n_stack = 8388608L),
               "'stack' has 4 elements but ")
  expect_error(typed(integer(4), 1, integer(4), n_stack = 2L),
               "'stack' has 4 elements but 8 (n*n*n_stack) are needed", fixed = TRUE)
})

cross <- function(stack, other, code, param = 0, n = 3L, n_stack = length(stack) %/% (n * n)) {
  call_routine("velto_cross_stats_", as.integer(stack), as.integer(other), as.integer(n),
               as.integer(n_stack), as.integer(code), param)
}

test_that("cross-network statistics of a stack against a second network", {
  o <- c(0, 1, 0, 1, 0, 1, 0, 0, 0)  # 0 <-> 1, 1 -> 2
  expect_identical(cross(c(o, o), o, 33), c(3, 3))
  expect_identical(cross(o, o, 34), 2)
  expect_identical(cross(o, o, 35), 2)
  expect_identical(vapply(33:37, function(code) cross(o, integer(9), code, 2), 0), rep(0, 5))
  self <- c(1, 0, 0, 0, 0, 0, 0, 0, 0)
  star <- c(0, 1, 1, 0, 0, 0, 0, 0, 0)  # node 0 has out-degree 2 in the other network
  expect_identical(cross(self, star, 36, 1.999), 2)
  expect_identical(cross(self, star, 36, 2), sqrt(2))
  # X: 0 -> 2, 1 -> 2; mixed two-paths 0 -> 1 -> 2 and 1 -> 0 -> 2.
  expect_identical(cross(c(0, 0, 1, 0, 0, 1, 0, 0, 0), o, 37), 2)
})

test_that("cross-network statistics failures", {
  o <- integer(9)
  expect_error(cross(o, o, 38), "velto_cross_stats failed (status 5)", fixed = TRUE)
  expect_error(cross(o, o, 32), "velto_cross_stats failed (status 5)", fixed = TRUE)
  expect_error(cross(o, o, 33, n_stack = 0), "velto_cross_stats failed (status 1)", fixed = TRUE)
  expect_error(cross(o, integer(), 33), "velto_cross_stats failed (status 1)", fixed = TRUE)
  expect_error(cross(o, o, 33, n = 1048576L, n_stack = 8388608L), "'stack' has 9 elements but ")
  expect_error(cross(o, 1:8, 33), "'other' has 8 elements but 9 (n*n) are needed", fixed = TRUE)
})
