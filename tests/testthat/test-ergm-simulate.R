# ERGM simulation routines: plain, with a reference network and masked.

simulate <- function(adj, codes, theta, params = rep(0, length(codes)), cov = double(),
                     directed = 0L, chains = 2L, seed = 7, burnin = 100L, interval = 10L,
                     samples = 5L, nets = 0L, n = sqrt(length(adj)), k = length(codes)) {
  call_routine("velto_ergm_simulate_cpu_", as.integer(adj), as.integer(n), as.integer(k),
               as.integer(directed), as.double(theta), as.integer(codes), as.double(params),
               cov, as.integer(chains), seed, as.integer(burnin), as.integer(interval),
               as.integer(samples), as.integer(nets))
}

tsim <- function(adj, ref, codes, theta, init, params = rep(0, length(codes)), directed = 1L,
                 chains = 2L, seed = 7, burnin = 100L, interval = 10L, samples = 5L,
                 nets = 0L, n = sqrt(length(adj)), k = length(codes)) {
  call_routine("velto_ergm_tsim_cpu_", as.integer(adj), as.integer(ref), as.integer(n),
               as.integer(k), as.integer(directed), as.double(theta), as.integer(codes),
               as.double(params), double(), as.double(init), as.integer(chains), seed,
               as.integer(burnin), as.integer(interval), as.integer(samples), as.integer(nets))
}

masked <- function(adj, mask, codes, theta, params = rep(0, length(codes)), directed = 0L,
                   chains = 2L, seed = 7, burnin = 100L, interval = 10L, samples = 5L,
                   nets = 0L, n = sqrt(length(adj)), k = length(codes)) {
  call_routine("velto_ergm_sim_masked_cpu_", as.integer(adj), as.integer(mask), as.integer(n),
               as.integer(k), as.integer(directed), as.double(theta), as.integer(codes),
               as.double(params), double(), as.integer(chains), seed, as.integer(burnin),
               as.integer(interval), as.integer(samples), as.integer(nets))
}

ring <- function(n) {
  m <- matrix(0L, n, n)
  for (i in seq_len(n)) m[i, i %% n + 1] <- m[i %% n + 1, i] <- 1L
  row_major(m)
}

test_that("simulation routines are registered with their arities", {
  info <- getDLLRegisteredRoutines("velto")$.Call
  arity <- vapply(info, function(r) r$numParameters, integer(1))
  expected <- c("_velto_velto_ergm_sim_masked_cpu_" = 15L,
                "_velto_velto_ergm_simulate_cpu_" = 14L,
                "_velto_velto_ergm_tsim_cpu_" = 16L)
  expect_equal(arity[names(expected)], expected)
})

test_that("statistics alone or with the final networks", {
  adj <- ring(8)
  stats <- simulate(adj, c(0, 5), c(-1, 0.3), c(0, 0.5), samples = 4L)
  expect_type(stats, "double")
  expect_null(attributes(stats))
  expect_length(stats, 2 * 4 * 2)
  both <- simulate(adj, c(0, 5), c(-1, 0.3), c(0, 0.5), samples = 4L, nets = 1L)
  expect_named(both, c("stats", "nets"))
  expect_identical(both$stats, stats)
  expect_type(both$nets, "integer")
  expect_length(both$nets, 2 * 64)
  expect_true(all(both$nets %in% 0:1))
  for (chain in 0:1) {
    net <- both$nets[chain * 64 + 1:64]
    last <- both$stats[(chain * 4 + 3) * 2 + 1:2]
    expect_equal(last, call_routine("velto_ergm_stats_", net, 8L, 2L, 0L, c(0L, 5L), c(0, 0.5),
                                    double()), tolerance = 1e-9)
  }
})

test_that("results repeat for a seed and do not depend on the thread count", {
  adj <- ring(12)
  run <- function() simulate(adj, c(0, 2, 6), c(-1, 0.2, 0.1), c(0, 0, 0.4),
                             cov = as.double(1:12), chains = 5L, nets = 1L)
  before <- call_routine("velto_set_num_threads_", 1L)
  on.exit(call_routine("velto_set_num_threads_", before))
  one <- run()
  call_routine("velto_set_num_threads_", 2L)
  expect_identical(run(), one)
  expect_identical(run(), one)
  expect_false(identical(simulate(adj, 0, -1, seed = 8), simulate(adj, 0, -1, seed = 7)))
})

test_that("a covariate of another length counts as zero", {
  adj <- ring(6)
  zero <- simulate(adj, c(0, 2, 4), c(-1, 0.5, 0.5), cov = rep(0, 6))
  expect_identical(simulate(adj, c(0, 2, 4), c(-1, 0.5, 0.5), cov = double()), zero)
  expect_identical(simulate(adj, c(0, 2, 4), c(-1, 0.5, 0.5), cov = c(1, 2)), zero)
})

test_that("supplied statistics are trusted and reference terms follow the reference", {
  n <- 6
  adj <- integer(n * n)
  ref <- row_major(1L - diag(n))
  exact <- tsim(adj, ref, c(0, 7, 8), c(0, 0, 0), c(0, 0, 0), burnin = 500L, nets = 1L)
  offset <- tsim(adj, ref, c(0, 7, 8), c(0, 0, 0), c(10, 20, 30), burnin = 500L, nets = 1L)
  expect_identical(offset$stats - rep(c(10, 20, 30), 10), exact$stats)
  ties <- exact$stats[seq(1, 30, 3)]
  expect_identical(exact$stats[seq(2, 30, 3)], ties)  # every tie is in the complete reference
  expect_identical(exact$stats[seq(3, 30, 3)], ties)
})

test_that("a mask freezes the dyads it excludes", {
  n <- 8
  adj <- ring(n)
  none <- masked(adj, integer(n * n), c(0, 5), c(-1, 0.5), c(0, 0.5), nets = 1L)
  init <- call_routine("velto_ergm_stats_", adj, 8L, 2L, 0L, c(0L, 5L), c(0, 0.5), double())
  expect_identical(none$stats, rep(init, 10))
  expect_identical(none$nets, rep(adj, 2))
  lower_rows <- matrix(0L, n, n)
  lower_rows[5:8, ] <- 1L
  some <- masked(adj, row_major(lower_rows), 0, 0, burnin = 2000L, nets = 1L)
  frozen <- matrix(adj, n, byrow = TRUE)
  for (chain in 0:1) {
    net <- matrix(some$nets[chain * 64 + 1:64], n, byrow = TRUE)
    expect_identical(net[1:4, 1:4], frozen[1:4, 1:4])
    expect_identical(net, t(net))
  }
  expect_false(identical(some$nets, rep(adj, 2)))
})

test_that("native statuses raise the routine's message", {
  adj <- ring(4)
  expect_error(simulate(adj, 7, 1), "^velto_ergm_tnt_sample_cpu failed \\(status 5\\)$")
  expect_error(simulate(adj, 0, 1, samples = 0L), "^velto_ergm_tnt_sample_cpu failed \\(status 2\\)$")
  expect_error(tsim(adj, adj, rep(0, 9), rep(1, 9), rep(0, 9)),
               "^velto_ergm_tnt_sample_cpu failed \\(status 2\\)$")
  expect_error(masked(adj, adj, 0, 1, chains = 0L),
               "^velto_ergm_tnt_sample_cpu \\(masked\\) failed \\(status 2\\)$")
  expect_error(masked(adj, adj, 7, 1), "^velto_ergm_tnt_sample_cpu \\(masked\\) failed \\(status 5\\)$")
})

test_that("short vectors and unusable seeds are refused before sampling", {
  adj <- ring(4)
  expect_error(simulate(adj[-1], 0, 1, n = 4),
               "'adj' has 15 elements but 16 (n*n) are needed", fixed = TRUE)
  expect_error(simulate(adj, c(0, 1), 1),
               "'theta' has 1 elements but 2 (n_terms) are needed", fixed = TRUE)
  expect_error(simulate(adj, 0, c(1, 1), k = 2),
               "'term_codes' has 1 elements but 2 (n_terms) are needed", fixed = TRUE)
  expect_error(simulate(adj, c(0, 5), c(1, 1), params = 0),
               "'term_params' has 1 elements but 2 (n_terms) are needed", fixed = TRUE)
  expect_error(tsim(adj, adj[1:4], 0, 1, 0),
               "'ref_net' has 4 elements but 16 (n*n) are needed", fixed = TRUE)
  expect_error(tsim(adj, adj, c(0, 7), c(1, 1), 0),
               "'init_stats' has 1 elements but 2 (n_terms) are needed", fixed = TRUE)
  expect_error(masked(adj, integer(), 0, 1),
               "'mask' has 0 elements but 16 (n*n) are needed", fixed = TRUE)
  for (seed in c(NaN, Inf, -Inf, NA)) {
    expect_error(simulate(adj, 0, 1, seed = seed), "seed must be a finite number", fixed = TRUE)
  }
  expect_error(simulate(adj, 0, 1, chains = -1L), "negative length vectors are not allowed", fixed = TRUE)
  expect_error(simulate(adj, 0, 1, k = -1),
               "cannot create std::vector larger than max_size()", fixed = TRUE)
})

test_that("an undirected run of an asymmetric matrix follows its lower triangle in both triangles", {
  n <- 8L
  lower <- matrix(0L, n, n)
  lower[lower.tri(lower)] <- rep(c(1L, 0L, 0L), length.out = sum(lower.tri(lower)))
  symmetric <- lower + t(lower)
  asymmetric <- lower
  asymmetric[upper.tri(asymmetric)] <- 1L  # ties above the diagonal that the lower triangle lacks
  # With the engine's row-major layout, entry i*n+j (i > j) is the lower triangle.
  run <- function(m, sampler) {
    if (sampler == "plain") simulate(row_major(m), c(0, 6), c(-1, 0.2), params = c(0, 0.5), nets = 1L,
                                     samples = 3L, burnin = 50L)
    else masked(row_major(m), row_major(matrix(1L, n, n)), c(0, 6), c(-1, 0.2), params = c(0, 0.5),
                nets = 1L, samples = 3L, burnin = 50L)
  }
  for (sampler in c("plain", "masked")) {
    from_asymmetric <- run(asymmetric, sampler)
    expect_identical(from_asymmetric, run(symmetric, sampler))
    nets <- array(from_asymmetric$nets, c(n, n, 2))
    for (c in 1:2) expect_identical(nets[, , c], t(nets[, , c]))
  }
})
