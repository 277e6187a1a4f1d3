// Kept shared-partner and two-path counts against recounts from the
// network after long random toggle sequences, for every kind of count,
// dense tables and hashes, directed and undirected; and a hash whose
// capacity runs out reports itself incomplete instead of counting wrong.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sampler_fixtures.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/model_network.hpp"
#include "ergm/model_terms.hpp"
#include "ergm/shared_partner_counts.hpp"

namespace velto {
namespace {


// |{m : a(x, m) and b(m, y)}| on the byte matrix, a and b selecting the
// direction of each leg.
int recount(const Net& y, int n, int x, int z, bool x_out, bool z_in) {
  int count = 0;
  for (int m = 0; m < n; ++m) {
    const bool first = x_out ? y[size_t(x) * n + m] : y[size_t(m) * n + x];
    const bool second = z_in ? y[size_t(m) * n + z] : y[size_t(z) * n + m];
    count += first && second;
  }
  return count;
}

// Every pair's kept counts equal the recounts from the bytes.
void expect_counts_equal_recounts(const SharedPartnerCounts& counts, const Net& y, int n, bool directed,
                                  unsigned kinds) {
  ASSERT_TRUE(counts.active());
  for (int x = 0; x < n; ++x)
    for (int z = 0; z < n; ++z) {
      if (x == z) continue;
      if (!directed) {
        ASSERT_EQ(counts.undirected(x, z), recount(y, n, x, z, true, false)) << x << " " << z;
        continue;
      }
      if (kinds & kTwoPaths) ASSERT_EQ(counts.two_paths(x, z), recount(y, n, x, z, true, true));
      if (kinds & kOutPartners) ASSERT_EQ(counts.out_partners(x, z), recount(y, n, x, z, true, false));
      if (kinds & kInPartners) ASSERT_EQ(counts.in_partners(x, z), recount(y, n, x, z, false, true));
    }
}

// A model whose gwdsp terms keep every kind of count of the network.
velto_model gwdsp_model(int n, bool directed, std::vector<velto_model_term>& terms) {
  terms.clear();
  for (int type = VELTO_SP_OTP; type <= (directed ? VELTO_SP_ISP : VELTO_SP_OTP); ++type)
    terms.push_back({VELTO_TERM_GWDSP, 0, type, 0, 0.5});
  velto_model m{};
  m.n_nodes = n;
  m.directed = directed;
  m.n_terms = static_cast<int32_t>(terms.size());
  m.terms = terms.data();
  return m;
}

struct Case {
  int n;
  bool directed;
  double density;
  bool force_hash;
};

class KeptCounts : public ::testing::TestWithParam<Case> {};

TEST_P(KeptCounts, EqualRecountsAfterLongRandomToggleSequences) {
  const Case c = GetParam();
  Net y = random_net(c.n, c.density, c.directed, 5u + static_cast<unsigned>(c.n));
  std::vector<velto_model_term> terms;
  const velto_model model = gwdsp_model(c.n, c.directed, terms);
  const ModelTerms model_terms(model);
  SharedPartnerPlan plan = model_terms.count_plan(y.data());
  const unsigned kinds = c.directed ? (kTwoPaths | kOutPartners | kInPartners) : kUndirectedPartners;
  ASSERT_EQ(plan.kinds, kinds);
  if (c.force_hash) {
    plan.dense = false;
    for (size_t& s : plan.slots) s = 1u << 16;
  }
  const DyadSpace space(c.n, c.directed, nullptr);
  ModelNetwork net(space);
  net.load(y.data(), nullptr);
  ToggleLists lists(c.n);
  SharedPartnerCounts counts(plan);
  model_terms.start_counts(net, counts);
  expect_counts_equal_recounts(counts, y, c.n, c.directed, kinds);
  std::mt19937 gen(99);
  std::uniform_int_distribution<int> node(0, c.n - 1);
  std::vector<double> delta(terms.size());
  for (int step = 1; step <= 4000; ++step) {
    int i = node(gen), j = node(gen);
    if (i == j) continue;
    if (!c.directed && i < j) std::swap(i, j);  // undirected dyads are (i, j), j < i
    const bool tie = net.has_tie(i, j);
    const int sign = tie ? -1 : 1;
    // Lists as the sampler leaves them: filled by a change, then the update.
    model_terms.change(net, i, j, sign, lists, delta.data(), &counts);
    model_terms.accept(i, j, sign, lists, counts);
    net.toggle(i, j, tie, -1);
    y[size_t(i) * c.n + j] = !tie;
    if (!c.directed) y[size_t(j) * c.n + i] = !tie;
    if (step % 1000 == 0) expect_counts_equal_recounts(counts, y, c.n, c.directed, kinds);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, KeptCounts,
                         ::testing::Values(Case{40, false, 0.15, false}, Case{40, false, 0.15, true},
                                           Case{40, true, 0.1, false}, Case{40, true, 0.1, true},
                                           Case{60, false, 0.3, true}, Case{60, true, 0.25, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return "n" + std::to_string(c.n) + (c.directed ? "Directed" : "Undirected") +
                                  (c.force_hash ? "Hashed" : "Dense");
                         });

TEST(KeptCountsCapacity, AFullHashStopsKeepingInsteadOfCountingWrong) {
  const int n = 200;
  const Net y = random_net(n, 0.2, false, 3);  // ~ 39,000 pairs at distance two
  SharedPartnerPlan plan = plan_shared_partner_counts(n, false, kUndirectedPartners, y.data());
  plan.dense = false;
  plan.slots[0] = 1024;
  SharedPartnerCounts counts(plan);
  const DyadSpace space(n, false, nullptr);
  ModelNetwork net(space);
  net.load(y.data(), nullptr);
  counts.load([&](int m, NeighbourList& out, NeighbourList&) { net.fill_out(out, m); });
  EXPECT_FALSE(counts.active());
}

TEST(KeptCountsPlan, KeepsNothingWhereTheUpdatesCannotHold) {
  Net asymmetric(9, 0);
  asymmetric[1] = 1;  // 0 -> 1 without 1 -> 0 on an undirected network
  EXPECT_EQ(plan_shared_partner_counts(3, false, kUndirectedPartners, asymmetric.data()).kinds, 0u);
  Net loop(9, 0);
  loop[4] = 1;  // a self-tie
  EXPECT_EQ(plan_shared_partner_counts(3, false, kUndirectedPartners, loop.data()).kinds, 0u);
  Net fine(9, 0);
  EXPECT_EQ(plan_shared_partner_counts(3, false, kUndirectedPartners, fine.data()).kinds, kUndirectedPartners);
}

}  // namespace
}  // namespace velto
