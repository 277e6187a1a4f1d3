// Terms over a set of nodes (one mode of a two-mode network) and matching
// neighbours: statistics against plain counts, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "velto_model.h"
#include "velto_native.h"

namespace {

// Draws a random two-mode network, evaluates six terms over it in one call and compares each
// result with a count made by plain loops. The order of the terms fixes the order of the results,
// so out[i] belongs to terms[i]. Star and degree counts come from a loop over the first mode,
// matching pairs from a loop over the second mode as the shared neighbour. The second test uses
// the same four term kinds to check which status a refused model returns.
TEST(ModelNodeSets, StatisticsEqualPlainCounts) {
  const int n1 = 6, n2 = 5, n = n1 + n2;
  std::mt19937 gen(12);
  std::bernoulli_distribution tie(0.45);
  std::vector<uint8_t> net(size_t(n) * n, 0);
  // One draw fills both cells of a dyad, which keeps the matrix symmetric. Pairs within a mode are
  // never visited and stay 0.
  for (int i = 0; i < n1; ++i)
    for (int k = n1; k < n; ++k) net[size_t(i) * n + k] = net[size_t(k) * n + i] = tie(gen);
  // Attribute 0: the first mode; attribute 1: codes of the first mode (1 or 2), the others unique and negative.
  std::vector<double> attrs(2 * size_t(n), 0.0);
  for (int v = 0; v < n; ++v) {
    attrs[size_t(v)] = v < n1 ? 1.0 : 0.0;
    // Even nodes of the first mode get code 1 and odd ones code 2. The second mode gets -7 to -11,
    // so no two of its nodes match through a shared first-mode neighbour.
    attrs[size_t(n) + v] = v < n1 ? 1.0 + v % 2 : -1.0 - v;
  }
  const double decay = 0.7;
  std::vector<velto_model_term> terms = {{VELTO_TERM_SET_KSTAR, 0, 2, 0, 0.0},
                                         {VELTO_TERM_SET_DEGREE, 0, 0, 0, 0.0},
                                         {VELTO_TERM_SET_DEGREE, 0, 2, 0, 0.0},
                                         {VELTO_TERM_SET_GWDEGREE, 0, 0, 0, decay},
                                         {VELTO_TERM_NEIGHBOUR_MATCH, 1, -1, 0, 0.0},
                                         {VELTO_TERM_NEIGHBOUR_MATCH, 1, 2, 0, 0.0}};
  velto_model model{};
  model.n_nodes = n;
  model.n_terms = static_cast<int32_t>(terms.size());
  model.terms = terms.data();
  model.n_attrs = 2;
  model.attrs = attrs.data();
  std::vector<double> out(terms.size());
  ASSERT_EQ(velto_model_stats(&model, net.data(), out.data()), VELTO_OK);
  double stars = 0, zero = 0, two = 0, gw = 0, match = 0, match2 = 0;
  for (int i = 0; i < n1; ++i) {
    int d = 0;
    for (int k = n1; k < n; ++k) d += net[size_t(i) * n + k];
    stars += d * (d - 1) / 2.0;
    zero += d == 0;
    two += d == 2;
    // A node of degree 0 adds 0 and one of degree 1 adds exactly 1 in theory; each further tie
    // adds less than the one before.
    gw += std::exp(decay) * (1 - std::pow(1 - std::exp(-decay), d));
  }
  for (int k = n1; k < n; ++k)
    for (int i = 0; i < n1; ++i)
      for (int j = i + 1; j < n1; ++j)
        if (net[size_t(i) * n + k] && net[size_t(j) * n + k] && i % 2 == j % 2) {
          ++match;
          // Odd i means code 2, the value the last term asks for.
          match2 += i % 2 == 1;
        }
  EXPECT_EQ(out[0], stars);
  EXPECT_EQ(out[1], zero);
  EXPECT_EQ(out[2], two);
  EXPECT_NEAR(out[3], gw, 1e-9);
  EXPECT_EQ(out[4], match);
  EXPECT_EQ(out[5], match2);
}

TEST(ModelNodeSets, RefusesDirectedNetworksAndMissingAttributes) {
  std::vector<uint8_t> net(16, 0);
  std::vector<double> attrs(4, 1.0);
  for (int kind : {VELTO_TERM_SET_KSTAR, VELTO_TERM_SET_DEGREE, VELTO_TERM_SET_GWDEGREE,
                   VELTO_TERM_NEIGHBOUR_MATCH}) {
    // The model points at t, so changing t.attr below changes what the second call sees.
    velto_model_term t{kind, 0, kind == VELTO_TERM_SET_KSTAR ? 2 : 1, 0, 0.5};
    velto_model model{};
    model.n_nodes = 4;
    model.directed = 1;
    model.n_terms = 1;
    model.terms = &t;
    model.n_attrs = 1;
    model.attrs = attrs.data();
    double out = 0;
    EXPECT_EQ(velto_model_stats(&model, net.data(), &out), VELTO_ERR_UNSUPPORTED) << kind;
    model.directed = 0;
    t.attr = 1;  // no such attribute
    EXPECT_EQ(velto_model_stats(&model, net.data(), &out), VELTO_ERR_RANGE) << kind;
  }
}

}  // namespace
