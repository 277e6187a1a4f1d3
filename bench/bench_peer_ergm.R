# ergm_fit() side by side with statnet's ergm on the same model and data, one
# thread, CPU seconds (user + system: the machine is shared, so elapsed time
# says little). Cases:
#   school     the 205-node school network of /work/shared/data/faux_mesa_high
#              (the peer's faux.mesa.high), edges + nodematch("Grade") + gwesp(0.5)
#   sparse     the 1,500-node school-like network of bench_data.R (about 1,000
#              ties), edges + three nodematch + gwesp(0.5)
#   curved     school network, edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE)
#   degrees    school network, nodematch("Grade") + gwesp(0.5), constraints = ~ degrees
#   bipartite  a 100 x 50 two-mode network simulated at known parameters,
#              edges + b1cov("x") + b2factor("g") + gwb1degree(0.5) + b1star(2)
#   florentine the Florentine marriages, edges + triangle (median of 5 runs)
# The peer is loaded from the library named by VELTO_PEER_LIB and skipped
# when that is unset or holds no ergm. Both fits use their default run
# controls with seed 1, and neither evaluates the log-likelihood (the peer's
# default bridge sampling is switched off, as velto's is off unless asked
# for with loglik = TRUE); the estimates are compared in the peer's standard
# errors (both are MLEs of the same model, so they should agree within them).
# Run after `make install`:
#   VELTO_PEER_LIB=/path/to/peer/library R_LIBS=.rlib Rscript bench/bench_peer_ergm.R [case ...]
suppressMessages(library(velto))
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
have_peer <- peer_available("ergm")
if (have_peer) suppressMessages(library(ergm)) else cat("statnet's ergm not found (VELTO_PEER_LIB): velto only\n")

# A `network` object of the peer's kind: one-mode from an adjacency matrix,
# or two-mode from an n1 x n2 incidence matrix, with the node attributes.
peer_network <- function(adj, nodes, bipartite = FALSE) {
  net <- if (bipartite) network::network(adj, matrix.type = "bipartite", directed = FALSE)
         else network::network(adj, directed = FALSE)
  for (a in names(nodes)) network::set.vertex.attribute(net, a, nodes[[a]])
  net
}

peer_fit <- function(formula, net, ...) {
  environment(formula) <- list2env(list(net = net))
  suppressMessages(ergm::ergm(formula, control = ergm::control.ergm(seed = 1, parallel = 0), eval.loglik = FALSE,
                              verbose = FALSE, ...))
}
estimates <- function(fit, peer) {
  if (peer) return(list(coef = coef(fit), se = sqrt(diag(vcov(fit)))))
  list(coef = coef(fit), se = fit$std_errors)
}

school <- school_data("/work/shared/data/faux_mesa_high")
school_nodes <- school$nodes[, intersect(c("Grade", "Race", "Sex"), names(school$nodes)), drop = FALSE]
cases <- list(
  school = list(
    velto = function() ergm_fit(school$school, ~ edges + nodematch("Grade") + gwesp(0.5), nodes = school_nodes,
                                seed = 1, threads = 1),
    peer = function(net) peer_fit(net ~ edges + nodematch("Grade") + gwesp(0.5, fixed = TRUE), net),
    peer_data = function() peer_network(school$school, school_nodes)),
  sparse = local({
    like <- NULL
    get <- function() { if (is.null(like)) like <<- school_like_network(1500L); like }
    list(
      velto = function() ergm_fit(get()$net, get()$formula, seed = 1, threads = 1),
      peer = function(net) peer_fit(net ~ edges + nodematch("grade") + nodematch("race") + nodematch("sex") +
                                      gwesp(0.5, fixed = TRUE), net),
      peer_data = function() network::as.network(get()$net))
  }),
  curved = list(
    velto = function() ergm_fit(school$school, ~ edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE),
                                nodes = school_nodes, seed = 1, threads = 1),
    peer = function(net) peer_fit(net ~ edges + nodematch("Grade") + gwesp(0.25, fixed = FALSE), net),
    peer_data = function() peer_network(school$school, school_nodes)),
  degrees = list(
    velto = function() ergm_fit(school$school, ~ nodematch("Grade") + gwesp(0.5), nodes = school_nodes,
                                constraints = ~ degrees, seed = 1, threads = 1),
    peer = function(net) peer_fit(net ~ nodematch("Grade") + gwesp(0.5, fixed = TRUE), net,
                                  constraints = ~ degrees),
    peer_data = function() peer_network(school$school, school_nodes)),
  bipartite = local({
    set.seed(1)
    n1 <- 100
    n2 <- 50
    nodes <- data.frame(x = c(rnorm(n1), rep(0, n2)), g = c(rep("-", n1), sample(c("a", "b", "c"), n2, TRUE)))
    formula <- ~ edges + b1cov("x") + b2factor("g") + gwb1degree(0.5) + b1star(2)
    sim <- ergm_simulate(matrix(0L, n1, n2), formula, coef = c(-2.6, 0.5, 0.4, -0.3, -0.5, 0.05), samples = 1,
                         chains = 1, burnin = 500000, interval = 1, networks = TRUE, nodes = nodes, seed = 2)
    incidence <- sim$networks[[1]]
    list(
      velto = function() ergm_fit(incidence, formula, nodes = nodes, seed = 1, threads = 1),
      peer = function(net) peer_fit(net ~ edges + b1cov("x") + b2factor("g") + gwb1degree(0.5, fixed = TRUE) +
                                      b1star(2), net),
      peer_data = function() peer_network(incidence, nodes, bipartite = TRUE))
  }),
  florentine = list(
    reps = 5,
    velto = function() ergm_fit(florentine_marriage, ~ edges + triangle, seed = 1, threads = 1),
    peer = function(net) peer_fit(net ~ edges + triangle, net),
    peer_data = function() network::network(unclass(florentine_marriage)[seq_len(16), seq_len(16)],
                                            directed = FALSE)))

selected <- commandArgs(TRUE)
if (!length(selected)) selected <- names(cases)
unknown <- setdiff(selected, names(cases))
if (length(unknown)) stop("unknown case: ", paste(unknown, collapse = ", "))

median_run <- function(fit_once, reps) {
  runs <- lapply(seq_len(reps), function(r) cpu_timed(fit_once()))
  list(value = runs[[1]]$value, seconds = median(vapply(runs, `[[`, numeric(1), "seconds")))
}
rows <- list()
for (name in selected) {
  case <- cases[[name]]
  reps <- if (is.null(case$reps)) 1 else case$reps
  ours <- median_run(case$velto, reps)
  v <- estimates(ours$value, FALSE)
  cat(sprintf("\n== %s ==\nvelto: %.2f s CPU, converged %s\n", name, ours$seconds, ours$value$converged))
  row <- data.frame(case = name, velto_cpu_s = round(ours$seconds, 2), peer_cpu_s = NA, ratio = NA,
                    max_diff_in_peer_se = NA)
  if (have_peer) {
    net <- case$peer_data()
    theirs <- tryCatch(median_run(function() case$peer(net), reps), error = function(e) e)
    if (inherits(theirs, "error")) {
      cat("peer failed:", conditionMessage(theirs), "\n")
      print(round(cbind(estimate = v$coef, se = v$se), 3))
    } else {
      p <- estimates(theirs$value, TRUE)
      table <- cbind(velto = v$coef, velto_se = v$se, peer = p$coef, peer_se = p$se,
                     diff_in_peer_se = (v$coef - p$coef) / p$se)
      rownames(table) <- paste(names(v$coef), "|", names(p$coef))
      cat(sprintf("peer:  %.2f s CPU\n", theirs$seconds))
      print(round(table, 3))
      row$peer_cpu_s <- round(theirs$seconds, 2)
      row$ratio <- round(theirs$seconds / ours$seconds, 1)
      row$max_diff_in_peer_se <- round(max(abs(table[, "diff_in_peer_se"])), 2)
    }
  } else {
    print(round(cbind(estimate = v$coef, se = v$se), 3))
  }
  rows[[length(rows) + 1]] <- row
}
cat("\n")
print(do.call(rbind, rows), row.names = FALSE)
cat("ratio: peer CPU seconds / velto CPU seconds, one thread each.\n")
