// Goodness-of-fit distributions: geodesic counts of 100 stacked networks by
// size and mean degree, with thresholds up to n - 1 or one huge threshold,
// against the reachability-matrix expansion on a small case. The
// statistics run on the calling thread, so there is no thread dimension.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "velto_native.h"

namespace {

// Times velto_gof_distribution on random directed networks stored one after another, for geodesic
// and in-degree counts, and times a plain reachability expansion as a reference. The networks
// depend only on size, degree and seed. BM_GeodesicOneNetwork and BM_GeodesicReferenceExpansion
// use the same three, so they work on the same network and their networks/s can be compared.
// Threshold lists and output buffers are built before the timed loops.
std::vector<uint8_t> random_stack(int n, int n_nets, double mean_degree, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution tie(mean_degree / (n - 1));
  std::vector<uint8_t> nets(static_cast<size_t>(n) * n * n_nets);
  for (int g = 0; g < n_nets; ++g)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        nets[(static_cast<size_t>(g) * n + i) * n + j] = i != j && tie(rng);
  return nets;
}

// Args: n, mean degree, 1 for the single threshold 10^9 (else 1 .. n - 1).
void BM_GeodesicDistribution(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int n_nets = 100;
  const auto nets = random_stack(n, n_nets, static_cast<double>(state.range(1)), 1);
  std::vector<int32_t> limits;
  // A shortest path has at most n - 1 steps, so the list 1 .. n - 1 covers every finite distance,
  // while the single huge threshold lies beyond them all.
  if (state.range(2)) limits.push_back(1000000000);
  else
    for (int t = 1; t < n; ++t) limits.push_back(t);
  // The geodesic output takes one slot more per network than there are thresholds: n = 500 gives
  // 499 + 1 = 500 slots, or 50000 doubles for 100 networks. The in-degree output below has no
  // extra slot.
  std::vector<double> out((limits.size() + 1) * n_nets);
  for (auto _ : state) {
    velto_gof_distribution(nets.data(), n, n_nets, gof_geodesic, limits.data(),
                           static_cast<int>(limits.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // This counter kind multiplies by the iteration count itself, so the value given is the number
  // of networks in one iteration.
  state.counters["networks/s"] = benchmark::Counter(n_nets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GeodesicDistribution)
    ->ArgNames({"n", "degree", "huge"})
    ->Args({100, 5, 0})->Args({500, 5, 0})->Args({500, 5, 1})->Args({500, 50, 0})
    ->Unit(benchmark::kMillisecond);

void BM_InDegreeDistribution(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int n_nets = 100;
  const auto nets = random_stack(n, n_nets, 5.0, 2);
  std::vector<int32_t> limits;
  // In-degrees run from 0 to n - 1, so the thresholds start at 0 here and not at 1 as for
  // geodesics.
  for (int t = 0; t < n; ++t) limits.push_back(t);
  std::vector<double> out(limits.size() * n_nets);
  for (auto _ : state) {
    velto_gof_distribution(nets.data(), n, n_nets, gof_indegree, limits.data(),
                           static_cast<int>(limits.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["networks/s"] = benchmark::Counter(n_nets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InDegreeDistribution)->ArgName("n")->Arg(500)->Unit(benchmark::kMillisecond);

// Reference: expansion of a reached byte matrix, one full pass per step.
void reference_geodesics(const uint8_t* y, int n, int depth, std::vector<uint8_t>& r,
                         std::vector<uint8_t>& next, std::vector<long>& within) {
  // r starts as the ties themselves, the pairs reached in one step, while y stays the one-step
  // matrix used in every expansion.
  r.assign(y, y + static_cast<size_t>(n) * n);
  // within[k] becomes the number of ordered pairs at distance k or less, so the counts are
  // cumulative; within[0] stays 0.
  within.assign(depth + 1, 0);
  for (int k = 1; k <= depth; ++k) {
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) within[k] += a != b && r[a * n + b];
    // The last count needs no further expansion, so depth thresholds cost depth - 1 expansions: 7
    // for depth 8.
    if (k == depth) break;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        // A pair once reached stays reached; otherwise b is hit if some c reached from a has a tie
        // to b. Results go to next and not to r, because a pair found in this pass could otherwise
        // be extended again in the same pass and be counted one step too early.
        bool hit = r[a * n + b];
        for (int c = 0; c < n && !hit; ++c) hit = r[a * n + c] && y[c * n + b];
        next[a * n + b] = hit;
      }
    // A mutual tie lets a reach itself in two steps; clearing the diagonal keeps it 0, as in y.
    for (int a = 0; a < n; ++a) next[a * n + a] = 0;
    r.swap(next);
  }
}

// Args: n, largest threshold; one network per iteration.
void BM_GeodesicOneNetwork(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  const auto net = random_stack(n, 1, 5.0, 3);
  std::vector<int32_t> limits;
  for (int t = 1; t <= depth; ++t) limits.push_back(t);
  std::vector<double> out(limits.size() + 1);
  for (auto _ : state) {
    velto_gof_distribution(net.data(), n, 1, gof_geodesic, limits.data(), depth, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["networks/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GeodesicOneNetwork)->ArgNames({"n", "depth"})->Args({200, 8})->Unit(benchmark::kMillisecond);

void BM_GeodesicReferenceExpansion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  const auto net = random_stack(n, 1, 5.0, 3);
  // next must have its n * n bytes before the call because the function writes it by index; r and
  // within are sized inside.
  std::vector<uint8_t> r, next(static_cast<size_t>(n) * n);
  std::vector<long> within;
  for (auto _ : state) {
    reference_geodesics(net.data(), n, depth, r, next, within);
    benchmark::DoNotOptimize(within.data());
  }
  state.counters["networks/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GeodesicReferenceExpansion)->ArgNames({"n", "depth"})->Args({200, 8})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
