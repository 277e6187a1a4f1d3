// Goodness-of-fit distributions: hand cases, threshold edge cases and the
// reachability-matrix expansion as oracle for the geodesic counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// Runs the call on the stacked networks and returns the flat output, one block per network: a
// value per limit, plus one more for geodesics. Slots start at -1, which no count can equal, so a
// slot left unwritten shows up in the comparison. A failed status is recorded with EXPECT because
// ASSERT needs a function returning void.
std::vector<double> gof(const Net& nets, int n, int n_nets, int kind, std::vector<int32_t> limits) {
  const size_t per_net = limits.size() + (kind == gof_geodesic ? 1 : 0);
  std::vector<double> out(per_net * n_nets, -1.0);
  EXPECT_EQ(velto_gof_distribution(nets.data(), n, n_nets, kind, limits.data(),
                                   static_cast<int>(limits.size()), out.data()),
            VELTO_OK);
  return out;
}

// Row is the sender, column the receiver. Pairs 0-1 and 1-2 are at distance 1, 0-2 is at distance
// 2, and the other three ordered pairs are unreachable.
Net path_0_1_2() {
  Net adj(9, 0);
  adj[0 * 3 + 1] = adj[1 * 3 + 2] = 1;
  return adj;
}

// Pairs within distance k by repeated expansion of the reached matrix, one
// full pass per step: the slow method the search must agree with.
std::vector<long> reached_within(const Net& y, int n, int depth) {
  Net r(y.begin(), y.end()), next(y.size());
  // Entry 0 stays 0, since no two distinct nodes are at distance 0.
  std::vector<long> within(depth + 1, 0);
  for (int k = 1; k <= depth; ++k) {
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) within[k] += a != b && r[a * n + b];
    if (k == depth) break;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        // Starting from the pairs already reached keeps the counts cumulative; a new pair needs a
        // reached c with a tie to b.
        bool hit = r[a * n + b];
        for (int c = 0; c < n && !hit; ++c) hit = r[a * n + c] && y[c * n + b];
        // Writing to a second matrix holds each pass to one extra step; updating r in place could
        // use pairs found in the same pass and count them too early.
        next[a * n + b] = hit;
      }
    for (int a = 0; a < n; ++a) next[a * n + a] = 0;
    r.swap(next);
  }
  return within;
}

}  // namespace

TEST(GofDistribution, DirectedPathByKind) {
  struct Case { int kind; std::vector<int32_t> limits; std::vector<double> expected; };
  // Values follow the order of the limits, but the last geodesic value counts pairs beyond the
  // largest one: {2, 1} gives 3, 2, then 6 - 3 = 3. Indegrees are 0, 1, 1, so one node is at most
  // 0 and three are at most 1.
  const Case cases[] = {
      {gof_geodesic, {1, 2}, {2, 3, 3}},
      {gof_geodesic, {2, 1}, {3, 2, 3}},
      {gof_geodesic, {0}, {0, 6}},
      {gof_indegree, {0, 1}, {1, 3}},
      {gof_outdegree, {0, 1}, {1, 3}},
      {gof_outdegree, {-1, 7}, {0, 3}},
  };
  const Net two(path_0_1_2());
  Net stack(two);
  stack.insert(stack.end(), two.begin(), two.end());
  for (const Case& c : cases) {
    std::vector<double> expected = c.expected;
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(gof(stack, 3, 2, c.kind, c.limits), expected) << c.kind;
  }
}

TEST(GofDistribution, SelfTieCountsInDegreeButIsNoReachedPair) {
  Net adj = path_0_1_2();
  // The self tie makes the indegrees 0, 1, 2 and the outdegrees 1, 1, 1, while the geodesic counts
  // stay those of the plain path.
  adj[2 * 3 + 2] = 1;
  EXPECT_EQ(gof(adj, 3, 1, gof_indegree, {1, 2}), (std::vector<double>{2, 3}));
  EXPECT_EQ(gof(adj, 3, 1, gof_outdegree, {0, 1}), (std::vector<double>{0, 3}));
  EXPECT_EQ(gof(adj, 3, 1, gof_geodesic, {1, 2}), (std::vector<double>{2, 3, 3}));
}

// A negative threshold counts no pair; thresholds beyond n - 1 (up to the
// largest int) count like n - 1, and the last value uses the largest.
TEST(GofDistribution, NegativeAndHugeThresholds) {
  const Net adj = path_0_1_2();
  EXPECT_EQ(gof(adj, 3, 1, gof_geodesic, {-5, 2}), (std::vector<double>{0, 3, 3}));
  // With no limit of 0 or more, all six ordered pairs fall into the last value.
  EXPECT_EQ(gof(adj, 3, 1, gof_geodesic, {-5}), (std::vector<double>{0, 6}));
  EXPECT_EQ(gof(adj, 3, 1, gof_geodesic, {1000000000, 1}), (std::vector<double>{3, 2, 3}));
  EXPECT_EQ(gof(adj, 3, 1, gof_geodesic, {INT_MAX, INT_MIN}), (std::vector<double>{3, 0, 3}));
}

TEST(GofDistribution, GeodesicsMatchReachabilityExpansion) {
  std::mt19937 rng(11);
  for (int n : {1, 5, 64, 67}) {
    for (double density : {0.0, 0.02, 0.1, 0.6}) {
      const int n_nets = 3;
      std::bernoulli_distribution tie(density);
      Net stack(static_cast<size_t>(n) * n * n_nets);
      // The diagonal is drawn too, so self ties occur in these networks.
      for (auto& b : stack) b = tie(rng);
      std::vector<int32_t> limits;
      // Descending limits from n + 2 to -1 cover both out-of-range ends.
      for (int t = n + 2; t >= -1; --t) limits.push_back(t);
      const std::vector<double> out = gof(stack, n, n_nets, gof_geodesic, limits);
      const size_t block = limits.size() + 1;
      for (int g = 0; g < n_nets; ++g) {
        const Net y(stack.begin() + g * n * n, stack.begin() + (g + 1) * n * n);
        // The depth equals the largest limit, so every non-negative limit is a valid index.
        const std::vector<long> within = reached_within(y, n, n + 2);
        for (size_t t = 0; t < limits.size(); ++t) {
          const double expected = limits[t] < 0 ? 0.0 : static_cast<double>(within[limits[t]]);
          ASSERT_EQ(out[g * block + t], expected) << n << " " << density << " " << limits[t];
        }
        ASSERT_EQ(out[g * block + limits.size()], static_cast<double>(n) * (n - 1) - within[n + 2]);
      }
    }
  }
}

TEST(GofDistribution, StatusesLeaveTheOutputUntouched) {
  const Net adj = path_0_1_2();
  const int32_t limits[] = {1};
  struct Case { const uint8_t* nets; int n, n_nets, kind; const int32_t* limits; int n_limits; bool out; int status; };
  // Each row spoils one argument of an otherwise valid call.
  const Case cases[] = {
      {nullptr, 3, 1, 0, limits, 1, true, VELTO_ERR_ARG},
      {adj.data(), 3, 1, 0, nullptr, 1, true, VELTO_ERR_ARG},
      {adj.data(), 3, 1, 0, limits, 1, false, VELTO_ERR_ARG},
      {adj.data(), 0, 1, 0, limits, 1, true, VELTO_ERR_ARG},
      {adj.data(), 3, 0, 0, limits, 1, true, VELTO_ERR_ARG},
      {adj.data(), 3, 1, 0, limits, 0, true, VELTO_ERR_ARG},
      {adj.data(), 3, 1, 3, limits, 1, true, VELTO_ERR_UNSUPPORTED},
      {adj.data(), 3, 1, -1, limits, 1, true, VELTO_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // Two slots hold one limit's value and the extra geodesic one.
    double out[2] = {-1.0, -1.0};
    EXPECT_EQ(velto_gof_distribution(c.nets, c.n, c.n_nets, c.kind, c.limits, c.n_limits,
                                     c.out ? out : nullptr),
              c.status);
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[1], -1.0);
  }
}
