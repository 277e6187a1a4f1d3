// ERGM term statistics against hand counts, closed forms and a naive oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// Builds a row-major n by n byte matrix in which entry i * n + j is the tie from i to j. With n =
// 3 and symmetric set, the edge {0, 1} sets bytes 1 and 3. Indices must lie in 0..n-1.
Net from_edges(int n, std::initializer_list<std::pair<int, int>> edges, bool symmetric) {
  Net adj(static_cast<size_t>(n) * n, 0);
  for (auto [i, j] : edges) {
    adj[i * n + j] = 1;
    if (symmetric) adj[j * n + i] = 1;
  }
  return adj;
}

// Returns one value per code, in the order of codes. The outputs start at -1 so that an entry left
// unwritten does not pass for a zero count. Without a status pointer the call is expected to
// succeed.
std::vector<double> stats(const Net& adj, int n, bool directed, std::vector<int32_t> codes,
                          std::vector<float> params = {}, const float* cov = nullptr,
                          int* status = nullptr) {
  if (params.empty()) params.assign(codes.size(), 0.0f);
  std::vector<double> out(codes.size(), -1.0);
  const int s = velto_ergm_stats(adj.data(), n, static_cast<int>(codes.size()), directed,
                                 codes.data(), params.data(), cov, out.data());
  if (status) *status = s;
  else EXPECT_EQ(s, VELTO_OK);
  return out;
}

// Shared-partner statistic by the definition, for the oracle check.
double naive_gw(const Net& adj, int n, double alpha, bool edgewise) {
  // At alpha = 0 this is 0, and since pow(0, 0) is 1, a pair then adds 0 without shared partners
  // and 1 with one or more.
  const double r = 1.0 - std::exp(-alpha);
  double sum = 0.0;
  for (int u = 0; u < n - 1; ++u)
    for (int v = u + 1; v < n; ++v) {
      int sp = 0;
      for (int m = 0; m < n; ++m) sp += adj[u * n + m] & adj[m * n + v];
      if (edgewise && !adj[u * n + v]) continue;
      sum += std::exp(alpha) * (1.0 - std::pow(r, sp));
    }
  return sum;
}

}  // namespace

TEST(ErgmStats, EmptyNetworkGivesZeroForEveryTerm) {
  const int n = 5;
  const float cov[5] = {1, 2, 3, 4, 5};
  // The covariates are nonzero, so zeros for codes 2 to 4 show that untied pairs add nothing.
  auto out = stats(Net(n * n, 0), n, false, {0, 1, 2, 3, 4, 5, 6}, {}, cov);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

TEST(ErgmStats, CompleteUndirectedGraphClosedForms) {
  const int n = 6;
  Net adj(n * n, 1);
  for (int i = 0; i < n; ++i) adj[i * n + i] = 0;
  const float alpha = 0.7f;
  auto out = stats(adj, n, false, {0, 1, 5, 6}, {0, 0, alpha, alpha});
  // Six nodes give 15 pairs, each tied and each with n - 2 = 4 shared partners, so the edgewise
  // and dyadwise sums share one closed form.
  const double pairs = n * (n - 1) / 2.0;
  // Widened from the float on purpose: 0.7f and 0.7 differ by more than the 1e-12 tolerance
  // allows.
  const double a = static_cast<double>(alpha);
  const double gw = std::exp(a) * pairs * (1.0 - std::pow(1.0 - std::exp(-a), n - 2));
  EXPECT_EQ(out[0], pairs);
  EXPECT_EQ(out[1], pairs);
  EXPECT_NEAR(out[2], gw, 1e-12);
  EXPECT_NEAR(out[3], gw, 1e-12);
}

TEST(ErgmStats, SharedPartnerTermsAtZeroDecay) {
  struct Case { const char* graph; Net adj; double gwesp, gwdsp; };
  const int n = 3;
  // In the triangle each of the three tied pairs shares one partner. In the path only the untied
  // pair 0-2 does, through node 1, so it counts dyadwise but not edgewise.
  const Case cases[] = {
      {"triangle", from_edges(n, {{0, 1}, {1, 2}, {0, 2}}, true), 3.0, 3.0},
      {"path", from_edges(n, {{0, 1}, {1, 2}}, true), 0.0, 1.0},
  };
  for (const Case& c : cases) {
    auto out = stats(c.adj, n, false, {5, 6});
    EXPECT_EQ(out[0], c.gwesp) << c.graph;
    EXPECT_EQ(out[1], c.gwdsp) << c.graph;
  }
}

TEST(ErgmStats, TiesAndMutualPairsByDirectedness) {
  const int n = 3;
  Net one = from_edges(n, {{0, 1}}, false);
  Net both = from_edges(n, {{0, 1}, {1, 0}}, false);
  // Directed statistics count matrix entries, so a tie in both directions is 2 ties and 1 mutual
  // pair; read as undirected, the same matrix holds 1 tie.
  EXPECT_EQ(stats(one, n, true, {0, 1}), (std::vector<double>{1, 0}));
  EXPECT_EQ(stats(both, n, true, {0, 1}), (std::vector<double>{2, 1}));
  EXPECT_EQ(stats(both, n, false, {0, 1}), (std::vector<double>{1, 1}));
}

TEST(ErgmStats, CovariateTerms) {
  const int n = 3;
  Net adj = from_edges(n, {{0, 1}, {1, 2}}, true);
  // The ties 0-1 and 1-2 give sums 2 + 5.5 = 7.5, one equal pair, and differences 0 + 3.5 = 3.5.
  const float cov[3] = {1.0f, 1.0f, 4.5f};
  // Undirected: each tie counted once.
  EXPECT_EQ(stats(adj, n, false, {2, 3, 4}, {}, cov), (std::vector<double>{7.5, 1, 3.5}));
  EXPECT_EQ(stats(adj, n, true, {2, 3, 4}, {}, cov), (std::vector<double>{15, 2, 7}));
  // Without a covariate every x is 0: all tied pairs match.
  EXPECT_EQ(stats(adj, n, false, {2, 3, 4}), (std::vector<double>{0, 2, 0}));
}

TEST(ErgmStats, SharedPartnerTermsMatchTheDefinitionOnRandomGraphs) {
  std::mt19937 rng(11);
  // Sizes 1 and 2 leave no room for a shared partner; 33 and 70 nodes exceed one 32-bit and one
  // 64-bit word per row.
  for (int n : {1, 2, 7, 33, 70}) {
    Net adj(static_cast<size_t>(n) * n, 0);
    std::bernoulli_distribution tie(0.2);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (tie(rng)) adj[i * n + j] = adj[j * n + i] = 1;
    const float alpha = 0.5f;
    auto out = stats(adj, n, false, {5, 6}, {alpha, alpha});
    EXPECT_DOUBLE_EQ(out[0], naive_gw(adj, n, alpha, true)) << n;
    EXPECT_DOUBLE_EQ(out[1], naive_gw(adj, n, alpha, false)) << n;
  }
}

TEST(ErgmStats, Statuses) {
  const int n = 2;
  Net adj(n * n, 0);
  int32_t code = 0;
  float param = 0;
  double out[9];
  EXPECT_EQ(velto_ergm_stats(nullptr, n, 1, 0, &code, &param, nullptr, out), VELTO_ERR_ARG);
  EXPECT_EQ(velto_ergm_stats(adj.data(), n, 1, 0, nullptr, &param, nullptr, out), VELTO_ERR_ARG);
  EXPECT_EQ(velto_ergm_stats(adj.data(), n, 1, 0, &code, &param, nullptr, nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_ergm_stats(adj.data(), n, 0, 0, &code, &param, nullptr, out), VELTO_ERR_RANGE);
  int32_t nine[9] = {};
  float nine_params[9] = {};
  EXPECT_EQ(velto_ergm_stats(adj.data(), n, 9, 0, nine, nine_params, nullptr, out), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_ergm_stats(adj.data(), 0, 1, 0, &code, &param, nullptr, out), VELTO_ERR_RANGE);
  // Codes 7 and 8 are refused here as well as the out-of-range ones, although the sampler accepts
  // them when starting statistics are supplied.
  for (int32_t bad : {-1, 7, 8, 9}) {
    EXPECT_EQ(velto_ergm_stats(adj.data(), n, 1, 0, &bad, &param, nullptr, out),
              VELTO_ERR_UNSUPPORTED) << bad;
  }
  for (int32_t gw : {5, 6}) {
    EXPECT_EQ(velto_ergm_stats(adj.data(), n, 1, 1, &gw, &param, nullptr, out),
              VELTO_ERR_UNSUPPORTED) << gw;
  }
}

// Codes are handled in order: the tie count for code 0 is stored before code 9 is refused. After
// an error the outputs may therefore be partly filled.
TEST(ErgmStats, UnsupportedCodeLeavesEarlierOutputsWritten) {
  const int n = 2;
  Net adj = from_edges(n, {{0, 1}}, true);
  int32_t codes[2] = {0, 9};
  float params[2] = {0, 0};
  double out[2] = {-1, -1};
  EXPECT_EQ(velto_ergm_stats(adj.data(), n, 2, 0, codes, params, nullptr, out),
            VELTO_ERR_UNSUPPORTED);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], -1.0);
}
