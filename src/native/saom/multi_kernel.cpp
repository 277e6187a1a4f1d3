// Ministeps of the multi-network actor-oriented simulation: one run of I
// co-evolving networks, with the cross-network effects 33 to 37.
#include "saom/multi_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/bit_rows.hpp"
#include "effects/cross_effects.hpp"
#include "saom/gumbel_choice.hpp"

namespace velto {

MultiRunBuffers::MultiRunBuffers(const MultiShared& shared) : tables(shared.n) {
  const size_t n = static_cast<size_t>(shared.n);
  const size_t networks = static_cast<size_t>(shared.n_networks);
  const size_t effects = static_cast<size_t>(std::max(shared.max_effects, 1));
  nets.resize(networks * n * n);
  indeg.resize(networks * n);
  outdeg.resize(networks * n);
  scores.resize(static_cast<size_t>(shared.n_effects));
  util.resize(n);
  allowed.resize(n);
  contrib.resize(effects * n);
  expected.resize(effects);
  ego_column.resize(n);
  counts.resize(static_cast<size_t>(shared.max_count_tables) * n);
  live.resize(n);
  live_mask.resize(n);
  created_mask.resize(n);
  dissolved_mask.resize(n);
  sign.resize(n);
  column.resize(n);
  weight.resize(n);
  uniforms.resize(n);
  ratio.resize(n);
}

namespace {

// What one ministep reads about the network it changes.
struct Ministep {
  int32_t n;
  int32_t ego;
  int32_t network;
  const uint8_t* C;       // current matrix of the network
  const int32_t* indeg;   // its degrees
  const int32_t* outdeg;
  const uint8_t* nets;    // all current networks (the other networks of cross effects)
  const double* theta;    // the run's H parameters
};

const uint8_t* matrix(const uint8_t* stack, int32_t n, int32_t k) {
  return stack + static_cast<size_t>(k) * n * n;
}

// Fills the ego tables and cross-network count tables that the effects of
// the ministep's network read, and ego's column when some effect reads it.
void prepare_ego_tables(const MultiShared& shared, MultiRunBuffers& b, const Ministep& step) {
  const int32_t n = step.n;
  const uint32_t needed = shared.ego_tables[step.network];
  b.tables.fill(needed, step.C, nullptr, n, step.ego);
  if (needed & table_ego_column)
    for (int32_t k = 0; k < n; ++k) b.ego_column[k] = step.C[static_cast<size_t>(k) * n + step.ego];
  for (const MultiEffect& f : shared.effects_of[step.network]) {
    if (f.count_slot < 0) continue;
    const uint8_t* O = matrix(step.nets, n, f.other_net);
    int32_t* counts = b.counts.data() + static_cast<size_t>(f.count_slot) * n;
    int32_t* list = b.tables.out_list();
    const int32_t listed = out_neighbours(O, n, step.ego, list);
    if (f.code == cross_shared_out)
      sum_listed_columns(O, n, list, listed, counts);
    else  // through O to m, then m -> j in the ministep's network
      sum_listed_rows(step.C, n, list, listed, counts);
  }
}

// Change statistics of effect f for every alternative j of the ministep
// with live[j] set (other entries are left unspecified), before the kind
// rule: the cross-network codes here, the others by their column form.
void effect_column(const MultiShared& shared, const MultiRunBuffers& b, const Ministep& step,
                   const MultiEffect& f, double* col) {
  const int32_t n = step.n;
  const size_t stride = static_cast<size_t>(n);
  if (is_cross_effect(f.code)) {
    const int32_t* counts = b.counts.data() + static_cast<size_t>(std::max(f.count_slot, 0)) * stride;
    cross_effect_column(f.code, matrix(step.nets, n, f.other_net), n, step.ego, b.sign.data(),
                        counts, f.p1, col);
    return;
  }
  EgoColumns view;
  view.n = n;
  view.ego = step.ego;
  view.sign = b.sign.data();
  view.x = step.C;
  view.row = step.C + step.ego * stride;
  view.column = b.ego_column.data();
  view.indeg = step.indeg;
  view.outdeg = step.outdeg;
  view.live = b.live.data();
  b.tables.attach(view);  // with ego's reciprocated degree when code 19 is present
  NetworkEffectData data;
  data.code = f.code;
  data.values = f.cov;
  data.p1 = f.p1;
  data.p2 = f.p2;
  data.table = f.table;
  data.dyad_row = f.dyadic ? shared.dyad_cov + step.ego * stride : nullptr;
  network_effect_column(data, view, col);
}

// Marks the alternatives of the ministep: allowed (ego's no-change
// alternative always), live (allowed toggles) and the sign of each toggle.
void mark_alternatives(const MultiShared& shared, MultiRunBuffers& b, const Ministep& step) {
  const size_t n = static_cast<size_t>(step.n);
  const uint8_t* row = step.C + static_cast<size_t>(step.ego) * n;
  const uint32_t* permitted =
      shared.permitted_rows
          ? shared.permitted_rows + (static_cast<size_t>(step.network) * n + step.ego) * shared.words_per_row
          : nullptr;
  uint8_t* __restrict live = b.live.data();
  if (permitted) {
    for (size_t j = 0; j < n; ++j) live[j] = static_cast<uint8_t>(test_bit(permitted, j));
  } else {
    std::fill(b.live.begin(), b.live.end(), uint8_t{1});
  }
  double* __restrict sign = b.sign.data();
#pragma omp simd
  for (size_t j = 0; j < n; ++j) sign[j] = row[j] ? -1.0 : 1.0;
  live[step.ego] = 0;
  std::copy(b.live.begin(), b.live.end(), b.allowed.begin());
  b.allowed[step.ego] = 1;
  double* __restrict live_mask = b.live_mask.data();
  double* __restrict created_mask = b.created_mask.data();
  double* __restrict dissolved_mask = b.dissolved_mask.data();
#pragma omp simd
  for (size_t j = 0; j < n; ++j) {
    live_mask[j] = live[j];
    created_mask[j] = live[j] & (row[j] == 0);
    dissolved_mask[j] = live[j] & (row[j] != 0);
  }
}

// Change statistics (column q of `contrib` for the network's effect q) and
// utilities of every alternative: a utility adds v * theta in effect order,
// v after the kind rule; the no-change alternative and the alternatives that
// are not allowed get statistics 0, and ego's utility is 0.
void evaluate_alternatives(const MultiShared& shared, MultiRunBuffers& b, const Ministep& step) {
  const int32_t n = step.n;
  const std::vector<MultiEffect>& effects = shared.effects_of[step.network];
  double* __restrict util = b.util.data();
  std::fill(b.util.begin(), b.util.end(), 0.0);
  for (size_t q = 0; q < effects.size(); ++q) {
    const MultiEffect& f = effects[q];
    effect_column(shared, b, step, f, b.column.data());
    const double* __restrict col = b.column.data();
    const double theta = step.theta[f.index];
    // The kind rule: creation effects count only for created ties,
    // endowment effects only for dissolved ones.
    const double* __restrict counts = f.kind == creation    ? b.created_mask.data()
                                      : f.kind == endowment ? b.dissolved_mask.data()
                                                            : b.live_mask.data();
    double* __restrict out = b.contrib.data() + q * static_cast<size_t>(n);
    // Element by element, so vector lanes give the scalar loop's sums.
#pragma omp simd
    for (int32_t j = 0; j < n; ++j) {
      const double v = counts[j] != 0.0 ? col[j] : 0.0;
      out[j] = v;
      util[j] += v * theta;
    }
  }
  util[step.ego] = 0.0;
}

// Evaluates every alternative of the ministep, chooses one by the Gumbel
// maximum and adds observed minus expected statistics to the scores.
// Returns the chosen alter (ego itself for no change).
int32_t choose_and_score(const MultiShared& shared, MultiRunBuffers& b, const Ministep& step,
                         uint32_t step_count, uint32_t run) {
  const int32_t n = step.n;
  const int32_t ego = step.ego;
  const std::vector<MultiEffect>& effects = shared.effects_of[step.network];
  const size_t width = effects.size();

  mark_alternatives(shared, b, step);
  evaluate_alternatives(shared, b, step);
  // The largest utility of an allowed alternative: ego's (0) and the live ones.
  double largest = -1e30;
  const double* __restrict util = b.util.data();
  const double* __restrict live_mask = b.live_mask.data();
#pragma omp simd reduction(max : largest)
  for (int32_t j = 0; j < n; ++j) {
    const double u = live_mask[j] != 0.0 ? util[j] : -1e30;
    largest = u > largest ? u : largest;
  }
  largest = std::max(largest, util[ego]);

  // Weights of the choice probabilities; alternatives with equal utility
  // share one exponential through the cache.
  b.exp_cache.weights(b.util.data(), b.allowed.data(), n, largest, b.weight.data());
  uniform_batch(step_count, run, 1u, shared.key, n, b.uniforms.data());
  const int32_t best = gumbel_choice(n, ego, b.util.data(), b.allowed.data(), b.uniforms.data(),
                                     b.weight.data(), largest, b.ratio.data());

  // Expected statistics: sums over the alternatives in increasing j. The
  // alternatives that add nothing (not allowed: weight 0; no change:
  // statistics 0) add exact zeros, which leave the sums unchanged.
  double total = 0.0;
  for (int32_t j = 0; j < n; ++j) total += b.weight[j];
  weighted_column_sums(b.weight.data(), b.contrib.data(), n, width, b.expected.data());
  for (size_t q = 0; q < width; ++q) {
    const double chosen = b.contrib[q * static_cast<size_t>(n) + best];
    b.scores[effects[q].index] += chosen - b.expected[q] / total;
  }
  return best;
}

// Toggles ego -> alter (and alter -> ego in an undirected network) and
// updates the degrees of network k.
void toggle(const MultiShared& shared, MultiRunBuffers& b, int32_t k, int32_t ego, int32_t alter) {
  const size_t n = static_cast<size_t>(shared.n);
  toggle_tie(b.nets.data() + static_cast<size_t>(k) * n * n, nullptr, b.indeg.data() + k * n,
             b.outdeg.data() + k * n, n, ego, alter, shared.undirected[k] != 0);
}

void count_degrees(const MultiShared& shared, MultiRunBuffers& b) {
  const size_t n = static_cast<size_t>(shared.n);
  std::fill(b.indeg.begin(), b.indeg.end(), 0);
  std::fill(b.outdeg.begin(), b.outdeg.end(), 0);
  for (int32_t k = 0; k < shared.n_networks; ++k) {
    const uint8_t* X = b.nets.data() + static_cast<size_t>(k) * n * n;
    int32_t* indeg = b.indeg.data() + static_cast<size_t>(k) * n;
    int32_t* outdeg = b.outdeg.data() + static_cast<size_t>(k) * n;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* row = X + i * n;
      int32_t degree = 0;
      for (size_t j = 0; j < n; ++j) {
        degree += row[j];
        indeg[j] += row[j];
      }
      outdeg[i] = degree;
    }
  }
}

// Network k: the smallest k with u * R below the running sum of the rates.
int32_t choose_network(const double* rates, int32_t networks, double u, double rate_sum) {
  const double target = u * rate_sum;
  double running = 0.0;
  for (int32_t k = 0; k < networks; ++k) {
    running += rates[k];
    if (target < running) return k;
  }
  return networks - 1;
}

}  // namespace

bool simulate_multi_run(const MultiShared& shared, MultiRunBuffers& b, int32_t run,
                        const velto_saom_multi_output& out, WorkerRegion& region) {
  const int32_t n = shared.n;
  const int32_t networks = shared.n_networks;
  const double* rates = shared.rates.data() + static_cast<size_t>(run) * networks;
  const double* theta = shared.theta.data() + static_cast<size_t>(run) * shared.n_effects;
  const uint32_t run_word = static_cast<uint32_t>(shared.first_run + run);

  std::copy(shared.start.begin(), shared.start.end(), b.nets.begin());
  count_degrees(shared, b);
  std::fill(b.scores.begin(), b.scores.end(), 0.0);
  std::array<int32_t, kMaxNetworks> ministeps_of{};
  double rate_sum = 0.0;
  for (int32_t k = 0; k < networks; ++k) rate_sum += rates[k];
  const double event_rate = static_cast<double>(shared.n_active) * rate_sum;

  double t = 0.0;
  int32_t steps = 0;
  PassDrawBatch draws;
  while (true) {
    if (ministep_check_due(steps) && region.stop_requested()) return false;
    const uint32_t step_word = static_cast<uint32_t>(steps);
    const PassDraws d = draws.at(shared.key, steps, run_word);
    t += -std::log(d.u0) / event_rate;
    if (t > 1.0) break;
    const int32_t k = choose_network(rates, networks, d.u1, rate_sum);
    const int32_t ego = shared.active[draw_index(d.u2, shared.n_active)];
    const size_t offset = static_cast<size_t>(k) * n;
    const Ministep step{n,
                        ego,
                        k,
                        b.nets.data() + offset * n,
                        b.indeg.data() + offset,
                        b.outdeg.data() + offset,
                        b.nets.data(),
                        theta};
    prepare_ego_tables(shared, b, step);
    const int32_t alter = choose_and_score(shared, b, step, step_word, run_word);
    ++steps;
    ++ministeps_of[k];
    if (alter != ego) toggle(shared, b, k, ego, alter);
    if (steps == kMaxMinisteps) break;
  }

  if (out.rate_scores)
    for (int32_t k = 0; k < networks; ++k)
      out.rate_scores[static_cast<size_t>(run) * networks + k] =
          static_cast<float>(ministeps_of[k] / rates[k] - shared.n_active);
  if (out.scores)
    for (int32_t e = 0; e < shared.n_effects; ++e)
      out.scores[static_cast<size_t>(run) * shared.n_effects + e] = static_cast<float>(b.scores[e]);
  if (out.end_time) out.end_time[run] = t;
  if (out.steps) out.steps[run] = steps;
  if (out.final_nets)
    std::memcpy(out.final_nets + static_cast<size_t>(run) * b.nets.size(), b.nets.data(),
                b.nets.size());
  return true;
}

}  // namespace velto
