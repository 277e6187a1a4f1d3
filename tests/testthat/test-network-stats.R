# Descriptive statistics of the actor-oriented network effects through
# their registered routine.

net_stats <- function(m, codes, param = double(), param2 = double(), cov = double(),
                      skip = integer(), on_behavior = integer(), actor_values = double(),
                      int_a = integer(), int_b = integer(), table = double(), undirected = 0L,
                      n = nrow(m), k = length(codes), adj = row_major(m)) {
  call_routine("velto_network_stats_", adj, as.integer(n), as.integer(k), as.integer(codes),
               param, param2, cov, skip, on_behavior, actor_values, int_a, int_b, table,
               undirected)
}

edges <- function(n, from, to, symmetric = FALSE) {
  m <- matrix(0L, n, n)
  m[cbind(from, to) + 1L] <- 1L
  if (symmetric) m[cbind(to, from) + 1L] <- 1L
  m
}

cycle <- edges(3, c(0, 1, 2), c(1, 2, 0))
triple <- edges(3, c(0, 1, 0), c(1, 2, 2))

test_that("hand-counted graphs", {
  expect_identical(net_stats(cycle, c(0, 1, 2, 3, 23)), c(3, 0, 0, 1, 0))
  expect_identical(net_stats(triple, c(2, 5, 3)), c(1, 1, 0))
  expect_identical(net_stats(cycle, 0:3), c(3, 0, 0, 1))  # a compact sequence of codes
  triangle <- edges(3, c(0, 1, 0), c(1, 2, 2), symmetric = TRUE)
  expect_identical(net_stats(triangle, c(0, 1, 23, 2), undirected = 1), c(3, 6, 1, 6))
  star <- edges(4, c(0, 0, 0), c(1, 2, 3))
  expect_identical(net_stats(star, c(18, 18), param = c(1, 5)), c(1, 3))
})

test_that("shared-partner statistics equal matrix-product counts, rows read row-major", {
  set.seed(4)
  n <- 40
  y <- matrix(rbinom(n * n, 1, 0.1), n, n)
  diag(y) <- 0L
  w <- runif(n + 1)
  tp <- y %*% y
  osp <- y %*% t(y)
  isp <- t(y) %*% y
  off <- row(y) != col(y)
  tied <- y == 1
  expected <- c(sum(tp[tied]), sum(w[tp[tied] + 1]), sum(w[osp[tied] + 1]),
                sum(w[isp[tied] + 1]), sum(w[t(tp)[tied] + 1]), sum(w[tp[off] + 1]),
                sum(w[osp[off] + 1]))
  codes <- c(2, 24, 26, 27, 28, 29, 30)
  out <- net_stats(y, codes, table = rep(w, length(codes)))
  expect_equal(out, expected, tolerance = 1e-12)
  expect_identical(net_stats(y, 0), as.numeric(sum(y)))
  expect_identical(net_stats(y, 4), sum(colSums(y)^2))
})

test_that("covariates, skipped actors and the behaviour flag", {
  m <- edges(4, c(0, 1, 2, 3), c(1, 2, 0, 0))
  codes <- c(13, 20, 10, 11, 21, 25, 12)
  k <- length(codes)
  # Without values every tie matches and is half higher.
  expect_identical(net_stats(m, codes, param = rep(0.5, k), param2 = rep(0.25, k)),
                   c(4, 2, 0, 0, 0, 0, 3))
  skip <- rep(c(1L, 0L, 0L, 0L), k)  # actor 0 skipped everywhere
  expect_identical(net_stats(m, codes, param = rep(0.5, k), param2 = rep(0.25, k), skip = skip),
                   c(1, 2, 0, 0, 0, 0, 0.75))
  # Row e of effect_cov is statistic e's covariate; the flag switches to actor_values.
  cov <- c(1, 2, 3, 4, 1, 2, 3, 4)
  expect_identical(net_stats(m, c(10, 10), cov = cov), c(10, 10))
  expect_identical(net_stats(m, c(10, 10), cov = cov, on_behavior = c(0L, 1L),
                             actor_values = c(0, 0, 0, 1)), c(10, 1))
})

test_that("skip flags and ties are any non-zero value, NA included", {
  adj <- row_major(cycle)
  adj[adj == 1L] <- c(NA, 5L, -1L)
  expect_identical(net_stats(cycle, 0, adj = adj), 3)
  m <- edges(2, 0, 1)
  expect_identical(net_stats(m, 13, skip = c(NA, 0L)), 0)
  expect_identical(net_stats(m, 13, skip = c(0L, 0L)), 1)
})

test_that("extra degree terms", {
  m <- edges(4, c(0, 1, 1, 2, 3), c(1, 2, 3, 1, 0))
  expect_identical(net_stats(m, c(8, 8, 8), param = c(0, 1, 0.5), int_a = c(1L, 0L, 2L, 0L)),
                   c(3, 7, 10))
  expect_identical(net_stats(m, c(14, 14, 14), param = c(0, 1, 0.5), int_b = c(0L, 3L, 0L, 0L)),
                   c(6, 7, 13))
})

test_that("unlisted codes give 0", {
  expect_identical(net_stats(cycle, c(22, 32, 99, -1)), c(0, 0, 0, 0))
})

test_that("native statuses become R errors", {
  msg <- "velto_network_stats failed (status 1)"
  expect_error(net_stats(cycle, integer(), k = 0), msg, fixed = TRUE)
  expect_error(net_stats(cycle, 0, k = -1), msg, fixed = TRUE)
  expect_error(net_stats(cycle, 0, n = 0, adj = integer()), msg, fixed = TRUE)
  expect_error(net_stats(cycle, 0, n = NA_integer_), msg, fixed = TRUE)
})

test_that("vectors shorter than the native code reads are refused", {
  cases <- list(
    list(args = list(adj = 1:8), msg = "'adj' has 8 elements but 9 (n_actors*n_actors) are needed"),
    list(args = list(codes = 0, k = 2), msg = "'effect_code' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(param = 1), msg = "'effect_param' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(param2 = 1), msg = "'effect_param2' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(cov = 1:5 + 0), msg = "'effect_cov' has 5 elements but 6 (n_effects*n_actors) are needed"),
    list(args = list(skip = 1:5), msg = "'stat_skip' has 5 elements but 6 (n_effects*n_actors) are needed"),
    list(args = list(on_behavior = 1L), msg = "'effect_on_behavior' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(actor_values = c(1, 2)), msg = "'stat_actor_values' has 2 elements but 3 (n_actors) are needed"),
    list(args = list(int_a = 1L), msg = "'stat_int_a' has 1 elements but 3 (n_actors) are needed"),
    list(args = list(int_b = 1L), msg = "'stat_int_b' has 1 elements but 3 (n_actors) are needed"),
    list(args = list(codes = c(0, 24)), msg = "'effect_table' has 0 elements but 8 (n_effects*(n_actors+1)) are needed"),
    list(args = list(codes = c(30, 0), table = 1:7 + 0), msg = "'effect_table' has 7 elements but 8 (n_effects*(n_actors+1)) are needed"))
  for (case in cases) {
    args <- modifyList(list(m = cycle, codes = c(0, 1)), case$args)
    expect_error(do.call(net_stats, args), case$msg, fixed = TRUE)
  }
  # A table is not needed when no code reads it, and longer vectors are fine.
  expect_identical(net_stats(cycle, c(0, 1), table = 1), c(3, 0))
  expect_identical(net_stats(cycle, 0, param = c(1, 2, 3), int_a = 1:10), 3)
})

test_that("arguments of the wrong kind are refused", {
  expect_error(net_stats(cycle, 0, param = 1L),
               "Invalid input type, expected 'double' actual 'integer'", fixed = TRUE)
  expect_error(net_stats(cycle, 0, skip = c(0, 0, 0)),
               "Invalid input type, expected 'integer' actual 'double'", fixed = TRUE)
  expect_error(net_stats(cycle, 0, undirected = 0.5), "Expected single integer value", fixed = TRUE)
})
