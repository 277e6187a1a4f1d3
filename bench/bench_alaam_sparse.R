# ALAAMs on large sparse networks through the user-level functions, each
# case in a fresh R process so that its peak memory (VmHWM of
# /proc/self/status) is its own: an igraph network of n nodes and 2n ties,
# its exposure counts, 10 chains x 20 sweeps of the default model, and a fit
# of density + contagion + one covariate, all on one thread.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_alaam_sparse.R [n ...]
args <- commandArgs(TRUE)
if (length(args) >= 2 && args[1] == "--case") {
  n <- as.integer(args[2])
  suppressMessages(library(velto))
  set.seed(1)
  g <- igraph::sample_gnm(n, 2 * n)
  x <- cbind(x = rnorm(n))
  # CPU seconds of this process; the machine is shared, so wall time can be
  # several times longer under load: both are reported.
  elapsed <- function(expr) {
    t <- system.time(expr)
    c(cpu = t[["user.self"]] + t[["sys.self"]], wall = t[["elapsed"]])
  }
  truth <- alaam_simulate(g, density = -1.2, contagion = 0.25, coef = 0.5, covariates = x, chains = 1,
                          sweeps = 50, seed = 2, threads = 1)
  y <- truth$outcomes[1, ]
  exposure <- elapsed(alaam_exposure(g, y))
  simulation <- elapsed(alaam_simulate(g, -1.2, 0.25, coef = 0.5, covariates = x, chains = 10, sweeps = 20,
                                       seed = 3, threads = 1))
  fit_time <- elapsed(fit <- suppressWarnings(alaam_fit(g, y, covariates = x, seed = 4, threads = 1,
                                                        progress = FALSE)))
  status <- readLines("/proc/self/status")
  peak_kb <- as.numeric(gsub("[^0-9]", "", status[grepl("^VmHWM", status)]))
  est <- coef(fit)
  cat(sprintf("%d,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.0f,%.3f,%.3f,%.3f\n", n, igraph::ecount(g), exposure[["cpu"]],
              exposure[["wall"]], simulation[["cpu"]], simulation[["wall"]], fit_time[["cpu"]], fit_time[["wall"]],
              peak_kb / 1024, est[[1]], est[[2]], est[[3]]))
  quit(save = "no")
}
cases <- if (length(args)) as.integer(args) else c(25000L, 50000L, 100000L, 200000L)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
run <- function(n) {
  line <- system2(file.path(R.home("bin"), "Rscript"), c(script, "--case", n), stdout = TRUE)
  read.csv(text = line, header = FALSE,
           col.names = c("n", "ties", "exposure_cpu_s", "exposure_wall_s", "sim_10x20_cpu_s", "sim_10x20_wall_s",
                         "fit_cpu_s", "fit_wall_s", "peak_MB", "density", "contagion", "x"))
}
print(do.call(rbind, lapply(cases, run)), row.names = FALSE)
cat("True values: density -1.2, contagion 0.25, x 0.5. Times include R's reading of the igraph object.\n")
