// Behaviour statistics against hand values and a full-scan oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// center is subtracted from the values, range divides the distance between two actors, and
// sim_mean is taken off per present alter. The defaults leave values uncentred and distances
// undivided.
struct Scale { double center = 0.0, range = 1.0, sim_mean = 0.0; };

std::vector<double> behavior(const std::vector<int32_t>& values, int n, const std::vector<int32_t>& codes,
                             const Net& adj, const std::vector<int32_t>* present, Scale s) {
  // The number of vectors follows from the length, so values must hold whole vectors of n, one
  // after another.
  const int n_vectors = static_cast<int>(values.size()) / n;
  // The result has one row per vector and one column per code. It starts at -1, so a slot left
  // unwritten shows up in tests that expect 0.
  std::vector<double> out(codes.size() * n_vectors, -1.0);
  EXPECT_EQ(velto_behavior_stats(values.data(), n, n_vectors, static_cast<int>(codes.size()),
                                 codes.data(), adj.data(), present ? present->data() : nullptr,
                                 s.center, s.range, s.sim_mean, out.data()),
            VELTO_OK);
  return out;
}

// Every statistic by its definition, scanning full rows.
double naive(int code, const std::vector<double>& z, const Net& x, const std::vector<int>& P, Scale s) {
  // z must already be centred, with 0 for an absent actor, and P must say who is present. The sum
  // is not scaled by n.
  const int n = static_cast<int>(z.size());
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    // d counts every tie of the row, p only those to present alters. Codes 3 and 4 use p, while
    // code 2 divides by d.
    double d = 0, p = 0, alters = 0, similar = 0;
    for (int j = 0; j < n; ++j) {
      if (!x[i * n + j]) continue;
      d += 1;
      alters += z[j];
      if (P[j]) { p += 1; similar += 1.0 - std::fabs(z[i] - z[j]) / s.range; }
    }
    // This equals the sum of (similarity - sim_mean) over the present alters, so it is 0 when
    // there are none.
    const double a = similar - p * s.sim_mean;
    switch (code) {
      case 0: sum += z[i]; break;
      case 1: sum += z[i] * z[i]; break;
      case 2: if (d > 0) sum += z[i] * alters / d; break;
      // The test on p avoids 0 / 0 for an actor whose alters are all absent; such an actor adds
      // nothing.
      case 3: if (P[i] && p > 0) sum += a / p; break;
      case 4: if (P[i]) sum += a; break;
      default: break;
    }
  }
  return sum;
}

}  // namespace

// 0 -> 1, 0 -> 2, 1 -> 0, 2 -> 1; actor 2 absent.
TEST(BehaviorStats, HandValuesWithAnAbsentActor) {
  const int n = 3;
  Net adj(9, 0);
  adj[0 * 3 + 1] = adj[0 * 3 + 2] = adj[1 * 3 + 0] = adj[2 * 3 + 1] = 1;
  const std::vector<int32_t> present = {1, 1, 0};
  const Scale s{1.0, 4.0, 0.25};
  // z = (2 - 1, 4 - 1, 0) = (1, 3, 0).
  const auto out = behavior({2, 4, 7}, n, {0, 1, 2, 3, 4, 5, -1}, adj, &present, s);
  // Actors 0 and 1 have z = 1 and 3, two apart on a range of 4, so each gives 0.5 - 0.25 = 0.25.
  // Actor 2 has a tie to actor 1 but is absent, so codes 3 and 4 skip it.
  const double a0 = (1.0 - 2.0 / 4.0) - 0.25;  // alter 1 present, alter 2 absent
  const double a1 = (1.0 - 2.0 / 4.0) - 0.25;
  // Code 2: actor 0 has d = 2 (the absent alter counts): 1 * (3 + 0) / 2;
  // actor 1: 3 * 1 / 1; actor 2 (z = 0) adds 0.
  const std::vector<double> expected = {4.0, 10.0, 1.5 + 3.0, a0 / 1 + a1 / 1, a0 + a1, 0.0, 0.0};
  // Codes 5 and -1 give 0 with an OK status. Exact equality works because the sums, such as 4.5
  // and 0.5, are exact in binary.
  EXPECT_EQ(out, expected);
}

TEST(BehaviorStats, NoTiesAndActorsWithOnlyAbsentAlters) {
  const int n = 3;
  // A null present counts all three actors: 1 + 2 + 5 = 8 and 1 + 4 + 25 = 30. Without ties the
  // other three codes must be 0, not NaN.
  const auto empty = behavior({1, 2, 5}, n, {0, 1, 2, 3, 4}, Net(9, 0), nullptr, Scale{});
  EXPECT_EQ(empty, (std::vector<double>{8, 30, 0, 0, 0}));
  Net adj(9, 0);
  adj[0 * 3 + 2] = 1;  // actor 0's only alter is absent
  const std::vector<int32_t> present = {1, 1, 0};
  const auto out = behavior({1, 2, 5}, n, {3, 4}, adj, &present, Scale{0.0, 2.0, 0.5});
  EXPECT_EQ(out, (std::vector<double>{0, 0}));
}

TEST(BehaviorStats, MatchesFullScanOracle) {
  std::mt19937 rng(5);
  const int n = 70, n_vectors = 4;
  std::bernoulli_distribution tie(0.15), here(0.8);
  std::uniform_int_distribution<int> value(-3, 6);
  Net adj(n * n);
  // The diagonal is drawn too, so self-ties occur and the oracle counts them like other ties.
  for (auto& b : adj) b = tie(rng);
  std::vector<int32_t> present(n), values(n * n_vectors);
  for (auto& p : present) p = here(rng) ? 3 : 0;  // any non-zero value is present
  for (auto& v : values) v = value(rng);
  // The codes are out of order and 3 comes twice, so a column must follow the position in this
  // list and not the code's value.
  const std::vector<int32_t> codes = {4, 3, 2, 1, 0, 3};
  const Scale s{1.37, 9.0, 0.61};
  const auto out = behavior(values, n, codes, adj, &present, s);
  std::vector<int> P(present.begin(), present.end());
  for (auto& p : P) p = p != 0;
  for (int v = 0; v < n_vectors; ++v) {
    std::vector<double> z(n);
    // An absent actor gets 0 after centring, not 0 - 1.37, and so adds nothing to a sum of alters.
    for (int i = 0; i < n; ++i) z[i] = P[i] ? values[v * n + i] - s.center : 0.0;
    for (size_t k = 0; k < codes.size(); ++k)
      EXPECT_EQ(out[v * codes.size() + k], naive(codes[k], z, adj, P, s)) << v << " " << codes[k];
  }
}

TEST(BehaviorStats, StatusOneForNullPointersAndBadSizes) {
  const std::vector<int32_t> values(4, 1), codes = {0};
  const Net adj(4, 0);
  struct Case { bool values, codes, adj, out; int n, n_vectors, n_stats; };
  // Each case spoils one argument. The buffers hold just 2 actors, so n = 8193 must be refused
  // before they are read.
  const Case cases[] = {
      {false, true, true, true, 2, 1, 1}, {true, false, true, true, 2, 1, 1},
      {true, true, false, true, 2, 1, 1}, {true, true, true, false, 2, 1, 1},
      {true, true, true, true, 0, 1, 1},  {true, true, true, true, 8193, 1, 1},
      {true, true, true, true, 2, 0, 1},  {true, true, true, true, 2, 1, 0},
  };
  for (const Case& c : cases) {
    double out = -1.0;
    EXPECT_EQ(velto_behavior_stats(c.values ? values.data() : nullptr, c.n, c.n_vectors, c.n_stats,
                                   c.codes ? codes.data() : nullptr, c.adj ? adj.data() : nullptr,
                                   nullptr, 0.0, 1.0, 0.0, c.out ? &out : nullptr),
              VELTO_ERR_ARG);
    EXPECT_EQ(out, -1.0);
  }
}
