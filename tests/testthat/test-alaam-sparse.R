# ALAAMs on networks read as tie lists: every input kind gives the results of
# the dense matrix, the tie-list engine draws what the byte-matrix engine
# draws, and counts on a 100,000-node network equal plain counts.

alaam_kinds <- function(f) {
  kinds <- representations(f)
  kinds$table <- NULL  # no node names; read like the edge list
  kinds
}

test_that("every ALAAM function gives the dense matrix's results for every input kind", {
  for (directed in c(FALSE, TRUE)) {
    f <- sparse_fixture(n = 30, ties = 70, seed = 5, directed = directed)
    set.seed(6)
    y <- rbinom(30, 1, 0.45)
    x <- cbind(age = round(rnorm(30), 2))
    y_na <- replace(y, c(4, 17), NA)
    effects <- if (directed) ~ density + contagion + recip_contagion + sender + alterX(age) else
      ~ density + contagion + indirect + closed_contagion + activity + egoXalterX(age)
    k <- length(attr(stats::terms(effects), "term.labels"))
    na_effects <- ~ density + contagion + egoX(age)
    bayes_effects <- ~ density + contagion
    run <- function(net) {
      fit <- suppressWarnings(alaam_fit(net, y, covariates = x, phase3 = 200, seed = 3, progress = FALSE))
      fit_na <- suppressWarnings(alaam_fit(net, y_na, covariates = x, effects = na_effects,
                                           phase3 = 200, seed = 4, progress = FALSE))
      sim <- function(threads) alaam_simulate(net, -0.5, 0.3, coef = 0.2, covariates = x, start = y, chains = 4,
                                             sweeps = 5, seed = 1, threads = threads)
      list(exposure = alaam_exposure(net, y),
           stats = alaam_stats(net, y, effects, covariates = x, change = TRUE),
           sim = sim(1), sim2 = sim(2),
           sim_effects = alaam_simulate(net, effects = effects, coef = c(-1, 0.2, rep(0.05, k - 2)), covariates = x,
                                        chains = 3, sweeps = 4, seed = 2),
           fit = fit, fit_na = fit_na, gof = alaam_gof(fit, simulations = 20, seed = 5),
           gof_na = alaam_gof(fit_na, simulations = 10, seed = 6), simulated = simulate(fit, nsim = 3, seed = 7),
           bayes = alaam_bayes(net, y, bayes_effects, chains = 2, iterations = 30, warmup = 20, seed = 8))
    }
    reference <- run(f$m)
    expect_identical(reference$sim2$outcomes, reference$sim$outcomes)
    expect_identical(reference$sim2$stats, reference$sim$stats)
    for (kind in setdiff(names(alaam_kinds(f)), "matrix"))
      expect_identical(run(alaam_kinds(f)[[kind]]), reference, label = paste(kind, if (directed) "directed"))
  }
})

test_that("the tie-list engine draws what the byte-matrix engine draws, on lists and on bit rows", {
  # 30 nodes with 200 ties index as bit rows, 300 nodes with 400 ties as lists.
  cases <- expand.grid(size = c("dense", "sparse"), directed = c(FALSE, TRUE), stringsAsFactors = FALSE)
  for (r in seq_len(nrow(cases))) {
    dense <- cases$size[r] == "dense"
    f <- sparse_fixture(n = if (dense) 30 else 300, ties = if (dense) 200 else 400, seed = r,
                        directed = cases$directed[r])
    n <- nrow(f$m)
    g <- velto:::alaam_network(f$m)
    y <- rbinom(n, 1, 0.4)
    adj <- velto:::row_major(f$m)
    call <- function(name, ...) .Call(velto:::routine(name), ...)
    bytes <- call("velto_alaam_stats_", adj, y, n)
    expect_identical(call("velto_alaam_exposure_edges_", g$tails, g$heads, n, as.integer(g$directed), y), bytes)
    x <- runif(n)
    rest <- list(n, as.integer(g$directed), y, x, 1L, -0.4, 0.25, 0.5, 3L, 99)
    expect_identical(
      do.call(call, c(list("velto_alaam_gibbs_edges_", g$tails, g$heads), rest, list(6L, 0L))),
      do.call(call, c(list("velto_alaam_gibbs_block_cpu_", adj), rest, list(6L, 0L))), label = paste("gibbs", r))
    starts <- c(y, 1L - y, y)
    rest[[3]] <- starts
    expect_identical(
      do.call(call, c(list("velto_alaam_gibbs_sample_edges_", g$tails, g$heads), rest, list(2L, 3L, 4L, 0L))),
      do.call(call, c(list("velto_alaam_gibbs_sample_cpu_", adj), rest, list(2L, 3L, 4L))),
      label = paste("recording sampler", r))
  }
})

test_that("tie lists with bad actors, mismatched lengths or repeats are refused or read once", {
  call <- function(...) .Call(velto:::routine("velto_alaam_exposure_edges_"), ...)
  y <- c(1L, 1L, 0L, 1L)
  expect_error(call(c(0L, 1L), c(1L, 4L), 4L, 0L, y), "velto_alaam_exposure_edges failed (status 2)", fixed = TRUE)
  expect_error(call(c(0L, NA), c(1L, 2L), 4L, 0L, y), "status 2")
  expect_error(call(c(0L, 1L), 1L, 4L, 0L, y), "'tails' has 2 elements but 'heads' has 1")
  expect_error(call(integer(), integer(), 0L, 0L, integer()), "status 2")
  # A repeated tie, a tie given both ways and a self-tie count as the single tie 0-1.
  once <- call(0L, 1L, 4L, 0L, y)
  expect_identical(call(c(0L, 1L, 0L, 2L), c(1L, 0L, 1L, 2L), 4L, 0L, y), once)
  expect_identical(once$con_out, c(1, 1, 0, 0))
  expect_identical(call(integer(), integer(), 4L, 1L, y), list(con_out = double(4), con_in = double(4)))
})

test_that("counts on a 100,000-node network equal plain counts from the edge list", {
  set.seed(21)
  n <- 100000
  random_ties <- function(count, directed) {
    a <- sample(n, count * 1.1, TRUE)
    b <- sample(n, count * 1.1, TRUE)
    keep <- a != b
    e <- cbind(a[keep], b[keep])
    if (!directed) e <- cbind(pmin(e[, 1], e[, 2]), pmax(e[, 1], e[, 2]))
    e <- e[!duplicated((e[, 1] - 1) * n + e[, 2]), ][seq_len(count), ]
    storage.mode(e) <- "integer"
    e
  }
  y <- rbinom(n, 1, 0.3)
  x <- round(runif(n), 2)
  for (directed in c(FALSE, TRUE)) {
    e <- random_ties(200000, directed)
    net <- velto_edgelist(e, n, directed = directed)
    t <- e[, 1]
    h <- e[, 2]
    out_adopters <- tabulate(t[y[h] == 1], n)
    in_adopters <- tabulate(h[y[t] == 1], n)
    exposure <- alaam_exposure(net, y)
    expect_identical(exposure$out, as.double(if (directed) out_adopters else out_adopters + in_adopters))
    expect_identical(exposure$`in`, as.double(if (directed) in_adopters else out_adopters + in_adopters))
    out_degree <- tabulate(t, n)
    in_degree <- tabulate(h, n)
    alter_sum <- vapply(split(x[c(h, if (!directed) t)], factor(c(t, if (!directed) h), levels = seq_len(n))),
                        sum, numeric(1))
    if (!directed) {
      degree <- out_degree + in_degree
      a <- out_adopters + in_adopters
      adopters <- which(y == 1)
      sub <- igraph::induced_subgraph(igraph::graph_from_edgelist(e, directed = FALSE), adopters)
      plain <- c(density = sum(y), contagion = sum(y[t] * y[h]), activity = sum(y * degree),
                 indirect = sum(choose(a, 2)), closed_contagion = length(igraph::triangles(sub)) / 3,
                 alterX.x = sum(y * alter_sum))
      got <- alaam_stats(net, y, ~ density + contagion + activity + indirect + closed_contagion + alterX(x),
                         covariates = cbind(x = x))
    } else {
      mutual <- (as.double(h) - 1) * n + t
      reciprocated <- mutual %in% ((as.double(t) - 1) * n + h)
      plain <- c(density = sum(y), contagion = sum(y[t] * y[h]), sender = sum(y * out_degree),
                 receiver = sum(y * in_degree), recip_contagion = sum(y[t] * y[h] * reciprocated) / 2,
                 alterX.x = sum(y * alter_sum))
      got <- alaam_stats(net, y, ~ density + contagion + sender + receiver + recip_contagion + alterX(x),
                         covariates = cbind(x = x))
    }
    expect_equal(got, plain, tolerance = 1e-9, label = if (directed) "directed" else "undirected")
    sim <- alaam_simulate(net, -1, 0.3, chains = 2, sweeps = 2, seed = 3)
    ties_between <- apply(sim$outcomes, 1, function(s) sum(s[t] * s[h]))
    expect_identical(unname(sim$stats[, "contagion"]), as.double(ties_between))
    expect_identical(unname(sim$stats[, "adopters"]), as.double(rowSums(sim$outcomes)))
  }
})
