// Simulated annealing of general models through the C interface: exact
// targets reached, fixed dyads kept, the statistics returned those of the
// returned network, and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "velto_model.h"
#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// Owns the terms of one model on n nodes, so that the record handed to the C interface has
// something to point at.
struct SanCase {
  int n = 16;
  std::vector<velto_model_term> terms;
  // The record borrows the storage of terms: fill terms first, then call this, and keep the case
  // alive and its terms unresized while the record is in use.
  velto_model record() const {
    velto_model m{};
    m.n_nodes = n;
    m.directed = 0;
    m.n_terms = static_cast<int32_t>(terms.size());
    m.terms = terms.data();
    return m;
  }
};

// Each dyad i < j is drawn once and mirrored, and the diagonal stays 0. The seed makes the network
// repeatable.
Net random_undirected(int n, double p, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(p);
  Net m(size_t(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) m[size_t(i) * n + j] = m[size_t(j) * n + i] = tie(gen);
  return m;
}

// Uses EXPECT because a fatal ASSERT needs a void function; after a failed call the caller still
// gets a vector of the right length.
std::vector<double> stats_of(const velto_model& model, const Net& net) {
  std::vector<double> out(static_cast<size_t>(model.n_terms));
  EXPECT_EQ(velto_model_stats(&model, net.data(), out.data()), VELTO_OK);
  return out;
}

TEST(ModelSan, ReachesTheStatisticsOfAnotherNetworkAndKeepsFixedDyads) {
  SanCase c;
  c.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}, {VELTO_TERM_TRIANGLE, 0, 0, 0, 0.0}, {VELTO_TERM_KSTAR, 0, 2, 0, 0.0},
             {VELTO_TERM_DEGREE, 0, 1, 0, 0.0}};
  const velto_model model = c.record();
  const Net goal_net = random_undirected(c.n, 0.25, 7);
  // Counting a real network gives four targets that are consistent with each other. The search
  // need not find goal_net itself, just a network with the same counts.
  const std::vector<double> targets = stats_of(model, goal_net);
  const std::vector<double> weights = {1.0, 1.0, 0.1, 1.0};
  Net mask(size_t(c.n) * c.n, 1);
  for (int v = 0; v < c.n; ++v) mask[size_t(v) * c.n + v] = 0;
  // Both cells of the dyad are cleared to match the symmetric network. It is absent in start, so a
  // fixed dyad must still be 0 in the result.
  mask[0 * c.n + 1] = mask[1 * c.n + 0] = 0;  // the dyad {0, 1} stays absent
  const Net start(size_t(c.n) * c.n, 0);
  velto_model_san_config config{start.data(), mask.data(), targets.data(), weights.data(), 5, 400000, 1.0};
  std::vector<double> stats(targets.size());
  Net final_net(start.size());
  velto_model_san_output out{stats.data(), final_net.data(), 0, 0};
  ASSERT_EQ(velto_model_san(&model, &config, &out, nullptr), VELTO_OK);
  // Exact comparison works because these four terms are whole-number counts.
  EXPECT_EQ(stats, targets);
  // Recounting from the returned network shows that the reported statistics belong to it.
  EXPECT_EQ(stats_of(model, final_net), targets);
  EXPECT_EQ(final_net[1], 0);
  EXPECT_LT(out.proposals, config.proposals);  // stopped once the targets were met
  // Seeded: the same call gives the same network.
  Net again(start.size());
  // The second call writes into the same stats buffer, so the checks on the first result have to
  // come before it.
  velto_model_san_output out2{stats.data(), again.data(), 0, 0};
  ASSERT_EQ(velto_model_san(&model, &config, &out2, nullptr), VELTO_OK);
  EXPECT_EQ(again, final_net);
}

TEST(ModelSan, ReturnsTheBestNetworkItMet) {
  SanCase c;
  c.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}};
  const velto_model model = c.record();
  // With 16 nodes there are 16 * 15 / 2 = 120 dyads, so 120 ties is the closest any network gets
  // to 1000.
  const std::vector<double> targets = {1000.0};  // more ties than dyads: the complete network is best
  const std::vector<double> weights = {1.0};
  const Net start(size_t(c.n) * c.n, 0);
  // The high temperature lets the walk accept worse networks, so the last network visited need not
  // be the best one.
  velto_model_san_config config{start.data(), nullptr, targets.data(), weights.data(), 3, 20000, 50.0};
  std::vector<double> stats(1);
  Net final_net(start.size());
  velto_model_san_output out{stats.data(), final_net.data(), 0, 0};
  ASSERT_EQ(velto_model_san(&model, &config, &out, nullptr), VELTO_OK);
  EXPECT_EQ(stats[0], c.n * (c.n - 1) / 2.0);
  EXPECT_EQ(stats_of(model, final_net), stats);
}

TEST(ModelSan, RefusesBadArguments) {
  SanCase c;
  c.terms = {{VELTO_TERM_EDGES, 0, 0, 0, 0.0}};
  const velto_model model = c.record();
  const Net start(size_t(c.n) * c.n, 0);
  std::vector<double> targets = {3.0}, weights = {1.0}, stats(1);
  Net final_net(start.size());
  velto_model_san_output out{stats.data(), final_net.data(), 0, 0};
  // The config keeps pointers to the vectors, so the later write to weights[0] reaches the next
  // call. Each case restores the previous bad value first, leaving one reason for refusal at a
  // time.
  velto_model_san_config config{start.data(), nullptr, targets.data(), weights.data(), 3, 100, 0.0};
  EXPECT_EQ(velto_model_san(&model, &config, &out, nullptr), VELTO_ERR_RANGE);  // temperature 0
  config.temperature = 1.0;
  weights[0] = -1.0;
  EXPECT_EQ(velto_model_san(&model, &config, &out, nullptr), VELTO_ERR_RANGE);
  weights[0] = 1.0;
  config.proposals = -1;
  EXPECT_EQ(velto_model_san(&model, &config, &out, nullptr), VELTO_ERR_RANGE);
  config.proposals = 10;
  config.targets = nullptr;
  EXPECT_EQ(velto_model_san(&model, &config, &out, nullptr), VELTO_ERR_ARG);
}

}  // namespace
