// The samplers and the long statistics routines with a poll hook: a hook
// that never stops (called at least at the first check) changes nothing, one
// that stops ends chains that would otherwise run for hours, quickly, with
// status VELTO_CANCELLED.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/threads.hpp"
#include "poll_hooks.hpp"
#include "velto_model.h"
#include "velto_native.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets the thread limit for one scope. The destructor puts the old limit back, also when a failed
// ASSERT returns from the test early, so a limit set here cannot leak into later tests.
struct ThreadCount {
  // The initialiser of `before` runs ahead of the body, so it reads the limit that held before
  // this object changed it.
  explicit ThreadCount(int threads) : before(velto::max_threads()) { velto::set_max_threads(threads); }
  ~ThreadCount() { velto::set_max_threads(before); }
  int before;
};

// A ring of n nodes, edges + gwesp(0.5), undirected.
struct ErgmCase {
  // Declared ahead of `adj` because the constructor sizes `adj` from n, and members are
  // initialised in declaration order.
  int n = 30;
  std::vector<uint8_t> adj;
  std::vector<float> theta{-2.0f, 0.3f}, params{0.0f, 0.5f};
  std::vector<int32_t> codes{0, 5};
  int chains = 3, burnin = 100000, samples = 20, interval = 500;
  std::vector<double> stats;
  std::vector<uint8_t> nets;

  ErgmCase() : adj(static_cast<size_t>(n) * n, 0) {
    for (int i = 0; i < n; ++i) {
      // The modulo closes the ring: node 29 links to node 0. Both bytes of a pair are set, as the
      // network is undirected, which gives 30 edges.
      const int j = (i + 1) % n;
      adj[static_cast<size_t>(i) * n + j] = adj[static_cast<size_t>(j) * n + i] = 1;
    }
  }

  // Fills the output buffers afresh and samples with `hook`; a null hook gives the plain run that
  // polled runs are compared with. The zeroed config leaves `directed` at 0 and the mask null.
  velto_status run(const velto_poll_hook* hook) {
    velto_ergm_tnt_config c{};
    c.version = VELTO_ABI_VERSION;
    c.n_nodes = n;
    // Number of 32-bit words that hold n bits, rounded up: n = 30 gives 61 >> 5 = 1, and n = 33
    // would give 64 >> 5 = 2.
    c.words_per_row = (n + 31) >> 5;
    c.n_terms = 2;
    c.n_chains = chains;
    c.adjacency = adj.data();
    c.theta = theta.data();
    c.term_codes = codes.data();
    c.term_params = params.data();
    c.seed = 77;
    c.burnin = burnin;
    c.interval = interval;
    c.n_samples = samples;
    // Both buffers start from fixed filler values, so entries that a call leaves unwritten are
    // equal in the two runs compared. The 2 is the number of terms.
    stats.assign(static_cast<size_t>(chains) * samples * 2, -7.0);
    nets.assign(static_cast<size_t>(chains) * n * n, 7);
    velto_ergm_tnt_output out{VELTO_ABI_VERSION, stats.data(), nullptr, nullptr, nets.data()};
    return velto_ergm_tnt_sample_cpu_polled(&c, &out, hook);
  }
};

// Gibbs chains of a binary node outcome, all starting from the zero vector `y0`.
struct AlaamCase {
  int n = 40, chains = 3, sweeps = 10000;
  std::vector<uint8_t> adj, y0;
  std::vector<uint8_t> y_ends;
  std::vector<double> stats;

  AlaamCase() : adj(static_cast<size_t>(n) * n, 0), y0(static_cast<size_t>(n), 0) {
    // Modulo 5, 7i + 3j equals 2(i - j), so an entry is set exactly when i and j differ by a
    // multiple of 5. The result is symmetric: five separate groups of 8 nodes, each fully linked.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && (i * 7 + j * 3) % 5 == 0) adj[static_cast<size_t>(i) * n + j] = 1;
  }

  // The buffer sizes depend on `chains` and not on `sweeps`, so a test may set any sweep count
  // without changing them.
  velto_status run(const velto_poll_hook* hook) {
    y_ends.assign(static_cast<size_t>(chains) * n, 7);
    stats.assign(2 * static_cast<size_t>(chains), -7.0);
    return velto_alaam_gibbs_cpu_polled(adj.data(), n, 1, y0.data(), nullptr, 0, -0.5, 0.2, nullptr,
                                        chains, 99, sweeps, y_ends.data(), stats.data(), hook);
  }
};

// A directed network of n nodes with a general model (edges + mutual +
// ttriple + gwidegree(0.5)), which only the general sampler takes.
struct GeneralCase {
  int n = 40, chains = 3, samples = 20;
  int64_t burnin = 50000, interval = 500;
  std::vector<uint8_t> adj;
  std::vector<velto_model_term> terms{{VELTO_TERM_EDGES, 0, 0, 0, 0.0},
                                      {VELTO_TERM_MUTUAL, 0, 0, 0, 0.0},
                                      {VELTO_TERM_TTRIPLE, 0, 0, 0, 0.0},
                                      {VELTO_TERM_GWIDEGREE, 0, 0, 0, 0.5}};
  std::vector<double> theta{-2.5, 1.0, 0.1, -0.5};
  std::vector<double> stats;
  std::vector<uint8_t> nets;

  explicit GeneralCase(int nodes = 40) : n(nodes), adj(static_cast<size_t>(nodes) * nodes, 0) {
    // Unlike the pattern above, this one is not symmetric: 1 -> 5 is a tie (7 + 15 = 22) but 5 ->
    // 1 is not (35 + 3 = 38). Ties are mutual only between nodes that are both multiples of 11.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && (i * 7 + j * 3) % 11 == 0) adj[static_cast<size_t>(i) * n + j] = 1;
  }

  // The returned model points into `terms`, so this object must outlive it and `terms` must not be
  // resized while it is in use.
  velto_model model() const {
    velto_model m{};
    m.n_nodes = n;
    m.directed = 1;
    m.n_terms = static_cast<int32_t>(terms.size());
    m.terms = terms.data();
    return m;
  }
  // One row per ordered pair of distinct nodes: 40 * 39 = 1560 by default.
  int64_t rows() const { return static_cast<int64_t>(n) * (n - 1); }

  velto_status run(const velto_poll_hook* hook) {
    const velto_model m = model();
    velto_model_sampler c{};
    c.adjacency = adj.data();
    c.theta = theta.data();
    c.seed = 5;
    c.n_chains = chains;
    c.n_samples = samples;
    c.burnin = burnin;
    c.interval = interval;
    stats.assign(static_cast<size_t>(chains) * samples * terms.size(), -7.0);
    nets.assign(static_cast<size_t>(chains) * n * n, 7);
    velto_model_output out{stats.data(), nullptr, nullptr, nets.data()};
    return velto_model_sample_polled(&m, &c, &out, hook);
  }
};

// Outputs of the statistics routines of one network, by a hook or none.
struct StatisticsOutputs {
  // The order matters: `unique_X` and `unique_y` take their sizes from `X` and `y`, which must be
  // initialised first. They have room for every row, the case in which no two rows coincide.
  std::vector<double> stats, X, unique_X, weight, network;
  std::vector<uint8_t> y, unique_y;
  int64_t unique = -1;
  std::vector<velto_status> statuses;

  StatisticsOutputs(const GeneralCase& g, const velto_poll_hook* hook)
      : stats(g.terms.size()),
        X(static_cast<size_t>(g.rows()) * g.terms.size()),
        unique_X(X.size()),
        weight(static_cast<size_t>(g.rows())),
        network(3),
        y(static_cast<size_t>(g.rows())),
        unique_y(y.size()) {
    const velto_model m = g.model();
    const int32_t codes[3] = {0, 2, 3};  // density, transitive triplets, 3-cycles
    // A braced list is evaluated from left to right, so the four routines run in this order on the
    // same hook. The stopping test relies on the network statistics coming last.
    statuses = {velto_model_stats_polled(&m, g.adj.data(), stats.data(), hook),
                velto_model_change_rows_polled(&m, g.adj.data(), g.rows(), X.data(), y.data(), hook),
                velto_model_unique_rows_polled(&m, g.adj.data(), g.rows(), unique_X.data(),
                                               unique_y.data(), weight.data(), &unique, hook),
                velto_network_stats_polled(g.adj.data(), g.n, 3, codes, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                           network.data(), hook)};
  }
};

TEST(SamplerPolling, GeneralModelsStopAndAHookThatNeverStopsChangesNothing) {
  for (int threads : {1, 2}) {
    ThreadCount count(threads);
    GeneralCase plain, polled;
    ASSERT_EQ(plain.run(nullptr), VELTO_OK);
    PollRecord record;
    ASSERT_EQ(polled.run(&record.hook), VELTO_OK);
    // Compares the bytes, not the values, so even 0.0 against -0.0 would count as a difference.
    EXPECT_EQ(std::memcmp(plain.stats.data(), polled.stats.data(), plain.stats.size() * sizeof(double)), 0);
    EXPECT_EQ(plain.nets, polled.nets);
    EXPECT_GE(record.calls, 1);
    EXPECT_EQ(record.foreign_calls, 0);

    // The start network's statistics are polled first (40 rows), then the
    // chains; stopping at either ends the call.
    for (int calls_before_stop : {0, 1}) {
      GeneralCase endless;
      // The shift needs a 64-bit operand, since 2^40 does not fit an int.
      endless.burnin = int64_t{1} << 40;
      PollRecord stopping;
      stopping.stop = true;
      stopping.calls_before_stop = calls_before_stop;
      const auto start = Clock::now();
      EXPECT_EQ(endless.run(&stopping.hook), VELTO_CANCELLED);
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
      // The total shows which loop was stopped: 40 is the node count, polled by the start
      // statistics, and 3 is the number of chains.
      EXPECT_EQ(stopping.total, calls_before_stop == 0 ? 40 : 3);
    }
  }
}

TEST(SamplerPolling, StatisticsRoutinesStopAndAHookThatNeverStopsChangesNothing) {
  const GeneralCase g(120);
  const StatisticsOutputs plain(g, nullptr);
  PollRecord record;
  const StatisticsOutputs polled(g, &record.hook);
  for (velto_status status : plain.statuses) EXPECT_EQ(status, VELTO_OK);
  EXPECT_EQ(polled.statuses, plain.statuses);
  EXPECT_EQ(polled.stats, plain.stats);
  EXPECT_EQ(polled.X, plain.X);
  EXPECT_EQ(polled.y, plain.y);
  EXPECT_EQ(polled.unique, plain.unique);
  EXPECT_EQ(polled.network, plain.network);
  EXPECT_GE(record.calls, 4);
  EXPECT_EQ(record.foreign_calls, 0);
  // The statistics agree with the plain routines' own.
  const velto_model m = g.model();
  // Compared below without a tolerance: the polled and plain entry points must give equal doubles.
  std::vector<double> direct(g.terms.size());
  ASSERT_EQ(velto_model_stats(&m, g.adj.data(), direct.data()), VELTO_OK);
  EXPECT_EQ(direct, plain.stats);

  PollRecord stopping;
  stopping.stop = true;
  const StatisticsOutputs stopped(g, &stopping.hook);
  for (velto_status status : stopped.statuses) EXPECT_EQ(status, VELTO_CANCELLED);
  // One record serves all four routines, so its calls add up: one each. A fifth would mean that a
  // routine polled again after being told to stop.
  EXPECT_EQ(stopping.calls, 4);  // each stops at its first poll
  EXPECT_EQ(stopping.total, 3 + 120);  // the last, network_stats: effects + rows
}

TEST(SamplerPolling, AHookThatNeverStopsChangesNoOutput) {
  for (int threads : {1, 2}) {
    ThreadCount count(threads);
    ErgmCase plain, polled;
    ASSERT_EQ(plain.run(nullptr), VELTO_OK);
    PollRecord ergm_record;
    ASSERT_EQ(polled.run(&ergm_record.hook), VELTO_OK);
    EXPECT_EQ(std::memcmp(plain.stats.data(), polled.stats.data(), plain.stats.size() * sizeof(double)), 0);
    EXPECT_EQ(plain.nets, polled.nets);
    EXPECT_GE(ergm_record.calls, 1);
    EXPECT_EQ(ergm_record.foreign_calls, 0);

    AlaamCase a_plain, a_polled;
    ASSERT_EQ(a_plain.run(nullptr), VELTO_OK);
    PollRecord alaam_record;
    ASSERT_EQ(a_polled.run(&alaam_record.hook), VELTO_OK);
    EXPECT_EQ(a_plain.y_ends, a_polled.y_ends);
    EXPECT_EQ(a_plain.stats, a_polled.stats);
    EXPECT_GE(alaam_record.calls, 1);
    EXPECT_EQ(alaam_record.foreign_calls, 0);
  }
}

// Chains of 2^31 proposals or 10^8 sweeps would take hours.
TEST(SamplerPolling, AHookThatStopsEndsLongChainsQuickly) {
  for (int threads : {1, 2}) {
    ThreadCount count(threads);
    ErgmCase ergm;
    // `burnin` is an int here, so the value has to stay below 2^31 = 2147483648.
    ergm.burnin = 2000000000;
    PollRecord ergm_record;
    ergm_record.stop = true;
    auto start = Clock::now();
    EXPECT_EQ(ergm.run(&ergm_record.hook), VELTO_CANCELLED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // The total is the number of chains.
    EXPECT_EQ(ergm_record.total, 3);

    AlaamCase alaam;
    alaam.sweeps = 100000000;
    PollRecord alaam_record;
    alaam_record.stop = true;
    // The clock restarts so that each sampler has its own five seconds.
    start = Clock::now();
    EXPECT_EQ(alaam.run(&alaam_record.hook), VELTO_CANCELLED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(alaam_record.total, 3);
  }
}

// Validation comes first: a bad call fails with its usual status, hook or not.
TEST(SamplerPolling, StatusesOfBadCallsAreUnchanged) {
  // Shared by all the calls below, so the single check at the end covers each of them: none may
  // reach a poll.
  PollRecord record;
  ErgmCase ergm;
  // With no samples `stats` is empty and its data pointer may be null, yet the status expected is
  // the range error, not the argument error.
  ergm.samples = 0;
  EXPECT_EQ(ergm.run(&record.hook), VELTO_ERR_RANGE);
  AlaamCase alaam;
  alaam.sweeps = -1;
  EXPECT_EQ(alaam.run(&record.hook), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_saom_simulate_period_cpu_polled(nullptr, nullptr, &record.hook), VELTO_ERR_ARG);
  EXPECT_EQ(velto_saom_simulate_multi_cpu_polled(nullptr, nullptr, &record.hook), VELTO_ERR_ARG);
  GeneralCase general;
  general.samples = 0;
  EXPECT_EQ(general.run(&record.hook), VELTO_ERR_RANGE);
  const velto_model m = general.model();
  // Four columns, one per term of the model. The buffers have full size; only the row count passed
  // below is wrong, 1559 instead of 1560.
  std::vector<double> X(static_cast<size_t>(general.rows()) * 4);
  std::vector<uint8_t> y(static_cast<size_t>(general.rows()));
  EXPECT_EQ(velto_model_change_rows_polled(&m, general.adj.data(), general.rows() - 1, X.data(), y.data(),
                                           &record.hook),
            VELTO_ERR_RANGE);
  EXPECT_EQ(velto_model_stats_polled(&m, nullptr, X.data(), &record.hook), VELTO_ERR_ARG);
  EXPECT_EQ(record.calls, 0);
}

}  // namespace
