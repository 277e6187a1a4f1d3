# ergm_fit on large sparse networks simulated from known parameters, each
# case in a fresh R process so that its peak memory (VmHWM of
# /proc/self/status) is its own:
#   recover n: edges + nodematch("grade") + gwesp(0.5) on n nodes (six
#     grades, mean degree about 3), simulated from `truth` on an edge list;
#   school: a 1,500-node school-like network of about 1,000 ties with the
#     attributes of faux_mesa_high (grade, race and sex drawn from its
#     shares), edges + three nodematch + gwesp(0.5).
# The fit runs on one thread with its default chain lengths, except on
# networks of 10,000 nodes or more: there the interval stays at 4,096
# proposals (no adaptation to the autocorrelation), so that the 20,000-node
# case finishes in minutes of CPU time. The line gives the CPU and wall seconds of the fit alone, the
# estimates with their standard errors, and the chain lengths chosen.
# Run after `make install`: R_LIBS=.rlib Rscript bench/bench_ergm_sparse_fit.R [recover n ...] [school]
args <- commandArgs(TRUE)
elapsed <- function(expr) {
  t <- system.time(expr)
  c(cpu = t[["user.self"]] + t[["sys.self"]], wall = t[["elapsed"]])
}
peak_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", status[grepl("^VmHWM", status)])) / 1024
}

case_network <- function(kind, n) {
  set.seed(n)
  if (kind == "recover") {
    nodes <- data.frame(grade = rep(7:12, length.out = n))
    formula <- ~ edges + nodematch("grade") + gwesp(0.5)
    truth <- c(-9.9 + log(20000 / n), 2, 0.8)
  } else {
    # Shares of faux_mesa_high: grade 7-12, race, sex.
    nodes <- data.frame(grade = sample(7:12, n, TRUE, c(62, 40, 42, 25, 24, 12)),
                        race = sample(c("Hisp", "NatAm", "White", "Black", "Other"), n, TRUE, c(109, 68, 20, 6, 2)),
                        sex = sample(c("F", "M"), n, TRUE, c(99, 106)))
    formula <- ~ edges + nodematch("grade") + nodematch("race") + nodematch("sex") + gwesp(0.5)
    truth <- c(-8.3, 2, 0.7, 0.6, 1.1)
  }
  empty <- velto_edgelist(matrix(integer(), 0, 2), n, nodes = nodes)
  sim <- ergm_simulate(empty, formula, coef = truth, samples = 1, chains = 1, burnin = 4e6, networks = TRUE,
                       seed = 1, threads = 1)
  list(net = sim$networks[[1]], formula = formula, truth = truth)
}

if (length(args) >= 2 && args[1] == "--case") {
  suppressMessages(library(velto))
  kind <- args[2]
  n <- as.integer(args[3])
  case <- case_network(kind, n)
  net <- case$net
  light <- if (n >= 10000) list(interval = 4096) else list()
  fit_s <- elapsed(fit <- do.call(ergm_fit, c(list(net, case$formula, seed = 1, threads = 1), light)))
  z <- (coef(fit) - case$truth) / fit$std_errors
  cat(sprintf("%s,%d,%d,%.1f,%.1f,%.0f,%s,%s,%.2f,%d,%d,%d,%s\n", kind, n, nrow(net$edges), fit_s[["cpu"]],
              fit_s[["wall"]], peak_mb(), paste(sprintf("%.2f", coef(fit)), collapse = " "),
              paste(sprintf("%.2f", fit$std_errors), collapse = " "), max(abs(z)), fit$iterations,
              fit$interval, fit$burnin, fit$converged))
  quit(save = "no")
}

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
run <- function(kind, n) {
  line <- system2(file.path(R.home("bin"), "Rscript"), c(script, "--case", kind, n), stdout = TRUE)
  read.csv(text = line, header = FALSE,
           col.names = c("case", "n", "ties", "fit_cpu_s", "fit_wall_s", "peak_MB", "estimates", "std_errors",
                         "max_abs_z", "iterations", "interval", "burnin", "converged"))
}
cases <- if (length(args)) args else c("recover", "5000", "10000", "20000", "school")
rows <- list()
kind <- "recover"
for (a in cases) {
  if (a == "school") rows[[length(rows) + 1]] <- run("school", 1500L)
  else if (a != "recover") rows[[length(rows) + 1]] <- run("recover", as.integer(a))
}
print(do.call(rbind, rows), row.names = FALSE)
cat("max_abs_z: largest |estimate - truth| / standard error.\n")
