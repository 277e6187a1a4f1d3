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
