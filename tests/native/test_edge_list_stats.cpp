// Behaviour and cross-network statistics of tie lists against the
// byte-matrix routines: the same values, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "velto_native.h"

namespace {

// One network in two forms that have to stay in step: adj is an n * n byte matrix by rows, and
// tails[k] -> heads[k] names the same ties one at a time.
struct Ties {
  std::vector<uint8_t> adj;
  std::vector<int32_t> tails, heads;  // every ordered tie
};

Ties random_ties(int n, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(density);
  Ties t{std::vector<uint8_t>(static_cast<size_t>(n) * n, 0), {}, {}};
  // The lists come out ordered by tail and then by head. Diagonal cells are skipped before a
  // number is drawn, so no self-tie arises and the generator does not advance for them.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && tie(gen)) {
        t.adj[static_cast<size_t>(i) * n + j] = 1;
        t.tails.push_back(i);
        t.heads.push_back(j);
      }
  return t;
}

// Both routines get the same behaviour, codes, presence, numeric arguments and covariates. Only
// the form of the network differs, so a difference in the results comes from how the ties are
// walked.
TEST(EdgeListStats, BehaviourStatisticsEqualTheByteMatrixRoutine) {
  const int n = 60, vectors = 2, stats = 9;
  const Ties t = random_ties(n, 0.08, 3u);
  std::mt19937 gen(5u);
  std::uniform_int_distribution<int> value(1, 5);
  std::vector<int32_t> behaviour(static_cast<size_t>(n) * vectors), present(n);
  for (auto& v : behaviour) v = value(gen);
  // Nodes 0, 7, ..., 56 are absent, 9 of the 60, so ties to and from absent nodes are covered as
  // well.
  for (int i = 0; i < n; ++i) present[i] = i % 7 != 0;
  const std::vector<int32_t> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<double> cov(static_cast<size_t>(stats) * n);
  // There is one row of n covariates for each statistic. The pattern has period 11, which does not
  // divide 60, so the rows differ: row 0 starts at -0.5, and row 1 starts at k = 60 with 5/11 -
  // 0.5. Reading the wrong row would therefore change the result.
  for (size_t k = 0; k < cov.size(); ++k) cov[k] = static_cast<double>(k % 11) / 11.0 - 0.5;
  std::vector<double> dense(vectors * stats), lists(vectors * stats);
  ASSERT_EQ(velto_behavior_stats_cov(behaviour.data(), n, vectors, stats, codes.data(), t.adj.data(),
                                     present.data(), 3.0, 4.0, 0.6, cov.data(), dense.data()),
            VELTO_OK);
  ASSERT_EQ(velto_behavior_stats_edges(t.tails.data(), t.heads.data(), static_cast<int64_t>(t.tails.size()),
                                       behaviour.data(), n, vectors, stats, codes.data(), present.data(), 3.0,
                                       4.0, 0.6, cov.data(), lists.data()),
            VELTO_OK);
  // The vectors are compared exactly, so the list routine has to reproduce the rounding of the
  // matrix routine as well as its values.
  EXPECT_EQ(dense, lists);
  // The codes and arrays are the ones accepted above. A tie count of -1 has to be refused as a
  // range error.
  EXPECT_EQ(velto_behavior_stats_edges(t.tails.data(), t.heads.data(), -1, behaviour.data(), n, vectors, stats,
                                       codes.data(), nullptr, 3.0, 4.0, 0.6, nullptr, lists.data()),
            VELTO_ERR_RANGE);
}

TEST(EdgeListStats, CrossStatisticsEqualTheByteMatrixRoutine) {
  const int n = 50;
  const Ties a = random_ties(n, 0.1, 1u), b = random_ties(n, 0.1, 2u), o = random_ties(n, 0.12, 4u);
  // The stack holds a and then b. The lists below are joined in the same order, because only
  // counts says where one network ends: the ties of b start at position counts[0].
  std::vector<uint8_t> stack(a.adj);
  stack.insert(stack.end(), b.adj.begin(), b.adj.end());
  std::vector<int32_t> tails(a.tails), heads(a.heads);
  tails.insert(tails.end(), b.tails.begin(), b.tails.end());
  heads.insert(heads.end(), b.heads.begin(), b.heads.end());
  const int64_t counts[] = {static_cast<int64_t>(a.tails.size()), static_cast<int64_t>(b.tails.size())};
  // Both parameters run for the five codes; 2.0 is the value from which shared out-neighbours
  // enter by their square root.
  for (int code = 33; code <= 37; ++code)
    for (const double param : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "code " << code << " param " << param);
      double dense[2], lists[2];
      ASSERT_EQ(velto_cross_stats(stack.data(), o.adj.data(), n, 2, code, param, dense), VELTO_OK);
      ASSERT_EQ(velto_cross_stats_edges(tails.data(), heads.data(), counts, 2, o.tails.data(), o.heads.data(),
                                        static_cast<int64_t>(o.tails.size()), n, code, param, lists),
                VELTO_OK);
      EXPECT_EQ(dense[0], lists[0]);
      EXPECT_EQ(dense[1], lists[1]);
    }
  double out[2];
  // 32 is the code just below the cross-network range. The lists and counts are valid, so the
  // status answers the code alone.
  EXPECT_EQ(velto_cross_stats_edges(tails.data(), heads.data(), counts, 2, o.tails.data(), o.heads.data(),
                                    static_cast<int64_t>(o.tails.size()), n, 32, 1.0, out),
            VELTO_ERR_UNSUPPORTED);
  // A negative count in the first place is refused even though the code is valid.
  const int64_t negative[] = {-1, 0};
  EXPECT_EQ(velto_cross_stats_edges(tails.data(), heads.data(), negative, 2, o.tails.data(), o.heads.data(),
                                    static_cast<int64_t>(o.tails.size()), n, 33, 1.0, out),
            VELTO_ERR_RANGE);
}

}  // namespace
