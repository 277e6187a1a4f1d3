# The term library against plain counts written from the terms' definitions,
# change statistics against differences of statistics, and sampled
# statistics against the returned networks.

random_net <- function(n, p, directed, seed) {
  set.seed(seed)
  m <- matrix(rbinom(n * n, 1, p), n, n)
  if (!directed) m[lower.tri(m)] <- t(m)[lower.tri(m)]
  diag(m) <- 0L
  m
}

# Plain counts: a tie list over i < j (undirected) or i != j (directed).
definition_stats <- function(m, directed, x, g, w, a = 0.5) {
  n <- nrow(m)
  ties <- if (directed) which(m == 1, arr.ind = TRUE) else which(m == 1 & upper.tri(m), arr.ind = TRUE)
  i <- ties[, 1]; j <- ties[, 2]
  tie_sum <- function(v) sum(v)
  gw <- function(s) exp(a) * (1 - (1 - exp(-a))^s)
  m2 <- m %*% m
  triads <- if (directed) utils::combn(n, 3) else NULL
  transitive <- if (directed) sum(apply(triads, 2, function(t) {
    y <- m[t, t]
    all((y + t(y))[upper.tri(y)] > 0) && all((y %*% y) * (1 - y) * (1 - diag(3)) == 0)
  })) else NA
  out <- list(
    edges = length(i),
    nodecov.x = tie_sum(x[i] + x[j]),
    absdiff.x = tie_sum(abs(x[i] - x[j])),
    nodematch.g = sum(g[i] == g[j]),
    nodematch.g.b = sum(g[i] == g[j] & g[i] == "b"),
    nodefactor.g.b = sum(g[i] == "b") + sum(g[j] == "b"),
    nodefactor.g.c = sum(g[i] == "c") + sum(g[j] == "c"),
    edgecov.w = tie_sum(w[cbind(i, j)]),
    isolates = sum(rowSums(m) + colSums(m) == 0))
  if (directed) {
    sp <- list(OTP = m2, ITP = t(m2), OSP = m %*% t(m), ISP = t(m) %*% m)
    offdiag <- row(m) != col(m)
    c(out, list(
      mutual = sum(m * t(m)) / 2,
      nodeicov.x = tie_sum(x[j]), nodeocov.x = tie_sum(x[i]),
      nodeifactor.g.b = sum(g[j] == "b"), nodeofactor.g.c = sum(g[i] == "c"),
      mix.g.b.a = sum(g[i] == "b" & g[j] == "a"), mix.g.a.c = sum(g[i] == "a" & g[j] == "c"),
      ttriple = sum(m2 * m), ctriple = sum(diag(m2 %*% m)) / 3,
      triangle = sum(m2 * m) + sum(diag(m2 %*% m)) / 3,
      transitive = transitive,
      istar2 = sum(choose(colSums(m), 2)), ostar3 = sum(choose(rowSums(m), 3)),
      twopath = sum(m2) - sum(diag(m2)),
      idegree0 = sum(colSums(m) == 0), idegree2 = sum(colSums(m) == 2), odegree1 = sum(rowSums(m) == 1),
      gwideg.fixed.0.5 = sum(gw(colSums(m))), gwodeg.fixed.0.5 = sum(gw(rowSums(m))),
      gwesp.fixed.0.5 = sum(gw(sp$OTP[cbind(i, j)])),
      gwesp.ITP.fixed.0.5 = sum(gw(sp$ITP[cbind(i, j)])),
      gwesp.OSP.fixed.0.5 = sum(gw(sp$OSP[cbind(i, j)])),
      gwesp.ISP.fixed.0.5 = sum(gw(sp$ISP[cbind(i, j)])),
      gwdsp.fixed.0.5 = sum(gw(sp$OTP[offdiag])),
      gwdsp.ITP.fixed.0.5 = sum(gw(sp$ITP[offdiag])),
      # statnet's convention: every ordered pair, so a symmetric OSP/ISP pair counts twice
      gwdsp.OSP.fixed.0.5 = sum(gw(sp$OSP[offdiag])),
      gwdsp.ISP.fixed.0.5 = sum(gw(sp$ISP[offdiag]))))
  } else {
    deg <- rowSums(m)
    c(out, list(
      mix.g.a.b = sum((g[i] == "a" & g[j] == "b") | (g[i] == "b" & g[j] == "a")),
      mix.g.c.c = sum(g[i] == "c" & g[j] == "c"),
      triangle = sum(diag(m2 %*% m)) / 6,
      kstar2 = sum(choose(deg, 2)), kstar3 = sum(choose(deg, 3)), twopath = sum(choose(deg, 2)),
      degree0 = sum(deg == 0), degree3 = sum(deg == 3),
      gwdeg.fixed.0.5 = sum(gw(deg)),
      gwesp.fixed.0.5 = sum(gw(m2[cbind(i, j)])),
      gwdsp.fixed.0.5 = sum(gw(m2[upper.tri(m)]))))
  }
}

directed_formula <- ~ edges + nodecov("x") + absdiff("x") + nodematch("g") + nodematch("g", diff = TRUE) +
  nodefactor("g") + edgecov(w) + isolates + mutual + nodeicov("x") + nodeocov("x") + nodeifactor("g") +
  nodeofactor("g") + nodemix("g") + ttriple + ctriple + triangle + transitive + istar(2) + ostar(3) + twopath +
  idegree(c(0, 2)) + odegree(1) + gwidegree(0.5) + gwodegree(0.5) + gwesp(0.5) + dgwesp(0.5, type = "ITP") +
  dgwesp(0.5, type = "OSP") + dgwesp(0.5, type = "ISP") + gwdsp(0.5) + dgwdsp(0.5, type = "ITP") +
  dgwdsp(0.5, type = "OSP") + dgwdsp(0.5, type = "ISP")
undirected_formula <- ~ edges + nodecov("x") + absdiff("x") + nodematch("g") + nodematch("g", diff = TRUE) +
  nodefactor("g") + edgecov(w) + isolates + nodemix("g") + triangle + kstar(2:3) + twopath + degree(c(0, 3)) +
  gwdegree(0.5) + gwesp(0.5) + gwdsp(0.5)

# Cycles of length k: sequences of k distinct nodes closed by ties, each
# cycle counted once (k rotations; undirected also 2 directions).
count_cycles <- function(m, k, directed) {
  extend <- function(path) {
    if (length(path) == k) return(as.numeric(m[path[k], path[1]] == 1))
    total <- 0
    for (h in which(m[path[length(path)], ] == 1)) if (!h %in% path) total <- total + extend(c(path, h))
    total
  }
  sum(vapply(seq_len(nrow(m)), extend, numeric(1))) / (k * if (directed) 1 else 2)
}

# Plain counts of the shared-partner counts, cycles, node effects, ranges of
# degrees and restricted matching terms.
definition_stats_more <- function(m, directed, x, g, w) {
  n <- nrow(m)
  ties <- if (directed) which(m == 1, arr.ind = TRUE) else which(m == 1 & upper.tri(m), arr.ind = TRUE)
  i <- ties[, 1]; j <- ties[, 2]
  pairs <- if (directed) row(m) != col(m) else upper.tri(m)
  untied <- pairs & m == 0
  gw <- function(s) exp(0.5) * (1 - (1 - exp(-0.5))^s)
  count <- function(S, k) c(esp = sum(S[cbind(i, j)] == k), dsp = sum(S[pairs] == k), nsp = sum(S[untied] == k))
  out <- list(cycle3 = count_cycles(m, 3, directed), cycle4 = count_cycles(m, 4, directed),
              nodematch.g = sum(g[i] == g[j] & g[i] %in% c("a", "c")),
              `diff.t-h.x` = sum(x[i] - x[j]),
              `diff.pow2.h-t.abs.x` = sum(abs(x[j] - x[i])^2))
  if (directed) {
    S <- list(OTP = m %*% m, OSP = m %*% t(m), ISP = t(m) %*% m)
    c(out, list(
      esp0 = count(S$OTP, 0)[["esp"]], esp2 = count(S$OTP, 2)[["esp"]], dsp1 = count(S$OTP, 1)[["dsp"]],
      nsp1 = count(S$OTP, 1)[["nsp"]], esp.OSP1 = count(S$OSP, 1)[["esp"]], dsp.ISP0 = count(S$ISP, 0)[["dsp"]],
      dsp.ISP2 = count(S$ISP, 2)[["dsp"]], nsp.OSP1 = count(S$OSP, 1)[["nsp"]],
      gwnsp.fixed.0.5 = sum(gw(S$OTP[untied])), gwnsp.ISP.fixed.0.5 = sum(gw(S$ISP[untied])),
      cycle2 = sum(m * t(m)) / 2,
      sender2 = sum(m[2, ]), sender9 = sum(m[9, ]), receiver3 = sum(m[, 3]),
      ideg1to3 = sum(colSums(m) >= 1 & colSums(m) < 3), `odeg2+` = sum(rowSums(m) >= 2),
      nodematch.g.b = sum(g[i] == "b" & g[j] == "b"),
      mix.g.b.a = sum(g[i] == "b" & g[j] == "a"), mix.g.b.b = sum(g[i] == "b" & g[j] == "b")))
  } else {
    S <- m %*% m
    deg <- rowSums(m)
    c(out, list(
      esp0 = count(S, 0)[["esp"]], esp1 = count(S, 1)[["esp"]], dsp0 = count(S, 0)[["dsp"]],
      dsp2 = count(S, 2)[["dsp"]], nsp1 = count(S, 1)[["nsp"]], nsp2 = count(S, 2)[["nsp"]],
      gwnsp.fixed.0.5 = sum(gw(S[untied])), cycle5 = count_cycles(m, 5, FALSE),
      sociality2 = deg[[2]], sociality10 = deg[[10]], concurrent = sum(deg >= 2),
      deg1to3 = sum(deg >= 1 & deg < 3), `deg2+` = sum(deg >= 2),
      mix.g.b.b = sum(g[i] == "b" & g[j] == "b"), mix.g.a.c = sum(g[i] != g[j] & g[i] %in% c("a", "c") &
                                                                   g[j] %in% c("a", "c"))))
  }
}

directed_more <- ~ esp(c(0, 2)) + dsp(1) + nsp(1) + desp(1, type = "OSP") + ddsp(c(0, 2), type = "ISP") +
  dnsp(1, type = "OSP") + gwnsp(0.5) + dgwnsp(0.5, type = "ISP") + cycle(2:4) + sender + receiver +
  idegrange(1, 3) + odegrange(2) + nodematch("g", levels = c("a", "c")) + nodematch("g", diff = TRUE, keep = 2) +
  nodemix("g", levels2 = c(2, 5)) + diff("x") + diff("x", pow = 2, dir = "h-t", sign.action = "abs")
undirected_more <- ~ esp(0:1) + dsp(c(0, 2)) + nsp(1:2) + gwnsp(0.5) + cycle(3:5) + sociality + concurrent +
  degrange(1, 3) + degrange(2) + nodematch("g", levels = c("a", "c")) + nodemix("g", levels2 = -(1:2)) +
  diff("x") + diff("x", pow = 2, dir = "h-t", sign.action = "abs")

term_cases <- list(
  list(directed = TRUE, formula = directed_formula, n = 9, p = 0.3, oracle = definition_stats),
  list(directed = FALSE, formula = undirected_formula, n = 10, p = 0.35, oracle = definition_stats),
  list(directed = TRUE, formula = directed_more, n = 9, p = 0.3, oracle = definition_stats_more),
  list(directed = FALSE, formula = undirected_more, n = 10, p = 0.35, oracle = definition_stats_more))

case_data <- function(case, seed) {
  m <- random_net(case$n, case$p, case$directed, seed)
  set.seed(seed + 100)
  w <- matrix(round(runif(case$n^2), 2), case$n)
  if (!case$directed) w[lower.tri(w)] <- t(w)[lower.tri(w)]
  list(m = m, w = w, nodes = list(x = round(rnorm(case$n), 2), g = sample(rep(c("a", "b", "c"), length.out = case$n))))
}

test_that("every term's statistic equals a plain count from its definition", {
  for (case in term_cases) for (seed in 1:3) {
    d <- case_data(case, seed)
    w <- d$w
    environment(case$formula) <- environment()
    got <- ergm_stats(d$m, case$formula, nodes = d$nodes, directed = case$directed)
    want <- unlist(case$oracle(d$m, case$directed, d$nodes$x, d$nodes$g, d$w))
    expect_true(all(names(want) %in% names(got)), info = paste(setdiff(names(want), names(got)), collapse = " "))
    expect_equal(got[names(want)], want, tolerance = 1e-10, info = paste(case$directed, seed))
  }
})

test_that("toggling any dyad changes the statistics by its change statistics", {
  for (case in term_cases) {
    d <- case_data(case, 7)
    w <- d$w
    environment(case$formula) <- environment()
    design <- ergm_design(d$m, case$formula, nodes = d$nodes, directed = case$directed)
    set.seed(2)
    for (r in sample(seq_along(design$y), 24)) {  # ties and non-ties alike
      with <- without <- d$m
      with[design$tail[r], design$head[r]] <- 1L
      without[design$tail[r], design$head[r]] <- 0L
      if (!case$directed) {
        with[design$head[r], design$tail[r]] <- 1L
        without[design$head[r], design$tail[r]] <- 0L
      }
      diff <- ergm_stats(with, case$formula, nodes = d$nodes, directed = case$directed) -
        ergm_stats(without, case$formula, nodes = d$nodes, directed = case$directed)
      expect_equal(design$X[r, ], diff, tolerance = 1e-9)
    }
  }
})

test_that("a short run's final statistics are those of its returned networks, for any thread count", {
  for (case in term_cases) {
    d <- case_data(case, 3)
    w <- d$w
    environment(case$formula) <- environment()
    K <- length(ergm_stats(d$m, case$formula, nodes = d$nodes, directed = case$directed))
    run <- function(threads) ergm_simulate(d$m, case$formula, coef = rep(c(-0.3, 0.05), length.out = K),
                                           nodes = d$nodes, directed = case$directed, samples = 3, chains = 3,
                                           burnin = 500, interval = 50, networks = TRUE, seed = 11,
                                           threads = threads)
    one <- run(1)
    expect_identical(run(2), one)
    for (c in 1:3) {
      final <- one$stats[c * 3, ]
      expect_equal(final, ergm_stats(one$networks[[c]], case$formula, nodes = d$nodes,
                                     directed = case$directed), tolerance = 1e-8)
    }
  }
})

test_that("hand-checked values on the Florentine marriages", {
  flo <- florentine_marriage
  # 20 ties, 3 triangles (Medici-Ridolfi-Tornabuoni, Castellani-Peruzzi-Strozzi,
  # Bischeri-Peruzzi-Strozzi), one isolate (Pucci); degrees 6 (Medici) down to 0.
  got <- ergm_stats(flo, ~ edges + triangle + isolates + degree(c(0, 1, 6)) + kstar(2) + twopath)
  expect_equal(unname(got), c(20, 3, 1, 1, 4, 1, 47, 47))
  expect_identical(names(got), c("edges", "triangle", "isolates", "degree0", "degree1", "degree6", "kstar2",
                                 "twopath"))
  # Wealth above 50: Barbadori (degree 2), Medici (6), Strozzi (4), with the
  # one tie Barbadori-Medici among them: 12 tie ends, 10 mixed ties and 9 + 1
  # ties within a category.
  nodes <- list(rich = ifelse(attr(flo, "wealth") > 50, "rich", "other"))
  got <- ergm_stats(flo, ~ nodematch("rich") + nodefactor("rich") + nodemix("rich"), nodes = nodes)
  expect_identical(names(got), c("nodematch.rich", "nodefactor.rich.rich", "mix.rich.other.rich",
                                 "mix.rich.rich.rich"))
  expect_equal(unname(got), c(10, 12, 10, 1))
  expect_equal(unname(ergm_stats(flo, ~ nodematch("rich", diff = TRUE), nodes = nodes)), c(9, 1))
})

test_that("the chain's stationary distribution is the model's on an enumerable network", {
  n <- 4
  dyads <- which(upper.tri(diag(n)), arr.ind = TRUE)
  nets <- lapply(0:(2^nrow(dyads) - 1), function(code) {
    m <- matrix(0L, n, n)
    m[dyads[bitwAnd(code, 2^(seq_len(nrow(dyads)) - 1)) > 0, , drop = FALSE]] <- 1L
    m + t(m)
  })
  formula <- ~ edges + triangle + kstar(2) + isolates + gwesp(0.7)
  coef <- c(-0.4, 0.6, -0.2, 0.3, 0.2)
  stats <- t(vapply(nets, function(m) unname(ergm_stats(m, formula, directed = FALSE)), numeric(5)))
  weight <- exp(stats %*% coef)
  exact <- tapply(weight / sum(weight), stats[, 1], sum)
  sim <- ergm_simulate(nets[[1]], formula, coef = coef, directed = FALSE, samples = 20000, chains = 2,
                       burnin = 1000, interval = 5, seed = 5)
  empirical <- table(factor(sim$stats[, "edges"], levels = names(exact))) / nrow(sim$stats)
  expect_lt(max(abs(as.vector(empirical) - as.vector(exact))), 0.02)
})

test_that("terms are refused where they are not defined, with messages that name the problem", {
  flo <- florentine_marriage
  d <- random_net(6, 0.3, TRUE, 1)
  cases <- list(
    list(flo, ~ ttriple, "the term ttriple needs a directed network, but 'net' is undirected"),
    list(d, ~ kstar(2), "the term kstar needs an undirected network, but 'net' is directed"),
    list(flo, ~ gwesp(0.5, alpha = 3), "gwesp() does not understand the argument 'alpha'; its arguments are decay, fixed, cutoff"),
    list(flo, ~ gwesp(1e6), "gwesp() needs a decay between 0 and 700"),
    list(flo, ~ gwesp(NaN), "gwesp() needs a decay between 0 and 700"),
    list(flo, ~ gwesp(), "gwesp() needs its decay, such as gwesp(0.5)"),
    list(flo, ~ degree(-1), "degree() needs whole numbers of at least 0 as 'd'"),
    list(flo, ~ nodecov("name"), "nodecov() needs a numeric node attribute; 'name' is"),
    list(d, ~ dgwesp(0.5, type = "XYZ"), "dgwesp() needs type = one of OTP, ITP, OSP, ISP"),
    list(flo, ~ edgecov(diag(3)), "edgecov() needs a 16 x 16 numeric matrix"))
  for (case in cases)
    expect_error(ergm_stats(case[[1]], case[[2]], nodes = list(name = rownames(flo))), case[[3]], fixed = TRUE)
})

test_that("character and factor attributes work wherever a term compares categories", {
  flo <- florentine_marriage
  g <- rep(c("x", "y"), 8)
  as_char <- ergm_stats(flo, ~ nodematch("g") + nodefactor("g") + nodemix("g"), nodes = list(g = g))
  as_factor <- ergm_stats(flo, ~ nodematch("g") + nodefactor("g") + nodemix("g"),
                          nodes = list(g = factor(g)))
  expect_identical(as_char, as_factor)
  fit <- ergm_mple(flo, ~ edges + nodematch("g"), nodes = list(g = g))
  expect_named(coef(fit), c("edges", "nodematch.g"))
})

test_that("a mask keeps the other dyads fixed in a model of new terms", {
  flo <- florentine_marriage
  mask <- matrix(0, 16, 16)
  mask[9, ] <- mask[, 9] <- 1  # only the Medici's dyads may change
  sim <- ergm_simulate(flo, ~ edges + triangle + gwdegree(0.5), coef = c(0, 0.2, -0.2), mask = mask,
                       samples = 2, chains = 2, burnin = 500, interval = 50, seed = 4, networks = TRUE)
  for (net in sim$networks) {
    expect_identical(unname(net[mask == 0]), unname(flo[mask == 0]))
    expect_true(isSymmetric(unname(net)))
  }
  expect_false(identical(unname(sim$networks[[1]]), unname(flo)))
})
