# Rate effects (rates that depend on a covariate or on degree) and
# interactions of network effects in actor-oriented models.

# A panel simulated from known parameters: a random first wave, then each
# wave the end of one unconditional run from the previous one.
rate_panel <- function(n, effects, rate, seed, waves = 3) {
  set.seed(seed)
  net <- matrix(rbinom(n * n, 1, 0.1), n)
  diag(net) <- 0
  nets <- list(net)
  for (w in seq_len(waves - 1)) {
    sim <- saom_simulate(nets[[w]], effects, rate = rate, runs = 1, networks = TRUE, seed = seed * 100 + w,
                         threads = 1)
    nets[[w + 1]] <- sim$networks[[1]]
  }
  nets
}

test_that("a covariate effect on the rate is recovered from simulated data", {
  n <- 60
  x <- rep(c(0, 1), each = n / 2)
  truth <- c(density = -2, recip = 1.5, RateX.x = 0.9)
  waves <- rate_panel(n, saom_effects(~ density + recip + RateX("x"), parameters = truth,
                                      covariates = list(x = x)), rate = 3, seed = 6)
  # Actors with x = 1 change many more ties than those with x = 0.
  changes <- rowSums(waves[[1]] != waves[[2]])
  expect_gt(mean(changes[x == 1]), 1.5 * mean(changes[x == 0]))
  fit <- suppressWarnings(saom_fit(waves, saom_effects(~ density + recip + RateX("x"), covariates = list(x = x)),
                                   n3 = 400, seed = 2, threads = 1))
  expect_false(fit$conditional)
  expect_named(coef(fit), c("rate period 1", "rate period 2", "density", "recip", "rate RateX.x"))
  expect_lt(abs(coef(fit)[["rate RateX.x"]] - 0.9), 2 * fit$se[["rate RateX.x"]])
  expect_lt(abs(coef(fit)[["recip"]] - 1.5), 2 * fit$se[["recip"]])
  expect_lt(max(abs(fit$tconv)), 0.25)
  # Its statistic: covariate (centred) times the tie variables each actor changed.
  xc <- x - mean(x)
  expect_equal(unname(fit$targets[["rate RateX.x"]]),
               sum(xc * rowSums(waves[[1]] != waves[[2]])) + sum(xc * rowSums(waves[[2]] != waves[[3]])))
  expect_output(print(fit), "rate RateX.x")
  # simulate(fit) uses the fitted rate effect: actors with x = 1 move more.
  sims <- simulate(fit, nsim = 50, seed = 3)
  moved <- rowMeans(vapply(sims, function(s) tapply(rowSums(s[[1]] != waves[[1]]), x, mean), numeric(2)))
  expect_gt(moved[["1"]], 1.5 * moved[["0"]])
})

test_that("degree effects on the rate move the rates the right way and have start-degree statistics", {
  n <- 40
  set.seed(3)
  net <- matrix(rbinom(n * n, 1, 0.15), n)
  diag(net) <- 0
  changed <- function(alpha, name) {
    eff <- saom_effects(stats::as.formula(sprintf("~ density + %s", name)),
                        parameters = stats::setNames(c(-1.5, alpha), c("density", name)))
    sim <- saom_simulate(net, eff, rate = 2, runs = 200, seed = 9, threads = 1)
    mean(sim$steps)
  }
  for (name in c("outRate", "inRate")) {
    expect_gt(changed(0.3, name), 1.5 * changed(0, name))
    expect_lt(changed(-0.3, name), changed(0, name))
  }
  # Targets: the degree at the start of each period times the actor's changes.
  waves <- list(net, 1 - net, net)
  diag(waves[[2]]) <- 0
  model <- velto:::saom_fit_model(waves, saom_effects(~ density + outRate + inRate), NULL, FALSE, 0, TRUE)
  d1 <- rowSums(waves[[1]] != waves[[2]])
  d2 <- rowSums(waves[[2]] != waves[[3]])
  expect_equal(unname(model$targets[c("rate outRate", "rate inRate")]),
               c(sum(rowSums(waves[[1]]) * d1 + rowSums(waves[[2]]) * d2),
                 sum(colSums(waves[[1]]) * d1 + colSums(waves[[2]]) * d2)))
})

test_that("runs with rate effects are identical for 1 and 2 threads, in simulation and in a fit", {
  n <- 30
  x <- rnorm(n)
  set.seed(1)
  net <- matrix(rbinom(n * n, 1, 0.1), n)
  diag(net) <- 0
  eff <- saom_effects(~ density + recip + RateX("x") + outRate, covariates = list(x = x),
                      parameters = c(density = -2, recip = 1, RateX.x = 0.5, outRate = 0.1))
  one <- saom_simulate(net, eff, rate = 3, runs = 40, seed = 4, threads = 1, networks = TRUE)
  two <- saom_simulate(net, eff, rate = 3, runs = 40, seed = 4, threads = 2, networks = TRUE)
  expect_identical(one$networks, two$networks)
  expect_identical(one$scores, two$scores)
  waves <- list(net, one$networks[[1]], one$networks[[2]])
  fit_eff <- saom_effects(~ density + recip + RateX("x"), covariates = list(x = x))
  f1 <- suppressWarnings(saom_fit(waves, fit_eff, n3 = 50, subphases = 1, seed = 8, threads = 1))
  f2 <- suppressWarnings(saom_fit(waves, fit_eff, n3 = 50, subphases = 1, seed = 8, threads = 2))
  expect_identical(coef(f1), coef(f2))
  expect_identical(f1$se, f2$se)
})

test_that("rate effects are refused where they are not defined, with messages that say why", {
  net <- matrix(0, 4, 4)
  net[1, 2] <- net[2, 3] <- 1
  end <- net
  end[3, 4] <- 1
  eff <- saom_effects(~ density + RateX("x"), covariates = list(x = 1:4))
  cases <- list(
    list(quote(saom_fit(list(net, end), eff, conditional = TRUE)), "needs unconditional estimation"),
    list(quote(saom_effects(~ density + RateX)), "RateX() needs the name of an actor covariate"),
    list(quote(saom_effects(~ density + outRate("x"))), "outRate takes no arguments"),
    list(quote(saom_effects(~ RateX("x"))), "needs at least one network effect"),
    list(quote(saom_fit(list(net, end), saom_effects(~ density + RateX("z")))), "needs the actor covariate 'z'"),
    list(quote(saom_fit(list(net, end), eff, behaviour = saom_behaviour(cbind(1:4, 4:1), ~ linear),
                        conditional = TRUE)), "conditional' estimation is available for a network alone"),
    list(quote(saom_coevolve(list(a = net, b = net), list(a = eff, b = saom_effects(~ density)), rates = c(1, 1))),
         "not in co-evolution yet"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

# Actor values -1 / 1 (mean 0) and a dyadic covariate with zero row sums
# off the diagonal (mean 0): no centring moves them, and every product is
# exact, so an interaction and the dyadic covariate of its product must
# give the same ministeps.
interaction_fixture <- function(n = 12, seed = 4) {
  set.seed(seed)
  v <- rep(c(-1, 1), n / 2)
  w <- matrix(0, n, n)
  for (i in seq_len(n)) {
    others <- setdiff(seq_len(n), i)
    w[i, others] <- sample(rep(c(-1, 1, 0, 0), length.out = n - 1))
    w[i, others][w[i, others] == 0][1] <- -sum(w[i, others])
  }
  net <- matrix(rbinom(n * n, 1, 0.25), n)
  diag(net) <- 0
  list(v = v, w = w, net = net, n = n)
}

test_that("an interaction contributes the product of its components' contributions", {
  fx <- interaction_fixture()
  stopifnot(all(rowSums(fx$w) == 0))
  cases <- list(
    # egoX x X: the dyadic covariate v_i * w_ij.
    list(inter = ~ density + egoX("v") + X("w") + egoX("v"):X("w"), inter_label = "egoX.v:X.w",
         same = ~ density + X("vw"), same_label = "X.vw", vw = fx$v * fx$w),
    # egoX x recip: the reciprocated dyadic covariate v_i.
    list(inter = ~ density + egoX("v") + recip + interaction(egoX("v"), recip), inter_label = "egoX.v:recip",
         same = ~ density + XRecip("vw"), same_label = "XRecip.vw", vw = matrix(fx$v, fx$n, fx$n)))
  for (case in cases) {
    vw <- case$vw
    diag(vw) <- 0
    inter <- saom_effects(case$inter, covariates = list(v = fx$v), dyadic = list(w = fx$w),
                          parameters = c(-1, 0, 0, 0.7))
    same <- saom_effects(case$same, dyadic = list(vw = vw),
                         parameters = stats::setNames(c(-1, 0.7), c("density", case$same_label)))
    a <- saom_simulate(fx$net, inter, rate = 3, runs = 30, seed = 6, threads = 1, networks = TRUE)
    b <- saom_simulate(fx$net, same, rate = 3, runs = 30, seed = 6, threads = 1, networks = TRUE)
    expect_identical(a$networks, b$networks)
    # The interaction's statistic on each simulated network is the dyadic one.
    expect_equal(unname(a$stats[, case$inter_label]), unname(b$stats[, case$same_label]))
    expect_equal(unname(a$scores[, case$inter_label]), unname(b$scores[, case$same_label]), tolerance = 1e-6)
  }
})

test_that("interaction statistics equal plain counts, for two and three components", {
  fx <- interaction_fixture(n = 10, seed = 2)
  x <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3)
  m <- fx$net
  xc <- x - mean(x)
  wc <- fx$w
  eff <- saom_effects(~ density + recip + egoX("x") + altX("x") + sameX("g") + X("w") + egoX("x"):recip +
                        altX("x"):X("w") + egoX("x"):altX("x"):recip + sameX("g"):recip,
                      covariates = list(x = x, g = rep(1:2, 5)), dyadic = list(w = fx$w))
  s <- saom_stats(m, eff)
  recip_m <- m * t(m)
  same <- outer(rep(1:2, 5), rep(1:2, 5), "==")
  expect_equal(unname(s[c("egoX.x:recip", "altX.x:X.w", "egoX.x:altX.x:recip", "sameX.g:recip")]),
               c(sum(recip_m * xc), sum(m * outer(rep(1, 10), xc) * wc), sum(recip_m * outer(xc, xc)),
                 sum(recip_m * same)))
  # Written in formula order, evaluated after their components.
  expect_equal(tail(eff$label, 4), c("egoX.x:recip", "altX.x:X.w", "egoX.x:altX.x:recip", "sameX.g:recip"))
})

test_that("parameters given in formula order stay with their effects when interactions move", {
  eff <- saom_effects(~ density + egoX("x"):recip + recip + egoX("x"), covariates = list(x = 1:4),
                      parameters = c(-1, 0.5, 2, 0.1))
  expect_equal(attr(eff, "parameters"), c(density = -1, recip = 2, egoX.x = 0.1, `egoX.x:recip` = 0.5))
})

test_that("a fitted interaction is recovered from data simulated with it", {
  n <- 50
  v <- rep(c(-1, 1), n / 2)
  formula <- ~ density + recip + egoX("v") + egoX("v"):recip
  truth <- c(density = -2, recip = 1.2, egoX.v = 0, `egoX.v:recip` = 0.8)
  waves <- rate_panel(n, saom_effects(formula, parameters = truth, covariates = list(v = v)), rate = 4, seed = 3)
  fit <- suppressWarnings(saom_fit(waves, saom_effects(formula, covariates = list(v = v)), n3 = 400, seed = 1,
                                   threads = 1))
  inside <- abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]
  expect_gte(mean(inside), 0.75)
  expect_true(inside[["egoX.v:recip"]])
})

test_that("interactions are refused where they are not defined", {
  net <- matrix(0, 4, 4)
  net[1, 2] <- net[2, 1] <- 1
  cov <- list(x = 1:4)
  cases <- list(
    list(quote(saom_effects(~ density + recip + altX("x"):transTrip + transTrip + altX("x"), covariates = cov)),
         "the component transTrip, which is not available in interactions"),
    list(quote(saom_effects(~ density + recip + egoX("x"):recip:transTrip + transTrip + egoX("x"), covariates = cov)),
         "the component transTrip, which is not available in interactions"),
    list(quote(saom_effects(~ density + egoX("x") + egoX("x"):recip, covariates = cov)),
         "needs its component recip in the model as a main effect too"),
    list(quote(saom_effects(~ recip + egoX("x") + altX("x") + sameX("x") + egoX("x"):altX("x"):sameX("x"):recip,
                            covariates = cov)), "combines two or three effects"),
    list(quote(saom_effects(~ recip + recip(kind = "endowment") + egoX("x") +
                              egoX("x"):recip(kind = "endowment"), covariates = cov)),
         "combines evaluation effects"),
    list(quote(saom_stats(net, saom_effects(~ density + egoX("x") + altX("x") + egoX("x"):altX("x"),
                                            covariates = cov))),
         "needs a directed network"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("a fit with rate effects and an interaction is the same over a cluster", {
  set.seed(1)
  n <- 30
  x <- rnorm(n)
  net <- matrix(rbinom(n * n, 1, 0.1), n)
  diag(net) <- 0
  eff <- saom_effects(~ density + recip + RateX("x"), covariates = list(x = x),
                      parameters = c(-2, 1, RateX.x = 0.5))
  sims <- saom_simulate(net, eff, rate = 3, runs = 2, seed = 4, threads = 1, networks = TRUE)
  waves <- list(net, sims$networks[[1]], sims$networks[[2]])
  fit_eff <- saom_effects(~ density + recip + egoX("x") + egoX("x"):recip + RateX("x"), covariates = list(x = x))
  cl <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cl))
  local <- suppressWarnings(saom_fit(waves, fit_eff, n3 = 40, subphases = 1, seed = 8, threads = 1))
  spread <- suppressWarnings(saom_fit(waves, fit_eff, n3 = 40, subphases = 1, seed = 8, threads = 1, cluster = cl))
  expect_identical(coef(spread), coef(local))
})

test_that("ego-by-degree and ego-by-triad interactions have the statistics sum_i v_i s_i(x)", {
  set.seed(5)
  n <- 12
  m <- matrix(rbinom(n * n, 1, 0.3), n)
  diag(m) <- 0
  x <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8)
  xc <- x - mean(x)
  out <- rowSums(m)
  ind <- colSums(m)
  two <- m %*% m
  # Ego statistics s_i(x) of each component, counted plainly.
  cases <- list(
    outAct = out^2,
    inPop = drop(m %*% ind),
    outPop = drop(m %*% out),
    inAct = out * ind,
    transTrip = rowSums(m * two),
    cycle3 = rowSums(m * t(two)),
    transTies = rowSums(m * (two > 0)),
    reciAct = out * rowSums(m * t(m)))
  for (name in names(cases)) {
    formula <- stats::as.formula(sprintf("~ density + egoX(\"x\") + %s + egoX(\"x\"):%s", name, name))
    s <- saom_stats(m, saom_effects(formula, covariates = list(x = x)))
    # The main statistic counts each three-cycle once, the ego statistics
    # once for each of its three actors.
    expect_equal(unname(s[[name]]), sum(cases[[name]]) / if (name == "cycle3") 3 else 1, label = name)
    expect_equal(unname(s[[paste0("egoX.x:", name)]]), sum(xc * cases[[name]]), label = name)
  }
  # Two ego effects and a degree effect: the product of both ego values.
  y <- rep(c(-1, 1), n / 2)
  s <- saom_stats(m, saom_effects(~ density + egoX("x") + egoX("y") + outAct + egoX("x"):egoX("y"):outAct,
                                  covariates = list(x = x, y = y)))
  expect_equal(unname(s[["egoX.x:egoX.y:outAct"]]), sum(xc * y * out^2))
})

test_that("an ego-by-degree interaction is recovered from data simulated with it, identically on 2 threads", {
  n <- 50
  v <- rep(c(-1, 1), n / 2)
  formula <- ~ density + recip + egoX("v") + outAct + egoX("v"):outAct
  truth <- c(density = -1.5, recip = 1.2, egoX.v = 0, outAct = -0.05, `egoX.v:outAct` = 0.1)
  waves <- rate_panel(n, saom_effects(formula, parameters = truth, covariates = list(v = v)), rate = 4, seed = 7)
  # Actors with v = 1 gain from a high out-degree, those with v = -1 lose.
  expect_gt(mean(rowSums(waves[[3]])[v == 1]), mean(rowSums(waves[[3]])[v == -1]))
  fit <- suppressWarnings(saom_fit(waves, saom_effects(formula, covariates = list(v = v)), n3 = 400, seed = 1,
                                   threads = 1))
  inside <- abs(coef(fit)[names(truth)] - truth) < 2 * fit$se[names(truth)]
  expect_gte(mean(inside), 0.75)
  expect_true(inside[["egoX.v:outAct"]])
  sims <- function(threads) saom_simulate(waves[[1]], saom_effects(formula, parameters = truth,
                                                                   covariates = list(v = v)),
                                          rate = 3, runs = 20, seed = 2, threads = threads, networks = TRUE)
  expect_identical(sims(2)[c("stats", "networks")], sims(1)[c("stats", "networks")])
})
