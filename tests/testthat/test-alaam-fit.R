# Exact ALAAM likelihood of a small network by enumerating all 2^n outcome
# vectors; returns the MLE and its standard errors (Newton on the exact
# log-likelihood, with steps capped for safety).
exact_alaam_mle <- function(m, directed, y, x) {
  n <- nrow(m)
  outcomes <- as.matrix(expand.grid(rep(list(0:1), n)))
  ties <- if (directed) m else m / 2
  stats <- cbind(rowSums(outcomes), rowSums((outcomes %*% ties) * outcomes), outcomes %*% x)
  observed <- c(sum(y), sum(ties[y == 1, y == 1]), colSums(x[y == 1, , drop = FALSE]))
  theta <- numeric(ncol(stats))
  for (iteration in 1:200) {
    eta <- drop(stats %*% theta)
    p <- exp(eta - max(eta))
    p <- p / sum(p)
    mean <- colSums(p * stats)
    covariance <- crossprod(stats * sqrt(p)) - tcrossprod(mean)
    step <- solve(covariance, observed - mean)
    theta <- theta + step / max(1, max(abs(step)))
    if (max(abs(step)) < 1e-10) break
  }
  expect_lt(max(abs(step)), 1e-10)  # the exact MLE exists for the fixture
  list(theta = theta, se = sqrt(diag(solve(covariance))))
}

# A random network with one covariate and an outcome that leaves the MLE
# inside the range of the statistics.
small_alaam_case <- function(n, directed, seed, density = 0.3) {
  set.seed(seed)
  m <- matrix(rbinom(n * n, 1, density), n, n)
  diag(m) <- 0
  if (!directed) m[lower.tri(m)] <- t(m)[lower.tri(m)]
  x <- matrix(round(rnorm(n), 2), n, 1, dimnames = list(NULL, "x"))
  repeat {
    y <- as.integer(runif(n) < plogis(-0.3 + 0.8 * x + 0.2 * (m %*% rbinom(n, 1, 0.5))))
    adopters <- y == 1
    if (sum(m[adopters, adopters]) > 0 && sum(m[adopters, adopters]) < sum(m) && sum(y) > 1 &&
        sum(y) < n - 1) break
  }
  list(m = m, directed = directed, y = y, x = x)
}

random_undirected <- function(n, mean_degree, seed) {
  set.seed(seed)
  m <- matrix(0L, n, n)
  m[sample(which(upper.tri(m)), round(n * mean_degree / 2))] <- 1L
  m + t(m)
}

test_that("alaam_fit finds the exact MLE and its standard errors on enumerable networks", {
  cases <- list(list(n = 10, directed = FALSE, seed = 3), list(n = 12, directed = TRUE, seed = 2),
                list(n = 13, directed = FALSE, seed = 11), list(n = 14, directed = TRUE, seed = 4))
  for (case in cases) {
    data <- small_alaam_case(case$n, case$directed, case$seed)
    exact <- exact_alaam_mle(data$m, data$directed, data$y, data$x)
    fit <- alaam_fit(data$m, data$y, covariates = data$x, directed = data$directed, seed = 5)
    label <- sprintf("n = %d, directed = %s", case$n, case$directed)
    expect_true(fit$converged, label = label)
    expect_lt(max(abs(coef(fit) - exact$theta) / exact$se), 0.15, label = label)
    expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15, label = label)
  }
})

test_that("adopters without ties to non-adopters still have estimates unless the network is regular", {
  # A star, a path of three and a pair; the path's actors adopt. With
  # degrees that differ no combination of the parameters is maximised by
  # the observed outcome, so the MLE exists.
  net <- matrix(0L, 9, 9)
  net[1, 2:4] <- net[2:4, 1] <- net[5, 6] <- net[6, 5] <- net[6, 7] <- net[7, 6] <- net[8, 9] <- net[9, 8] <- 1L
  y <- c(0, 0, 0, 0, 1, 1, 1, 0, 0)
  exact <- exact_alaam_mle(net, FALSE, y, matrix(0, 9, 0))
  fit <- alaam_fit(net, y, seed = 2)
  expect_lt(max(abs(coef(fit) - exact$theta) / exact$se), 0.15)
  expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15)
  # Two 5-cycles, one of them adopting: on a regular network contagion can
  # never exceed the number of adopters, and here it equals it.
  cycles <- matrix(0L, 10, 10)
  for (i in 1:5) cycles[i, i %% 5 + 1] <- cycles[i %% 5 + 1, i] <- 1L
  cycles[6:10, 6:10] <- cycles[1:5, 1:5]
  expect_error(alaam_fit(cycles, rep(1:0, each = 5), seed = 1),
               "the ALAAM estimates do not exist: the observed statistics lie on the edge", fixed = TRUE)
})

test_that("alaam_fit recovers the parameters that generated the outcome", {
  net <- random_undirected(300, 6, 1)
  x <- cbind(age = rnorm(300), score = runif(300, -1, 1))
  truth <- c(density = -1, contagion = 0.3, age = 0.5, score = -0.5)
  # Two independent outcomes, one per orientation of the same network.
  directed_net <- net * upper.tri(net) + t(net * upper.tri(net)) * (runif(300^2) < 0.5)
  for (directed in c(FALSE, TRUE)) {
    m <- if (directed) directed_net else net
    y <- alaam_simulate(m, truth[[1]], truth[[2]], coef = truth[3:4], covariates = x, chains = 1,
                        sweeps = 300, directed = directed, seed = 8)$outcomes[1, ]
    fit <- alaam_fit(m, y, covariates = x, directed = directed, seed = 9)
    expect_true(fit$converged)
    expect_lt(max(abs(coef(fit) - truth) / fit$std_errors), 3.5, label = sprintf("directed = %s", directed))
    expect_identical(names(coef(fit)), c("density", "contagion", "age", "score"))
  }
})

test_that("a fit is reproducible from its seed whatever the thread count", {
  data(florentine_marriage)
  wealth <- attr(florentine_marriage, "wealth")
  rich <- as.integer(wealth > stats::median(wealth))
  marriages <- cbind(marriages = rowSums(florentine_marriage))
  one <- alaam_fit(florentine_marriage, rich, covariates = marriages, seed = 3, threads = 1)
  two <- alaam_fit(florentine_marriage, rich, covariates = marriages, seed = 3, threads = 2)
  expect_identical(one, two)
  set.seed(4)
  drawn <- alaam_fit(florentine_marriage, rich, threads = 1)
  set.seed(4)
  expect_identical(alaam_fit(florentine_marriage, rich, threads = 2), drawn)
  expect_false(identical(coef(drawn), coef(alaam_fit(florentine_marriage, rich, seed = drawn$seed + 1))))
})

test_that("the byte matrix, its converted handle and the tie list give the same draws", {
  data(florentine_marriage, package = "velto")
  n <- nrow(florentine_marriage)
  x <- cbind(w = seq_len(n) / n)
  y <- rep(c(1L, 0L, 0L, 1L), 4)
  model <- velto:::alaam_model(velto:::alaam_network(florentine_marriage, FALSE), y, x)
  adj <- velto:::row_major(florentine_marriage)
  handle <- .Call(velto:::routine("velto_alaam_network_"), adj, model$n)
  starts <- rbind(y, 1L - y)
  theta <- c(density = -0.5, contagion = 0.4, w = 0.3)
  on_ties <- velto:::alaam_draws(model, theta, starts, 3L, 2L, 5L, 17)
  args <- list(n, 0L, as.vector(t(starts)), model$x_cov, 1L, -0.5, 0.4, 0.3, 2L, 17, 3L, 2L, 5L)
  on_bytes <- do.call(.Call, c(list(velto:::routine("velto_alaam_gibbs_sample_cpu_"), adj), args))
  on_handle <- do.call(.Call, c(list(velto:::routine("velto_alaam_gibbs_sample_net_"), handle), args))
  expect_identical(on_handle, on_bytes)
  expect_identical(on_ties$stats, matrix(on_bytes$stats, 10, 3, byrow = TRUE, dimnames = list(NULL, names(theta))))
  expect_identical(on_ties$outcomes, matrix(on_bytes$y_ends, 2, n, byrow = TRUE))
  rest <- list(n, 0L, y, model$x_cov, 1L, -0.5, 0.4, 0.3, 1L, 17, 3L, 2L, 5L)
  on_handle <- function(h, ...) do.call(.Call, c(list(velto:::routine("velto_alaam_gibbs_sample_net_"), h), ...))
  expect_error(on_handle(adj, rest), "'network' must be a network handle")
  expect_error(on_handle(unserialize(serialize(handle, NULL)), rest), "'network' is an expired network handle")
  expect_error(on_handle(handle, c(list(n - 1L), rest[-1])), "'network' holds 256 cells, not n\\*n = 225")
})

test_that("the fit object has its methods and a goodness-of-fit check", {
  data(florentine_marriage)
  wealth <- attr(florentine_marriage, "wealth")
  rich <- wealth > stats::median(wealth)  # logical outcome
  fit <- alaam_fit(florentine_marriage, rich, covariates = data.frame(w = rowSums(florentine_marriage) / 2),
                   seed = 1)
  expect_s3_class(fit, "velto_alaam_fit")
  expect_identical(names(coef(fit)), c("density", "contagion", "w"))
  expect_identical(dimnames(vcov(fit)), list(names(coef(fit)), names(coef(fit))))
  expect_equal(sqrt(diag(vcov(fit))), fit$std_errors)
  expect_identical(nobs(fit), 16L)
  expect_identical(unname(fit$observed), c(sum(rich), sum(florentine_marriage[rich, rich]) / 2,
                                           sum(rowSums(florentine_marriage)[rich]) / 2))
  expect_output(print(fit), "ALAAM maximum likelihood fit: 16 actors \\(undirected\\), 8 adopters")
  s <- summary(fit)
  expect_identical(colnames(s$table), c("Estimate", "Std. Error", "z value", "Pr(>|z|)", "Conv. t"))
  expect_equal(s$table[, "Conv. t"], fit$t_ratios)
  expect_output(print(s), "Convergence t-ratios")

  gof <- alaam_gof(fit, simulations = 50, seed = 2)
  expect_s3_class(gof, "velto_alaam_gof")
  expect_identical(gof, alaam_gof(fit, simulations = 50, seed = 2, threads = 1))
  exposure <- rowSums(florentine_marriage[, rich])
  expected <- tabulate(exposure + 1, nbins = length(gof$exposure$observed))
  expect_equal(unname(gof$exposure$observed), expected)
  expect_true(all(rowSums(gof$exposure$simulated) == 16))
  expect_identical(dim(gof$statistics$simulated), c(50L, 2L))
  expect_output(print(gof), "actors by exposure to adopters")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(gof), gof)
})

test_that("the exposure of the goodness of fit counts ties in both directions when directed", {
  m <- matrix(0L, 4, 4)
  m[1, 2] <- m[3, 1] <- m[4, 3] <- m[2, 3] <- 1L
  model <- velto:::alaam_model(velto:::alaam_network(m, TRUE), c(1L, 0L, 1L, 0L), matrix(0, 4, 0))
  # Exposures: actor 1 -> 1 (3 -> 1), 2 -> 2 (1 -> 2, 2 -> 3), 3 -> 1, 4 -> 1.
  expect_equal(unname(velto:::exposure_counts(model, rbind(model$y))[1, ]), c(0, 3, 1))
})

test_that("outcomes without estimates are errors that say so", {
  ring <- matrix(0L, 6, 6)
  for (i in 1:6) ring[i, i %% 6 + 1] <- ring[i %% 6 + 1, i] <- 1L
  none <- "the ALAAM estimates do not exist: "
  expect_error(alaam_fit(ring, integer(6)), paste0(none, "no actor has the outcome ('outcome' is all 0), ",
                                                  "so the density estimate is -Inf"), fixed = TRUE)
  expect_error(alaam_fit(ring, rep(1, 6)), "every actor has the outcome", fixed = TRUE)
  expect_error(alaam_fit(ring, c(1, 0, 1, 0, 1, 0)),
               paste0(none, "no tie joins two adopters, so the contagion estimate is -Inf"), fixed = TRUE)
  two_pairs <- matrix(0L, 5, 5)
  two_pairs[1, 2] <- two_pairs[2, 1] <- two_pairs[3, 4] <- two_pairs[4, 3] <- 1L
  expect_error(alaam_fit(two_pairs, c(1, 1, 1, 1, 0)),
               paste0(none, "every tie joins two adopters, so the contagion estimate is +Inf"), fixed = TRUE)
  expect_error(alaam_fit(matrix(0L, 5, 5), c(1, 0, 1, 0, 0)), "'net' has no ties", fixed = TRUE)
  expect_error(alaam_fit(ring, c(1, 1, 0, 1, 1, 0), covariates = c(1, 1, 0, 1, 1, 0)),
               paste0(none, "the covariates separate adopters from non-adopters"), fixed = TRUE)
  expect_error(alaam_fit(ring, c(1, 1, 0, 1, 0, 0), covariates = rep(2, 6)),
               "'covariates' must not be constant or collinear", fixed = TRUE)
  # Here the observed statistics lie on an edge of their range that only
  # the simulation reveals: the exact likelihood grows without bound along
  # a combination of all three parameters.
  data <- small_alaam_case(12, FALSE, 1)
  expect_error(alaam_fit(data$m, data$y, covariates = data$x, seed = 5),
               paste0(none, "the observed statistics lie on the edge of the range of the statistics"),
               fixed = TRUE)
})

test_that("alaam_fit checks its arguments", {
  data(florentine_marriage)
  y <- rep(0:1, 8)
  flo <- florentine_marriage
  expect_error(alaam_fit(flo, y[-1]), "'outcome' must be a 0/1 vector with one value per node (16)", fixed = TRUE)
  expect_error(alaam_fit(flo, y, covariates = 1:3), "'covariates' must be a numeric vector", fixed = TRUE)
  expect_error(alaam_fit(flo[1:3, ], y), "'net' must be a square adjacency matrix", fixed = TRUE)
  expect_error(alaam_fit(flo, y, burnin = 0), "'burnin' must be a whole number of at least 1", fixed = TRUE)
  expect_error(alaam_fit(flo, y, phase3 = 3), "'phase3' must be a whole number of at least 4", fixed = TRUE)
  expect_error(alaam_fit(flo, y, gain = -1), "'gain' must be a positive number", fixed = TRUE)
  expect_error(alaam_fit(flo, y, start = c(1, 2, 3)), "'start' must be 2 finite numbers", fixed = TRUE)
  expect_error(alaam_fit(flo, y, progress = NA), "'progress' must be TRUE or FALSE", fixed = TRUE)
  expect_error(alaam_gof(1), "'fit' must be an alaam_fit() result, not a double vector of length 1",
               fixed = TRUE)
})
