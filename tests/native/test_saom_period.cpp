// The period simulation: its outputs against a plain, step-by-step reference
// run, thread and seed invariance, stop rules, masks, end reset, behaviour
// and rate effects, the statuses of the driver, and the Gumbel screening.
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/philox.hpp"
#include "core/threads.hpp"
#include "effects/behavior_effects.hpp"
#include "effects/network_effects.hpp"
#include "saom/gumbel_choice.hpp"
#include "saom/ministep_state.hpp"
#include "poll_hooks.hpp"
#include "velto_native.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a matrix of one byte per cell into bit rows, the form the period entry points read. Each
// row is padded to whole 32-bit words, so 40 actors need two words per row and 80 words in all.
// The returned vector owns the words, and a record that points at them needs it kept alive.
std::vector<uint32_t> pack(const Bytes& adj, int n) {
  std::vector<uint32_t> rows(static_cast<size_t>(n) * velto::words_per_row(n));
  velto::pack_bit_rows(adj.data(), n, rows.data(), nullptr);
  return rows;
}

// Draws one Bernoulli value per ordered pair, or per unordered pair when symmetric, in which case
// both cells are set from the same draw. The diagonal stays 0. The sequence of draws fixes the
// networks of the tests, including those behind the recorded digests, so changing the loop order
// or adding a draw changes the fixtures.
Bytes random_network(std::mt19937& rng, int n, double density, bool symmetric = false) {
  Bytes x(static_cast<size_t>(n) * n, 0);
  std::bernoulli_distribution tie(density);
  for (int i = 0; i < n; ++i)
    for (int j = symmetric ? i + 1 : 0; j < n; ++j) {
      // The diagonal test comes first, so a self-pair consumes nothing from the generator.
      if (i == j || !tie(rng)) continue;
      x[i * n + j] = 1;
      if (symmetric) x[j * n + i] = 1;
    }
  return x;
}

// A period model with owned arrays; fields left empty are passed as null.
struct Model {
  // Counts that size the arrays below: n actors, K network effects, J runs, L behaviour effects
  // and M rate effects. K is set from the code list by the constructor. L and M stay 0 until a
  // test sets them, and they must then agree with the lengths of the behaviour and rate arrays.
  int n = 0, K = 0, J = 4, L = 0, M = 0;
  // Matrices with one byte per cell, n*n in row order. Tests edit these, and record() derives the
  // packed rows from them, so an edit takes effect at the next record() or simulate().
  Bytes net, start, distance, permitted, stat_mask, stat_forced;
  // The row vectors here are scratch that record() rebuilds on each call, so writing to them
  // directly has no lasting effect. The exception is end_reset_bits, which tests fill themselves
  // with one bit per actor.
  std::vector<uint32_t> net_rows, start_rows, distance_rows, permitted_rows, stat_mask_rows,
      stat_forced_rows, end_reset_bits;
  // One rate for all runs; record() copies it J times because the driver takes a rate per run.
  float rate = 1.0f, behavior_rate = 0.0f;
  std::vector<float> rates, theta, behavior_theta, behavior_rates, rate_theta, rate_cov;
  // first, second and third name the component effects of an effect with code 32 by their index; a
  // negative third means a product of two. Entries of effects with other codes are not followed.
  std::vector<int32_t> code, kind, dyad, on_behavior, first, second, third, active,
      behavior_code, behavior_start, behavior_counted, rate_type;
  // cov holds n values per effect and table holds n + 1 per effect, one for each count from 0 to
  // n. So effect e starts at e * n in the first and at e * (n + 1) in the second.
  std::vector<double> cov, table, param, param2, stat_values;
  std::vector<double> behavior_cov;  // non-empty: the run goes through the extended entry point
  std::vector<double> dyad_cov;      // n_dyadic n*n matrices; non-empty: extended entry point
  int n_dyadic = 0;
  int max_ministeps = 0;             // positive: extended entry point with this run limit
  Bytes stat_skip;
  int max_outdegree = 0, conditional = 0, target = 0, undirected = 0, n_active = 0,
      has_end_reset = 0, zmin = 0, zmax = 0;
  float center = 0.0f, range = 1.0f, sim_mean = 0.0f;
  uint64_t seed = 12345;

  // K is declared before code, so it is initialised first and reads the length of codes before the
  // vector is moved away. theta needs one value per code, since record() repeats it as a row of
  // length K. The defaults below mean kind 0, no dyadic matrix, and covariate values instead of
  // the behaviour.
  Model(int actors, Bytes network, std::vector<int32_t> codes, std::vector<float> params)
      : n(actors), K(static_cast<int>(codes.size())), net(std::move(network)),
        theta(std::move(params)), code(std::move(codes)) {
    kind.assign(K, 0);
    dyad.assign(K, -1);
    on_behavior.assign(K, 0);
  }

  // data() of an empty vector need not be null, and the driver tells an absent optional input by a
  // null pointer, so emptiness is mapped to null explicitly.
  template <typename T>
  static const T* ptr(const std::vector<T>& v) { return v.empty() ? nullptr : v.data(); }

  // Builds the record the C entry points take. The record owns nothing: its pointers lead into
  // this model's vectors, so the model must outlive it. Calling record() again replaces the packed
  // rows and may leave the pointers of an earlier record dangling. Tests that patch a record
  // therefore fetch a fresh one after simulate().
  velto_saom_period_model record() {
    net_rows = pack(net, n);
    start_rows = start.empty() ? std::vector<uint32_t>() : pack(start, n);
    distance_rows = distance.empty() ? std::vector<uint32_t>() : pack(distance, n);
    permitted_rows = permitted.empty() ? std::vector<uint32_t>() : pack(permitted, n);
    stat_mask_rows = stat_mask.empty() ? std::vector<uint32_t>() : pack(stat_mask, n);
    stat_forced_rows = stat_forced.empty() ? std::vector<uint32_t>() : pack(stat_forced, n);
    rates.assign(J, rate);
    // The driver takes a parameter row per run. With J = 4 and two effects this gives eight
    // floats, the same pair four times. The result goes to a member, because the record keeps a
    // pointer to it after this function returns.
    std::vector<float> theta_rows;
    for (int r = 0; r < J; ++r) theta_rows.insert(theta_rows.end(), theta.begin(), theta.end());
    theta_all = theta_rows;
    // Without behaviour effects these arrays are not rebuilt, and the record below gets null
    // pointers for them.
    if (L > 0) {
      behavior_rates.assign(J, behavior_rate);
      behavior_theta_all.clear();
      for (int r = 0; r < J; ++r)
        behavior_theta_all.insert(behavior_theta_all.end(), behavior_theta.begin(),
                                  behavior_theta.end());
    }
    // Value initialisation sets every field to zero or null, so a field not assigned below reaches
    // the driver as absent.
    velto_saom_period_model m{};
    m.version = 1;
    m.n_actors = n;
    m.words_per_row = velto::words_per_row(n);
    m.n_effects = K;
    m.n_runs = J;
    m.net_rows = net_rows.data();
    m.start_rows = ptr(start_rows);
    m.rates = rates.data();
    m.theta = theta_all.data();
    m.effect_code = code.data();
    m.effect_kind = kind.data();
    m.stat_skip = ptr(stat_skip);
    m.effect_dyad_index = dyad.data();
    m.inter_first = ptr(first);
    m.inter_second = ptr(second);
    m.inter_third = ptr(third);
    m.effect_on_behavior = on_behavior.data();
    m.distance_rows = ptr(distance_rows);
    m.stat_mask_rows = ptr(stat_mask_rows);
    m.stat_forced_rows = ptr(stat_forced_rows);
    m.permitted_rows = ptr(permitted_rows);
    m.max_outdegree = max_outdegree;
    m.conditional = conditional;
    m.target_distance = target;
    m.undirected = undirected;
    m.seed = seed;
    m.has_end_reset = has_end_reset;
    m.n_active = n_active;
    // The list may be longer than n_active; its first n_active entries are the actors who can
    // move. An empty list becomes null, which stands for everybody.
    m.active_actors = ptr(active);
    m.end_reset_bits = ptr(end_reset_bits);
    m.n_behavior_effects = L;
    m.behavior_rates = L > 0 ? behavior_rates.data() : nullptr;
    m.behavior_theta = L > 0 ? behavior_theta_all.data() : nullptr;
    m.behavior_code = ptr(behavior_code);
    m.behavior_start = ptr(behavior_start);
    m.behavior_distance_actors = ptr(behavior_counted);
    m.behavior_min = zmin;
    m.behavior_max = zmax;
    m.behavior_center = center;
    m.behavior_range = range;
    m.behavior_sim_mean = sim_mean;
    m.n_rate_effects = M;
    m.rate_effect_type = ptr(rate_type);
    m.rate_theta = ptr(rate_theta);
    m.rate_cov = ptr(rate_cov);
    m.effect_cov = ptr(cov);
    m.effect_table = ptr(table);
    m.stat_actor_values = ptr(stat_values);
    m.effect_param = ptr(param);
    m.effect_param2 = ptr(param2);
    return m;
  }

 private:
  std::vector<float> theta_all, behavior_theta_all;
};

// Every output of a call, owned.
struct Outputs {
  // One slice per run in each vector: run r of stats starts at r * K, of scores at r * (K + 1),
  // and of nets at r * n * n.
  std::vector<double> stats, end_time;
  std::vector<float> scores, behavior_scores, rate_scores;
  std::vector<int32_t> distance, distance_final, steps, behavior_distance, behavior_end,
      actor_distance;
  Bytes nets;
  // No call under test is expected to return -1, so a status that was not assigned stands out.
  int status = -1;

  // Every slot a model's call may write, at a sentinel, so that a slot the
  // call leaves untouched shows.
  static Outputs sentinels(const Model& m) {
    // The counts are widened to size_t before they are multiplied. L and M are first clamped at 0,
    // since a negative count converted to size_t would ask for an enormous vector.
    const size_t J = m.J, K = m.K, n = m.n;
    const size_t L = std::max(m.L, 0), M = std::max(m.M, 0);
    Outputs o;
    o.stats.assign(J * K, -7.0);
    o.end_time.assign(J, -7.0);
    // Each run has K + 1 scores: slot 0 is for the rate and slots 1 to K are for the effects. The
    // behaviour scores below have the same layout with L.
    o.scores.assign(J * (K + 1), -7.0f);
    o.distance.assign(J, -7);
    o.distance_final.assign(J, -7);
    o.steps.assign(J, -7);
    o.behavior_distance.assign(J, -7);
    o.behavior_scores.assign(J * (L + 1), -7.0f);
    o.behavior_end.assign(J * n, -7);
    // At least one slot per run, so the pointer handed to the driver leads to real storage even
    // without rate effects; those slots must then still hold the sentinel.
    o.rate_scores.assign(J * std::max<size_t>(M, 1), -7.0f);
    o.actor_distance.assign(J * n, -7);
    o.nets.assign(J * n * n, 7);
    return o;
  }

  // Exact equality of every output vector, with no tolerance, because runs must agree to the last
  // bit across threads and with the reference. The status is not compared, so tests assert it
  // separately. Doubles count NaN as equal to NaN, which plain vector equality would not do; the
  // float vectors use plain equality.
  bool operator==(const Outputs& o) const {
    auto same_doubles = [](const std::vector<double>& a, const std::vector<double>& b) {
      if (a.size() != b.size()) return false;
      for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
      return true;
    };
    return same_doubles(stats, o.stats) && same_doubles(end_time, o.end_time) &&
           scores == o.scores && behavior_scores == o.behavior_scores &&
           rate_scores == o.rate_scores && distance == o.distance &&
           distance_final == o.distance_final && steps == o.steps &&
           behavior_distance == o.behavior_distance && behavior_end == o.behavior_end &&
           actor_distance == o.actor_distance && nets == o.nets;
  }
};

// `moments` non-null: through the entry point that also writes the
// method-of-moments statistics, J*K of them into *moments.
Outputs simulate(Model& model, int threads = 1, const velto_poll_hook* hook = nullptr,
                 std::vector<double>* moments = nullptr) {
  // record() comes first because it refreshes the packed rows. The model is taken by non-const
  // reference for that reason and must stay unchanged until the call returns.
  velto_saom_period_model m = model.record();
  Outputs o = Outputs::sentinels(model);
  velto_saom_period_output out{};
  out.version = 1;
  out.stats = o.stats.data();
  out.end_time = o.end_time.data();
  out.scores = o.scores.data();
  out.distance = o.distance.data();
  out.distance_final = o.distance_final.data();
  out.steps = o.steps.data();
  out.behavior_distance = o.behavior_distance.data();
  out.behavior_scores = o.behavior_scores.data();
  out.behavior_end = o.behavior_end.data();
  out.rate_effect_scores = o.rate_scores.data();
  out.actor_distance = o.actor_distance.data();
  out.want_final_nets = 1;
  out.final_nets = o.nets.data();
  // The thread limit outlives this call, so the earlier value is kept and put back below;
  // otherwise one test would decide how many threads the next one uses.
  const int before = velto::max_threads();
  velto::set_max_threads(threads);
  velto_saom_period_extension ext{};
  ext.version = 1;
  ext.behavior_cov = model.behavior_cov.empty() ? nullptr : model.behavior_cov.data();
  ext.n_dyadic = model.n_dyadic;
  ext.dyad_cov = model.dyad_cov.empty() ? nullptr : model.dyad_cov.data();
  ext.max_ministeps = model.max_ministeps;
  // A model that uses none of the extended inputs goes through the classic entry point. Filling
  // behavior_cov or dyad_cov, even with zeros, or setting max_ministeps, is thus how a test
  // selects the extended one.
  const bool plain = model.behavior_cov.empty() && model.dyad_cov.empty() && model.max_ministeps == 0;
  if (moments) {
    // One row of K statistics per run, at a sentinel no different from that of stats, so an entry
    // the call skips is visible.
    moments->assign(static_cast<size_t>(model.J) * model.K, -7.0);
    o.status = velto_saom_simulate_period_moments_cpu(&m, plain ? nullptr : &ext, &out, 0, hook,
                                                      moments->data());
  } else if (plain) {
    // The polled and unpolled entry points are separate functions, so both get exercised; the hook
    // decides which one.
    o.status = hook ? velto_saom_simulate_period_cpu_polled(&m, &out, hook)
                    : velto_saom_simulate_period_cpu(&m, &out);
  } else {
    o.status = hook ? velto_saom_simulate_period_ext_cpu_polled(&m, &ext, &out, hook)
                    : velto_saom_simulate_period_ext_cpu(&m, &ext, &out);
  }
  velto::set_max_threads(before);
  return o;
}

// ---- A literal, unoptimised run of the ministep rules, as the oracle ------

struct Reference {
  // Held by reference: the model must outlive the Reference and keep its values while runs are
  // made.
  const Model& md;
  int n, K, L, M, A;
  Bytes xref, xstart, D, P, smask, sforced;
  std::vector<double> theta, beta, alpha, tables, values, p1, p2, svalues, rcov;
  std::vector<int32_t> active, zstart, counted;
  Bytes reset;
  double rho, rho_b;
  // The moments entry point: the rate score before ego's change and the
  // statistics of interactions.
  bool estimation = false;

  // Copies the model's inputs into plain arrays and writes out the default of each absent one, so
  // run() needs no null cases. Floats are widened to double here, not recomputed in double, which
  // keeps the parameters equal to those the driver receives.
  explicit Reference(const Model& m, bool estimation_outputs = false)
      : md(m), n(m.n), K(m.K), L(m.L), M(m.M), estimation(estimation_outputs) {
    // Default for an absent matrix: either ones everywhere but the diagonal, or zeros everywhere.
    // An absent distance, permission or statistics mask thus covers each pair of different actors,
    // while an absent forced matrix adds no tie.
    auto full = [&](const Bytes& b, bool diagonal_free) {
      if (!b.empty()) return b;
      Bytes d(static_cast<size_t>(n) * n, diagonal_free ? 1 : 0);
      if (diagonal_free)
        for (int i = 0; i < n; ++i) d[i * n + i] = 0;
      return d;
    };
    xref = m.net;
    xstart = m.start.empty() ? m.net : m.start;
    D = full(m.distance, true);
    P = full(m.permitted, true);
    smask = full(m.stat_mask, true);
    sforced = full(m.stat_forced, false);
    theta.assign(m.theta.begin(), m.theta.end());
    beta.assign(L, 0.0);
    for (int l = 0; l < L && !m.behavior_theta.empty(); ++l) beta[l] = m.behavior_theta[l];
    alpha.assign(m.rate_theta.begin(), m.rate_theta.end());
    rcov.assign(m.rate_cov.begin(), m.rate_cov.end());
    tables = m.table.empty() ? std::vector<double>(K * (n + 1), 0.0) : m.table;
    values = m.cov.empty() ? std::vector<double>(K * n, 0.0) : m.cov;
    p1 = m.param.empty() ? std::vector<double>(K, 0.0) : m.param;
    p2 = m.param2.empty() ? std::vector<double>(K, 0.0) : m.param2;
    svalues = m.stat_values.empty() ? std::vector<double>(n, 0.0) : m.stat_values;
    // Without a list, all actors are active in index order and A = n. With one, A is n_active, and
    // entries beyond it are not looked at. The order matters, since ego is picked by position in
    // this list.
    if (m.active.empty()) {
      active.resize(n);
      std::iota(active.begin(), active.end(), 0);
      A = n;
    } else {
      active = m.active;
      A = m.n_active;
    }
    zstart = m.behavior_start.empty() ? std::vector<int32_t>(n, 0) : m.behavior_start;
    counted = m.behavior_counted.empty() ? std::vector<int32_t>(n, 1) : m.behavior_counted;
    reset.assign(n, 0);
    // Both the flag and the bits are needed; with either missing nobody is reset at the end.
    if (m.has_end_reset && !m.end_reset_bits.empty())
      for (int a = 0; a < n; ++a) reset[a] = velto::test_bit(m.end_reset_bits.data(), a);
    rho = m.rate;
    // A zero behaviour rate leaves A * rho as the total rate when there is no behaviour.
    rho_b = L > 0 ? m.behavior_rate : 0.0;
  }

  // Makes run r and writes its slices of the outputs. Each ministep draws a waiting time and an
  // ego, then lets ego change one tie or one behaviour level, or nothing. After the loop come the
  // end reset, the recounted distances and the statistics. The run depends on r and the seed
  // alone, not on other runs, which is what lets threads share the work.
  void run(int r, Outputs& o) const {
    const velto::PhiloxKey key = velto::philox_key(md.seed);
    Bytes x = xstart;
    // The degrees are counted once here and then updated with every tie change, as the effects
    // read them at each ministep.
    std::vector<int32_t> indeg(n, 0), outdeg(n, 0), z = zstart, tp(n, 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        outdeg[i] += x[i * n + j];
        indeg[j] += x[i * n + j];
      }
    double t = 0.0, exposure = 0.0;
    int32_t done = 0, dist = 0, bdist = 0, bsteps = 0;
    std::vector<double> score(K, 0.0), bscore(L, 0.0), rscore(M, 0.0), lambda(n, 1.0);
    // The degree types read the current degrees, so an actor's rate changes as the network does.
    // Type 0 is a fixed covariate value.
    auto rate_value = [&](int m, int a) -> double {
      if (md.rate_type[m] == 0) return rcov[m * n + a];
      if (md.rate_type[m] == 1) return outdeg[a];
      return indeg[a];
    };
    for (;;) {
      // The counter holds the ministep and the run, so the draws are fixed by position and not by
      // how many were taken before. The four uniforms serve, in order, the waiting time, network
      // or behaviour, the ego, and the direction of a behaviour move. The third word is 0 here and
      // 1 for the tie choice, which keeps the two sets of draws apart.
      const auto b = velto::philox4x32_10({uint32_t(done), uint32_t(r), 0u, 0u}, key);
      const double u0 = velto::uniform_open01(b[0]), u1 = velto::uniform_open01(b[1]),
                   u2 = velto::uniform_open01(b[2]), u3 = velto::uniform_open01(b[3]);
      int ego = -1;
      bool behavior = false;
      // With rate effects the behaviour flag stays false, so such a model makes network ministeps
      // only, even when it has behaviour effects.
      if (M > 0) {
        double total = 0.0;
        std::vector<double> rsum(M, 0.0);
        for (int k = 0; k < A; ++k) {
          const int a = active[k];
          double eta = 0.0;
          for (int m = 0; m < M; ++m) eta += alpha[m] * rate_value(m, a);
          // The exponent is held within -30 and 30, so that a large parameter or degree cannot
          // make the rate overflow or vanish.
          eta = eta > 30.0 ? 30.0 : eta < -30.0 ? -30.0 : eta;
          lambda[a] = std::exp(eta);
          total += lambda[a];
          for (int m = 0; m < M; ++m) rsum[m] += lambda[a] * rate_value(m, a);
        }
        // The waiting time to the next ministep is exponential with the summed rate of the active
        // actors: rho times the sum of their lambdas.
        const double dt = -std::log(u0) / (rho * total);
        const double tnew = t + dt;
        // An unconditional run is observed only up to time 1, so the last interval is cut there.
        // With t = 0.9 and dt = 0.3, only 0.1 enters the exposure and the scores, although t
        // itself moves on to 1.2.
        const double dtp = !md.conditional && tnew > 1 ? 1 - t : dt;
        exposure += dtp * total;
        // Subtracted before the stop test below: the stretch after the last ministep, in which
        // nothing happened, belongs to the score as well.
        for (int m = 0; m < M; ++m) rscore[m] -= rho * dtp * rsum[m];
        t = tnew;
        if (!md.conditional && t > 1) break;
        // Picks ego with probability proportional to lambda, by walking the running sum. With
        // lambdas 1, 2, 1 and u2 = 0.5 the threshold is 2; the sum reaches 1, then 3, so the
        // second active actor is taken.
        double running = 0.0;
        for (int k = 0; k < A && ego < 0; ++k) {
          running += lambda[active[k]];
          if (running >= u2 * total) ego = active[k];
        }
        // Rounding can leave the running sum just short of the threshold; the last active actor
        // then takes the ministep.
        if (ego < 0) ego = active[A - 1];
      } else {
        // Without rate effects all active actors share one rate, so the total is A * (rho + rho_b)
        // and ego is drawn uniformly from the list.
        t += -std::log(u0) / (A * (rho + rho_b));
        if (!md.conditional && t > 1) break;
        ego = active[velto::draw_index(u2, A)];
        // A ministep concerns the network with probability rho / (rho + rho_b). With rates 1 and 3
        // the share is 0.25, so u1 = 0.2 gives a tie choice and u1 = 0.6 a behaviour move.
        behavior = L > 0 && !(rho / (rho + rho_b) > u1);
      }
      const int i = ego;
      if (!behavior) {
        // Counts the two-paths from ego to each actor k through any h. They are filled in only
        // when code 5 is among the effects and are zero otherwise. The number of reciprocated ties
        // below is handled alike for code 19.
        for (int k = 0; k < n; ++k) {
          tp[k] = 0;
          if (md.code.end() != std::find(md.code.begin(), md.code.end(), 5))
            for (int h = 0; h < n; ++h) tp[k] += x[i * n + h] & x[h * n + k];
        }
        int rec = 0;
        if (std::find(md.code.begin(), md.code.end(), 19) != md.code.end())
          for (int k = 0; k < n; ++k) rec += x[i * n + k] && x[k * n + i];
        std::vector<std::vector<double>> contrib(n, std::vector<double>(K, 0.0));
        std::vector<double> util(n, 0.0);
        std::vector<bool> allowed(n, false);
        // mu becomes the largest utility among the allowed alternatives. Ego's own entry, with
        // utility 0, is one of them, so mu ends at 0 or above.
        double mu = -1e30, best_value = -1e30;
        int best = i;
        for (int j = 0; j < n; ++j) {
          if (j != i) {
            // Dropping an existing tie is possible at any outdegree, while creating one needs room
            // under the limit; a limit of 0 or less means no limit. A pair outside the permitted
            // mask can be neither created nor dropped.
            allowed[j] = P[i * n + j] &&
                         (md.max_outdegree <= 0 || x[i * n + j] || outdeg[i] < md.max_outdegree);
            // A barred alternative takes no part in the maximum, the choice or the expectation.
            // Skipping it leaves the draws of the others as they were, because each draw is
            // addressed by j.
            if (!allowed[j]) continue;
            // The sign of the toggle: +1 when the tie would be created, -1 when it would be
            // dropped.
            const double s = 1 - 2 * x[i * n + j];
            for (int e = 0; e < K; ++e) {
              double v;
              // An interaction multiplies contributions already computed for this j, which is why
              // its components must have lower indices. Each component carries the sign s. For a
              // dropped tie with components -a and -b the product is ab, and the extra factor s
              // makes it -ab; with three components the signs already multiply to s.
              if (md.code[e] == 32) {
                v = contrib[j][md.first[e]] * contrib[j][md.second[e]] *
                    (md.third[e] < 0 ? s : contrib[j][md.third[e]]);
              } else {
                // An effect on the behaviour reads the current centred levels of ego and alter, so
                // its values follow earlier behaviour moves. Otherwise it reads its own row of
                // fixed covariate values.
                const bool beh = md.on_behavior[e] != 0;
                const double vE = beh ? z[i] - double(md.center) : values[e * n + i];
                const double vA = beh ? z[j] - double(md.center) : values[e * n + j];
                v = velto::network_effect_change(md.code[e], x.data(), n, indeg.data(),
                                                 outdeg.data(), rec, tp.data(), vE, vA,
                                                 dyadic_value(e, i, j),
                                                 p1[e], p2[e], i, j, s,
                                                 tables.data() + e * (n + 1));
                // The kind is applied to each component on its own; an interaction inherits the
                // result through the product and gets no kind of its own.
                v = velto::apply_effect_kind(md.kind[e], x[i * n + j] != 0, v);
              }
              contrib[j][e] = v;
              util[j] += v * theta[e];
            }
          } else {
            // Choosing oneself stands for changing nothing. It is allowed whatever the masks say,
            // with utility 0 and zero contributions.
            allowed[j] = true;
          }
          if (util[j] > mu) mu = util[j];
          // One draw per alternative, addressed by ministep, run and j. The engine must address
          // its draws the same way for the runs to agree.
          const double u =
              velto::uniform_open01(velto::philox4x32_10({uint32_t(done), uint32_t(r), 1u,
                                                          uint32_t(j)}, key)[0]);
          // Adding Gumbel noise to each utility and taking the maximum selects j with probability
          // exp(util[j]) over the sum of such terms. Equal values go to the lower index, so the
          // result does not depend on the order in which alternatives are scanned.
          const double value = util[j] - std::log(-std::log(u));
          if (value > best_value || (value == best_value && j < best)) {
            best = j;
            best_value = value;
          }
        }
        // Choice probabilities for the expected contributions. Subtracting mu keeps the largest
        // weight at 1, so the exponentials cannot overflow, and the shift cancels in the division
        // by W.
        double W = 0.0;
        std::vector<double> wj(n, 0.0), expected(K, 0.0);
        for (int j = 0; j < n; ++j)
          if (allowed[j]) {
            wj[j] = std::exp(util[j] - mu);
            W += wj[j];
          }
        for (int j = 0; j < n; ++j)
          if (allowed[j])
            for (int e = 0; e < K; ++e) expected[e] += wj[j] * contrib[j][e];
        // Score of the choice: the contribution of the chosen alternative minus its expectation.
        // If ego chooses between staying and one new tie of equal utility with contribution 1, the
        // expectation is 0.5, so the score grows by 0.5 when the tie is made and falls by 0.5 when
        // it is not.
        for (int e = 0; e < K; ++e) score[e] += contrib[best][e] - expected[e] / W;
        const int c = best;
        if (estimation)  // ego's state when chosen
          for (int m = 0; m < M; ++m) rscore[m] += rate_value(m, i);
        if (c != i) {
          const int old = x[i * n + c], delta = 1 - 2 * old;
          // The distance is updated and not recounted: leaving the reference value adds one,
          // returning to it takes one off. In an undirected network the mirrored cell changes too,
          // so a toggle counts 2. Pairs outside the distance mask do not count.
          if (D[i * n + c]) dist += (old == xref[i * n + c] ? 1 : -1) * (md.undirected ? 2 : 1);
          indeg[c] += delta;
          outdeg[i] += delta;
          x[i * n + c] = 1 - old;
          // An undirected tie occupies both cells, so the mirrored cell and the other two degrees
          // must follow, or the matrix would lose its symmetry.
          if (md.undirected) {
            indeg[i] += delta;
            outdeg[c] += delta;
            x[c * n + i] = 1 - x[c * n + i];
          }
        }
        if (!estimation)  // ego's state after the change
          for (int m = 0; m < M; ++m) rscore[m] += rate_value(m, i);
        ++done;
      } else {
        const int zi = z[i];
        // Summary of ego's alters: their number, how many stand above, at and below ego's level,
        // and the sum S of their centred levels. An ego without ties leaves all of these at 0.
        int nA = 0, H = 0, E = 0, Lo = 0;
        double S = 0.0;
        for (int k = 0; k < n; ++k)
          if (x[i * n + k]) {
            ++nA;
            S += z[k] - double(md.center);
            H += z[k] > zi;
            E += z[k] == zi;
            Lo += z[k] < zi;
          }
        std::vector<double> up(L), down(L);
        double U = 0, Dn = 0;
        for (int l = 0; l < L; ++l) {
          const double zc = zi - double(md.center);
          up[l] = velto::behavior_effect_change(md.behavior_code[l], 1, zc, nA, S, H, E, Lo,
                                                md.range, md.sim_mean);
          down[l] = velto::behavior_effect_change(md.behavior_code[l], -1, zc, nA, S, H, E, Lo,
                                                  md.range, md.sim_mean);
          // Codes 5 to 8 are written out here only when the behaviour covariates are given, which
          // is also the condition under which simulate() uses the extended entry point. An up move
          // gets plus the weight and a down move minus the weight.
          if (!md.behavior_cov.empty()) {  // the later codes, written out: s times ego's weight
            const int code = md.behavior_code[l];
            const double weight = code == 5   ? indeg[i]
                                  : code == 6 ? nA
                                  : code == 7 ? md.behavior_cov[l * n + i]
                                  : code == 8 ? S
                                              : 0.0;
            if (code >= 5 && code <= 8) {
              up[l] = weight;
              down[l] = -weight;
            }
          }
          U += up[l] * beta[l];
          Dn += down[l] * beta[l];
        }
        // A level at a bound cannot move past it. With zmin = zmax neither direction is open, and
        // ego keeps its level.
        const bool cu = zi < md.zmax, cd = zi > md.zmin;
        double pU = 0, pD = 0;
        int a = 0;
        if (cu || cd) {
          // Staying has utility 0, so the maximum starts at 0. Subtracting it from every exponent
          // keeps the three weights at 1 or below.
          double mx = 0;
          if (cu && U > mx) mx = U;
          if (cd && Dn > mx) mx = Dn;
          const double eU = cu ? std::exp(U - mx) : 0, eD = cd ? std::exp(Dn - mx) : 0,
                       e0 = std::exp(-mx), S0 = eD + e0 + eU;
          pU = eU / S0;
          pD = eD / S0;
          const double p0 = e0 / S0;
          // The unit interval is split in the order down, stay, up. With pD = 0.2 and p0 = 0.5, u3
          // = 0.1 moves down, 0.6 stays and 0.8 moves up. The engine has to use the same order, or
          // equal draws would lead to different moves.
          a = u3 < pD ? -1 : (u3 >= pD + p0 ? 1 : 0);
        }
        // Taken contribution minus its expectation, as for ties. A closed direction has
        // probability 0 and is left out of the expectation.
        for (int l = 0; l < L; ++l)
          bscore[l] += (a > 0 ? up[l] : a < 0 ? down[l] : 0.0) - (cu ? pU * up[l] : 0.0) -
                       (cd ? pD * down[l] : 0.0);
        if (a != 0) {
          // The change in absolute distance from the start level. For start 2 and level 3, a move
          // down gives 0 - 1 = -1. Uncounted actors still move but leave this sum alone.
          if (counted[i]) bdist += std::abs(zi + a - zstart[i]) - std::abs(zi - zstart[i]);
          z[i] = zi + a;
        }
        ++bsteps;
        // Behaviour ministeps advance the same counter as tie ministeps, so each gets fresh draws;
        // bsteps lets the two be told apart in the rate scores.
        ++done;
      }
      // Tested after the ministep, so even a target of 0 lets one ministep happen. A conditional
      // run ignores time altogether.
      if (md.conditional && dist >= md.target) break;
      // Cap for runs that would otherwise go on too long, such as a conditional run that cannot
      // reach its target.
      if (done == 4000000) break;
    }
    // A flagged actor gets both its row and its column back from the reference network. dist is
    // left as it was, so distance and distance_final may differ afterwards. The degree counts are
    // stale from here on.
    for (int a = 0; a < n; ++a)
      if (reset[a])
        for (int k = 0; k < n; ++k) {
          x[a * n + k] = xref[a * n + k];
          x[k * n + a] = xref[k * n + a];
        }
    int total = 0;
    // Recounted from the matrices after the reset. In an undirected network both cells of a pair
    // are counted, in line with the steps of 2 taken during the run.
    std::vector<int32_t> adist(n, 0);
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < n; ++k) adist[i] += D[i * n + k] && x[i * n + k] != xref[i * n + k];
      total += adist[i];
    }
    o.distance[r] = dist;
    o.distance_final[r] = total;
    o.steps[r] = done;
    o.end_time[r] = t;
    // Score of the tie rate: ministeps over the rate, minus the exposure. Without rate effects the
    // exposure is the A actors over one unit of time.
    o.scores[r * (K + 1)] =
        float(M > 0 ? (done - bsteps) / rho - exposure : (done - bsteps) / rho - A);
    for (int e = 0; e < K; ++e) o.scores[r * (K + 1) + 1 + e] = float(score[e]);
    // Behaviour outputs are written only when there are behaviour effects, and the per-actor
    // distances below only with rate effects. Otherwise the sentinels stay, and the comparison
    // then checks that the driver leaves them too.
    if (L > 0) {
      o.behavior_distance[r] = bdist;
      std::copy(z.begin(), z.end(), o.behavior_end.begin() + r * n);
      o.behavior_scores[r * (L + 1)] = float(bsteps / rho_b - A);
      for (int l = 0; l < L; ++l) o.behavior_scores[r * (L + 1) + 1 + l] = float(bscore[l]);
    }
    if (M > 0) {
      for (int m = 0; m < M; ++m) o.rate_scores[r * M + m] = float(rscore[m]);
      std::copy(adist.begin(), adist.end(), o.actor_distance.begin() + r * n);
    }
    std::copy(x.begin(), x.end(), o.nets.begin() + r * n * n);
    // The statistics are taken on a network of their own: ties outside the mask are removed, then
    // the forced ties are added. A forced tie thus counts even where the mask excludes it.
    Bytes y(n * n);
    for (int k = 0; k < n * n; ++k) y[k] = (x[k] && smask[k]) || sforced[k];
    // These statistics come from the library's own routine, so here the comparison checks that the
    // driver feeds it the same network and parameters. Dyadic and interaction statistics are
    // recomputed by hand below.
    velto_network_stats(y.data(), n, K, md.code.data(), p1.data(), p2.data(), values.data(),
                        md.stat_skip.empty() ? nullptr : md.stat_skip.data(),
                        md.on_behavior.data(), svalues.data(), nullptr, nullptr, tables.data(),
                        md.undirected, o.stats.data() + r * K);
    // Replaces the entries of dyadic effects by plain sums over the ties: code 22 counts each tie
    // and code 38 only reciprocated ones. An undirected pair is visited once, with i < j.
    for (int e = 0; e < K; ++e) {
      if (md.n_dyadic == 0 || md.dyad[e] < 0 || (md.code[e] != 22 && md.code[e] != 38)) continue;
      double sum = 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = md.undirected ? i + 1 : 0; j < n; ++j)
          if (i != j && y[i * n + j] && (md.code[e] == 22 || y[j * n + i]))
            sum += dyadic_value(e, i, j);
      o.stats[r * K + e] = sum;
    }
    // Interactions: over the ties of y, the product of the components'
    // contributions in the final network, read as ego's interaction
    // contribution with the toggle's sign (minus it for a tie of x).
    if (!estimation || std::find(md.code.begin(), md.code.end(), 32) == md.code.end()) return;
    // Counted afresh, because the end reset changed x without touching the running degrees.
    std::vector<int32_t> in(n, 0), out(n, 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        out[i] += x[i * n + j];
        in[j] += x[i * n + j];
      }
    std::vector<double> inter(K, 0.0);
    for (int i = 0; i < n; ++i) {
      // Every tie of y is either a tie of x or a forced one, so an actor with neither adds nothing
      // and is skipped.
      bool any = out[i] > 0;
      for (int j = 0; j < n; ++j) any = any || sforced[i * n + j];
      if (!any) continue;
      std::vector<int32_t> tpi(n, 0);
      for (int k = 0; k < n; ++k)
        if (md.code.end() != std::find(md.code.begin(), md.code.end(), 5))
          for (int h = 0; h < n; ++h) tpi[k] += x[i * n + h] & x[h * n + k];
      int rec = 0;
      if (std::find(md.code.begin(), md.code.end(), 19) != md.code.end())
        for (int k = 0; k < n; ++k) rec += x[i * n + k] && x[k * n + i];
      std::vector<double> sum(K, 0.0);
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const double s = 1 - 2 * x[i * n + j];
        std::vector<double> c(K, 0.0);
        for (int e = 0; e < K; ++e) {
          if (md.code[e] == 32) {
            c[e] = c[md.first[e]] * c[md.second[e]] * (md.third[e] < 0 ? s : c[md.third[e]]);
          } else {
            const bool beh = md.on_behavior[e] != 0;
            const double vE = beh ? z[i] - double(md.center) : values[e * n + i];
            const double vA = beh ? z[j] - double(md.center) : values[e * n + j];
            c[e] = velto::apply_effect_kind(
                md.kind[e], x[i * n + j] != 0,
                velto::network_effect_change(md.code[e], x.data(), n, in.data(), out.data(), rec,
                                             tpi.data(), vE, vA, dyadic_value(e, i, j), p1[e],
                                             p2[e], i, j, s, tables.data() + e * (n + 1)));
          }
        }
        // A tie present in x is evaluated as a drop, so its product carries a minus sign:
        // components -a and -b with sign -1 give -ab, and subtracting that counts +ab. A forced
        // tie absent from x is evaluated as a creation and is added as it is.
        for (int e = 0; e < K; ++e) {
          if (md.code[e] != 32) continue;
          if (x[i * n + j] && smask[i * n + j]) sum[e] -= c[e];
          else if (sforced[i * n + j]) sum[e] += x[i * n + j] ? -c[e] : c[e];
        }
      }
      // The sums are formed per ego first and then added up. The comparison is exact, so this
      // order of additions is part of the expected result.
      for (int e = 0; e < K; ++e) inter[e] += sum[e];
    }
    for (int e = 0; e < K; ++e)
      if (md.code[e] == 32) o.stats[r * K + e] = inter[e];
  }

  // The dyadic covariate value of (i, j) for effect e, in single precision
  // as the engine holds it; 0 without dyadic covariates.
  double dyadic_value(int e, int i, int j) const {
    // Matrices lie one after another, n*n values each. For matrix 1, n = 11, i = 2 and j = 3 the
    // position is (11 + 2) * 11 + 3 = 146. The cast to float rounds as the engine does; without
    // it, values that single precision cannot hold would give different utilities.
    if (md.n_dyadic == 0 || md.dyad[e] < 0) return 0.0;
    return static_cast<float>(md.dyad_cov[(static_cast<size_t>(md.dyad[e]) * n + i) * n + j]);
  }
};

// Outputs of the reference runs, laid out as the driver writes them, with
// the untouched slots at the same sentinels.
Outputs reference(const Model& m, bool estimation = false) {
  // Starting from the same sentinels as simulate() means that a slot which neither side writes
  // compares equal, and a slot written by one side alone does not.
  Outputs o = Outputs::sentinels(m);
  Reference ref(m, estimation);
  for (int r = 0; r < m.J; ++r) ref.run(r, o);
  o.status = 0;
  return o;
}

// A model with every effect code, all three kinds, a two- and a three-way
// interaction, covariates, tables and parameters.
Model every_effect_model(std::mt19937& rng, int n, bool symmetric) {
  // Codes 0 to 31 sit at the index equal to their code, so the settings below can address an
  // effect by its code. Then come two codes outside that range and, at K0 = 34 and 35, the two
  // interactions, which makes K = 36.
  std::vector<int32_t> codes;
  for (int c = 0; c <= 31; ++c) codes.push_back(c);
  codes.push_back(99);
  codes.push_back(-1);
  const int K0 = static_cast<int>(codes.size());
  codes.push_back(32);
  codes.push_back(32);
  const int K = static_cast<int>(codes.size());
  std::uniform_real_distribution<double> unit(-0.5, 0.5);
  std::vector<float> theta(K);
  for (auto& v : theta) v = static_cast<float>(0.3 * unit(rng));
  theta[0] = -1.0f;
  Model m(n, random_network(rng, n, 0.25, symmetric), codes, theta);
  m.undirected = symmetric;
  for (int e = 0; e < K; ++e) m.kind[e] = e % 3;  // evaluation, creation, endowment
  // An index of -5 would lead outside the arrays if it were followed, so these entries also check
  // that components are read for code 32 only.
  m.first.assign(K, -5);
  m.second.assign(K, -5);
  m.third.assign(K, -5);
  // The first interaction multiplies effects 0 and 1, the second effects 2, 10 and 12. All of them
  // lie below K0, as the rule for components demands.
  m.first[K0] = 0, m.second[K0] = 1, m.third[K0] = -1;
  m.first[K0 + 1] = 2, m.second[K0 + 1] = 10, m.third[K0 + 1] = 12;
  // The model carries no dyadic matrices. Index 0 is accepted in that case, and the effect
  // contributes 0.
  m.dyad[22] = 0;
  m.cov.resize(static_cast<size_t>(K) * n);
  for (auto& v : m.cov) v = std::round(4 * unit(rng));  // ties for "same" and "higher"
  m.table.resize(static_cast<size_t>(K) * (n + 1));
  // Each effect gets the same concave table 1 - 0.6^c, which begins 0, 0.4, 0.64.
  for (int e = 0; e < K; ++e)
    for (int c = 0; c <= n; ++c) m.table[e * (n + 1) + c] = 1.0 - std::pow(0.6, c);
  m.param.assign(K, 0.25);
  m.param[18] = 3.0;
  m.param[31] = 0.0;
  m.param2.assign(K, 0.1);
  return m;
}

// 13 actors at rate 2 make about 26 ministeps per run. The check for more than 5 guards against a
// match of two runs in which hardly anything happened.
TEST(SaomPeriod, EveryEffectMatchesTheReferenceRun) {
  for (bool symmetric : {false, true}) {
    std::mt19937 rng(symmetric ? 11 : 7);
    Model m = every_effect_model(rng, 13, symmetric);
    m.J = 3;
    m.rate = 2.0f;
    const Outputs got = simulate(m);
    ASSERT_EQ(got.status, VELTO_OK);
    EXPECT_TRUE(got == reference(m)) << "undirected " << symmetric;
    EXPECT_GT(got.steps[0], 5);
  }
}

// Gives the run a start network apart from the reference, masks for distance, permission and
// statistics, forced ties, an outdegree limit, a partial actor list and an end reset, all at once,
// so their interplay is compared as well.
TEST(SaomPeriod, MasksStartNetworkAndLimitsMatchTheReferenceRun) {
  std::mt19937 rng(3);
  const int n = 40;  // two words per bit row
  Model m(n, random_network(rng, n, 0.15), {0, 1, 2, 3, 4, 26, 27, 28, 24, 19, 5},
          {-1.2f, 0.8f, 0.2f, -0.1f, 0.05f, 0.3f, 0.2f, -0.2f, 0.1f, 0.1f, 0.2f});
  m.table.resize(m.K * (n + 1));
  for (size_t k = 0; k < m.table.size(); ++k) m.table[k] = std::log1p(double(k % (n + 1)));
  m.start = random_network(rng, n, 0.2);
  m.distance = random_network(rng, n, 0.8);
  m.permitted = random_network(rng, n, 0.7);
  m.stat_mask = random_network(rng, n, 0.9);
  m.stat_forced = random_network(rng, n, 0.02);
  m.max_outdegree = 9;
  m.active = std::vector<int32_t>(n, 0);
  // 7 and 40 have no common factor, so this is a permutation of the actors: 3, 10, 17, 24, 31, 38,
  // 5 and so on. The active ones are the first 25 of a shuffled list, which shows up an engine
  // that takes list positions for actor numbers.
  for (int k = 0; k < n; ++k) m.active[k] = (k * 7 + 3) % n;
  m.n_active = 25;
  m.has_end_reset = 1;
  // With 40 actors the flags need two words; the second one covers the actors from 32 on.
  m.end_reset_bits = {0x00010021u, 0x80u};
  m.rate = 3.0f;
  m.J = 3;
  const Outputs got = simulate(m);
  ASSERT_EQ(got.status, VELTO_OK);
  EXPECT_TRUE(got == reference(m));
  // Reset actors are left out of the check below, because their rows and columns come from the
  // reference network and not from the start.
  auto reset = [&](int a) { return velto::test_bit(m.end_reset_bits.data(), a); };
  for (int r = 0; r < m.J; ++r)  // dyads outside the permitted mask keep their start value
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (!m.permitted[i * n + j] && !reset(i) && !reset(j))
          EXPECT_EQ(got.nets[r * n * n + i * n + j], m.start[i * n + j]);
}

// Behaviour and network evolve together here, and two network effects read the behaviour. The runs
// stop at a tie distance, so their length varies, and actor 3 moves without being counted in the
// behaviour distance.
TEST(SaomPeriod, BehaviourAndConditionalRunsMatchTheReferenceRun) {
  std::mt19937 rng(5);
  const int n = 20;
  Model m(n, random_network(rng, n, 0.2), {0, 1, 12, 10}, {-0.8f, 0.9f, 0.6f, 0.2f});
  m.on_behavior = {0, 0, 1, 1};
  m.param = {0, 0, 0.25, 0};
  m.L = 5;
  m.behavior_code = {0, 1, 2, 3, 4};
  m.behavior_theta = {0.2f, -0.3f, 0.4f, 0.5f, 0.1f};
  m.behavior_rate = 2.5f;
  m.behavior_start.resize(n);
  for (int i = 0; i < n; ++i) m.behavior_start[i] = 1 + i % 4;
  m.behavior_counted.assign(n, 1);
  m.behavior_counted[3] = 0;
  m.zmin = 1;
  m.zmax = 4;
  m.center = 2.5f;
  m.range = 3.0f;
  m.sim_mean = 0.4f;
  m.conditional = 1;
  m.target = 12;
  m.J = 5;
  const Outputs got = simulate(m);
  ASSERT_EQ(got.status, VELTO_OK);
  EXPECT_TRUE(got == reference(m));
  for (int r = 0; r < m.J; ++r) {
    // In a directed network a ministep changes the distance by at most 1, so a run starting at
    // distance 0 cannot jump over the target and ends at exactly 12.
    EXPECT_EQ(got.distance[r], 12);
    for (int i = 0; i < n; ++i) {
      EXPECT_GE(got.behavior_end[r * n + i], 1);
      EXPECT_LE(got.behavior_end[r * n + i], 4);
    }
  }
}

// Covers codes 5 to 8, mixed with older ones, in unconditional and conditional runs. Filling
// behavior_cov is what sends simulate() to the extended entry point.
TEST(SaomPeriod, LaterBehaviourCodesMatchTheReferenceRunThroughTheExtendedEntryPoint) {
  std::mt19937 rng(23);
  const int n = 18;
  for (int conditional : {0, 1}) {
    Model m(n, random_network(rng, n, 0.2), {0, 1, 11}, {-0.9f, 1.1f, 0.3f});
    m.on_behavior = {0, 0, 1};
    m.L = 6;
    m.behavior_code = {0, 5, 6, 7, 8, 2};
    m.behavior_theta = {-0.2f, 0.15f, -0.1f, 0.6f, 0.25f, 0.3f};
    m.behavior_rate = 3.0f;
    m.behavior_start.resize(n);
    for (int i = 0; i < n; ++i) m.behavior_start[i] = i % 5;
    m.zmin = 0;
    m.zmax = 4;
    m.center = 2.0f;
    m.range = 4.0f;
    m.behavior_cov.assign(static_cast<size_t>(m.L) * n, 0.0);
    // Row 3 belongs to code 7, the fourth entry of behavior_code, which reads its actor values
    // there. The pattern gives -1, 0.25 and 1 for the first three actors; the rows of the other
    // effects stay 0.
    for (int i = 0; i < n; ++i) m.behavior_cov[3 * n + i] = (i % 3) - 1.0 + 0.25 * (i % 2);
    m.rate = 3.0f;
    m.conditional = conditional;
    m.target = 10;
    m.J = 4;
    const Outputs got = simulate(m);
    ASSERT_EQ(got.status, VELTO_OK);
    EXPECT_TRUE(got == reference(m)) << "conditional " << conditional;
    EXPECT_TRUE(got == simulate(m, 2)) << "conditional " << conditional;
  }
}

// The classic entry point has no covariate input, and codes 5 and 8 must contribute nothing there.
// Behaviour score slots 2 and 3 belong to these codes, since slot 0 is the rate, and they must be
// exactly 0 despite nonzero parameters.
TEST(SaomPeriod, ClassicEntryPointReadsLaterBehaviourCodesAsUnknown) {
  std::mt19937 rng(29);
  const int n = 12;
  Model m(n, random_network(rng, n, 0.25), {0, 1}, {-0.8f, 1.0f});
  m.L = 3;
  m.behavior_code = {0, 5, 8};
  m.behavior_theta = {0.1f, 0.7f, 0.4f};
  m.behavior_rate = 2.0f;
  m.behavior_start.assign(n, 1);
  m.zmax = 3;
  m.center = 1.0f;
  const Outputs classic = simulate(m);
  ASSERT_EQ(classic.status, VELTO_OK);
  for (int r = 0; r < m.J; ++r)
    for (int l : {2, 3}) EXPECT_EQ(classic.behavior_scores[r * (m.L + 1) + l], 0.0f);
  // A null extension is the classic call; the extension's version is checked.
  velto_saom_period_model record = m.record();
  // Only the scores are requested, which is enough to compare the null-extension call with the
  // classic one.
  std::vector<float> scores(static_cast<size_t>(m.J) * (m.K + 1), -7.0f);
  velto_saom_period_output out{};
  out.version = 1;
  out.scores = scores.data();
  ASSERT_EQ(velto_saom_simulate_period_ext_cpu(&record, nullptr, &out), VELTO_OK);
  EXPECT_EQ(scores, classic.scores);
  velto_saom_period_extension ext{};
  ext.version = 2;
  EXPECT_EQ(velto_saom_simulate_period_ext_cpu(&record, &ext, &out), VELTO_ERR_RANGE);
  // The extension still has the wrong version here, so the argument error shows that the null
  // model is reported first.
  EXPECT_EQ(velto_saom_simulate_period_ext_cpu(nullptr, &ext, &out), VELTO_ERR_ARG);
}

// Dyadic covariates: X and XRecip read their own matrix, the runs follow
// the reference, and the final statistics are plain sums over the final
// networks; unusable dyadic inputs are refused.
TEST(SaomPeriod, DyadicCovariatesMatchTheReferenceAndPlainSums) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const int n = 11;
  for (int undirected : {0, 1}) {
    Model m(n, random_network(rng, n, 0.25, undirected != 0), {0, 1, 22, 38, 22},
            {-1.0f, 0.8f, 0.7f, 0.5f, -0.4f});
    if (undirected) m.code[1] = 2;  // no reciprocity in an undirected network
    m.undirected = undirected;
    m.n_dyadic = 2;
    // The first code 22 and code 38 share matrix 0, while the second code 22 reads matrix 1, so
    // mixing up the index would show in the statistics.
    m.dyad = {-1, -1, 0, 0, 1};
    m.dyad_cov.resize(2 * n * n);
    // Rounding to quarters between -2 and 2 makes each value exact in single and double precision,
    // and the sums too. That is why the statistics can be compared with plain equality.
    for (auto& v : m.dyad_cov) v = std::round(8 * unit(rng)) / 4;
    m.rate = 3.0f;
    m.J = 5;
    const Outputs got = simulate(m);
    ASSERT_EQ(got.status, VELTO_OK);
    EXPECT_TRUE(got == reference(m)) << "undirected " << undirected;
    EXPECT_TRUE(got == simulate(m, 2));
    for (int r = 0; r < m.J; ++r) {
      // The model has no statistics mask and no forced ties, so the final network is the one the
      // statistics are taken on.
      const uint8_t* y = got.nets.data() + r * n * n;
      double x0 = 0, recip0 = 0, x1 = 0;
      for (int i = 0; i < n; ++i)
        for (int j = undirected ? i + 1 : 0; j < n; ++j) {
          if (i == j || !y[i * n + j]) continue;
          x0 += m.dyad_cov[i * n + j];
          x1 += m.dyad_cov[n * n + i * n + j];
          if (y[j * n + i]) recip0 += m.dyad_cov[i * n + j];
        }
      EXPECT_EQ(got.stats[r * m.K + 2], x0);
      EXPECT_EQ(got.stats[r * m.K + 3], recip0);
      EXPECT_EQ(got.stats[r * m.K + 4], x1);
    }
    // Without the matrices the dyadic effects contribute and count 0.
    Model plain = m;
    plain.dyad_cov.clear();
    plain.n_dyadic = 0;
    plain.dyad.assign(m.K, 0);
    const Outputs zero = simulate(plain);
    ASSERT_EQ(zero.status, VELTO_OK);
    for (int r = 0; r < m.J; ++r)
      for (int e : {2, 3, 4}) EXPECT_EQ(zero.stats[r * m.K + e], 0.0);
  }
  Model m(n, random_network(rng, n, 0.25, false), {0, 22}, {-1.0f, 1.0f});
  m.dyad = {-1, 0};
  m.dyad_cov.assign(n * n, 1.0);
  velto_saom_period_model record = m.record();
  velto_saom_period_output out{};
  out.version = 1;
  // Each case changes the count, the pointer or the index of the second effect. An index has to
  // lie below the number of matrices; without matrices, index 0 is still accepted and index 1 is
  // refused.
  const struct {
    const char* what;
    int n_dyadic;
    const double* values;
    int32_t index;
    velto_status status;
  } cases[] = {{"one matrix", 1, m.dyad_cov.data(), 0, VELTO_OK},
               {"negative count", -1, m.dyad_cov.data(), 0, VELTO_ERR_RANGE},
               {"matrices missing", 1, nullptr, 0, VELTO_ERR_ARG},
               {"index past the matrices", 1, m.dyad_cov.data(), 1, VELTO_ERR_RANGE},
               {"no matrices, index 0", 0, nullptr, 0, VELTO_OK},
               {"no matrices, index 1", 0, nullptr, 1, VELTO_ERR_RANGE}};
  for (const auto& c : cases) {
    // A local array per case, which must live until the call returns. The first effect keeps -1,
    // meaning no matrix.
    int32_t index[2] = {-1, c.index};
    record.effect_dyad_index = index;
    velto_saom_period_extension ext{};
    ext.version = 1;
    ext.n_dyadic = c.n_dyadic;
    ext.dyad_cov = c.values;
    EXPECT_EQ(velto_saom_simulate_period_ext_cpu(&record, &ext, &out), c.status) << c.what;
  }
}

// One rate effect of each type: covariate, outdegree and indegree. A behaviour effect is added to
// confirm that its outputs are written although rate effects rule out behaviour ministeps.
TEST(SaomPeriod, RateEffectsMatchTheReferenceRun) {
  std::mt19937 rng(9);
  const int n = 15;
  for (int conditional : {0, 1}) {
    Model m(n, random_network(rng, n, 0.2), {0, 1}, {-0.7f, 1.0f});
    m.M = 3;
    m.rate_type = {0, 1, 2};
    m.rate_theta = {0.5f, 0.2f, -0.1f};
    m.rate_cov.resize(3 * n);
    for (int k = 0; k < 3 * n; ++k) m.rate_cov[k] = float((k % 5) / 4.0);
    m.L = 1;  // behaviour outputs appear but nothing moves
    m.behavior_code = {0};
    m.behavior_theta = {1.0f};
    m.behavior_rate = 2.0f;
    m.zmax = 3;
    m.rate = 4.0f;
    m.conditional = conditional;
    m.target = 6;
    m.J = 3;
    const Outputs got = simulate(m);
    ASSERT_EQ(got.status, VELTO_OK);
    EXPECT_TRUE(got == reference(m)) << "conditional " << conditional;
    // The moments entry point scores the rate effects at ego's state before
    // its change.
    std::vector<double> moments;
    const Outputs estimated = simulate(m, 1, nullptr, &moments);
    EXPECT_TRUE(estimated == reference(m, true)) << "conditional " << conditional;
    // Ego's tie change in a directed network alters its own outdegree, so scoring before or after
    // the change must give different outdegree scores. Equal scores would mean the two entry
    // points use the same moment.
    EXPECT_FALSE(estimated.rate_scores == got.rate_scores);
    for (int r = 0; r < m.J; ++r) {
      EXPECT_EQ(got.behavior_scores[r * 2], -float(n));  // no behaviour ministeps: 0/rho_b - A
      EXPECT_EQ(got.behavior_distance[r], 0);
    }
  }
}

TEST(SaomPeriod, ThreadCountAndRepetitionDoNotChangeOutputs) {
  std::mt19937 rng(21);
  Model m = every_effect_model(rng, 12, false);
  m.J = 7;
  const Outputs one = simulate(m, 1);
  EXPECT_TRUE(one == simulate(m, 2));
  EXPECT_TRUE(one == simulate(m, 3));
  EXPECT_TRUE(one == simulate(m, 1));
  // Scores have K + 1 entries per run, so index 1 is the first effect of run 0 and index K + 2 the
  // first effect of run 1. If they were equal, the run number would probably not reach the draws.
  EXPECT_NE(one.scores[1], one.scores[m.K + 2]);  // runs differ from each other
  m.seed = 12346;
  EXPECT_FALSE(one == simulate(m, 1));
  m.J = 1;  // one run, more threads than runs
  EXPECT_TRUE(simulate(m, 1) == simulate(m, 2));
}

// ---- Statistics of creation and endowment effects --------------------------

// The literal statistic of a creation or endowment effect: over the pairs
// with a tie at the end that the start lacks (creation) or has (endowment),
// the change contribution of creating the tie in the start network, or minus
// that of dissolving it, as network_effect_change gives it one pair at a time.
double literal_kind_stat(const Model& m, int e, const Bytes& x0, const Bytes& x1) {
  // Degrees, two-paths and reciprocated ties are taken from the start network x0 throughout. The
  // end network x1 only selects the pairs that count.
  const int n = m.n;
  std::vector<int32_t> indeg(n, 0), outdeg(n, 0), tp(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (x0[i * n + j]) ++outdeg[i], ++indeg[j];
  const bool endowed = m.kind[e] == 2;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    int rec = 0;
    for (int k = 0; k < n; ++k) {
      tp[k] = 0;
      for (int h = 0; h < n; ++h) tp[k] += x0[i * n + h] & x0[h * n + k];
      rec += x0[i * n + k] && x0[k * n + i];
    }
    for (int j = 0; j < n; ++j) {
      // Keeps a pair when its tie exists at the end and its presence at the start matches the
      // kind: absent for creation, present for endowment. Ties dropped on the way add nothing.
      if (j == i || !x1[i * n + j] || (x0[i * n + j] != 0) != endowed) continue;
      // For creation s is +1 and the change is added as it is. For endowment s is -1, and
      // multiplying by it turns the change from dropping the tie into its negative.
      const double s = 1 - 2 * x0[i * n + j];
      sum += s * velto::network_effect_change(m.code[e], x0.data(), n, indeg.data(), outdeg.data(),
                                              rec, tp.data(), m.cov[e * n + i], m.cov[e * n + j],
                                              0.0, m.param[e], m.param2[e], i, j, s,
                                              m.table.data() + e * (n + 1));
    }
  }
  return sum;
}

// ends holds the given number of end networks one after another, n*n bytes each, and out gets one
// row of K statistics for each. The sentinel -7 remains wherever the call writes nothing.
velto_status kind_stats(const Model& m, const Bytes& x0, const Bytes& ends, int nets,
                        std::vector<double>& out) {
  out.assign(static_cast<size_t>(nets) * m.K, -7.0);
  return velto_saom_kind_stats(x0.data(), ends.data(), m.n, nets, m.K, m.code.data(), m.kind.data(),
                               m.param.data(), m.param2.data(), m.cov.data(), m.table.data(),
                               out.data());
}

TEST(SaomKindStats, EqualTheLiteralSumsOverTiesCreatedAndKeptForEveryCode) {
  for (bool symmetric : {false, true}) {
    std::mt19937 rng(symmetric ? 5 : 3);
    Model m = every_effect_model(rng, 11, symmetric);
    const Bytes x0 = m.net;
    Bytes x1 = random_network(rng, m.n, 0.3, symmetric);
    // Two end networks in one call: a fresh random one, then the start itself. For the second,
    // creation effects must give exactly 0, while endowment effects sum over every tie of the
    // start.
    const Bytes ends = [&] { Bytes b = x1; b.insert(b.end(), x0.begin(), x0.end()); return b; }();
    std::vector<double> got;
    ASSERT_EQ(kind_stats(m, x0, ends, 2, got), VELTO_OK);
    for (int e = 0; e < m.K; ++e) {
      // Effects of kind 0, interactions and codes outside 0 to 31 have no such statistic, and
      // their slots are expected to be 0.
      const bool fitted = (m.kind[e] == 1 || m.kind[e] == 2) && m.code[e] >= 0 && m.code[e] <= 31;
      for (int g = 0; g < 2; ++g) {
        const double want = fitted ? literal_kind_stat(m, e, x0, g == 0 ? x1 : x0) : 0.0;
        // The tolerance grows with the size of the statistic, because the summation order of the
        // library need not be the one used here.
        EXPECT_NEAR(got[g * m.K + e], want, 1e-9 * (1 + std::fabs(want)))
            << "code " << m.code[e] << " kind " << m.kind[e] << " network " << g;
      }
      // The start itself as the end network creates nothing.
      if (m.kind[e] == 1) EXPECT_EQ(got[m.K + e], 0.0);
    }
  }
}

TEST(SaomKindStats, OutdegreeAndReciprocityCountTiesCreatedAndKept) {
  // 0->1, 1->0, 1->2, 2->3 at the start; 0->1 and 2->3 kept, 1->0 and 1->2
  // dropped, 3->2 (reciprocating 2->3) and 0->3 created.
  const int n = 4;
  Bytes x0(n * n, 0), x1(n * n, 0);
  for (auto [i, j] : {std::pair{0, 1}, {1, 0}, {1, 2}, {2, 3}}) x0[i * n + j] = 1;
  for (auto [i, j] : {std::pair{0, 1}, {2, 3}, {3, 2}, {0, 3}}) x1[i * n + j] = 1;
  Model m(n, x0, {0, 0, 1, 1, 0}, {0, 0, 0, 0, 0});
  // The first four effects pair codes 0 and 1 with creation and endowment. The last has kind 0 and
  // is expected to give 0.
  m.kind = {1, 2, 1, 2, 0};
  m.cov.assign(m.K * n, 0.0);
  m.table.assign(m.K * (n + 1), 0.0);
  m.param.assign(m.K, 0.0);
  m.param2.assign(m.K, 0.0);
  std::vector<double> got;
  ASSERT_EQ(kind_stats(m, x0, x1, 1, got), VELTO_OK);
  // Two ties created and two kept; reciprocating a tie of the start: one
  // created (3->2) and one kept (0->1).
  EXPECT_EQ(got, (std::vector<double>{2, 2, 1, 1, 0}));
}

TEST(SaomKindStats, StatusesOfInvalidArguments) {
  const int32_t code = 0, kind = 2;
  // Four bytes are enough for two actors only. The case with 8193 actors therefore relies on the
  // counts being checked before any cell is read.
  const Bytes x(4, 0);
  double out = -7.0;
  EXPECT_EQ(velto_saom_kind_stats(nullptr, x.data(), 2, 1, 1, &code, &kind, nullptr, nullptr,
                                  nullptr, nullptr, &out), VELTO_ERR_ARG);
  EXPECT_EQ(velto_saom_kind_stats(x.data(), x.data(), 2, 1, 1, &code, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, &out), VELTO_ERR_ARG);
  for (auto [n, nets, K] : {std::tuple{0, 1, 1}, {8193, 1, 1}, {2, 0, 1}, {2, 1, 0}})
    EXPECT_EQ(velto_saom_kind_stats(x.data(), x.data(), n, nets, K, &code, &kind, nullptr, nullptr,
                                    nullptr, nullptr, &out), VELTO_ERR_RANGE);
  EXPECT_EQ(out, -7.0);
  EXPECT_EQ(velto_saom_kind_stats(x.data(), x.data(), 2, 1, 1, &code, &kind, nullptr, nullptr,
                                  nullptr, nullptr, &out), VELTO_OK);
  EXPECT_EQ(out, 0.0);
}

TEST(SaomPeriod, MomentStatisticsAreTheKindStatisticsOfEachRunsFinalNetwork) {
  std::mt19937 rng(17);
  Model m = every_effect_model(rng, 12, false);
  m.J = 5;
  m.rate = 2.0f;
  // The start differs from the reference network, so a statistic measured from the wrong one of
  // the two would not match.
  m.start = random_network(rng, m.n, 0.2);
  std::vector<double> moments, moments_two;
  const Outputs got = simulate(m, 1, nullptr, &moments);
  ASSERT_EQ(got.status, VELTO_OK);
  // Every other output is that of the reference run with the estimation
  // outputs (interaction statistics), for any thread count.
  EXPECT_TRUE(got == reference(m, true));
  EXPECT_TRUE(got == simulate(m, 2, nullptr, &moments_two));
  EXPECT_EQ(moments, moments_two);
  std::vector<double> kinds;
  ASSERT_EQ(kind_stats(m, m.start, got.nets, m.J, kinds), VELTO_OK);
  int changed = 0;
  for (int r = 0; r < m.J; ++r)
    for (int e = 0; e < m.K; ++e) {
      const size_t k = static_cast<size_t>(r) * m.K + e;
      const bool fitted = (m.kind[e] == 1 || m.kind[e] == 2) && m.code[e] >= 0 && m.code[e] <= 31;
      EXPECT_EQ(moments[k], fitted ? kinds[k] : got.stats[k]) << "run " << r << " effect " << e;
      // Counts the entries where the kind statistic differs from the plain one. 21 effects
      // qualify, which makes 105 entries in five runs, and more than 50 must differ; otherwise the
      // equality above would prove little.
      changed += fitted && moments[k] != got.stats[k];
    }
  EXPECT_GT(changed, m.J * 10);
  // Without the plain statistics output, the moments still hold them.
  velto_saom_period_model rec = m.record();
  velto_saom_period_output out{};
  std::vector<double> alone(moments.size(), -7.0);
  ASSERT_EQ(velto_saom_simulate_period_moments_cpu(&rec, nullptr, &out, 0, nullptr, alone.data()),
            VELTO_OK);
  EXPECT_EQ(alone, moments);
}

TEST(SaomPeriod, ParametersAndRatesOfLaterRunsAreNotRead) {
  std::mt19937 rng(4);
  Model m(10, random_network(rng, 10, 0.3), {0, 1}, {-0.5f, 0.5f});
  const Outputs base = simulate(m);
  velto_saom_period_model rec = m.record();
  // Four rows of two parameters and four rates, of which only the first row and first rate match
  // the base model. The outputs must stay those of the base, so every run is steered by the first
  // row and the first rate.
  std::vector<float> theta = {-0.5f, 0.5f, 9, 9, 9, 9, 9, 9}, rates = {1, 5, 5, 5};
  rec.theta = theta.data();
  rec.rates = rates.data();
  Outputs other = base;
  velto_saom_period_output out{};
  out.scores = other.scores.data();
  out.steps = other.steps.data();
  ASSERT_EQ(velto_saom_simulate_period_cpu(&rec, &out), VELTO_OK);
  EXPECT_EQ(other.scores, base.scores);
  EXPECT_EQ(other.steps, base.steps);
}

TEST(SaomPeriod, OnlyTheRequestedOutputsAreWritten) {
  std::mt19937 rng(8);
  Model m(9, random_network(rng, 9, 0.3), {0}, {0.0f});
  m.J = 2;
  Outputs o = simulate(m);
  ASSERT_EQ(o.status, VELTO_OK);
  // Without behaviour and rate effects their slots stay untouched.
  for (int32_t v : o.behavior_distance) EXPECT_EQ(v, -7);
  for (float v : o.behavior_scores) EXPECT_EQ(v, -7.0f);
  for (int32_t v : o.actor_distance) EXPECT_EQ(v, -7);
  for (float v : o.rate_scores) EXPECT_EQ(v, -7.0f);
  // All pointers null: nothing to write, still a success.
  velto_saom_period_model rec = m.record();
  velto_saom_period_output none{};
  EXPECT_EQ(velto_saom_simulate_period_cpu(&rec, &none), VELTO_OK);
}

// ---- Stop rules and statistical behaviour ----------------------------------

TEST(SaomPeriod, UnconditionalRunsMakeRateTimesActorsMinistepsOnAverage) {
  const int n = 30;
  Model m(n, Bytes(n * n, 0), {0}, {0.0f});
  m.rate = 4.0f;
  m.active.resize(n);
  std::iota(m.active.begin(), m.active.end(), 0);
  m.n_active = 20;  // A = 20 actors can move: 80 ministeps expected
  m.J = 400;
  const Outputs o = simulate(m, 2);
  ASSERT_EQ(o.status, VELTO_OK);
  double mean = 0.0;
  for (int r = 0; r < m.J; ++r) {
    mean += o.steps[r] / double(m.J);
    // The waiting time that crosses 1 is kept in the end time, so an unconditional run ends
    // strictly beyond 1.
    EXPECT_GT(o.end_time[r], 1.0);
  }
  // Poisson(80) runs: the mean's standard error is 0.45.
  EXPECT_NEAR(mean, 80.0, 3.0);
  // Actors from 20 on are not in the active part of the list and cannot be ego, so their rows stay
  // empty; others may still send ties to them.
  for (int r = 0; r < m.J; ++r)
    for (int i = 20; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_EQ(o.nets[r * n * n + i * n + j], 0) << "inactive actor moved";
}

TEST(SaomPeriod, ConditionalRunsStopExactlyAtTheTargetDistance) {
  std::mt19937 rng(13);
  const int n = 25;
  for (int undirected : {0, 1}) {
    Model m(n, random_network(rng, n, 0.1, undirected), {0, 1}, {-1.0f, 1.0f});
    m.undirected = undirected;
    m.conditional = 1;
    // Has to be even for the undirected case, where a tie change moves the distance by 2: 30 is
    // reached after at least 15 ministeps, while an odd target would be overshot.
    m.target = 30;
    m.J = 20;
    const Outputs o = simulate(m);
    ASSERT_EQ(o.status, VELTO_OK);
    for (int r = 0; r < m.J; ++r) {
      EXPECT_EQ(o.distance[r], 30);
      EXPECT_EQ(o.distance_final[r], 30);  // started from the reference, no end reset
      EXPECT_GE(o.steps[r], undirected ? 15 : 30);
    }
  }
}

TEST(SaomPeriod, ConditionalRunWithTargetZeroStopsAfterOneMinistep) {
  Model m(6, Bytes(36, 0), {0}, {0.0f});
  m.conditional = 1;
  m.target = 0;
  const Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r) EXPECT_EQ(o.steps[r], 1);
}

TEST(SaomPeriod, ZeroRatesMakeNoMinistep) {
  Model m(6, Bytes(36, 0), {0}, {0.0f});
  // The waiting time divides by the total rate and becomes infinite, so the run passes time 1
  // before its first ministep and reports an infinite end time.
  m.rate = 0.0f;
  const Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r) {
    EXPECT_EQ(o.steps[r], 0);
    EXPECT_TRUE(std::isinf(o.end_time[r]));
  }
}

TEST(SaomPeriod, StrongDissolutionThinsADenseNetwork) {
  std::mt19937 rng(17);
  const int n = 20;
  Bytes dense = random_network(rng, n, 0.8);
  int ties = std::accumulate(dense.begin(), dense.end(), 0);
  // Dropping a tie weighs e^4 against 1 for staying. With 20 actors at rate 10 about 200 ministeps
  // are made per run, enough to remove well over half of the ties.
  Model m(n, dense, {0}, {-4.0f});
  m.rate = 10.0f;
  m.J = 6;
  const Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r) {
    const int left = std::accumulate(o.nets.begin() + r * n * n, o.nets.begin() + (r + 1) * n * n, 0);
    EXPECT_LT(left, ties / 2);
    EXPECT_EQ(o.stats[r], left);  // the outdegree statistic counts the ties
  }
}

TEST(SaomPeriod, EgoWithoutPermittedTiesOnlyCountsItsMinisteps) {
  const int n = 5;
  Model m(n, Bytes(n * n, 0), {0, 1}, {1.0f, 1.0f});
  // With no permitted pair, staying is the single alternative. Its contributions and their
  // expectation are both 0, so the effect scores stay exactly 0 while ministeps are still counted.
  m.permitted.assign(n * n, 0);
  m.rate = 3.0f;
  const Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r) {
    EXPECT_GT(o.steps[r], 0);
    EXPECT_EQ(o.scores[r * 3 + 1], 0.0f);
    EXPECT_EQ(o.scores[r * 3 + 2], 0.0f);
    EXPECT_EQ(o.distance[r], 0);
  }
}

TEST(SaomPeriod, MaximumOutdegreeIsNeverExceeded) {
  const int n = 12;
  Model m(n, Bytes(n * n, 0), {0}, {3.0f});
  // About 96 ministeps per run push towards new ties, while the limit leaves room for only 24 in
  // all, so actors meet the limit again and again.
  m.max_outdegree = 2;
  m.rate = 8.0f;
  const Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r)
    for (int i = 0; i < n; ++i) {
      const auto row = o.nets.begin() + r * n * n + i * n;
      EXPECT_LE(std::accumulate(row, row + n, 0), 2);
    }
}

// The reference network is empty and everybody is reset, so the final distance, the statistic and
// the networks must all be 0. The running distance keeps what it had counted before the reset.
TEST(SaomPeriod, EndResetRestoresFlaggedActorsAfterTheDistanceWasCounted) {
  const int n = 8;
  Model m(n, Bytes(n * n, 0), {0}, {2.0f});  // ties get created
  m.rate = 5.0f;
  m.has_end_reset = 1;
  m.end_reset_bits = {0xFFu};  // everybody
  const Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r) {
    EXPECT_GT(o.distance[r], 0);
    EXPECT_EQ(o.distance_final[r], 0);
    EXPECT_EQ(o.stats[r], 0.0);
    for (int k = 0; k < n * n; ++k) EXPECT_EQ(o.nets[r * n * n + k], 0);
  }
  m.end_reset_bits.clear();  // flag set, no bits: nobody is reset
  const Outputs kept = simulate(m);
  for (int r = 0; r < m.J; ++r) EXPECT_EQ(kept.distance_final[r], kept.distance[r]);
}

TEST(SaomPeriod, BehaviourBoundsAndDistanceFlags) {
  const int n = 10;
  Model m(n, Bytes(n * n, 0), {0}, {0.0f});
  m.L = 1;
  m.behavior_code = {0};
  m.behavior_theta = {3.0f};  // pushes up
  m.behavior_rate = 5.0f;
  m.behavior_start.assign(n, 2);
  m.zmin = 2;
  // Both directions are closed, so staying has probability 1 and the score must be exactly 0
  // despite the parameter of 3.
  m.zmax = 2;  // nothing can move
  Outputs o = simulate(m);
  for (int r = 0; r < m.J; ++r) {
    EXPECT_EQ(o.behavior_scores[r * 2 + 1], 0.0f);
    EXPECT_EQ(o.behavior_distance[r], 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(o.behavior_end[r * n + i], 2);
  }
  m.zmax = 6;
  // Now levels can rise, but no actor is counted. The distance must stay 0 although the check on
  // moved shows that behaviour did change.
  m.behavior_counted.assign(n, 0);
  o = simulate(m);
  int moved = 0;
  for (int r = 0; r < m.J; ++r) {
    EXPECT_EQ(o.behavior_distance[r], 0);
    for (int i = 0; i < n; ++i) moved += o.behavior_end[r * n + i] != 2;
  }
  EXPECT_GT(moved, 0);
}

// ---- Driver statuses ---------------------------------------------------------

TEST(SaomPeriodDriver, StatusesOfInvalidRecords) {
  Model m(6, Bytes(36, 0), {0, 1, 32}, {0.0f, 0.0f, 0.0f});
  m.first = {0, 0, 0};
  m.second = {0, 0, 1};
  m.third = {-1, -1, -1};
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything. The replacement arrays
    // below are static for that reason.
    void (*edit)(velto_saom_period_model&);
    int status;
  };
  // The last entry names actor 6 where only 0 to 5 exist. It matters only when n_active reaches
  // it: 6 is refused, while 5 is accepted because the entry is then not used.
  static int32_t bad_active[6] = {0, 1, 2, 3, 4, 6};
  // Effect 2 is the interaction, and here it names itself as a component, although a component
  // must have a lower index. third_late does the same for the third component.
  static int32_t big_index[3] = {0, 0, 2};
  static int32_t dyad_one[3] = {-1, 1, -1};
  static int32_t third_late[3] = {0, 0, 2};
  static uint32_t self_tie_rows[6] = {0x1u, 0, 0, 0, 0, 0};
  static int32_t dyadwise_codes[3] = {0, 30, 32};
  const Case cases[] = {
      {"valid", [](velto_saom_period_model&) {}, 0},
      {"version 0", [](velto_saom_period_model& r) { r.version = 0; }, 2},
      {"version 2", [](velto_saom_period_model& r) { r.version = 2; }, 2},
      {"n 0", [](velto_saom_period_model& r) { r.n_actors = 0; }, 2},
      {"n 8193", [](velto_saom_period_model& r) { r.n_actors = 8193; r.words_per_row = 257; }, 2},
      {"words", [](velto_saom_period_model& r) { r.words_per_row = 2; }, 2},
      {"effects 0", [](velto_saom_period_model& r) { r.n_effects = 0; }, 2},
      {"runs 0", [](velto_saom_period_model& r) { r.n_runs = 0; }, 2},
      {"net null", [](velto_saom_period_model& r) { r.net_rows = nullptr; }, 1},
      {"theta null", [](velto_saom_period_model& r) { r.theta = nullptr; }, 1},
      {"codes null", [](velto_saom_period_model& r) { r.effect_code = nullptr; }, 1},
      {"interaction null", [](velto_saom_period_model& r) { r.inter_third = nullptr; }, 1},
      {"behaviour codes null", [](velto_saom_period_model& r) { r.n_behavior_effects = 1; }, 1},
      {"rate arrays null", [](velto_saom_period_model& r) { r.n_rate_effects = 1; }, 1},
      {"component not below", [](velto_saom_period_model& r) { r.inter_second = big_index; }, 2},
      {"third not below", [](velto_saom_period_model& r) { r.inter_third = third_late; }, 2},
      {"dyadic index 1", [](velto_saom_period_model& r) { r.effect_dyad_index = dyad_one; }, 2},
      {"active A 0", [](velto_saom_period_model& r) { r.active_actors = bad_active; r.n_active = 0; }, 2},
      {"active A 7", [](velto_saom_period_model& r) { r.active_actors = bad_active; r.n_active = 7; }, 2},
      {"active actor 6", [](velto_saom_period_model& r) { r.active_actors = bad_active; r.n_active = 6; }, 2},
      {"dyadwise with self-tie",
       [](velto_saom_period_model& r) { r.effect_code = dyadwise_codes; r.start_rows = self_tie_rows; }, 2},
      {"self-tie without dyadwise", [](velto_saom_period_model& r) { r.start_rows = self_tie_rows; }, 0},
      {"active first 5", [](velto_saom_period_model& r) { r.active_actors = bad_active; r.n_active = 5; }, 0},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so that one edit does not carry over to the next.
    velto_saom_period_model rec = m.record();
    c.edit(rec);
    std::vector<int32_t> steps(m.J, -7);
    velto_saom_period_output out{};
    out.steps = steps.data();
    EXPECT_EQ(velto_saom_simulate_period_cpu(&rec, &out), c.status) << c.what;
    if (c.status != 0) EXPECT_EQ(steps[0], -7) << c.what << ": output touched";
  }
  velto_saom_period_model rec = m.record();
  velto_saom_period_output out{};
  EXPECT_EQ(velto_saom_simulate_period_cpu(nullptr, &out), 1);
  EXPECT_EQ(velto_saom_simulate_period_cpu(nullptr, nullptr), 1);
  EXPECT_EQ(velto_saom_simulate_period_cpu(&rec, nullptr), 1);
}

TEST(SaomPeriodDriver, LargestNetworkIsAcceptedAndNegativeCountsThrow) {
  const int n = 8192;
  // 8192 actors fill exactly 256 words of 32 bits per row, the largest size accepted; 8193 is
  // refused in the cases above. The matrix takes 8 MiB.
  std::vector<uint32_t> rows(static_cast<size_t>(n) * 256, 0);
  int32_t code = 0, kind = 0, dyad = -1, beh = 0;
  float theta = 0.0f, rate = 0.0f;  // no ministep: the call only prepares and ends
  velto_saom_period_model m{};
  m.version = 1;
  m.n_actors = n;
  m.words_per_row = 256;
  m.n_effects = 1;
  m.n_runs = 1;
  m.net_rows = rows.data();
  m.rates = &rate;
  m.theta = &theta;
  m.effect_code = &code;
  m.effect_kind = &kind;
  m.effect_dyad_index = &dyad;
  m.effect_on_behavior = &beh;
  int32_t steps = -1;
  velto_saom_period_output out{};
  out.steps = &steps;
  EXPECT_EQ(velto_saom_simulate_period_cpu(&m, &out), VELTO_OK);
  EXPECT_EQ(steps, 0);
  m.n_actors = 3;
  m.words_per_row = 1;
  // A negative count surfaces as the length error of a std::vector instead of a status. The text
  // compared is the wording of libstdc++. Each count is set back to 0, so that the second round
  // tests one negative count alone.
  for (int* count : {&m.n_behavior_effects, &m.n_rate_effects}) {
    *count = -1;
    try {
      velto_saom_simulate_period_cpu(&m, &out);
      ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "cannot create std::vector larger than max_size()");
    }
    *count = 0;
  }
}

// ---- The Gumbel screening ------------------------------------------------------

TEST(GumbelChoice, ScreeningLogIsAccurateOverTheUniformRange) {
  std::mt19937_64 rng(1);
  double worst = 0.0;
  auto check = [&](double x) {
    const double exact = std::log(x);
    // Relative error; the small floor in the divisor avoids dividing by zero where the exact
    // logarithm is 0.
    const double err = std::fabs(velto::screening_log(x) - exact) / std::max(std::fabs(exact), 1e-300);
    worst = std::max(worst, err);
  };
  // Both ends of the range of random words and its middle, which 200000 random draws would hardly
  // hit.
  for (uint32_t w : {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    const double u = velto::uniform_open01(w);
    check(u);
    // The Gumbel value takes a logarithm twice, so the inner result is checked as an argument too.
    check(-std::log(u));
  }
  for (int k = 0; k < 200000; ++k) {
    const double u = velto::uniform_open01(static_cast<uint32_t>(rng()));
    check(u);
    check(-std::log(u));
  }
  EXPECT_LT(worst, velto::kScreeningLogError);
}

// The screened choice may save work but must return the same index as the plain rule in every
// trial. The five modes cover tied utilities, large magnitudes where small differences nearly
// vanish, fractions, a wide spread, and an exact tie between two perturbed values.
TEST(GumbelChoice, FastChoiceEqualsThePlainRule) {
  std::mt19937_64 rng(2);
  const int n = 64;
  std::vector<double> util(n), u(n), w(n), ratio(n);
  std::vector<uint8_t> allowed(n);
  int checked = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int ego = trial % n;
    const int mode = trial % 5;
    for (int j = 0; j < n; ++j) {
      u[j] = velto::uniform_open01(static_cast<uint32_t>(rng()));
      // Ego stays allowed in each trial, since changing nothing is always open to it; the others
      // are barred about one time in four.
      allowed[j] = j == ego || (rng() % 4 != 0);
      // Ties of util, large magnitudes and near-equal perturbed values.
      util[j] = mode == 0   ? double(rng() % 3)
                : mode == 1 ? 1e7 + double(rng() % 5)
                : mode == 2 ? std::ldexp(double(rng() % 1000), -8)
                            : (double(rng() % 20001) - 10000.0) * 1e-3;
    }
    // Equal utilities and equal uniforms give two identical perturbed values. 50 lies far above
    // the other utilities, which are between -10 and 10, so the winner is one of the two.
    if (mode == 4) {  // two alternatives with identical perturbed values
      const int a = (ego + 1) % n, b = (ego + 2) % n;
      allowed[a] = allowed[b] = 1;
      u[b] = u[a];
      util[b] = util[a] = 50.0;
    }
    util[ego] = 0.0;
    double mu = -1e30;
    // mu and the weights w are prepared as the caller of the fast choice must supply them: the
    // maximum over the allowed alternatives, and weight 0 for barred ones.
    for (int j = 0; j < n; ++j)
      if (allowed[j] && util[j] > mu) mu = util[j];
    for (int j = 0; j < n; ++j) w[j] = allowed[j] ? std::exp(util[j] - mu) : 0.0;
    const int plain = velto::gumbel_choice_plain(n, ego, util.data(), allowed.data(), u.data());
    const int fast =
        velto::gumbel_choice(n, ego, util.data(), allowed.data(), u.data(), w.data(), mu, ratio.data());
    ASSERT_EQ(fast, plain) << "trial " << trial;
    // The lower index must win. For ego 62 the pair is 63 and 0, so 0 is expected even though it
    // was set up second.
    if (mode == 4) EXPECT_EQ(plain, (ego + 1) % n < (ego + 2) % n ? (ego + 1) % n : (ego + 2) % n);
    ++checked;
  }
  EXPECT_EQ(checked, 20000);
}

TEST(GumbelChoice, BatchedWordsEqualTheGenerator) {
  // Every length up to a few vector widths, so that full blocks and every
  // remainder are compared.
  for (uint64_t seed : {0x123456789abcdef0ull, 0xFFFFFFFFFFFFFFFFull}) {
    const velto::PhiloxKey key = velto::philox_key(seed);
    for (int count = 0; count <= 70; ++count) {
      // One element more than asked for, at -1, shows a batch that writes past its end.
      std::vector<double> u(count + 1, -1.0);
      // The first counter word starts close to its maximum and wraps once count reaches 16, so
      // large and small words are both covered.
      velto::uniform_batch(0xFFFFFFF0u + count, 3, 1, key, count, u.data());
      for (int j = 0; j < count; ++j)
        ASSERT_EQ(u[j], velto::uniform_open01(velto::philox4x32_10(
                            {0xFFFFFFF0u + count, 3, 1, static_cast<uint32_t>(j)}, key)[0]))
            << "count " << count << " j " << j;
      EXPECT_EQ(u[count], -1.0);
    }
  }
}

}  // namespace

// A poll hook that never stops changes nothing; one that stops ends a call
// of many runs between two runs, with status VELTO_CANCELLED.
TEST(SaomPeriod, APollHookStopsTheRunsOrChangesNothing) {
  std::mt19937 rng(21);
  Model m = every_effect_model(rng, 12, false);
  m.J = 7;
  PollRecord quiet;
  EXPECT_TRUE(simulate(m, 2) == simulate(m, 2, &quiet.hook));
  EXPECT_EQ(quiet.foreign_calls, 0);

  m.J = 50000;  // seconds of work
  m.rate = 4.0f;
  for (int threads : {1, 2}) {
    PollRecord stopping;
    stopping.stop = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(simulate(m, threads, &stopping.hook).status, VELTO_CANCELLED);
    // The time limit tells a real stop from a call that finishes its work and reports the
    // cancellation afterwards.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(stopping.total, 50000);
  }
}

// A stop also ends one long run between two ministeps: the run, which would
// otherwise go on to the cap of ministeps (seconds of work), writes nothing,
// and the call reports VELTO_CANCELLED. The host's first poll, before the
// run, lets it start; its second, during the run, stops it.
TEST(SaomPeriod, APollHookStopsALongRunBetweenMinisteps) {
  std::mt19937 rng(21);
  Model m = every_effect_model(rng, 12, false);
  m.J = 1;
  // 12 actors at this rate would make about 120 million ministeps, far beyond the cap of 4000000,
  // so the run is long enough for a poll to fall inside it.
  m.rate = 1e7f;
  PollRecord stopping;
  stopping.stop_at_call = 2;
  const auto start = std::chrono::steady_clock::now();
  const Outputs o = simulate(m, 1, &stopping.hook);
  EXPECT_EQ(o.status, VELTO_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(stopping.calls, 2);
  // The sentinels must survive: a cancelled run may not leave half-finished outputs behind.
  EXPECT_EQ(o.steps[0], -7);
  EXPECT_EQ(o.distance[0], -7);
  EXPECT_EQ(o.scores[0], -7.0f);
}

namespace {

// FNV-1a over the bytes of every output of a call.
uint64_t digest(const Outputs& o) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < bytes; ++k) h = (h ^ p[k]) * 1099511628211ull;
  };
  // sizeof does not evaluate v[0], so an empty vector is fine and adds no bytes.
  auto add_vector = [&add](const auto& v) { add(v.data(), v.size() * sizeof(v[0])); };
  add_vector(o.stats);
  add_vector(o.end_time);
  add_vector(o.scores);
  add_vector(o.behavior_scores);
  add_vector(o.rate_scores);
  add_vector(o.distance);
  add_vector(o.distance_final);
  add_vector(o.steps);
  add_vector(o.behavior_distance);
  add_vector(o.behavior_end);
  add_vector(o.actor_distance);
  add_vector(o.nets);
  return h;
}

// The benchmarks' models at 50 actors: density, reciprocity, transitive
// triplets and 3-cycles (conditional), and the co-evolution model with
// egoX, altX and simX of a behaviour with linear, quadratic and average-alter
// effects (unconditional).
Model fifty_actor_model(bool coevolution) {
  std::mt19937 rng(42);
  const int n = 50;
  std::vector<int32_t> codes = {0, 1, 2, 3};
  std::vector<float> theta = {-2.0f, 1.5f, 0.3f, -0.2f};
  if (coevolution) {
    codes.insert(codes.end(), {11, 10, 12});
    theta.insert(theta.end(), {0.2f, -0.1f, 0.8f});
  }
  // A density of 5/49 gives each of the 50 actors five ties on average. The start levels further
  // down are drawn from the same generator after the network, so the order of these draws is part
  // of the recorded digests.
  Model m(n, random_network(rng, n, 5.0 / 49), codes, theta);
  m.J = 12;
  m.rate = 5.0f;
  if (coevolution) {
    m.on_behavior = {0, 0, 0, 0, 1, 1, 1};
    m.param.assign(m.K, 0.0);
    m.param[6] = 0.25;
    m.L = 3;
    m.behavior_code = {0, 1, 2};
    m.behavior_theta = {0.1f, -0.2f, 0.3f};
    m.behavior_rate = 2.5f;
    m.behavior_start.resize(n);
    for (auto& z : m.behavior_start) z = 1 + static_cast<int32_t>(rng() % 5);
    m.zmin = 1;
    m.zmax = 5;
    m.center = 3.0f;
    m.range = 4.0f;
  } else {
    m.conditional = 1;
    m.target = 60;
  }
  return m;
}

// A typical model on an undirected network: degree, triangles, popularity,
// covariate similarity, gw shared partners.
Model undirected_model(int conditional) {
  std::mt19937 rng(77);
  const int n = 35;
  Model m(n, random_network(rng, n, 0.12, true), {0, 23, 4, 12, 26, 24},
          {-1.0f, 0.4f, 0.05f, 0.5f, 0.2f, -0.1f});
  m.undirected = 1;
  m.cov.resize(static_cast<size_t>(m.K) * n);
  // Whole numbers from 0 to 3, so many pairs of actors share a value.
  for (auto& v : m.cov) v = static_cast<double>(rng() % 4);
  m.param.assign(m.K, 0.3);
  m.table.resize(static_cast<size_t>(m.K) * (n + 1));
  for (size_t k = 0; k < m.table.size(); ++k) m.table[k] = 1.0 - std::pow(0.5, double(k % (n + 1)));
  m.rate = 3.0f;
  m.J = 5;
  m.conditional = conditional;
  m.target = 25;
  return m;
}

}  // namespace

// Digests of every output, recorded before the kernel was reorganised for
// speed: the runs must stay bit for bit the same, for every effect set, with
// and without behaviour, conditional or not, on one thread and on several.
TEST(SaomPeriod, OutputsKeepTheirRecordedDigests) {
  // Each case owns its model, because simulate() rebuilds packed arrays inside it and the seeds,
  // sizes and parameters together determine the expected digest.
  struct Case {
    const char* name;
    Model model;
    uint64_t expected;
  };
  std::vector<Case> cases;
  cases.push_back({"fifty actors, conditional", fifty_actor_model(false), 11220424017822781667ull});
  cases.push_back({"fifty actors, co-evolution", fifty_actor_model(true), 9470295280586281660ull});
  cases.push_back({"undirected", undirected_model(0), 17896384044723373635ull});
  cases.push_back({"undirected, conditional", undirected_model(1), 7605000459097456449ull});
  for (bool symmetric : {false, true}) {
    std::mt19937 rng(symmetric ? 31 : 37);
    Model m = every_effect_model(rng, 30, symmetric);
    m.J = 4;
    m.rate = 4.0f;
    cases.push_back({symmetric ? "every effect, undirected" : "every effect, directed", m,
                     symmetric ? 14234540128130387709ull : 7014700022144234063ull});
  }
  {
    std::mt19937 rng(41);
    Model m = every_effect_model(rng, 45, false);
    m.J = 3;
    m.rate = 3.0f;
    m.permitted = random_network(rng, 45, 0.8);
    m.max_outdegree = 12;
    m.conditional = 1;
    m.target = 40;
    cases.push_back({"every effect, permitted and capped, conditional", m, 10020622888267428031ull});
  }
  {
    std::mt19937 rng(43);
    const int n = 40;
    Model m(n, random_network(rng, n, 0.1), {0, 1, 2, 3, 6, 19, 27, 28, 29, 30, 12, 10},
            {-1.5f, 1.0f, 0.2f, -0.1f, 0.1f, 0.05f, 0.1f, -0.1f, 0.05f, 0.05f, 0.4f, 0.1f});
    m.on_behavior = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    m.table.resize(static_cast<size_t>(m.K) * (n + 1));
    for (size_t k = 0; k < m.table.size(); ++k) m.table[k] = std::log1p(double(k % (n + 1)));
    m.param.assign(m.K, 0.25);
    m.L = 4;
    m.behavior_code = {0, 1, 2, 3};
    m.behavior_theta = {0.2f, -0.3f, 0.4f, 0.5f};
    m.behavior_rate = 2.0f;
    m.behavior_start.resize(n);
    for (int i = 0; i < n; ++i) m.behavior_start[i] = i % 4;
    m.zmax = 3;
    m.center = 1.5f;
    m.range = 3.0f;
    m.M = 2;
    m.rate_type = {1, 2};
    m.rate_theta = {0.1f, -0.05f};
    // Rate types 1 and 2 read the degrees, so these zeros are not used as values; the array is
    // there because the record carries a row for each rate effect.
    m.rate_cov.assign(2 * n, 0.0f);
    m.rate = 3.0f;
    m.J = 4;
    cases.push_back({"tables, behaviour and rate effects", m, 13418061963191387628ull});
  }
  {
    // The benchmarks' typical model, on 60 actors with a behaviour.
    std::mt19937 rng(47);
    const int n = 60;
    Model m(n, random_network(rng, n, 0.1), {0, 1, 2, 3, 4, 12},
            {-2.0f, 1.5f, 0.3f, -0.2f, 0.05f, 0.5f});
    m.on_behavior = {0, 0, 0, 0, 0, 1};
    m.param.assign(m.K, 0.25);
    m.L = 3;
    m.behavior_code = {0, 1, 2};
    m.behavior_theta = {0.1f, -0.2f, 0.3f};
    m.behavior_rate = 2.0f;
    m.behavior_start.resize(n);
    for (auto& z : m.behavior_start) z = 1 + static_cast<int32_t>(rng() % 5);
    m.zmin = 1;
    m.zmax = 5;
    m.center = 3.0f;
    m.range = 4.0f;
    m.rate = 4.0f;
    m.J = 4;
    cases.push_back({"typical model with behaviour", m, 7789703064182860780ull});
  }
  // One thread is held against the recorded digest, then two threads against the one-thread result
  // in full, so a mismatch tells a changed run from one that depends on the threads.
  for (Case& c : cases) {
    const Outputs one = simulate(c.model, 1);
    ASSERT_EQ(one.status, VELTO_OK) << c.name;
    EXPECT_EQ(digest(one), c.expected) << c.name;
    EXPECT_TRUE(one == simulate(c.model, 2)) << c.name;
  }
}

// The one-pass columns and utility sums (a fused model shape, and one effect
// at a time with and without a kept mask) equal each effect's column added
// to the utilities one product at a time, bit for bit, with values and
// parameters whose products round.
TEST(FusedColumns, EqualTheColumnsAddedOneEffectAfterAnother) {
  using velto::EgoColumns;
  using velto::NetworkEffectData;
  std::mt19937 rng(61);
  const int n = 37;
  const Bytes x = random_network(rng, n, 0.2);
  // The transposed matrix lets the incoming ties of ego be read as one contiguous row, which the
  // view takes as its column.
  Bytes xt(x.size());
  std::vector<int32_t> indeg(n, 0), outdeg(n, 0);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      xt[b * n + a] = x[a * n + b];
      indeg[b] += x[a * n + b];
      outdeg[a] += x[a * n + b];
    }
  const std::vector<int32_t> codes = {0, 1, 2, 3, 11, 10, 12};  // a fused shape
  const std::vector<int32_t> kinds(codes.size(), 0);
  const int K = static_cast<int>(codes.size());
  const int32_t shape = velto::fused_shape_of(codes.data(), kinds.data(), K);
  ASSERT_GE(shape, 0);
  std::vector<int32_t> other = codes;
  // A change of one code, or below of one kind, must no longer be recognised as the fused shape;
  // otherwise the one-pass code would compute the wrong effects.
  other[6] = 13;
  EXPECT_EQ(velto::fused_shape_of(other.data(), kinds.data(), K), -1);
  std::vector<int32_t> created = kinds;
  created[2] = 1;
  EXPECT_EQ(velto::fused_shape_of(codes.data(), created.data(), K), -1);
  std::vector<double> values(n), theta(K);
  for (int k = 0; k < n; ++k) values[k] = std::sin(1.7 * k + 0.3);
  for (int e = 0; e < K; ++e) theta[e] = std::cos(2.3 * e + 0.1) / 3.0;
  std::vector<NetworkEffectData> f(K);
  for (int e = 0; e < K; ++e) {
    f[e].code = codes[e];
    f[e].values = values.data();
    f[e].p1 = 0.37;
    f[e].p2 = 0.11;
  }
  Bytes keep(n);
  // Leaves out actors 2, 7, 12 and so on. The masked columns must be 0 there and add nothing to
  // the utilities.
  for (int j = 0; j < n; ++j) keep[j] = j % 5 != 2;
  for (int ego = 0; ego < n; ++ego) {
    std::vector<double> sign(n);
    for (int j = 0; j < n; ++j) sign[j] = x[ego * n + j] ? -1.0 : 1.0;
    velto::EgoTables tables(n);
    tables.fill(~0u, x.data(), xt.data(), n, ego);
    EgoColumns view;
    view.n = n;
    view.ego = ego;
    view.sign = sign.data();
    view.x = x.data();
    view.row = x.data() + ego * n;
    view.column = xt.data() + ego * n;
    view.indeg = indeg.data();
    view.outdeg = outdeg.data();
    Bytes live(n, 1);
    view.live = live.data();
    tables.attach(view);
    // The expected result: each column is computed on its own and added to the utilities in effect
    // order. Floating-point addition depends on that order, so the faster paths have to keep it to
    // match exactly.
    std::vector<double> want(static_cast<size_t>(K) * n), util(n, 0.0), masked_util(n, 0.0);
    std::vector<double> masked(static_cast<size_t>(K) * n);
    for (int e = 0; e < K; ++e) {
      double* c = want.data() + static_cast<size_t>(e) * n;
      velto::network_effect_column(f[e], view, c);
      for (int j = 0; j < n; ++j) {
        util[j] += c[j] * theta[e];
        masked[e * n + j] = keep[j] ? c[j] : 0.0;
        masked_util[j] += masked[e * n + j] * theta[e];
      }
    }
    // NaN differs from everything, so an entry that is not written fails the comparison. got_util
    // also starts at NaN because the fused pass must set it, whereas one_util and kept_util start
    // at 0 because each call adds to them.
    std::vector<double> got(static_cast<size_t>(K) * n, NAN), got_util(n, NAN);
    velto::fused_shape_columns(shape, f.data(), view, theta.data(), got.data(), got_util.data());
    std::vector<double> one(static_cast<size_t>(K) * n, NAN), one_util(n, 0.0);
    std::vector<double> kept(static_cast<size_t>(K) * n, NAN), kept_util(n, 0.0);
    for (int e = 0; e < K; ++e) {
      ASSERT_TRUE(velto::network_effect_column_to_utility(f[e], view, nullptr, theta[e],
                                                          one.data() + e * n, one_util.data()));
      ASSERT_TRUE(velto::network_effect_column_to_utility(f[e], view, keep.data(), theta[e],
                                                          kept.data() + e * n, kept_util.data()));
    }
    for (int j = 0; j < n; ++j) {
      if (j == ego) continue;  // ego's entries are the caller's to reset
      ASSERT_EQ(got_util[j], util[j]) << "ego " << ego << " j " << j;
      ASSERT_EQ(one_util[j], util[j]) << "ego " << ego << " j " << j;
      ASSERT_EQ(kept_util[j], masked_util[j]) << "ego " << ego << " j " << j;
      for (int e = 0; e < K; ++e) {
        ASSERT_EQ(got[e * n + j], want[e * n + j]) << "ego " << ego << " e " << e;
        ASSERT_EQ(one[e * n + j], want[e * n + j]) << "ego " << ego << " e " << e;
        ASSERT_EQ(kept[e * n + j], masked[e * n + j]) << "ego " << ego << " e " << e;
      }
    }
  }
}

// A run limit below the usual one ends a conditional run that cannot reach
// its distance (no tie is ever created from the empty network) after
// exactly that many ministeps, changes nothing for runs that end before it,
// and a negative limit is refused.
TEST(SaomPeriod, ARunLimitEndsUnreachableConditionalRuns) {
  std::mt19937 rng(31);
  const int n = 9;
  // Creating a tie weighs e^-40, about 4e-18, against 1 for staying, so the distance stays at 0
  // and only the run limit can end these runs.
  Model stuck(n, Bytes(n * n, 0), {0, 1}, {-40.0f, 0.0f});
  stuck.conditional = 1;
  stuck.target = 5;
  stuck.max_ministeps = 700;
  const Outputs limited = simulate(stuck);
  ASSERT_EQ(limited.status, VELTO_OK);
  for (int r = 0; r < stuck.J; ++r) {
    EXPECT_EQ(limited.steps[r], 700);
    EXPECT_EQ(limited.distance[r], 0);
  }
  EXPECT_TRUE(limited == simulate(stuck, 2));

  Model free_runs(n, random_network(rng, n, 0.3), {0, 1}, {-0.5f, 1.0f});
  free_runs.conditional = 1;
  free_runs.target = 6;
  const Outputs plain = simulate(free_runs);
  // Far more than these runs need, so they end at their distance as before. Setting it also moves
  // the call to the extended entry point, and the comparison covers that change too.
  free_runs.max_ministeps = 1000000;
  const Outputs bounded = simulate(free_runs);
  ASSERT_EQ(plain.status, VELTO_OK);
  EXPECT_TRUE(plain == bounded);
  for (int r = 0; r < free_runs.J; ++r) EXPECT_EQ(bounded.distance[r], 6);

  free_runs.max_ministeps = -1;
  EXPECT_EQ(simulate(free_runs).status, VELTO_ERR_RANGE);
}

// The extended entry points keep the sums of the actors' rates as running
// sums between exact recounts: their runs are those of the classic entry
// point, which recounts at every ministep, up to the rounding of the sums.
TEST(SaomPeriod, RunningRateSumsGiveTheRunsOfRecountedSums) {
  std::mt19937 rng(13);
  const int n = 30;
  Model m(n, random_network(rng, n, 0.1), {0, 1, 2}, {-1.5f, 1.0f, 0.2f});
  m.M = 3;
  m.rate_type = {0, 1, 2};
  m.rate_theta = {0.4f, 0.1f, -0.05f};
  m.rate_cov.resize(3 * n);
  for (int k = 0; k < 3 * n; ++k) m.rate_cov[k] = float((k % 7) / 6.0 - 0.5);
  m.rate = 4.0f;
  m.J = 8;
  const Outputs recounted = simulate(m);
  ASSERT_EQ(recounted.status, VELTO_OK);
  // All-zero matrices that no effect refers to: they change no utility and serve only to select
  // the extended entry point.
  m.dyad_cov.assign(static_cast<size_t>(n) * n, 0.0);  // the extended entry point, no dyadic effect
  const Outputs running = simulate(m);
  ASSERT_EQ(running.status, VELTO_OK);
  // Networks, ministep counts and distances are whole numbers and must agree exactly. The scores
  // gather the rounding of the running sums and are compared with a tolerance that grows with
  // their size.
  EXPECT_EQ(running.nets, recounted.nets);
  EXPECT_EQ(running.steps, recounted.steps);
  EXPECT_EQ(running.actor_distance, recounted.actor_distance);
  for (size_t k = 0; k < running.rate_scores.size(); ++k)
    EXPECT_NEAR(running.rate_scores[k], recounted.rate_scores[k], 1e-4 * (1 + std::fabs(recounted.rate_scores[k])));
  for (size_t k = 0; k < running.scores.size(); ++k)
    EXPECT_NEAR(running.scores[k], recounted.scores[k], 1e-4 * (1 + std::fabs(recounted.scores[k])));
  EXPECT_TRUE(running == simulate(m, 2));
}
