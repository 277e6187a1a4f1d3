ergm_stats <- function(m, codes, params = rep(0, length(codes)), cov = double(),
                       directed = 0L, n = nrow(m), k = length(codes)) {
  call_routine("velto_ergm_stats_", row_major(m), as.integer(n), as.integer(k),
               as.integer(directed), as.integer(codes), as.double(params), cov)
}

triangle <- matrix(c(0, 1, 1, 1, 0, 1, 1, 1, 0), 3)
path <- matrix(c(0, 1, 0, 1, 0, 1, 0, 1, 0), 3)

test_that("shared-partner terms on the triangle, the path and the complete graph", {
  expect_identical(ergm_stats(triangle, c(5, 6)), c(3, 3))
  expect_identical(ergm_stats(path, c(5, 6)), c(0, 1))
  n <- 7
  alpha <- 0.4
  complete <- matrix(1, n, n) - diag(n)
  a <- as_float(alpha)  # the decay is narrowed to single precision
  gw <- exp(a) * n * (n - 1) / 2 * (1 - (1 - exp(-a))^(n - 2))
  expect_equal(ergm_stats(complete, c(0, 1, 5, 6), c(0, 0, alpha, alpha)),
               c(21, 21, gw, gw), tolerance = 1e-12)
})

test_that("ties and mutual pairs by directedness", {
  one <- matrix(0, 3, 3); one[1, 2] <- 1
  both <- one; both[2, 1] <- 1
  expect_identical(ergm_stats(one, 0:1, directed = 1), c(1, 0))
  expect_identical(ergm_stats(both, 0:1, directed = 1), c(2, 1))
  expect_identical(ergm_stats(both, 0:1, directed = 0), c(1, 1))
})

test_that("covariates are narrowed to single precision and ignored at the wrong length", {
  near <- c(1, 1 + 1e-12, 5)  # equal once narrowed
  expect_identical(ergm_stats(path, 3, cov = near), 1)
  expect_identical(ergm_stats(path, c(2, 3, 4), cov = c(1, 2)), c(0, 2, 0))
})

test_that("an NA in the adjacency vector is a tie", {
  adj <- c(0L, NA, NA, 0L)
  expect_identical(call_routine("velto_ergm_stats_", adj, 2L, 1L, 0L, 0L, 0, double()), 1)
})

test_that("native statuses and sizes become R errors", {
  cases <- list(
    list(codes = c(0, 9), msg = "velto_ergm_stats failed (status 5)"),
    list(codes = 5, directed = 1, msg = "velto_ergm_stats failed (status 5)"),
    list(codes = integer(), msg = "velto_ergm_stats failed (status 2)"),
    list(codes = rep(0, 9), msg = "velto_ergm_stats failed (status 2)"),
    list(codes = 0, n = -1, msg = "cannot create std::vector larger than max_size()"),
    list(codes = 0, k = -1, msg = "cannot create std::vector larger than max_size()"))
  for (case in cases) {
    args <- c(list(triangle), case[setdiff(names(case), "msg")])
    expect_error(do.call(ergm_stats, args), case$msg, fixed = TRUE)
  }
  expect_error(call_routine("velto_ergm_stats_", integer(), 0L, 1L, 0L, 0L, 0, double()),
               "velto_ergm_stats failed (status 1)", fixed = TRUE)
})

test_that("vectors shorter than the native code reads are refused before the call", {
  expect_error(call_routine("velto_ergm_stats_", c(0L, 1L, 1L), 2L, 1L, 0L, 0L, 0, double()),
               "'adj' has 3 elements but 4 (n*n) are needed", fixed = TRUE)
  expect_error(call_routine("velto_ergm_stats_", integer(), 3000L, 1L, 0L, 0L, 0, double()),
               "'adj' has 0 elements")
  expect_error(call_routine("velto_ergm_stats_", row_major(path), 3L, 2L, 0L, 0L, c(0, 0), double()),
               "'term_codes' has 1 elements but 2 (n_terms) are needed", fixed = TRUE)
  expect_error(call_routine("velto_ergm_stats_", row_major(path), 3L, 2L, 0L, c(0L, 1L), 0, double()),
               "'term_params' has 1 elements but 2 (n_terms) are needed", fixed = TRUE)
})

test_that("the user-level wrapper converts matrices row-major", {
  one <- matrix(0, 3, 3); one[1, 2] <- 1
  expect_identical(ergm_term_stats(one, c(0, 2), cov = c(10, 1, 0), directed = TRUE), c(1, 11))
  expect_error(ergm_term_stats(matrix(0, 2, 3), 0), "square")
  expect_error(ergm_term_stats(matrix(2, 2, 2), 0), "only 0 and 1")
})
