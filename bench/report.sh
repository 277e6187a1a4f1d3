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
repeats=${VELTO_BENCH_REPEATS:-5}

# The machine's speed drifts over minutes, so the programs take turns: each
# round runs every benchmark once, and the report gives the median and the
# fastest of the rounds, so a slow spell cannot hit only one benchmark.
run() {  # program filter file
  "$build/$1" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null |
    sed -n '/^name,/,$p' | { if [ -s "$raw/$3" ]; then tail -n +2; else cat; fi; } >>"$raw/$3"
}
for round in $(seq "$repeats"); do
  run bench_ergm_tnt 'BM_TntBySize' tnt.csv
  run bench_ergm_model 'BM_ModelProposals' model.csv
  run bench_saom_period 'BM_FiftyActorsConditional/threads:1/|BM_TypicalModel/n:[0-9]+/behaviour:0/threads:1/' saom.csv
done

Rscript - "$raw" "$output" <<'RSCRIPT'
args <- commandArgs(TRUE)
raw <- args[1]; output <- args[2]
# Per benchmark and counter: "median (fastest)" over the rounds.
read_bench <- function(file) {
  d <- read.csv(file.path(raw, file), check.names = FALSE)
  counters <- setdiff(names(d)[vapply(d, is.numeric, logical(1))],
                      c("iterations", "real_time", "cpu_time"))
  by_name <- split(d, d$name)
  out <- data.frame(name = names(by_name))
  for (k in counters) {
    out[[k]] <- vapply(by_name, function(x) stats::median(x[[k]]), numeric(1))
    out[[paste0(k, ".min")]] <- vapply(by_name, function(x) min(x[[k]]), numeric(1))
  }
  out
}
arg <- function(names, key) as.integer(sub(paste0(".*", key, ":([0-9]+).*"), "\\1", names))
tnt <- read_bench("tnt.csv")
model <- read_bench("model.csv")
saom <- read_bench("saom.csv")
# "median (fastest)" of counter k of the rows picked, times `scale`.
cell <- function(d, k, rows, scale = 1, digits = 1) {
  f <- function(x) formatC(x * scale, format = "f", digits = digits)
  sprintf("%s (%s)", f(d[[k]][rows]), f(d[[paste0(k, ".min")]][rows]))
}
tnt_ns <- function(n, m) cell(tnt, "time/proposal", arg(tnt$name, "n") == n & arg(tnt$name, "model") == m, 1e9)
model_ns <- function(m) cell(model, "ns_per_proposal", arg(model$name, "model") == m)
fifty <- cell(saom, "ns/ministep", grepl("FiftyActors", saom$name), 1e6, 2)
typical <- which(grepl("TypicalModel", saom$name))
typical <- typical[order(arg(saom$name[typical], "n"))]
sizes <- sort(unique(arg(tnt$name, "n")))
out <- c(
  "# Sampler benchmark report",
  "",
  sprintf("Written by `make bench-report` on %s (%s); one thread, %s rounds.",
          format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), Sys.info()[["nodename"]],
          Sys.getenv("VELTO_BENCH_REPEATS", "5")),
  "Each figure is the median (and, in brackets, the fastest) of the rounds; the benchmarks take turns in each round.",
  "The machine's speed drifts: compare figures from one run, or instruction counts (bench/README.md).",
  "",
  "## Targets",
  "",
  "| Work | now | target |",
  "|---|---|---|",
  sprintf("| TNT, undirected n = 1000, mean degree 5, edges only | %s ns/proposal | <= 25 |", tnt_ns(1000, 0)),
  sprintf("| TNT, same network, edges + nodecov + nodematch + absdiff + gwesp(0.5) + gwdsp(0.5) | %s ns/proposal | <= 100 |", tnt_ns(1000, 2)),
  sprintf("| SAOM, 50 actors, density + recip + transTrip + cycle3, conditional runs of one period | %s us/ministep | <= 0.55 |", fifty),
  sprintf("| General model path, n = 1000, edges + gwesp + gwdegree + nodefactor + nodematch | %s ns/proposal | <= 150 |", model_ns(2)),
  "",
  "## TNT by network size (undirected, mean degree 5, ns per proposal)",
  "",
  "| n | edges | edges + nodecov + nodematch + absdiff + gwesp + gwdsp |",
  "|---|---|---|",
  sprintf("| %d | %s | %s |", sizes, sapply(sizes, tnt_ns, m = 0), sapply(sizes, tnt_ns, m = 2)),
  "",
  "## General model path, n = 1000 (ns per proposal)",
  "",
  "| model | ns |",
  "|---|---|",
  sprintf("| edges | %s |", model_ns(0)),
  sprintf("| edges + gwesp(0.5) | %s |", model_ns(1)),
  sprintf("| edges + gwesp + gwdegree + nodefactor + nodematch | %s |", model_ns(2)),
  "",
  "## SAOM period (us per ministep)",
  "",
  "| case | us |",
  "|---|---|",
  sprintf("| 50 actors, conditional | %s |", fifty),
  sprintf("| n = %d, six effects, unconditional | %s |",
          arg(saom$name[typical], "n"), cell(saom, "ns/ministep", typical, 1e6, 2))
)
writeLines(out, output)
cat(out, sep = "\n")
RSCRIPT
