// Several behaviours in the period simulation (velto_saom_behavior_set) and
// the masked creation and endowment statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/threads.hpp"
#include "velto_native.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A network of n actors, one density effect that reads nothing and one
// egoX effect on behaviour 1 (flag 2), and two behaviours: behaviour 0 with
// linear and effFrom of behaviour 1, behaviour 1 with linear.
struct TwoBehaviours {
  // Each entry of rows is a single uint32_t whose bit j is the tie i->j, so n must stay at or
  // below 32 while record() sets words_per_row to 1. J is the number of runs.
  int n = 9, J = 6;
  std::vector<uint32_t> rows;
  std::vector<float> rates, theta, behavior_rates, behavior_theta;
  // Entry k of these four vectors describes network effect k. In on_behavior 0 reads no behaviour
  // and b + 1 names behaviour b, so 2 is the largest valid value here.
  std::vector<int32_t> code{0, 10}, kind{0, 0}, dyad{-1, -1}, on_behavior{0, 2};
  std::vector<int32_t> behavior_code{0, 7, 0}, start0, start1;
  // Entry k goes with behavior_code[k]. effect_behavior names the behaviour that the effect
  // belongs to, and cov_behavior the other behaviour it reads, with -1 for none.
  std::vector<int32_t> effect_behavior{0, 0, 1}, cov_behavior{-1, 1, -1};
  // One entry, as n_more is 1. Raising n_more to a valid larger count needs these vectors and
  // min1, max1 and start1 extended too.
  std::vector<double> rates1{2.0}, center1{2.0}, range1{2.0}, sim_mean1{0.5};
  std::vector<int32_t> min1{1}, max1{3};
  // Outputs.
  std::vector<double> stats, end_time;
  std::vector<float> scores, behavior_scores, more_rate_scores;
  std::vector<int32_t> distance, distance_final, steps, behavior_distance, behavior_end;
  std::vector<int32_t> more_distance, more_end;
  // Holds raw pointers into the vectors above, so a copy of this struct would still point at the
  // vectors of the object it was copied from.
  velto_saom_behavior_set set{};

  explicit TwoBehaviours(uint32_t seed) {
    std::mt19937 rng(seed);
    // The diagonal stays zero, and i != j is tested before rng() is called, so no number is drawn
    // for it.
    rows.assign(n, 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && rng() % 4 == 0) rows[i] |= 1u << j;
    rates.assign(J, 3.0f);
    // Parameters are stored run by run: effect k of run r is at r * 2 + k. behavior_theta follows
    // the same scheme with 3 effects for each run.
    theta.assign(J * 2, 0.0f);
    for (int r = 0; r < J; ++r) {
      theta[r * 2] = -1.0f;
      theta[r * 2 + 1] = 0.5f;
    }
    behavior_rates.assign(J, 2.5f);
    behavior_theta.assign(J * 3, 0.0f);
    for (int r = 0; r < J; ++r) {
      behavior_theta[r * 3] = 0.2f;
      behavior_theta[r * 3 + 1] = 1.0f;
      behavior_theta[r * 3 + 2] = -0.3f;
    }
    // Start values lie in 1..4 and 1..3, which must agree with behavior_min and behavior_max in
    // record() and with min1 and max1. The two draws alternate, so reordering them changes the
    // data a seed gives.
    for (int i = 0; i < n; ++i) {
      start0.push_back(1 + static_cast<int32_t>(rng() % 4));
      start1.push_back(1 + static_cast<int32_t>(rng() % 3));
    }
    set.version = VELTO_ABI_VERSION;
    set.n_more = 1;
    set.effect_behavior = effect_behavior.data();
    set.cov_behavior = cov_behavior.data();
    set.start = start1.data();
    set.rates = rates1.data();
    set.min = min1.data();
    set.max = max1.data();
    set.center = center1.data();
    set.range = range1.data();
    set.sim_mean = sim_mean1.data();
  }

  // The returned record borrows the vectors of this object and is valid only while they live and
  // are not reallocated.
  velto_saom_period_model record() const {
    velto_saom_period_model m{};
    m.version = VELTO_ABI_VERSION;
    m.n_actors = n;
    m.words_per_row = 1;
    m.n_effects = 2;
    m.n_runs = J;
    m.net_rows = rows.data();
    m.rates = rates.data();
    m.theta = theta.data();
    m.effect_code = code.data();
    m.effect_kind = kind.data();
    m.effect_dyad_index = dyad.data();
    m.effect_on_behavior = on_behavior.data();
    m.seed = 77;
    m.n_behavior_effects = 3;
    m.behavior_rates = behavior_rates.data();
    m.behavior_theta = behavior_theta.data();
    m.behavior_code = behavior_code.data();
    m.behavior_start = start0.data();
    m.behavior_min = 1;
    m.behavior_max = 4;
    m.behavior_center = 2.5f;
    m.behavior_range = 3.0f;
    return m;
  }

  // Runs the simulation on `threads` threads; the outputs land in the members.
  velto_status run(int threads) {
    // The -7 fill marks entries that were not written. The test of invalid sets relies on finding
    // it unchanged after a failed call.
    stats.assign(J * 2, -7.0);
    end_time.assign(J, -7.0);
    // Both score arrays have one column more than there are effects: 3 for 2 network effects and 4
    // for 3 behaviour effects.
    scores.assign(J * 3, -7.0f);
    behavior_scores.assign(J * 4, -7.0f);
    more_rate_scores.assign(J, -7.0f);
    distance.assign(J, -7);
    distance_final.assign(J, -7);
    steps.assign(J, -7);
    behavior_distance.assign(J, -7);
    behavior_end.assign(J * n, -7);
    more_distance.assign(J, -7);
    more_end.assign(J * n, -7);
    // Taken only after the assign calls above, because those can reallocate the vectors and leave
    // earlier pointers dangling.
    set.distance = more_distance.data();
    set.rate_scores = more_rate_scores.data();
    set.end = more_end.data();
    velto_saom_period_output out{};
    out.version = VELTO_ABI_VERSION;
    out.stats = stats.data();
    out.end_time = end_time.data();
    out.scores = scores.data();
    out.distance = distance.data();
    out.distance_final = distance_final.data();
    out.steps = steps.data();
    out.behavior_distance = behavior_distance.data();
    out.behavior_scores = behavior_scores.data();
    out.behavior_end = behavior_end.data();
    velto_saom_period_extension ext{};
    ext.version = VELTO_ABI_VERSION;
    ext.more_behaviors = &set;
    const velto_saom_period_model m = record();
    // The thread limit outlives this call, so it is put back afterwards to keep one test from
    // changing the setting of the next.
    const int before = velto::max_threads();
    velto::set_max_threads(threads);
    const velto_status status = velto_saom_simulate_period_ext_cpu(&m, &ext, &out);
    velto::set_max_threads(before);
    return status;
  }
};

TEST(SaomBehaviorSet, BothBehavioursMoveWithinTheirBoundsTheSameOnOneAndTwoThreads) {
  TwoBehaviours a(3);
  ASSERT_EQ(a.run(1), VELTO_OK);
  // Equal seeds give equal networks and start values, so the thread count is the only difference
  // between a and b.
  TwoBehaviours b(3);
  ASSERT_EQ(b.run(2), VELTO_OK);
  // Compared exactly and without a tolerance: the thread count may not change even the last bit of
  // a result.
  EXPECT_EQ(a.stats, b.stats);
  EXPECT_EQ(a.behavior_end, b.behavior_end);
  EXPECT_EQ(a.more_end, b.more_end);
  EXPECT_EQ(a.more_rate_scores, b.more_rate_scores);
  EXPECT_EQ(a.behavior_scores, b.behavior_scores);
  // Without these totals a simulation that never moved a behaviour would pass the bound and
  // distance checks.
  int moved0 = 0, moved1 = 0;
  for (int r = 0; r < a.J; ++r) {
    int dist0 = 0, dist1 = 0;
    for (int i = 0; i < a.n; ++i) {
      const int32_t z0 = a.behavior_end[r * a.n + i], z1 = a.more_end[r * a.n + i];
      EXPECT_GE(z0, 1);
      EXPECT_LE(z0, 4);
      EXPECT_GE(z1, 1);
      EXPECT_LE(z1, 3);
      // Distance is the sum of absolute differences between end and start, so an actor going from
      // 1 to 3 adds 2.
      dist0 += std::abs(z0 - a.start0[i]);
      dist1 += std::abs(z1 - a.start1[i]);
    }
    EXPECT_EQ(a.behavior_distance[r], dist0);
    EXPECT_EQ(a.more_distance[r], dist1);
    moved0 += dist0;
    moved1 += dist1;
  }
  EXPECT_GT(moved0, 0);
  EXPECT_GT(moved1, 0);
}

TEST(SaomBehaviorSet, StatusesOfInvalidSets) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this pointer type. An edit of a vector element is seen
    // through set, since the buffer stays where it is.
    void (*edit)(TwoBehaviours&);
    velto_status status;
  };
  const Case cases[] = {
      {"no further behaviour", [](TwoBehaviours& t) { t.set.n_more = 0; }, VELTO_ERR_RANGE},
      {"four further behaviours", [](TwoBehaviours& t) { t.set.n_more = 4; }, VELTO_ERR_RANGE},
      {"version", [](TwoBehaviours& t) { t.set.version = 9; }, VELTO_ERR_RANGE},
      {"effect of behaviour 2", [](TwoBehaviours& t) { t.effect_behavior[2] = 2; }, VELTO_ERR_RANGE},
      {"covariate of its own behaviour", [](TwoBehaviours& t) { t.cov_behavior[1] = 0; }, VELTO_ERR_RANGE},
      {"network effect on behaviour 3", [](TwoBehaviours& t) { t.on_behavior[1] = 3; }, VELTO_ERR_RANGE},
      {"negative rate", [](TwoBehaviours& t) { t.rates1[0] = -1.0; }, VELTO_ERR_RANGE},
      {"min above max", [](TwoBehaviours& t) { t.min1[0] = 4; }, VELTO_ERR_RANGE},
      {"zero range", [](TwoBehaviours& t) { t.range1[0] = 0.0; }, VELTO_ERR_RANGE},
      {"no start values", [](TwoBehaviours& t) { t.set.start = nullptr; }, VELTO_ERR_ARG},
      {"no rates", [](TwoBehaviours& t) { t.set.rates = nullptr; }, VELTO_ERR_ARG},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps the edits from piling up.
    TwoBehaviours t(5);
    c.edit(t);
    EXPECT_EQ(t.run(1), c.status) << c.what;
    EXPECT_EQ(t.stats[0], -7.0) << c.what;  // nothing written
    EXPECT_EQ(t.more_end[0], -7) << c.what;
  }
}

TEST(SaomKindStatsMasked, CountOnlyTheFlaggedTieVariables) {
  // density creation, density endowment, reciprocity creation and endowment.
  const int n = 5;
  std::mt19937 rng(9);
  Bytes x0(n * n), x1(n * n), counted(n * n);
  for (int k = 0; k < n * n; ++k) {
    const bool off_diagonal = k / n != k % n;
    x0[k] = off_diagonal && rng() % 2;
    x1[k] = off_diagonal && rng() % 2;
    counted[k] = rng() % 3 != 0;
  }
  const std::vector<int32_t> code{0, 0, 1, 1}, kind{1, 2, 1, 2};
  std::vector<double> all(4, -7.0), masked(4, -7.0), ones_mask(4, -7.0);
  ASSERT_EQ(velto_saom_kind_stats(x0.data(), x1.data(), n, 1, 4, code.data(), kind.data(), nullptr,
                                  nullptr, nullptr, nullptr, all.data()), VELTO_OK);
  const Bytes ones(n * n, 1);
  ASSERT_EQ(velto_saom_kind_stats_masked(x0.data(), x1.data(), n, 1, 4, code.data(), kind.data(),
                                         nullptr, nullptr, nullptr, nullptr, ones.data(),
                                         ones_mask.data()), VELTO_OK);
  EXPECT_EQ(ones_mask, all);
  ASSERT_EQ(velto_saom_kind_stats_masked(x0.data(), x1.data(), n, 1, 4, code.data(), kind.data(),
                                         nullptr, nullptr, nullptr, nullptr, counted.data(),
                                         masked.data()), VELTO_OK);
  // A tie in x1 counts as created when x0 lacks it and as kept when x0 has it. A tie only in x0 is
  // skipped and enters neither count.
  double created = 0, kept = 0, created_recip = 0, kept_recip = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int k = i * n + j;
      if (i == j || !counted[k] || !x1[k]) continue;
      // The reverse tie is read from x0, the earlier network, and its own mask entry is not
      // consulted.
      const double back = x0[j * n + i];
      if (x0[k]) {
        kept += 1;
        kept_recip += back;
      } else {
        created += 1;
        created_recip += back;
      }
    }
  EXPECT_EQ(masked, (std::vector<double>{created, kept, created_recip, kept_recip}));
}

}  // namespace
