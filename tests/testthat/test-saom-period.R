# Period simulation routine: result layout, reproducibility, conversions and
# the errors R sees.

period_args <- function(...) {
  n <- 6L
  net <- matrix(0L, n, n)
  net[1, 2] <- net[2, 3] <- net[3, 1] <- net[4, 5] <- net[5, 4] <- 1L
  args <- list(
    n_actors = n, n_effects = 2L, n_runs = 5L, seed = 42, network = row_major(net),
    rate = 3, theta = c(-1, 1.5), effect_code = c(0L, 1L), effect_kind = c(0L, 0L),
    effect_on_behavior = c(0L, 0L), effect_dyad_index = c(-1L, -1L),
    effect_cov = double(), effect_table = double(), stat_actor_values = double(),
    effect_param = double(), effect_param2 = double(), stat_skip = integer(),
    max_outdegree = 0L, conditional = 0L, target_distance = 0L, undirected = 0L,
    n_behavior_effects = 0L, behavior_rate = 0, behavior_theta = double(),
    behavior_code = integer(), behavior_start = integer(),
    behavior_distance_actors = integer(), behavior_min = 0L, behavior_max = 0L,
    behavior_center = 0, behavior_range = 1, behavior_sim_mean = 0, return_final_nets = 0L)
  modifyList(args, list(...))
}

simulate_period <- function(...) do.call(call_routine, c("velto_simulate_period_cpu_", unname(period_args(...))))

with_behaviour <- function(...) {
  simulate_period(n_behavior_effects = 2L, behavior_rate = 2, behavior_theta = c(0.3, -0.2),
                  behavior_code = c(0L, 1L), behavior_start = c(1L, 2L, 3L, 1L, 2L, 3L),
                  behavior_min = 1L, behavior_max = 3L, behavior_center = 2, ...)
}

test_that("the result list has the documented elements, lengths and types", {
  base <- c("stats", "scores", "ntim", "dist", "dist_stat", "steps")
  behaviour <- c("bscores", "bdist", "z_end")
  res <- simulate_period()
  expect_identical(names(res), base)
  expect_identical(names(simulate_period(return_final_nets = 1L)), c(base, "a_ends"))
  res_b <- with_behaviour(return_final_nets = 1L)
  expect_identical(names(res_b), c(base, behaviour, "a_ends"))
  expect_identical(names(with_behaviour()), c(base, behaviour))
  expect_identical(vapply(res_b, typeof, ""),
                   c(stats = "double", scores = "double", ntim = "double", dist = "integer",
                     dist_stat = "integer", steps = "integer", bscores = "double",
                     bdist = "integer", z_end = "integer", a_ends = "integer"))
  expect_identical(lengths(res_b, use.names = FALSE), c(10L, 15L, 5L, 5L, 5L, 5L, 15L, 5L, 30L, 180L))
  expect_null(attributes(res_b$a_ends))
  expect_identical(names(attributes(res_b)), "names")
  expect_true(all(res_b$z_end %in% 1:3))
  expect_true(all(res_b$a_ends %in% 0:1))
})

test_that("the same seed reproduces a call on any thread count; runs and seeds differ", {
  before <- call_routine("velto_set_num_threads_", 1L)
  on.exit(call_routine("velto_set_num_threads_", before))
  one <- with_behaviour(return_final_nets = 1L)
  expect_identical(with_behaviour(return_final_nets = 1L), one)
  call_routine("velto_set_num_threads_", 2L)
  expect_identical(with_behaviour(return_final_nets = 1L), one)
  expect_false(identical(one$scores[1:3], one$scores[4:6]))
  expect_false(identical(with_behaviour(seed = 43, return_final_nets = 1L), one))
})

test_that("seeds are truncated toward zero and keep their low bits above 2^63", {
  expect_identical(simulate_period(seed = 5.7), simulate_period(seed = 5))
  expect_false(identical(simulate_period(seed = 2^63 + 2^11), simulate_period(seed = 2^63)))
  expect_error(simulate_period(seed = NaN), "seed must be a finite number", fixed = TRUE)
  expect_error(simulate_period(seed = Inf), "seed must be a finite number", fixed = TRUE)
})

test_that("without moves the network comes back as given, any non-zero value a tie", {
  net <- c(0L, 2L, NA, 0L)
  res <- simulate_period(n_actors = 2L, network = net, rate = 0, return_final_nets = 1L)
  expect_identical(res$a_ends, rep(c(0L, 1L, 1L, 0L), 5))
  expect_identical(res$steps, rep(0L, 5))
  expect_identical(res$stats, rep(c(2, 2), 5))  # two ties, one reciprocated pair counted twice
})

test_that("conditional runs stop at the target distance", {
  res <- simulate_period(conditional = 1L, target_distance = 4L, n_runs = 8L)
  expect_identical(res$dist, rep(4L, 8))
  expect_identical(res$dist_stat, rep(4L, 8))
  expect_true(all(res$steps >= 4L))
})

test_that("parameters pass through single precision", {
  a <- simulate_period(theta = c(-1, 1.5), rate = 3)
  b <- simulate_period(theta = c(-1 + 1e-9, 1.5 + 1e-9), rate = 3 + 1e-9)
  expect_identical(a, b)
})

test_that("sizes and statuses become R errors", {
  status2 <- "velto_saom_simulate_period_cpu failed (status 2)"
  too_big <- "cannot create std::vector larger than max_size()"
  expect_error(simulate_period(n_runs = 0L), status2, fixed = TRUE)
  expect_error(simulate_period(n_actors = 0L), status2, fixed = TRUE)
  expect_error(simulate_period(n_actors = 8193L), status2, fixed = TRUE)
  expect_error(simulate_period(n_actors = .Machine$integer.max), status2, fixed = TRUE)  # (n + 31) / 32 in 64 bits
  expect_error(simulate_period(n_effects = 0L, theta = double(), effect_code = integer(),
                               effect_kind = integer(), effect_on_behavior = integer(),
                               effect_dyad_index = integer()), status2, fixed = TRUE)
  expect_error(simulate_period(effect_dyad_index = c(-1L, 1L)), status2, fixed = TRUE)
  expect_error(simulate_period(n_runs = -1L), too_big, fixed = TRUE)
  expect_error(simulate_period(n_effects = -1L), too_big, fixed = TRUE)
  expect_error(simulate_period(n_behavior_effects = -1L), too_big, fixed = TRUE)
  err <- tryCatch(simulate_period(n_runs = 0L), error = identity)
  expect_null(conditionCall(err))
})

test_that("vectors shorter than read are refused before the simulation", {
  cases <- list(
    list(args = list(network = 1:35), msg = "'network' has 35 elements but 36 (n*n) are needed"),
    list(args = list(theta = 1), msg = "'theta' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(effect_code = 0L), msg = "'effect_code' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(effect_kind = 0L), msg = "'effect_kind' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(effect_on_behavior = 0L),
         msg = "'effect_on_behavior' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(effect_dyad_index = -1L),
         msg = "'effect_dyad_index' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(effect_cov = rep(0, 11)),
         msg = "'effect_cov' has 11 elements but 12 (n_effects*n) are needed"),
    list(args = list(effect_table = rep(0, 13)),
         msg = "'effect_table' has 13 elements but 14 (n_effects*(n+1)) are needed"),
    list(args = list(stat_actor_values = 1), msg = "'stat_actor_values' has 1 elements but 6 (n) are needed"),
    list(args = list(effect_param = 1), msg = "'effect_param' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(effect_param2 = 1), msg = "'effect_param2' has 1 elements but 2 (n_effects) are needed"),
    list(args = list(stat_skip = 1L), msg = "'stat_skip' has 1 elements but 12 (n_effects*n) are needed"),
    list(args = list(n_behavior_effects = 1L, behavior_theta = double(), behavior_code = 0L),
         msg = "'behavior_theta' has 0 elements but 1 (n_behavior_effects) are needed"),
    list(args = list(n_behavior_effects = 1L, behavior_theta = 1, behavior_code = integer()),
         msg = "'behavior_code' has 0 elements but 1 (n_behavior_effects) are needed"),
    list(args = list(n_behavior_effects = 1L, behavior_theta = 1, behavior_code = 0L,
                     behavior_start = 1:5),
         msg = "'behavior_start' has 5 elements but 6 (n) are needed"),
    list(args = list(n_behavior_effects = 1L, behavior_theta = 1, behavior_code = 0L,
                     behavior_distance_actors = 1L),
         msg = "'behavior_distance_actors' has 1 elements but 6 (n) are needed"))
  for (case in cases) {
    expect_error(do.call(simulate_period, case$args), case$msg, fixed = TRUE)
  }
})

test_that("argument kinds are checked by the routine glue", {
  expect_error(simulate_period(network = as.double(period_args()$network)),
               "Invalid input type, expected 'integer' actual 'double'", fixed = TRUE)
  expect_error(simulate_period(theta = c(1L, 2L)),
               "Invalid input type, expected 'double' actual 'integer'", fixed = TRUE)
  expect_error(simulate_period(n_runs = 2.5), "Expected single integer value", fixed = TRUE)
  expect_error(simulate_period(seed = "1"), "Expected single double value", fixed = TRUE)
  info <- getDLLRegisteredRoutines("velto")$.Call
  expect_identical(info[["_velto_velto_simulate_period_cpu_"]]$numParameters, 33L)
})
