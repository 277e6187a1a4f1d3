# Monte Carlo MLE against the exact MLE of networks small enough to list,
# recovery of simulation parameters, and the fits that must stop.

# Statistics of every network on n nodes (all 2^dyads of them) for a model.
all_network_stats <- function(n, directed, formula, nodes = NULL) {
  pairs <- if (directed) which(row(diag(n)) != col(diag(n))) else which(row(diag(n)) < col(diag(n)))
  m0 <- matrix(0L, n, n)
  model <- velto:::ergm_model(m0, formula, nodes, directed)
  count <- 2^length(pairs)
  t(vapply(seq_len(count) - 1, function(code) {
    m <- m0
    m[pairs] <- as.integer(bitwAnd(code, 2^(seq_along(pairs) - 1)) > 0)
    if (!directed) m <- m + t(m)
    velto:::model_term_stats(model, m)
  }, numeric(nrow(model$terms))))
}

# Exact MLE and standard errors by Newton's method on the full distribution.
exact_mle <- function(stats, observed) {
  table <- stats::aggregate(list(count = rep(1, nrow(stats))), as.data.frame(stats), length)
  g <- as.matrix(table[, seq_len(ncol(stats))])
  theta <- numeric(ncol(g))
  for (step in 1:100) {
    eta <- drop(g %*% theta) + log(table$count)
    p <- exp(eta - max(eta))
    p <- p / sum(p)
    mu <- colSums(g * p)
    info <- crossprod(sweep(g, 2, mu) * sqrt(p))
    update <- solve(info, observed - mu)
    theta <- theta + update
    if (max(abs(update)) < 1e-10) break
  }
  log_z <- max(eta) + log(sum(exp(eta - max(eta))))
  list(theta = theta, se = sqrt(diag(solve(info))), loglik = sum(theta * observed) - log_z)
}

undirected6 <- local({
  m <- matrix(0L, 6, 6)
  ties <- rbind(c(1, 2), c(1, 3), c(2, 3), c(3, 4), c(4, 5), c(5, 6), c(2, 5), c(4, 6))
  m[ties] <- 1L
  m + t(m)
})
directed4 <- local({
  m <- matrix(0L, 4, 4)
  m[rbind(c(1, 2), c(2, 1), c(2, 3), c(3, 4), c(4, 1), c(1, 3))] <- 1L
  m
})
# Its pseudo-likelihood with ttriple or gwidegree is not separated (that of
# directed4 is, see below).
directed4b <- local({
  m <- matrix(0L, 4, 4)
  m[rbind(c(2, 3), c(3, 1), c(3, 2), c(4, 1), c(4, 2), c(4, 3))] <- 1L
  m
})

exact_cases <- list(
  list(name = "undirected gwesp", net = undirected6, directed = FALSE, formula = ~ edges + gwesp(0.5),
       nodes = NULL),
  list(name = "undirected covariate", net = undirected6, directed = FALSE,
       formula = ~ edges + nodematch("g") + gwesp(0.5), nodes = list(g = c(1, 2, 1, 2, 1, 2))),
  list(name = "directed mutual", net = directed4, directed = TRUE, formula = ~ edges + mutual, nodes = NULL),
  list(name = "directed covariate", net = directed4, directed = TRUE, formula = ~ edges + mutual + nodecov("x"),
       nodes = list(x = c(0.5, 1, 2, 0))),
  # Terms that only the general sampler simulates.
  list(name = "undirected triangle", net = undirected6, directed = FALSE, formula = ~ edges + triangle,
       nodes = NULL),
  list(name = "directed ttriple", net = directed4b, directed = TRUE, formula = ~ edges + mutual + ttriple,
       nodes = NULL),
  list(name = "directed gwidegree", net = directed4b, directed = TRUE,
       formula = ~ edges + mutual + gwidegree(0.5), nodes = NULL),
  # A separated pseudo-likelihood whose MLE exists: some network two or more
  # toggles away has more transitive triples for its ties.
  list(name = "directed ttriple, separated", net = directed4, directed = TRUE,
       formula = ~ edges + mutual + ttriple, nodes = NULL)
)

test_that("ergm_fit matches the exact MLE and its standard errors on enumerable networks", {
  for (case in exact_cases) {
    stats <- all_network_stats(nrow(case$net), case$directed, case$formula, case$nodes)
    observed <- ergm_stats(case$net, case$formula, nodes = case$nodes, directed = case$directed)
    exact <- exact_mle(stats, observed)
    fit <- ergm_fit(case$net, case$formula, nodes = case$nodes, directed = case$directed, samples = 2048,
                    final_samples = 16384, seed = 11, threads = 2)
    expect_true(fit$converged, label = case$name)
    expect_lt(max(abs(coef(fit) - exact$theta) / exact$se), 0.1, label = case$name)
    expect_lt(max(abs(fit$std_errors / exact$se - 1)), 0.15, label = case$name)
    expect_lt(abs(as.numeric(logLik(fit)) - exact$loglik), 0.05, label = case$name)
    expect_lt(abs(AIC(fit) - (-2 * exact$loglik + 2 * length(exact$theta))), 0.1, label = case$name)
  }
})

test_that("ergm_fit is reproducible from the seed whatever the thread count", {
  data(florentine_marriage, package = "velto")
  one <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 5, threads = 1)
  two <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 5, threads = 2)
  expect_identical(coef(one), coef(two))
  expect_identical(vcov(one), vcov(two))
  expect_equal(unname(coef(one)), c(-1.71, 0.089), tolerance = 0.1)
  expect_equal(unname(one$std_errors), c(0.39, 0.28), tolerance = 0.15)
  other <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 6, threads = 1)
  expect_false(identical(coef(one), coef(other)))
})

test_that("chains continued from their own networks are those of the sampler started there", {
  data(florentine_marriage, package = "velto")
  # edges + gwesp runs on the fixed-code sampler, edges + triangle on the general one.
  for (formula in list(~ edges + gwesp(0.5), ~ edges + triangle)) {
    model <- velto:::ergm_model(florentine_marriage, formula)
    starts <- velto:::mcmle_sample(model, c(-2, 0.2), 4, 3, 2000, 50, 7, 1, networks = TRUE)$networks
    expect_false(identical(starts[[1]], starts[[2]]))
    one <- velto:::mcmle_sample(model, c(-1.5, 0.1), 6, 3, 300, 20, 9, 1, networks = TRUE, starts = starts)
    expect_identical(velto:::mcmle_sample(model, c(-1.5, 0.1), 6, 3, 300, 20, 9, 2, networks = TRUE,
                                          starts = starts), one)
    for (c in 1:3) {
      # chain c alone, as the block sampler's chain c started at its network
      alone <- model
      alone$matrix <- starts[[c]]
      block <- if (is.null(model$legacy)) {
        do.call(.Call, c(list(velto:::routine("velto_model_sample_block_")), velto:::model_call_args(alone),
                         list(c(-1.5, 0.1), integer(), 1L, 9, 300L, 20L, 6L, 1L, c - 1L)))
      } else {
        .Call(velto:::routine("velto_ergm_simulate_block_cpu_"), velto:::row_major(starts[[c]]), 16L, 2L, 0L,
              c(-1.5, 0.1), model$legacy$terms$code, model$legacy$terms$param, model$legacy$covariate, 1L, 9,
              300L, 20L, 6L, 1L, c - 1L)
      }
      expect_equal(as.vector(t(one$stats[one$chain == c, ])), block$stats)
      expect_equal(velto:::row_major(one$networks[[c]]), block$nets)
    }
  }
  expect_error(velto:::mcmle_sample(velto:::ergm_model(florentine_marriage, ~ edges), -2, 4, 3, 10, 5, 1, 1,
                                    starts = list(florentine_marriage)), "one start network per chain")
})

test_that("ergm_fit recovers the parameters of a simulated network", {
  n <- 200
  grade <- rep(1:4, length.out = n)
  truth <- c(-5.2, 1.5, 0.7)
  formula <- ~ edges + nodematch("grade") + gwesp(0.5)
  empty <- matrix(0L, n, n)
  nets <- ergm_simulate(empty, formula, coef = truth, nodes = list(grade = grade), samples = 1, chains = 3,
                        burnin = 400000, networks = TRUE, seed = 21, threads = 2)$networks
  covered <- vapply(seq_along(nets), function(r) {
    fit <- ergm_fit(nets[[r]], formula, nodes = list(grade = grade), start = truth + c(0.3, -0.3, 0.1),
                    interval = 1000, burnin = 50000, seed = r, threads = 2)
    abs(coef(fit) - truth) < 2 * fit$std_errors
  }, logical(3))
  expect_gte(mean(covered), 0.75)
})

test_that("fits that cannot give an estimate stop with a message that says why", {
  data(florentine_marriage, package = "velto")
  no_mutual <- matrix(0L, 8, 8)
  no_mutual[rbind(c(1, 2), c(2, 3), c(3, 4), c(4, 5), c(5, 1), c(6, 7), c(7, 8), c(1, 8), c(2, 6), c(3, 7))] <- 1L
  # the pseudo-likelihood start warns of the separation before the fit refuses it
  expect_error(suppressWarnings(ergm_fit(no_mutual, ~ edges + mutual, seed = 1)), "boundary.*mutual to -Inf")
  expect_error(ergm_fit(matrix(0L, 5, 5), ~ edges, seed = 1), "boundary.*no ties")
  # directed4 maximises gwidegree - (1 - exp(-0.5)) edges over all 4096
  # networks (not all reach it), so its MLE does not exist.
  face <- c(-(1 - exp(-0.5)), 0, 1)
  formula <- ~ edges + mutual + gwidegree(0.5)
  beyond <- drop(sweep(all_network_stats(4, TRUE, formula), 2,
                       ergm_stats(directed4, formula, directed = TRUE)) %*% face)
  expect_lt(max(beyond), 1e-9)
  expect_lt(min(beyond), -1)
  expect_error(ergm_fit(directed4, formula, seed = 1),
               "boundary.*-0.393\\*edges \\+ gwideg.fixed.0.5 than the observed.*edges to -Inf, gwideg.fixed.0.5 to \\+Inf")
  expect_error(ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), start = c(0, 2), seed = 1),
               "degenerate.*Try a better start")
  expect_error(ergm_fit(undirected6, ~ edges + gwesp(0.5), start = c(0, 3), seed = 1),
               "degenerate: simulated networks ran to the complete network")
  expect_error(ergm_fit(florentine_marriage, ~ edges, start = c(1, 2)), "'start' must be 1 finite number")
  expect_error(ergm_fit(florentine_marriage, ~ edges, samples = 3), "'samples' must be a whole number")
  expect_error(ergm_fit(florentine_marriage, ~ edges + ref_overlap), "ergm_fit() does not fit the terms ref_overlap and ref_reverse", fixed = TRUE)
  expect_warning(ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), start = c(-3, 1), max_iterations = 1,
                          seed = 1), "max_iterations = 1 without convergence")
})

test_that("the fit's methods, simulation, goodness of fit and diagnostics", {
  data(florentine_marriage, package = "velto")
  fit <- ergm_fit(florentine_marriage, ~ edges + gwesp(0.5), seed = 3, loglik = TRUE, bridges = 8)
  expect_named(coef(fit), c("edges", "gwesp.fixed.0.5"))
  expect_equal(sqrt(diag(vcov(fit))), fit$std_errors)
  expect_equal(nobs(fit), 120)
  expect_equal(attr(logLik(fit), "df"), 2)
  expect_equal(BIC(fit), -2 * as.numeric(logLik(fit)) + 2 * log(120))
  table <- summary(fit)$table
  expect_equal(colnames(table), c("Estimate", "Std. Error", "MCMC %", "z value", "Pr(>|z|)"))
  expect_true(all(table[, "MCMC %"] >= 0 & table[, "MCMC %"] < 50))
  expect_output(print(summary(fit)), "Log-likelihood")
  expect_output(print(fit), "Converged")

  nets <- simulate(fit, nsim = 3, seed = 1)
  expect_length(nets, 3)
  expect_true(all(vapply(nets, isSymmetric, logical(1))))
  stats <- simulate(fit, nsim = 10, output = "stats", seed = 1)
  expect_equal(dim(stats), c(10L, 2L))
  expect_identical(stats, simulate(fit, nsim = 10, output = "stats", seed = 1))

  gof <- ergm_gof(fit, 20)
  expect_named(gof, c("degree", "distance", "espartners", "model"))
  expect_equal(gof$model$observed, fit$observed)
  expect_equal(sum(gof$espartners$observed), 20)
  expect_equal(nrow(gof$degree$simulated), 20)
  expect_output(print(gof), "espartners")

  diag <- ergm_mcmc_diagnostics(fit, plot = FALSE)
  expect_true(diag$acceptance > 0 && diag$acceptance <= 1)
  expect_true(all(diag$table$ess > 100))
  expect_output(print(diag), "Acceptance rate")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(ergm_mcmc_diagnostics(fit))
  expect_silent(plot(gof))
})
