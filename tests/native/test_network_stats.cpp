// Descriptive network statistics: hand-counted graphs, the shared-partner
// tables against byte triple loops, every code against a naive oracle, and
// the statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "statistics/shared_partners.hpp"
#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// Builds a row-major matrix with senders as rows. A symmetric network stores each tie in both
// directions, which is why some statistics of undirected networks are halved or divided later.
Net from_ties(int n, std::initializer_list<std::pair<int, int>> ties, bool symmetric = false) {
  Net adj(static_cast<size_t>(n) * n, 0);
  for (auto [a, b] : ties) {
    adj[static_cast<size_t>(a) * n + b] = 1;
    if (symmetric) adj[static_cast<size_t>(b) * n + a] = 1;
  }
  return adj;
}

// Optional inputs of one call; empty vectors are passed as null.
struct Inputs {
  // param and param2 have one entry per statistic, cov one row of n values per statistic, and
  // table one row of n + 1 weights per statistic. actor_values has n entries shared by the whole
  // call.
  std::vector<double> param, param2, cov, actor_values, table;
  // One row of n flags per statistic, laid out like cov.
  std::vector<uint8_t> skip;
  // on_behavior has one flag per statistic; int_a and int_b have one value per actor, shared by
  // the whole call.
  std::vector<int32_t> on_behavior, int_a, int_b;
  int undirected = 0;
};

// data() of an empty vector isn't guaranteed to be null, so emptiness is tested explicitly.
template <typename T>
const T* optional(const std::vector<T>& v) { return v.empty() ? nullptr : v.data(); }

// Results come back in the order of codes, and a code may be listed several times with different
// parameters. The filler -1 makes an unwritten result visible in most comparisons.
std::vector<double> stats(const Net& adj, int n, const std::vector<int32_t>& codes,
                          const Inputs& in = {}) {
  std::vector<double> out(codes.size(), -1.0);
  EXPECT_EQ(velto_network_stats(adj.data(), n, static_cast<int>(codes.size()), codes.data(),
                                optional(in.param), optional(in.param2), optional(in.cov),
                                optional(in.skip), optional(in.on_behavior),
                                optional(in.actor_values), optional(in.int_a), optional(in.int_b),
                                optional(in.table), in.undirected, out.data()),
            VELTO_OK);
  return out;
}

// The statistics by their definitions, with byte triple loops for the
// shared-partner counts and the same summation order.
class NaiveStatistics {
 public:
  // Keeps a reference to the matrix, which must outlive this object.
  NaiveStatistics(const Net& adj, int n) : y_(adj), n_(n) {}

  // Turns any nonzero byte into 1, so the bitwise products below work as logical ones.
  int y(int i, int j) const { return y_[static_cast<size_t>(i) * n_ + j] != 0; }
  // Counts the paths i->m->j. Neither end is excluded as m, here or in the next three counts, so
  // self-ties contribute when the matrix has them.
  int tp(int i, int j) const { int c = 0; for (int m = 0; m < n_; ++m) c += y(i, m) & y(m, j); return c; }
  // Counts the m that both i and j send a tie to.
  int osp(int i, int j) const { int c = 0; for (int m = 0; m < n_; ++m) c += y(i, m) & y(j, m); return c; }
  // Counts the m that send a tie to both i and j.
  int isp(int i, int j) const { int c = 0; for (int m = 0; m < n_; ++m) c += y(m, i) & y(m, j); return c; }
  // Counts the paths j->m->i, which is tp with its ends exchanged.
  int btp(int i, int j) const { int c = 0; for (int m = 0; m < n_; ++m) c += y(j, m) & y(m, i); return c; }
  double od(int i) const { double d = 0; for (int j = 0; j < n_; ++j) d += y(i, j); return d; }
  double id(int j) const { double d = 0; for (int i = 0; i < n_; ++i) d += y(i, j); return d; }

  // code picks the formula, while k is the position in the request and picks the parameters and
  // the rows of cov, skip and table. Codes with a per-actor formula are summed in the switch; the
  // others go through pair_term for each ordered pair.
  double statistic(int code, int k, const Inputs& in) const {
    const double a = in.param.empty() ? 0.0 : in.param[k];
    const double b = in.param2.empty() ? 0.0 : in.param2[k];
    // A set behaviour flag wins over cov even when actor_values is absent, in which case the value
    // is 0 and cov isn't used instead.
    auto v = [&](int i) {
      if (!in.on_behavior.empty() && in.on_behavior[k])
        return in.actor_values.empty() ? 0.0 : in.actor_values[i];
      return in.cov.empty() ? 0.0 : in.cov[static_cast<size_t>(k) * n_ + i];
    };
    auto skipped = [&](int i) { return !in.skip.empty() && in.skip[static_cast<size_t>(k) * n_ + i]; };
    // A row has n + 1 entries because a shared-partner count runs from 0 to n. Unlike the other
    // inputs this has no fallback, so table must be filled whenever a weighted code is evaluated.
    auto W = [&](int c) { return in.table[static_cast<size_t>(k) * (n_ + 1) + c]; };
    auto e = [&](int i) { return in.int_a.empty() ? 0.0 : in.int_a[i]; };
    auto f = [&](int i) { return in.int_b.empty() ? 0.0 : in.int_b[i]; };
    // With a >= 1 only the degree counts, with a = 0 only the extra term, and any other a,
    // negative ones included, gives their sum.
    auto g = [&](int i) { return a >= 1 ? od(i) : a == 0 ? e(i) : od(i) + e(i); };
    auto h = [&](int i) { return a >= 1 ? id(i) : a == 0 ? f(i) : id(i) + f(i); };
    double s = 0.0;
    for (int i = 0; i < n_; ++i) {
      switch (code) {
        case 0: s += od(i); break;
        case 4: s += id(i) * id(i); break;
        case 7: s += std::pow(id(i), 1.5); break;
        case 8: s += id(i) * g(i); break;
        // The root is taken for a >= 1 only; otherwise g is used as it is. Code 15 differs: it
        // takes the root of h for every a, so h must not be negative there.
        case 9: s += id(i) * (a >= 1 ? std::sqrt(od(i)) : g(i)); break;
        case 10: if (!skipped(i)) s += v(i) * od(i); break;
        case 11: if (!skipped(i)) s += v(i) * id(i); break;
        case 14: s += od(i) * h(i); break;
        case 15: s += od(i) * std::sqrt(h(i)); break;
        case 16: s += od(i) * od(i); break;
        case 17: s += std::pow(od(i), 1.5); break;
        // The cap a applies to each actor's outdegree before summing, not to the total.
        case 18: s += std::fmin(od(i), a); break;
        case 19: { double r = 0; for (int j = 0; j < n_; ++j) r += y(i, j) & y(j, i); s += od(i) * r; break; }
        default:
          for (int j = 0; j < n_; ++j) s += pair_term(code, i, j, a, b, v, skipped, W);
      }
    }
    // An undirected tie is stored twice, so the tie count is halved. No other code reacts to this
    // flag.
    if (code == 0 && in.undirected) s *= 0.5;
    // A directed 3-cycle is found once from each of its three nodes.
    if (code == 3) s /= 3.0;
    // A symmetric triangle gives six ordered pairs with one two-path each, so 6 / 6 = 1.
    if (code == 23) s /= 6.0;
    return s;
  }

 private:
  template <typename V, typename S, typename T>
  double pair_term(int code, int i, int j, double a, double b, V v, S skipped, T W) const {
    // A pair is kept only if neither end is skipped.
    const bool tie = y(i, j), kept = !skipped(i) && !skipped(j);
    // Must come before the check on tie: the tie that closes i->m->j into a cycle is j->i, and
    // i->j may be absent.
    if (code == 3) return y(j, i) ? tp(i, j) : 0.0;
    // Codes 29 and 30 weight every ordered pair of distinct actors, tied or not, so they too come
    // before the check on tie.
    if (code == 29) return i != j ? W(tp(i, j)) : 0.0;
    if (code == 30) return i != j ? W(osp(i, j)) : 0.0;
    if (!tie) return 0.0;
    const double d = v(i) - v(j);
    switch (code) {
      case 1: return y(j, i);
      case 2: case 23: return tp(i, j);
      case 5: return tp(i, j) > 0;
      case 6: return y(j, i) ? tp(i, j) : 0.0;
      // With equal values, a = 0.5 and b = 0.25, a kept tie adds 1 - 0 - 0.25 = 0.75.
      case 12: return kept ? 1.0 - std::fabs(d) * a - b : 0.0;
      case 13: return kept && std::fabs(d) < 1e-9;
      // A tie with a skipped end still adds 0.5, where the other covariate codes add 0. Values
      // within 1e-9 count as equal and also add 0.5.
      case 20: return !kept ? 0.5 : d > 1e-9 ? 1.0 : std::fabs(d) <= 1e-9 ? 0.5 : 0.0;
      case 21: return kept ? v(i) * v(j) : 0.0;
      case 24: return W(tp(i, j));
      case 25: return kept ? v(i) + v(j) : 0.0;
      case 26: return W(osp(i, j));
      case 27: return W(isp(i, j));
      case 28: return W(btp(i, j));
      // Only the receiver's skip flag matters here, and the small margin lets a value that equals
      // a up to rounding pass.
      case 31: return !skipped(j) && v(j) >= a - 1e-12;
      default: return 0.0;
    }
  }

  const Net& y_;
  int n_;
};

// The diagonal is tested before the draw, so it stays 0 and uses up no random number.
Net random_net(std::mt19937& rng, int n, double density) {
  Net adj(static_cast<size_t>(n) * n, 0);
  std::bernoulli_distribution tie(density);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && tie(rng)) adj[static_cast<size_t>(i) * n + j] = 1;
  return adj;
}

TEST(NetworkStats, HandCountedGraphs) {
  struct Case { const char* graph; Net adj; int n; int undirected; std::vector<int32_t> codes;
                std::vector<double> expected; };
  const Case cases[] = {
      {"3-cycle", from_ties(3, {{0, 1}, {1, 2}, {2, 0}}), 3, 0, {0, 1, 2, 3, 23}, {3, 0, 0, 1, 0}},
      {"transitive triple", from_ties(3, {{0, 1}, {1, 2}, {0, 2}}), 3, 0, {2, 5, 3}, {1, 1, 0}},
      {"undirected triangle", from_ties(3, {{0, 1}, {1, 2}, {0, 2}}, true), 3, 1, {0, 1, 23, 2},
       {3, 6, 1, 6}},
  };
  // In the undirected triangle the 6 stored ties give 3 for code 0 after halving, while code 1
  // stays at 6 because reciprocated ties are not halved.
  for (const Case& c : cases) {
    Inputs in;
    in.undirected = c.undirected;
    EXPECT_EQ(stats(c.adj, c.n, c.codes, in), c.expected) << c.graph;
  }
}

TEST(NetworkStats, TruncationAndPopularityParameters) {
  const Net star = from_ties(4, {{0, 1}, {0, 2}, {0, 3}});
  Inputs in;
  in.param = {1, 5};
  // The centre has outdegree 3 and the leaves 0, so a cap of 1 gives 1 and a cap of 5 gives 3.
  EXPECT_EQ(stats(star, 4, {18, 18}, in), (std::vector<double>{1, 3}));
  // outdegree_popularity: a = 0 with zero extra terms gives 0; a = 1 gives sum id*od.
  const Net net = from_ties(4, {{0, 1}, {1, 2}, {1, 3}, {2, 1}, {3, 0}});
  in.param = {0, 1, 0.5};
  in.int_a = {0, 0, 0, 0};
  // id = (1, 2, 1, 1), od = (1, 2, 1, 1): sum id*od = 1 + 4 + 1 + 1 = 7.
  EXPECT_EQ(stats(net, 4, {8, 8, 8}, in), (std::vector<double>{0, 7, 7}));
  in.int_a = {1, 0, 2, 0};  // a = 0: sum id*e = 1 + 2 = 3; a = 0.5: 7 + 3
  EXPECT_EQ(stats(net, 4, {8, 8, 8}, in), (std::vector<double>{3, 7, 10}));
  in.int_b = {0, 3, 0, 0};  // indegree_activity: a = 0: sum od*f = 6; a = 1: 7; a = 0.5: 13
  EXPECT_EQ(stats(net, 4, {14, 14, 14}, in), (std::vector<double>{6, 7, 13}));
}

TEST(NetworkStats, CovariateStatisticsWithoutValuesAndWithSkippedActors) {
  const Net net = from_ties(4, {{0, 1}, {1, 2}, {2, 0}, {3, 0}});
  Inputs in;
  in.param = std::vector<double>(7, 0.5);
  in.param2 = std::vector<double>(7, 0.25);
  in.on_behavior = std::vector<int32_t>(7, 0);
  const std::vector<int32_t> codes = {13, 20, 10, 11, 21, 25, 12};
  // Without values: every tie matches, half of each tie is higher, (1 - b) per tie.
  EXPECT_EQ(stats(net, 4, codes, in), (std::vector<double>{4, 2, 0, 0, 0, 0, 3}));
  // Skipping actor 0 in every statistic leaves only 1->2; covariate_higher
  // still adds 0.5 for the three ties at actor 0.
  in.skip.assign(7 * 4, 0);
  // Sets the flag of actor 0 in each statistic's own row of four.
  for (int k = 0; k < 7; ++k) in.skip[k * 4] = 1;
  EXPECT_EQ(stats(net, 4, codes, in), (std::vector<double>{1, 2, 0, 0, 0, 0, 0.75}));
}

TEST(NetworkStats, BehaviourFlagSelectsTheAlternativeActorValues) {
  const Net net = from_ties(3, {{0, 1}, {1, 2}});
  Inputs in;
  // Two rows of three values, one row for each of the two requested statistics.
  in.cov = {1, 2, 3, 1, 2, 3};
  in.actor_values = {10, 20, 30};
  in.on_behavior = {0, 1};
  // covariate_ego: sum v_i od_i over senders 0 and 1.
  EXPECT_EQ(stats(net, 3, {10, 10}, in), (std::vector<double>{3, 30}));
  in.actor_values.clear();  // flagged but absent: all 0
  EXPECT_EQ(stats(net, 3, {10, 10}, in), (std::vector<double>{3, 0}));
}

TEST(NetworkStats, UnlistedCodesGiveZero) {
  const Net net = from_ties(3, {{0, 1}, {1, 2}, {2, 0}});
  Inputs in;
  in.param = {1, 1, 1, 1, 1};
  // No table is given, so a code outside the list must yield 0 without asking for one.
  EXPECT_EQ(stats(net, 3, {22, 32, 99, -1, 33}, in), (std::vector<double>(5, 0.0)));
}

TEST(NetworkStats, SharedPartnerTablesEqualByteTripleLoops) {
  // Mixed rows: some empty, some sparse, some dense, across 64-bit word edges,
  // so both ways of counting a row are used.
  std::mt19937 rng(3);
  for (int n : {1, 2, 63, 64, 65, 130}) {
    Net adj(static_cast<size_t>(n) * n, 0);
    for (int i = 0; i < n; ++i) {
      std::bernoulli_distribution tie(i % 3 == 0 ? 0.0 : i % 3 == 1 ? 0.03 : 0.8);
      // The diagonal is drawn too, so self-ties are part of this comparison.
      for (int j = 0; j < n; ++j) adj[static_cast<size_t>(i) * n + j] = tie(rng);
    }
    const velto::TieRows ties(adj.data(), n);
    const velto::CountedBitRows& out_rows = ties.out;
    const velto::CountedBitRows& in_rows = ties.in;
    std::vector<int32_t> tp(static_cast<size_t>(n) * n), osp(tp.size()), isp(tp.size()),
        btp(tp.size());
    // The first argument supplies the row of i and the second the row of j whose common bits are
    // counted. The third is the second with tie direction reversed. For tp that means receivers of
    // i against senders to j.
    velto::intersection_table(out_rows, in_rows, out_rows, tp.data());
    velto::intersection_table(out_rows, out_rows, in_rows, osp.data());
    velto::intersection_table(in_rows, in_rows, out_rows, isp.data());
    velto::intersection_table(in_rows, out_rows, in_rows, btp.data());
    const NaiveStatistics naive(adj, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const size_t c = static_cast<size_t>(i) * n + j;
        ASSERT_EQ(tp[c], naive.tp(i, j)) << n << " " << i << " " << j;
        ASSERT_EQ(osp[c], naive.osp(i, j)) << n << " " << i << " " << j;
        ASSERT_EQ(isp[c], naive.isp(i, j)) << n << " " << i << " " << j;
        ASSERT_EQ(btp[c], naive.btp(i, j)) << n << " " << i << " " << j;
      }
    // Rows counted only at requested entries (here the ties of i, or of a
    // mixed column set) agree there.
    std::vector<uint32_t> scratch;
    std::vector<int32_t> row(static_cast<size_t>(n));
    std::vector<uint64_t> mixed(out_rows.bits.words());
    for (int i = 0; i < n; ++i) {
      const uint64_t* tied = out_rows.bits.row(i);
      const uint64_t* reciprocal = in_rows.bits.row(i);
      // Leaves the columns tied to i in exactly one direction, a set that differs from the ties of
      // i and can include columns without a tie from i.
      for (size_t w = 0; w < mixed.size(); ++w) mixed[w] = tied[w] ^ reciprocal[w];
      const uint64_t* mixed_columns = mixed.data();
      for (const uint64_t* columns : {tied, mixed_columns}) {
        // No count is -1, so a requested entry that was not written can't pass on a value left
        // from an earlier row.
        std::fill(row.begin(), row.end(), -1);
        velto::intersection_row(out_rows, out_rows, in_rows, i, columns, scratch, row.data());
        for (int j = 0; j < n; ++j)
          if ((columns[j >> 6] >> (j & 63)) & 1)
            ASSERT_EQ(row[j], naive.osp(i, j)) << n << " " << i << " " << j;
      }
    }
  }
}

TEST(NetworkStats, EveryCodeMatchesTheDefinitionOnRandomNetworks) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-2, 3), coin(0, 3);
  const double params[] = {0.0, 0.5, 1.0, 2.0, -0.5};
  for (int trial = 0; trial < 24; ++trial) {
    // Sizes step through 1, 8, 15 and so on up to 64, then start again at 1 in trial 10.
    const int n = 1 + (trial * 7) % 70;
    const Net adj = random_net(rng, n, 0.05 + 0.15 * (trial % 5));
    std::vector<int32_t> codes;
    // Runs past both ends of the listed codes, so codes that give 0 are mixed with the real ones
    // in the same call.
    for (int c = -1; c <= 33; ++c) codes.push_back(c);
    const int k = static_cast<int>(codes.size());
    Inputs in;
    in.undirected = trial % 2;
    for (int e = 0; e < k; ++e) {
      // Shifting by trial lets each code meet all five parameter values over the 24 trials.
      in.param.push_back(params[(e + trial) % 5]);
      in.param2.push_back(unit(rng));
      in.on_behavior.push_back(coin(rng) == 0);
      // The values are appended statistic by statistic, which produces the row layout that cov,
      // skip and table need.
      for (int i = 0; i < n; ++i) {
        in.cov.push_back(coin(rng) == 0 ? 1.0 : unit(rng));  // some equal values
        in.skip.push_back(coin(rng) == 0);
      }
      for (int c = 0; c <= n; ++c) in.table.push_back(unit(rng));
    }
    for (int i = 0; i < n; ++i) {
      in.actor_values.push_back(unit(rng));
      // May be negative: g is never put under a root, only int_b is.
      in.int_a.push_back(small(rng));
      in.int_b.push_back(std::abs(small(rng)));  // h_i >= 0 keeps code 15 finite
    }
    // actor_values and on_behavior stay filled, so flagged statistics still read real values while
    // the others fall back to 0.
    if (trial % 3 == 0) {  // absent optional inputs read as 0
      in.cov.clear();
      in.skip.clear();
      in.int_a.clear();
    }
    const std::vector<double> out = stats(adj, n, codes, in);
    const NaiveStatistics naive(adj, n);
    for (int e = 0; e < k; ++e)
      EXPECT_EQ(out[e], naive.statistic(codes[e], e, in)) << "code " << codes[e] << " n " << n;
  }
}

TEST(NetworkStats, Statuses) {
  const Net adj = from_ties(2, {{0, 1}});
  const int32_t code = 0, gw = 24;
  const double table[3] = {0, 1, 2};
  double out[2] = {-1, -1};
  // Leaves every optional input null except the weight table, so each case varies just the
  // arguments named here.
  auto call = [&](const uint8_t* a, int n, int k, const int32_t* c, const double* t, double* o) {
    return velto_network_stats(a, n, k, c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, t, 0, o);
  };
  EXPECT_EQ(call(nullptr, 2, 1, &code, nullptr, out), VELTO_ERR_ARG);
  EXPECT_EQ(call(adj.data(), 2, 1, nullptr, nullptr, out), VELTO_ERR_ARG);
  EXPECT_EQ(call(adj.data(), 2, 1, &code, nullptr, nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(call(adj.data(), 2, 0, &code, nullptr, out), VELTO_ERR_ARG);
  EXPECT_EQ(call(adj.data(), 0, 1, &code, nullptr, out), VELTO_ERR_ARG);
  // The matrix holds 2 x 2 bytes, so the size must be refused before any tie is read. The next
  // size down, 8192, is accepted in the last test.
  EXPECT_EQ(call(adj.data(), 8193, 1, &code, nullptr, out), VELTO_ERR_ARG);
  // A weight-table code without its table is refused rather than read.
  EXPECT_EQ(call(adj.data(), 2, 1, &gw, nullptr, out), VELTO_ERR_ARG);
  // None of the refused calls may have written a result.
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(call(adj.data(), 2, 1, &gw, table, out), VELTO_OK);
  EXPECT_EQ(out[0], 0.0);  // the one tie has no forward two-path: W[0]
}

TEST(NetworkStats, LargestNetworkIsAccepted) {
  const int n = 8192;
  Net adj(static_cast<size_t>(n) * n, 0);
  adj[1] = adj[static_cast<size_t>(n) + 2] = 1;  // 0->1->2
  const std::vector<int32_t> codes = {0, 16, 1};
  // Two ties, two senders of outdegree 1 giving 1 + 1 = 2 for the squares, and no reciprocated
  // tie.
  EXPECT_EQ(stats(adj, n, codes), (std::vector<double>{2, 2, 0}));
}

}  // namespace
