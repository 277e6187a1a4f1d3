// Shared-partner tables from bit rows against the plain byte triple loop
// (n = 1000), and velto_network_stats with the four shared-partner codes
// 2, 26, 27, 28 (n = 4000). Arguments: n, expected out-degree (n - 1 stands
// for density 0.5). The statistics run on the calling thread,
// so there is no thread dimension. Counters: table entries per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "statistics/shared_partners.hpp"
#include "velto_native.h"

namespace {

// Times two-path tables built from bit rows against a byte triple loop, and a velto_network_stats
// call with four shared-partner codes. The generator seed is fixed, so equal arguments give both
// table benchmarks the same network. BM_TwoPathsBitRows first computes the table both ways and
// ends the program if they differ, so its speed is reported only for matching tables.
std::vector<uint8_t> random_network(int n, double mean_degree) {
  // A degree of n - 1 selects density 0.5 and not a complete network: for n = 1000, 999 gives 0.5
  // and 10 gives 10 / 999, about 0.01.
  const double density = mean_degree >= n - 1 ? 0.5 : mean_degree / (n - 1);
  std::mt19937_64 rng(12345);
  std::bernoulli_distribution tie(density);
  std::vector<uint8_t> adj(static_cast<size_t>(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) adj[static_cast<size_t>(i) * n + j] = tie(rng);
  return adj;
}

// Forward two-paths TP(i, j) = sum_m y_im y_mj by the plain byte loop.
void byte_two_paths(const std::vector<uint8_t>& y, int n, std::vector<int32_t>& table) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      int32_t c = 0;
      // The cells are 0 or 1, so the & adds 1 exactly when both ties exist. For i == j this counts
      // the mutual ties of i, so the diagonal of the table is filled too.
      for (int m = 0; m < n; ++m)
        c += y[static_cast<size_t>(i) * n + m] & y[static_cast<size_t>(m) * n + j];
      table[static_cast<size_t>(i) * n + j] = c;
    }
}

void bit_two_paths(const std::vector<uint8_t>& y, int n, std::vector<int32_t>& table) {
  // TP(i, j) is the overlap of the out-ties of i with the in-ties of j, hence out rows against in
  // rows. Packing the bytes into rows happens here, so it is part of the measured time.
  const velto::TieRows ties(y.data(), n);
  velto::intersection_table(ties.out, ties.in, ties.out, table.data());
}

void check_identical_tables(const std::vector<uint8_t>& y, int n) {
  std::vector<int32_t> bytes(static_cast<size_t>(n) * n), bits(bytes.size());
  byte_two_paths(y, n, bytes);
  bit_two_paths(y, n, bits);
  // Compares every cell, the diagonal included; a difference aborts the whole program, not just
  // one benchmark.
  if (bytes != bits) {
    std::fprintf(stderr, "two-path tables differ at n = %d\n", n);
    std::abort();
  }
}

void BM_TwoPathsByteLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto y = random_network(n, static_cast<double>(state.range(1)));
  std::vector<int32_t> table(static_cast<size_t>(n) * n);
  for (auto _ : state) {
    byte_two_paths(y, n, table);
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(n) * n * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_TwoPathsBitRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto y = random_network(n, static_cast<double>(state.range(1)));
  // Runs outside the timed loop, so the slow byte version does not enter the figure. The library
  // may call this function several times while it settles on an iteration count, and the check is
  // repeated each time.
  check_identical_tables(y, n);
  std::vector<int32_t> table(static_cast<size_t>(n) * n);
  for (auto _ : state) {
    bit_two_paths(y, n, table);
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(n) * n * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

// velto_network_stats with codes 2, 26, 27 and 28: all four tables.
void BM_NetworkStatsSharedPartnerCodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto y = random_network(n, static_cast<double>(state.range(1)));
  const std::vector<int32_t> codes = {2, 26, 27, 28};
  const int k = static_cast<int>(codes.size());
  // One row of n + 1 weights per code, enough for partner counts 0 to n; n = 4000 gives 4 * 4001 =
  // 16004 values.
  std::vector<double> table(static_cast<size_t>(k) * (n + 1));
  for (size_t c = 0; c < table.size(); ++c)
    table[c] = 1.0 / (1.0 + static_cast<double>(c % (n + 1)));
  // The modulo above gives the position within a row, so each code has the same weights 1, 1/2,
  // 1/3 and so on.
  std::vector<double> out(k);
  for (auto _ : state) {
    const int status = velto_network_stats(y.data(), n, k, codes.data(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr,
                                           table.data(), 0, out.data());
    if (status != VELTO_OK) state.SkipWithError("velto_network_stats failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Four tables of n * n entries are counted per call, 64 million for n = 4000.
  state.counters["entries/s"] = benchmark::Counter(
      4.0 * n * n * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// The byte loop takes n^3 = 10^9 inner steps at n = 1000, so it is held to a single iteration.
BENCHMARK(BM_TwoPathsByteLoop)->Args({1000, 10})->Args({1000, 999})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwoPathsBitRows)->Args({1000, 10})->Args({1000, 999})
    ->Unit(benchmark::kMillisecond);
// 3999 is n - 1 here, which random_network turns into density 0.5.
BENCHMARK(BM_NetworkStatsSharedPartnerCodes)->Args({4000, 10})->Args({4000, 100})
    ->Args({4000, 3999})->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
