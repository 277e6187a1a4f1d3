# Large sparse networks through the user-level functions, each case in a
# fresh R process so that its peak memory (VmHWM of /proc/self/status) is
# its own: an igraph network of n nodes and 2n ties read as an edge list,
# the statistics of edges + triangle + gwesp(0.5) + nodematch, 2 million TNT
# proposals of edges + nodematch + gwesp(0.5) on one thread, and at
# n = 1,000,000 (mean degree 4) a simulation of edges + nodematch.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_sparse.R [n ...]
args <- commandArgs(TRUE)
if (length(args) >= 2 && args[1] == "--case") {
  n <- as.integer(args[2])
  model <- args[3]
  suppressMessages(library(velto))
  set.seed(1)
  g <- igraph::sample_gnm(n, 2 * n)
  tri <- matrix(sample(n, 3 * (n %/% 50)), 3)  # n / 50 triangles on top
  g <- igraph::simplify(igraph::add_edges(g, rbind(tri[1, ], tri[2, ], tri[2, ], tri[3, ], tri[3, ], tri[1, ])))
  igraph::V(g)$group <- sample(8, n, TRUE)
  # CPU seconds of this process (one engine thread): the machine is shared,
  # so wall time can be several times longer under load; both are reported.
  elapsed <- function(expr) {
    t <- system.time(expr)
    c(cpu = t[["user.self"]] + t[["sys.self"]], wall = t[["elapsed"]])
  }
  dyads <- n * (n - 1) / 2
  edges <- log(igraph::ecount(g) / dyads)
  if (model == "full") {
    stats_s <- elapsed(s <- ergm_stats(g, ~ edges + triangle + gwesp(0.5) + nodematch("group")))
    sim_s <- elapsed(sim <- ergm_simulate(g, ~ edges + nodematch("group") + gwesp(0.5), coef = c(edges, 0.5, 0.2),
                                          samples = 1, chains = 1, burnin = 2e6, interval = 1, seed = 1,
                                          networks = TRUE, threads = 1))
  } else {
    stats_s <- elapsed(ergm_stats(g, ~ edges + nodematch("group")))
    sim_s <- elapsed(sim <- ergm_simulate(g, ~ edges + nodematch("group"), coef = c(edges, 0.5), samples = 1,
                                          chains = 1, burnin = 2e6, interval = 1, seed = 1, networks = TRUE,
                                          threads = 1))
  }
  status <- readLines("/proc/self/status")
  peak_kb <- as.numeric(gsub("[^0-9]", "", status[grepl("^VmHWM", status)]))
  cat(sprintf("%d,%s,%d,%.2f,%.2f,%.2f,%.2f,%.0f,%s\n", n, model, igraph::ecount(g), stats_s[["cpu"]],
              stats_s[["wall"]], sim_s[["cpu"]], sim_s[["wall"]], peak_kb / 1024, class(sim$networks[[1]])[1]))
  quit(save = "no")
}
cases <- if (length(args)) as.integer(args) else c(25000L, 50000L, 100000L, 200000L)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
run <- function(n, model) {
  line <- system2(file.path(R.home("bin"), "Rscript"), c(script, "--case", n, model), stdout = TRUE)
  read.csv(text = line, header = FALSE,
           col.names = c("n", "model", "ties", "stats_cpu_s", "stats_wall_s", "sim_2M_cpu_s", "sim_2M_wall_s",
                         "peak_MB", "returned"))
}
rows <- c(lapply(cases, run, model = "full"), list(run(1000000L, "plain")))
print(do.call(rbind, rows), row.names = FALSE)
cat("full: statistics of edges + triangle + gwesp(0.5) + nodematch; 2M proposals of edges + nodematch +",
    "gwesp(0.5).\nplain: edges + nodematch. Times include R's reading of the igraph object.\n")
