// Blocks of chains and runs: a block started at a given index reproduces,
// bit for bit, the same slots of the whole call, for all four samplers.
#include <gtest/gtest.h>

#include <omp.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "core/bit_rows.hpp"
#include "poll_hooks.hpp"
#include "velto_native.h"

namespace {

// Bytewise equality of `block` with `whole` from element `offset` on.
template <typename T>
bool same_slice(const std::vector<T>& whole, size_t offset, const std::vector<T>& block) {
  // The length test runs first, so a block that reaches past the end gives false and memcmp reads
  // no foreign memory. Comparing bytes is stricter than == on doubles: 0.0 and -0.0 differ.
  return offset + block.size() <= whole.size() &&
         std::memcmp(whole.data() + offset, block.data(), block.size() * sizeof(T)) == 0;
}

// Never sets a self-tie. A symmetric network draws each pair once, from j = i + 1 on, and mirrors
// it, so the two cells of a pair cannot disagree.
std::vector<uint8_t> random_network(int n, double density, unsigned seed, bool symmetric) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(density);
  std::vector<uint8_t> adj(static_cast<size_t>(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = symmetric ? i + 1 : 0; j < n; ++j) {
      if (i == j) continue;
      const uint8_t t = tie(gen) ? 1 : 0;
      adj[static_cast<size_t>(i) * n + j] = t;
      if (symmetric) adj[static_cast<size_t>(j) * n + i] = t;
    }
  return adj;
}

// The (first, count) blocks every test compares with the whole call: an
// uneven split, a single chain in the middle and the last chains.
struct Block {
  int first, count;
};
// Each block must end within kTotal (3 + 4 = 7, 5 + 2 = 7), or same_slice returns false. None may
// be {0, 7}, which the run methods below treat as the whole call.
const Block kBlocks[] = {{0, 3}, {3, 4}, {4, 1}, {5, 2}};
// The run methods compare the count with this value to choose between the whole-call and block
// entry points, so it is more than a size.
constexpr int kTotal = 7;

// ---- ERGM -------------------------------------------------------------------

struct TntResult {
  // Each vector holds the chains one after another: 3 samples of 2 statistics, one count in
  // accepted and n_ties, and n * n network bytes per chain.
  std::vector<double> stats;
  std::vector<int32_t> accepted, n_ties;
  std::vector<uint8_t> nets;
};

// A fixed ERGM problem whose inputs do not depend on the block asked for, so two calls differ in
// first, count and hook alone. The size 12 is written both in n and in the adj initialiser; change
// them together.
struct TntCase {
  int n = 12;
  std::vector<uint8_t> adj = random_network(12, 0.2, 3, true);
  std::vector<float> theta{-1.5f, 0.3f};
  std::vector<int32_t> codes{0, 5};
  std::vector<float> params{0.0f, 0.5f};
  const velto_poll_hook* hook = nullptr;
  int burnin = 300;

  // Sizes and zeroes the result for this many chains, then calls the sampler. One TntResult can
  // thus serve blocks of different lengths, and a refused call leaves zeros that a test can check.
  int run(int first, int chains, TntResult* r) const {
    velto_ergm_tnt_config c{};
    c.version = VELTO_ABI_VERSION;
    c.n_nodes = n;
    // Rounds up to whole 32-bit words: 12 nodes give 43 >> 5 = 1, and 33 would give 64 >> 5 = 2.
    c.words_per_row = (n + 31) >> 5;
    c.n_terms = 2;
    c.n_chains = chains;
    c.adjacency = adj.data();
    c.theta = theta.data();
    c.term_codes = codes.data();
    c.term_params = params.data();
    c.seed = 0x1234abcdULL;
    c.burnin = burnin;
    c.interval = 20;
    c.n_samples = 3;
    r->stats.assign(static_cast<size_t>(chains) * 3 * 2, 0.0);
    r->accepted.assign(chains, 0);
    r->n_ties.assign(chains, 0);
    r->nets.assign(static_cast<size_t>(chains) * n * n, 0);
    velto_ergm_tnt_output out{VELTO_ABI_VERSION, r->stats.data(), r->accepted.data(),
                              r->n_ties.data(), r->nets.data()};
    // The whole-call function takes neither a first index nor a hook, so a hook sends even {0, 7}
    // to the block function.
    return first == 0 && chains == kTotal && !hook ? velto_ergm_tnt_sample_cpu(&c, &out)
                                          : velto_ergm_tnt_sample_block_cpu(&c, &out, first, hook);
  }
};

TEST(Blocks, ErgmBlockEqualsTheSameChainsOfTheWholeCall) {
  const TntCase tc;
  TntResult whole, block;
  ASSERT_EQ(tc.run(0, kTotal, &whole), VELTO_OK);
  for (const Block b : kBlocks) {
    SCOPED_TRACE(b.first);
    ASSERT_EQ(tc.run(b.first, b.count, &block), VELTO_OK);
    // A chain has 3 * 2 = 6 statistics. Block {3, 4} is compared from element 18 on, and its 24
    // values end at 42, the length of the whole.
    EXPECT_TRUE(same_slice(whole.stats, static_cast<size_t>(b.first) * 6, block.stats));
    EXPECT_TRUE(same_slice(whole.accepted, b.first, block.accepted));
    EXPECT_TRUE(same_slice(whole.n_ties, b.first, block.n_ties));
    EXPECT_TRUE(same_slice(whole.nets, static_cast<size_t>(b.first) * tc.n * tc.n, block.nets));
  }
  // Chains differ, so the comparison above compares something.
  EXPECT_NE(std::memcmp(whole.nets.data(), whole.nets.data() + tc.n * tc.n, tc.n * tc.n), 0);
}

// Chains with a start network each: chain c equals the block sampler's
// chain first + c started at its own network, whatever the thread count.
TEST(Blocks, ErgmChainsFromTheirOwnStartsEqualSingleChainBlocks) {
  TntCase tc;
  // first is not 0, so the check below also covers the chain offset: start c belongs to chain 2 +
  // c.
  const int chains = 3, first = 2, cells = tc.n * tc.n;
  std::vector<uint8_t> starts;
  for (int c = 0; c < chains; ++c) {
    // The densities are 0.1, 0.3 and 0.5, so a chain that began from another chain's network would
    // be likely to show.
    const std::vector<uint8_t> net = random_network(tc.n, 0.1 + 0.2 * c, 40 + c, true);
    starts.insert(starts.end(), net.begin(), net.end());
  }
  // adjacency stays null here, because the start networks are passed as their own argument.
  velto_ergm_tnt_config config{};
  config.version = VELTO_ABI_VERSION;
  config.n_nodes = tc.n;
  config.words_per_row = 1;
  config.n_terms = 2;
  config.n_chains = chains;
  config.theta = tc.theta.data();
  config.term_codes = tc.codes.data();
  config.term_params = tc.params.data();
  // The seed and the sampling lengths must equal those in TntCase::run, or the single chains below
  // would not reproduce these.
  config.seed = 0x1234abcdULL;
  config.burnin = tc.burnin;
  config.interval = 20;
  config.n_samples = 3;
  // Takes the thread count as its one variable; config, starts and first are captured by reference
  // and are the same in both calls.
  auto run = [&](int threads, TntResult* r) {
    r->stats.assign(static_cast<size_t>(chains) * 6, 0.0);
    r->accepted.assign(chains, 0);
    r->n_ties.assign(chains, 0);
    r->nets.assign(static_cast<size_t>(chains) * cells, 0);
    velto_ergm_tnt_output out{VELTO_ABI_VERSION, r->stats.data(), r->accepted.data(),
                              r->n_ties.data(), r->nets.data()};
    omp_set_num_threads(threads);
    return velto_ergm_tnt_sample_starts_cpu(&config, starts.data(), &out, first, nullptr);
  };
  TntResult together, two_threads;
  ASSERT_EQ(run(1, &together), VELTO_OK);
  ASSERT_EQ(run(2, &two_threads), VELTO_OK);
  EXPECT_EQ(together.stats, two_threads.stats);
  EXPECT_EQ(together.nets, two_threads.nets);
  for (int c = 0; c < chains; ++c) {
    SCOPED_TRACE(c);
    // Gives the single-chain run the start network of chain c, cut from the joined buffer at c *
    // 144.
    tc.adj.assign(starts.begin() + c * cells, starts.begin() + (c + 1) * cells);
    TntResult alone;
    ASSERT_EQ(tc.run(first + c, 1, &alone), VELTO_OK);
    EXPECT_TRUE(same_slice(together.stats, static_cast<size_t>(c) * 6, alone.stats));
    EXPECT_TRUE(same_slice(together.accepted, c, alone.accepted));
    EXPECT_TRUE(same_slice(together.nets, static_cast<size_t>(c) * cells, alone.nets));
  }
  // Offers a buffer for the statistics alone. The two calls below must fail for their inputs: a
  // null starts pointer, then init_stats given together with start networks.
  velto_ergm_tnt_output out{VELTO_ABI_VERSION, together.stats.data(), nullptr, nullptr, nullptr};
  EXPECT_EQ(velto_ergm_tnt_sample_starts_cpu(&config, nullptr, &out, 0, nullptr), VELTO_ERR_ARG);
  const double init[2] = {0.0, 0.0};
  config.init_stats = init;
  EXPECT_EQ(velto_ergm_tnt_sample_starts_cpu(&config, starts.data(), &out, 0, nullptr), VELTO_ERR_RANGE);
}

// ---- ALAAM ------------------------------------------------------------------

struct GibbsResult {
  std::vector<uint8_t> y;
  std::vector<double> stats;
};

// A fixed ALAAM problem with one covariate (p = 1). recording switches between two samplers that
// fill stats differently: 2 values per chain, or 2 samples of 3 values. The size 15 is repeated in
// adj and x, so change it in all three.
struct GibbsCase {
  int n = 15;
  std::vector<uint8_t> adj = random_network(15, 0.25, 5, false);
  std::vector<float> x = std::vector<float>(15, 0.5f);
  std::vector<float> beta{0.4f};
  bool recording = false;  // the sampler that records 2 + p statistics per sample
  const velto_poll_hook* hook = nullptr;

  // Statistics per chain: the end's 2 values, or 2 samples of 2 + p values.
  size_t stats_per_chain() const { return recording ? 2 * 3 : 2; }

  // Calls one of four functions, by recording and by whether this is the whole call. The literal
  // arguments must stay equal within each pair, since the block is expected to match the whole bit
  // for bit.
  int run(int first, int chains, GibbsResult* r) const {
    r->y.assign(static_cast<size_t>(chains) * n, 0);
    r->stats.assign(stats_per_chain() * static_cast<size_t>(chains), 0.0);
    // The start outcomes are sized for this block's chains and are all 0, so chains can differ by
    // their index alone.
    const std::vector<uint8_t> y0(static_cast<size_t>(chains) * n, 0);
    // The hook is not part of this test, unlike in TntCase: a {0, 7} call would drop it, so tests
    // with a hook must ask for a smaller block.
    const bool whole = first == 0 && chains == kTotal;
    if (recording)
      return whole ? velto_alaam_gibbs_sample_cpu(adj.data(), n, 1, y0.data(), x.data(), 1, -0.5,
                                                  0.3, beta.data(), chains, 99, 2, 2, 2,
                                                  r->y.data(), r->stats.data())
                   : velto_alaam_gibbs_sample_block_cpu(adj.data(), n, 1, y0.data(), x.data(), 1,
                                                        -0.5, 0.3, beta.data(), chains, 99, 2, 2,
                                                        2, r->y.data(), r->stats.data(), first,
                                                        hook);
    if (whole)
      return velto_alaam_gibbs_cpu(adj.data(), n, 1, y0.data(), x.data(), 1, -0.5, 0.3,
                                   beta.data(), chains, 99, 6, r->y.data(), r->stats.data());
    return velto_alaam_gibbs_block_cpu(adj.data(), n, 1, y0.data(), x.data(), 1, -0.5, 0.3,
                                       beta.data(), chains, 99, 6, r->y.data(), r->stats.data(),
                                       first, hook);
  }
};

TEST(Blocks, AlaamBlockEqualsTheSameChainsOfTheWholeCall) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording);
    GibbsCase gc;
    gc.recording = recording;
    GibbsResult whole, block;
    ASSERT_EQ(gc.run(0, kTotal, &whole), VELTO_OK);
    for (const Block b : kBlocks) {
      SCOPED_TRACE(b.first);
      ASSERT_EQ(gc.run(b.first, b.count, &block), VELTO_OK);
      EXPECT_TRUE(same_slice(whole.y, static_cast<size_t>(b.first) * gc.n, block.y));
      // For block {4, 1} the offset is 2 * 4 = 8 for the plain sampler and 6 * 4 = 24 for the
      // recording one.
      EXPECT_TRUE(
          same_slice(whole.stats, gc.stats_per_chain() * static_cast<size_t>(b.first), block.stats));
    }
    // Chains 0 and 1 share their start and parameters, so equal ends would mean that the chain
    // index has no effect and the slices prove little.
    EXPECT_NE(std::memcmp(whole.y.data(), whole.y.data() + gc.n, gc.n), 0);
  }
}

// ---- Actor-oriented period --------------------------------------------------

struct PeriodResult {
  std::vector<double> stats, end_time;
  std::vector<float> scores, bscores;
  std::vector<int32_t> distance, distance_final, steps, bdistance, bend;
  std::vector<uint8_t> nets;
};

// A small period with one network and one behaviour. rows and cols are members that run rebuilds
// from adj, which is why run is not const. conditional, ext and bcode are what the test varies.
struct PeriodCase {
  int n = 10;
  std::vector<uint8_t> adj = random_network(10, 0.2, 7, false);
  std::vector<uint32_t> rows, cols;
  std::vector<int32_t> codes{0, 1, 2}, kinds{0, 0, 0}, dyad{-1, -1, -1}, on_b{0, 0, 0};
  std::vector<int32_t> bcode{0}, bstart = std::vector<int32_t>(10, 1);
  bool conditional = false;
  const velto_saom_period_extension* ext = nullptr;
  const velto_poll_hook* hook = nullptr;

  // The model and output structs only hold pointers, so the local vectors filled here must live
  // until the simulator returns. Each of them is sized by runs, the length of the block, not by
  // kTotal.
  int run(int first, int runs, PeriodResult* r) {
    const size_t words = static_cast<size_t>(n) * velto::words_per_row(n);
    rows.assign(words, 0);
    cols.assign(words, 0);
    velto::pack_bit_rows(adj.data(), n, rows.data(), cols.data());
    // The runs share their rates and parameters, so a difference between two runs comes from the
    // run index.
    const std::vector<float> rates(runs, 3.0f), brates(runs, 1.5f);
    std::vector<float> theta, btheta(runs, -0.2f);
    // theta has one row of 3 effects per run, giving 3 * runs values to match n_effects.
    for (int k = 0; k < runs; ++k) theta.insert(theta.end(), {-1.6f, 1.2f, 0.3f});
    velto_saom_period_model m{};
    m.version = VELTO_ABI_VERSION;
    m.n_actors = n;
    m.words_per_row = velto::words_per_row(n);
    m.n_effects = 3;
    m.n_runs = runs;
    m.net_rows = rows.data();
    m.net_cols = cols.data();
    m.rates = rates.data();
    m.theta = theta.data();
    m.effect_code = codes.data();
    m.effect_kind = kinds.data();
    m.effect_dyad_index = dyad.data();
    m.effect_on_behavior = on_b.data();
    m.conditional = conditional ? 1 : 0;
    m.target_distance = 8;
    m.seed = 2024;
    m.n_behavior_effects = 1;
    m.behavior_rates = brates.data();
    m.behavior_theta = btheta.data();
    m.behavior_code = bcode.data();
    // Every actor starts at 1, between the minimum 0 and the maximum 2, so a behaviour step can go
    // either way.
    m.behavior_start = bstart.data();
    m.behavior_min = 0;
    m.behavior_max = 2;
    m.behavior_range = 2.0f;
    const size_t J = static_cast<size_t>(runs);
    r->stats.assign(J * 3, 0.0);
    r->end_time.assign(J, 0.0);
    // Scores have one value more than there are effects: 4 per run for the 3 network effects, and
    // 2 for the single behaviour effect.
    r->scores.assign(J * 4, 0.0f);
    r->bscores.assign(J * 2, 0.0f);
    r->distance.assign(J, 0);
    r->distance_final.assign(J, 0);
    r->steps.assign(J, 0);
    r->bdistance.assign(J, 0);
    r->bend.assign(J * n, 0);
    r->nets.assign(J * n * n, 0);
    velto_saom_period_output out{};
    out.version = VELTO_ABI_VERSION;
    out.stats = r->stats.data();
    out.end_time = r->end_time.data();
    out.scores = r->scores.data();
    out.distance = r->distance.data();
    out.distance_final = r->distance_final.data();
    out.steps = r->steps.data();
    out.behavior_distance = r->bdistance.data();
    out.behavior_scores = r->bscores.data();
    out.behavior_end = r->bend.data();
    out.want_final_nets = 1;
    out.final_nets = r->nets.data();
    // The block function takes ext even when it is null, whereas the whole call has one function
    // with and one without it. As in GibbsCase, the {0, 7} path does not pass the hook.
    if (first != 0 || runs != kTotal)
      return velto_saom_simulate_period_block_cpu(&m, ext, &out, first, hook);
    return ext ? velto_saom_simulate_period_ext_cpu(&m, ext, &out)
               : velto_saom_simulate_period_cpu(&m, &out);
  }
};

TEST(Blocks, PeriodBlockEqualsTheSameRunsOfTheWholeCall) {
  // The extension's covariate effect on the behaviour, read from its values.
  const std::vector<double> cov{0.1, -0.4, 0.9, 0.0, 0.3, -1.0, 0.6, 0.2, -0.2, 0.8};
  // ext keeps a pointer into cov, one value for each of the 10 actors, so both are declared
  // outside the loops that use them.
  const velto_saom_period_extension ext{VELTO_ABI_VERSION, cov.data()};
  // Covers the four combinations of the two switches; each builds a new PeriodCase, so bcode = {7}
  // does not carry over.
  for (const bool extended : {false, true})
  for (const bool conditional : {false, true}) {
    SCOPED_TRACE(conditional);
    SCOPED_TRACE(extended);
    PeriodCase pc;
    pc.conditional = conditional;
    if (extended) {
      pc.ext = &ext;
      // Replaces the one behaviour code and keeps the length at 1, as n_behavior_effects is fixed
      // at 1 in run.
      pc.bcode = {7};
    }
    PeriodResult whole, block;
    ASSERT_EQ(pc.run(0, kTotal, &whole), VELTO_OK);
    for (const Block b : kBlocks) {
      SCOPED_TRACE(b.first);
      ASSERT_EQ(pc.run(b.first, b.count, &block), VELTO_OK);
      // The offset of a field is f times its size per run. For block {5, 2} the scores start at 20
      // and the networks at 5 * 100 = 500.
      const size_t f = static_cast<size_t>(b.first);
      EXPECT_TRUE(same_slice(whole.stats, f * 3, block.stats));
      EXPECT_TRUE(same_slice(whole.end_time, f, block.end_time));
      EXPECT_TRUE(same_slice(whole.scores, f * 4, block.scores));
      EXPECT_TRUE(same_slice(whole.bscores, f * 2, block.bscores));
      EXPECT_TRUE(same_slice(whole.distance, f, block.distance));
      EXPECT_TRUE(same_slice(whole.distance_final, f, block.distance_final));
      EXPECT_TRUE(same_slice(whole.steps, f, block.steps));
      EXPECT_TRUE(same_slice(whole.bdistance, f, block.bdistance));
      EXPECT_TRUE(same_slice(whole.bend, f * pc.n, block.bend));
      EXPECT_TRUE(same_slice(whole.nets, f * pc.n * pc.n, block.nets));
    }
    // Guards against runs that are copies of each other, for which a block read from the wrong
    // slot would still match.
    EXPECT_NE(whole.steps[0], whole.steps[1]);
  }
}

// ---- Actor-oriented multi-network -------------------------------------------

struct MultiResult {
  std::vector<float> rate_scores, scores;
  std::vector<double> end_time;
  std::vector<int32_t> steps;
  std::vector<uint8_t> nets;
};

// Two networks on the same 8 actors, packed one after the other. nets_of places effects 0 and 1 on
// network 0, and 2 and 3 on network 1. The entry in others is an effect's own network except for
// the last, which names network 0.
struct MultiCase {
  int n = 8;
  std::vector<uint8_t> adj = random_network(8, 0.3, 11, false);
  std::vector<uint32_t> rows, cols;
  std::vector<int32_t> codes{0, 1, 0, 33}, kinds{0, 0, 0, 0}, nets_of{0, 0, 1, 1};
  std::vector<int32_t> others{0, 0, 1, 0}, dyad{-1, -1, -1, -1}, undirected{0, 0};
  const velto_poll_hook* hook = nullptr;

  // Run r of the whole call has its own parameters, so that a block must
  // read its rows from its own position.
  static std::vector<float> per_run(int first, int runs, std::vector<float> row, float step) {
    // Builds the rows for runs first to first + runs - 1, so that a row depends on the run's index
    // in the whole call. With rates {2, 1} and step 0.25, run 3 gets {2.75, 1.75} both in the
    // whole call and as the first row of block {3, 4}.
    std::vector<float> out;
    for (int k = 0; k < runs; ++k) {
      // The sum is taken in 64 bits because a test passes INT_MAX - 1 with 3 runs, which would
      // overflow an int. Taking r % 7 keeps the parameters small for such indices and still gives
      // the 7 runs of the whole call different rows.
      const int64_t r = static_cast<int64_t>(first) + k;
      for (float v : row) out.push_back(v + step * static_cast<float>(r % 7));
    }
    return out;
  }

  int run(int first, int runs, MultiResult* r) {
    const size_t words = static_cast<size_t>(n) * velto::words_per_row(n);
    // Each network needs words entries, so the second starts at offset words; both are packed from
    // the same adj.
    rows.assign(2 * words, 0);
    cols.assign(2 * words, 0);
    velto::pack_bit_rows(adj.data(), n, rows.data(), cols.data());
    velto::pack_bit_rows(adj.data(), n, rows.data() + words, cols.data() + words);
    const std::vector<float> rates = per_run(first, runs, {2.0f, 1.0f}, 0.25f);
    const std::vector<float> theta = per_run(first, runs, {-1.2f, 0.8f, -1.0f, 1.0f}, 0.05f);
    velto_saom_multi_model m{};
    m.version = VELTO_ABI_VERSION;
    m.n_actors = n;
    m.words_per_row = velto::words_per_row(n);
    m.n_effects = 4;
    m.n_runs = runs;
    m.n_networks = 2;
    m.net_rows = rows.data();
    m.net_cols = cols.data();
    m.rates = rates.data();
    m.theta = theta.data();
    m.effect_code = codes.data();
    m.effect_kind = kinds.data();
    m.effect_net = nets_of.data();
    m.effect_other_net = others.data();
    m.effect_dyad_index = dyad.data();
    m.undirected = undirected.data();
    m.seed = 77;
    const size_t J = static_cast<size_t>(runs);
    r->rate_scores.assign(J * 2, 0.0f);
    r->scores.assign(J * 4, 0.0f);
    r->end_time.assign(J, 0.0);
    r->steps.assign(J, 0);
    // A run ends with two networks of 8 * 8 bytes, so it fills 128 bytes, and the test steps by f
    // * 2 * n * n.
    r->nets.assign(J * 2 * n * n, 0);
    velto_saom_multi_output out{VELTO_ABI_VERSION, r->rate_scores.data(), r->scores.data(),
                                r->end_time.data(), r->steps.data(), r->nets.data()};
    // As in TntCase, a hook forces the block function, since the whole call has no parameter for
    // it.
    return first == 0 && runs == kTotal && !hook ? velto_saom_simulate_multi_cpu(&m, &out)
                                        : velto_saom_simulate_multi_block_cpu(&m, &out, first, hook);
  }
};

TEST(Blocks, MultiBlockEqualsTheSameRunsOfTheWholeCall) {
  MultiCase mc;
  MultiResult whole, block;
  ASSERT_EQ(mc.run(0, kTotal, &whole), VELTO_OK);
  for (const Block b : kBlocks) {
    SCOPED_TRACE(b.first);
    ASSERT_EQ(mc.run(b.first, b.count, &block), VELTO_OK);
    const size_t f = static_cast<size_t>(b.first);
    EXPECT_TRUE(same_slice(whole.rate_scores, f * 2, block.rate_scores));
    EXPECT_TRUE(same_slice(whole.scores, f * 4, block.scores));
    EXPECT_TRUE(same_slice(whole.end_time, f, block.end_time));
    EXPECT_TRUE(same_slice(whole.steps, f, block.steps));
    EXPECT_TRUE(same_slice(whole.nets, f * 2 * mc.n * mc.n, block.nets));
  }
  // Runs 0 and 1 differ in their parameters as well as in their index, so their end times should
  // not coincide.
  EXPECT_NE(whole.end_time[0], whole.end_time[1]);
}

// A first index below 0, or one whose last chain or run would pass INT32_MAX,
// is refused with status 2 and nothing written; the largest valid one runs.
TEST(Blocks, FirstIndexOutOfRangeIsRefusedBeforeAnythingIsWritten) {
  // Neither value is 0, so each run method takes its block function, the one that receives the
  // first index.
  const int bad_first[] = {-1, INT_MAX - 1};
  TntCase tc;
  GibbsCase gc;
  PeriodCase pc;
  MultiCase mc;
  for (const int first : bad_first) {
    SCOPED_TRACE(first);
    TntResult t;
    GibbsResult g;
    PeriodResult p;
    MultiResult m;
    // Three chains or runs: from INT_MAX - 1 the last would be INT_MAX + 1.
    EXPECT_EQ(tc.run(first, 3, &t), VELTO_ERR_RANGE);
    EXPECT_EQ(gc.run(first, 3, &g), VELTO_ERR_RANGE);
    EXPECT_EQ(pc.run(first, 3, &p), VELTO_ERR_RANGE);
    EXPECT_EQ(mc.run(first, 3, &m), VELTO_ERR_RANGE);
    // run zeroes the buffers before it calls the sampler, so zeros afterwards mean that the
    // refused call left these fields alone. The Gibbs case is not recording, hence 3 * 2 = 6
    // statistics.
    EXPECT_EQ(t.accepted, std::vector<int32_t>(3, 0));
    EXPECT_EQ(g.stats, std::vector<double>(6, 0.0));
    EXPECT_EQ(p.steps, std::vector<int32_t>(3, 0));
    EXPECT_EQ(m.steps, std::vector<int32_t>(3, 0));
  }
  TntResult t;
  GibbsResult g;
  PeriodResult p;
  MultiResult m;
  // Two chains take the indices INT_MAX - 1 and INT_MAX, so the last one still fits and the call
  // must succeed.
  EXPECT_EQ(tc.run(INT_MAX - 1, 2, &t), VELTO_OK);
  EXPECT_EQ(gc.run(INT_MAX - 1, 2, &g), VELTO_OK);
  EXPECT_EQ(pc.run(INT_MAX - 1, 2, &p), VELTO_OK);
  EXPECT_EQ(mc.run(INT_MAX - 1, 2, &m), VELTO_OK);
}

// Blocks keep the thread independence of the samplers.
TEST(Blocks, BlockResultsDoNotDependOnTheThreadCount) {
  PeriodCase pc;
  PeriodResult one, two;
  // The thread count is a setting of the OpenMP runtime and outlives the test, so it is saved here
  // and put back before the comparisons.
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  // Runs 4, 5 and 6 are simulated twice with the same inputs, and the results are compared
  // exactly.
  ASSERT_EQ(pc.run(4, 3, &one), VELTO_OK);
  omp_set_num_threads(2);
  ASSERT_EQ(pc.run(4, 3, &two), VELTO_OK);
  omp_set_num_threads(before);
  EXPECT_EQ(one.nets, two.nets);
  EXPECT_EQ(one.steps, two.steps);
  EXPECT_EQ(one.bend, two.bend);
}

// Blocks poll like the samplers: a hook that never stops is told the block's
// count and changes nothing; one that stops ends a long block quickly.
TEST(Blocks, BlocksAnswerThePollHook) {
  PollRecord record;
  TntCase tc;
  GibbsCase gc, rc;
  PeriodCase pc;
  MultiCase mc;
  // gc and rc differ in this flag alone, so both Gibbs block functions are polled.
  rc.recording = true;
  TntResult t, t_plain;
  GibbsResult g, g_plain, r, r_plain;
  PeriodResult p, p_plain;
  MultiResult m, m_plain;
  // The reference results come first, while the hooks are still null; the same {2, 3} blocks are
  // then repeated with the hook.
  ASSERT_EQ(tc.run(2, 3, &t_plain), VELTO_OK);
  ASSERT_EQ(gc.run(2, 3, &g_plain), VELTO_OK);
  ASSERT_EQ(rc.run(2, 3, &r_plain), VELTO_OK);
  ASSERT_EQ(pc.run(2, 3, &p_plain), VELTO_OK);
  ASSERT_EQ(mc.run(2, 3, &m_plain), VELTO_OK);
  // One record serves the five samplers, so its call count below is their joint count and does not
  // show which of them polled.
  tc.hook = gc.hook = rc.hook = pc.hook = mc.hook = &record.hook;
  EXPECT_EQ(tc.run(2, 3, &t), VELTO_OK);
  EXPECT_EQ(gc.run(2, 3, &g), VELTO_OK);
  EXPECT_EQ(rc.run(2, 3, &r), VELTO_OK);
  EXPECT_EQ(pc.run(2, 3, &p), VELTO_OK);
  EXPECT_EQ(mc.run(2, 3, &m), VELTO_OK);
  EXPECT_GE(record.calls, 1);
  // The total must be 3, the number of chains or runs in the block, and not 5, the index at which
  // it ends.
  EXPECT_EQ(record.total, 3);
  EXPECT_EQ(t.stats, t_plain.stats);
  EXPECT_EQ(g.y, g_plain.y);
  EXPECT_EQ(r.stats, r_plain.stats);
  EXPECT_EQ(p.nets, p_plain.nets);
  EXPECT_EQ(m.nets, m_plain.nets);

  // Uses a second record, so the stop flag cannot affect the counts checked above.
  PollRecord stopping;
  stopping.stop = true;
  tc.hook = &stopping.hook;
  // The value is below INT_MAX (2147483647), so it fits the int field. The test ends soon only if
  // the sampler looks at the hook during the burn-in and not just between chains.
  tc.burnin = 2000000000;  // hours of proposals
  EXPECT_EQ(tc.run(2, 3, &t), VELTO_CANCELLED);
}

}  // namespace
