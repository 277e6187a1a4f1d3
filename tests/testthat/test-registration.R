test_that("routines are registered in table order with their arities, added ones after", {
  info <- getDLLRegisteredRoutines("velto")$.Call
  arity <- vapply(info, function(r) r$numParameters, integer(1))
  expected <- c(
    "_velto_velto_abi_version_" = 0L,
    "_velto_velto_alaam_gibbs_cpu_" = 12L,
    "_velto_velto_alaam_stats_" = 3L,
    "_velto_velto_behavior_stats_" = 10L,
    "_velto_velto_cross_stats_" = 6L,
    "_velto_velto_ergm_mple_" = 2L,
    "_velto_velto_ergm_sim_masked_cpu_" = 15L,
    "_velto_velto_ergm_simulate_cpu_" = 14L,
    "_velto_velto_ergm_stats_" = 7L,
    "_velto_velto_ergm_tsim_cpu_" = 16L,
    "_velto_velto_gof_distribution_" = 6L,
    "_velto_velto_has_cuda_" = 0L,
    "_velto_velto_network_stats_" = 14L,
    "_velto_velto_set_num_threads_" = 1L,
    "_velto_velto_simulate_multi_cpu_" = 18L,
    "_velto_velto_simulate_period_cpu_" = 33L,
    "_velto_velto_typed_stats_" = 12L)
  expect_identical(arity[seq_along(expected)], expected)
  added <- c(
    "_velto_velto_behavior_stats_cov_" = 11L,
    "_velto_velto_saom_effect_catalogue_" = 0L,
    "_velto_velto_simulate_period_ext_" = 34L,
    "_velto_velto_model_stats_" = 7L,
    "_velto_velto_model_rows_" = 8L,
    "_velto_velto_model_sample_" = 15L,
    "_velto_velto_set_progress_reporter_" = 1L,
    "_velto_velto_alaam_gibbs_sample_cpu_" = 14L,
    "_velto_velto_ergm_simulate_block_cpu_" = 15L,
    "_velto_velto_ergm_tsim_block_cpu_" = 17L,
    "_velto_velto_ergm_sim_masked_block_cpu_" = 16L,
    "_velto_velto_alaam_gibbs_block_cpu_" = 13L,
    "_velto_velto_alaam_gibbs_sample_block_cpu_" = 15L,
    "_velto_velto_simulate_period_block_cpu_" = 35L,
    "_velto_velto_simulate_multi_block_cpu_" = 19L,
    "_velto_velto_model_sample_block_" = 16L,
    "_velto_velto_saom_fit_prepare_" = 2L,
    "_velto_velto_saom_fit_simulate_" = 4L,
    "_velto_velto_saom_fit_gather_" = 3L,
    "_velto_velto_ergm_simulate_starts_" = 16L,
    "_velto_velto_model_sample_starts_" = 17L,
    "_velto_velto_alaam_network_" = 2L,
    "_velto_velto_alaam_gibbs_sample_net_" = 14L,
    "_velto_velto_saom_kind_stats_" = 11L,
    "_velto_velto_model_sample_moves_" = 18L,
    "_velto_velto_alaam_model_stats_" = 6L,
    "_velto_velto_alaam_model_sample_" = 13L,
    "_velto_velto_alaam_exchange_" = 15L,
    "_velto_velto_sparse_stats_" = 7L,
    "_velto_velto_sparse_sample_" = 15L,
    "_velto_velto_sparse_check_" = 5L,
    "_velto_velto_sparse_rows_" = 9L,
    "_velto_velto_triad_census_" = 3L,
    "_velto_velto_model_san_" = 13L,
    "_velto_velto_sparse_unique_rows_" = 7L,
    "_velto_velto_sparse_distances_" = 6L,
    "_velto_velto_simulate_multi_stats_" = 20L,
    "_velto_velto_alaam_exposure_edges_" = 5L,
    "_velto_velto_alaam_gibbs_edges_" = 14L,
    "_velto_velto_alaam_gibbs_sample_edges_" = 16L,
    "_velto_velto_behavior_stats_edges_" = 12L,
    "_velto_velto_cross_stats_edges_" = 8L,
    "_velto_velto_sparse_sample_starts_" = 19L,
    "_velto_velto_sparse_unique_rows_masked_" = 8L,
    "_velto_velto_saom_kind_stats_masked_" = 12L)
  expect_identical(arity[-seq_along(expected)], added)
})

test_that("routines are reachable only through their registered symbols", {
  expect_error(.Call("_velto_velto_abi_version_", PACKAGE = "velto"))
  expect_error(.Call(routine("velto_abi_version_"), 1L), "Incorrect number of arguments (1), expecting 0", fixed = TRUE)
  expect_error(.Call(routine("velto_ergm_stats_"), 1L, 1L), "Incorrect number of arguments (2), expecting 7", fixed = TRUE)
})

test_that("identity and thread routines", {
  expect_identical(call_routine("velto_abi_version_"), 1L)
  expect_identical(call_routine("velto_has_cuda_"), 0L)
  before <- call_routine("velto_set_num_threads_", 2L)
  on.exit(call_routine("velto_set_num_threads_", before))
  expect_identical(call_routine("velto_set_num_threads_", 0L), 2L)
  expect_identical(call_routine("velto_set_num_threads_", -3L), 1L)
  expect_identical(call_routine("velto_set_num_threads_", 1L), 1L)
})

test_that("argument kinds are converted or refused with exact messages", {
  adj <- c(0L, 1L, 1L, 0L)
  stats <- function(adj = c(0L, 1L, 1L, 0L), n = 2L, k = 1L, directed = 0L,
                    codes = 0L, params = 0, cov = double()) {
    call_routine("velto_ergm_stats_", adj, n, k, directed, codes, params, cov)
  }
  expect_identical(stats(n = 2), 1)  # a whole double is an int scalar
  expect_error(stats(adj = as.double(adj)),
               "Invalid input type, expected 'integer' actual 'double'", fixed = TRUE)
  expect_error(stats(codes = TRUE),
               "Invalid input type, expected 'integer' actual 'logical'", fixed = TRUE)
  expect_error(stats(params = 0L),
               "Invalid input type, expected 'double' actual 'integer'", fixed = TRUE)
  for (bad in list(2.5, TRUE, FALSE, c(1L, 2L), "2", 3e9, -3e9, Inf, NaN, integer())) {
    expect_error(stats(n = bad), "^Expected single integer value$")
  }
})

test_that("errors are shown without a call", {
  err <- tryCatch(call_routine("velto_ergm_stats_", c(0L, 1L, 1L, 0L), 2L, 1L, 0L, 9L, 0, double()),
                  error = identity)
  expect_identical(conditionMessage(err), "velto_ergm_stats failed (status 5)")
  expect_null(conditionCall(err))
})
