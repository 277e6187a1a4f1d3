// Pseudo-likelihood design rows by network size and density, against a
// byte-loop computation of the same rows. The statistics run on the
// calling thread, so there is no thread dimension.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "velto_native.h"

namespace {

// Times velto_ergm_mple_stats against a byte loop that fills the same layout, one row per ordered
// pair of distinct actors. Both benchmarks draw their network with the same seed, so equal
// arguments give the same ties. They report through the same rows/s counter, which makes the
// figures directly comparable.
std::vector<uint8_t> random_network(int n, double mean_degree, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution tie(mean_degree / (n - 1));
  std::vector<uint8_t> adj(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) adj[static_cast<size_t>(i) * n + j] = i != j && tie(rng);
  return adj;
}

// X holds three floats per row, row after row, and y one byte per row: n = 500 gives 249500 rows
// and 748500 floats.
struct Buffers {
  std::vector<float> X;
  std::vector<uint8_t> y;
  explicit Buffers(int n) : X(3 * static_cast<size_t>(n) * (n - 1)), y(static_cast<size_t>(n) * (n - 1)) {}
};

void rows_per_second(benchmark::State& state, int n) {
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(n) * (n - 1),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Args: n, mean degree.
void BM_MpleRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto adj = random_network(n, static_cast<double>(state.range(1)), 1);
  Buffers b(n);
  for (auto _ : state) {
    velto_ergm_mple_stats(adj.data(), n, b.X.data(), b.y.data(), nullptr, nullptr);
    benchmark::DoNotOptimize(b.X.data());
  }
  rows_per_second(state, n);
}
BENCHMARK(BM_MpleRows)
    ->ArgNames({"n", "degree"})
    ->Args({500, 10})->Args({2000, 10})->Args({2000, 200})->Args({2000, 1000})
    ->Unit(benchmark::kMillisecond);

// Reference: the transitive-triple column by a loop over m for every row.
void BM_MpleByteLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto adj = random_network(n, static_cast<double>(state.range(1)), 1);
  Buffers b(n);
  auto y = [&](int i, int j) { return adj[static_cast<size_t>(i) * n + j]; };
  for (auto _ : state) {
    // r advances only for k != i, which keeps X and y in step without gaps for the diagonal.
    size_t r = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) {
        if (k == i) continue;
        int sum = 0;
        // Counts the transitive triples that the tie i to k would complete through m, in each of
        // its three possible roles, so one m can add up to 3. m equal to i or k adds nothing
        // because the diagonal is 0.
        for (int m = 0; m < n; ++m) sum += (y(i, m) & y(m, k)) + (y(i, m) & y(k, m)) + (y(m, k) & y(m, i));
        b.X[3 * r] = 1.0f;
        b.X[3 * r + 1] = y(k, i);
        b.X[3 * r + 2] = static_cast<float>(sum);
        // r is raised in the last write of the row, after the three X columns have used it.
        b.y[r++] = y(i, k);
      }
    benchmark::DoNotOptimize(b.X.data());
  }
  rows_per_second(state, n);
}
BENCHMARK(BM_MpleByteLoop)->ArgNames({"n", "degree"})->Args({500, 10})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
