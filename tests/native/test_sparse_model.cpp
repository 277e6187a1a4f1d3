// Edge-list ERGM models through the C interface: the statistics and seeded
// chains equal those of the bit-row models on the same network, bit for bit;
// terms the edge lists lack, bad nodes and a short final-network buffer are
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/threads.hpp"
#include "velto_model.h"
#include "velto_native.h"
#include "velto_sparse.h"

namespace {

using Net = std::vector<uint8_t>;
using Terms = std::vector<velto_model_term>;

// The parameter order differs from the struct order: attr comes last here but second in
// velto_model_term. It can stay defaulted because every term in these tests uses attribute column
// 0.
velto_model_term term(int kind, int a = 0, int b = 0, double value = 0.0, int attr = 0) {
  return {kind, attr, a, b, value};
}

// Every term the edge lists have, on an attribute of three categories.
Terms edge_list_terms(bool directed) {
  // EDGES has to stay first, since the sampling tests set theta[0] apart from the other
  // coefficients to keep the chains sparse.
  Terms t = {term(VELTO_TERM_EDGES), term(VELTO_TERM_MUTUAL), term(VELTO_TERM_NODECOV),
             term(VELTO_TERM_NODEMATCH, -1), term(VELTO_TERM_NODEMATCH, 2), term(VELTO_TERM_ABSDIFF),
             term(VELTO_TERM_NODEFACTOR, 1), term(VELTO_TERM_NODEMIX, 0, 2), term(VELTO_TERM_TRIANGLE),
             term(VELTO_TERM_TWOPATH), term(VELTO_TERM_ISOLATES)};
  // The two lists are not interchangeable. KSTAR, GWESP and ESP appear only in the undirected one,
  // and the refusal test at the end expects an error for each of them on a directed network.
  const Terms more = directed
      ? Terms{term(VELTO_TERM_NODEICOV), term(VELTO_TERM_NODEOCOV), term(VELTO_TERM_NODEIFACTOR, 2),
              term(VELTO_TERM_NODEOFACTOR, 0), term(VELTO_TERM_ISTAR, 2), term(VELTO_TERM_OSTAR, 3),
              term(VELTO_TERM_TTRIPLE), term(VELTO_TERM_CTRIPLE), term(VELTO_TERM_IDEGREE, 1),
              term(VELTO_TERM_ODEGREE, 0), term(VELTO_TERM_GWIDEGREE, 0, 0, 0.7),
              term(VELTO_TERM_GWODEGREE, 0, 0, 0.3), term(VELTO_TERM_IDEGRANGE, 1, 3),
              term(VELTO_TERM_ODEGRANGE, 2, -1)}
      : Terms{term(VELTO_TERM_KSTAR, 2), term(VELTO_TERM_KSTAR, 3), term(VELTO_TERM_DEGREE, 0),
              term(VELTO_TERM_DEGREE, 2), term(VELTO_TERM_GWDEGREE, 0, 0, 0.5),
              term(VELTO_TERM_GWESP, 0, 0, 0.5), term(VELTO_TERM_GWDSP, 0, 0, 0.25),
              term(VELTO_TERM_GWESP, 0, 0, 0.0), term(VELTO_TERM_ESP, 0, 0), term(VELTO_TERM_ESP, 0, 2),
              term(VELTO_TERM_DSP, 0, 0), term(VELTO_TERM_DSP, 0, 1), term(VELTO_TERM_NSP, 0, 0),
              term(VELTO_TERM_NSP, 0, 2), term(VELTO_TERM_GWNSP, 0, 0, 0.5), term(VELTO_TERM_DEGRANGE, 1, 3),
              term(VELTO_TERM_DEGRANGE, 2, -1),
              // The terms of one mode: its nodes are those with a non-zero code.
              term(VELTO_TERM_SET_KSTAR, 2), term(VELTO_TERM_SET_DEGREE, 0), term(VELTO_TERM_SET_DEGREE, 1),
              term(VELTO_TERM_SET_GWDEGREE, 0, 0, 0.5), term(VELTO_TERM_NEIGHBOUR_MATCH, -1),
              term(VELTO_TERM_NEIGHBOUR_MATCH, 1)};
  t.insert(t.end(), more.begin(), more.end());
  return t;
}

// One random network held in two forms: bytes is the n x n matrix for the bit-row calls, tails and
// heads the edge list for the sparse calls. Both are filled in the same loop, so any difference in
// results comes from the two implementations and not from the input. The structs from model() and
// edges() only point into these vectors, so the fixture must outlive them.
struct Fixture {
  int n;
  bool directed;
  Terms terms;
  std::vector<double> attrs;
  Net bytes;
  std::vector<int32_t> tails, heads;

  // The same arguments give the same network within one standard library. The standard does not
  // fix how bernoulli_distribution uses the generator, so no test should expect a particular tie;
  // they compare two results on whatever network was drawn.
  Fixture(int nodes, double p, bool is_directed, unsigned seed)
      : n(nodes), directed(is_directed), terms(edge_list_terms(is_directed)), bytes(size_t(nodes) * nodes, 0) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution tie(p);
    // Codes run 0, 1, 2, 0, ... by node, so a third of the nodes carry code zero and fall outside
    // the set that the one-mode terms use.
    for (int i = 0; i < n; ++i) attrs.push_back(i % 3);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // The draw comes last in the condition, so the generator advances only for dyads that can
        // hold a tie. With 23 nodes that is 506 draws when directed and 253 when undirected.
        if (i == j || (!directed && j < i) || !tie(gen)) continue;
        bytes[size_t(i) * n + j] = 1;
        if (!directed) bytes[size_t(j) * n + i] = 1;
        // Undirected ties given both ways round, directed ones once.
        tails.push_back(directed || (i + j) % 2 ? i : j);
        // The condition groups as (directed || odd sum) ? j : i. For an undirected network, tie
        // 1-2 has sum 3 and is stored as tail 1, head 2, while tie 1-3 has sum 4 and is stored as
        // tail 3, head 1. Each tie is still listed once.
        heads.push_back(directed || (i + j) % 2 ? j : i);
      }
  }
  // Value-initialised, so fields not set here are zero or null. Call it again after changing
  // terms, because both the pointer and the count are taken at the time of the call.
  velto_model model() const {
    velto_model m{};
    m.n_nodes = n;
    m.directed = directed;
    m.n_terms = static_cast<int32_t>(terms.size());
    m.terms = terms.data();
    m.n_attrs = 1;
    m.attrs = attrs.data();
    return m;
  }
  velto_edge_list edges() const {
    return {n, directed, static_cast<int64_t>(tails.size()), tails.data(), heads.data()};
  }
};

class SparseModel : public ::testing::TestWithParam<bool> {};

TEST_P(SparseModel, StatisticsEqualTheBitRowModelsBitForBit) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    // Tie probability rises with the seed, 0.12, 0.24, 0.36 and 0.48, so the comparison covers
    // thin and fairly dense networks.
    const Fixture f(23, 0.12 * seed, GetParam(), seed);
    const velto_model model = f.model();
    const velto_edge_list net = f.edges();
    std::vector<double> dense(f.terms.size()), sparse(f.terms.size());
    ASSERT_EQ(velto_model_stats(&model, f.bytes.data(), dense.data()), VELTO_OK);
    ASSERT_EQ(velto_sparse_stats(&model, &net, sparse.data(), nullptr), VELTO_OK);
    // Exact comparison of doubles with no tolerance. A change that sums the same contributions in
    // another order can fail here through rounding alone.
    EXPECT_EQ(sparse, dense) << "seed " << seed;
  }
}

TEST_P(SparseModel, SeededChainsEqualTheBitRowChainsForAnyThreadCount) {
  const Fixture f(30, 0.08, GetParam(), 7);
  const velto_model model = f.model();
  const velto_edge_list net = f.edges();
  // Every term gets a small non-zero coefficient, so each change statistic takes part in the
  // acceptance decisions and an error in one can alter the chain.
  std::vector<double> theta(f.terms.size(), 0.01);
  theta[0] = -2.0;
  velto_model_sampler config{};
  config.theta = theta.data();
  config.seed = 2024;
  config.n_chains = 3;
  config.n_samples = 5;
  config.burnin = 2000;
  config.interval = 500;
  // Statistics are laid out as chain, sample, term, hence 3 * 5 * k values; final networks take
  // one n x n block per chain.
  const size_t k = f.terms.size(), cells = size_t(f.n) * f.n;
  std::vector<double> dense(3 * 5 * k);
  Net finals(3 * cells);
  std::vector<int32_t> dense_accepted(3);
  velto_model_output dense_out{};
  dense_out.stats = dense.data();
  dense_out.accepted = dense_accepted.data();
  dense_out.final_nets = finals.data();
  config.adjacency = f.bytes.data();
  ASSERT_EQ(velto_model_sample(&model, &config, &dense_out), VELTO_OK);
  // The bit-row sampler starts from config.adjacency, the sparse one from the edge list. Clearing
  // the field makes sure that the second call gets its start from net alone.
  config.adjacency = nullptr;
  // The reference was computed once, before this loop, so both thread counts are held to the same
  // numbers: a chain may depend on its seed and index but not on which thread runs it.
  for (int threads : {1, 2}) {
    velto::set_max_threads(threads);
    std::vector<double> stats(3 * 5 * k);
    std::vector<int32_t> accepted(3), tails(3 * 1000), heads(3 * 1000);
    std::vector<int64_t> ties(3);
    // Each chain has 1000 slots, and chain c starts at c * 1000 in tails and heads. Thirty nodes
    // allow at most 870 directed ties, so this buffer cannot run short.
    velto_sparse_output out{stats.data(), accepted.data(), ties.data(), 1000, tails.data(), heads.data()};
    ASSERT_EQ(velto_sparse_sample(&model, &net, &config, &out, 0, nullptr), VELTO_OK);
    EXPECT_EQ(stats, dense);
    EXPECT_EQ(accepted, dense_accepted);
    for (int c = 0; c < 3; ++c) {
      Net got(cells, 0);
      // Only the first ties[c] slots of a chain's block hold its final network; the slots after
      // them are not read.
      for (int64_t e = 0; e < ties[size_t(c)]; ++e) {
        const int i = tails[size_t(c) * 1000 + size_t(e)], j = heads[size_t(c) * 1000 + size_t(e)];
        // Undirected ties come back with the larger node as tail, whichever way round they were
        // given. The matrix is then filled on both sides to match the bit-row output.
        if (!f.directed) EXPECT_GT(i, j);
        got[size_t(i) * f.n + j] = 1;
        if (!f.directed) got[size_t(j) * f.n + i] = 1;
      }
      EXPECT_EQ(got, Net(finals.begin() + c * cells, finals.begin() + (c + 1) * cells)) << "chain " << c;
    }
  }
}

TEST_P(SparseModel, CollapsedDesignRowsEqualTheBitRowDesign) {
  const Fixture f(25, 0.15, GetParam(), 5);
  const velto_model model = f.model();
  const velto_edge_list net = f.edges();
  // One row per dyad at most: 600 ordered pairs when directed, 300 unordered ones otherwise.
  const int64_t rows = f.directed ? 25 * 24 : 25 * 12;
  const size_t k = f.terms.size();
  std::vector<double> X(static_cast<size_t>(rows) * k), weight(static_cast<size_t>(rows));
  std::vector<uint8_t> y(static_cast<size_t>(rows));
  int64_t unique = 0;
  ASSERT_EQ(velto_model_unique_rows(&model, f.bytes.data(), rows, X.data(), y.data(), weight.data(), &unique),
            VELTO_OK);
  // The buffers were sized for the case where no two rows are alike. They are cut to the number
  // written so that whole vectors can be compared.
  X.resize(size_t(unique) * k);
  y.resize(size_t(unique));
  weight.resize(size_t(unique));
  // Too little room: refused with the count written, then the same rows.
  std::vector<double> sX(static_cast<size_t>(rows) * k), sweight(static_cast<size_t>(rows));
  std::vector<uint8_t> sy(static_cast<size_t>(rows));
  int64_t count = 0;
  // With a capacity of 1 the call fails but still reports the number of rows needed, so a caller
  // can size its buffers from count and call again.
  ASSERT_EQ(velto_sparse_unique_rows(&model, &net, 1, sX.data(), sy.data(), sweight.data(), &count, nullptr),
            VELTO_ERR_RANGE);
  ASSERT_EQ(count, unique);
  ASSERT_EQ(velto_sparse_unique_rows(&model, &net, rows, sX.data(), sy.data(), sweight.data(), &count, nullptr),
            VELTO_OK);
  sX.resize(size_t(count) * k);
  sy.resize(size_t(count));
  sweight.resize(size_t(count));
  // Rows are compared in place, so both functions must also emit the collapsed rows in the same
  // order, not just the same set.
  EXPECT_EQ(sX, X);
  EXPECT_EQ(sy, y);
  EXPECT_EQ(sweight, weight);
}

TEST_P(SparseModel, MaskedDesignRowsAreTheRowsOfTheFreeDyads) {
  const bool directed = GetParam();
  const Fixture f(24, 0.15, directed, 8);
  const int n = f.n;
  const velto_model model = f.model();
  const velto_edge_list net = f.edges();
  const size_t k = f.terms.size();
  std::vector<int32_t> codes(static_cast<size_t>(n)), lt, lh;
  // Codes run 0, 2, 1, 0, 2, 1, ... by node, a different pattern from the attribute, so mask
  // blocks and attribute categories do not coincide.
  for (int v = 0; v < n; ++v) codes[size_t(v)] = (v * 5) % 3;
  // A 3 x 3 table indexed by code of i * 3 + code of j, where non-zero means fixed. It is
  // symmetric, so an undirected dyad gets the same answer from either end.
  const std::vector<uint8_t> cells = {1, 0, 0, 0, 0, 1, 0, 1, 0};
  // As n is 24, a multiple of 4, the test reduces to j % 4 == 1. Undirected dyad 0-1 is therefore
  // listed once, as (0,1), but 1-5 is listed twice, as (1,5) and (5,1), and must still count as
  // one dyad.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && (i * n + j) % 4 == 1) {
        lt.push_back(i);
        lh.push_back(j);
      }
  const velto_sparse_mask masks[] = {
      {VELTO_SPARSE_MASK_BLOCKS, 0, nullptr, nullptr, 3, codes.data(), cells.data()},
      {VELTO_SPARSE_MASK_FREE, int64_t(lt.size()), lt.data(), lh.data(), 0, nullptr, nullptr},
      {VELTO_SPARSE_MASK_FIXED, int64_t(lt.size()), lt.data(), lh.data(), 0, nullptr, nullptr}};
  // Matches either orientation when undirected, so a dyad listed from one end only is found from
  // the other as well.
  auto listed = [&](int i, int j) {
    for (size_t d = 0; d < lt.size(); ++d)
      if ((lt[d] == i && lh[d] == j) || (!directed && lt[d] == j && lh[d] == i)) return true;
    return false;
  };
  for (const velto_sparse_mask& mask : masks) {
    // The oracle: the rows of the free dyads in row-major order (undirected
    // i < j), collapsed in order of first appearance.
    std::vector<int32_t> ft, fh;
    for (int i = 0; i < n; ++i)
      for (int j = directed ? 0 : i + 1; j < n; ++j) {
        if (i == j) continue;
        // Nodes 1 and 2 have codes 2 and 1, which gives cell 7, a fixed dyad. Nodes 0 and 1 have
        // codes 0 and 2, which gives cell 2, a free one.
        const bool free = mask.kind == VELTO_SPARSE_MASK_BLOCKS ? cells[size_t(codes[size_t(i)] * 3 + codes[size_t(j)])] == 0
                          : mask.kind == VELTO_SPARSE_MASK_FREE ? listed(i, j)
                                                                : !listed(i, j);
        if (!free) continue;
        ft.push_back(i);
        fh.push_back(j);
      }
    std::vector<double> rows(ft.size() * k);
    std::vector<uint8_t> ties(ft.size());
    // Returns one uncollapsed row and tie value per requested dyad, in the order asked, which lets
    // the oracle below do the collapsing itself.
    ASSERT_EQ(velto_sparse_change_rows(&model, &net, int64_t(ft.size()), ft.data(), fh.data(), rows.data(),
                                       ties.data(), nullptr),
              VELTO_OK);
    std::vector<double> X, weight;
    std::vector<uint8_t> y;
    for (size_t r = 0; r < ft.size(); ++r) {
      const std::vector<double> row(rows.begin() + long(r * k), rows.begin() + long((r + 1) * k));
      // Linear search for an equal row with the same tie value. Equal change statistics with
      // different tie values stay apart, because they are different observations; u ends at
      // y.size() when nothing matches.
      size_t u = 0;
      while (u < y.size() && !(y[u] == ties[r] && std::equal(row.begin(), row.end(), X.begin() + long(u * k)))) ++u;
      if (u == y.size()) {
        X.insert(X.end(), row.begin(), row.end());
        y.push_back(ties[r]);
        weight.push_back(0.0);
      }
      // Runs for new and repeated rows alike, so new ones start from 0.0 and the weights add up to
      // the number of free dyads.
      weight[u] += 1.0;
    }
    std::vector<double> gX(ft.size() * k), gweight(ft.size());
    std::vector<uint8_t> gy(ft.size());
    int64_t count = 0;
    ASSERT_EQ(velto_sparse_unique_rows_masked(&model, &net, &mask, int64_t(ft.size()), gX.data(), gy.data(),
                                              gweight.data(), &count, nullptr),
              VELTO_OK);
    ASSERT_EQ(count, int64_t(y.size())) << "mask kind " << mask.kind;
    gX.resize(size_t(count) * k);
    gy.resize(size_t(count));
    gweight.resize(size_t(count));
    EXPECT_EQ(gX, X) << "mask kind " << mask.kind;
    EXPECT_EQ(gy, y) << "mask kind " << mask.kind;
    EXPECT_EQ(gweight, weight) << "mask kind " << mask.kind;
  }
  const int32_t self = 2;
  // A pair of a node with itself is no dyad, so a mask listing one has to be refused.
  const velto_sparse_mask bad = {VELTO_SPARSE_MASK_FREE, 1, &self, &self, 0, nullptr, nullptr};
  std::vector<double> X(k);
  std::vector<uint8_t> y(1);
  double weight = 0;
  int64_t count = 0;
  EXPECT_EQ(velto_sparse_unique_rows_masked(&model, &net, &bad, 1, X.data(), y.data(), &weight, &count, nullptr),
            VELTO_ERR_ARG);
}

TEST_P(SparseModel, DistancesFromEverySourceEqualTheGofCounts) {
  const Fixture f(40, 0.04, GetParam(), 9);
  const velto_edge_list net = f.edges();
  const std::vector<int32_t> thresholds = {1, 2, 3, 4, 5};
  // One entry more than there are thresholds. The last is not part of the running totals and is
  // compared directly below.
  std::vector<double> cumulative(thresholds.size() + 1);
  ASSERT_EQ(velto_gof_distribution(f.bytes.data(), f.n, 1, 2, thresholds.data(), 5, cumulative.data()), VELTO_OK);
  std::vector<int32_t> sources(40);
  for (int v = 0; v < 40; ++v) sources[size_t(v)] = v;
  std::vector<double> counts(6);
  ASSERT_EQ(velto_sparse_distances(&net, 40, sources.data(), 5, counts.data(), nullptr), VELTO_OK);
  // The reference counts are cumulative over the thresholds while the sparse call counts each
  // distance separately, so neighbouring entries are subtracted; the first has nothing before it.
  for (size_t d = 0; d < 5; ++d) EXPECT_EQ(counts[d], cumulative[d] - (d ? cumulative[d - 1] : 0.0)) << d;
  EXPECT_EQ(counts[5], cumulative[5]);
  // Nodes are numbered 0 to 39, so 40 is the first invalid source. A maximum distance of zero is
  // refused with a different status.
  const int32_t outside = 40;
  EXPECT_EQ(velto_sparse_distances(&net, 1, &outside, 5, counts.data(), nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_sparse_distances(&net, 1, sources.data(), 0, counts.data(), nullptr), VELTO_ERR_RANGE);
}

// A mask of each kind with the n x n mask of the same free dyads.
struct MaskCase {
  const char* name;
  // Points into vectors local to the test, which must outlive the case and must not be resized
  // after it is built; dense owns its bytes.
  velto_sparse_mask mask;
  Net dense;
};

TEST_P(SparseModel, MaskedChainsEqualTheBitRowMaskedChains) {
  const bool directed = GetParam();
  const Fixture f(28, 0.1, directed, 13);
  const int n = f.n;
  const velto_model model = f.model();
  const velto_edge_list net = f.edges();
  // Listed dyads: every 5th ordered pair (both ways round when undirected),
  // ties and non-ties alike.
  std::vector<int32_t> lt, lh;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && (i * n + j) % 5 == 0) {
        lt.push_back(i);
        lh.push_back(j);
      }
  // The listed pairs as a matrix, made symmetric when undirected. Pair (1,2) qualifies, 1 * 28 + 2
  // = 30, but (2,1) gives 57 and does not, so without the mirrored entry the dense mask would
  // disagree with itself.
  Net listed(size_t(n) * n, 0);
  for (size_t d = 0; d < lt.size(); ++d) {
    listed[size_t(lt[d]) * n + lh[d]] = 1;
    if (!directed) listed[size_t(lh[d]) * n + lt[d]] = 1;
  }
  std::vector<int32_t> codes(static_cast<size_t>(n)), halves(static_cast<size_t>(n));
  for (int v = 0; v < n; ++v) {
    codes[size_t(v)] = (v * 7) % 3;
    halves[size_t(v)] = v < 11 ? 0 : 1;  // a two-mode split: 11 nodes in mode 1
  }
  const std::vector<uint8_t> cells = {1, 0, 0, 0, 0, 1, 0, 1, 0};  // 0-0, 1-2, 2-1 fixed
  // Only the diagonal cells are fixed, which leaves ties between the two modes free and those
  // within a mode as they are in the starting network.
  const std::vector<uint8_t> modes = {1, 0, 0, 1};
  // Builds the bit-row mask, where 1 marks a free dyad, the opposite sense of the block table. The
  // diagonal stays 0 whatever the predicate says.
  auto dense_of = [&](auto free) {
    Net m(size_t(n) * n, 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) m[size_t(i) * n + j] = i != j && free(i, j);
    return m;
  };
  std::vector<MaskCase> cases = {
      {"free", {VELTO_SPARSE_MASK_FREE, int64_t(lt.size()), lt.data(), lh.data(), 0, nullptr, nullptr},
       dense_of([&](int i, int j) { return listed[size_t(i) * n + j] != 0; })},
      {"fixed", {VELTO_SPARSE_MASK_FIXED, int64_t(lt.size()), lt.data(), lh.data(), 0, nullptr, nullptr},
       dense_of([&](int i, int j) { return listed[size_t(i) * n + j] == 0; })},
      {"blocks", {VELTO_SPARSE_MASK_BLOCKS, 0, nullptr, nullptr, 3, codes.data(), cells.data()},
       dense_of([&](int i, int j) { return cells[size_t(codes[size_t(i)] * 3 + codes[size_t(j)])] == 0; })},
      {"two modes", {VELTO_SPARSE_MASK_BLOCKS, 0, nullptr, nullptr, 2, halves.data(), modes.data()},
       dense_of([&](int i, int j) { return halves[size_t(i)] != halves[size_t(j)]; })}};
  std::vector<double> theta(f.terms.size(), 0.02);
  theta[0] = -1.5;
  const size_t k = f.terms.size(), cells_n = size_t(n) * n;
  for (const MaskCase& c : cases) {
    velto_model_sampler config{};
    config.theta = theta.data();
    config.seed = 99;
    config.n_chains = 2;
    config.n_samples = 6;
    config.burnin = 1500;
    config.interval = 300;
    std::vector<double> dense(2 * 6 * k);
    Net finals(2 * cells_n);
    velto_model_output dense_out{};
    dense_out.stats = dense.data();
    dense_out.final_nets = finals.data();
    config.adjacency = f.bytes.data();
    config.mask = c.dense.data();
    ASSERT_EQ(velto_model_sample(&model, &config, &dense_out), VELTO_OK) << c.name;
    config.adjacency = nullptr;
    // The sparse calls take their mask as an argument, so the dense start and mask are both
    // cleared before the config is reused.
    config.mask = nullptr;
    for (int threads : {1, 2}) {
      velto::set_max_threads(threads);
      std::vector<double> stats(2 * 6 * k);
      std::vector<int32_t> tails(2 * 1000), heads(2 * 1000);
      std::vector<int64_t> ties(2);
      velto_sparse_output out{stats.data(), nullptr, ties.data(), 1000, tails.data(), heads.data()};
      ASSERT_EQ(velto_sparse_sample_masked(&model, &net, &c.mask, &config, &out, 0, nullptr), VELTO_OK) << c.name;
      EXPECT_EQ(stats, dense) << c.name << ", threads " << threads;
      for (int chain = 0; chain < 2; ++chain) {
        Net got(cells_n, 0);
        for (int64_t e = 0; e < ties[size_t(chain)]; ++e) {
          const int i = tails[size_t(chain) * 1000 + size_t(e)], j = heads[size_t(chain) * 1000 + size_t(e)];
          got[size_t(i) * n + j] = 1;
          if (!directed) got[size_t(j) * n + i] = 1;
        }
        EXPECT_EQ(got, Net(finals.begin() + chain * cells_n, finals.begin() + (chain + 1) * cells_n))
            << c.name << ", chain " << chain;
      }
      // Chains from their own starts (here the same network twice) are the
      // chains of the plain call.
      const velto_edge_list starts[2] = {net, net};
      std::vector<double> started(2 * 6 * k);
      // Shares the ties, tails and heads buffers with the call above and overwrites them, so this
      // must come after the final networks have been checked.
      velto_sparse_output started_out{started.data(), nullptr, ties.data(), 1000, tails.data(), heads.data()};
      ASSERT_EQ(velto_sparse_sample_starts(&model, starts, &c.mask, &config, &started_out, 0, nullptr), VELTO_OK);
      EXPECT_EQ(started, dense) << c.name;
    }
  }
  // Masks that do not fit the network are refused.
  velto_model_sampler config{};
  config.theta = theta.data();
  config.n_chains = 1;
  config.n_samples = 1;
  config.interval = 1;
  std::vector<double> stats(k);
  std::vector<int64_t> ties(1);
  velto_sparse_output out{stats.data(), nullptr, ties.data(), 0, nullptr, nullptr};
  // Node 3 paired with itself makes a self pair; 28 is one past the last node, 27.
  const int32_t self = 3, outside = 28;
  const velto_sparse_mask bad_pair = {VELTO_SPARSE_MASK_FREE, 1, &self, &self, 0, nullptr, nullptr};
  const velto_sparse_mask bad_node = {VELTO_SPARSE_MASK_FIXED, 1, &self, &outside, 0, nullptr, nullptr};
  std::vector<int32_t> bad_codes(codes);
  // With three categories the valid codes are 0 to 2. The change is made in a copy so that the
  // good mask stays usable.
  bad_codes[5] = 3;
  const velto_sparse_mask bad_code = {VELTO_SPARSE_MASK_BLOCKS, 0, nullptr, nullptr, 3, bad_codes.data(), cells.data()};
  const velto_sparse_mask bad_kind = {7, 0, nullptr, nullptr, 0, nullptr, nullptr};
  EXPECT_EQ(velto_sparse_sample_masked(&model, &net, &bad_pair, &config, &out, 0, nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_sparse_sample_masked(&model, &net, &bad_node, &config, &out, 0, nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_sparse_sample_masked(&model, &net, &bad_code, &config, &out, 0, nullptr), VELTO_ERR_ARG);
  // An unknown mask kind gives a range error, unlike the argument errors for bad pairs, nodes and
  // codes.
  EXPECT_EQ(velto_sparse_sample_masked(&model, &net, &bad_kind, &config, &out, 0, nullptr), VELTO_ERR_RANGE);
}

// The parameter is the directed flag, so each SparseModel test runs once on undirected and once on
// directed networks.
INSTANTIATE_TEST_SUITE_P(BothKinds, SparseModel, ::testing::Values(false, true));

TEST(SparseModelRefusals, TermsNodesAndBuffers) {
  Fixture f(12, 0.3, true, 3);
  velto_model model = f.model();
  velto_edge_list net = f.edges();
  for (const velto_model_term& t : {term(VELTO_TERM_EDGECOV), term(VELTO_TERM_TRANSITIVE),
                                    term(VELTO_TERM_GWESP, 0, 0, 0.5), term(VELTO_TERM_KSTAR, 2),
                                    term(VELTO_TERM_ESP, 0, 1), term(VELTO_TERM_CYCLE, 3), term(37)}) {
    // Replacing the terms can move their storage, so the model is rebuilt straight after. net
    // stays valid because the edge vectors are not touched.
    f.terms = {t};
    model = f.model();
    EXPECT_NE(velto_sparse_check(&model, &net), VELTO_OK) << "kind " << t.kind;
  }
  f.terms = {term(VELTO_TERM_EDGES)};
  model = f.model();
  EXPECT_EQ(velto_sparse_check(&model, &net), VELTO_OK);
  double stat = 0;
  std::vector<int32_t> bad_heads = f.heads;
  bad_heads[0] = f.n;  // one past the last node
  const velto_edge_list bad{f.n, 1, net.n_edges, f.tails.data(), bad_heads.data()};
  EXPECT_EQ(velto_sparse_stats(&model, &bad, &stat, nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_sparse_stats(&model, nullptr, &stat, nullptr), VELTO_ERR_ARG);

  // Room for fewer final ties than a chain ends with: refused, counts written.
  double theta = 3.0;  // dense chains
  velto_model_sampler config{};
  config.theta = &theta;
  config.seed = 1;
  config.n_chains = 1;
  config.n_samples = 1;
  config.burnin = 3000;
  config.interval = 1;
  std::vector<double> stats(1);
  std::vector<int32_t> tails(4), heads(4);
  int64_t ties = 0;
  velto_sparse_output out{stats.data(), nullptr, &ties, 4, tails.data(), heads.data()};
  EXPECT_EQ(velto_sparse_sample(&model, &net, &config, &out, 0, nullptr), VELTO_ERR_RANGE);
  EXPECT_GT(ties, 4);
  // The statistics are written even though the call is refused. The one sample is the edge count,
  // which must equal the reported number of final ties.
  EXPECT_EQ(stats[0], static_cast<double>(ties));
}

}  // namespace
