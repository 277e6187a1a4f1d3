// Change contributions of the actor-oriented effects: against the change of
// the network statistics a toggle causes, against naive counts of ego's own
// part of a statistic, and at the thresholds of each formula.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "effects/behavior_effects.hpp"
#include "effects/network_effects.hpp"
#include "velto_native.h"

namespace {

using namespace velto;

// A directed network with the per-ego quantities the caller of
// network_effect_change supplies.
struct Network {
  int n;
  std::vector<uint8_t> x;

  int at(int a, int b) const { return x[static_cast<size_t>(a) * n + b]; }
  // Flips one direction only; a symmetric network needs a second call with the arguments swapped.
  void toggle(int a, int b) { x[static_cast<size_t>(a) * n + b] ^= 1; }
  // Degrees are recounted from x at each call, so they are right after a toggle without any update
  // step.
  std::vector<int32_t> indeg() const {
    std::vector<int32_t> d(n, 0);
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) d[b] += at(a, b);
    return d;
  }
  std::vector<int32_t> outdeg() const {
    std::vector<int32_t> d(n, 0);
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) d[a] += at(a, b);
    return d;
  }
  // h also runs over a and b, which adds nothing as long as the diagonal of x is zero. For a == b
  // the result equals reciprocated(a).
  int two_paths(int a, int b) const {
    int c = 0;
    for (int h = 0; h < n; ++h) c += at(a, h) * at(h, b);
    return c;
  }
  int reciprocated(int a) const {
    int c = 0;
    for (int k = 0; k < n; ++k) c += at(a, k) * at(k, a);
    return c;
  }
};

Network from_ties(int n, std::initializer_list<std::pair<int, int>> ties) {
  Network net{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0)};
  for (auto [a, b] : ties) net.x[static_cast<size_t>(a) * n + b] = 1;
  return net;
}

// With symmetric set, b starts at a + 1, so each pair is drawn once and then mirrored. Otherwise
// both directions are drawn independently. The diagonal is skipped before a draw is made.
Network random_network(std::mt19937& rng, int n, double density, bool symmetric) {
  Network net{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0)};
  std::bernoulli_distribution tie(density);
  for (int a = 0; a < n; ++a)
    for (int b = symmetric ? a + 1 : 0; b < n; ++b) {
      if (a == b || !tie(rng)) continue;
      net.x[static_cast<size_t>(a) * n + b] = 1;
      if (symmetric) net.x[static_cast<size_t>(b) * n + a] = 1;
    }
  return net;
}

// Effect settings shared by the contribution and the statistic. Values are
// binary fractions, so sums of them are exact.
struct Setting {
  // contribution() reads the entries of both i and j, so this must hold n values even for effects
  // that ignore covariates.
  std::vector<double> cov;    // n actor values
  double p1 = 0, p2 = 0;
  // Indexed by a partner count, with the weight of count c at table[c].
  std::vector<double> table;  // n + 1 weights
};

Setting random_setting(std::mt19937& rng, int n) {
  const double values[] = {0.0, 0.5, 1.0, 2.5, -1.0};
  // Five possible covariate values make equal pairs common, so the equality branches of the
  // covariate effects are reached. Table weights run from -2 to 2 in steps of 1/8, p1 from 0.25 to
  // 1.25 and p2 from 0 to 0.5; a draw of 3 gives p1 = 3 / 4 + 0.25 = 1.
  std::uniform_int_distribution<int> pick(0, 4), eighths(-16, 16), small(0, 4);
  Setting s;
  for (int k = 0; k < n; ++k) s.cov.push_back(values[pick(rng)]);
  for (int c = 0; c <= n; ++c) s.table.push_back(eighths(rng) / 8.0);
  s.p1 = small(rng) / 4.0 + 0.25;
  s.p2 = small(rng) / 8.0;
  return s;
}

// Gathers the degrees, the two-path counts from i and the reciprocated degree from the network as
// it stands, so it must be called before the toggle it describes. A p1_override of NaN means that
// the p1 of the setting is used.
double contribution(int32_t code, const Network& net, const Setting& st, int i, int j,
                    double p1_override = NAN) {
  const std::vector<int32_t> in = net.indeg(), out = net.outdeg();
  std::vector<int32_t> tp(net.n);
  for (int k = 0; k < net.n; ++k) tp[k] = net.two_paths(i, k);
  // +1 when the tie i->j is absent and would be created, -1 when it is present and would be
  // dissolved.
  const double s = 1.0 - 2.0 * net.at(i, j);
  const double p1 = std::isnan(p1_override) ? st.p1 : p1_override;
  // The dyadic covariate value is fixed at 0.0 here, so effects that read it are tested by calling
  // network_effect_change directly.
  return network_effect_change(code, net.x.data(), net.n, in.data(), out.data(),
                               net.reciprocated(i), tp.data(), st.cov[i], st.cov[j], 0.0, p1,
                               st.p2, i, j, s, st.table.data());
}

// All statistics of codes 0..32, each with the setting's covariate, params
// and table.
std::vector<double> all_statistics(const Network& net, const Setting& st, int undirected = 0) {
  // Effect e is given code e, so the result can be indexed by code. This relies on the codes being
  // exactly 0 to 32, which a test below checks.
  const int k = 33, n = net.n;
  std::vector<int32_t> codes(k);
  std::vector<double> p1(k, st.p1), p2(k, st.p2), cov, table;
  for (int e = 0; e < k; ++e) {
    codes[e] = e;
    // Each effect gets its own block: the covariates of effect e start at e * n and its table at e
    // * (n + 1).
    cov.insert(cov.end(), st.cov.begin(), st.cov.end());
    table.insert(table.end(), st.table.begin(), st.table.end());
  }
  std::vector<double> out(k, -1.0);
  EXPECT_EQ(velto_network_stats(net.x.data(), n, k, codes.data(), p1.data(), p2.data(),
                                cov.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                table.data(), undirected, out.data()),
            VELTO_OK);
  return out;
}

struct FullChange {
  int32_t code;
  // For reciprocity, adding 0->1 to an existing 1->0 takes the statistic from 0 to 2 while the
  // contribution is 1, hence a factor of 2.
  double factor;  // statistic change / contribution
};

// Codes whose contribution is the whole change of their statistic.
const FullChange full_change_codes[] = {
    {outdegree, 1},
    {reciprocity, 2},  // a reciprocated pair counts twice in the statistic
    {three_cycles, 1},
    {covariate_ego, 1},
    {covariate_alter, 1},
    {covariate_similarity, 1},
    {covariate_same, 1},
    {outdegree_activity, 1},
    {outdegree_activity_sqrt, 1},
    {outdegree_truncated, 1},
    {covariate_higher, 1},
    {covariate_ego_x_alter, 1},
    {covariate_sum, 1},
    {gw_out_dyadwise_partners, 2},  // the statistic holds both pairs (i, k) and (k, i)
    {covariate_alter_at_least, 1},
};

// Codes left out of the whole-change property, each with its reason.
struct LeftOut {
  int32_t code;
  const char* reason;
};
const LeftOut left_out_codes[] = {
    {transitive_triplets, "ego's part only: triplets h->i->j closed by h->j are not counted"},
    {indegree_popularity, "ego's part only: the other ties to j gain weight too"},
    {transitive_ties, "ego's part only: ties h->j closed by the new path h->i->j are not counted"},
    {transitive_reciprocated_triplets, "ego's part only, as for transitive_triplets"},
    {indegree_popularity_sqrt, "ego's part only: the other ties to j change weight too"},
    {outdegree_popularity, "ego's part only: the statistic also weighs ties into i by i's outdegree"},
    {outdegree_popularity_sqrt, "ego's part only, as for outdegree_popularity"},
    {indegree_activity, "ego's part only: j's activity term changes with its indegree"},
    {indegree_activity_sqrt, "ego's part only, as for indegree_activity"},
    {reciprocated_degree_activity, "ego's part only: j's reciprocated degree changes too"},
    {gw_forward_dyadwise_partners, "ego's part only: pairs (h, j) with h->i change too"},
    {dyadic_covariate, "its statistic is computed by the period simulation, not here"},
    {triangles, "an undirected effect: checked with symmetric toggles in its own test"},
    {gw_forward_shared_partners, "the toggled tie's own weight only; counts of other ties move"},
    {gw_out_shared_partners, "the toggled tie's own weight only; counts of other ties move"},
    {gw_in_shared_partners, "the toggled tie's own weight only; counts of other ties move"},
    {gw_backward_shared_partners, "the toggled tie's own weight only; counts of other ties move"},
    {interaction, "evaluated by the caller from its components; here 0 like its statistic"},
};

TEST(SaomEffects, EveryCodeIsInTheChangePropertyOrHasAReasonToBeLeftOut) {
  std::set<int32_t> seen;
  // insert(...).second is false for a code already present, so a code listed twice, or in both
  // lists, fails here.
  for (const FullChange& f : full_change_codes) EXPECT_TRUE(seen.insert(f.code).second) << f.code;
  for (const LeftOut& l : left_out_codes) EXPECT_TRUE(seen.insert(l.code).second) << l.code;
  // 33 distinct integers with smallest 0 and largest 32 can only be the full range, so no code is
  // missing.
  EXPECT_EQ(seen.size(), 33u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 32);
}

TEST(SaomEffects, ToggleChangesTheStatisticByTheContribution) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    // Sizes cycle through 3 to 9 and densities through 0.15 to 0.65, so sparse and dense networks
    // both occur.
    const int n = 3 + trial % 7;
    Network net = random_network(rng, n, 0.15 + 0.1 * (trial % 6), false);
    const Setting st = random_setting(rng, n);
    std::uniform_int_distribution<int> actor(0, n - 1);
    const int i = actor(rng);
    int j = actor(rng);
    // Moves to the next actor, wrapping around at the end: i = j = n - 1 gives j = 0. A toggle on
    // the diagonal would break the zero diagonal that the counts rely on.
    if (j == i) j = (i + 1) % n;
    // The contributions and the first statistics are both taken before the toggle, because the
    // sign and all the counts depend on whether the tie is there.
    std::vector<double> v;
    for (const FullChange& f : full_change_codes) v.push_back(contribution(f.code, net, st, i, j));
    const std::vector<double> before = all_statistics(net, st);
    net.toggle(i, j);
    const std::vector<double> after = all_statistics(net, st);
    for (size_t e = 0; e < v.size(); ++e) {
      const int32_t code = full_change_codes[e].code;
      const double expected = full_change_codes[e].factor * v[e];
      if (code == outdegree_activity_sqrt)  // pow(d, 1.5) against d * sqrt(d)
        EXPECT_NEAR(after[code] - before[code], expected, 1e-9) << "code " << code;
      else
        EXPECT_EQ(after[code] - before[code], expected) << "code " << code << " trial " << trial;
    }
  }
}

TEST(SaomEffects, SymmetricToggleChangesUndirectedStatisticsByTheContribution) {
  std::mt19937 rng(8);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 3 + trial % 6;
    Network net = random_network(rng, n, 0.2 + 0.1 * (trial % 5), true);
    const Setting st = random_setting(rng, n);
    std::uniform_int_distribution<int> actor(0, n - 1);
    const int i = actor(rng);
    int j = actor(rng);
    if (j == i) j = (i + 1) % n;
    const double tri = contribution(triangles, net, st, i, j);
    const double ties = contribution(outdegree, net, st, i, j);
    const std::vector<double> before = all_statistics(net, st, 1);
    // Both directions must flip before the second count, or the network would no longer be
    // symmetric. The undirected statistics then change by a single contribution, not by two.
    net.toggle(i, j);
    net.toggle(j, i);
    const std::vector<double> after = all_statistics(net, st, 1);
    EXPECT_EQ(after[triangles] - before[triangles], tri) << trial;
    EXPECT_EQ(after[outdegree] - before[outdegree], ties) << trial;
  }
}

// Ego's own part of a statistic, counted naively; summed over all egos it is
// the statistic (checked below).
double ego_part(int32_t code, const Network& net, const Setting& st, int i) {
  const std::vector<int32_t> in = net.indeg(), out = net.outdeg();
  double sum = 0.0;
  for (int j = 0; j < net.n; ++j) {
    switch (code) {
      case transitive_triplets: sum += net.at(i, j) * net.two_paths(i, j); break;
      case indegree_popularity: sum += net.at(i, j) * in[j]; break;
      case transitive_ties: sum += net.at(i, j) && net.two_paths(i, j) > 0; break;
      case transitive_reciprocated_triplets:
        sum += net.at(i, j) * net.at(j, i) * net.two_paths(i, j); break;
      case indegree_popularity_sqrt: sum += net.at(i, j) * std::sqrt(in[j]); break;
      case outdegree_popularity: sum += net.at(i, j) * out[j]; break;
      case outdegree_popularity_sqrt: sum += net.at(i, j) * std::sqrt(out[j]); break;
      case gw_forward_dyadwise_partners:
        // The pair (i, i) is left out, since two_paths(i, i) is the number of reciprocated ties of
        // i and not a partner count. Pairs without a two-path still add table[0].
        if (j != i) sum += st.table[net.two_paths(i, j)];
        break;
      default: break;
    }
  }
  // These three products depend on i alone, so they are returned here rather than summed over j,
  // where they would be counted n times.
  switch (code) {
    case indegree_activity: return out[i] * in[i];
    case indegree_activity_sqrt: return out[i] * std::sqrt(in[i]);
    case reciprocated_degree_activity: return out[i] * net.reciprocated(i);
    default: return sum;
  }
}

TEST(SaomEffects, EgoPartCodesChangeEgosOwnPartOfTheStatistic) {
  const int32_t codes[] = {transitive_triplets, indegree_popularity, transitive_ties,
                           transitive_reciprocated_triplets, indegree_popularity_sqrt,
                           outdegree_popularity, outdegree_popularity_sqrt, indegree_activity,
                           indegree_activity_sqrt, reciprocated_degree_activity,
                           gw_forward_dyadwise_partners};
  std::mt19937 rng(13);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 3 + trial % 7;
    Network net = random_network(rng, n, 0.2 + 0.1 * (trial % 5), false);
    Setting st = random_setting(rng, n);
    st.p1 = 1.0;  // codes 8, 9, 14, 15 use the plain degrees
    const std::vector<double> stats = all_statistics(net, st);
    for (int32_t code : codes) {
      double total = 0.0;
      for (int a = 0; a < n; ++a) total += ego_part(code, net, st, a);
      EXPECT_NEAR(total, stats[code], 1e-9) << "code " << code;
    }
    std::uniform_int_distribution<int> actor(0, n - 1);
    const int i = actor(rng);
    int j = actor(rng);
    if (j == i) j = (i + 1) % n;
    for (int32_t code : codes) {
      const double v = contribution(code, net, st, i, j);
      const double before = ego_part(code, net, st, i);
      // The toggle goes to a copy so that the next code in the loop starts from the same network.
      Network toggled = net;
      toggled.toggle(i, j);
      // For example, creating i->j when j has indegree 2 adds a tie to an alter whose indegree is
      // now 3, so the indegree_popularity part of ego rises by 3. The tolerance is for the square
      // root codes.
      EXPECT_NEAR(ego_part(code, toggled, st, i) - before, v, 1e-9)
          << "code " << code << " trial " << trial;
    }
  }
}

TEST(SaomEffects, SharedPartnerWeightsReadTheirOwnCount) {
  // Ties 0->1, 0->2, 2->1, 3->0, 3->1, 1->0, 1->2. Pair (0, 1): forward
  // two-paths 1 (via 2), shared out-partners 1 (2), shared in-partners 1 (3),
  // backward two-paths 1->k->0 none.
  Network net = from_ties(4, {{0, 1}, {0, 2}, {2, 1}, {3, 0}, {3, 1}, {1, 0}, {1, 2}});
  Setting st;
  st.cov.assign(4, 0.0);
  // The weights all differ, so a result shows which count was looked up: 0.5 means 0 partners, 2
  // means 1 and 8 means 2.
  st.table = {0.5, 2.0, 8.0, 32.0, 128.0};
  // Dissolving 0->1 (s = -1).
  EXPECT_EQ(contribution(gw_forward_shared_partners, net, st, 0, 1), -2.0);
  EXPECT_EQ(contribution(gw_out_shared_partners, net, st, 0, 1), -2.0);
  EXPECT_EQ(contribution(gw_in_shared_partners, net, st, 0, 1), -2.0);
  // A count of zero still has a weight, table[0], so the result is -0.5 and not 0.
  EXPECT_EQ(contribution(gw_backward_shared_partners, net, st, 0, 1), -0.5);
  // Creating 2->3 (s = +1): forward 0, shared out-partners 1 (1), shared
  // in-partners 0, backward 3->0->2 and 3->1->2: 2.
  EXPECT_EQ(contribution(gw_forward_shared_partners, net, st, 2, 3), 0.5);
  EXPECT_EQ(contribution(gw_out_shared_partners, net, st, 2, 3), 2.0);
  EXPECT_EQ(contribution(gw_in_shared_partners, net, st, 2, 3), 0.5);
  EXPECT_EQ(contribution(gw_backward_shared_partners, net, st, 2, 3), 8.0);
}

TEST(SaomEffects, DyadwisePartnersReadTheTableOnlyWithinItsRow) {
  // The complete network: every count reaches its extreme, and the table
  // vector is exactly n + 1 long (the sanitized build flags any overrun).
  for (int n : {2, 3, 5}) {
    Network full{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 1)};
    // The fill above also set the diagonal, which must be cleared or self-ties would be counted as
    // partners.
    for (int a = 0; a < n; ++a) full.x[static_cast<size_t>(a) * n + a] = 0;
    Network empty{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0)};
    Setting st;
    st.cov.assign(n, 0.0);
    // Squares have unequal steps between neighbours, so reading the table one entry off would
    // change the result.
    for (int c = 0; c <= n; ++c) st.table.push_back(c * c);
    for (int32_t code : {gw_forward_dyadwise_partners, gw_out_dyadwise_partners}) {
      // Dissolving 0->1: n - 2 pairs drop from n - 2 partners to n - 3.
      const double down = n > 2 ? -(n - 2.0) * (st.table[n - 2] - st.table[n - 3]) : 0.0;
      // With n = 5, three pairs drop from 3 partners to 2, giving -3 * (9 - 4) = -15. With n = 3
      // it is -1 * (1 - 0) = -1. With n = 2 there is no third actor, and the expected value is set
      // to 0 without forming the index n - 3 = -1.
      EXPECT_EQ(contribution(code, full, st, 0, 1), down) << code << " n " << n;
      // In the empty network a new tie 0->1 completes no two-path and creates no shared partner,
      // so no pair changes its table entry.
      EXPECT_EQ(contribution(code, empty, st, 0, 1), 0.0) << code << " n " << n;
    }
  }
}

TEST(SaomEffects, UnknownCodesAndInteractionGiveZero) {
  // Ties, covariates and weights are nonzero, so a zero result cannot come merely from empty
  // input.
  Network net{3, {0, 1, 1, 1, 0, 0, 1, 1, 0}};
  Setting st{{1, 2, 3}, 1, 1, {1, 1, 1, 1}};
  for (int32_t code : {32, 33, 37, 99, -1, -100}) {
    EXPECT_EQ(contribution(code, net, st, 0, 1), 0.0) << code;
    EXPECT_EQ(contribution(code, net, st, 0, 2), 0.0) << code;
  }
}

TEST(SaomEffects, DegreeEffectsAtTheirBoundaries) {
  // Star 0->1, 0->2 plus 3->1: outdeg(0) = 2, indeg(1) = 2.
  Network net = from_ties(5, {{0, 1}, {0, 2}, {3, 1}});
  Setting st;
  // The covariates and weights play no part in these degree effects, but contribution() reads both
  // covariates regardless, so the vector must have its full length.
  st.cov.assign(5, 0.0);
  st.table.assign(6, 0.0);
  // indegree_popularity: dissolving 0->1 gives -indeg(1); creating 4->1 gives indeg(1) + 1.
  EXPECT_EQ(contribution(indegree_popularity, net, st, 0, 1), -2.0);
  EXPECT_EQ(contribution(indegree_popularity, net, st, 4, 1), 3.0);
  // outdegree_activity: creation 2d + 1, dissolution -(2d - 1).
  EXPECT_EQ(contribution(outdegree_activity, net, st, 0, 3), 5.0);
  // Both values are changes of the squared outdegree: from 2 to 3 is 9 - 4 = 5, and from 2 to 1 is
  // 1 - 4 = -3.
  EXPECT_EQ(contribution(outdegree_activity, net, st, 0, 1), -3.0);
  // outdegree_activity_sqrt is not multiplied by s.
  EXPECT_DOUBLE_EQ(contribution(outdegree_activity_sqrt, net, st, 0, 3), 3.0 * std::sqrt(3.0) - 2.0 * std::sqrt(2.0));
  // The value is already a signed difference of d * sqrt(d). Going from 2 to 1 gives 1 - 2 *
  // sqrt(2), which is negative without a further factor.
  EXPECT_DOUBLE_EQ(contribution(outdegree_activity_sqrt, net, st, 0, 1), 1.0 - 2.0 * std::sqrt(2.0));

  // outdegree_truncated with p1 = 3 from out-degrees 2, 3 and 4.
  struct Case { int d; int32_t alter_tied; double expected; };
  // The expected values are changes of min(d, 3): 2 to 3 gives 1, 3 to 4 and 4 to 3 give 0, and 3
  // to 2 gives -1.
  const Case cases[] = {{2, 0, 1.0}, {3, 0, 0.0}, {4, 1, 0.0}, {3, 1, -1.0}};
  for (const Case& c : cases) {
    Network ego{6, std::vector<uint8_t>(36, 0)};
    for (int k = 1; k <= c.d; ++k) ego.x[k] = 1;  // ties 0->1 .. 0->d
    // Actor 1 is tied to ego in all the cases, and actor 5 in none since d is at most 4. The
    // choice therefore decides between dissolving and creating.
    const int j = c.alter_tied ? 1 : 5;
    Setting s6;
    s6.cov.assign(6, 0.0);
    s6.table.assign(7, 0.0);
    EXPECT_EQ(contribution(outdegree_truncated, ego, s6, 0, j, 3.0), c.expected) << "d " << c.d;
  }
}

TEST(SaomEffects, CovariateThresholds) {
  Network net{2, {0, 0, 0, 0}};  // creating 0->1, s = +1
  // Actor 0 is ego with value vE and actor 1 the alter with value vA. p2 stays 0, so
  // covariate_similarity has nothing subtracted for it.
  auto with = [&](int32_t code, double vE, double vA, double p1 = 0.0) {
    Setting st{{vE, vA}, p1, 0.0, {0, 0, 0}};
    return contribution(code, net, st, 0, 1);
  };
  // A difference of 0.9e-9 counts as equal and gives one half. At 2e-9 the values count as
  // different, giving 1 when ego is higher and 0 when the alter is.
  EXPECT_EQ(with(covariate_higher, 2.0, 2.0 + 0.9e-9), 0.5);
  EXPECT_EQ(with(covariate_higher, 2.0 + 2e-9, 2.0), 1.0);
  EXPECT_EQ(with(covariate_higher, 2.0, 2.0 + 2e-9), 0.0);
  EXPECT_EQ(with(covariate_same, 1.0, 1.0 + 0.9e-9), 1.0);
  EXPECT_EQ(with(covariate_same, 1.0, 1.0 + 1.1e-9), 0.0);
  // The threshold has a small slack: a value 0.9e-12 below 3 still reaches it, while one 1e-11
  // below does not.
  EXPECT_EQ(with(covariate_alter_at_least, 0.0, 3.0 - 0.9e-12, 3.0), 1.0);
  EXPECT_EQ(with(covariate_alter_at_least, 0.0, 3.0 - 1e-11, 3.0), 0.0);
  EXPECT_EQ(with(covariate_similarity, 1.0, 3.0, 0.25), 0.5);  // 1 - 2 * 0.25 - 0
  EXPECT_EQ(with(covariate_ego_x_alter, 1.5, -2.0), -3.0);
  // Dissolving halves covariate_higher for equal values with the sign of s.
  Network tied{2, {0, 1, 0, 0}};
  Setting st{{4.0, 4.0}, 0.0, 0.0, {0, 0, 0}};
  EXPECT_EQ(contribution(covariate_higher, tied, st, 0, 1), -0.5);
}

TEST(SaomEffects, TransitiveTiesCountsTiesThatGainOrLoseTheirOnlyTwoPath) {
  // 0->2, 2->1 (so creating 0->1 is itself transitive), 0->3, 1->3 (3 gains
  // its first two-path 0->1->3), 0->4, 1->4, 2->4 (4 already has 0->2->4).
  Network net = from_ties(5, {{0, 2}, {2, 1}, {0, 3}, {1, 3}, {0, 4}, {1, 4}, {2, 4}});
  Setting st;
  st.cov.assign(5, 0.0);
  st.table.assign(6, 0.0);
  EXPECT_EQ(contribution(transitive_ties, net, st, 0, 1), 2.0);  // 0->1 itself and 0->3
  // With the tie now present, the same call describes its dissolution, which must undo exactly
  // what the creation gained.
  net.toggle(0, 1);
  // Dissolving: 0->1 loses its own transitivity and 3 its only two-path.
  EXPECT_EQ(contribution(transitive_ties, net, st, 0, 1), -2.0);
}

TEST(SaomEffects, DyadicCovariateIsTheStoredValue) {
  Network net{2, {0, 0, 0, 0}};
  // Degrees and two-paths are all zero, so the stored dyadic value and s alone make up the result.
  const int32_t deg[2] = {0, 0}, tp[2] = {0, 0};
  const double table[3] = {0, 0, 0};
  EXPECT_EQ(network_effect_change(dyadic_covariate, net.x.data(), 2, deg, deg, 0, tp, 0, 0, 0.0,
                                  0, 0, 0, 1, 1.0, table), 0.0);
  // The network still has no tie 0->1, yet the result is negative: the sign comes from the
  // argument s and not from x.
  EXPECT_EQ(network_effect_change(dyadic_covariate, net.x.data(), 2, deg, deg, 0, tp, 0, 0, 2.5,
                                  0, 0, 0, 1, -1.0, table), -2.5);
}

// XRecip: the stored value when the reverse tie exists, else 0.
TEST(SaomEffects, DyadicReciprocityNeedsTheReverseTie) {
  // The same degrees serve all four networks, though they do not fit each of them. The expected
  // values rest only on the reverse tie, the stored value and s.
  const int32_t deg[2] = {1, 1}, tp[2] = {0, 0};
  const double table[3] = {0, 0, 0};
  // Networks are row by row, so the third entry is the tie 1->0, the reverse of the tie being
  // toggled.
  const struct {
    Network net;
    double s, expected;
  } cases[] = {{{2, {0, 0, 0, 0}}, 1.0, 0.0},   // no reverse tie
               {{2, {0, 0, 1, 0}}, 1.0, 2.5},   // 1 -> 0 exists: creating 0 -> 1 reciprocates
               {{2, {0, 1, 1, 0}}, -1.0, -2.5}, // dissolving a mutual tie
               {{2, {0, 1, 0, 0}}, -1.0, 0.0}}; // dissolving an unreciprocated tie
  for (const auto& c : cases)
    EXPECT_EQ(network_effect_change(dyadic_covariate_reciprocity, c.net.x.data(), 2, deg, deg, 0,
                                    tp, 0, 0, 2.5, 0, 0, 0, 1, c.s, table),
              c.expected);
}

TEST(SaomEffects, EffectKindRule) {
  // The second argument says whether the tie is present before the toggle. A creation effect
  // counts only when it is false, an endowment effect only when it is true, and an evaluation
  // effect in both cases.
  EXPECT_EQ(apply_effect_kind(evaluation, true, 2.0), 2.0);
  EXPECT_EQ(apply_effect_kind(evaluation, false, 2.0), 2.0);
  EXPECT_EQ(apply_effect_kind(creation, true, -2.0), 0.0);
  EXPECT_EQ(apply_effect_kind(creation, false, 2.0), 2.0);
  EXPECT_EQ(apply_effect_kind(endowment, true, -2.0), -2.0);
  EXPECT_EQ(apply_effect_kind(endowment, false, 2.0), 0.0);
  EXPECT_EQ(apply_effect_kind(7, false, 2.0), 2.0);  // unknown kinds evaluate
  // The numbers themselves are pinned, so renumbering the rate constants fails here.
  EXPECT_EQ(rate_covariate, 0);
  EXPECT_EQ(rate_outdegree, 1);
  EXPECT_EQ(rate_indegree, 2);
}

// Behaviour effects against the change of ego's part of the statistic
// when ego's integer value z moves by s among alters with values `alters`.
TEST(SaomEffects, BehaviorContributionsAreEgosChange) {
  const double center = 1.5, range = 4.0;
  // Computes the part from its definition at a given z. The two average codes divide by the number
  // of alters, so an empty list must return 0 before that division.
  auto part = [&](int32_t code, int z, const std::vector<int>& alters) {
    const double zc = z - center;
    double sum = 0.0;
    for (int a : alters) {
      if (code == behavior_average_alter) sum += zc * (a - center);
      if (code == behavior_average_similarity) sum += 1.0 - std::abs(z - a) / range;
    }
    if (code == behavior_linear) return zc;
    if (code == behavior_quadratic) return zc * zc;
    return alters.empty() ? 0.0 : sum / alters.size();
  };
  // No alters, a single one, a mixed list with a repeated value, and alters that all agree.
  const std::vector<std::vector<int>> neighbourhoods = {{}, {3}, {0, 1, 1, 4}, {2, 2, 2}};
  for (const auto& alters : neighbourhoods) {
    for (int z = 0; z <= 4; ++z) {
      // Counts of alters above, equal to and below z, and the sum of their centred values. They
      // describe z before the move, which is what behavior_effect_change expects.
      int H = 0, E = 0, Lo = 0;
      double S = 0.0;
      for (int a : alters) {
        H += a > z;
        E += a == z;
        Lo += a < z;
        S += a - center;
      }
      const int nA = static_cast<int>(alters.size());
      for (double s : {1.0, -1.0}) {
        for (int32_t code : {behavior_linear, behavior_quadratic, behavior_average_alter,
                             behavior_average_similarity}) {
          // The last argument, 0.3, has no counterpart in part(), so the check also shows that it
          // does not affect these four codes.
          const double v = behavior_effect_change(code, s, z - center, nA, S, H, E, Lo, range, 0.3);
          // With alters 0, 1, 1, 4 and z = 1, moving up raises the summed distance from 4 to 6, so
          // average similarity changes by -2 / (4 * 4) = -0.125. The counts agree: (H - E - Lo) /
          // (range * nA) = (1 - 2 - 1) / 16. The move is not limited to 0..4, so z = 4 is also
          // tried going to 5.
          const double expected = part(code, z + static_cast<int>(s), alters) - part(code, z, alters);
          EXPECT_NEAR(v, expected, 1e-12) << "code " << code << " z " << z << " s " << s;
        }
      }
    }
  }
}

TEST(SaomEffects, BehaviorEdgeCases) {
  // No alters: the alter-based codes give 0 both ways.
  for (int32_t code : {behavior_average_alter, behavior_average_similarity, behavior_total_similarity})
    for (double s : {1.0, -1.0})
      EXPECT_EQ(behavior_effect_change(code, s, 0.5, 0, 0.0, 0, 0, 0, 2.0, 0.4), 0.0) << code;
  // Total similarity: m / R - nA * Q in both directions (H = 1, E = 1, Lo = 2).
  EXPECT_DOUBLE_EQ(behavior_effect_change(behavior_total_similarity, 1.0, 0, 4, 0, 1, 1, 2, 2.0, 0.25),
                   (1 - 1 - 2) / 2.0 - 1.0);
  // Moving down brings ego nearer to the two lower alters and away from the equal and the higher
  // one, so m = Lo - E - H = 0 and only the term -nA * Q = -1 is left.
  EXPECT_DOUBLE_EQ(behavior_effect_change(behavior_total_similarity, -1.0, 0, 4, 0, 1, 1, 2, 2.0, 0.25),
                   (2 - 1 - 1) / 2.0 - 1.0);
  // The centred value goes from 2 to 1, so its square changes by 1 - 4 = -3.
  EXPECT_EQ(behavior_effect_change(behavior_quadratic, -1.0, 2.0, 0, 0, 0, 0, 0, 1, 0), -3.0);
  for (int32_t code : {5, 99, -1})
    EXPECT_EQ(behavior_effect_change(code, 1.0, 2.0, 3, 1.0, 1, 1, 1, 1.0, 0.5), 0.0) << code;
}

}  // namespace
