// The ERGM and ALAAM samplers with a poll hook: a hook that never stops
// (called, since the chains take longer than its interval) changes nothing, one that stops ends chains that would otherwise run for
// hours, quickly, with status VELTO_CANCELLED.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/threads.hpp"
#include "poll_hooks.hpp"
#include "velto_native.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ThreadCount {
  explicit ThreadCount(int threads) : before(velto::max_threads()) { velto::set_max_threads(threads); }
  ~ThreadCount() { velto::set_max_threads(before); }
  int before;
};

// A ring of n nodes, edges + gwesp(0.5), undirected.
struct ErgmCase {
  int n = 30;
  std::vector<uint8_t> adj;
  std::vector<float> theta{-2.0f, 0.3f}, params{0.0f, 0.5f};
  std::vector<int32_t> codes{0, 5};
  int chains = 3, burnin = 100000, samples = 20, interval = 500;
  std::vector<double> stats;
  std::vector<uint8_t> nets;

  ErgmCase() : adj(static_cast<size_t>(n) * n, 0) {
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      adj[static_cast<size_t>(i) * n + j] = adj[static_cast<size_t>(j) * n + i] = 1;
    }
  }

  velto_status run(const velto_poll_hook* hook) {
    velto_ergm_tnt_config c{};
    c.version = VELTO_ABI_VERSION;
    c.n_nodes = n;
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
    stats.assign(static_cast<size_t>(chains) * samples * 2, -7.0);
    nets.assign(static_cast<size_t>(chains) * n * n, 7);
    velto_ergm_tnt_output out{VELTO_ABI_VERSION, stats.data(), nullptr, nullptr, nets.data()};
    return velto_ergm_tnt_sample_cpu_polled(&c, &out, hook);
  }
};

struct AlaamCase {
  int n = 40, chains = 3, sweeps = 10000;
  std::vector<uint8_t> adj, y0;
  std::vector<uint8_t> y_ends;
  std::vector<double> stats;

  AlaamCase() : adj(static_cast<size_t>(n) * n, 0), y0(static_cast<size_t>(n), 0) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && (i * 7 + j * 3) % 5 == 0) adj[static_cast<size_t>(i) * n + j] = 1;
  }

  velto_status run(const velto_poll_hook* hook) {
    y_ends.assign(static_cast<size_t>(chains) * n, 7);
    stats.assign(2 * static_cast<size_t>(chains), -7.0);
    return velto_alaam_gibbs_cpu_polled(adj.data(), n, 1, y0.data(), nullptr, 0, -0.5, 0.2, nullptr,
                                        chains, 99, sweeps, y_ends.data(), stats.data(), hook);
  }
};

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
    ergm.burnin = 2000000000;
    PollRecord ergm_record;
    ergm_record.stop = true;
    auto start = Clock::now();
    EXPECT_EQ(ergm.run(&ergm_record.hook), VELTO_CANCELLED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ergm_record.total, 3);

    AlaamCase alaam;
    alaam.sweeps = 100000000;
    PollRecord alaam_record;
    alaam_record.stop = true;
    start = Clock::now();
    EXPECT_EQ(alaam.run(&alaam_record.hook), VELTO_CANCELLED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(alaam_record.total, 3);
  }
}

// Validation comes first: a bad call fails with its usual status, hook or not.
TEST(SamplerPolling, StatusesOfBadCallsAreUnchanged) {
  PollRecord record;
  ErgmCase ergm;
  ergm.samples = 0;
  EXPECT_EQ(ergm.run(&record.hook), VELTO_ERR_RANGE);
  AlaamCase alaam;
  alaam.sweeps = -1;
  EXPECT_EQ(alaam.run(&record.hook), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_saom_simulate_period_cpu_polled(nullptr, nullptr, &record.hook), VELTO_ERR_ARG);
  EXPECT_EQ(velto_saom_simulate_multi_cpu_polled(nullptr, nullptr, &record.hook), VELTO_ERR_ARG);
  EXPECT_EQ(record.calls, 0);
}

}  // namespace
