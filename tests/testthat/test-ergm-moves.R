# Samplers that keep a tie count or degrees: their stationary law against
# the exact law on every network the constraint allows, the exact MLE of a
# fit with a fixed tie count, and identical runs for any thread count.

# 8 ties on 6 nodes, 3 triangles and 16 two-stars: inside the range of the
# networks with 8 ties (0 to 5 triangles, 14 to 19 two-stars).
six_nodes_moves <- local({
  m <- matrix(0L, 6, 6)
  m[rbind(c(1, 2), c(1, 3), c(1, 4), c(2, 3), c(3, 4), c(4, 5), c(5, 6), c(1, 5))] <- 1L
  m + t(m)
})

# Every undirected network on n nodes as rows of dyad indicators (dyads in
# the order of which(upper.tri())), with degrees.
all_undirected <- function(n) {
  dyads <- which(upper.tri(diag(n)), arr.ind = TRUE)
  codes <- 0:(2^nrow(dyads) - 1)
  bits <- sapply(seq_len(nrow(dyads)), function(d) bitwAnd(codes, 2^(d - 1)) > 0) * 1
  incidence <- sapply(seq_len(n), function(v) as.numeric(dyads[, 1] == v | dyads[, 2] == v))
  list(dyads = dyads, bits = bits, degree = bits %*% incidence)
}

all_directed <- function(n) {
  dyads <- which(row(diag(n)) != col(diag(n)), arr.ind = TRUE)
  codes <- 0:(2^nrow(dyads) - 1)
  bits <- sapply(seq_len(nrow(dyads)), function(d) bitwAnd(codes, 2^(d - 1)) > 0) * 1
  out <- sapply(seq_len(n), function(v) as.numeric(dyads[, 1] == v))
  inc <- sapply(seq_len(n), function(v) as.numeric(dyads[, 2] == v))
  list(dyads = dyads, bits = bits, out = bits %*% out, "in" = bits %*% inc)
}

# Total-variation distance between the sampled and the exact law of a
# statistic (`key`, one value per allowed network; a statistic that differs
# between any two networks compares the laws of the networks themselves).
tv_distance <- function(sampled, key, weight) {
  values <- unique(round(key, 8))
  exact <- as.vector(tapply(weight, factor(round(key, 8), levels = values), sum)) / sum(weight)
  found <- match(round(sampled, 8), values)
  expect_false(anyNA(found))  # the chain never left the constrained networks
  empirical <- tabulate(found, length(values)) / length(sampled)
  sum(abs(empirical - exact)) / 2
}

test_that("degree-keeping chains have the model's law on the networks of their degree sequence", {
  set.seed(3)
  w6 <- matrix(runif(36), 6)
  w6 <- w6 + t(w6)
  w4 <- matrix(runif(16), 4)
  un <- all_undirected(6)
  di <- all_directed(4)
  # A directed start with a three-cycle (1 -> 2 -> 3 -> 1), which swaps alone cannot reverse.
  d_start <- matrix(0L, 4, 4)
  d_start[rbind(c(1, 2), c(2, 3), c(3, 1), c(1, 4), c(4, 3))] <- 1L
  same <- function(a, b) rowSums(abs(sweep(a, 2, b))) == 0
  cases <- list(
    list(constraint = ~ degrees, start = six_nodes_moves, all = un, coef = c(0.7, 0.8),
         keep = same(un$degree, rowSums(six_nodes_moves)), formula = ~ triangle + edgecov(w6)),
    list(constraint = ~ degrees, start = d_start, all = di, coef = c(0.9, 0.8),
         keep = same(di$out, rowSums(d_start)) & same(di$`in`, colSums(d_start)), formula = ~ mutual + edgecov(w4)),
    list(constraint = ~ idegrees, start = d_start, all = di, coef = c(0.9, 0.8),
         keep = same(di$`in`, colSums(d_start)), formula = ~ mutual + edgecov(w4)),
    list(constraint = ~ odegrees, start = d_start, all = di, coef = c(0.9, 0.8),
         keep = same(di$out, rowSums(d_start)), formula = ~ mutual + edgecov(w4)))
  for (case in cases) {
    nets <- case$all$bits[case$keep, , drop = FALSE]
    stats <- t(apply(nets, 1, function(b) {
      m <- matrix(0L, nrow(case$start), nrow(case$start))
      m[case$all$dyads[b == 1, , drop = FALSE]] <- 1L
      if (!isSymmetric(case$start)) return(ergm_stats(m, case$formula, directed = TRUE))
      ergm_stats(m + t(m), case$formula, directed = FALSE)
    }))
    expect_gt(nrow(stats), 5)
    sim <- ergm_simulate(case$start, case$formula, coef = case$coef, constraints = case$constraint,
                         samples = 20000, chains = 2, burnin = 200, interval = 20, seed = 9)
    tv <- tv_distance(sim$stats[, 2], stats[, 2], exp(stats %*% case$coef))
    expect_lt(tv, 0.05, label = deparse(case$constraint))
  }
})

test_that("bounded degrees and a fixed tie count give the model's law on the networks they allow", {
  un <- all_undirected(5)
  set.seed(4)
  w5 <- matrix(runif(25), 5)
  w5 <- w5 + t(w5)
  start <- six_nodes_moves[2:6, 2:6]  # a path of 4 ties
  ties <- sum(start) / 2
  # Over the 700-odd networks of bounded degree the law of the two-star count
  # is compared; over the 210 with the observed tie count, that of the networks.
  cases <- list(
    list(constraint = ~ bd(maxout = 3), keep = apply(un$degree, 1, max) <= 3, key = 1),
    list(constraint = ~ edges, keep = rowSums(un$bits) == ties, key = 2))
  for (case in cases) {
    nets <- un$bits[case$keep, , drop = FALSE]
    stats <- t(apply(nets, 1, function(b) {
      m <- matrix(0L, 5, 5)
      m[un$dyads[b == 1, , drop = FALSE]] <- 1L
      ergm_stats(m + t(m), ~ kstar(2) + edgecov(w5), directed = FALSE)
    }))
    coef <- c(-0.3, 0.9)
    sim <- ergm_simulate(start, ~ kstar(2) + edgecov(w5), coef = coef, constraints = case$constraint,
                         samples = 20000, chains = 2, burnin = 200, interval = 20, seed = 10)
    expect_lt(tv_distance(sim$stats[, case$key], stats[, case$key], exp(stats %*% coef)), 0.05,
              label = deparse(case$constraint))
  }
})

test_that("a fit with a fixed tie count agrees with the exact MLE over every network with 8 ties on 6 nodes", {
  pairs <- which(upper.tri(diag(6)), arr.ind = TRUE)
  chosen <- utils::combn(15, 8)
  formula <- ~ triangle + kstar(2)
  stats <- t(apply(chosen, 2, function(d) {
    m <- matrix(0, 6, 6)
    m[pairs[d, ]] <- 1
    m <- m + t(m)
    c(sum(diag(m %*% m %*% m)) / 6, sum(choose(rowSums(m), 2)))
  }))
  observed <- ergm_stats(six_nodes_moves, formula)
  theta <- c(0, 0)
  for (step in 1:100) {
    eta <- drop(stats %*% theta)
    p <- exp(eta - max(eta))
    p <- p / sum(p)
    mean <- drop(p %*% stats)
    info <- crossprod(sweep(stats, 2, mean) * sqrt(p))
    move <- solve(info, observed - mean)
    move <- move * min(1, 1 / max(abs(move)))
    theta <- theta + move
    if (max(abs(move)) < 1e-10) break
  }
  eta <- drop(stats %*% theta)
  exact_loglik <- sum(theta * observed) - (max(eta) + log(sum(exp(eta - max(eta)))))

  fit <- ergm_fit(six_nodes_moves, formula, constraints = ~ edges, seed = 2, loglik = TRUE)
  expect_lt(max(abs(coef(fit) - theta)), 0.15)
  expect_lt(abs(as.numeric(logLik(fit)) - exact_loglik), 0.1)
  expect_error(ergm_fit(six_nodes_moves, ~ edges + triangle, constraints = ~ edges),
               "the edges term is constant", fixed = TRUE)
})

test_that("constrained chains are identical for one and two threads and refuse what they cannot keep", {
  flo <- florentine_marriage
  run <- function(threads, constraint)
    ergm_simulate(flo, ~ triangle + gwesp(0.5), coef = c(0.2, 0.1), constraints = constraint, samples = 20,
                  chains = 3, burnin = 500, interval = 50, seed = 7, threads = threads, networks = TRUE)
  for (constraint in list(~ degrees, ~ edges, ~ bd(maxout = 6))) {
    one <- run(1, constraint)
    two <- run(2, constraint)
    expect_identical(two$stats, one$stats)
    expect_identical(two$networks, one$networks)
    for (c in seq_along(one$networks)) {
      net <- one$networks[[c]]
      if (identical(constraint, ~ degrees)) expect_identical(unname(rowSums(net)), unname(rowSums(flo)))
      if (identical(constraint, ~ edges)) expect_identical(sum(net), sum(flo))
      if (identical(constraint, ~ bd(maxout = 6))) expect_lte(max(rowSums(net)), 6)
      expect_equal(one$stats[20 * c, ], ergm_stats(net, ~ triangle + gwesp(0.5)))
    }
  }
  cases <- list(
    list(~ idegrees, "the constraint idegrees needs a directed network"),
    list(~ bd(maxout = 2), "bd() bounds degrees that the observed network already exceeds"),
    list(~ bd(maxout = -1), "bd() needs 'maxout' as one whole number"),
    list(~ edges + bd(maxout = 9), "the constraints bd and edges cannot be combined"))
  for (case in cases)
    expect_error(ergm_simulate(flo, ~ triangle, coef = 0, constraints = case[[1]]), case[[2]], fixed = TRUE)
})
