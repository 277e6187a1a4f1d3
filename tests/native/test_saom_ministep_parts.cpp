// The parts of the SAOM ministep that were made faster and must give what
// the plain computation gives: the coarse screening of the Gumbel choice
// (the same choice as the plain rule, near ties included), the four-way
// cache of exponentials, the pass words made 16 counters at a time, and the
// pair counts' tie walks on rows longer than one 64-bit word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/philox.hpp"
#include "effects/network_effects.hpp"
#include "saom/gumbel_choice.hpp"
#include "saom/ministep_state.hpp"

namespace {

// w[j] = exp(util[j] - mu) for allowed j (mu their largest util), as the
// kernels make them; returns the plain rule's and the fast choice.
struct Choice {
  int plain, fast;
};

Choice both_choices(int ego, const std::vector<double>& util, const std::vector<uint8_t>& allowed,
                    const std::vector<double>& u) {
  const int n = static_cast<int>(util.size());
  double mu = -1e30;
  for (int j = 0; j < n; ++j)
    if (allowed[j] && util[j] > mu) mu = util[j];
  std::vector<double> w(n), ratio(n);
  for (int j = 0; j < n; ++j) w[j] = allowed[j] ? std::exp(util[j] - mu) : 0.0;
  return {velto::gumbel_choice_plain(n, ego, util.data(), allowed.data(), u.data()),
          velto::gumbel_choice(n, ego, util.data(), allowed.data(), u.data(), w.data(), mu,
                               ratio.data())};
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The screening logarithm's error stays below its stated bound on a fine
// grid of every mantissa range it reduces to, at the ends of the uniforms'
// range and for the exponential variates' range.
TEST(GumbelScreening, LogarithmKeepsItsErrorBound) {
  double worst = 0.0;
  auto check = [&](double x) {
    const double exact = std::log(x);
    if (exact == 0.0) return;
    worst = std::max(worst, std::fabs(velto::screening_log(x) - exact) / std::fabs(exact));
  };
  const double low = std::sqrt(0.5), high = std::sqrt(2.0);
  for (int k = 0; k <= 400000; ++k) {
    const double m = low + (high - low) * k / 400000.0;
    check(m);
    check(m * 0.5);
    check(m * 0x1p-20);
  }
  for (uint32_t w = 0; w < 4096; ++w) {
    check(velto::uniform_open01(w));
    check(velto::uniform_open01(0xFFFFFFFFu - w));
    check(-std::log(velto::uniform_open01(w)));
    check(-std::log(velto::uniform_open01(0xFFFFFFFFu - w)));
  }
  EXPECT_LT(worst, velto::kScreeningLogError);
  EXPECT_GT(worst, velto::kScreeningLogError / 10);  // the bound is not loose by orders
}

// Two alternatives whose perturbed values differ by a relative step from
// below the doubles' resolution to well above the screening margin, made by
// their utilities or by their variates (the same or another), among others
// far below or close by:
// the fast choice is the plain rule's every time, the smaller index winning
// exact ties.
TEST(GumbelScreening, NearTiesAroundTheMarginChooseAsThePlainRule) {
  std::mt19937_64 rng(71);
  std::uniform_real_distribution<double> unit(1e-6, 1.0 - 1e-6);
  const double steps[] = {0.0,  1e-17, 1e-15, 1e-12, 1e-9, 1e-7, 3e-6, 1e-5, 2e-5,
                          4e-5, 4.1e-5, 5e-5, 8e-5, 1e-4, 1e-3, 1e-2};
  int cases = 0, first_wins = 0, second_wins = 0;
  for (double step : steps)
    for (int sign : {-1, 1})
      for (int trial = 0; trial < 300; ++trial) {
        const int n = 5 + trial % 60;
        const int ego = trial % n;
        std::vector<double> util(n), u(n);
        std::vector<uint8_t> allowed(n, 1);
        for (int j = 0; j < n; ++j) {
          util[j] = -3.0 + 0.25 * static_cast<double>(rng() % 9);
          u[j] = trial % 3 == 0 ? unit(rng) : 0.999 + 0.001 * unit(rng);  // others close by
        }
        util[ego] = 0.0;
        const int a = static_cast<int>(rng() % n), b = (a + 1 + static_cast<int>(rng() % (n - 1))) % n;
        // a and b lead: utilities 6 above the rest, variates near 1.
        u[a] = 0.9 + 0.0999 * unit(rng);
        util[a] = util[b] = 5.0;
        const double ea = -std::log(u[a]);
        if (trial % 3 == 0) {  // by the variate: -ln u_b = -ln u_a (1 + step)
          u[b] = std::exp(-ea * (1.0 + sign * step));
        } else if (trial % 3 == 1) {  // by the utility, with the same variate
          u[b] = u[a];
          util[b] = 5.0 + sign * step * 5.0;
        } else {  // by the utility, with another variate (the screening errs differently)
          u[b] = 0.5 + 0.4999 * unit(rng);
          util[b] = 5.0 + std::log(-std::log(u[b])) - std::log(ea) + sign * step;
        }
        const Choice c = both_choices(ego, util, allowed, u);
        ASSERT_EQ(c.fast, c.plain) << "step " << step << " sign " << sign << " trial " << trial;
        first_wins += c.plain == std::min(a, b);
        second_wins += c.plain == std::max(a, b);
        ++cases;
      }
  EXPECT_EQ(cases, 16 * 2 * 300);
  EXPECT_GT(first_wins, 1000);  // both sides of each near tie are taken
  EXPECT_GT(second_wins, 1000);
}

// Ministep-like draws from the generator itself (the uniforms of the stream,
// utilities that are sums of float parameters times small counts, some
// alternatives disallowed, large |mu|): over 100,000 choices the fast choice
// is the plain rule's, and it needed the plain formula only rarely.
TEST(GumbelScreening, SeededMinistepsChooseAsThePlainRule) {
  const velto::PhiloxKey key = velto::philox_key(20241215);
  std::mt19937 rng(73);
  const double theta[] = {static_cast<double>(-2.0f), static_cast<double>(1.5f),
                          static_cast<double>(0.3f), static_cast<double>(-0.2f)};
  std::vector<double> u(64);
  int disagreements = 0;
  for (int step = 0; step < 100000; ++step) {
    const int n = 20 + step % 45;
    const int ego = static_cast<int>(rng() % n);
    velto::uniform_batch(static_cast<uint32_t>(step), 9, 1, key, n, u.data());
    std::vector<double> util(n), us(u.begin(), u.begin() + n);
    std::vector<uint8_t> allowed(n, 1);
    const double shift = step % 7 == 0 ? 1e6 : 0.0;
    for (int j = 0; j < n; ++j) {
      double value = shift;
      for (double t : theta) value += t * static_cast<double>(rng() % 4);
      util[j] = value;
      if (step % 5 == 0 && rng() % 6 == 0) allowed[j] = 0;
    }
    util[ego] = shift;
    allowed[ego] = 1;
    const Choice c = both_choices(ego, util, allowed, us);
    disagreements += c.fast != c.plain;
  }
  EXPECT_EQ(disagreements, 0);
}

// Every weight from the cache is bit for bit std::exp(util - mu), over a
// stream of arguments that recur, collide and are evicted (far more distinct
// arguments than slots), with disallowed alternatives, zeros of both signs,
// infinities and NaN, with few and with many alternatives.
TEST(ExpCache, WeightsEqualTheLibraryExponential) {
  for (int n : {53, 301}) {  // looked up one by one, and four at a time by gathers
  velto::ExpCache cache;
  std::mt19937_64 rng(79);
  std::vector<double> util(n), weight(n);
  std::vector<uint8_t> allowed(n);
  const double specials[] = {0.0, -0.0, -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), -800.0, 700.0};
  for (int step = 0; step < 4000; ++step) {
    const double mu = step % 3 == 0 ? 0.0 : 0.5 * static_cast<double>(rng() % 7);
    const int pool = step % 2 == 0 ? 40 : 20000;  // recurring few, or many distinct
    for (int j = 0; j < n; ++j) {
      util[j] = -0.37 * static_cast<double>(rng() % pool);
      if (rng() % 50 == 0) util[j] = specials[rng() % 6];
      allowed[j] = rng() % 8 != 0;
    }
    cache.weights(util.data(), allowed.data(), n, mu, weight.data());
    for (int j = 0; j < n; ++j) {
      const double want = allowed[j] ? std::exp(util[j] - mu) : 0.0;
      ASSERT_TRUE(same_bits(weight[j], want) || (std::isnan(want) && std::isnan(weight[j])))
          << n << " " << step << " " << j << " " << util[j];
    }
  }
  }
}

// The pass words of 16 counters equal the generator's blocks, also where
// the first counter word wraps around.
TEST(PassWords, EqualTheGeneratorsBlocks) {
  for (uint64_t seed : {1ull, 0xFFFFFFFFFFFFFFFFull}) {
    const velto::PhiloxKey key = velto::philox_key(seed);
    for (uint32_t c0 : {0u, 17u, 0xFFFFFFF8u}) {
      uint32_t words[4 * velto::kPassWordLanes];
      velto::pass_words(c0, 123, key, words);
      for (uint32_t k = 0; k < velto::kPassWordLanes; ++k) {
        const velto::PhiloxBlock b = velto::philox4x32_10({c0 + k, 123u, 0u, 0u}, key);
        for (uint32_t q = 0; q < 4; ++q) ASSERT_EQ(words[q * velto::kPassWordLanes + k], b[q]);
      }
    }
  }
}

// The ties of a row are visited in increasing order whatever its length
// (several 64-bit words and a remainder), as the bytes say.
TEST(TieWalk, VisitsEveryTieInOrder) {
  std::mt19937 rng(83);
  for (int n : {0, 1, 7, 8, 63, 64, 65, 127, 130, 200}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint8_t> row(n);
      for (auto& b : row) b = rng() % (1 + trial % 4) == 0;
      std::vector<int> want, got;
      for (int k = 0; k < n; ++k)
        if (row[k]) want.push_back(k);
      velto::for_each_tie(row.data(), n, [&](int k) { got.push_back(k); });
      ASSERT_EQ(got, want) << n;
    }
  }
}

// The pair counts kept through toggles equal ego's tables counted afresh,
// for every ego after every toggle: directed and undirected (where a tie is
// two toggles), on rows of one 64-bit word of ties and wider ones.
TEST(PairCounts, KeptCountsEqualEgoTablesAfterEveryToggle) {
  using velto::EgoColumns;
  struct Case {
    int n;
    bool undirected;
    double density;
    int steps;
    unsigned seed;
  };
  const Case cases[] = {{23, false, 0.2, 60, 59},  {23, true, 0.2, 60, 53},
                        {64, false, 0.15, 12, 153}, {70, false, 0.15, 12, 159},
                        {131, false, 0.15, 12, 220}, {70, true, 0.15, 12, 161}};
  for (const Case& c : cases) {
    const int n = c.n;
    std::mt19937 rng(c.seed);
    std::bernoulli_distribution tie(c.density);
    std::vector<uint8_t> x(static_cast<size_t>(n) * n), xt(x.size());
    for (int i = 0; i < n; ++i)
      for (int j = c.undirected ? i + 1 : 0; j < n; ++j)
        if (i != j && tie(rng)) x[i * n + j] = 1, x[j * n + i] |= c.undirected;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) xt[j * n + i] = x[i * n + j];
    std::vector<int32_t> indeg(n), outdeg(n);
    const uint32_t all = velto::PairCounts::kKept;
    velto::PairCounts counts;
    counts.build(all, x.data(), xt.data(), n);
    velto::EgoTables fresh(n);
    std::uniform_int_distribution<int> actor(0, n - 1);
    for (int step = 0; step < c.steps; ++step) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " undirected " << c.undirected
                                        << " step " << step);
      const int i = actor(rng), k = actor(rng);
      if (i == k) continue;
      const int32_t back = 1 - 2 * x[k * n + i];
      counts.toggled(x.data(), xt.data(), i, k, 1 - 2 * x[i * n + k]);
      velto::toggle_tie(x.data(), xt.data(), indeg.data(), outdeg.data(), n, i, k, c.undirected);
      if (c.undirected) counts.toggled(x.data(), xt.data(), k, i, back);
      for (int ego = 0; ego < n; ++ego) {
        fresh.fill(all, x.data(), xt.data(), n, ego);
        EgoColumns want, got;
        fresh.attach(want);
        counts.attach(got, ego);
        for (int j = 0; j < n; ++j) {
          ASSERT_EQ(got.forward[j], want.forward[j]) << "ego " << ego << " j " << j;
          ASSERT_EQ(got.backward[j], want.backward[j]) << "ego " << ego << " j " << j;
          ASSERT_EQ(got.shared_out[j], want.shared_out[j]) << "ego " << ego << " j " << j;
          ASSERT_EQ(got.shared_in[j], want.shared_in[j]) << "ego " << ego << " j " << j;
        }
      }
    }
  }
}
