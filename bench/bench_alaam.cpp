// ALAAM Gibbs sampler throughput: actor updates per second over network
// sizes, thread counts and densities (mean degree 6, or 20% of all dyads).
// Run: build/bench/bench_alaam (items_per_second = actor updates per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "velto_native.h"

namespace {

// Times velto_alaam_gibbs_cpu on one fixed random undirected network per argument set. The network
// and the all-zero start outcomes are built before the timed loop, so the loop measures the
// sampler call alone. Each iteration passes a new seed and reuses the same output buffers.
constexpr int kChains = 4;
constexpr int kSweeps = 100;

std::vector<uint8_t> undirected_network(int n, double tie_probability, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(tie_probability);
  std::vector<uint8_t> adj(static_cast<size_t>(n) * n, 0);
  // Only pairs i < j are drawn and each draw is written to both cells, so the matrix is symmetric
  // and the diagonal keeps its initial 0.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) adj[i * n + j] = adj[j * n + i] = tie(gen);
  return adj;
}

// Arguments: n, threads, dense (0: mean degree 6, 1: 20% of dyads).
void BM_AlaamGibbs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const bool dense = state.range(2) != 0;
#ifdef _OPENMP
  omp_set_num_threads(threads);
#endif
  // For n = 500 the sparse case has a tie probability of 6 / 499, about 0.012, against 0.2 and
  // about 100 neighbours per actor in the dense case.
  const auto adj = undirected_network(n, dense ? 0.2 : 6.0 / (n - 1), 1);
  const std::vector<uint8_t> y0(n, 0);
  std::vector<uint8_t> y_ends(static_cast<size_t>(kChains) * n);
  std::vector<double> stats(2 * kChains);
  const double contagion = dense ? 0.01 : 0.3;
  uint64_t seed = 1;
  for (auto _ : state) {
    const int status = velto_alaam_gibbs_cpu(adj.data(), n, 0, y0.data(), nullptr, 0, -1.0,
                                             contagion, nullptr, kChains, seed++, kSweeps,
                                             y_ends.data(), stats.data());
    if (status != VELTO_OK) state.SkipWithError("velto_alaam_gibbs_cpu failed");
    benchmark::DoNotOptimize(y_ends.data());
  }
  // One sweep counts as n updates per chain, so n = 500 gives 4 * 100 * 500 = 200000 items per
  // iteration.
  state.SetItemsProcessed(state.iterations() * int64_t{kChains} * kSweeps * n);
  state.SetLabel(std::string(dense ? "dense" : "sparse") + ", " + std::to_string(threads) +
                 (threads == 1 ? " thread" : " threads"));
}

}  // namespace

BENCHMARK(BM_AlaamGibbs)
    ->ArgNames({"n", "threads", "dense"})
    ->ArgsProduct({{500, 2000}, {1, 2}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
