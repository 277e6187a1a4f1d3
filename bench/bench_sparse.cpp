// Edge-list ERGM engine at scale: statistics and TNT proposals on random
// networks of 25,000 to 1,000,000 nodes (mean degree 4), one thread; and the
// six-term bit-row TNT model at n = 1000 with its AVX-512 steps off and on
// (run with --benchmark_enable_random_interleaving=true to interleave them).
// Rates are per CPU second of the one engine thread, which the load of a
// shared machine does not inflate as it does wall time.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "ergm/change_stats.hpp"
#include "velto_native.h"
#include "velto_sparse.h"

namespace {

// A random undirected network of n nodes and about `ties` ties (repeats
// dropped by the engine), a tenth of them in triangles, and a group attribute
// of 8 levels.
struct EdgeNet {
  int n;
  std::vector<int32_t> tails, heads;
  std::vector<double> group;
  velto_edge_list list() const { return {n, 0, static_cast<int64_t>(tails.size()), tails.data(), heads.data()}; }
};

EdgeNet make_net(int n, int64_t ties) {
  EdgeNet net{n, {}, {}, {}};
  std::mt19937_64 gen(static_cast<uint64_t>(n));
  std::uniform_int_distribution<int> node(0, n - 1);
  auto add = [&](int i, int j) {
    net.tails.push_back(i);
    net.heads.push_back(j == i ? (i + 1) % n : j);
  };
  for (int64_t e = 0; e < ties; ++e) {
    const int i = node(gen), j = node(gen);
    if (e % 30 != 0) {
      add(i, j);
      continue;
    }
    const int k = node(gen);  // a triangle i, j, k
    add(i, j);
    add(j, k);
    add(k, i);
    e += 2;
  }
  for (int i = 0; i < n; ++i) net.group.push_back(i % 8);
  return net;
}

velto_model model_of(const std::vector<velto_model_term>& terms, const EdgeNet& net) {
  velto_model m{};
  m.n_nodes = net.n;
  m.n_terms = static_cast<int32_t>(terms.size());
  m.terms = terms.data();
  m.n_attrs = 1;
  m.attrs = net.group.data();
  return m;
}

// edges + triangle + gwesp(0.5) + nodematch, n = 100,000 with 200,000 ties.
void BM_SparseStats(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const EdgeNet net = make_net(n, 2 * static_cast<int64_t>(n));
  const std::vector<velto_model_term> terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0},
                                               {VELTO_TERM_TRIANGLE, 0, 0, 0, 0.0},
                                               {VELTO_TERM_GWESP, 0, 0, 0, 0.5},
                                               {VELTO_TERM_NODEMATCH, 0, -1, 0, 0.0}};
  const velto_model model = model_of(terms, net);
  const velto_edge_list list = net.list();
  std::vector<double> out(terms.size());
  for (auto _ : state) {
    if (velto_sparse_stats(&model, &list, out.data(), nullptr) != VELTO_OK) state.SkipWithError("status");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ties"] = static_cast<double>(out[0]);
}
BENCHMARK(BM_SparseStats)->ArgNames({"n"})->Arg(100000)->Unit(benchmark::kMillisecond);

// 2,000,000 proposals of edges + nodematch + gwesp(0.5) (model 0) or edges +
// nodematch (model 1), one chain on one thread, mean degree 4 kept near by
// the edges parameter; the start's load and statistics are included.
void BM_SparseProposals(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool gwesp = state.range(1) == 0;
  const EdgeNet net = make_net(n, 2 * static_cast<int64_t>(n));
  std::vector<velto_model_term> terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}, {VELTO_TERM_NODEMATCH, 0, -1, 0, 0.0}};
  if (gwesp) terms.push_back({VELTO_TERM_GWESP, 0, 0, 0, 0.5});
  const velto_model model = model_of(terms, net);
  const velto_edge_list list = net.list();
  const double dyads = 0.5 * n * (n - 1.0);
  std::vector<double> theta = {std::log(2.0 * n / dyads), 0.5};
  if (gwesp) theta.push_back(0.2);
  const int64_t proposals = 2000000;
  velto_model_sampler config{};
  config.theta = theta.data();
  config.seed = 2024;
  config.n_chains = 1;
  config.n_samples = 1;
  config.burnin = proposals;
  config.interval = 1;
  std::vector<double> stats(terms.size());
  int64_t ties = 0;
  velto_sparse_output out{stats.data(), nullptr, &ties, 0, nullptr, nullptr};
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  for (auto _ : state) {
    if (velto_sparse_sample(&model, &list, &config, &out, 0, nullptr) != VELTO_OK) state.SkipWithError("status");
    benchmark::DoNotOptimize(stats.data());
  }
  omp_set_num_threads(before);
  const double total = double(proposals) * double(state.iterations());
  state.counters["time/proposal"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ties"] = static_cast<double>(ties);
}
BENCHMARK(BM_SparseProposals)
    ->ArgNames({"n", "model"})
    ->ArgsProduct({{25000, 50000, 100000, 200000}, {0}})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// The six-term model of the performance table (edges + nodecov + nodematch +
// absdiff + gwesp(0.5) + gwdsp(0.5)), n = 1000, mean degree 5, 10^6
// proposals on one thread: lanes 0 runs the portable steps, 1 the AVX-512
// steps where the processor has them (identical results).
void BM_SixTermsLanes(benchmark::State& state) {
  const int n = 1000;
  const bool lanes = state.range(0) != 0;
  std::vector<uint8_t> adj(size_t(n) * n, 0);
  const double density = 5.0 / (n - 1);
  std::mt19937 gen(n);
  std::bernoulli_distribution tie(density);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j)
      if (tie(gen)) adj[size_t(i) * n + j] = adj[size_t(j) * n + i] = 1;
  const std::vector<int32_t> codes = {0, 2, 3, 4, 5, 6};
  const float edges = static_cast<float>(std::log(density / (1 - density)));
  const std::vector<float> theta = {edges, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f};
  const std::vector<float> params = {0, 0, 0, 0, 0.5f, 0.5f};
  std::vector<float> cov;
  std::uniform_int_distribution<int> group(0, 4);
  for (int i = 0; i < n; ++i) cov.push_back(static_cast<float>(group(gen)));
  const int proposals = 1000000;
  velto_ergm_tnt_config config{};
  config.version = VELTO_ABI_VERSION;
  config.n_nodes = n;
  config.words_per_row = (n + 31) >> 5;
  config.n_terms = 6;
  config.n_chains = 1;
  config.adjacency = adj.data();
  config.theta = theta.data();
  config.term_codes = codes.data();
  config.term_params = params.data();
  config.node_cov = cov.data();
  config.seed = 2024;
  config.burnin = proposals;
  config.interval = 1;
  config.n_samples = 1;
  std::vector<double> stats(6);
  velto_ergm_tnt_output out{VELTO_ABI_VERSION, stats.data(), nullptr, nullptr, nullptr};
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  velto::allow_lanes(lanes);
  state.counters["lanes_available"] = velto::lanes_available() ? 1 : 0;
  for (auto _ : state) {
    if (velto_ergm_tnt_sample_cpu(&config, &out) != VELTO_OK) state.SkipWithError("status");
    benchmark::DoNotOptimize(stats.data());
  }
  velto::allow_lanes(true);
  omp_set_num_threads(before);
  const double total = double(proposals) * double(state.iterations());
  state.counters["time/proposal"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SixTermsLanes)->ArgNames({"lanes"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
