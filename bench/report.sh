#!/usr/bin/env bash
# Runs the sampler benchmarks of the performance table (one thread each) and
# writes bench/report.md: ns per TNT proposal by model and size (n = 100 to
# 5000), ns per proposal of the general model path, and us per SAOM ministep.
# Usage: bench/report.sh BUILD_DIR OUTPUT  (BUILD_DIR holds the bench_* programs)
set -euo pipefail
build=${1:-build/bench}
output=${2:-bench/report.md}
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT
repeats=${VELTO_BENCH_REPEATS:-3}

run() {  # program filter file
  "$build/$1" --benchmark_filter="$2" --benchmark_repetitions="$repeats" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$raw/$3" 2>/dev/null
}
run bench_ergm_tnt 'BM_TntBySize' tnt.csv
run bench_ergm_model 'BM_ModelProposals' model.csv
run bench_saom_period 'BM_FiftyActorsConditional/threads:1/|BM_TypicalModel/n:[0-9]+/behaviour:0/threads:1/' saom.csv

Rscript - "$raw" "$output" <<'RSCRIPT'
args <- commandArgs(TRUE)
raw <- args[1]; output <- args[2]
read_bench <- function(file) {
  lines <- readLines(file.path(raw, file))
  start <- grep("^name,", lines)[1]
  d <- read.csv(text = lines[start:length(lines)], check.names = FALSE)
  d[grepl("_median$", d$name), , drop = FALSE]
}
arg <- function(names, key) as.integer(sub(paste0(".*", key, ":([0-9]+).*"), "\\1", names))
tnt <- read_bench("tnt.csv")
model <- read_bench("model.csv")
saom <- read_bench("saom.csv")
tnt_ns <- function(n, m) tnt[["time/proposal"]][arg(tnt$name, "n") == n & arg(tnt$name, "model") == m] * 1e9
model_ns <- function(m) model[["ns_per_proposal"]][arg(model$name, "model") == m]
fifty <- saom[["ns/ministep"]][grepl("FiftyActors", saom$name)] * 1e6
fmt <- function(x, digits = 1) formatC(x, format = "f", digits = digits)
sizes <- sort(unique(arg(tnt$name, "n")))
out <- c(
  "# Sampler benchmark report",
  "",
  sprintf("Written by `make bench-report` on %s (%s); one thread, medians of %s repetitions.",
          format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), Sys.info()[["nodename"]],
          Sys.getenv("VELTO_BENCH_REPEATS", "3")),
  "The machine is shared: compare figures from one run, or instruction counts (bench/README.md).",
  "",
  "## Targets",
  "",
  "| Work | now | target |",
  "|---|---|---|",
  sprintf("| TNT, undirected n = 1000, mean degree 5, edges only | %s ns/proposal | <= 25 |", fmt(tnt_ns(1000, 0))),
  sprintf("| TNT, same network, edges + nodecov + nodematch + absdiff + gwesp(0.5) + gwdsp(0.5) | %s ns/proposal | <= 100 |", fmt(tnt_ns(1000, 2))),
  sprintf("| SAOM, 50 actors, density + recip + transTrip + cycle3, conditional runs of one period | %s us/ministep | <= 0.55 |", fmt(fifty, 2)),
  sprintf("| General model path, n = 1000, edges + gwesp + gwdegree + nodefactor + nodematch | %s ns/proposal | <= 150 |", fmt(model_ns(2))),
  "",
  "## TNT by network size (undirected, mean degree 5, ns per proposal)",
  "",
  "| n | edges | edges + nodecov + nodematch + absdiff + gwesp + gwdsp |",
  "|---|---|---|",
  sprintf("| %d | %s | %s |", sizes, fmt(sapply(sizes, tnt_ns, m = 0)), fmt(sapply(sizes, tnt_ns, m = 2))),
  "",
  "## General model path, n = 1000 (ns per proposal)",
  "",
  "| model | ns |",
  "|---|---|",
  sprintf("| edges | %s |", fmt(model_ns(0))),
  sprintf("| edges + gwesp(0.5) | %s |", fmt(model_ns(1))),
  sprintf("| edges + gwesp + gwdegree + nodefactor + nodematch | %s |", fmt(model_ns(2))),
  "",
  "## SAOM period (us per ministep)",
  "",
  "| case | us |",
  "|---|---|",
  sprintf("| 50 actors, conditional | %s |", fmt(fifty, 2)),
  sprintf("| n = %d, six effects, unconditional | %s |",
          arg(saom$name[grepl("TypicalModel", saom$name)], "n"),
          fmt(saom[["ns/ministep"]][grepl("TypicalModel", saom$name)] * 1e6, 2))
)
writeLines(out, output)
cat(out, sep = "\n")
RSCRIPT
