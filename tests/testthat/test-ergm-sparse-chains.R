# Edge-list chains: continued chains on the threads, and dyad constraints
# kept as pair lists or block tables instead of an n x n mask.

skip_without_routine("velto_sparse_sample_starts_")

test_that("continued edge-list chains run together and equal one chain at a time, for 1 and 2 threads", {
  f <- sparse_fixture(n = 50, ties = 80)
  model <- with_sparse(TRUE, ergm_model(velto_edgelist(f$edges, 50, nodes = f$nodes),
                                        ~ edges + nodematch("grade") + gwesp(0.5) + triangle, edges = TRUE))
  expect_true(is_edge_model(model))
  coef <- c(-3, 0.5, 0.3, 0.1)
  starts <- simulate_sparse_stats(model, coef, 1, 3, 3000, 1, seed = 4, networks = TRUE)$networks
  expect_false(identical(starts[[1]], starts[[2]]))
  run <- function(threads) simulate_sparse_stats(model, coef, 20, 3, 500, 50, seed = 9, threads = threads,
                                                 networks = TRUE, starts = starts)
  one <- run(1)
  expect_identical(run(2), one)
  for (c in 1:3) {
    alone <- model
    alone$edges$edges <- starts[[c]]
    single <- simulate_sparse_stats(alone, coef, 20, 1, 500, 50, seed = 9, networks = TRUE, first_chain = c - 1L)
    rows <- (c - 1) * 20 + 1:20
    expect_identical(one$stats[rows, , drop = FALSE], single$stats, label = paste("chain", c))
    expect_identical(one$networks[[c]], single$networks[[1]], label = paste("chain", c))
  }
  # Each chain starts from its own network: the first sample differs.
  expect_false(identical(one$stats[1, ], one$stats[21, ]))
})

test_that("constraints on edge lists give the chains of the dense mask, for 1 and 2 threads", {
  f <- sparse_fixture(n = 45, ties = 70)
  el <- f$edges
  non_ties <- which(f$m == 0 & upper.tri(f$m), arr.ind = TRUE)
  free <- rbind(el[seq(1, nrow(el), 3), ], non_ties[seq(1, nrow(non_ties), 7), ])
  cases <- list(
    fixallbut = ~ fixallbut(free),
    fixedas_present = ~ fixedas(present = el[1:20, ]),
    fixedas_both = ~ fixedas(present = el[5:30, ], absent = non_ties[1:200, ]),
    blocks_all = ~ blocks("grade"),
    blocks_cells = ~ blocks("grade", levels2 = c(1, 4)),
    blocks_levels = ~ blocks("sex", levels = "F", levels2 = TRUE))
  formula <- ~ edges + nodematch("grade") + gwesp(0.5) + kstar(2)
  sim <- function(sparse, constraints, threads = 1)
    with_sparse(sparse, ergm_simulate(velto_edgelist(el, 45, names = f$names, nodes = f$nodes), formula,
                                      coef = c(-2.5, 0.4, 0.2, -0.05), samples = 30, chains = 2, burnin = 2000,
                                      interval = 100, networks = TRUE, seed = 17, threads = threads,
                                      constraints = constraints))
  for (name in names(cases)) {
    constraints <- cases[[name]]
    environment(constraints) <- environment()
    dense <- sim(FALSE, constraints)
    sparse <- sim(TRUE, constraints)
    expect_identical(sparse$stats, dense$stats, label = name)
    expect_identical(sparse$networks, dense$networks, label = name)
    expect_true(sparse$masked, label = name)
    expect_identical(sim(TRUE, constraints, threads = 2)$stats, sparse$stats, label = name)
    expect_gt(stats::sd(sparse$stats[, "edges"]), 0, label = name)
  }
  # The fixed ties stay in every final network.
  kept <- sim(TRUE, cases$fixedas_present)$networks
  for (g in kept) expect_true(all(paste(el[1:20, 1], el[1:20, 2]) %in% paste(g$edges[, 1], g$edges[, 2])))
})

test_that("constraints that fix every dyad, or dyads the network contradicts, are handled on edge lists", {
  f <- sparse_fixture(n = 30, ties = 40)
  net <- velto_edgelist(f$edges, 30, nodes = f$nodes)
  every_cell <- ~ blocks("grade", levels2 = 1:6)
  constant <- with_sparse(TRUE, ergm_simulate(net, ~ edges + triangle, coef = c(-1, 0.1), samples = 5,
                                              chains = 1, burnin = 100, interval = 10, seed = 1,
                                              constraints = every_cell))
  expect_true(all(constant$stats[, "edges"] == nrow(f$edges)))
  non_tie <- which(f$m == 0 & upper.tri(f$m), arr.ind = TRUE)[1:2, ]
  expect_error(with_sparse(TRUE, ergm_simulate(net, ~ edges, coef = -1, samples = 2, seed = 1,
                                               constraints = ~ fixedas(present = non_tie))),
               "every 'present' dyad must be a tie", fixed = TRUE)
  expect_error(with_sparse(TRUE, ergm_simulate(net, ~ edges, coef = -1, samples = 2, seed = 1,
                                               constraints = ~ fixallbut(cbind(1:3, c(2, 3, 99))))),
               "fixallbut()'s 'free' must list dyads as node indices (1 to 30) or node names", fixed = TRUE)
})
