// ALAAM effects: change statistics against differences of statistics,
// statuses, conditional updates and thread-count independence of the Gibbs
// sampler and the exchange algorithm.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/threads.hpp"
#include "velto_native.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A random network whose bytes may hold self-ties and, when `asymmetric`
// for an undirected model, one-sided ties: the model must ignore the first
// and read the second as ties.
Bytes random_bytes(int n, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(density);
  // The cast to size_t comes before the product, so n * n is computed in size_t and not in int.
  Bytes adj(static_cast<size_t>(n) * n);
  for (auto& b : adj) b = tie(gen) ? 1 : 0;
  return adj;
}

Bytes random_outcome(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution one(0.5);
  Bytes y(n);
  for (auto& v : y) v = one(gen);
  return y;
}

// record is a view: its pointers aim at the buffers of the three vectors beside it. Moving a Model
// keeps those buffers, but a copy would have a record that still points into the source, so pass
// models by reference as run_all does.
struct Model {
  Bytes adj;
  std::vector<int32_t> effects;
  std::vector<double> covariates;
  velto_alaam_model record;
};

// Gives 8 effects for an undirected model and 11 for a directed one, with n covariate values per
// effect. The network draws from seed and the covariates from seed + 1, so a case can be repeated.
Model make_model(int n, bool directed, unsigned seed) {
  Model m;
  m.adj = random_bytes(n, 0.2, seed);
  m.effects = {VELTO_ALAAM_DENSITY, VELTO_ALAAM_EGO_X, VELTO_ALAAM_ALTER_X, VELTO_ALAAM_ACTIVITY,
               VELTO_ALAAM_CONTAGION, VELTO_ALAAM_INDIRECT, VELTO_ALAAM_CLOSED, VELTO_ALAAM_EGO_ALTER_X};
  if (directed)
    m.effects.insert(m.effects.end(), {VELTO_ALAAM_SENDER, VELTO_ALAAM_RECEIVER, VELTO_ALAAM_RECIPROCAL});
  std::mt19937 gen(seed + 1);
  std::normal_distribution<double> normal;
  m.covariates.resize(m.effects.size() * n);
  for (auto& x : m.covariates) x = normal(gen);
  // The pointers are taken last, because the insert and resize above can move the vectors'
  // storage.
  m.record = {m.adj.data(), n, directed ? 1 : 0, static_cast<int32_t>(m.effects.size()), m.effects.data(),
              m.covariates.data()};
  return m;
}

// For actor i the reported change must equal the statistics with y[i] = 1 minus those with y[i] =
// 0, the other outcomes kept, whichever value y[i] holds in y itself.
TEST(AlaamEffects, ChangeStatisticsAreDifferencesOfStatistics) {
  for (bool directed : {false, true}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      const int n = 25;
      Model m = make_model(n, directed, seed);
      const size_t k = m.effects.size();
      Bytes y = random_outcome(n, seed + 10);
      // change has one row of k values per actor: with k = 8, effect 3 of actor 2 is change[2 * 8
      // + 3] = change[19].
      std::vector<double> stats(k), change(k * n), on(k), off(k);
      ASSERT_EQ(velto_alaam_model_stats(&m.record, y.data(), stats.data(), change.data()), VELTO_OK);
      for (int i = 0; i < n; ++i) {
        Bytes y1 = y, y0 = y;
        y1[i] = 1;
        y0[i] = 0;
        ASSERT_EQ(velto_alaam_model_stats(&m.record, y1.data(), on.data(), nullptr), VELTO_OK);
        ASSERT_EQ(velto_alaam_model_stats(&m.record, y0.data(), off.data(), nullptr), VELTO_OK);
        for (size_t e = 0; e < k; ++e)
          EXPECT_NEAR(change[i * k + e], on[e] - off[e], 1e-9)
              << "directed " << directed << " seed " << seed << " actor " << i << " effect " << m.effects[e];
      }
    }
  }
}

TEST(AlaamEffects, Statuses) {
  Model m = make_model(8, false, 4);
  Bytes y(8, 1);
  std::vector<double> stats(m.effects.size());
  EXPECT_EQ(velto_alaam_model_stats(nullptr, y.data(), stats.data(), nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_alaam_model_stats(&m.record, nullptr, stats.data(), nullptr), VELTO_ERR_ARG);
  // bad shares the arrays of the valid record. It is reset from that record before the next kind
  // of fault, so a status can be traced to the fields just changed.
  velto_alaam_model bad = m.record;
  bad.covariates = nullptr;
  EXPECT_EQ(velto_alaam_model_stats(&bad, y.data(), stats.data(), nullptr), VELTO_ERR_ARG);
  bad = m.record;
  bad.n = 0;
  EXPECT_EQ(velto_alaam_model_stats(&bad, y.data(), stats.data(), nullptr), VELTO_ERR_RANGE);
  const int32_t sender = VELTO_ALAAM_SENDER, unknown = 42;
  bad = m.record;
  // bad.effects will point at a single int32_t, so the count must drop to 1 or the call would read
  // past it.
  bad.n_effects = 1;
  bad.effects = &sender;  // directed only
  EXPECT_EQ(velto_alaam_model_stats(&bad, y.data(), stats.data(), nullptr), VELTO_ERR_UNSUPPORTED);
  bad.effects = &unknown;
  EXPECT_EQ(velto_alaam_model_stats(&bad, y.data(), stats.data(), nullptr), VELTO_ERR_UNSUPPORTED);
  std::vector<double> theta(m.effects.size(), 0.0), out(m.effects.size());
  Bytes ends(8);
  // The buffers fit one chain of 8 outcomes and one sample of statistics. The two zeros stand
  // where the accepted call in run_all has 3 and 2.
  EXPECT_EQ(velto_alaam_model_sample_cpu(&m.record, theta.data(), y.data(), nullptr, 1, 1, 0, 0, 1,
                                         ends.data(), out.data(), 0, nullptr),
            VELTO_ERR_RANGE);
}

// Sampler and exchange outputs at a thread count.
struct Outputs {
  Bytes ends;
  std::vector<double> stats;
  std::vector<double> draws, accepted;
};

// Runs both algorithms under the given thread limit, then puts the old limit back. The checks are
// EXPECT because ASSERT needs a void function, and so a failed status still reaches the line that
// restores the limit.
Outputs run_all(const Model& m, const Bytes& starts, const Bytes& free, int chains, int threads) {
  const int previous = velto::max_threads();
  velto::set_max_threads(threads);
  const int n = m.record.n;
  const size_t k = m.effects.size();
  // The 5 and 30 must agree with those passed to the two calls below. With 5 chains and k = 8 that
  // is 200 statistics and 1200 draws.
  Outputs o{Bytes(static_cast<size_t>(chains) * n), std::vector<double>(chains * 5 * k),
            std::vector<double>(chains * 30 * k), std::vector<double>(chains)};
  std::vector<double> theta(k, 0.05);
  theta[0] = -0.5;
  EXPECT_EQ(velto_alaam_model_sample_cpu(&m.record, theta.data(), starts.data(), free.data(), chains, 9, 3, 2,
                                         5, o.ends.data(), o.stats.data(), 0, nullptr),
            VELTO_OK);
  std::vector<double> mean(k, 0.0), sd(k, 2.0), chol(k * k, 0.0), theta0(chains * k, 0.0);
  for (size_t e = 0; e < k; ++e) chol[e * k + e] = 0.05;
  const velto_alaam_exchange settings{mean.data(), sd.data(), chol.data(), theta0.data(), free.data(),
                                      chains, 30, 3};
  // The exchange call gets this buffer for its end outcomes, but Outputs leaves them out, so the
  // caller does not compare them.
  Bytes y_ends(static_cast<size_t>(chains) * n);
  EXPECT_EQ(velto_alaam_exchange_cpu(&m.record, starts.data(), &settings, 11, o.draws.data(),
                                     o.accepted.data(), y_ends.data(), nullptr),
            VELTO_OK);
  velto::set_max_threads(previous);
  return o;
}

TEST(AlaamEffects, SamplersAreIndependentOfThreadsAndKeepObservedOutcomes) {
  for (bool directed : {false, true}) {
    Model m = make_model(40, directed, 7);
    const int chains = 5;
    Bytes starts;
    for (int c = 0; c < chains; ++c) {
      Bytes y = random_outcome(40, 20 + c);
      starts.insert(starts.end(), y.begin(), y.end());
    }
    // Actors 0, 3, ..., 39 are free, 14 of the 40. The other 26 must still hold their start value
    // in the last loop.
    Bytes free(40, 0);
    for (int i = 0; i < 40; i += 3) free[i] = 1;
    const Outputs one = run_all(m, starts, free, chains, 1);
    const Outputs two = run_all(m, starts, free, chains, 2);
    // The vectors are compared without a tolerance, so even a sum taken in another order at two
    // threads could fail here.
    EXPECT_EQ(one.ends, two.ends);
    EXPECT_EQ(one.stats, two.stats);
    EXPECT_EQ(one.draws, two.draws);
    EXPECT_EQ(one.accepted, two.accepted);
    for (int c = 0; c < chains; ++c)
      for (int i = 0; i < 40; ++i)
        if (!free[i]) EXPECT_EQ(one.ends[c * 40 + i], starts[c * 40 + i]);
  }
}

}  // namespace
