alaam_stats <- function(m, y, n = nrow(m)) {
  call_routine("velto_alaam_stats_", row_major(m), as.integer(y), as.integer(n))
}

gibbs <- function(m, y0 = integer(nrow(m)), directed = 0L, x_cov = double(), p = 0L,
                  density = 0, contagion = 0, beta = double(), chains = 3L, seed = 1,
                  sweeps = 2L, n = nrow(m), adj = row_major(m)) {
  call_routine("velto_alaam_gibbs_cpu_", adj, as.integer(n), as.integer(directed),
               as.integer(y0), as.double(x_cov), as.integer(p), as.double(density),
               as.double(contagion), as.double(beta), as.integer(chains), seed,
               as.integer(sweeps))
}

ring <- function(n) {
  m <- matrix(0L, n, n)
  for (i in seq_len(n)) m[i, i %% n + 1] <- m[i %% n + 1, i] <- 1L
  m
}

with_threads <- function(threads, code) {
  before <- call_routine("velto_set_num_threads_", as.integer(threads))
  on.exit(call_routine("velto_set_num_threads_", before))
  code
}

# Directed: 1 -> 2, 1 -> 3, 3 -> 1, 4 -> 3.
star <- matrix(0L, 4, 4)
star[1, 2] <- star[1, 3] <- star[3, 1] <- star[4, 3] <- 1L

test_that("exposure counts ties to and from adopters", {
  out <- alaam_stats(star, c(1, 0, 1, 1))
  expect_identical(names(out), c("con_out", "con_in"))
  expect_identical(out$con_out, c(1, 0, 1, 1))
  expect_identical(out$con_in, c(1, 1, 2, 0))
  expect_identical(alaam_stats(star, c(1, 1, 1, 1)),
                   list(con_out = as.double(rowSums(star)), con_in = as.double(colSums(star))))
  sym <- ring(5)
  out <- alaam_stats(sym, c(1, 0, 0, 1, 1))
  expect_identical(out$con_out, out$con_in)
  # Any non-zero value, NA included, is a tie or an adopter.
  expect_identical(call_routine("velto_alaam_stats_", c(0L, NA, 7L, 0L), c(-2L, NA), 2L),
                   list(con_out = c(1, 1), con_in = c(1, 1)))
  expect_identical(alaam_stats(matrix(1L, 1, 1), 1), list(con_out = 1, con_in = 1))
})

test_that("exposure errors", {
  expect_error(call_routine("velto_alaam_stats_", integer(), integer(), 0L),
               "velto_alaam_stats failed (status 2)", fixed = TRUE)
  expect_error(call_routine("velto_alaam_stats_", integer(), integer(), -1L),
               "cannot create std::vector larger than max_size()", fixed = TRUE)
  expect_error(call_routine("velto_alaam_stats_", integer(3), integer(2), 2L),
               "'adj' has 3 elements but 4 (n*n) are needed", fixed = TRUE)
  expect_error(call_routine("velto_alaam_stats_", integer(4), integer(1), 2L),
               "'y' has 1 elements but 2 (n) are needed", fixed = TRUE)
  expect_error(call_routine("velto_alaam_stats_", integer(4), integer(2), 65536L),
               "'adj' has 4 elements but 4294967296 (n*n) are needed", fixed = TRUE)
  expect_error(call_routine("velto_alaam_stats_", c(0, 1, 1, 0), integer(2), 2L),
               "Invalid input type, expected 'integer' actual 'double'", fixed = TRUE)
})

test_that("Gibbs results have their layout and zero sweeps return the start", {
  tri <- matrix(0L, 4, 4)
  tri[1, 2] <- tri[1, 3] <- tri[2, 3] <- tri[3, 4] <- 1L
  tri <- tri + t(tri)
  out <- gibbs(tri, y0 = c(1, 1, 1, 0), chains = 2L, sweeps = 0L)
  expect_identical(out, list(y_ends = c(1L, 1L, 1L, 0L, 1L, 1L, 1L, 0L), stats = c(3, 3, 3, 3)))
  out <- gibbs(tri, y0 = c(1, 1, 1, 0), directed = 1L, chains = 1L, sweeps = 0L)
  expect_identical(out$stats, c(3, 6))
  # A non-zero start value, NA included, is an adopter.
  expect_identical(gibbs(tri, y0 = c(NA, -1L, 0L, 0L), chains = 1L, sweeps = 0L)$y_ends,
                   c(1L, 1L, 0L, 0L))
  out <- gibbs(ring(10), chains = 4L)
  expect_length(out$y_ends, 40L)
  expect_length(out$stats, 8L)
  chains <- matrix(out$y_ends, 10)
  expect_identical(out$stats[c(1, 3, 5, 7)], as.double(colSums(chains)))
})

test_that("Gibbs output depends on the seed only, not on threads; chains differ", {
  m <- ring(60)
  run <- function(seed = 3, threads = 1L) {
    with_threads(threads, gibbs(m, density = -0.2, contagion = 0.5, chains = 5L, seed = seed,
                                sweeps = 3L))
  }
  one <- run()
  expect_identical(run(threads = 2L), one)
  expect_identical(run(), one)
  expect_identical(run(seed = 3.9), one)  # seeds are truncated toward zero
  chains <- matrix(one$y_ends, 60)
  expect_false(any(duplicated(t(chains))))
  expect_false(identical(run(seed = 3 + 2^32)$y_ends, one$y_ends))  # high word only
  expect_false(identical(run(seed = 2^63)$y_ends, run(seed = 2^63 + 2^32)$y_ends))
  expect_identical(run(seed = 0)$y_ends, run(seed = -0.5)$y_ends)
})

test_that("contagion 0 gives the logistic share; positive contagion raises it", {
  m <- ring(200)
  share <- function(...) mean(gibbs(m, chains = 60L, seed = 11, ...)$y_ends)
  # 12000 independent draws: standard error 0.0045, tolerance about 7 of them.
  expect_lt(abs(share(density = 0.7, sweeps = 2L) - 1 / (1 + exp(-0.7))), 0.03)
  expect_gt(share(density = -1, contagion = 1.5, sweeps = 30L),
            share(density = -1, sweeps = 30L) + 0.15)
})

test_that("covariates are read row-major by actor, beta per covariate", {
  m <- matrix(0L, 4, 4)
  x <- rbind(c(1, 0), c(0, 1), c(0, 0), c(1, 1))
  out <- gibbs(m, x_cov = as.vector(t(x)), p = 2L, beta = c(100, -300), density = -50,
               sweeps = 1L, chains = 1L)
  expect_identical(out$y_ends, c(1L, 0L, 0L, 0L))
  # p = 0: the covariate vectors are not read.
  expect_identical(gibbs(m, x_cov = 1:3, beta = 5, density = 50, sweeps = 1L, chains = 1L)$y_ends,
                   rep(1L, 4))
})

test_that("Gibbs errors: seeds, statuses, sizes and short vectors", {
  m <- ring(3)
  for (bad in list(NaN, NA_real_, Inf, -Inf)) {
    expect_error(gibbs(m, seed = bad), "seed must be a finite number", fixed = TRUE)
  }
  expect_error(gibbs(m, seed = 2^64), "seed must lie in [0, 2^64)", fixed = TRUE)
  cases <- list(
    list(args = list(n = 0L, adj = integer()), msg = "velto_alaam_gibbs_cpu failed (status 2)"),
    list(args = list(chains = 0L), msg = "velto_alaam_gibbs_cpu failed (status 2)"),
    list(args = list(sweeps = -1L), msg = "velto_alaam_gibbs_cpu failed (status 2)"),
    list(args = list(p = -1L), msg = "velto_alaam_gibbs_cpu failed (status 1)"),
    list(args = list(chains = -1L), msg = "cannot create std::vector larger than max_size()"),
    list(args = list(adj = integer(8)), msg = "'adj' has 8 elements but 9 (n*n) are needed"),
    list(args = list(y0 = c(1L, 0L)), msg = "'y0' has 2 elements but 3 (n) are needed"),
    list(args = list(p = 2L, x_cov = double(5), beta = c(1, 1)),
         msg = "'x_cov' has 5 elements but 6 (n*p) are needed"),
    list(args = list(p = 2L, x_cov = double(6), beta = 1),
         msg = "'beta' has 1 elements but 2 (p) are needed"))
  for (case in cases) {
    expect_error(do.call(gibbs, c(list(m), case$args)), case$msg, fixed = TRUE)
  }
  expect_error(gibbs(m, seed = 1L), NA)  # an integer seed is a double scalar
})
