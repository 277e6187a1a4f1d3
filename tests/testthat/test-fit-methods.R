# Methods of the fit objects: net ~ terms formulas, the log-likelihood's
# Monte Carlo error, anova() of nested ERGM fits against exact
# log-likelihoods, simulate() of an ALAAM fit, tidy() and glance().

# Exact log-likelihood at theta of a model of undirected networks on n nodes
# whose statistics `stats_of` computes, by listing every network.
exact_loglik <- function(net, stats_of, theta) {
  n <- nrow(net)
  pairs <- which(row(diag(n)) < col(diag(n)))
  stats <- matrix(vapply(seq_len(2^length(pairs)) - 1, function(code) {
    m <- matrix(0, n, n)
    m[pairs] <- bitwAnd(code, 2^(seq_along(pairs) - 1)) > 0
    stats_of(m + t(m))
  }, numeric(length(theta))), ncol = length(theta), byrow = TRUE)
  eta <- drop(stats %*% theta)
  sum(theta * stats_of(net)) - (max(eta) + log(sum(exp(eta - max(eta)))))
}
edges_of <- function(m) sum(m) / 2
triangles_of <- function(m) sum(diag(m %*% m %*% m)) / 6

six <- local({
  m <- matrix(0L, 6, 6)
  m[rbind(c(1, 2), c(1, 3), c(2, 3), c(3, 4), c(4, 5), c(5, 6), c(2, 5), c(4, 6))] <- 1L
  m + t(m)
})

test_that("net ~ terms is the same model as net, ~ terms, and misuse is explained", {
  flo <- florentine_marriage
  expect_identical(ergm_stats(flo ~ edges + triangle), ergm_stats(flo, ~ edges + triangle))
  expect_identical(coef(ergm_mple(flo ~ edges + gwesp(0.5))), coef(ergm_mple(flo, ~ edges + gwesp(0.5))))
  expect_identical(coef(ergm_fit(flo ~ edges + gwesp(0.5), seed = 3)),
                   coef(ergm_fit(flo, ~ edges + gwesp(0.5), seed = 3)))
  # the network is looked up where the formula was written
  local_net <- function() {
    inner <- six
    inner ~ edges
  }
  expect_identical(ergm_stats(local_net()), c(edges = 8))
  expect_error(ergm_stats(~ edges), "'net' is a formula without a network on its left", fixed = TRUE)
  expect_error(ergm_stats(flo ~ edges, ~ edges),
               "give either net ~ terms, or the network and a one-sided 'formula', not both", fixed = TRUE)
})

test_that("logLik and anova agree with the exact log-likelihoods of enumerable fits", {
  small <- ergm_fit(six ~ edges, seed = 4)
  large <- ergm_fit(six ~ edges + triangle, seed = 4)
  exact_small <- exact_loglik(six, edges_of, coef(small))
  exact_large <- exact_loglik(six, function(m) c(edges_of(m), triangles_of(m)), coef(large))
  expect_identical(ergm_stats(six ~ edges + triangle), c(edges = edges_of(six), triangle = triangles_of(six)))
  ll <- logLik(large)
  expect_s3_class(ll, "logLik")
  expect_gt(attr(ll, "mc_se"), 0)
  expect_lt(attr(ll, "mc_se"), 0.05)
  expect_lt(abs(as.numeric(ll) - exact_large), 0.05 + 4 * attr(ll, "mc_se"))
  expect_lt(abs(as.numeric(logLik(small)) - exact_small), 0.01)
  expect_identical(logLik(large), ll)  # the same seed, the same bridges
  expect_output(print(ll), "Monte Carlo s.e.")
  table <- anova(small, large)
  expect_s3_class(table, "anova")
  expect_equal(table$Df, c(NA, 1))
  expect_equal(table$`Resid. Df`, c(15 - 1, 15 - 2))
  expect_lt(abs(table$Deviance[2] - 2 * (exact_large - exact_small)), 0.1 + 4 * table$`MC s.e. `[2])
  expect_equal(table$`Pr(>Chi)`[2], stats::pchisq(table$Deviance[2], 1, lower.tail = FALSE))
  alone <- anova(large)
  expect_equal(alone$`Resid. Dev`[1], 15 * 2 * log(2))
  expect_output(print(table), "Model 2: ~edges \\+ triangle")
  other <- ergm_fit(florentine_marriage ~ edges, seed = 1)
  expect_error(anova(small, other), "the fits compared by anova() must be of the same network", fixed = TRUE)
  expect_error(anova(small, 3), "argument 2 of anova() must be an ergm_fit() result", fixed = TRUE)
  expect_warning(anova(ergm_fit(six ~ edges + gwesp(0.5), seed = 4), large), "not nested")
})

test_that("every fit class has its methods, with tables that agree with coef()", {
  skip_if_not_installed("generics")
  flo <- florentine_marriage
  wealth <- attr(flo, "wealth")
  fits <- list(
    ergm = ergm_fit(flo ~ edges + gwesp(0.5), seed = 1),
    mple = ergm_mple(flo ~ edges + gwesp(0.5)),
    alaam = alaam_fit(flo, as.integer(wealth > stats::median(wealth)), seed = 1),
    saom = suppressWarnings(saom_fit(list(coleman$fall, coleman$spring), saom_effects(~ density + recip),
                                     n3 = 100, seed = 1, threads = 1)))
  for (name in names(fits)) {
    fit <- fits[[name]]
    expect_output(print(fit), ".", label = name)
    expect_output(print(summary(fit)), ".", label = name)
    tidy <- generics::tidy(fit, conf.int = TRUE)
    expect_identical(tidy$term, names(coef(fit)), label = name)
    expect_equal(tidy$estimate, unname(coef(fit)), label = name)
    free <- is.finite(tidy$std.error)
    expect_equal(tidy$std.error[free], unname(sqrt(diag(vcov(fit))))[free], tolerance = 1e-6, label = name)
    expect_true(all(tidy$conf.low[free] < tidy$estimate[free] & tidy$estimate[free] < tidy$conf.high[free]),
                label = name)
    glance <- generics::glance(fit)
    expect_identical(nrow(glance), 1L, label = name)
    expect_type(glance$converged, "logical")
  }
  expect_equal(generics::glance(fits$ergm)$logLik, as.numeric(logLik(fits$ergm)))
  expect_equal(nobs(fits$ergm), 120)
  expect_identical(dim(simulate(fits$ergm, nsim = 4, output = "stats", seed = 1)), c(4L, 2L))
  outcomes <- simulate(fits$alaam, nsim = 30, seed = 2)
  expect_identical(dim(outcomes), c(30L, 16L))
  expect_identical(colnames(outcomes), rownames(flo))
  expect_true(all(outcomes %in% 0:1))
  expect_identical(simulate(fits$alaam, nsim = 30, seed = 2, threads = 1), outcomes)
  # adopters simulated at the estimates centre on the observed number
  expect_lt(abs(mean(rowSums(outcomes)) - sum(fits$alaam$outcome)), 3)
})

test_that("simulate() of an ERGM fit returns networks of the kind of the data, which convert", {
  skip_if_not_installed("network")
  skip_if_not_installed("igraph")
  skip_if_not_installed("Matrix")
  flo <- florentine_marriage
  wealth <- attr(flo, "wealth")
  names <- rownames(flo)
  net <- network::as.network(unclass(flo)[, ], directed = FALSE)
  network::set.vertex.attribute(net, "wealth", wealth)
  graph <- igraph::set_vertex_attr(igraph::graph_from_adjacency_matrix(unclass(flo)[, ], mode = "undirected"),
                                   "wealth", value = wealth)
  edges <- which(flo == 1 & upper.tri(flo), arr.ind = TRUE)
  inputs <- list(
    matrix = list(flo, function(x) attr(x, "wealth")),
    network = list(net, function(x) network::get.vertex.attribute(x, "wealth")),
    igraph = list(graph, function(x) igraph::vertex_attr(x, "wealth")),
    Matrix = list(Matrix::Matrix(unclass(flo)[, ], sparse = TRUE), function(x) wealth,
                  nodes = data.frame(wealth = wealth)),
    edgelist = list(velto_edgelist(edges, n = 16, names = names, nodes = data.frame(wealth = wealth)),
                    function(x) x$nodes$wealth))
  reference <- NULL
  for (kind in names(inputs)) {
    input <- inputs[[kind]][[1]]
    fit <- ergm_fit(input ~ edges + nodecov("wealth"), nodes = inputs[[kind]]$nodes, seed = 1)
    sims <- simulate(fit, nsim = 2, seed = 3)
    expect_length(sims, 2)
    same_kind <- if (kind == "Matrix") methods::is(sims[[1]], "sparseMatrix") else
      identical(class(sims[[1]]), class(input))
    expect_true(same_kind, label = kind)
    expect_equal(inputs[[kind]][[2]](sims[[2]]), wealth, ignore_attr = TRUE, label = kind)
    dense <- lapply(sims, velto:::network_matrix)
    expect_identical(rownames(dense[[1]]), names, label = kind)
    if (is.null(reference)) reference <- dense
    expect_equal(dense, reference, ignore_attr = TRUE, label = kind)  # same model, same seed, same networks
  }
  # the networks of simulation results convert to network and igraph objects
  sim <- ergm_simulate(flo, ~ edges, coef = -1.5, samples = 2, chains = 3, networks = TRUE, seed = 1)
  as_net <- network::as.network(sim)
  expect_length(as_net, 3)
  expect_equal(network::as.sociomatrix(as_net[[3]]), sim$networks[[3]], ignore_attr = TRUE)
  expect_identical(network::network.vertex.names(as_net[[1]]), names)
  g <- igraph::as.igraph(sim, index = 2)
  expect_equal(as.matrix(igraph::as_adjacency_matrix(g, sparse = FALSE)), sim$networks[[2]], ignore_attr = TRUE)
  expect_identical(igraph::V(g)$name, names)
  el <- velto_edgelist(cbind(c(1, 2), c(2, 3)), n = 4, directed = TRUE, nodes = data.frame(group = 1:4))
  converted <- network::as.network(el)
  expect_true(network::is.directed(converted))
  expect_identical(network::get.vertex.attribute(converted, "group"), 1:4)
  expect_identical(igraph::ecount(igraph::as.igraph(el)), 2)
  expect_error(igraph::as.igraph(sim, index = 7), "'index' must be a whole number from 1 to 3", fixed = TRUE)
  expect_error(network::as.network(ergm_simulate(flo, ~ edges, coef = -1.5, samples = 2, seed = 1)),
               "the simulation kept no networks", fixed = TRUE)
})
