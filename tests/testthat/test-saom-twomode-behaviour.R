# A two-mode network (actors x activities) co-evolving with a behaviour of
# the actors: targets and simulated statistics against plain counts,
# recovery, and the effects refused.

# One period of the padded actors + activities network (structural zeros
# outside actor -> activity) with the behaviour, activities fixed at `fill`.
twomode_step <- function(y, z, eff, beh_formula, beh_par, rate, beh_rate, seed, fill = 2L) {
  n <- nrow(y)
  m <- ncol(y)
  N <- n + m
  full <- matrix(10L, N, N)
  diag(full) <- 0L
  full[seq_len(n), n + seq_len(m)] <- y
  b <- saom_behaviour(c(z, rep(fill, m)), beh_formula, parameters = beh_par, rate = beh_rate, min = 1, max = 4,
                      name = "beh")
  sim <- suppressMessages(saom_simulate(full, eff, rate = rate, runs = 1, behaviour = b, networks = TRUE,
                                        seed = seed, threads = 1))
  list(y = sim$networks[[1]][seq_len(n), n + seq_len(m)], z = sim$behaviour_values[1, seq_len(n)])
}

twomode_model <- function(waves, eff, beh) {
  n <- nrow(waves[[1]])
  m <- ncol(waves[[1]])
  tm <- velto:::twomode_alone(waves, eff, beh)
  b <- velto:::twomode_padded_behaviour(beh, tm$effects, n, m)
  model <- suppressMessages(velto:::saom_fit_model(tm$waves, tm$effects, b, FALSE, 0, NULL))
  velto:::twomode_behaviour_model(model, b, n, m)
}

test_that("targets and simulated statistics of a two-mode network with a behaviour are plain counts", {
  set.seed(1)
  n <- 9
  m <- 4
  waves <- lapply(1:3, function(w) matrix(rbinom(n * m, 1, 0.4), n, m))
  z <- matrix(sample(1:4, 3 * n, TRUE), n)
  x <- rnorm(n)
  eff <- saom_effects(~ density + outAct + egoX("beh"))
  beh <- saom_behaviour(z, ~ linear + quad + outdeg + effFrom("x"), name = "beh", min = 1, max = 4,
                        covariates = list(x = x))
  model <- twomode_model(waves, eff, beh)
  center <- mean(z)
  plain <- function(p, y_end, z_end) {
    zc <- z_end - center
    c(sum(y_end), sum(rowSums(y_end)^2), sum(y_end * (z[, p] - center)),
      sum(zc), sum(zc^2), sum(zc * rowSums(waves[[p]])), sum(zc * (x - mean(x))))
  }
  expected <- plain(1, waves[[2]], z[, 2]) + plain(2, waves[[3]], z[, 3])
  labels <- c("density", "outAct", "egoX.beh", "beh: linear", "beh: quad", "beh: outdeg", "beh: effFrom.x")
  expect_equal(unname(model$targets[labels]), expected, tolerance = 1e-9)
  expect_equal(unname(model$targets["beh rate period 2"]), sum(abs(z[, 3] - z[, 2])))

  # The fit's runs against the same runs (same keys) with their final states.
  theta <- model$start
  theta[labels] <- c(-0.5, 0.1, 0.3, 0.2, -0.2, 0.1, 0.3)
  keys <- c(11, 12)
  sims <- .Call(model$simulate, model$engine, 4L, keys, theta)
  colnames(sims$stats) <- model$names
  slot <- velto:::period_slot
  N <- n + m
  counted <- matrix(0, 4, length(labels))
  for (p in 1:2) {
    args <- model$periods[[p]]$args
    args[[1]] <- velto:::routine("velto_simulate_period_block_cpu_")
    args[[slot[["runs"]]]] <- 4L
    args[[slot[["seed"]]]] <- keys[p]
    args[[slot[["rate"]]]] <- unname(theta[sprintf("rate period %d", p)])
    args[[slot[["theta"]]]] <- unname(theta[labels[1:3]])
    args[[slot[["b_rate"]]]] <- unname(theta[sprintf("beh rate period %d", p)])
    args[[slot[["b_theta"]]]] <- unname(theta[labels[4:7]])
    args[[slot[["final_nets"]]]] <- 1L
    res <- do.call(.Call, c(args, list(0L)))
    for (r in 1:4) {
      end <- matrix(res$a_ends[(r - 1) * N * N + seq_len(N * N)], N, N, byrow = TRUE)
      expect_equal(sum(end[, seq_len(n)]) + sum(end[n + seq_len(m), ]), 0)  # only actor -> activity ties
      z_end <- res$z_end[(r - 1) * N + seq_len(n)]
      counted[r, ] <- counted[r, ] + plain(p, end[seq_len(n), n + seq_len(m)], z_end)
      expect_equal(unname(sims$stats[r, sprintf("beh rate period %d", p)]), sum(abs(z_end - z[, p])))
    }
  }
  expect_equal(unname(sims$stats[, labels]), counted, tolerance = 1e-6)
})

test_that("a two-mode network co-evolving with a behaviour is recovered", {
  # The behaviour's dependence on the actor's memberships (outdeg) beside the
  # network's own effects; egoX of the behaviour would measure nearly the
  # same association from the other side, which three waves of this size
  # cannot tell apart from it.
  n <- 80
  m <- 8
  net_truth <- c(density = -1.8, outAct = 0.15)
  beh_truth <- c(linear = -0.3, outdeg = 0.4)
  eff <- saom_effects(~ density + outAct, parameters = net_truth)
  set.seed(2)
  ys <- list(matrix(rbinom(n * m, 1, 0.2), n, m))
  zs <- matrix(sample(1:4, n, TRUE))
  for (w in 1:2) {
    step <- twomode_step(ys[[w]], zs[, w], eff, ~ linear + outdeg, beh_truth, rate = 4, beh_rate = 3, seed = 10 + w)
    ys[[w + 1]] <- step$y
    zs <- cbind(zs, step$z)
  }
  fit <- suppressWarnings(suppressMessages(
    saom_fit(ys, saom_effects(~ density + outAct),
             behaviour = saom_behaviour(zs, ~ linear + outdeg, name = "beh", min = 1, max = 4),
             n3 = 300, seed = 3, threads = 1)))
  truth <- c(net_truth, stats::setNames(beh_truth, paste0("beh: ", names(beh_truth))))
  expect_true(all(is.finite(fit$se[names(truth)])))
  expect_true(all(abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]))
  expect_lt(max(abs(fit$tconv)), 0.25)
})

test_that("effects that compare an actor with activities as alters are refused", {
  y <- list(matrix(c(1, 0, 1, 1, 0, 0), 3, 2), matrix(c(1, 1, 0, 1, 0, 1), 3, 2))
  z <- cbind(c(1, 2, 3), c(2, 2, 3))
  cases <- list(
    list(quote(saom_fit(y, saom_effects(~ density), behaviour = saom_behaviour(z, ~ linear + avAlt, name = "b"))),
         "the behaviour effect avAlt compares an actor with its alters"),
    list(quote(saom_fit(y, saom_effects(~ density + altX("b")),
                        behaviour = saom_behaviour(z, ~ linear, name = "b"))),
         "may read the behaviour 'b' only as egoX(\"b\")"),
    list(quote(saom_fit(y, saom_effects(~ density),
                        behaviour = list(saom_behaviour(z, name = "a"), saom_behaviour(z, name = "b")))),
         "one behaviour"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})
