// General ERGM models: sampler time per proposal (one chain, one thread) for
// the fixed terms through the general path and for a model of new terms,
// and the time of the collapsed pseudo-likelihood rows of a large network.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "velto_model.h"

namespace {

// Builds random networks with matching model descriptions and times two library calls on them, one
// for sampler proposals and one for collapsed pseudo-likelihood rows. make_model fills a
// ModelSetup that owns the matrix, terms, coefficients and attribute, and model_of wraps it in a
// velto_model that only borrows pointers. The ModelSetup must therefore stay alive and unchanged
// while the velto_model is in use. Both are prepared before the timed loop.
struct ModelSetup {
  int n;
  bool directed;
  std::vector<uint8_t> adj;
  std::vector<velto_model_term> terms;
  std::vector<double> theta;
  std::vector<double> attrs;
};

// The values double as the second benchmark argument, which BM_ModelProposals casts back to Model,
// so renumbering them changes which model a printed result name stands for.
enum Model {
  kEdges = 0,
  kEdgesGwesp = 1,
  kNewTerms = 2,
  kMpleModel = 3,
  kGwdsp = 4,          // edges + gwesp + gwdsp
  kDirectedPartners = 5  // directed: edges + mutual + dgwesp(OTP) + dgwdsp(OTP) + dgwdsp(OSP)
};

// A random network of the given mean degree (undirected but for the directed
// model), and a five-level node attribute.
ModelSetup make_model(int n, double mean_degree, Model model) {
  const bool directed = model == kDirectedPartners;
  ModelSetup s{n, directed, std::vector<uint8_t>(size_t(n) * n, 0), {}, {}, {}};
  const double density = mean_degree / (n - 1);
  // Seeding with n makes the network repeatable: the undirected models run at n = 1000 and mean
  // degree 5 all get the same ties, so their times differ by model and not by network.
  std::mt19937 gen(n);
  std::bernoulli_distribution tie(density);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < (directed ? n : i); ++j) {
      if (i == j || !tie(gen)) continue;
      s.adj[size_t(i) * n + j] = 1;
      if (!directed) s.adj[size_t(j) * n + i] = 1;
    }
  std::uniform_int_distribution<int> group(1, 5);
  for (int i = 0; i < n; ++i) s.attrs.push_back(group(gen));
  // The log-odds of the density, which under an edges-only model makes the density the tie
  // probability of each dyad. For n = 1000 and mean degree 5 the density is about 0.005 and the
  // coefficient about -5.29.
  const double edges = std::log(density / (1 - density));
  switch (model) {
    case kEdges:
      // In each case theta has one coefficient per term in the same order, so a term added here
      // needs its coefficient added at the same position.
      s.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}};
      s.theta = {edges};
      break;
    case kEdgesGwesp:
      s.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}, {VELTO_TERM_GWESP, 0, 0, 0, 0.5}};
      s.theta = {edges, 0.2};
      break;
    case kNewTerms:  // edges + gwesp + gwdegree + nodefactor + nodematch
      s.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0},      {VELTO_TERM_GWESP, 0, 0, 0, 0.5},
                 {VELTO_TERM_GWDEGREE, 0, 0, 0, 0.5},   {VELTO_TERM_NODEFACTOR, 0, 2, 0, 0.0},
                 {VELTO_TERM_NODEFACTOR, 0, 3, 0, 0.0}, {VELTO_TERM_NODEMATCH, 0, -1, 0, 0.0}};
      s.theta = {edges, 0.2, -0.2, 0.05, -0.05, 0.3};
      break;
    case kMpleModel:  // edges + nodematch + gwesp
      s.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}, {VELTO_TERM_NODEMATCH, 0, -1, 0, 0.0},
                 {VELTO_TERM_GWESP, 0, 0, 0, 0.5}};
      s.theta = {edges, 0.3, 0.2};
      break;
    case kGwdsp:
      s.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0},
                 {VELTO_TERM_GWESP, 0, 0, 0, 0.5},
                 {VELTO_TERM_GWDSP, 0, 0, 0, 0.5}};
      s.theta = {edges, 0.3, -0.05};
      break;
    // The two GWDSP entries differ only in their partner type, so they are separate terms with a
    // coefficient each.
    case kDirectedPartners:
      s.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0},
                 {VELTO_TERM_MUTUAL, 0, 0, 0, 0.0},
                 {VELTO_TERM_GWESP, 0, VELTO_SP_OTP, 0, 0.5},
                 {VELTO_TERM_GWDSP, 0, VELTO_SP_OTP, 0, 0.5},
                 {VELTO_TERM_GWDSP, 0, VELTO_SP_OSP, 0, 0.5}};
      s.theta = {edges, 1.0, 0.2, -0.05, -0.05};
      break;
  }
  return s;
}

velto_model model_of(const ModelSetup& s) {
  // Value initialisation leaves the fields not set below at zero or null. The pointers lead into
  // s, so passing a temporary would leave them dangling.
  velto_model m{};
  m.n_nodes = s.n;
  m.directed = s.directed;
  m.n_terms = static_cast<int32_t>(s.terms.size());
  m.terms = s.terms.data();
  m.n_attrs = 1;
  m.attrs = s.attrs.data();
  return m;
}

void BM_ModelProposals(benchmark::State& state) {
  const ModelSetup s = make_model(static_cast<int>(state.range(0)), 5.0, static_cast<Model>(state.range(1)));
  const velto_model model = model_of(s);
  const int64_t proposals = 2000000;
  velto_model_sampler config{};
  config.adjacency = s.adj.data();
  config.theta = s.theta.data();
  config.seed = 1;
  config.n_chains = 1;
  config.n_samples = 1;
  // All the counted work is put into the burn-in: one chain records a single sample after 2000000
  // proposals, so stats needs just one value per term.
  config.burnin = proposals;
  config.interval = 1;
  std::vector<double> stats(s.terms.size());
  velto_model_output out{};
  out.stats = stats.data();
  omp_set_num_threads(1);
  for (auto _ : state) {
    if (velto_model_sample(&model, &config, &out) != VELTO_OK) state.SkipWithError("sampler failed");
    benchmark::DoNotOptimize(stats.data());
  }
  // Scaling by 1e-9 gives a rate in billions of proposals per second, and kInvert turns that into
  // nanoseconds per proposal. For example, 2000000 proposals in 0.2 s are a rate of 0.01, shown as
  // 100.
  state.counters["ns_per_proposal"] =
      benchmark::Counter(static_cast<double>(proposals) * state.iterations() * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModelProposals)
    ->ArgNames({"n", "model"})
    ->Args({1000, kEdges})
    ->Args({1000, kEdgesGwesp})
    ->Args({1000, kNewTerms})
    ->Args({1000, kGwdsp})
    ->Args({5000, kGwdsp})
    ->Args({1000, kDirectedPartners})
    ->Args({5000, kDirectedPartners})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// n = 2000, mean degree 10, edges + nodematch + gwesp: all dyads' change
// statistics collapsed into distinct weighted rows.
void BM_ModelUniqueRows(benchmark::State& state) {
  const ModelSetup s = make_model(2000, 10.0, kMpleModel);
  const velto_model model = model_of(s);
  // The number of unordered pairs, 2000 * 1999 / 2 = 1999000. Buffers of this many rows cover the
  // worst case in which no two dyads share a row.
  const int64_t rows = int64_t(s.n) * (s.n - 1) / 2;
  std::vector<double> X(size_t(rows) * s.terms.size()), weight(static_cast<size_t>(rows));
  std::vector<uint8_t> y(static_cast<size_t>(rows));
  int64_t unique = 0;
  for (auto _ : state) {
    if (velto_model_unique_rows(&model, s.adj.data(), rows, X.data(), y.data(), weight.data(), &unique) !=
        VELTO_OK)
      state.SkipWithError("rows failed");
    benchmark::DoNotOptimize(unique);
  }
  // A plain count from the last call, not a rate; it shows how far the 1999000 dyads collapsed.
  state.counters["unique_rows"] = static_cast<double>(unique);
}
BENCHMARK(BM_ModelUniqueRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
