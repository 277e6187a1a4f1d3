// ALAAM routines on tie lists against the byte-matrix routines: the same
// exposures and the same draws, on lists and on bit rows, plus the tie-list
// statuses and the reading of repeats and self-ties.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/adjacency_lists.hpp"
#include "velto_native.h"

namespace {

// Builds one random network in two forms, a byte matrix and a tie list, and requires the ALAAM
// routines for either form to give identical exposures, final outcomes and statistics.
// random_network fills both forms in the same pass and outcomes supplies the actor values; each
// pair of calls then gets the same model, seed and sweep counts. Comparisons are exact, so the
// storage of the network must not influence a single draw. The remaining tests pin the statuses
// for bad tie lists and the neighbour lists built from raw ties.
struct Network {
  int n;
  bool directed;
  std::vector<uint8_t> adj;
  std::vector<int32_t> tails, heads;  // undirected: each tie once
};

Network random_network(int n, double density, bool directed, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(density);
  Network net{n, directed, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0), {}, {}};
  for (int i = 0; i < n; ++i)
    for (int j = directed ? 0 : i + 1; j < n; ++j) {
      // The diagonal is skipped before a number is drawn, so the matrix never holds a self-tie.
      if (i == j || !tie(gen)) continue;
      net.adj[static_cast<size_t>(i) * n + j] = 1;
      if (!directed) net.adj[static_cast<size_t>(j) * n + i] = 1;
      // Undirected ties alternate their orientation: the lists read either.
      const bool flip = !directed && (net.tails.size() % 2 == 1);
      // For the undirected ties 0-1, 0-2 and 1-2, the second is stored as 2 to 0 and the others as
      // found. The matrix is symmetric either way.
      net.tails.push_back(flip ? j : i);
      net.heads.push_back(flip ? i : j);
    }
  return net;
}

// Returns copies rows of n outcomes, one after another, each entry 1 with probability 0.4.
std::vector<uint8_t> outcomes(int n, int copies, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution one(0.4);
  std::vector<uint8_t> y(static_cast<size_t>(n) * copies);
  for (auto& v : y) v = one(gen);
  return y;
}

TEST(AlaamEdges, ExposureAndDrawsEqualTheByteMatrixRoutines) {
  // 30 nodes at density 0.5 index as bit rows, 400 at 0.005 as lists.
  for (const bool directed : {false, true})
    for (const auto& [n, density] : {std::pair{30, 0.5}, std::pair{400, 0.005}}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " directed " << directed);
      const Network net = random_network(n, density, directed, 7u + n);
      const int64_t m = static_cast<int64_t>(net.tails.size());
      // Three rows leave room for a start per chain; the exposure calls need only the first n
      // entries.
      const std::vector<uint8_t> y = outcomes(n, 3, 11u);
      std::vector<double> out_a(n), in_a(n), out_b(n), in_b(n);
      ASSERT_EQ(velto_alaam_stats(net.adj.data(), y.data(), n, out_a.data(), in_a.data()), VELTO_OK);
      ASSERT_EQ(velto_alaam_exposure_edges(net.tails.data(), net.heads.data(), m, n, directed, y.data(),
                                           out_b.data(), in_b.data()),
                VELTO_OK);
      EXPECT_EQ(out_a, out_b);
      EXPECT_EQ(in_a, in_b);

      std::vector<float> x(static_cast<size_t>(n));
      // The covariate cycles through 0, 0.2, 0.4, 0.6 and 0.8, so actor 7 gets 0.4.
      for (int i = 0; i < n; ++i) x[i] = static_cast<float>(i % 5) / 5.0f;
      const float beta = 0.4f;
      std::vector<uint8_t> ends_a(3 * n), ends_b(3 * n);
      std::vector<double> stats_a(2 * 3), stats_b(2 * 3);
      // This call and the next differ only in how the network is passed. Both run three chains
      // with seed 42 and five sweeps.
      ASSERT_EQ(velto_alaam_gibbs_block_cpu(net.adj.data(), n, directed, y.data(), x.data(), 1, -0.5, 0.3,
                                            &beta, 3, 42, 5, ends_a.data(), stats_a.data(), 2, nullptr),
                VELTO_OK);
      ASSERT_EQ(velto_alaam_gibbs_edges_cpu(net.tails.data(), net.heads.data(), m, n, directed, y.data(),
                                            x.data(), 1, -0.5, 0.3, &beta, 3, 42, 5, ends_b.data(),
                                            stats_b.data(), 2, nullptr),
                VELTO_OK);
      EXPECT_EQ(ends_a, ends_b);
      EXPECT_EQ(stats_a, stats_b);

      // Three chains of four samples with three values each: adopters, ties and the sum of the
      // single covariate.
      std::vector<double> rec_a(3 * 4 * 3), rec_b(3 * 4 * 3);
      // Burnin 2, interval 3 and four samples make 2 + 4 * 3 = 14 sweeps per chain.
      ASSERT_EQ(velto_alaam_gibbs_sample_block_cpu(net.adj.data(), n, directed, y.data(), x.data(), 1, -0.5,
                                                   0.3, &beta, 3, 43, 2, 3, 4, ends_a.data(), rec_a.data(),
                                                   0, nullptr),
                VELTO_OK);
      ASSERT_EQ(velto_alaam_gibbs_sample_edges_cpu(net.tails.data(), net.heads.data(), m, n, directed,
                                                   y.data(), x.data(), 1, -0.5, 0.3, &beta, 3, 43, 2, 3, 4,
                                                   ends_b.data(), rec_b.data(), 0, nullptr),
                VELTO_OK);
      EXPECT_EQ(ends_a, ends_b);
      EXPECT_EQ(rec_a, rec_b);
    }
}

TEST(AlaamEdges, TieListStatuses) {
  // The ties are 0-1 and 1-3, so the list needs at least four actors: n = 4 is valid and n = 3
  // leaves actor 3 out of range.
  const int32_t tails[] = {0, 1}, heads[] = {1, 3};
  const uint8_t y[] = {1, 0, 1, 1};
  uint8_t ends[4];
  double out[4], in[4], stats[2];
  EXPECT_EQ(velto_alaam_exposure_edges(nullptr, heads, 2, 4, 0, y, out, in), VELTO_ERR_ARG);
  EXPECT_EQ(velto_alaam_exposure_edges(tails, heads, 2, 3, 0, y, out, in), VELTO_ERR_RANGE);  // actor 3
  EXPECT_EQ(velto_alaam_exposure_edges(tails, heads, -1, 4, 0, y, out, in), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_alaam_exposure_edges(tails, heads, 2, 0, 0, y, out, in), VELTO_ERR_RANGE);
  // The list is valid here; the range error comes from asking for 0 chains.
  EXPECT_EQ(velto_alaam_gibbs_edges_cpu(tails, heads, 2, 4, 0, y, nullptr, 0, 0, 0, nullptr, 0, 1, 1, ends,
                                        stats, 0, nullptr),
            VELTO_ERR_RANGE);
  // With valid sizes and one chain, the null heads array alone decides the status.
  EXPECT_EQ(velto_alaam_gibbs_edges_cpu(tails, nullptr, 2, 4, 0, y, nullptr, 0, 0, 0, nullptr, 1, 1, 1, ends,
                                        stats, 0, nullptr),
            VELTO_ERR_ARG);
  EXPECT_EQ(velto_alaam_gibbs_sample_edges_cpu(tails, heads, 2, 4, 0, y, nullptr, 0, 0, 0, nullptr, 1, 1, 0, 0,
                                               1, ends, stats, 0, nullptr),
            VELTO_ERR_RANGE);  // interval 0
}

TEST(AlaamEdges, ListsDropRepeatsAndSelfTiesAndSortEachList) {
  const int32_t from[] = {2, 0, 2, 1, 0, 2, 3};
  const int32_t to[] = {0, 2, 1, 1, 2, 0, 0};
  // The neighbours of actor a lie in actors from start[a] up to, but not including, start[a + 1].
  // Each tie is entered at both ends, so actor 0 gets {2, 3} and actor 2 gets {0, 1}, although 0
  // and 2 are tied three times in the input.
  const velto::AdjacencyLists both = velto::adjacency_of_ties(from, to, 7, 4, true);
  EXPECT_EQ(both.start, (std::vector<int64_t>{0, 2, 3, 5, 6}));
  EXPECT_EQ(both.actors, (std::vector<int32_t>{2, 3, 2, 0, 1, 0}));
  // Only outgoing ties are kept now. Actor 1 has nothing but its self-tie, so its list is empty
  // and the offset 1 appears twice.
  const velto::AdjacencyLists out = velto::adjacency_of_ties(from, to, 7, 4, false);
  EXPECT_EQ(out.start, (std::vector<int64_t>{0, 1, 1, 3, 4}));
  EXPECT_EQ(out.actors, (std::vector<int32_t>{2, 0, 1, 0}));
  EXPECT_TRUE(velto::ties_valid(from, to, 7, 4));
  // The last tie starts at actor 3, which does not exist among three actors.
  EXPECT_FALSE(velto::ties_valid(from, to, 7, 3));
  // With zero ties, null arrays are accepted.
  EXPECT_TRUE(velto::ties_valid(nullptr, nullptr, 0, 1));
}

}  // namespace
