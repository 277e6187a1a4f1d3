// Ministeps per second of the period simulation: a typical model (outdegree,
// reciprocity, transitive triplets, three-cycles, indegree popularity,
// covariate similarity) for n = 100, 500, 2000, with and without a behaviour
// variable, on 1 and 2 threads; and the 50-actor conditional case
// (outdegree, reciprocity, transitive triplets, three-cycles) and the
// 50-actor co-evolution model; and actor-dependent rates (a covariate,
// out- and in-degree effects on the rate) with the rate sums recounted at
// every ministep (the classic entry point) or kept as running sums (the
// extended one), for n = 50, 200, 1000. The final
// statistics (once per run, O(n^3 / 64) for the triplet counts) are left out
// so that the figures are the ministeps' own.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <random>
#include <vector>

#include "core/bit_rows.hpp"
#include "velto_native.h"

namespace {

struct Setup {
  int n, K, J, L;
  std::vector<uint32_t> rows;
  std::vector<float> rates, theta, behavior_rates, behavior_theta;
  std::vector<int32_t> code, kind, dyad, on_behavior, behavior_code, behavior_start;
  std::vector<double> cov, param, param2;
  std::vector<int32_t> rate_type;
  std::vector<float> rate_theta, rate_cov;
  velto_saom_period_model model{};
  bool extended = false;  // through the extended entry point (running rate sums)

  Setup(int actors, double mean_degree, std::vector<int32_t> codes, std::vector<float> th,
        bool behavior, int runs, float rate)
      : n(actors), K(static_cast<int>(codes.size())), J(runs), L(behavior ? 3 : 0),
        code(std::move(codes)) {
    std::mt19937 rng(42);
    std::vector<uint8_t> adj(static_cast<size_t>(n) * n, 0);
    std::bernoulli_distribution tie(mean_degree / (n - 1));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) adj[static_cast<size_t>(i) * n + j] = i != j && tie(rng);
    rows.resize(static_cast<size_t>(n) * velto::words_per_row(n));
    velto::pack_bit_rows(adj.data(), n, rows.data(), nullptr);
    rates.assign(J, rate);
    for (int r = 0; r < J; ++r) theta.insert(theta.end(), th.begin(), th.end());
    kind.assign(K, 0);
    dyad.assign(K, -1);
    on_behavior.assign(K, 0);
    cov.resize(static_cast<size_t>(K) * n);
    for (auto& v : cov) v = static_cast<double>(rng() % 5);
    param.assign(K, 0.25);
    param2.assign(K, 0.5);
    if (behavior) {
      behavior_rates.assign(J, rate / 2);
      behavior_code = {0, 1, 2};
      for (int r = 0; r < J; ++r) behavior_theta.insert(behavior_theta.end(), {0.1f, -0.2f, 0.3f});
      behavior_start.resize(n);
      for (auto& z : behavior_start) z = 1 + static_cast<int32_t>(rng() % 5);
      for (int e = 0; e < K; ++e) on_behavior[e] = code[e] == 12;
    }
    model.version = 1;
    model.n_actors = n;
    model.words_per_row = velto::words_per_row(n);
    model.n_effects = K;
    model.n_runs = J;
    model.net_rows = rows.data();
    model.rates = rates.data();
    model.theta = theta.data();
    model.effect_code = code.data();
    model.effect_kind = kind.data();
    model.effect_dyad_index = dyad.data();
    model.effect_on_behavior = on_behavior.data();
    model.effect_cov = cov.data();
    model.effect_param = param.data();
    model.effect_param2 = param2.data();
    model.seed = 2024;
    model.behavior_range = 1.0f;
    if (behavior) {
      model.n_behavior_effects = L;
      model.behavior_rates = behavior_rates.data();
      model.behavior_theta = behavior_theta.data();
      model.behavior_code = behavior_code.data();
      model.behavior_start = behavior_start.data();
      model.behavior_min = 1;
      model.behavior_max = 5;
      model.behavior_center = 3.0f;
      model.behavior_range = 4.0f;
    }
  }

  // Runs one call and returns its total number of ministeps.
  int64_t run(int threads) {
    std::vector<double> end_time(J);
    std::vector<float> scores(static_cast<size_t>(J) * (K + 1)), bscores(static_cast<size_t>(J) * (L + 1));
    std::vector<int32_t> distance(J), distance_final(J), steps(J), bdist(J),
        bend(static_cast<size_t>(J) * n);
    velto_saom_period_output out{};
    out.version = 1;
    out.end_time = end_time.data();
    out.scores = scores.data();
    out.distance = distance.data();
    out.distance_final = distance_final.data();
    out.steps = steps.data();
    out.behavior_distance = bdist.data();
    out.behavior_scores = bscores.data();
    out.behavior_end = bend.data();
    omp_set_num_threads(threads);
    velto_saom_period_extension ext{};
    ext.version = 1;
    const velto_status status = extended ? velto_saom_simulate_period_ext_cpu(&model, &ext, &out)
                                         : velto_saom_simulate_period_cpu(&model, &out);
    if (status != VELTO_OK) return -1;
    int64_t total = 0;
    for (int32_t s : steps) total += s;
    return total;
  }
};

void report(benchmark::State& state, int64_t ministeps) {
  state.counters["ministeps/s"] =
      benchmark::Counter(static_cast<double>(ministeps), benchmark::Counter::kIsRate);
  state.counters["ns/ministep"] = benchmark::Counter(
      static_cast<double>(ministeps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: n, behaviour (0/1), threads.
void BM_TypicalModel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool behavior = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  // About 4000 ministeps per call whatever n: rate * n * runs.
  const int runs = 4;
  const float rate = 1000.0f / n;
  Setup setup(n, 6.0, {0, 1, 2, 3, 4, 12}, {-2.0f, 1.5f, 0.3f, -0.2f, 0.05f, 0.5f}, behavior,
              runs, rate);
  int64_t ministeps = 0;
  for (auto _ : state) ministeps += setup.run(threads);
  report(state, ministeps);
}

// The 50-actor conditional case: 200 runs stopping at distance 60.
void BM_FiftyActorsConditional(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Setup setup(50, 5.0, {0, 1, 2, 3}, {-2.0f, 1.5f, 0.3f, -0.2f}, false, 200, 5.0f);
  setup.model.conditional = 1;
  setup.model.target_distance = 60;
  int64_t ministeps = 0;
  for (auto _ : state) ministeps += setup.run(threads);
  report(state, ministeps);
}

// The 50-actor co-evolution model of the estimator's benchmark: network
// density, reciprocity, transitive triplets, 3-cycles, altX, egoX and simX of
// the behaviour; behaviour linear, quadratic and average alter; unconditional
// runs of one period (about 9 network and 4 behaviour ministeps per actor).
void BM_FiftyActorsCoevolution(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Setup setup(50, 5.0, {0, 1, 2, 3, 11, 10, 12}, {-2.0f, 1.5f, 0.3f, -0.2f, 0.2f, -0.1f, 0.8f},
              true, 40, 9.0f);
  for (int e = 4; e < 7; ++e) setup.on_behavior[e] = 1;
  int64_t ministeps = 0;
  for (auto _ : state) ministeps += setup.run(threads);
  report(state, ministeps);
}

// Rate effects RateX, outRate and inRate on the typical model's first three
// effects, one thread. Arguments: n, running sums (0/1).
void BM_RateEffects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Setup setup(n, 5.0, {0, 1, 2}, {-2.0f, 1.5f, 0.3f}, false, 4, 1000.0f / n);
  setup.rate_type = {0, 1, 2};
  setup.rate_theta = {0.3f, 0.05f, 0.05f};
  setup.rate_cov.resize(static_cast<size_t>(3) * n);
  for (int i = 0; i < n; ++i) setup.rate_cov[i] = static_cast<float>(i % 5) / 4.0f - 0.5f;
  setup.model.n_rate_effects = 3;
  setup.model.rate_effect_type = setup.rate_type.data();
  setup.model.rate_theta = setup.rate_theta.data();
  setup.model.rate_cov = setup.rate_cov.data();
  setup.extended = state.range(1) != 0;
  int64_t ministeps = 0;
  for (auto _ : state) ministeps += setup.run(1);
  report(state, ministeps);
}

BENCHMARK(BM_RateEffects)
    ->ArgNames({"n", "running"})
    ->ArgsProduct({{50, 200, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FiftyActorsCoevolution)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FiftyActorsConditional)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypicalModel)
    ->ArgNames({"n", "behaviour", "threads"})
    ->ArgsProduct({{100, 500, 2000}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
