// ALAAM exposure counts and Gibbs sampler against naive oracles, with the
// sampler's reproducibility, statuses and statistical behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#ifdef _OPENMP
#endif

#include "core/philox.hpp"
#include "core/threads.hpp"
#include "velto_native.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the ALAAM exposure counts and the Gibbs routines against plain loops written here, and
// their status codes on bad arguments. A GibbsCall holds one set of sampler arguments; run_gibbs
// passes it to the native routine, reference_gibbs recomputes it from the definition, and the two
// results must be exactly equal. The tests of recorded samples then take run_gibbs as their
// reference. Networks and outcomes come from fixed seeds, so a failure repeats. Tests that change
// the worker thread count put the earlier one back.
Bytes random_network(int n, double density, bool symmetric, unsigned seed, bool loops = false) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(density);
  Bytes adj(static_cast<size_t>(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = symmetric ? i : 0; j < n; ++j) {
      // A skipped diagonal draws nothing from the generator, so turning loops on changes the later
      // ties of the same seed as well.
      if (i == j && !loops) continue;
      adj[i * n + j] = tie(gen);
      if (symmetric) adj[j * n + i] = adj[i * n + j];
    }
  return adj;
}

// Each actor gets outcome 1 with probability 0.4, so starts normally mix both values.
Bytes random_outcomes(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution one(0.4);
  Bytes y(n);
  for (auto& v : y) v = one(gen);
  return y;
}

// Each actor is tied both ways to the next one, and the modulo closes the circle: with n = 200,
// actor 199 is tied to actor 0. From n = 3 on, this gives every actor exactly two neighbours.
Bytes ring(int n) {
  Bytes adj(static_cast<size_t>(n) * n, 0);
  for (int i = 0; i < n; ++i) {
    adj[i * n + (i + 1) % n] = 1;
    adj[((i + 1) % n) * n + i] = 1;
  }
  return adj;
}

// ---- Exposure counts --------------------------------------------------------

struct Exposure {
  // out sums over an actor's row of the matrix, in over its column, each tie weighted by the other
  // actor's outcome.
  std::vector<double> out, in;
  int status;
};

// The outputs start at -1, which no sum of products of unsigned bytes can reach, so an entry the
// routine failed to write shows up in a comparison.
Exposure exposure(const Bytes& adj, const Bytes& y, int n) {
  Exposure e{std::vector<double>(n, -1.0), std::vector<double>(n, -1.0), 0};
  e.status = velto_alaam_stats(adj.data(), y.data(), n, e.out.data(), e.in.data());
  return e;
}

TEST(AlaamStats, MatchesNaiveSumsOnADirectedNetworkWithLoopsAndByteValues) {
  const int n = 37;
  Bytes adj = random_network(n, 0.2, false, 1, true);
  adj[3 * n + 5] = 3;  // bytes other than 0 and 1 count with their value
  Bytes y = random_outcomes(n, 2);
  // Together with the tie value 3 above, actor 5 now adds 3 * 2 = 6 to the out-exposure of actor
  // 3.
  y[5] = 2;
  const Exposure e = exposure(adj, y, n);
  ASSERT_EQ(e.status, VELTO_OK);
  for (int i = 0; i < n; ++i) {
    // Integer sums are exact and small enough for a double to hold exactly, which is why the
    // comparison below needs no tolerance.
    int64_t out = 0, in = 0;
    for (int j = 0; j < n; ++j) {
      out += adj[i * n + j] * y[j];
      in += adj[j * n + i] * y[j];
    }
    EXPECT_EQ(e.out[i], static_cast<double>(out)) << i;
    EXPECT_EQ(e.in[i], static_cast<double>(in)) << i;
  }
}

TEST(AlaamStats, ClosedForms) {
  EXPECT_EQ(exposure({1}, {1}, 1).out, std::vector<double>{1.0});  // the diagonal counts
  EXPECT_EQ(exposure({1}, {0}, 1).in, std::vector<double>{0.0});
  const int n = 6;
  const Bytes adj = random_network(n, 0.5, false, 3);
  // With no adopters every exposure is 0; with all actors adopting, the exposures reduce to the
  // out-degrees and in-degrees.
  const Exposure zeros = exposure(adj, Bytes(n, 0), n);
  const Exposure ones = exposure(adj, Bytes(n, 1), n);
  for (int i = 0; i < n; ++i) {
    double out_degree = 0, in_degree = 0;
    for (int j = 0; j < n; ++j) {
      out_degree += adj[i * n + j];
      in_degree += adj[j * n + i];
    }
    EXPECT_EQ(zeros.out[i], 0.0);
    EXPECT_EQ(zeros.in[i], 0.0);
    EXPECT_EQ(ones.out[i], out_degree);
    EXPECT_EQ(ones.in[i], in_degree);
  }
  // In a symmetric matrix row i equals column i, so both exposures must agree whatever the
  // outcomes are.
  const Bytes sym = random_network(n, 0.5, true, 4);
  const Exposure e = exposure(sym, random_outcomes(n, 5), n);
  EXPECT_EQ(e.out, e.in);
}

// The case with a null network and n = 0 breaks two rules at once and pins the order: null
// pointers are reported before a bad size. The arrays hold only two actors, so n = 65536 must be
// refused before any data is read.
TEST(AlaamStats, StatusesLeaveTheOutputsUntouched) {
  const Bytes adj(4, 0), y(2, 0);
  std::vector<double> out(2, -1.0), in(2, -1.0);
  struct Case {
    const uint8_t* adj;
    const uint8_t* y;
    int n;
    double* out;
    double* in;
    int status;
  } cases[] = {
      {nullptr, y.data(), 2, out.data(), in.data(), VELTO_ERR_ARG},
      {adj.data(), nullptr, 2, out.data(), in.data(), VELTO_ERR_ARG},
      {adj.data(), y.data(), 2, nullptr, in.data(), VELTO_ERR_ARG},
      {adj.data(), y.data(), 2, out.data(), nullptr, VELTO_ERR_ARG},
      {nullptr, y.data(), 0, out.data(), in.data(), VELTO_ERR_ARG},  // pointers first
      {adj.data(), y.data(), 0, out.data(), in.data(), VELTO_ERR_RANGE},
      {adj.data(), y.data(), -1, out.data(), in.data(), VELTO_ERR_RANGE},
      {adj.data(), y.data(), 65536, out.data(), in.data(), VELTO_ERR_RANGE},
  };
  for (const Case& c : cases) EXPECT_EQ(velto_alaam_stats(c.adj, c.y, c.n, c.out, c.in), c.status);
  // All cases share these two buffers, so one check after the loop covers every call.
  EXPECT_EQ(out, std::vector<double>(2, -1.0));
  EXPECT_EQ(in, std::vector<double>(2, -1.0));
}

// ---- Gibbs sampler ----------------------------------------------------------

struct GibbsCall {
  Bytes adj;
  int n;
  // When nonzero, the exposure adds the actor's column to its row. When zero, only the row is
  // read, even if the matrix is not symmetric.
  int directed = 0;
  Bytes y0;
  // n rows of p values. With p at 0 this and beta may stay empty, since run_gibbs then passes null
  // for both.
  std::vector<float> x_cov;
  int p = 0;
  double density = 0.0;
  double contagion = 0.0;
  std::vector<float> beta;
  int chains = 3;
  uint64_t seed = 42;
  int sweeps = 4;
};

// y_ends holds one row of n outcomes per chain. stats holds two values per chain: the number of
// adopters, then the ties between adopters. Equality is exact, doubles included.
struct GibbsResult {
  Bytes y_ends;
  std::vector<double> stats;
  bool operator==(const GibbsResult& o) const { return y_ends == o.y_ends && stats == o.stats; }
};

// The fill values 9 and -1 are never valid results, so unwritten output is visible. With
// with_stats false the routine gets a null pointer and stats keeps its -1 entries. The status uses
// EXPECT because ASSERT cannot be used in a function that returns a value.
GibbsResult run_gibbs(const GibbsCall& c, bool with_stats = true) {
  GibbsResult r{Bytes(static_cast<size_t>(c.chains) * c.n, 9),
                std::vector<double>(2 * static_cast<size_t>(c.chains), -1.0)};
  const int status = velto_alaam_gibbs_cpu(
      c.adj.data(), c.n, c.directed, c.y0.data(), c.p > 0 ? c.x_cov.data() : nullptr, c.p,
      c.density, c.contagion, c.p > 0 ? c.beta.data() : nullptr, c.chains, c.seed, c.sweeps,
      r.y_ends.data(), with_stats ? r.stats.data() : nullptr);
  EXPECT_EQ(status, VELTO_OK);
  return r;
}

// The sampler as its definition reads: the exposure recounted from the
// bytes at every update, one scalar Philox block per update.
GibbsResult reference_gibbs(const GibbsCall& c) {
  const int n = c.n;
  GibbsResult r{Bytes(), std::vector<double>()};
  const velto::PhiloxKey key = velto::philox_key(c.seed);
  for (int chain = 0; chain < c.chains; ++chain) {
    // Every chain starts from the same y0. Updates are made in place, so an actor already sees the
    // new outcomes of the actors before it in the same sweep.
    Bytes y = c.y0;
    // The covariate part of the logit does not depend on the outcomes, so it is computed once per
    // chain, in double from the float inputs.
    std::vector<double> eta(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < c.p; ++k)
        eta[i] += static_cast<double>(c.beta[k]) * static_cast<double>(c.x_cov[i * c.p + k]);
    for (int s = 0; s < c.sweeps; ++s)
      for (int i = 0; i < n; ++i) {
        // A self-tie counts the actor's own current outcome. In a directed network the column is
        // added to the row, so an adopter tied in both directions counts twice.
        int64_t b = 0;
        for (int j = 0; j < n; ++j) b += c.adj[i * n + j] * y[j];
        if (c.directed)
          for (int j = 0; j < n; ++j) b += c.adj[j * n + i] * y[j];
        // For example, two adopting neighbours with contagion 0.45 and density -0.7 give a logit
        // of 0.2 and a probability of about 0.55.
        const double logit = static_cast<double>(b) * c.contagion + c.density + eta[i];
        const double prob = 1.0 / (std::exp(-logit) + 1.0);
        // Numbers the updates of a chain: with n = 70, sweep 2 and actor 5 give 2 * 70 + 5 = 145.
        // This number and the chain index form the whole counter, so a draw does not depend on how
        // many chains run or in which order.
        const uint64_t w = static_cast<uint64_t>(s) * n + i;
        const auto block = velto::philox4x32_10(
            {static_cast<uint32_t>(w), static_cast<uint32_t>(chain), static_cast<uint32_t>(w >> 32), 0},
            key);
        // The comparison is strict and false for NaN, so an undefined probability gives outcome 0.
        y[i] = prob > velto::uniform_open01(block[0]) ? 1 : 0;
      }
    double adopters = 0, ties = 0;
    for (int i = 0; i < n; ++i) {
      adopters += y[i];
      if (!y[i]) continue;
      int64_t row = 0;
      for (int j = 0; j < n; ++j) row += c.adj[i * n + j] * y[j];
      ties += static_cast<double>(row);
    }
    r.y_ends.insert(r.y_ends.end(), y.begin(), y.end());
    r.stats.push_back(adopters);
    // Without direction each tie is met from both ends, hence the half. A self-tie of an adopter,
    // or a one-way tie between adopters read as undirected, is met once and adds 0.5.
    r.stats.push_back((c.directed ? 1.0 : 0.5) * ties);
  }
  return r;
}

// Gives the tests a common start and common coefficients; the start depends only on n, because its
// seed is fixed. Covariates, chains, seed and sweeps keep their defaults until a test sets them.
GibbsCall model_on(Bytes adj, int n, int directed) {
  GibbsCall c;
  c.adj = std::move(adj);
  c.n = n;
  c.directed = directed;
  c.y0 = random_outcomes(n, 11);
  c.density = -0.7;
  c.contagion = 0.45;
  return c;
}

// Sets the worker thread count and returns the previous one.
int set_threads(int threads) {
  // Read before the new count is set, so that the caller can restore it.
  const int previous = velto::max_threads();
  velto::set_max_threads(threads);
  return previous;
}

// Sparse networks take the neighbour lists, dense ones the bit rows; both must
// reproduce the definition exactly. n = 70 spans three words per bit row.
TEST(AlaamGibbs, MatchesTheDefinitionOnSparseAndDenseNetworks) {
  const int n = 70;
  struct Case {
    const char* name;
    double density;
    bool symmetric;
    int directed;
    bool loops;
  } cases[] = {
      {"sparse undirected", 0.03, true, 0, false},
      {"sparse directed with loops", 0.03, false, 1, true},
      {"sparse asymmetric read as undirected", 0.03, false, 0, true},
      {"dense undirected", 0.4, true, 0, false},
      {"dense directed with loops", 0.4, false, 1, true},
      {"dense asymmetric read as undirected", 0.4, false, 0, true},
  };
  for (const Case& k : cases) {
    GibbsCall c = model_on(random_network(n, k.density, k.symmetric, 7, k.loops), n, k.directed);
    // An actor here has about 28 neighbours, some 11 of them adopters. A contagion of 0.45 would
    // add about 5 to the logit and push nearly everyone to 1, whereas 0.04 adds about 0.45.
    if (k.density > 0.1) c.contagion = 0.04;  // keep the outcomes mixed on dense networks
    EXPECT_EQ(run_gibbs(c), reference_gibbs(c)) << k.name;
  }
}

TEST(AlaamGibbs, CovariatesEnterTheLogitAsARowMajorProduct) {
  const int n = 40;
  GibbsCall c = model_on(random_network(n, 0.1, true, 8), n, 0);
  c.p = 3;
  std::mt19937 gen(9);
  std::normal_distribution<float> normal;
  // Entry i * 3 + k is covariate k of actor i, so entry 7 is covariate 1 of actor 2. Reading the
  // array by columns would give different logits.
  for (int k = 0; k < n * c.p; ++k) c.x_cov.push_back(normal(gen));
  c.beta = {0.8f, -1.3f, 0.35f};
  EXPECT_EQ(run_gibbs(c), reference_gibbs(c));
}

TEST(AlaamGibbs, ReproducibleAcrossThreadCountsAndCalls) {
  const int n = 120;
  GibbsCall c = model_on(random_network(n, 0.05, true, 12), n, 0);
  // Seven chains cannot be split evenly over two threads.
  c.chains = 7;
  c.sweeps = 5;
  const int before = set_threads(1);
  const GibbsResult one = run_gibbs(c);
  set_threads(2);
  const GibbsResult two = run_gibbs(c);
  // A repeated call with unchanged settings shows that no random state carries over from one call
  // to the next.
  const GibbsResult again = run_gibbs(c);
  set_threads(before);
  EXPECT_EQ(one, two);
  EXPECT_EQ(two, again);
  // Chains of one call differ.
  for (int chain = 1; chain < c.chains; ++chain)
    EXPECT_FALSE(std::equal(one.y_ends.begin(), one.y_ends.begin() + n,
                            one.y_ends.begin() + chain * n))
        << chain;
}

TEST(AlaamGibbs, SeedsDifferingOnlyInTheirHighWordGiveDifferentOutcomes) {
  const int n = 120;
  GibbsCall c = model_on(random_network(n, 0.05, true, 13), n, 0);
  c.seed = 5;
  const GibbsResult low = run_gibbs(c);
  // The low 32 bits are still 5, so a key built from the low word alone would repeat the first
  // result.
  c.seed = 5 + (uint64_t{1} << 32);
  const GibbsResult high = run_gibbs(c);
  c.seed = 0;  // a zero seed is a valid key
  const GibbsResult zero = run_gibbs(c);
  EXPECT_NE(low.y_ends, high.y_ends);
  EXPECT_NE(low.y_ends, zero.y_ends);
  EXPECT_EQ(zero, reference_gibbs(c));
}

TEST(AlaamGibbs, ZeroSweepsReturnTheStartAndItsStatistics) {
  // Undirected 0-1-2 triangle plus 2-3, all adopters except 3: three ties
  // between adopters, counted once each; read as directed, six ordered ties.
  const int n = 4;
  Bytes adj(n * n, 0);
  // Each pair is written in both directions, which keeps the matrix symmetric.
  for (auto [i, j] : {std::pair{0, 1}, {0, 2}, {1, 2}, {2, 3}}) adj[i * n + j] = adj[j * n + i] = 1;
  GibbsCall c = model_on(adj, n, 0);
  c.y0 = {1, 1, 1, 0};
  c.sweeps = 0;
  c.chains = 2;
  GibbsResult r = run_gibbs(c);
  EXPECT_EQ(r.y_ends, (Bytes{1, 1, 1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(r.stats, (std::vector<double>{3, 3, 3, 3}));
  c.directed = 1;
  // The network and start are unchanged; only the reading differs, so the tie count doubles from 3
  // to 6 while the adopters stay at 3.
  EXPECT_EQ(run_gibbs(c).stats, (std::vector<double>{3, 6, 3, 6}));
}

TEST(AlaamGibbs, NullStatsStillFillTheOutcomes) {
  const int n = 50;
  GibbsCall c = model_on(random_network(n, 0.06, false, 14), n, 1);
  GibbsResult without = run_gibbs(c, false);
  EXPECT_EQ(without.y_ends, run_gibbs(c).y_ends);
  // run_gibbs filled these with -1 and passed null instead, so they must be unchanged.
  EXPECT_EQ(without.stats, std::vector<double>(2 * c.chains, -1.0));
}

TEST(AlaamGibbs, ExtremeAndUndefinedLogits) {
  const int n = 30;
  GibbsCall c = model_on(random_network(n, 0.1, true, 15), n, 0);
  // One sweep is enough, since it redraws every actor and a probability of 0 or 1 leaves nothing
  // of the start.
  c.sweeps = 1;
  auto all = [&](uint8_t v) { return Bytes(static_cast<size_t>(c.chains) * n, v); };
  // exp(-logit) underflows to 0, the probability is exactly 1, and every draw from the open
  // interval lies below it.
  c.density = 1e6;
  EXPECT_EQ(run_gibbs(c).y_ends, all(1));
  c.density = -1e6;  // exp overflows: probability 0
  EXPECT_EQ(run_gibbs(c).y_ends, all(0));
  c.density = std::nan("");  // a NaN logit never succeeds
  EXPECT_EQ(run_gibbs(c).y_ends, all(0));
}

// Share of outcome 1 over all chains and actors after the last sweep.
double adopter_share(const GibbsCall& c) {
  const GibbsResult r = run_gibbs(c);
  double ones = 0;
  for (uint8_t v : r.y_ends) ones += v;
  return ones / static_cast<double>(r.y_ends.size());
}

TEST(AlaamGibbs, ShareOfAdoptersFollowsDensityAndRisesWithContagion) {
  const int n = 200;
  GibbsCall c = model_on(ring(n), n, 0);
  c.chains = 60;
  // Without contagion an update ignores all other outcomes, so the last sweep alone decides the
  // result.
  c.sweeps = 3;
  c.contagion = 0.0;
  // 12000 independent draws: the standard error is 0.0045, the tolerance 7 of them.
  for (double density : {-1.5, 0.0, 0.8}) {
    c.density = density;
    EXPECT_NEAR(adopter_share(c), 1.0 / (1.0 + std::exp(-density)), 0.03) << density;
  }
  // The share without contagion is about 0.27. On the ring, a contagion of 1.5 raises an actor's
  // probability to about 0.62 with one adopting neighbour and 0.88 with two.
  c.density = -1.0;
  const double independent = adopter_share(c);
  c.contagion = 1.5;
  // Outcomes now depend on the neighbours, so the chains need more sweeps to move away from their
  // start.
  c.sweeps = 30;
  EXPECT_GT(adopter_share(c), independent + 0.15);
}

// Several cases break two rules, and the expected status tells which check comes first. Null y0,
// y_ends or adj is reported even with n = 0; a bad n, chains or sweeps is reported even with p =
// -1; p and the covariate arrays come last.
TEST(AlaamGibbs, StatusesInOrderAndNothingWritten) {
  const int n = 3;
  const Bytes adj(n * n, 0), y0(n, 1);
  const float x[3] = {1, 2, 3}, b[1] = {1};
  Bytes y_ends(2 * n, 9);
  std::vector<double> stats(4, -1.0);
  struct Case {
    const char* name;
    const uint8_t* adj;
    int n;
    const uint8_t* y0;
    const float* x;
    int p;
    const float* b;
    int chains;
    int sweeps;
    uint8_t* y_ends;
    int status;
  } cases[] = {
      {"y0 null", adj.data(), 0, nullptr, x, 1, b, 2, 1, y_ends.data(), VELTO_ERR_ARG},
      {"y_ends null", adj.data(), 0, y0.data(), x, 1, b, 2, 1, nullptr, VELTO_ERR_ARG},
      {"adj null", nullptr, 0, y0.data(), x, 1, b, 2, 1, y_ends.data(), VELTO_ERR_ARG},
      {"n 0", adj.data(), 0, y0.data(), x, -1, b, 2, 1, y_ends.data(), VELTO_ERR_RANGE},
      {"n 65536", adj.data(), 65536, y0.data(), x, -1, b, 2, 1, y_ends.data(), VELTO_ERR_RANGE},
      {"chains 0", adj.data(), n, y0.data(), x, -1, b, 0, -1, y_ends.data(), VELTO_ERR_RANGE},
      {"sweeps -1", adj.data(), n, y0.data(), x, -1, b, 2, -1, y_ends.data(), VELTO_ERR_RANGE},
      {"p -1", adj.data(), n, y0.data(), x, -1, b, 2, 1, y_ends.data(), VELTO_ERR_ARG},
      {"x_cov null", adj.data(), n, y0.data(), nullptr, 1, b, 2, 1, y_ends.data(), VELTO_ERR_ARG},
      {"beta null", adj.data(), n, y0.data(), x, 1, nullptr, 2, 1, y_ends.data(), VELTO_ERR_ARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velto_alaam_gibbs_cpu(c.adj, c.n, 0, c.y0, c.x, c.p, 0.0, 0.0, c.b, c.chains, 1,
                                    c.sweeps, c.y_ends, stats.data()),
              c.status)
        << c.name;
  // The cases share both buffers, so their fill values must have survived all the calls.
  EXPECT_EQ(y_ends, Bytes(2 * n, 9));
  EXPECT_EQ(stats, std::vector<double>(4, -1.0));
  // Without covariates their arrays are not read.
  EXPECT_EQ(velto_alaam_gibbs_cpu(adj.data(), n, 0, y0.data(), nullptr, 0, 0.0, 0.0, nullptr, 2,
                                  1, 1, y_ends.data(), nullptr),
            VELTO_OK);
}

// ---- Gibbs chains with recorded statistics ----------------------------------

// A sampled chain's state after S sweeps is that of velto_alaam_gibbs_cpu with
// S sweeps from the same start, for the same chain index: the random numbers
// depend on the update position only. So every recorded sample has a
// reference, and the covariate sums are checked against a naive loop.
TEST(AlaamGibbsSample, RecordsTheStatesOfTheGibbsChainsAlongTheWay) {
  for (int directed = 0; directed <= 1; ++directed) {
    const int n = 45, p = 2, chains = 3, burnin = 2, interval = 3, samples = 4;
    GibbsCall c = model_on(random_network(n, 0.08, directed == 0, 21), n, directed);
    std::mt19937 gen(22);
    std::normal_distribution<float> normal;
    for (int k = 0; k < n * p; ++k) c.x_cov.push_back(normal(gen));
    c.p = p;
    c.beta = {0.6f, -0.9f};
    Bytes starts;
    for (int chain = 0; chain < chains; ++chain) {
      // Each chain gets a different start, so reading the wrong row of starts would show.
      const Bytes start = random_outcomes(n, 30 + chain);
      starts.insert(starts.end(), start.begin(), start.end());
    }
    Bytes y_ends(static_cast<size_t>(chains) * n, 9);
    // Ordered by chain, then sample, then value: adopters, ties, and one sum per covariate. Here
    // that makes 3 * 4 * 4 = 48 entries.
    std::vector<double> stats(static_cast<size_t>(chains) * samples * (2 + p), -1.0);
    ASSERT_EQ(velto_alaam_gibbs_sample_cpu(c.adj.data(), n, directed, starts.data(), c.x_cov.data(),
                                           p, c.density, c.contagion, c.beta.data(), chains, c.seed,
                                           burnin, interval, samples, y_ends.data(), stats.data()),
              VELTO_OK);
    for (int chain = 0; chain < chains; ++chain) {
      GibbsCall one = c;
      one.y0.assign(starts.begin() + chain * n, starts.begin() + (chain + 1) * n);
      // The chain index is part of the random counter, so chain 2 can only be reproduced as the
      // last of three chains. The earlier chains of the reference run start from this chain's y0
      // too and are ignored.
      one.chains = chain + 1;
      for (int k = 1; k <= samples; ++k) {
        // The first sample is taken after burnin and one full interval: 2 + 3 = 5 sweeps for k =
        // 1, and 14 for k = 4.
        one.sweeps = burnin + k * interval;
        const GibbsResult ref = run_gibbs(one);
        // Sample k = 2 of chain 1 starts at (1 * 4 + 1) * 4 = 20.
        const double* got = &stats[(static_cast<size_t>(chain) * samples + k - 1) * (2 + p)];
        EXPECT_EQ(got[0], ref.stats[2 * chain]) << directed << " " << chain << " " << k;
        EXPECT_EQ(got[1], ref.stats[2 * chain + 1]) << directed << " " << chain << " " << k;
        for (int j = 0; j < p; ++j) {
          // Added in actor order in double, because the recorded sum must match exactly.
          double sum = 0.0;
          for (int i = 0; i < n; ++i)
            if (ref.y_ends[chain * n + i]) sum += static_cast<double>(c.x_cov[i * p + j]);
          EXPECT_EQ(got[2 + j], sum) << directed << " " << chain << " " << k;
        }
        // y_ends keeps only the state at the last recorded sample.
        if (k == samples)
          EXPECT_TRUE(std::equal(y_ends.begin() + chain * n, y_ends.begin() + (chain + 1) * n,
                                 ref.y_ends.begin() + chain * n));
      }
    }
  }
}

TEST(AlaamGibbsSample, ReproducibleAcrossThreadCounts) {
  const int n = 150, chains = 5, samples = 6;
  GibbsCall c = model_on(random_network(n, 0.04, true, 23), n, 0);
  Bytes starts;
  // All chains share one start here, laid out as one row per chain as the routine expects.
  for (int chain = 0; chain < chains; ++chain) starts.insert(starts.end(), c.y0.begin(), c.y0.end());
  auto run = [&](int threads) {
    const int before = set_threads(threads);
    GibbsResult r{Bytes(static_cast<size_t>(chains) * n), std::vector<double>(chains * samples * 2)};
    EXPECT_EQ(velto_alaam_gibbs_sample_cpu(c.adj.data(), n, 0, starts.data(), nullptr, 0, c.density,
                                           c.contagion, nullptr, chains, 77, 3, 2, samples,
                                           r.y_ends.data(), r.stats.data()),
              VELTO_OK);
    // Restored inside the lambda, so each run leaves the thread count as it found it.
    set_threads(before);
    return r;
  };
  EXPECT_EQ(run(1), run(2));
}

// Unlike the routine without recording, this one rejects null stats. The case with too many sweeps
// asks for 5 + 65536 * 32768 = 2147483653, just above the largest 32-bit signed integer, and must
// fail as a range error. As before, pointers are checked before ranges, and ranges before p and
// x_cov.
TEST(AlaamGibbsSample, StatusesInOrderAndNothingWritten) {
  const int n = 3;
  const Bytes adj(n * n, 0), y0(2 * n, 1);
  const float x[3] = {1, 2, 3}, b[1] = {1};
  Bytes y_ends(2 * n, 9);
  std::vector<double> stats(12, -1.0);
  struct Case {
    const char* name;
    const uint8_t* adj;
    int n;
    const uint8_t* y0;
    int p;
    const float* x;
    int chains, burnin, interval, samples;
    uint8_t* y_ends;
    double* stats;
    int status;
  } cases[] = {
      {"y0 null", adj.data(), 0, nullptr, 1, x, 2, 0, 1, 1, y_ends.data(), stats.data(), VELTO_ERR_ARG},
      {"stats null", adj.data(), 0, y0.data(), 1, x, 2, 0, 1, 1, y_ends.data(), nullptr, VELTO_ERR_ARG},
      {"n 0", adj.data(), 0, y0.data(), -1, x, 2, 0, 1, 1, y_ends.data(), stats.data(), VELTO_ERR_RANGE},
      {"chains 0", adj.data(), n, y0.data(), -1, x, 0, 0, 1, 1, y_ends.data(), stats.data(), VELTO_ERR_RANGE},
      {"burnin -1", adj.data(), n, y0.data(), -1, x, 2, -1, 1, 1, y_ends.data(), stats.data(), VELTO_ERR_RANGE},
      {"interval 0", adj.data(), n, y0.data(), -1, x, 2, 0, 0, 1, y_ends.data(), stats.data(), VELTO_ERR_RANGE},
      {"samples 0", adj.data(), n, y0.data(), -1, x, 2, 0, 1, 0, y_ends.data(), stats.data(), VELTO_ERR_RANGE},
      {"too many sweeps", adj.data(), n, y0.data(), -1, x, 2, 5, 1 << 16, 1 << 15, y_ends.data(), stats.data(),
       VELTO_ERR_RANGE},
      {"p -1", adj.data(), n, y0.data(), -1, x, 2, 0, 1, 1, y_ends.data(), stats.data(), VELTO_ERR_ARG},
      {"x_cov null", adj.data(), n, y0.data(), 1, nullptr, 2, 0, 1, 1, y_ends.data(), stats.data(), VELTO_ERR_ARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velto_alaam_gibbs_sample_cpu(c.adj, c.n, 0, c.y0, c.x, c.p, 0.0, 0.0, b, c.chains, 1,
                                           c.burnin, c.interval, c.samples, c.y_ends, c.stats),
              c.status)
        << c.name;
  EXPECT_EQ(y_ends, Bytes(2 * n, 9));
  EXPECT_EQ(stats, std::vector<double>(12, -1.0));
}

}  // namespace
