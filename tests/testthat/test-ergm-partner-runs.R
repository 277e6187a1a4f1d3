# Runs of shared-partner counts (a curved term's esp#1..esp#C) take their
# changes from one pass; they must equal the changes of the same counts
# computed one term at a time (a term between two counts breaks the run).

test_that("a run of counts gives the changes and chains of the counts one by one", {
  set.seed(4)
  n <- 14
  und <- matrix(rbinom(n * n, 1, 0.3), n, n)
  und[lower.tri(und, diag = TRUE)] <- 0
  und <- und + t(und)
  dir <- matrix(rbinom(n * n, 1, 0.25), n, n)
  diag(dir) <- 0
  cases <- list(
    list(und, FALSE, function(d) call("esp", d)), list(und, FALSE, function(d) call("dsp", d)),
    list(und, FALSE, function(d) call("nsp", d)),
    list(dir, TRUE, function(d) call("desp", d, type = "OTP")), list(dir, TRUE, function(d) call("ddsp", d, type = "OSP")),
    list(dir, TRUE, function(d) call("dnsp", d, type = "ISP")), list(dir, TRUE, function(d) call("desp", d, type = "ITP")))
  counts <- c(0, 1, 2, 3, 5)
  for (case in cases) {
    run <- stats::as.formula(call("~", Reduce(function(a, b) call("+", a, b), lapply(counts, case[[3]]))))
    # Another term (coefficient 0 in the chains) between two counts breaks the run.
    breakers <- list(quote(edges), quote(isolates), quote(twopath), quote(triangle))
    terms <- lapply(counts, case[[3]])
    apart <- terms[[1]]
    for (q in 2:5) apart <- call("+", call("+", apart, breakers[[q - 1]]), terms[[q]])
    apart <- stats::as.formula(call("~", apart))
    keep <- !names(ergm_stats(case[[1]], apart, directed = case[[2]])) %in% vapply(breakers, deparse, "")
    info <- deparse(run)
    together <- ergm_design(case[[1]], run, directed = case[[2]])$X
    alone <- ergm_design(case[[1]], apart, directed = case[[2]])$X[, keep]
    expect_identical(unname(together), unname(alone), info = info)
    coef <- c(-0.4, 0.3, -0.2, 0.25, 0.1)
    sim <- function(formula, coef) ergm_simulate(case[[1]], formula, coef = coef, directed = case[[2]], samples = 4,
                                                 chains = 2, burnin = 300, interval = 40, seed = 9)$stats
    expanded <- numeric(length(keep))
    expanded[keep] <- coef
    expect_identical(unname(sim(run, coef)), unname(sim(apart, expanded)[, keep]), info = info)
  }
})
