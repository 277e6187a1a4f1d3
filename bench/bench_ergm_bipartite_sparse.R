# Two-mode ERGMs on edge lists at scale: a 50,000 x 5,000 two-mode network
# with 100,000 ties as a sparse incidence matrix, a bipartite `network` and a
# bipartite `igraph`, each read without an n x n or n1 x n2 dense matrix.
# Each case runs in a fresh R process so that its peak memory (VmHWM of
# /proc/self/status) is its own; times are CPU seconds of that process (one
# engine thread) with the wall time beside them.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_bipartite_sparse.R [n1 n2 ties]
args <- commandArgs(TRUE)
peak_mb <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
elapsed <- function(expr) {
  t <- system.time(expr)
  c(cpu = t[["user.self"]] + t[["sys.self"]], wall = t[["elapsed"]])
}
if (length(args) >= 1 && args[1] == "--case") {
  kind <- args[2]
  n1 <- as.integer(args[3])
  n2 <- as.integer(args[4])
  ties <- as.integer(args[5])
  suppressMessages(library(velto))
  set.seed(1)
  keys <- sample.int(n1 * n2, ties) - 1L
  tails <- keys %% n1 + 1L
  heads <- keys %/% n1 + 1L
  club <- c(sample(c("a", "b", "c", "d"), n1, TRUE), sample(c("A", "B", "C"), n2, TRUE))
  net <- switch(kind,
    Matrix = Matrix::sparseMatrix(i = tails, j = heads, x = 1, dims = c(n1, n2)),
    network = {
      g <- network::network.initialize(n1 + n2, bipartite = n1, directed = FALSE)
      g <- network::add.edges(g, as.list(tails), as.list(n1 + heads))
      network::set.vertex.attribute(g, "club", club)
      g
    },
    igraph = {
      g <- igraph::make_empty_graph(n1 + n2, directed = FALSE)
      g <- igraph::add_edges(g, rbind(tails, n1 + heads))
      igraph::V(g)$type <- rep(c(FALSE, TRUE), c(n1, n2))
      igraph::V(g)$club <- club
      g
    })
  nodes <- if (kind == "Matrix") list(club = club)
  formula <- ~ edges + b1star(2) + b2star(2) + gwb2degree(0.5) + b1factor("club")
  read_mb <- peak_mb()
  stats_s <- elapsed(s <- ergm_stats(net, formula, nodes = nodes))
  coef <- c(log(ties / (as.double(n1) * n2)), -0.1, 0.01, 0.1, 0.05, 0.05, -0.05)
  sim_s <- elapsed(sim <- ergm_simulate(net, formula, nodes = nodes, coef = coef, samples = 1, chains = 1,
                                        burnin = 1e6, interval = 1, seed = 1, networks = TRUE, threads = 1))
  sim_mb <- peak_mb()
  mple_s <- elapsed(fit <- suppressWarnings(ergm_mple(net, formula, nodes = nodes)))
  cat(sprintf(paste("%-8s %d x %d, %d ties: input read %6.0f MB | stats %5.2f s | 10^6 proposals %5.2f s (%s back) |",
                    "exact MPLE over %.2g dyads %6.1f s | peak %6.0f MB (before MPLE %6.0f MB)\n"),
              kind, n1, n2, ties, read_mb, stats_s[["cpu"]], sim_s[["cpu"]], class(sim$networks[[1]])[1],
              fit$dyads, mple_s[["cpu"]], peak_mb(), sim_mb))
  quit(save = "no")
}
sizes <- if (length(args) >= 3) as.integer(args[1:3]) else c(50000L, 5000L, 100000L)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
# A dense n x n integer matrix of these nodes would take this much:
cat(sprintf("dense one-mode matrix of %d nodes: %.1f GB; dense incidence: %.1f GB\n", sum(sizes[1:2]),
            4 * as.double(sum(sizes[1:2]))^2 / 2^30, 4 * as.double(sizes[1]) * sizes[2] / 2^30))
for (kind in c("Matrix", "network", "igraph"))
  system2(file.path(R.home("bin"), "Rscript"), c(script, "--case", kind, sizes))
