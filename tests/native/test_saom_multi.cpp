// Multi-network actor-oriented simulation: validation, agreement with a
// naive step-by-step simulator, thread independence and statistical checks.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/philox.hpp"
#include "core/threads.hpp"
#include "effects/behavior_effects.hpp"
#include "effects/network_effects.hpp"
#include "poll_hooks.hpp"
#include "velto_native.h"

namespace {

// A model built from byte matrices; model() packs them into bit rows.
struct MultiCase {
  // The constructor overwrites these two defaults, while runs and seed keep theirs unless a test
  // sets them before model() is called.
  int n = 6;
  int networks = 2;
  int runs = 3;
  uint64_t seed = 12345;
  // The tie from i to j in network k sits at (k * n + i) * n + j. With n = 9, network 1, i = 2, j
  // = 3 is byte (9 + 2) * 9 + 3 = 102.
  std::vector<uint8_t> nets;       // networks*n*n
  std::vector<uint8_t> permitted;  // networks*n*n or empty
  std::vector<float> rates;        // per network, copied for every run
  std::vector<int32_t> code, kind, net, other, dyad_index;
  std::vector<float> theta;        // per effect, copied for every run
  // Indexed by effect e: param[e], cov[e * n + actor] and table[e * (n + 1) + count], so they are
  // sized after the effects have been added. dyad_cov holds n*n values per covariate, picked by
  // dyad_index.
  std::vector<float> table, param, param2, cov, dyad_cov;  // empty = absent
  std::vector<int32_t> undirected;
  std::vector<int32_t> active;     // empty = absent
  // Counts the leading entries of active that take part; entries after them are ignored. It has no
  // effect while active is empty, since then all n actors take part.
  int n_active = 0;

  // Backing store for the pointers that model() hands out. The next model() call refills these
  // vectors, so a model from an earlier call must not be used after it.
  std::vector<uint32_t> rows, cols, permitted_rows;
  std::vector<float> run_rates, run_theta;

  MultiCase(int n_actors, int n_networks) : n(n_actors), networks(n_networks) {
    nets.assign(static_cast<size_t>(networks) * n * n, 0);
    rates.assign(networks, 1.0f);
    undirected.assign(networks, 0);
  }

  // Appends one entry to each per-effect list so that they stay equally long; an effect's index is
  // the order of its add_effect call. The dyadic index starts at -1, meaning no dyadic covariate,
  // and is set by hand afterwards where one is wanted.
  void add_effect(int32_t c, int32_t k, float th, int32_t other_net = 0, int32_t kd = 0) {
    code.push_back(c);
    net.push_back(k);
    other.push_back(other_net);
    kind.push_back(kd);
    theta.push_back(th);
    dyad_index.push_back(-1);
  }

  // Reaches one direction only. For an undirected network the caller must set both (i, j) and (j,
  // i).
  uint8_t& tie(int k, int i, int j) { return nets[(static_cast<size_t>(k) * n + i) * n + j]; }

  // Packs the current bytes and copies the parameters afresh, so edits made between calls take
  // effect. The returned struct borrows this object's vectors: the case must outlive it, and
  // adding effects or resizing a vector afterwards can leave its pointers dangling.
  velto_saom_multi_model model() {
    const size_t words = static_cast<size_t>(n) * velto::words_per_row(n);
    rows.assign(words * networks, 0);
    cols.assign(words * networks, 0);
    for (int k = 0; k < networks; ++k)
      velto::pack_bit_rows(nets.data() + static_cast<size_t>(k) * n * n, n,
                           rows.data() + k * words, cols.data() + k * words);
    // Cleared first so that a mask removed since the last call does not linger; an empty vector
    // becomes a null pointer below, which means that every tie may change.
    permitted_rows.clear();
    if (!permitted.empty()) {
      permitted_rows.assign(words * networks, 0);
      for (int k = 0; k < networks; ++k)
        velto::pack_bit_rows(permitted.data() + static_cast<size_t>(k) * n * n, n,
                             permitted_rows.data() + k * words, nullptr);
    }
    // The model wants rates and theta per run, run after run. Rates {3, 2} with three runs become
    // 3, 2, 3, 2, 3, 2.
    run_rates.clear();
    run_theta.clear();
    for (int r = 0; r < runs; ++r) {
      run_rates.insert(run_rates.end(), rates.begin(), rates.end());
      run_theta.insert(run_theta.end(), theta.begin(), theta.end());
    }
    // An absent option has to be a null pointer, and data() of an empty vector is not guaranteed
    // to be null.
    const auto opt = [](const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };
    velto_saom_multi_model m{};
    m.version = VELTO_ABI_VERSION;
    m.n_actors = n;
    m.words_per_row = velto::words_per_row(n);
    m.n_effects = static_cast<int32_t>(code.size());
    m.n_runs = runs;
    m.n_networks = networks;
    m.net_rows = rows.data();
    m.net_cols = cols.data();
    m.rates = run_rates.data();
    m.theta = run_theta.data();
    m.effect_code = code.data();
    m.effect_kind = kind.data();
    m.effect_net = net.data();
    m.effect_other_net = other.data();
    m.effect_table = opt(table);
    m.effect_param = opt(param);
    m.effect_param2 = opt(param2);
    m.effect_cov = opt(cov);
    m.dyad_cov = opt(dyad_cov);
    m.effect_dyad_index = dyad_index.data();
    m.permitted_rows = permitted_rows.empty() ? nullptr : permitted_rows.data();
    m.undirected = undirected.data();
    m.seed = seed;
    m.active_actors = active.empty() ? nullptr : active.data();
    m.n_active = n_active;
    return m;
  }
};

// Outputs run by run: rate_scores has one value per run and network, scores one per run and
// effect, and final_nets holds networks*n*n bytes per run.
struct MultiResult {
  std::vector<float> rate_scores, scores;
  std::vector<double> end_time;
  std::vector<int32_t> steps;
  std::vector<uint8_t> final_nets;
  bool operator==(const MultiResult& o) const {
    // Bitwise, so that NaN rate scores compare equal to themselves.
    const auto same = [](const auto& a, const auto& b) {
      // The sizes are compared first, so memcmp stays inside both vectors. Comparing bits also
      // tells 0.0 from -0.0, which makes this stricter than comparing values.
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    return same(rate_scores, o.rate_scores) && same(scores, o.scores) &&
           same(end_time, o.end_time) && same(steps, o.steps) && same(final_nets, o.final_nets);
  }
};

// The zeros also serve as a mark: a test of a cancelled call can see from them that nothing was
// written.
MultiResult sized_result(const MultiCase& c) {
  MultiResult r;
  const size_t runs = static_cast<size_t>(c.runs);
  r.rate_scores.assign(runs * c.networks, 0.0f);
  r.scores.assign(runs * c.code.size(), 0.0f);
  r.end_time.assign(runs, 0.0);
  r.steps.assign(runs, 0);
  r.final_nets.assign(runs * c.networks * c.n * c.n, 0);
  return r;
}

// Sizes the outputs, packs the case, runs it under the given thread limit and then restores the
// former limit, so that one test's thread count does not carry over into the next. The case is not
// const because model() fills its buffers.
int simulate(MultiCase& c, MultiResult* result, int threads = 1,
             const velto_poll_hook* hook = nullptr) {
  *result = sized_result(c);
  velto_saom_multi_model m = c.model();
  // Filled by position: version, rate scores, scores, end times, steps, final networks.
  velto_saom_multi_output out{VELTO_ABI_VERSION, result->rate_scores.data(), result->scores.data(),
                              result->end_time.data(), result->steps.data(),
                              result->final_nets.data()};
  const int before = velto::max_threads();
  velto::set_max_threads(threads);
  const int status = hook ? velto_saom_simulate_multi_cpu_polled(&m, &out, hook)
                          : velto_saom_simulate_multi_cpu(&m, &out);
  velto::set_max_threads(before);
  return status;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only be used in a function that
// returns void; after a failure the caller still receives the sized result.
MultiResult simulated(MultiCase& c, int threads = 1) {
  MultiResult result;
  EXPECT_EQ(simulate(c, &result, threads), VELTO_OK);
  return result;
}

// The simulation written out step by step, naively, as an oracle.
MultiResult reference_simulation(const MultiCase& c) {
  // Results are compared bit for bit with the native ones, so the counters given to the generator
  // and the order of the floating-point operations are part of what is being checked. Reordering a
  // sum here can break the equality without changing the model.
  MultiResult result = sized_result(c);
  const int n = c.n, I = c.networks, H = static_cast<int>(c.code.size());
  const velto::PhiloxKey key = velto::philox_key(c.seed);
  // An absent option reads as 0.
  const auto value = [](const std::vector<float>& v, size_t at) { return v.empty() ? 0.0 : double(v[at]); };
  bool any_code5 = false;
  for (int e = 0; e < H; ++e) any_code5 = any_code5 || c.code[e] == 5;
  std::vector<int32_t> active = c.active;
  if (active.empty())
    for (int i = 0; i < n; ++i) active.push_back(i);
  // With an active list, draws range over its first n_active entries. In rich_case nine actors are
  // listed and eight are active, so actor 7, listed last, makes no ministep.
  const int A = c.active.empty() ? n : c.n_active;
  for (int r = 0; r < c.runs; ++r) {
    // Each run starts again from the initial networks; only the run number in the generator's
    // counter sets runs apart.
    std::vector<uint8_t> x = c.nets;
    const auto X = [&](int k, int i, int j) -> uint8_t& { return x[(size_t(k) * n + i) * n + j]; };
    // Degrees are counted over the whole row and column, so a self-tie adds one to both degrees of
    // its actor. From here on they are updated with each toggle instead of being recounted.
    std::vector<int32_t> indeg(I * n, 0), outdeg(I * n, 0);
    for (int k = 0; k < I; ++k)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          outdeg[k * n + i] += X(k, i, j);
          indeg[k * n + j] += X(k, i, j);
        }
    double t = 0;
    uint32_t step = 0;
    std::vector<int> count(I, 0);
    std::vector<double> score(H, 0.0);
    double R = 0;
    for (int k = 0; k < I; ++k) R += c.rates[k];
    while (true) {
      const auto blk = velto::philox4x32_10({step, uint32_t(r), 0, 0}, key);
      // Waiting times are exponential with rate A * R. With 20 actors and rates 4 + 4 the mean
      // wait is 1/160, hence about 160 ministeps up to time 1.
      t += -std::log(velto::uniform_open01(blk[0])) / (A * R);
      // The draw that passes time 1 makes no ministep and is not counted, but t keeps its value,
      // so a run that ends this way reports an end time above 1.
      if (t > 1) break;
      // Picks the network in proportion to its rate by running sums. With rates 1, 2, 5 and a
      // uniform of 0.3, 0.3 * 8 = 2.4 is not below 1 but is below 3, so network 1 is taken. The
      // last network is the fallback should rounding leave the final sum too small.
      int k = I - 1;
      double cum = 0;
      for (int q = 0; q < I; ++q) {
        cum += c.rates[q];
        if (velto::uniform_open01(blk[1]) * R < cum) { k = q; break; }
      }
      const int ego = active[velto::draw_index(velto::uniform_open01(blk[2]), A)];
      // tp[m] counts the two-paths from ego through h to m in the chosen network. It is recounted
      // at each ministep because the ties change, and left at zero when no effect has code 5.
      std::vector<int32_t> tp(n, 0);
      if (any_code5)
        for (int m = 0; m < n; ++m)
          for (int h = 0; h < n; ++h) tp[m] += X(k, ego, h) * X(k, h, m);
      // Ego's reciprocated degree, read by code 19 (the change of od * rec).
      int32_t rec = 0;
      for (int m = 0; m < n; ++m) rec += X(k, ego, m) && X(k, m, ego);
      // Alternative j = ego stands for changing nothing. Its utility and statistics stay 0, and it
      // is allowed whatever the mask says, so there is something to choose even when each tie is
      // forbidden.
      std::vector<double> util(n, 0.0);
      std::vector<std::vector<double>> stat(n, std::vector<double>(H, 0.0));
      std::vector<bool> allowed(n, false);
      double M = -1e30, best_value = -1e30;
      int best = ego;
      for (int j = 0; j < n; ++j) {
        if (j != ego) {
          const bool ok = c.permitted.empty() || c.permitted[(size_t(k) * n + ego) * n + j];
          // A forbidden alternative gets neither a weight nor a draw. Draws are addressed by j, so
          // skipping one leaves those of the other alternatives as they were.
          if (!ok) continue;
          const int xij = X(k, ego, j);
          // The change in the tie: +1 when ego would create it, -1 when ego would drop it.
          const double s = 1 - 2 * xij;
          for (int e = 0; e < H; ++e) {
            // An effect belongs to one network and adds nothing to the ministeps of the others.
            if (c.net[e] != k) continue;
            double v = 0;
            const int code = c.code[e];
            const int o = c.other[e];
            // Codes up to 32 look at one network and are evaluated by
            // velto::network_effect_change; the cross-network codes 33 to 37 are written out
            // below. Any other code leaves v at 0.
            if (code <= 32) {
              const double w = c.dyad_index[e] >= 0 ? c.dyad_cov[(size_t(c.dyad_index[e]) * n + ego) * n + j] : 0.0;
              std::vector<double> T(n + 1);
              // The table has n + 1 entries per effect, for counts 0 to n; without a table they
              // read as 0.
              for (int q = 0; q <= n; ++q) T[q] = value(c.table, size_t(e) * (n + 1) + q);
              v = velto::network_effect_change(code, &X(k, 0, 0), n, &indeg[k * n], &outdeg[k * n], rec,
                                               tp.data(), value(c.cov, size_t(e) * n + ego),
                                               value(c.cov, size_t(e) * n + j), w, value(c.param, e),
                                               value(c.param2, e), ego, j, s, T.data());
            } else if (code == 33) {
              // Codes 33 to 35 ask whether network o has the tie from ego to j, the tie from j to
              // ego, or both. The answer, 0 or 1, is multiplied by the sign of the change.
              v = s * X(o, ego, j);
            } else if (code == 34) {
              v = s * X(o, j, ego);
            } else if (code == 35) {
              v = s * (X(o, ego, j) && X(o, j, ego));
            } else if (code == 36) {
              // Counts the actors to whom both ego and j have a tie in network o. A parameter of 2
              // or more takes the square root: a count of 4 gives 2 with parameter 2.0 and 4 with
              // parameter 1.999.
              double cnt = 0;
              for (int m = 0; m < n; ++m) cnt += X(o, ego, m) && X(o, j, m);
              v = s * (value(c.param, e) >= 2.0 ? std::sqrt(cnt) : cnt);
            } else if (code == 37) {
              // Counts mixed two-paths: ego to m in network o, then m to j in the network being
              // changed.
              double cnt = 0;
              for (int m = 0; m < n; ++m) cnt += X(o, ego, m) && X(k, m, j);
              v = s * cnt;
            }
            // Kind 1 lets the effect act on creating a tie only, kind 2 on dropping one only; kind
            // 0 acts on both.
            if (c.kind[e] == 1 && xij == 1) v = 0;
            if (c.kind[e] == 2 && xij == 0) v = 0;
            stat[j][e] = v;
            util[j] += v * double(c.theta[e]);
          }
        }
        allowed[j] = true;
        M = std::max(M, util[j]);
        // The third counter word is 1 here and 0 for the ministep's own block, so the
        // alternatives' variates do not reuse the numbers that gave the time, network and ego.
        const double u = velto::uniform_open01(velto::philox4x32_10({step, uint32_t(r), 1, uint32_t(j)}, key)[0]);
        // Adding independent Gumbel noise to the utilities and taking the largest sum picks j with
        // probability proportional to exp(util[j]), the same probabilities that the expected
        // statistics below are built on.
        const double pert = util[j] - std::log(-std::log(u));
        if (pert > best_value || (pert == best_value && j < best)) { best_value = pert; best = j; }
      }
      double W = 0;
      std::vector<double> expected(H, 0.0);
      for (int j = 0; j < n; ++j) {
        if (!allowed[j]) continue;
        // Subtracting the largest utility makes the greatest weight 1, so the exponential cannot
        // overflow. Utilities 0 and 2 give weights 0.135 and 1, hence probabilities of about 0.12
        // and 0.88.
        const double w = std::exp(util[j] - M);
        W += w;
        for (int e = 0; e < H; ++e) expected[e] += w * stat[j][e];
      }
      // The score gains the chosen alternative's statistics minus their mean under the choice
      // probabilities. Effects of the other networks are left alone, as this ministep tells
      // nothing about them.
      for (int e = 0; e < H; ++e)
        if (c.net[e] == k) score[e] += stat[best][e] - expected[e] / W;
      // A ministep counts even when ego keeps its ties, both towards the limit and in the
      // network's rate score.
      ++step;
      ++count[k];
      if (best != ego) {
        // Taken before the flip, since the next line changes the value it is read from.
        const int d = 1 - 2 * X(k, ego, best);
        X(k, ego, best) = 1 - X(k, ego, best);
        indeg[k * n + best] += d;
        outdeg[k * n + ego] += d;
        // An undirected tie is stored in both directions, so the mirrored cell and the other two
        // degrees must move too, or the next ministep would read an asymmetric network.
        if (c.undirected[k]) {
          indeg[k * n + ego] += d;
          outdeg[k * n + best] += d;
          X(k, best, ego) = 1 - X(k, best, ego);
        }
      }
      // The limit on ministeps per run; a run stopped here keeps an end time of at most 1.
      if (step == 4000000) break;
    }
    // Observed count over rate, minus the number of active actors: 84 ministeps at rate 4 with 20
    // actors give 84 / 4 - 20 = 1. A rate of 0 gives 0 / 0, a NaN, which is why results are
    // compared by their bits.
    for (int k = 0; k < I; ++k) result.rate_scores[r * I + k] = float(count[k] / double(c.rates[k]) - A);
    for (int e = 0; e < H; ++e) result.scores[r * H + e] = float(score[e]);
    result.end_time[r] = t;
    result.steps[r] = int32_t(step);
    std::copy(x.begin(), x.end(), result.final_nets.begin() + size_t(r) * x.size());
  }
  return result;
}

void random_ties(MultiCase& c, int k, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution coin(density);
  for (int i = 0; i < c.n; ++i)
    for (int j = 0; j < c.n; ++j)
      if (i != j && coin(gen)) {
        c.tie(k, i, j) = 1;
        if (c.undirected[k]) c.tie(k, j, i) = 1;
      }
}

// Three directed and one undirected network with every cross-network code,
// kinds, covariates, a table, a dyadic covariate, a mask and an active list.
MultiCase rich_case() {
  MultiCase c(9, 4);
  c.runs = 5;
  c.undirected = {0, 0, 0, 1};
  for (int k = 0; k < 4; ++k) random_ties(c, k, 0.25, 7 + k);
  c.tie(0, 2, 2) = 1;  // a self-tie, never toggled
  c.rates = {3.0f, 2.0f, 4.0f, 1.5f};
  c.add_effect(0, 0, -1.0f);
  c.add_effect(1, 0, 0.8f);
  c.add_effect(5, 0, 0.4f);
  c.add_effect(33, 0, 1.1f, 1);
  c.add_effect(0, 1, -0.9f);
  c.add_effect(34, 1, 0.7f, 0);
  // Kind 1, read from the undirected network 3; the effect with code 10 below has kind 2, so both
  // one-sided kinds are covered.
  c.add_effect(35, 1, 0.5f, 3, 1);
  c.add_effect(36, 1, 0.3f, 2);
  c.add_effect(36, 1, -0.2f, 0);
  c.add_effect(37, 2, 0.4f, 0);
  c.add_effect(0, 2, -1.2f);
  c.add_effect(10, 2, 0.6f, 0, 2);
  c.add_effect(22, 2, 0.9f);
  c.add_effect(0, 3, -0.8f);
  c.add_effect(33, 3, 0.9f, 0);
  c.add_effect(2, 3, 0.2f);
  c.add_effect(40, 3, 5.0f, 7);  // an unknown code contributes 0
  const int H = static_cast<int>(c.code.size());
  // Positions from here on follow the order of the add_effect calls above: 12 is code 22, 7 and 8
  // are the two effects with code 36, and 11 is code 10. Inserting an effect earlier shifts them.
  c.dyad_index[12] = 0;
  c.param.assign(H, 0.0f);
  // The two parameters lie on either side of the threshold 2.0, so one effect takes the square
  // root and the other the plain count.
  c.param[7] = 2.0f;
  c.param[8] = 1.999f;
  c.cov.assign(static_cast<size_t>(H) * c.n, 0.0f);
  for (int i = 0; i < c.n; ++i) c.cov[11 * c.n + i] = 0.25f * i - 1.0f;
  c.table.assign(static_cast<size_t>(H) * (c.n + 1), 0.5f);
  c.dyad_cov.resize(static_cast<size_t>(c.n) * c.n);
  for (size_t d = 0; d < c.dyad_cov.size(); ++d) c.dyad_cov[d] = static_cast<float>(d % 5) - 2.0f;
  c.permitted.assign(static_cast<size_t>(4) * c.n * c.n, 1);
  // Actor 4 may change nothing in network 2 and so can only keep its ties there; the next line
  // forbids a single tie, from 1 to 3 in network 0.
  for (int j = 0; j < c.n; ++j) c.permitted[(static_cast<size_t>(2) * c.n + 4) * c.n + j] = 0;
  c.permitted[(0 * c.n + 1) * c.n + 3] = 0;
  c.active = {0, 1, 2, 3, 4, 5, 6, 8, 7};
  c.n_active = 8;
  return c;
}

}  // namespace

TEST(SaomMulti, ValidationStatusesTouchNoOutput) {
  struct Row {
    const char* what;
    std::function<void(velto_saom_multi_model&)> change;
    int status;
  };
  // Each row makes one change to an otherwise valid model and gives the status expected. The
  // const_casts write into the vectors of the case, which is built anew for each row, so no change
  // reaches the next one.
  const std::vector<Row> rows = {
      {"version 0", [](auto& m) { m.version = 0; }, 2},
      {"version 2", [](auto& m) { m.version = 2; }, 2},
      {"n = 0", [](auto& m) { m.n_actors = 0; }, 2},
      {"n = 8193", [](auto& m) { m.n_actors = 8193; m.words_per_row = 257; }, 2},
      {"words per row off by one", [](auto& m) { m.words_per_row = 2; }, 2},
      {"no effect", [](auto& m) { m.n_effects = 0; }, 2},
      {"25 effects", [](auto& m) { m.n_effects = 25; }, 2},
      {"one network", [](auto& m) { m.n_networks = 1; }, 2},
      {"five networks", [](auto& m) { m.n_networks = 5; }, 2},
      {"no run", [](auto& m) { m.n_runs = 0; }, 2},
      {"rates null", [](auto& m) { m.rates = nullptr; }, 1},
      {"effect_net null", [](auto& m) { m.effect_net = nullptr; }, 1},
      {"undirected null", [](auto& m) { m.undirected = nullptr; }, 1},
      {"effect_net negative", [](auto& m) { const_cast<int32_t*>(m.effect_net)[1] = -1; }, 2},
      {"effect_net = I", [](auto& m) { const_cast<int32_t*>(m.effect_net)[1] = 2; }, 2},
      {"other net of a cross effect = I", [](auto& m) { const_cast<int32_t*>(m.effect_other_net)[2] = 2; }, 2},
      {"other net of a plain effect ignored", [](auto& m) { const_cast<int32_t*>(m.effect_other_net)[0] = 9; }, 0},
      {"dyadic index 1", [](auto& m) { const_cast<int32_t*>(m.effect_dyad_index)[0] = 1; }, 2},
      {"dyadic index 0 without covariate", [](auto& m) { const_cast<int32_t*>(m.effect_dyad_index)[0] = 0; }, 2},
      {"no active actor", [](auto& m) { m.n_active = 0; }, 2},
      {"more active actors than n", [](auto& m) { m.n_active = 5; }, 2},
      {"active actor n", [](auto& m) { const_cast<int32_t*>(m.active_actors)[1] = 4; }, 2},
      {"active actor negative", [](auto& m) { const_cast<int32_t*>(m.active_actors)[0] = -1; }, 2},
      {"unlisted entries are not read", [](auto& m) { const_cast<int32_t*>(m.active_actors)[3] = 99; }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MultiCase c(4, 2);
    c.add_effect(0, 0, -1.0f);
    c.add_effect(0, 1, -1.0f);
    c.add_effect(33, 1, 1.0f, 0);
    c.active = {0, 1, 2, 3};
    // Three of the four listed actors are active, so a bad value in entry 3 must be accepted while
    // one in entry 0 or 1 is refused.
    c.n_active = 3;
    velto_saom_multi_model m = c.model();
    MultiResult result = sized_result(c);
    // A count of ministeps cannot be -7, so any write by a refused call would show.
    std::fill(result.steps.begin(), result.steps.end(), -7);
    velto_saom_multi_output out{VELTO_ABI_VERSION, nullptr, nullptr, nullptr, result.steps.data(), nullptr};
    row.change(m);
    EXPECT_EQ(velto_saom_simulate_multi_cpu(&m, &out), row.status);
    if (row.status != 0) EXPECT_EQ(result.steps, std::vector<int32_t>(c.runs, -7));
  }
  MultiCase c(4, 2);
  c.add_effect(0, 0, -1.0f);
  velto_saom_multi_model m = c.model();
  velto_saom_multi_output out{VELTO_ABI_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(velto_saom_simulate_multi_cpu(nullptr, &out), VELTO_ERR_ARG);
  EXPECT_EQ(velto_saom_simulate_multi_cpu(&m, nullptr), VELTO_ERR_ARG);
  EXPECT_EQ(velto_saom_simulate_multi_cpu(nullptr, nullptr), VELTO_ERR_ARG);
  // These sizes are at the top of the accepted range but far larger than the buffers of this
  // four-actor case, so reading the arrays before checking the version would run past their ends.
  m.n_actors = 8192;
  m.words_per_row = 256;
  m.n_effects = 24;
  m.version = 3;  // the version is checked first; nothing else is read
  EXPECT_EQ(velto_saom_simulate_multi_cpu(&m, &out), VELTO_ERR_RANGE);
}

TEST(SaomMulti, AgreesWithANaiveStepByStepSimulation) {
  MultiCase rich = rich_case();
  EXPECT_EQ(simulated(rich), reference_simulation(rich));

  MultiCase plain(7, 2);  // every option absent
  plain.runs = 4;
  random_ties(plain, 0, 0.3, 1);
  random_ties(plain, 1, 0.3, 2);
  plain.add_effect(0, 0, -0.5f);
  plain.add_effect(33, 1, 1.0f, 0, 1);
  plain.add_effect(37, 1, 0.5f, 0, 2);
  plain.add_effect(0, 1, -0.5f);
  EXPECT_EQ(simulated(plain), reference_simulation(plain));
}

TEST(SaomMulti, EveryNetworkEffectCodeAgreesWithTheNaiveSimulation) {
  // Codes 0..32 in three groups, each on a directed and an undirected network.
  for (int first = 0; first <= 22; first += 11) {
    // Each pass covers eleven codes on two networks, 22 effects. All 33 codes at once would exceed
    // the limit of 24 effects per model.
    SCOPED_TRACE(first);
    MultiCase c(11, 2);
    c.runs = 3;
    c.undirected = {0, 1};
    random_ties(c, 0, 0.3, 20 + first);
    random_ties(c, 1, 0.3, 30 + first);
    c.rates = {4.0f, 4.0f};
    for (int k = 0; k < 2; ++k)
      for (int code = first; code < first + 11; ++code)
        c.add_effect(code, k, 0.15f * ((code % 5) - 2), 0, code % 3);
    const int H = static_cast<int>(c.code.size());
    c.param.resize(H);
    c.param2.resize(H);
    c.cov.resize(static_cast<size_t>(H) * c.n);
    c.table.resize(static_cast<size_t>(H) * (c.n + 1));
    for (int e = 0; e < H; ++e) {
      // Code 18 gets the parameter 3 and the others 0.3; covariates and tables vary with the
      // effect index, so reading another effect's entries would change the result.
      c.param[e] = c.code[e] == 18 ? 3.0f : 0.3f;
      c.param2[e] = 0.1f;
      for (int i = 0; i < c.n; ++i) c.cov[e * c.n + i] = static_cast<float>((i * 7 + e) % 4);
      for (int q = 0; q <= c.n; ++q) c.table[e * (c.n + 1) + q] = std::sqrt(static_cast<float>(q + e));
      if (c.code[e] == 22) c.dyad_index[e] = 0;
    }
    c.dyad_cov.resize(static_cast<size_t>(c.n) * c.n);
    for (size_t d = 0; d < c.dyad_cov.size(); ++d) c.dyad_cov[d] = static_cast<float>(d % 3);
    const MultiResult fast = simulated(c);
    EXPECT_EQ(fast, reference_simulation(c));
    // Eleven actors at rates 4 + 4 make about 88 ministeps per run; the bound ensures that the
    // comparison covered a real number of them.
    EXPECT_GT(fast.steps[0], 50);
  }
}

TEST(SaomMulti, SameResultsForAnyThreadCountAndRepeatedCalls) {
  MultiCase c = rich_case();
  const MultiResult one = simulated(c, 1);
  EXPECT_EQ(simulated(c, 2), one);
  EXPECT_EQ(simulated(c, 3), one);
  EXPECT_EQ(simulated(c, 1), one);
  // Another seed must change the result; otherwise the equalities above would hold even for a
  // simulation that ignored its random numbers.
  c.seed += 1;
  EXPECT_FALSE(simulated(c, 1) == one);
  // A single run leaves the second thread without a run of its own.
  c.runs = 1;
  EXPECT_EQ(simulated(c, 2), simulated(c, 1));
}

TEST(SaomMulti, OptionalOutputsMayBeAbsent) {
  MultiCase c = rich_case();
  const MultiResult full = simulated(c);
  velto_saom_multi_model m = c.model();
  std::vector<int32_t> steps(c.runs, 0);
  // Null output pointers mean not wanted. The steps must come out the same as when all outputs are
  // asked for.
  velto_saom_multi_output out{VELTO_ABI_VERSION, nullptr, nullptr, nullptr, steps.data(), nullptr};
  ASSERT_EQ(velto_saom_simulate_multi_cpu(&m, &out), VELTO_OK);
  EXPECT_EQ(steps, full.steps);
}

TEST(SaomMulti, EqualRatesSplitMinistepsEvenlyAndCountsAverageARates) {
  MultiCase c(20, 2);
  c.runs = 60;
  c.rates = {4.0f, 4.0f};
  c.add_effect(0, 0, 0.0f);
  c.add_effect(0, 1, 0.0f);
  const MultiResult r = simulated(c, 2);
  double per_network[2] = {0, 0};
  double total_steps = 0;
  for (int run = 0; run < c.runs; ++run) {
    // Undoes the rate score to get the count back: (score + A) * rate, so a score of 0.25 stands
    // for (0.25 + 20) * 4 = 81 ministeps.
    for (int k = 0; k < 2; ++k) per_network[k] += (r.rate_scores[run * 2 + k] + 20.0) * 4.0;
    total_steps += r.steps[run];
  }
  // Expected 160 ministeps per run (A * sum of rates), 80 per network.
  EXPECT_NEAR(per_network[0] + per_network[1], total_steps, 1e-6);
  EXPECT_NEAR(total_steps / c.runs, 160.0, 8.0);   // sd of the mean about 1.6
  EXPECT_NEAR(per_network[0] / total_steps, 0.5, 0.04);  // sd about 0.005

  MultiCase lopsided(10, 3);  // rates 1 : 2 : 5, A = 10
  lopsided.runs = 40;
  lopsided.rates = {1.0f, 2.0f, 5.0f};
  for (int k = 0; k < 3; ++k) lopsided.add_effect(0, k, 0.0f);
  const MultiResult l = simulated(lopsided);
  double counts[3] = {0, 0, 0};
  double all = 0;
  for (int run = 0; run < lopsided.runs; ++run) {
    for (int k = 0; k < 3; ++k) counts[k] += (l.rate_scores[run * 3 + k] + 10.0) * lopsided.rates[k];
    all += l.steps[run];
  }
  EXPECT_NEAR(all / lopsided.runs, 80.0, 6.0);  // sd of the mean about 1.4
  EXPECT_NEAR(counts[0] / all, 1.0 / 8, 0.03);
  EXPECT_NEAR(counts[2] / all, 5.0 / 8, 0.04);
  // An end time above 1 shows that each run ended by the clock and not at the limit on ministeps.
  for (double t : l.end_time) EXPECT_GT(t, 1.0);
}

TEST(SaomMulti, StrongSameTieEffectMakesOneNetworkFollowTheOther) {
  // Network 0 has rate 0 and never changes; network 1 starts empty.
  const auto mismatches = [](float same_tie_weight) {
    MultiCase c(15, 2);
    c.runs = 8;
    random_ties(c, 0, 0.15, 99);
    c.rates = {0.0f, 20.0f};
    c.add_effect(0, 0, 0.0f);
    c.add_effect(0, 1, -4.0f);
    // Creating a tie that network 0 has changes this effect's part of the utility by plus the
    // weight, and dropping it by minus the weight; a tie that network 0 lacks gets nothing from
    // it.
    c.add_effect(33, 1, same_tie_weight, 0);
    const MultiResult r = simulated(c);
    double differing = 0;
    const size_t cells = static_cast<size_t>(c.n) * c.n;
    for (int run = 0; run < c.runs; ++run) {
      const uint8_t* nets = r.final_nets.data() + run * 2 * cells;
      // With rate 0 network 0 is never chosen, so its final bytes must equal its initial ones.
      EXPECT_TRUE(std::equal(nets, nets + cells, c.nets.begin()));
      for (size_t d = 0; d < cells; ++d) differing += nets[d] != nets[cells + d];
      EXPECT_EQ(r.scores[run * 3], 0.0f);  // network 0 makes no ministep
    }
    int ties = 0;
    for (size_t d = 0; d < cells; ++d) ties += c.nets[d];
    // Differing cells per run, relative to the ties of network 0. An empty network 1 scores
    // exactly 1, so a value below 0.2 means that most of those ties were copied, with few extra
    // ones.
    return differing / c.runs / ties;
  };
  EXPECT_LT(mismatches(8.0f), 0.2);
  EXPECT_GT(mismatches(0.0f), 0.8);
}

TEST(SaomMulti, UndirectedNetworksStaySymmetricAndSelfTiesStay) {
  MultiCase c(12, 3);
  c.runs = 6;
  c.undirected = {1, 1, 0};
  for (int k = 0; k < 3; ++k) random_ties(c, k, 0.3, 40 + k);
  c.tie(0, 3, 3) = 1;
  c.tie(2, 5, 5) = 1;
  c.rates = {6.0f, 6.0f, 6.0f};
  c.add_effect(0, 0, -0.3f);
  // The undirected networks are driven by the directed network 2, whose ties need not be mutual.
  // Their symmetry therefore has to come from how a toggle is applied, not from the effects.
  c.add_effect(33, 0, 1.0f, 2);
  c.add_effect(34, 1, 1.0f, 2);
  c.add_effect(0, 2, 0.2f);
  const MultiResult r = simulated(c, 2);
  const int n = c.n;
  int changed = 0;
  for (int run = 0; run < c.runs; ++run)
    for (int k = 0; k < 3; ++k) {
      const uint8_t* x = r.final_nets.data() + (static_cast<size_t>(run) * 3 + k) * n * n;
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(x[i * n + i], c.tie(k, i, i)) << "run " << run << " network " << k;
        for (int j = 0; j < n; ++j) {
          if (k < 2) EXPECT_EQ(x[i * n + j], x[j * n + i]);
          // Guards against an empty success: symmetry would also hold if nothing moved.
          changed += x[i * n + j] != c.tie(k, i, j);
        }
      }
    }
  EXPECT_GT(changed, 50);
}

TEST(SaomMulti, ScoresOfARunAverageZero) {
  // Observed minus expected statistics have mean 0 under the model.
  MultiCase c(10, 2);
  c.runs = 200;
  random_ties(c, 0, 0.2, 5);
  random_ties(c, 1, 0.2, 6);
  c.add_effect(0, 0, -1.0f);
  c.add_effect(33, 0, 0.8f, 1);
  c.add_effect(0, 1, -0.5f);
  c.add_effect(36, 1, 0.3f, 0);
  c.rates = {3.0f, 3.0f};
  const MultiResult r = simulated(c, 2);
  for (int e = 0; e < 4; ++e) {
    double sum = 0, squares = 0;
    for (int run = 0; run < c.runs; ++run) {
      sum += r.scores[run * 4 + e];
      squares += r.scores[run * 4 + e] * r.scores[run * 4 + e];
    }
    const double mean = sum / c.runs;
    // Standard error of the mean over the 200 runs. The small constant in the check below keeps it
    // satisfiable when all scores of an effect are 0.
    const double se = std::sqrt((squares / c.runs - mean * mean) / c.runs);
    EXPECT_LT(std::fabs(mean), 5 * se + 1e-9) << "effect " << e;
  }
}

TEST(SaomMulti, MaskedEgoOnlyKeepsItsTiesAndZeroRateSendsEveryMinistepElsewhere) {
  MultiCase c(5, 2);
  c.runs = 4;
  random_ties(c, 0, 0.5, 3);
  // With each tie forbidden, keeping is the sole alternative: its probability is 1 and its
  // statistics are 0, so the scores are exactly 0 and not just close to it.
  c.permitted.assign(static_cast<size_t>(2) * 25, 0);  // nothing may change
  c.rates = {5.0f, 0.0f};
  c.add_effect(0, 0, -1.0f);
  c.add_effect(33, 0, 2.0f, 1);
  c.add_effect(0, 1, 1.0f);
  const MultiResult r = simulated(c);
  for (int run = 0; run < c.runs; ++run) {
    EXPECT_GT(r.steps[run], 0);
    // All ministeps fall on network 0, so its rate score is steps / 5 - 5. Network 1 has 0 / 0,
    // which is not finite.
    EXPECT_EQ(r.rate_scores[run * 2], static_cast<float>(r.steps[run] / 5.0 - 5.0));
    EXPECT_FALSE(std::isfinite(r.rate_scores[run * 2 + 1]));
    for (int e = 0; e < 3; ++e) EXPECT_EQ(r.scores[run * 3 + e], 0.0f);
    EXPECT_TRUE(std::equal(c.nets.begin(), c.nets.end(), r.final_nets.begin() + run * 50));
  }
}

TEST(SaomMulti, StepLimitEndsARunBeforeTimeOne) {
  MultiCase c(2, 2);
  c.runs = 1;
  // Two actors at rates 1e7 + 1e7 would make about 40 million ministeps by time 1; the limit of 4
  // million ends the run near time 0.1.
  c.rates = {1e7f, 1e7f};
  c.add_effect(0, 0, 0.0f);
  c.add_effect(0, 1, 0.0f);
  const MultiResult r = simulated(c);
  EXPECT_EQ(r.steps[0], 4000000);
  EXPECT_LE(r.end_time[0], 1.0);
}

// Size of the process's address space in bytes.
static size_t address_space_in_use() {
  // The first field of statm is the total program size in pages, taken here as 4096 bytes each.
  // The result is 0 when the file cannot be opened or parsed.
  long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<size_t>(pages) * 4096;
}

// Simulates two networks of 8192 actors under an address-space limit that
// the shared initial networks (128 MiB) fit under and the run's own copy
// (another 128 MiB) does not; exits with 0 when the call raised bad_alloc
// without writing the run's outputs.
[[noreturn]] static void simulate_under_address_limit() {
  // Set before the address space is measured. The whole function needs a process of its own,
  // because the limit stays in force until that process exits.
  velto::set_max_threads(1);
  const int n = 8192;
  const size_t words = static_cast<size_t>(n) * velto::words_per_row(n);
  std::vector<uint32_t> rows(2 * words, 0);
  std::vector<float> rates = {1.0f, 1.0f}, theta = {0.0f};
  std::vector<int32_t> code = {0}, zero = {0}, none = {-1}, undirected = {0, 0};
  velto_saom_multi_model m{};
  m.version = VELTO_ABI_VERSION;
  m.n_actors = n;
  m.words_per_row = velto::words_per_row(n);
  m.n_effects = 1;
  m.n_runs = 1;
  m.n_networks = 2;
  m.net_rows = rows.data();
  m.rates = rates.data();
  m.theta = theta.data();
  m.effect_code = code.data();
  m.effect_kind = zero.data();
  m.effect_net = zero.data();
  m.effect_other_net = zero.data();
  m.effect_dyad_index = none.data();
  m.undirected = undirected.data();
  std::vector<int32_t> steps(1, -1);
  velto_saom_multi_output out{VELTO_ABI_VERSION, nullptr, nullptr, nullptr, steps.data(), nullptr};
  const size_t shared = size_t{2} * n * n;
  // Room for one and a half times 2 * 8192 * 8192 bytes: 128 MiB for the shared networks fits and
  // leaves 64 MiB, too little for the run's own 128 MiB copy.
  const rlim_t limit = address_space_in_use() + shared + shared / 2;
  const rlimit cap{limit, limit};
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(3);
  try {
    velto_saom_simulate_multi_cpu(&m, &out);
  } catch (const std::bad_alloc&) {
    // Exit codes tell the outcomes apart: 0 for bad_alloc with steps untouched, 2 for bad_alloc
    // after a write, 1 for no exception, 3 when the limit could not be set.
    std::exit(steps[0] == -1 ? 0 : 2);
  }
  std::exit(1);
}

TEST(SaomMulti, AllocationFailureInsideTheRunsIsRaisedOnTheCallingThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit conflicts with the sanitizer's shadow memory";
#else
  // The threadsafe style starts the test binary afresh for the child instead of going on from a
  // bare fork, which matters once earlier tests may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(simulate_under_address_limit(), ::testing::ExitedWithCode(0), "");
#endif
}

// A poll hook that never stops changes nothing; one that stops ends a call
// of many runs between two runs, with status VELTO_CANCELLED.
TEST(SaomMulti, APollHookStopsTheRunsOrChangesNothing) {
  MultiCase c = rich_case();
  MultiResult plain, polled;
  PollRecord quiet;
  ASSERT_EQ(simulate(c, &plain, 2), VELTO_OK);
  ASSERT_EQ(simulate(c, &polled, 2, &quiet.hook), VELTO_OK);
  EXPECT_TRUE(plain == polled);
  EXPECT_EQ(quiet.foreign_calls, 0);

  // Enough work that a call which ignored the stop would be expected to overrun the five-second
  // check below.
  c.runs = 50000;  // seconds of work
  for (float& rate : c.rates) rate *= 4.0f;
  for (int threads : {1, 2}) {
    PollRecord stopping;
    stopping.stop = true;
    MultiResult stopped;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(simulate(c, &stopped, threads, &stopping.hook), VELTO_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(stopping.total, 50000);
  }
}

// A stop also ends one long run between two ministeps: the run, which would
// otherwise go on to the cap of ministeps, writes nothing. The host's first
// poll, before the run, lets it start; its second, during the run, stops it.
TEST(SaomMulti, APollHookStopsALongRunBetweenMinisteps) {
  MultiCase c = rich_case();
  c.runs = 1;
  // At these rates the eight active actors would need hundreds of millions of ministeps to reach
  // time 1, so without a stop the run would go on to the limit.
  for (float& rate : c.rates) rate = 1e7f;
  PollRecord stopping;
  stopping.stop_at_call = 2;
  MultiResult stopped;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(simulate(c, &stopped, 1, &stopping.hook), VELTO_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(stopping.calls, 2);
  EXPECT_EQ(stopped.steps[0], 0);  // left as sized: never written
  EXPECT_EQ(stopped.end_time[0], 0.0);
}

// velto_saom_multi_run_stats on the final networks of a simulation: each
// run's distances and statistics against the one-network routines called
// run by run, for any thread count.
namespace {

// Pairs a small simulation with the double-precision parameter arrays that the statistics routine
// takes. The simulation itself runs without parameters, covariates or tables, and the arrays here
// are all zero.
struct RunStatsCase {
  MultiCase sim{9, 2};
  std::vector<double> param, param2, cov, table;
  RunStatsCase() {
    sim.runs = 6;
    sim.rates = {3.0f, 2.0f};
    random_ties(sim, 0, 0.25, 41);
    random_ties(sim, 1, 0.25, 42);
    sim.add_effect(velto::outdegree, 0, -0.8f);
    sim.add_effect(velto::transitive_triplets, 0, 0.2f);
    sim.add_effect(velto::cross_shared_out, 0, 0.3f, 1);
    sim.add_effect(velto::outdegree, 1, -0.6f);
    sim.add_effect(velto::indegree_popularity, 1, 0.1f);
    sim.add_effect(velto::cross_mixed_two_paths, 1, 0.4f, 0);
    sim.add_effect(velto::cross_same_tie, 1, 0.5f, 0);
    const size_t H = sim.code.size(), n = static_cast<size_t>(sim.n);
    param.assign(H, 0.0);
    param2.assign(H, 0.0);
    cov.assign(H * n, 0.0);
    table.assign(H * (n + 1), 0.0);
  }
  int stats(const MultiResult& result, std::vector<double>* distance, std::vector<double>* stats,
            int threads) {
    // A distance is a count of changed cells, so a leftover -1 shows an entry that was not
    // written.
    distance->assign(static_cast<size_t>(sim.runs) * sim.networks, -1.0);
    stats->assign(static_cast<size_t>(sim.runs) * sim.code.size(), -1.0);
    const int before = velto::max_threads();
    velto::set_max_threads(threads);
    const int status = velto_saom_multi_run_stats(
        sim.n, sim.networks, static_cast<int32_t>(sim.code.size()), sim.runs, sim.nets.data(),
        result.final_nets.data(), sim.code.data(), sim.net.data(), sim.other.data(), param.data(),
        param2.data(), cov.data(), table.data(), sim.undirected.data(), distance->data(),
        stats->data(), nullptr);
    velto::set_max_threads(before);
    return status;
  }
};

}  // namespace

TEST(SaomMultiRunStats, EqualTheOneNetworkStatisticsOfEveryRunForAnyThreadCount) {
  RunStatsCase c;
  const MultiResult result = simulated(c.sim);
  std::vector<double> distance, stats;
  ASSERT_EQ(c.stats(result, &distance, &stats, 1), VELTO_OK);
  const size_t n = static_cast<size_t>(c.sim.n), bytes = n * n;
  const int H = static_cast<int>(c.sim.code.size());
  for (int r = 0; r < c.sim.runs; ++r) {
    const uint8_t* ends = result.final_nets.data() + static_cast<size_t>(r) * 2 * bytes;
    for (int k = 0; k < 2; ++k) {
      int changed = 0;
      // The expected distance is the number of cells that differ from the initial network. A
      // changed undirected tie would count twice, but both networks here are directed.
      for (size_t d = 0; d < bytes; ++d) changed += ends[k * bytes + d] != c.sim.nets[k * bytes + d];
      EXPECT_EQ(distance[r * 2 + k], changed);
    }
    for (int e = 0; e < H; ++e) {
      const int k = c.sim.net[e];
      double expected = 0.0;
      // A cross effect pairs the run's final state of its own network with the initial state of
      // the other network, not with that network's final state. The one-network effects need just
      // the final state.
      if (velto::is_cross_effect(c.sim.code[e])) {
        ASSERT_EQ(velto_cross_stats(ends + k * bytes, c.sim.nets.data() + c.sim.other[e] * bytes,
                                    c.sim.n, 1, c.sim.code[e], 0.0, &expected),
                  VELTO_OK);
      } else {
        ASSERT_EQ(velto_network_stats(ends + k * bytes, c.sim.n, 1, &c.sim.code[e], &c.param[e],
                                      &c.param2[e], &c.cov[e * n], nullptr, nullptr, nullptr,
                                      nullptr, nullptr, &c.table[e * (n + 1)], 0, &expected),
                  VELTO_OK);
      }
      // Exact equality of doubles is intended: the batch routine must give the same bits' worth of
      // value as the single calls, not merely a close one.
      EXPECT_EQ(stats[r * H + e], expected) << "run " << r << " effect " << e;
    }
  }
  std::vector<double> distance2, stats2;
  ASSERT_EQ(c.stats(result, &distance2, &stats2, 2), VELTO_OK);
  EXPECT_EQ(distance2, distance);
  EXPECT_EQ(stats2, stats);
}

TEST(SaomMultiRunStats, RefusesRecordsOutsideItsRanges) {
  RunStatsCase c;
  const MultiResult result = simulated(c.sim);
  std::vector<double> distance(100), stats(100);
  // Parameters, covariates and tables are null in each call. The last call returns VELTO_OK with
  // them, so the refusals before it come from the one argument that was altered.
  const auto call = [&](int n, int I, int H, int J, const uint8_t* finals, const int32_t* net,
                        const int32_t* other) {
    return velto_saom_multi_run_stats(n, I, H, J, c.sim.nets.data(), finals, c.sim.code.data(), net,
                                      other, nullptr, nullptr, nullptr, nullptr,
                                      c.sim.undirected.data(), distance.data(), stats.data(),
                                      nullptr);
  };
  const uint8_t* finals = result.final_nets.data();
  const int H = static_cast<int>(c.sim.code.size());
  std::vector<int32_t> bad_net = c.sim.net, bad_other = c.sim.other;
  // Network 2 is one past the last of the two networks. The -1 goes to effect 2, a cross effect,
  // whose other network is really used.
  bad_net[1] = 2;
  bad_other[2] = -1;
  EXPECT_EQ(call(9, 2, H, 6, nullptr, c.sim.net.data(), c.sim.other.data()), VELTO_ERR_ARG);
  EXPECT_EQ(call(0, 2, H, 6, finals, c.sim.net.data(), c.sim.other.data()), VELTO_ERR_RANGE);
  EXPECT_EQ(call(9, 5, H, 6, finals, c.sim.net.data(), c.sim.other.data()), VELTO_ERR_RANGE);
  EXPECT_EQ(call(9, 2, H, 0, finals, c.sim.net.data(), c.sim.other.data()), VELTO_ERR_RANGE);
  EXPECT_EQ(call(9, 2, H, 6, finals, bad_net.data(), c.sim.other.data()), VELTO_ERR_RANGE);
  EXPECT_EQ(call(9, 2, H, 6, finals, c.sim.net.data(), bad_other.data()), VELTO_ERR_RANGE);
  EXPECT_EQ(call(9, 2, H, 6, finals, c.sim.net.data(), c.sim.other.data()), VELTO_OK);
}
