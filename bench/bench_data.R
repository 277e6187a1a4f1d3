# Reference data of the R benchmarks, read from the shared data directory
# (not shipped). Scripts source this file from their own folder:
#   source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))),
#                    "bench_data.R"))

# The 205-node school network (faux_mesa_high; 203 ties; Grade, Race, Sex):
# `dir` the data directory, or the first script argument, or the shared one.
school_data <- function(dir = NULL) {
  args <- commandArgs(trailingOnly = TRUE)
  if (is.null(dir)) dir <- if (length(args)) args[1] else "/work/shared/data/faux_mesa_high"
  ties <- utils::read.table(file.path(dir, "edges.txt"), header = TRUE)
  nodes <- utils::read.csv(file.path(dir, "nodes.csv"))
  n <- nrow(nodes)
  school <- matrix(0L, n, n)
  school[cbind(ties$from, ties$to)] <- 1L
  list(school = pmax(school, t(school)), nodes = nodes, ties = ties, n = n)
}

# The s50 panel (50 pupils, three waves, alcohol use) from VELTO_S50 or the
# shared directory.
s50_data <- function() {
  dir <- Sys.getenv("VELTO_S50", "../shared/data/s50")
  if (!dir.exists(dir)) dir <- "/work/shared/data/s50"
  read <- function(f) unname(as.matrix(utils::read.table(file.path(dir, f))))
  list(waves = lapply(sprintf("s50%d.txt", 1:3), read), alcohol = read("s50a.txt"))
}

# Repetitions: the first script argument, else 3.
bench_reps <- function() {
  reps <- suppressWarnings(as.integer(commandArgs(TRUE)[1]))
  if (is.na(reps)) 3L else reps
}

# The peers (statnet's ergm, RSiena) for side-by-side figures: loaded from
# the library named by VELTO_PEER_LIB, else skipped. Returns whether `pkg`
# is available.
peer_available <- function(pkg) {
  lib <- Sys.getenv("VELTO_PEER_LIB")
  if (!nzchar(lib) || !dir.exists(lib)) return(FALSE)
  .libPaths(c(lib, .libPaths()))
  suppressWarnings(suppressMessages(requireNamespace(pkg, quietly = TRUE)))
}

# CPU seconds (user + system) of an expression and its value: the machine
# is shared, so CPU time is compared rather than elapsed time.
cpu_timed <- function(expr) {
  t <- system.time(value <- expr)
  list(value = value, seconds = t[["user.self"]] + t[["sys.self"]])
}

# A school-like network of n nodes with the attribute shares of
# faux_mesa_high (grade, race, sex), simulated on an edge list from
# edges + three nodematch + gwesp(0.5) at `truth` (about 1,000 ties at
# n = 1,500).
school_like_network <- function(n = 1500L, truth = c(-8.3, 2, 0.7, 0.6, 1.1)) {
  set.seed(n)
  nodes <- data.frame(grade = sample(7:12, n, TRUE, c(62, 40, 42, 25, 24, 12)),
                      race = sample(c("Hisp", "NatAm", "White", "Black", "Other"), n, TRUE, c(109, 68, 20, 6, 2)),
                      sex = sample(c("F", "M"), n, TRUE, c(99, 106)))
  formula <- ~ edges + nodematch("grade") + nodematch("race") + nodematch("sex") + gwesp(0.5)
  empty <- velto::velto_edgelist(matrix(integer(), 0, 2), n, nodes = nodes)
  sim <- velto::ergm_simulate(empty, formula, coef = truth, samples = 1, chains = 1, burnin = 4e6,
                              networks = TRUE, seed = 1, threads = 1)
  list(net = sim$networks[[1]], nodes = nodes, formula = formula)
}
