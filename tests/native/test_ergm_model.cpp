// General ERGM models through the C interface: statistics against plain
// counts, change statistics against toggles, sampled statistics against the
// returned networks, agreement with the fixed-term sampler, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "core/threads.hpp"
#include "velto_model.h"
#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;
using Terms = std::vector<velto_model_term>;

// An undirected network draws only the cells above the diagonal and mirrors them, so the matrix is
// symmetric. The diagonal stays 0. The same seed gives the same network, which lets tests rebuild
// their input.
Net random_net(int n, double p, bool directed, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(p);
  Net m(size_t(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j || (!directed && j < i)) continue;
      m[size_t(i) * n + j] = tie(gen);
      if (!directed) m[size_t(j) * n + i] = m[size_t(i) * n + j];
    }
  return m;
}

// Owns the arrays that the C record only points to.
struct Model {
  int n;
  bool directed;
  Terms terms;
  std::vector<double> attrs, covs;
  // The record borrows from this object. It must not outlive the Model, and the vectors must not
  // be resized while it is in use, or its pointers go stale. The counts follow from the vector
  // lengths: with n = 9, nine attribute values make one attribute and 81 covariate values make one
  // matrix.
  velto_model record() const {
    velto_model m{};
    m.n_nodes = n;
    m.directed = directed;
    m.n_terms = static_cast<int32_t>(terms.size());
    m.terms = terms.data();
    m.n_attrs = static_cast<int32_t>(attrs.size() / n);
    m.attrs = attrs.data();
    m.n_dyad_covs = static_cast<int32_t>(covs.size() / (size_t(n) * n));
    m.dyad_covs = covs.empty() ? nullptr : covs.data();
    return m;
  }
};

// The order of arguments differs from the struct: attr comes last here because it is mostly 0, but
// second in the record.
velto_model_term term(int kind, int a = 0, int b = 0, double value = 0.0, int attr = 0) {
  return {kind, attr, a, b, value};
}

// Every kind defined on the network, with an attribute of three categories
// and one dyadic covariate.
Model full_model(int n, bool directed) {
  Model m{n, directed, {}, {}, {}};
  for (int i = 0; i < n; ++i) m.attrs.push_back(i % 3);
  // The product is taken modulo 11 before the division, giving values from 0.0 to 1.0 in tenths.
  for (int e = 0; e < n * n; ++e) m.covs.push_back((e * 7 % 11) / 10.0);
  m.terms = {term(VELTO_TERM_EDGES), term(VELTO_TERM_MUTUAL), term(VELTO_TERM_NODECOV),
             term(VELTO_TERM_NODEMATCH, -1), term(VELTO_TERM_NODEMATCH, 2), term(VELTO_TERM_ABSDIFF),
             term(VELTO_TERM_NODEFACTOR, 1), term(VELTO_TERM_NODEMIX, 0, 2), term(VELTO_TERM_EDGECOV),
             term(VELTO_TERM_TRIANGLE), term(VELTO_TERM_TWOPATH), term(VELTO_TERM_ISOLATES)};
  if (directed) {
    const Terms more = {term(VELTO_TERM_NODEICOV), term(VELTO_TERM_NODEOCOV), term(VELTO_TERM_NODEIFACTOR, 2),
                        term(VELTO_TERM_NODEOFACTOR, 0), term(VELTO_TERM_ISTAR, 2), term(VELTO_TERM_OSTAR, 3),
                        term(VELTO_TERM_TTRIPLE), term(VELTO_TERM_CTRIPLE), term(VELTO_TERM_TRANSITIVE),
                        term(VELTO_TERM_IDEGREE, 1), term(VELTO_TERM_ODEGREE, 0),
                        term(VELTO_TERM_GWIDEGREE, 0, 0, 0.7), term(VELTO_TERM_GWODEGREE, 0, 0, 0.3)};
    m.terms.insert(m.terms.end(), more.begin(), more.end());
    // The loop needs the shared partner types to be consecutive. It adds six terms for each type,
    // and type % 2 makes the DSP count alternate between 0 and 1.
    for (int type = VELTO_SP_OTP; type <= VELTO_SP_ISP; ++type) {
      m.terms.push_back(term(VELTO_TERM_GWESP, type, 0, 0.5));
      m.terms.push_back(term(VELTO_TERM_GWDSP, type, 0, 0.5));
      m.terms.push_back(term(VELTO_TERM_ESP, type, 1));
      m.terms.push_back(term(VELTO_TERM_DSP, type, type % 2));
      m.terms.push_back(term(VELTO_TERM_NSP, type, 1));
      m.terms.push_back(term(VELTO_TERM_GWNSP, type, 0, 0.4));
    }
    // Directed cycles start at length 2, a mutual pair, while the undirected list starts at 3. An
    // upper bound of -1 is accepted although it lies below the lower one.
    const Terms ranges = {term(VELTO_TERM_CYCLE, 2), term(VELTO_TERM_CYCLE, 3), term(VELTO_TERM_CYCLE, 4),
                          term(VELTO_TERM_IDEGRANGE, 1, 3), term(VELTO_TERM_ODEGRANGE, 2, -1)};
    m.terms.insert(m.terms.end(), ranges.begin(), ranges.end());
  } else {
    const Terms more = {term(VELTO_TERM_KSTAR, 2), term(VELTO_TERM_KSTAR, 3), term(VELTO_TERM_DEGREE, 0),
                        term(VELTO_TERM_DEGREE, 2), term(VELTO_TERM_GWDEGREE, 0, 0, 0.5),
                        term(VELTO_TERM_GWESP, 0, 0, 0.5), term(VELTO_TERM_GWDSP, 0, 0, 0.25),
                        term(VELTO_TERM_ESP, 0, 1), term(VELTO_TERM_DSP, 0, 0), term(VELTO_TERM_NSP, 0, 2),
                        term(VELTO_TERM_GWNSP, 0, 0, 0.3), term(VELTO_TERM_CYCLE, 3), term(VELTO_TERM_CYCLE, 5),
                        term(VELTO_TERM_DEGRANGE, 1, 3), term(VELTO_TERM_DEGRANGE, 2, -1)};
    m.terms.insert(m.terms.end(), more.begin(), more.end());
  }
  return m;
}

// The record has to be a named local because the call takes its address, and its pointers stay
// valid because model outlives the call. If the call fails, the test is marked failed and zeros
// may be returned.
std::vector<double> stats_of(const Model& model, const Net& net) {
  const velto_model record = model.record();
  std::vector<double> out(model.terms.size());
  EXPECT_EQ(velto_model_stats(&record, net.data(), out.data()), VELTO_OK);
  return out;
}

// The parameter says whether the networks are directed; the tests written with TEST_P run once for
// each value.
class ModelTerms : public ::testing::TestWithParam<bool> {};

TEST_P(ModelTerms, StatisticsMatchPlainCountsOfStructure) {
  const bool directed = GetParam();
  const int n = 9;
  const Net y = random_net(n, 0.35, directed, 3);
  auto tie = [&](int i, int j) { return y[size_t(i) * n + j] != 0; };
  double edges = 0, triangles = 0, two_paths = 0, isolates = 0;
  for (int i = 0; i < n; ++i) {
    bool alone = true;
    for (int j = 0; j < n; ++j) {
      // One tie in either direction is enough to stop being an isolate.
      if (tie(i, j) || tie(j, i)) alone = false;
      // An undirected tie is stored twice, so only the cell with i < j counts.
      if (tie(i, j) && (directed || i < j)) ++edges;
      for (int k = 0; k < n; ++k) {
        if (i == j || j == k || i == k) continue;
        if (tie(i, j) && tie(j, k)) two_paths += directed ? 1.0 : 0.5;  // undirected: each 2-star twice
        if (directed && tie(i, j) && tie(j, k) && tie(i, k)) ++triangles;        // transitive triples
        if (directed && tie(i, j) && tie(j, k) && tie(k, i)) triangles += 1.0 / 3;  // each cycle three times
        // An undirected triangle is met in all 6 orders of its nodes, so each visit adds a sixth.
        // Such fractions do not add up exactly, which is why the check below uses a tolerance.
        if (!directed && tie(i, j) && tie(j, k) && tie(k, i)) triangles += 1.0 / 6;
      }
    }
    isolates += alone;
  }
  Model m{n, directed, {term(VELTO_TERM_EDGES), term(VELTO_TERM_TRIANGLE), term(VELTO_TERM_TWOPATH),
                        term(VELTO_TERM_ISOLATES)}, {}, {}};
  const std::vector<double> got = stats_of(m, y);
  EXPECT_DOUBLE_EQ(got[0], edges);
  EXPECT_NEAR(got[1], triangles, 1e-9);
  EXPECT_NEAR(got[2], two_paths, 1e-9);
  EXPECT_DOUBLE_EQ(got[3], isolates);
}

TEST_P(ModelTerms, TogglingAnyDyadChangesTheStatisticsByItsChangeStatistics) {
  const bool directed = GetParam();
  const int n = 8;
  const Model model = full_model(n, directed);
  const velto_model record = model.record();
  const Net y = random_net(n, 0.4, directed, 5);
  // There is one row for each dyad that can toggle: with n = 8 that is 56 ordered pairs or 28
  // unordered ones.
  const int64_t rows = directed ? int64_t(n) * (n - 1) : int64_t(n) * (n - 1) / 2;
  const size_t k = model.terms.size();
  std::vector<double> X(size_t(rows) * k);
  Net response(static_cast<size_t>(rows));
  ASSERT_EQ(velto_model_change_rows(&record, y.data(), rows, X.data(), response.data()), VELTO_OK);
  int64_t r = 0;
  // r has to follow the order of the rows that the library writes: by i and then j, without the
  // diagonal, and only j > i when undirected.
  for (int i = 0; i < n; ++i)
    for (int j = directed ? 0 : i + 1; j < n; ++j) {
      if (i == j) continue;
      // Both versions are built whatever y holds at the dyad. The expected row is thus "tie
      // present minus tie absent", with the same sign whether the tie exists or not.
      Net with = y, without = y;
      with[size_t(i) * n + j] = 1;
      without[size_t(i) * n + j] = 0;
      // Both cells of an undirected tie must change together, or the matrix would no longer be
      // symmetric.
      if (!directed) {
        with[size_t(j) * n + i] = 1;
        without[size_t(j) * n + i] = 0;
      }
      const std::vector<double> a = stats_of(model, with), b = stats_of(model, without);
      EXPECT_EQ(response[size_t(r)], y[size_t(i) * n + j]);
      for (size_t t = 0; t < k; ++t)
        EXPECT_NEAR(X[size_t(r) * k + t], a[t] - b[t], 1e-9) << "term " << t << " dyad " << i << "," << j;
      ++r;
    }
}

TEST_P(ModelTerms, ARunsFinalStatisticsAreThoseOfItsNetworksForAnyThreadCount) {
  const bool directed = GetParam();
  const int n = 12;
  const Model model = full_model(n, directed);
  const velto_model record = model.record();
  const Net y = random_net(n, 0.2, directed, 9);
  std::vector<double> theta(model.terms.size(), 0.02);
  theta[0] = -1.0;
  velto_model_sampler config{};
  config.adjacency = y.data();
  config.theta = theta.data();
  config.seed = 77;
  config.n_chains = 3;
  config.n_samples = 4;
  config.burnin = 300;
  config.interval = 100;
  auto run = [&](int threads, std::vector<double>& stats, Net& nets) {
    // The layout is chain, then sample, then term: 3 chains of 4 samples, with one value for each
    // term.
    stats.assign(size_t(3 * 4) * model.terms.size(), 0.0);
    nets.assign(size_t(3) * n * n, 0);
    velto_model_output out{};
    out.stats = stats.data();
    out.final_nets = nets.data();
    // The thread limit is a setting of the process and outlives this call, so each run sets its
    // own.
    velto::set_max_threads(threads);
    EXPECT_EQ(velto_model_sample(&record, &config, &out), VELTO_OK);
  };
  std::vector<double> one, two;
  Net nets_one, nets_two;
  run(1, one, nets_one);
  run(2, two, nets_two);
  // Exact equality: neither the random numbers nor the order of additions within a chain may
  // depend on the thread count.
  EXPECT_EQ(one, two);
  EXPECT_EQ(nets_one, nets_two);
  const size_t k = model.terms.size();
  for (int c = 0; c < 3; ++c) {
    const Net final_net(nets_one.begin() + c * n * n, nets_one.begin() + (c + 1) * n * n);
    const std::vector<double> expected = stats_of(model, final_net);
    // Row c * 4 + 3 is the last sample of chain c, for example row 11 for chain 2. No step follows
    // it, so it has to describe the final network.
    for (size_t t = 0; t < k; ++t) EXPECT_NEAR(one[(size_t(c) * 4 + 3) * k + t], expected[t], 1e-8);
  }
}

// The constrained samplers keep their constraint on every network they
// return, give the same run for any thread count, and refuse moves that
// need a directed network on an undirected one.
TEST_P(ModelTerms, ConstrainedChainsKeepTheirConstraintForAnyThreadCount) {
  const bool directed = GetParam();
  const int n = 12;
  const Model model = full_model(n, directed);
  const velto_model record = model.record();
  const Net y = random_net(n, 0.25, directed, 4);
  std::vector<double> theta(model.terms.size(), 0.02);
  velto_model_sampler config{};
  config.adjacency = y.data();
  config.theta = theta.data();
  config.seed = 5;
  config.n_chains = 3;
  config.n_samples = 3;
  config.burnin = 200;
  config.interval = 50;
  // Adds up rows for out-degrees or columns for in-degrees. On a symmetric network the two are
  // equal.
  auto degrees = [&](const uint8_t* net, bool out) {
    std::vector<int> d(n, 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (net[size_t(i) * n + j]) ++d[out ? i : j];
    return d;
  };
  // The loop relies on the move kinds being consecutive, and the test below on the two one-sided
  // degree kinds being the last of them.
  for (int kind = VELTO_MOVES_BOUNDED; kind <= VELTO_MOVES_OUT_DEGREES; ++kind) {
    // 4 bounds the out-degree and 5 the in-degree, as checked at the end of the loop. The other
    // kinds get the same record.
    const velto_model_moves moves{kind, 4, 5};
    if (!directed && kind >= VELTO_MOVES_IN_DEGREES) {
      velto_model_output none{};
      // The output record has only null pointers, and the expected status is still the one for the
      // unsupported kind.
      EXPECT_EQ(velto_model_sample_moves(&record, &config, &moves, &none, 0, nullptr), VELTO_ERR_UNSUPPORTED);
      continue;
    }
    const Net empty(size_t(n) * n, 0);  // within any bounds
    // y may already have nodes above the bounds, so the bounded chains start from the empty
    // network. The pointer is set anew for each kind, because `empty` lives only for one pass of
    // the loop.
    config.adjacency = kind == VELTO_MOVES_BOUNDED ? empty.data() : y.data();
    auto run = [&](int threads, std::vector<double>& stats, Net& nets) {
      stats.assign(size_t(9) * model.terms.size(), 0.0);
      nets.assign(size_t(3) * n * n, 0);
      velto_model_output out{};
      out.stats = stats.data();
      out.final_nets = nets.data();
      velto::set_max_threads(threads);
      EXPECT_EQ(velto_model_sample_moves(&record, &config, &moves, &out, 0, nullptr), VELTO_OK);
    };
    std::vector<double> one, two;
    Net nets_one, nets_two;
    run(1, one, nets_one);
    run(2, two, nets_two);
    EXPECT_EQ(one, two) << kind;
    EXPECT_EQ(nets_one, nets_two) << kind;
    for (int c = 0; c < 3; ++c) {
      const uint8_t* net = nets_one.data() + size_t(c) * n * n;
      const std::vector<int> out_d = degrees(net, true), in_d = degrees(net, false);
      // A tie swap moves ties without changing their number. An undirected tie counts twice on
      // both sides of this comparison.
      if (kind == VELTO_MOVES_TIE_SWAP)
        EXPECT_EQ(std::accumulate(out_d.begin(), out_d.end(), 0), int(std::count(y.begin(), y.end(), 1)));
      const bool keeps_out = kind == VELTO_MOVES_DEGREES || kind == VELTO_MOVES_OUT_DEGREES;
      const bool keeps_in = kind == VELTO_MOVES_DEGREES || kind == VELTO_MOVES_IN_DEGREES;
      if (keeps_out) EXPECT_EQ(out_d, degrees(y.data(), true));
      if (keeps_in) EXPECT_EQ(in_d, degrees(y.data(), false));
      if (kind == VELTO_MOVES_BOUNDED)
        for (int v = 0; v < n; ++v) {
          EXPECT_LE(out_d[v], 4);
          // On an undirected network the in-degrees repeat the out-degrees, which were just held
          // to the tighter bound.
          if (directed) EXPECT_LE(in_d[v], 5);
        }
      const Net final_net(net, net + size_t(n) * n);
      const std::vector<double> expected = stats_of(model, final_net);
      // Row c * 3 + 2 is the last sample of chain c. The tolerance allows for rounding between the
      // sampler's figures and a fresh count.
      for (size_t t = 0; t < model.terms.size(); ++t)
        EXPECT_NEAR(one[(size_t(c) * 3 + 2) * model.terms.size() + t], expected[t], 1e-8) << kind;
    }
  }
}

// A block of chains started at a given index reproduces those chains of the
// whole run; a first index below 0 or past INT32_MAX is refused.
TEST_P(ModelTerms, ABlockOfChainsEqualsTheSameChainsOfTheWholeRun) {
  const bool directed = GetParam();
  const int n = 10;
  const Model model = full_model(n, directed);
  const velto_model record = model.record();
  const Net y = random_net(n, 0.2, directed, 4);
  std::vector<double> theta(model.terms.size(), 0.02);
  theta[0] = -1.0;
  const size_t k = model.terms.size(), cells = size_t(n) * n;
  // Returns the status instead of checking it, so the same lambda serves the good calls and the
  // refused ones. Both outputs are reset to zero before the call.
  auto run = [&](int first, int chains, std::vector<double>& stats, Net& nets) {
    velto_model_sampler config{};
    config.adjacency = y.data();
    config.theta = theta.data();
    config.seed = 31;
    config.n_chains = chains;
    config.n_samples = 2;
    config.burnin = 200;
    config.interval = 50;
    stats.assign(size_t(chains) * 2 * k, 0.0);
    nets.assign(size_t(chains) * cells, 0);
    velto_model_output out{};
    out.stats = stats.data();
    out.final_nets = nets.data();
    // A run from chain 0 takes the plain entry point and any other start the block one, so the
    // comparison below also ties the two functions together.
    return first == 0 ? velto_model_sample(&record, &config, &out)
                      : velto_model_sample_block(&record, &config, &out, first, nullptr);
  };
  std::vector<double> whole, block;
  Net whole_nets, block_nets;
  ASSERT_EQ(run(0, 5, whole, whole_nets), VELTO_OK);
  ASSERT_EQ(run(3, 2, block, block_nets), VELTO_OK);
  // The block holds chains 3 and 4. Chain 3 starts after three chains of 2 samples with k values
  // each, and in the networks after 3 * cells bytes.
  EXPECT_EQ(block, std::vector<double>(whole.begin() + 3 * 2 * k, whole.end()));
  EXPECT_EQ(block_nets, Net(whole_nets.begin() + 3 * cells, whole_nets.end()));
  // Chains 0 and 1 have to end differently. If all chains were alike, the comparisons above would
  // hold for a block started at the wrong index too.
  EXPECT_NE(Net(whole_nets.begin(), whole_nets.begin() + cells),
            Net(whole_nets.begin() + cells, whole_nets.begin() + 2 * cells));
  EXPECT_EQ(run(-1, 2, block, block_nets), VELTO_ERR_RANGE);
  // INT32_MAX itself is still a valid number, but the second chain of the block would lie beyond
  // it.
  EXPECT_EQ(run(INT32_MAX, 2, block, block_nets), VELTO_ERR_RANGE);
  // The lambda had just set the statistics to zero, so this shows that the refused call wrote
  // none.
  EXPECT_EQ(block, std::vector<double>(block.size(), 0.0));
}

INSTANTIATE_TEST_SUITE_P(Networks, ModelTerms, ::testing::Values(true, false));

// With parameters and decays that single precision holds exactly, a model
// of fixed terms gives the fixed-term sampler's statistics step for step.
TEST(ModelSampler, GivesTheFixedTermSamplersNumbers) {
  // codes and terms name the same model for the two samplers and have to be in the same order,
  // since theta is matched by position.
  struct Case {
    bool directed;
    std::vector<int32_t> codes;
    Terms terms;
  };
  const std::vector<Case> cases = {
      {false, {0, 5}, {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWESP, 0, 0, 0.5)}},
      {false, {0, 6}, {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWDSP, 0, 0, 0.5)}},
      {true, {0, 1}, {term(VELTO_TERM_EDGES), term(VELTO_TERM_MUTUAL)}}};
  for (const Case& c : cases) {
    const int n = 30;
    const Net y = random_net(n, 0.1, c.directed, 2);
    // -2.5, 0.25 and 0.5 are sums of powers of two, so the float and double samplers start from
    // identical numbers. The first parameter belongs to the edges term.
    std::vector<float> theta_f = {-2.5f, 0.25f}, params = {0.0f, 0.5f};
    std::vector<double> theta = {-2.5, 0.25};
    velto_ergm_tnt_config old{};
    old.version = VELTO_ABI_VERSION;
    old.n_nodes = n;
    // Rounds up to whole 32-bit words: (30 + 31) >> 5 is 1.
    old.words_per_row = (n + 31) >> 5;
    old.n_terms = 2;
    old.n_chains = 2;
    old.directed = c.directed;
    old.adjacency = y.data();
    old.theta = theta_f.data();
    old.term_codes = c.codes.data();
    old.term_params = params.data();
    old.seed = 99;
    old.burnin = 1000;
    old.interval = 250;
    old.n_samples = 8;
    // 2 chains, 8 samples and 2 terms make 32 values, in the same order for both samplers.
    std::vector<double> old_stats(2 * 8 * 2), new_stats(2 * 8 * 2);
    velto_ergm_tnt_output old_out{};
    old_out.version = VELTO_ABI_VERSION;
    old_out.stats = old_stats.data();
    ASSERT_EQ(velto_ergm_tnt_sample_cpu(&old, &old_out), VELTO_OK);
    const Model model{n, c.directed, c.terms, {}, {}};
    const velto_model record = model.record();
    velto_model_sampler config{};
    config.adjacency = y.data();
    config.theta = theta.data();
    // Seed, burn-in, interval and numbers of chains and samples must equal those given to the
    // fixed-term sampler; otherwise the two runs would draw different steps.
    config.seed = 99;
    config.n_chains = 2;
    config.n_samples = 8;
    config.burnin = 1000;
    config.interval = 250;
    velto_model_output out{};
    out.stats = new_stats.data();
    ASSERT_EQ(velto_model_sample(&record, &config, &out), VELTO_OK);
    for (size_t e = 0; e < old_stats.size(); ++e) EXPECT_NEAR(new_stats[e], old_stats[e], 1e-9);
  }
}

TEST(ModelSampler, RefusesTermsWhereTheyAreNotDefinedAndBadValues) {
  const Net y = random_net(5, 0.3, false, 1);
  std::vector<double> out(1);
  // Asks for the statistics of a model with one term on five nodes and returns the status. y is
  // symmetric, so it can also be passed as a directed network. Without n_attrs the model has no
  // attributes.
  auto status = [&](bool directed, velto_model_term t, int n_attrs = 0) {
    const std::vector<double> attrs(size_t(5) * n_attrs, 1.0);
    Model m{5, directed, {t}, attrs, {}};
    const velto_model record = m.record();
    return velto_model_stats(&record, y.data(), out.data());
  };
  EXPECT_EQ(status(false, term(VELTO_TERM_TTRIPLE)), VELTO_ERR_UNSUPPORTED);
  EXPECT_EQ(status(true, term(VELTO_TERM_KSTAR, 2)), VELTO_ERR_UNSUPPORTED);
  EXPECT_EQ(status(false, term(99)), VELTO_ERR_UNSUPPORTED);
  // The decay has an upper limit, and NaN needs its own case because comparisons with it are
  // false, so a simple test for "too large" would let it through.
  EXPECT_EQ(status(false, term(VELTO_TERM_GWESP, 0, 0, 1e6)), VELTO_ERR_RANGE);
  EXPECT_EQ(status(false, term(VELTO_TERM_GWESP, 0, 0, std::nan(""))), VELTO_ERR_RANGE);
  EXPECT_EQ(status(true, term(VELTO_TERM_GWESP, 7, 0, 0.5)), VELTO_ERR_RANGE);
  EXPECT_EQ(status(false, term(VELTO_TERM_NODECOV)), VELTO_ERR_RANGE);  // no attribute
  EXPECT_EQ(status(false, term(VELTO_TERM_NODECOV), 1), VELTO_OK);
  EXPECT_EQ(status(false, term(VELTO_TERM_KSTAR, 0)), VELTO_ERR_RANGE);
  EXPECT_EQ(status(false, term(VELTO_TERM_CYCLE, 2)), VELTO_ERR_RANGE);  // undirected cycles need 3 ties
  EXPECT_EQ(status(true, term(VELTO_TERM_CYCLE, 2)), VELTO_OK);
  EXPECT_EQ(status(true, term(VELTO_TERM_CYCLE, 33)), VELTO_ERR_RANGE);
  // The upper bound has to exceed the lower one, so 3 to 3 is refused, while -1 in its place is
  // accepted.
  EXPECT_EQ(status(false, term(VELTO_TERM_DEGRANGE, 3, 3)), VELTO_ERR_RANGE);
  EXPECT_EQ(status(false, term(VELTO_TERM_DEGRANGE, 3, -1)), VELTO_OK);
  EXPECT_EQ(status(true, term(VELTO_TERM_DEGRANGE, 1, 2)), VELTO_ERR_UNSUPPORTED);
  EXPECT_EQ(status(false, term(VELTO_TERM_ESP, 0, -1)), VELTO_ERR_RANGE);
  EXPECT_EQ(status(true, term(VELTO_TERM_NSP, 4, 1)), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_model_stats(nullptr, y.data(), out.data()), VELTO_ERR_ARG);
  Model m{5, false, {term(VELTO_TERM_EDGES)}, {}, {}};
  const velto_model record = m.record();
  EXPECT_EQ(velto_model_stats(&record, nullptr, out.data()), VELTO_ERR_ARG);
  // Five undirected nodes have 10 dyads, so the buffers fit the full result. The call states 9
  // rows and has to be refused, not cut short.
  std::vector<double> X(10);
  Net r(10);
  EXPECT_EQ(velto_model_change_rows(&record, y.data(), 9, X.data(), r.data()), VELTO_ERR_RANGE);
}

// Outputs of the general path recorded before the chain's tie index, random
// batches and dyad decoding were rewritten for speed, at n = 2000.
TEST(ModelSampler, LargeNetworksGiveTheRecordedOutputs) {
  struct Case {
    const char* name;
    bool directed;
    Terms terms;
    std::vector<double> theta;
    uint64_t expected;
  };
  // The edge parameter is a log-odds. Odds of 5 / 1999 give a tie probability of 5 / 2004, so
  // under the edges model alone a node has about 5 ties on average.
  const double sparse = std::log(5.0 / 1999.0);
  const std::vector<Case> cases = {
      {"edges", false, {term(VELTO_TERM_EDGES)}, {sparse}, 0x514ae848b84af106ull},
      {"edges + gwesp", false, {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWESP, 0, 0, 0.5)}, {sparse, 0.2}, 0x4e28746842460fc4ull},
      {"edges + mutual", true, {term(VELTO_TERM_EDGES), term(VELTO_TERM_MUTUAL)}, {sparse, 2.0}, 0xa709931ef11045b3ull}};
  const int n = 2000, chains = 2, samples = 30;
  for (const Case& c : cases) {
    // The start has about 2.5 expected ties for each node, half of what the edges parameter leads
    // to, so the edges chain has to add ties during burn-in.
    const Net y = random_net(n, 2.5 / (n - 1), c.directed, 5);
    const Model model{n, c.directed, c.terms, {}, {}};
    const velto_model record = model.record();
    velto_model_sampler config{};
    config.adjacency = y.data();
    config.theta = c.theta.data();
    config.seed = 4242;
    config.n_chains = chains;
    config.n_samples = samples;
    config.burnin = 50000;
    config.interval = 1000;
    // Widening chains first makes the product a size_t, here and for the networks, which take 2 *
    // 2000 * 2000 = 8,000,000 bytes.
    std::vector<double> stats(size_t(chains) * samples * c.terms.size());
    std::vector<int32_t> accepted(chains), ties(chains);
    Net nets(size_t(chains) * n * n);
    // The fields are given by position: statistics, accepted steps, tie counts, final networks.
    // Reordering the struct would swap the two int32_t arrays without a compile error.
    const velto_model_output out{stats.data(), accepted.data(), ties.data(), nets.data()};
    ASSERT_EQ(velto_model_sample(&record, &config, &out), VELTO_OK);
    uint64_t h = 0xcbf29ce484222325ull;
    // Folds bytes into h one at a time, wrapping modulo 2^64, so the result depends on their
    // order. Doubles enter by their bits: a change in the last place of one statistic, or -0.0 in
    // place of 0.0, gives another hash.
    auto mix = [&h](const void* data, size_t bytes) {
      const auto* b = static_cast<const unsigned char*>(data);
      for (size_t e = 0; e < bytes; ++e) h = (h ^ b[e]) * 0x100000001b3ull;
    };
    // The four arrays have to go in in this order, because the recorded values were formed from
    // one continuous hash. Adding, dropping or moving a call changes all three expected values.
    mix(stats.data(), stats.size() * sizeof(double));
    mix(accepted.data(), accepted.size() * sizeof(int32_t));
    mix(ties.data(), ties.size() * sizeof(int32_t));
    mix(nets.data(), nets.size());
    // A mismatch says only that some output changed, not which one; the name tells which model to
    // look at.
    EXPECT_EQ(h, c.expected) << c.name;
  }
}

}  // namespace
