# Creation and endowment statistics with missing tie variables, structural
# ties and composition change: only the tie variables that count in the
# distance (observed at both ends, not structural, actors present) count,
# in the observed targets and in the simulated runs alike.

masked_fixture <- function(n = 14, seed = 1) {
  set.seed(seed)
  w1 <- matrix(rbinom(n * n, 1, 0.3), n)
  w2 <- w1
  flip <- matrix(rbinom(n * n, 1, 0.25), n) == 1
  w2[flip] <- 1 - w2[flip]
  diag(w1) <- diag(w2) <- 0
  w1[2, 5] <- NA
  w2[c(3, 4), c(7, 1)] <- NA
  w1[6, 2] <- w2[6, 2] <- 10  # structural zero
  w1[8, 9] <- w2[8, 9] <- 11  # structural one
  list(w1 = w1, w2 = w2)
}

# The plain creation and endowment counts of density and recip between the
# imputed start x0 and end x1 over the tie variables flagged in `counted`.
plain_kinds <- function(x0, x1, counted) {
  created <- x0 == 0 & x1 == 1 & counted
  kept <- x0 == 1 & x1 == 1 & counted
  c(sum(created), sum(created & t(x0) == 1), sum(kept), sum(kept & t(x0) == 1))
}

kinds_effects <- function(parameters = NULL)
  saom_effects(~ density + density(kind = "creation") + recip(kind = "creation") + density(kind = "endowment") +
                 recip(kind = "endowment"), parameters = parameters)

test_that("observed and simulated creation and endowment statistics count only the tie variables that count", {
  fx <- masked_fixture()
  eff <- kinds_effects()
  model <- suppressMessages(velto:::saom_fit_model(list(fx$w1, fx$w2), eff, NULL, TRUE, 0, NULL))
  x0 <- model$periods[[1]]$net
  counted <- is.finite(fx$w1) & is.finite(fx$w2) & fx$w1 < 10 & fx$w2 < 10
  diag(counted) <- FALSE
  x1 <- fx$w2
  x1[is.na(x1)] <- 0
  x1[x1 == 10] <- 0
  x1[x1 == 11] <- 1
  expect_equal(unname(model$targets[3:6]), plain_kinds(x0, x1, counted))
  # Without the mask the structural one and the missing pairs would count.
  expect_false(isTRUE(all.equal(plain_kinds(x0, x1, counted), plain_kinds(x0, x1, !diag(nrow(x0))))))

  args <- model$periods[[1]]$args
  args[[1]] <- velto:::routine("velto_simulate_period_block_cpu_")
  args[[velto:::period_slot[["runs"]]]] <- 6L
  args[[velto:::period_slot[["seed"]]]] <- 5
  args[[velto:::period_slot[["rate"]]]] <- 2
  args[[velto:::period_slot[["theta"]]]] <- c(-0.7, 0.3, 0.5, -0.2, 0.8)
  args[[velto:::period_slot[["final_nets"]]]] <- 1L
  res <- do.call(.Call, c(args, list(0L)))
  n <- nrow(x0)
  moments <- matrix(res$moment_stats, 6, 5, byrow = TRUE)
  for (r in 1:6) {
    end <- matrix(res$a_ends[(r - 1) * n * n + seq_len(n * n)], n, n, byrow = TRUE)
    expect_equal(moments[r, 2:5], plain_kinds(x0, end, counted))
  }
})

test_that("creation and endowment effects are fitted with missing data, structural ties and composition change", {
  n <- 30
  truth <- c(density = -1.6, recip = 1.4, `recip (endowment)` = 1)
  eff <- saom_effects(~ density + recip + recip(kind = "endowment"), parameters = truth)
  set.seed(3)
  w1 <- matrix(rbinom(n * n, 1, 0.12), n)
  diag(w1) <- 0
  waves <- list(w1)
  for (w in 1:2) waves[[w + 1]] <- saom_simulate(waves[[w]], eff, rate = 5, runs = 1, networks = TRUE, seed = w,
                                                 threads = 1)$networks[[1]]
  set.seed(4)
  for (w in 2:3) waves[[w]][sample(which(!diag(n)), 60)] <- NA
  waves[[1]][1, 2:4] <- 10
  fit <- suppressWarnings(suppressMessages(saom_fit(waves, saom_effects(~ density + recip +
                                                                         recip(kind = "endowment")),
                                                    n3 = 300, seed = 2, threads = 1)))
  expect_true(all(is.finite(fit$se)))
  expect_gte(mean(abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]), 2 / 3)
  # Composition change: the fit runs, with the statistics on present actors.
  comp <- c(list(c(1, 1.5)), rep(list(c(1, 2)), n - 1))
  fit2 <- suppressWarnings(suppressMessages(saom_fit(waves[1:2], saom_effects(~ density + recip(kind = "creation")),
                                                     composition = comp, n3 = 100, seed = 1, threads = 1)))
  expect_true(all(is.finite(coef(fit2))))
})
