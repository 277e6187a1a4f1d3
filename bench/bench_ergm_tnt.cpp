// TNT sampler throughput: proposals per second by network, model and thread
// count (two chains, so two threads can share the work).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "velto_native.h"

namespace {

// Times velto_ergm_tnt_sample_cpu on random networks, by model and thread count with two chains,
// and by network size with a single chain. The model chosen decides both the term list and whether
// the network is directed. make_setup returns a Setup that owns the input arrays, and each
// benchmark points a config at them, so the Setup has to outlive the timed loop. Each benchmark
// also saves the OpenMP thread limit, sets its own for the loop and restores the old one
// afterwards.
enum Model { kEdges = 0, kEdgesGwesp = 1, kShaped = 2, kEdgesMutual = 3 };

// codes, theta and params are parallel, with one entry per term; cov has one entry per actor.
struct Setup {
  int n;
  bool directed;
  std::vector<uint8_t> adj;
  std::vector<int32_t> codes;
  std::vector<float> theta, params, cov;
};

// A random network of mean degree 5 and parameters that keep it near there.
Setup make_setup(int n, Model model) {
  // kEdgesMutual is the one directed model, and every later choice between directed and undirected
  // reads this flag.
  Setup s{n, model == kEdgesMutual, std::vector<uint8_t>(size_t(n) * n, 0), {}, {}, {}, {}};
  const double density = 5.0 / (n - 1);
  // The seed is n, so the undirected models of one size share the same network and differ only in
  // their terms.
  std::mt19937 gen(n);
  std::bernoulli_distribution tie(density);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < (s.directed ? n : i); ++j)
      if (i != j && tie(gen)) {
        s.adj[size_t(i) * n + j] = 1;
        if (!s.directed) s.adj[size_t(j) * n + i] = 1;
      }
  // The log-odds of the density: for n = 500 the density is 5 / 499, about 0.01, and the
  // coefficient about -4.59.
  const float edges = static_cast<float>(std::log(density / (1 - density)));
  switch (model) {
    case kEdges:
      s.codes = {0};
      s.theta = {edges};
      break;
    case kEdgesGwesp:
      s.codes = {0, 5};
      s.theta = {edges, 0.2f};
      break;
    case kShaped:
      s.codes = {0, 2, 3, 4, 5, 6};
      s.theta = {edges, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f};
      break;
    case kEdgesMutual:
      s.codes = {0, 1};
      s.theta = {edges, 2.0f};
      break;
  }
  // Every term starts with parameter 0, then the geometrically weighted ones get 0.5. The indices
  // are positions in codes, not code values: position 1 holds code 5 in kEdgesGwesp, and positions
  // 4 and 5 hold codes 5 and 6 in kShaped. Reordering codes means changing these indices too.
  s.params.assign(s.codes.size(), 0.0f);
  if (model == kEdgesGwesp) s.params[1] = 0.5f;
  if (model == kShaped) s.params[4] = s.params[5] = 0.5f;
  std::uniform_int_distribution<int> group(0, 4);
  // The covariate is drawn after the ties from the same generator, so changing how ties are drawn
  // changes the covariate as well.
  for (int i = 0; i < n; ++i) s.cov.push_back(static_cast<float>(group(gen)));
  return s;
}

void BM_TntProposals(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Model model = static_cast<Model>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const Setup s = make_setup(n, model);
  const int chains = 2;
  // Long enough that starting a chain (O(n^2)) stays a small part.
  const int proposals = n > 1000 ? 10000000 : 2000000;
  velto_ergm_tnt_config config{};
  config.version = VELTO_ABI_VERSION;
  config.n_nodes = n;
  // Rounds n / 32 up to whole 32-bit words: 1000 actors need 32 words per row and 500 need 16.
  config.words_per_row = (n + 31) >> 5;
  config.n_terms = static_cast<int32_t>(s.codes.size());
  config.n_chains = chains;
  config.directed = s.directed;
  config.adjacency = s.adj.data();
  config.theta = s.theta.data();
  config.term_codes = s.codes.data();
  config.term_params = s.params.data();
  config.node_cov = s.cov.data();
  config.seed = 2024;
  config.burnin = proposals;
  config.interval = 1;
  config.n_samples = 1;
  // Room for one row of term statistics per chain, which is enough because n_samples is 1; a
  // larger sample count needs a larger buffer.
  std::vector<double> stats(chains * s.codes.size());
  velto_ergm_tnt_output out{VELTO_ABI_VERSION, stats.data(), nullptr, nullptr, nullptr};
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  for (auto _ : state) {
    if (velto_ergm_tnt_sample_cpu(&config, &out) != VELTO_OK) state.SkipWithError("status");
    benchmark::DoNotOptimize(stats.data());
  }
  omp_set_num_threads(before);
  // Counts the burn-in proposals of both chains, so n = 1000 adds 2000000 * 2 = 4000000 per
  // iteration.
  const double total = double(proposals) * chains * double(state.iterations());
  state.counters["proposals/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  // Elapsed time divided by the proposals of both chains, so it falls when two threads run the
  // chains side by side; it is not the cost of a proposal on one thread.
  state.counters["time/proposal"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// (n, model, threads): undirected n = 1000 with edges only, edges + gwesp(0.5)
// and edges + the three covariate terms + gwesp(0.5) + gwdsp(0.5); directed
// n = 500 and n = 5000 with edges + mutual.
BENCHMARK(BM_TntProposals)
    ->ArgNames({"n", "model", "threads"})
    ->ArgsProduct({{1000}, {kEdges, kEdgesGwesp, kShaped}, {1, 2}})
    ->ArgsProduct({{500, 5000}, {kEdgesMutual}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One chain on one thread, 1M proposals, by network size: the per-proposal
// figures of the report (bench/report.sh) for n = 100 to 5000.
void BM_TntBySize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Model model = static_cast<Model>(state.range(1));
  const Setup s = make_setup(n, model);
  // The count is the same at every size, so the O(n^2) start of a chain takes a larger share of
  // the figure at n = 5000 than at n = 100.
  const int proposals = 1000000;
  velto_ergm_tnt_config config{};
  config.version = VELTO_ABI_VERSION;
  config.n_nodes = n;
  config.words_per_row = (n + 31) >> 5;
  config.n_terms = static_cast<int32_t>(s.codes.size());
  config.n_chains = 1;
  config.directed = s.directed;
  config.adjacency = s.adj.data();
  config.theta = s.theta.data();
  config.term_codes = s.codes.data();
  config.term_params = s.params.data();
  config.node_cov = s.cov.data();
  config.seed = 2024;
  config.burnin = proposals;
  config.interval = 1;
  config.n_samples = 1;
  std::vector<double> stats(s.codes.size());
  velto_ergm_tnt_output out{VELTO_ABI_VERSION, stats.data(), nullptr, nullptr, nullptr};
  const int before = omp_get_max_threads();
  // One chain on one thread makes the inverted rate below the cost of a single proposal, start-up
  // included.
  omp_set_num_threads(1);
  for (auto _ : state) {
    if (velto_ergm_tnt_sample_cpu(&config, &out) != VELTO_OK) state.SkipWithError("status");
    benchmark::DoNotOptimize(stats.data());
  }
  omp_set_num_threads(before);
  const double total = double(proposals) * double(state.iterations());
  state.counters["time/proposal"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TntBySize)
    ->ArgNames({"n", "model"})
    ->ArgsProduct({{100, 500, 1000, 2000, 5000}, {kEdges, kShaped}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Directed n = 500 with edges + mutual (model 3), one chain on one thread.
BENCHMARK(BM_TntBySize)
    ->ArgNames({"n", "model"})
    ->Args({500, kEdgesMutual})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
