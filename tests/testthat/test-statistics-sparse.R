# Behaviour, typed and cross-network statistics of networks read as tie
# lists equal those of the dense matrices.

test_that("behaviour, typed and cross statistics agree for every input kind", {
  for (directed in c(FALSE, TRUE)) {
    fixtures <- lapply(1:3, function(seed) sparse_fixture(n = 40, ties = 90, seed = seed, directed = directed))
    kinds <- lapply(fixtures, representations)
    set.seed(4)
    values <- rbind(sample(1:4, 40, TRUE), sample(1:4, 40, TRUE))
    present <- rep(c(1L, 1L, 1L, 0L), 10)
    age <- rnorm(40)
    compute <- function(net, later, earlier) {
      cross <- vapply(names(velto:::saom_cross_effects()), function(s) cross_stats(list(a = net, b = later), earlier, s),
                      numeric(2))
      list(behaviour = behaviour_stats(net, values),
           behaviour_cov = behaviour_stats(net, values, c("avAlt", "totSim", "effFrom", "indeg"), center = 2,
                                           present = present, covariates = list(age = age)),
           formation = typed_stats(list(a = net, b = later), earlier, "formation"),
           dissolution = typed_stats(net, earlier, "dissolution", weights = 0.3),
           cross = cross)
    }
    reference <- compute(fixtures[[1]]$m, fixtures[[2]]$m, fixtures[[3]]$m)
    for (kind in setdiff(names(kinds[[1]]), "matrix")) {
      label <- paste(kind, if (directed) "directed" else "undirected")
      expect_identical(compute(kinds[[1]][[kind]], kinds[[2]][[kind]], kinds[[3]][[kind]]), reference, label = label)
      # A dense matrix beside a tie list takes the tie-list path too.
      expect_identical(compute(kinds[[1]][[kind]], fixtures[[2]]$m, fixtures[[3]]$m), reference, label = label)
    }
  }
})

test_that("masks and dyad weights keep the dense path, and the results hold for them", {
  f <- sparse_fixture(n = 20, ties = 30, seed = 1)
  g <- sparse_fixture(n = 20, ties = 30, seed = 2)
  el <- velto_edgelist(f$edges, 20, names = f$names)
  w <- matrix(seq_len(400) / 400, 20, 20)
  expect_identical(typed_stats(el, g$m, weights = w), typed_stats(f$m, g$m, weights = w))
  mask <- matrix(rbinom(400, 1, 0.5), 20, 20)
  expect_identical(typed_stats(el, g$m, "dissolution", mask = mask), typed_stats(f$m, g$m, "dissolution", mask = mask))
})

test_that("the mean similarity from sorted values equals the one over all pairs", {
  set.seed(3)
  for (n in c(2049, 3000)) {
    v <- sample(0:6, n, TRUE)
    pairs <- (sum(1 - abs(outer(v, v, "-")) / 6) - n) / (n * (n - 1))
    expect_equal(velto:::mean_similarity(v, 6), pairs, tolerance = 1e-12)
  }
})

test_that("behaviour and cross statistics on a 100,000-node edge list equal plain counts", {
  set.seed(8)
  n <- 100000
  a <- sample(n, 220000, TRUE)
  b <- sample(n, 220000, TRUE)
  keep <- a != b & !duplicated((a - 1) * n + b)
  e <- cbind(a[keep], b[keep])[1:200000, ]
  net <- velto_edgelist(e, n, directed = TRUE)
  v <- sample(1:5, n, TRUE)
  z <- v - 3
  out_degree <- tabulate(e[, 1], n)
  in_degree <- tabulate(e[, 2], n)
  alter_sum <- numeric(n)
  sums <- rowsum(z[e[, 2]], e[, 1])
  alter_sum[as.integer(rownames(sums))] <- sums[, 1]
  got <- behaviour_stats(net, v, c("linear", "outdeg", "indeg", "totAlt"), center = 3, range = 4, sim_mean = 0.5)
  expect_equal(unname(got[1, ]), c(sum(z), sum(z * out_degree), sum(z * in_degree), sum(z * alter_sum)),
               tolerance = 1e-12)
  # Reciprocated ties of the network against its own transpose, and ties shared with a second network.
  reverse <- velto_edgelist(e[, 2:1], n, directed = TRUE)
  key <- (e[, 1] - 1) * n + e[, 2]
  expect_identical(cross_stats(net, reverse, "crprodRecip"), as.double(nrow(e)))
  expect_identical(cross_stats(net, reverse, "crprod"), as.double(sum(((e[, 2] - 1) * n + e[, 1]) %in% key)))
})
