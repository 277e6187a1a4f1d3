// Throughput of the multi-network simulation: ministeps per second for I = 2
// and I = 4 networks of n = 50 and n = 500 actors (mean out-degree about 5), each with
// outdegree, reciprocity, transitive triplets and a same-tie effect on the
// next network, on 1 and 2 threads.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <random>
#include <vector>

#include "core/bit_rows.hpp"
#include "velto_native.h"

namespace {

// Times velto_saom_simulate_multi_cpu on several random networks over the same actors and reports
// simulated ministeps per second. MultiBenchData builds and owns the packed networks, the effect
// list and the parameters, and its model member points into them. BM_SaomMulti runs that model,
// adds up the step counts the runs report, and restores the OpenMP thread limit after the loop.
constexpr int kRuns = 4;

// model holds pointers into the vectors of the same object, so a copy would still point at the
// original's storage, and growing a vector after construction could leave a pointer dangling.
struct MultiBenchData {
  std::vector<uint32_t> rows;
  std::vector<float> rates, theta;
  std::vector<int32_t> code, kind, net, other, dyad_index, undirected;
  velto_saom_multi_model model{};

  MultiBenchData(int n, int networks) {
    const size_t words = static_cast<size_t>(n) * velto::words_per_row(n);
    // The networks lie one after another, each taking words entries, so network k starts at k *
    // words.
    rows.assign(words * networks, 0);
    std::mt19937 gen(2024);
    std::bernoulli_distribution coin(5.0 / (n - 1));
    std::vector<uint8_t> adj(static_cast<size_t>(n) * n);
    // adj is scratch space rewritten in full for each network; the generator runs on between them,
    // so the networks differ.
    for (int k = 0; k < networks; ++k) {
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) adj[static_cast<size_t>(i) * n + j] = i != j && coin(gen);
      velto::pack_bit_rows(adj.data(), n, rows.data() + k * words, nullptr);
    }
    const float per_network[4] = {-2.0f, 1.5f, 0.3f, 1.0f};
    for (int k = 0; k < networks; ++k)
      for (int q = 0; q < 4; ++q) {
        // The first three effects of a network use codes 0, 1 and 2, and the fourth uses 33.
        code.push_back(q < 3 ? q : 33);
        net.push_back(k);
        // The next network, wrapping round: with four networks the last one points to network 0,
        // and with two they point to each other.
        other.push_back((k + 1) % networks);
        kind.push_back(0);
        dyad_index.push_back(-1);
        theta.push_back(per_network[q]);
      }
    const int effects = static_cast<int>(code.size());
    // The parameters of one run are set aside because theta is cleared and refilled with a copy
    // per run: two networks give 8 values, repeated to 32 for four runs. rates is likewise ordered
    // by run, then network.
    std::vector<float> one_run_theta = theta;
    theta.clear();
    for (int r = 0; r < kRuns; ++r) {
      theta.insert(theta.end(), one_run_theta.begin(), one_run_theta.end());
      for (int k = 0; k < networks; ++k) rates.push_back(2.0f);
    }
    undirected.assign(networks, 0);
    // The pointers are taken only now that the vectors have their final size, since a later
    // push_back could move the data.
    model.version = VELTO_ABI_VERSION;
    model.n_actors = n;
    model.words_per_row = velto::words_per_row(n);
    model.n_effects = effects;
    model.n_runs = kRuns;
    model.n_networks = networks;
    model.net_rows = rows.data();
    model.rates = rates.data();
    model.theta = theta.data();
    model.effect_code = code.data();
    model.effect_kind = kind.data();
    model.effect_net = net.data();
    model.effect_other_net = other.data();
    model.effect_dyad_index = dyad_index.data();
    model.undirected = undirected.data();
    model.seed = 7;
  }
};

void BM_SaomMulti(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int networks = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  MultiBenchData data(n, networks);
  std::vector<int32_t> steps(kRuns);
  velto_saom_multi_output out{VELTO_ABI_VERSION, nullptr, nullptr, nullptr, steps.data(), nullptr};
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  double ministeps = 0;
  for (auto _ : state) {
    if (velto_saom_simulate_multi_cpu(&data.model, &out) != VELTO_OK) state.SkipWithError("status");
    // The length of a run is not fixed beforehand, so the work is counted from the steps reported,
    // summed over runs and iterations.
    for (int32_t s : steps) ministeps += s;
  }
  omp_set_num_threads(before);
  state.counters["ministeps_per_s"] = benchmark::Counter(ministeps, benchmark::Counter::kIsRate);
  state.counters["ns_per_ministep"] =
      benchmark::Counter(ministeps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_SaomMulti)
    ->ArgNames({"n", "networks", "threads"})
    ->ArgsProduct({{50, 500}, {2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
