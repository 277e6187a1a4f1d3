# Multi-network actor-oriented simulation through its registered routine.

# Two directed networks on 5 actors: outdegree in both, network 1 drawn to
# the ties of network 0.
multi_args <- function(...) {
  n <- 5L
  net0 <- matrix(0L, n, n); net0[1, 2] <- 1L; net0[2, 3] <- 1L; net0[4, 1] <- 1L
  net1 <- matrix(0L, n, n); net1[3, 5] <- 1L
  off_diagonal <- row_major(1L - diag(n))
  args <- list(
    n_actors = n, n_effects = 3L, n_runs = 4L, n_networks = 2L, seed = 42,
    networks = c(row_major(net0), row_major(net1)),
    rates = c(2, 3), theta = c(-1, -1.5, 2),
    effect_code = c(0L, 0L, 33L), effect_kind = c(0L, 0L, 0L),
    effect_net = c(0L, 1L, 1L), effect_other_net = c(0L, 0L, 0L),
    effect_table = double(), effect_param = double(), effect_param2 = double(),
    effect_cov = double(),
    permitted = c(off_diagonal, off_diagonal), undirected = c(0L, 0L))
  modifyList(args, list(...))
}
run_multi <- function(...) do.call(call_routine, c(list("velto_simulate_multi_cpu_"), unname(multi_args(...))))

test_that("the routine is registered with 18 arguments", {
  info <- getDLLRegisteredRoutines("velto")$.Call
  expect_identical(info[["_velto_velto_simulate_multi_cpu_"]]$numParameters, 18L)
})

test_that("the result lists rate scores, scores, times, steps and final networks", {
  res <- run_multi()
  expect_identical(names(res), c("rscores", "scores", "ntim", "steps", "a_ends"))
  expect_identical(vapply(res, typeof, ""),
                   c(rscores = "double", scores = "double", ntim = "double",
                     steps = "integer", a_ends = "integer"))
  expect_identical(lengths(res, use.names = FALSE), c(2L * 4L, 3L * 4L, 4L, 4L, 25L * 2L * 4L))
  expect_true(all(vapply(res, function(v) is.null(attributes(v)), TRUE)))
  expect_true(all(res$ntim > 1))
  expect_true(all(res$a_ends %in% c(0L, 1L)))
  # Ministeps per network, recovered from the rate scores, add up to the steps.
  per_network <- (matrix(res$rscores, nrow = 2) + 5) * c(2, 3)
  expect_equal(colSums(per_network), res$steps, tolerance = 1e-5)
  expect_identical(res$rscores, as_float(res$rscores))
  expect_identical(res$scores, as_float(res$scores))
  diagonals <- c(outer(seq(1, 25, by = 6), 25L * (0:7), "+"))
  expect_true(all(res$a_ends[diagonals] == 0L))
})

test_that("results are identical for the same seed and any thread count", {
  before <- call_routine("velto_set_num_threads_", 1L)
  on.exit(call_routine("velto_set_num_threads_", before))
  one <- run_multi(n_runs = 5L)
  expect_identical(run_multi(n_runs = 5L), one)
  call_routine("velto_set_num_threads_", 2L)
  expect_identical(run_multi(n_runs = 5L), one)
  expect_false(identical(run_multi(n_runs = 5L, seed = 43), one))
  # A fractional seed is truncated toward zero.
  expect_identical(run_multi(n_runs = 5L, seed = 42.9), one)
})

test_that("empty optional vectors behave like vectors of zeros", {
  zeros <- run_multi(effect_table = double(3 * 6), effect_param = double(3),
                     effect_param2 = double(3), effect_cov = double(3 * 5))
  expect_identical(run_multi(), zeros)
})

test_that("a tie given as 2 or NA is a tie and comes back as 1 when never toggled", {
  args <- multi_args()
  nets <- args$networks
  nets[2] <- 2L          # tie 0 -> 1 of network 0
  nets[25 + 18] <- NA    # tie 3 -> 2 of network 1
  res <- run_multi(networks = nets, permitted = integer(50))
  expected <- rep(as.integer(nets != 0 | is.na(nets)), 4)
  expect_identical(res$a_ends, expected)
  expect_true(all(res$scores == 0))
})

test_that("native range failures are reported with their status", {
  msg <- "velto_saom_simulate_multi_cpu failed (status 2)"
  expect_error(run_multi(n_networks = 1L), msg, fixed = TRUE)
  expect_error(run_multi(n_runs = 0L), msg, fixed = TRUE)
  expect_error(run_multi(effect_net = c(0L, 2L, 1L)), msg, fixed = TRUE)
  expect_error(run_multi(effect_net = c(0L, -1L, 1L)), msg, fixed = TRUE)
  expect_error(run_multi(effect_other_net = c(0L, 0L, 2L)), msg, fixed = TRUE)
  expect_error(run_multi(n_effects = 25L, theta = double(25), effect_code = integer(25),
                         effect_kind = integer(25), effect_net = integer(25),
                         effect_other_net = integer(25)), msg, fixed = TRUE)
  expect_error(run_multi(n_runs = -1L), "cannot create std::vector larger than max_size()", fixed = TRUE)
})

test_that("vectors shorter than what is read and unusable seeds are R errors", {
  expect_error(run_multi(networks = integer(49)),
               "'networks' has 49 elements but 50 (networks*n*n) are needed", fixed = TRUE)
  expect_error(run_multi(permitted = integer(25)),
               "'permitted' has 25 elements but 50 (networks*n*n) are needed", fixed = TRUE)
  expect_error(run_multi(rates = 1),
               "'rates' has 1 elements but 2 (n_networks) are needed", fixed = TRUE)
  expect_error(run_multi(theta = c(1, 2)),
               "'theta' has 2 elements but 3 (n_effects) are needed", fixed = TRUE)
  expect_error(run_multi(effect_other_net = 0L),
               "'effect_other_net' has 1 elements but 3 (n_effects) are needed", fixed = TRUE)
  expect_error(run_multi(effect_table = double(17)),
               "'effect_table' has 17 elements but 18 (n_effects*(n+1)) are needed", fixed = TRUE)
  expect_error(run_multi(effect_cov = double(14)),
               "'effect_cov' has 14 elements but 15 (n_effects*n) are needed", fixed = TRUE)
  expect_error(run_multi(undirected = 0L),
               "'undirected' has 1 elements but 2 (n_networks) are needed", fixed = TRUE)
  expect_error(run_multi(seed = NaN), "seed must be a finite number", fixed = TRUE)
  expect_error(run_multi(seed = Inf), "seed must be a finite number", fixed = TRUE)
  expect_error(run_multi(networks = as.double(multi_args()$networks)),
               "Invalid input type, expected 'integer' actual 'double'", fixed = TRUE)
  expect_error(run_multi(n_networks = 2.5), "Expected single integer value", fixed = TRUE)
})

test_that("undirected networks stay symmetric", {
  sym <- matrix(0L, 5, 5); sym[1, 2] <- sym[2, 1] <- 1L; sym[3, 4] <- sym[4, 3] <- 1L
  res <- run_multi(networks = rep(row_major(sym), 2), undirected = c(1L, 1L),
                   rates = c(5, 5), theta = c(0, 0, 1), n_runs = 6L)
  nets <- array(res$a_ends, c(5, 5, 12))  # column-major: [j, i, network]
  for (k in 1:12) expect_identical(nets[, , k], t(nets[, , k]))
})
