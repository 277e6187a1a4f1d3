// Ministeps of the multi-network actor-oriented simulation: one run of I
// co-evolving networks, with the cross-network effects 33 to 37.
#include "saom/multi_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/bit_rows.hpp"
#include "saom/gumbel_choice.hpp"

namespace velto {

MultiRunBuffers::MultiRunBuffers(const MultiShared& shared) {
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
  for (std::vector<int32_t>* table : {&forward, &shared_out, &backward, &shared_in, &mutual_out})
    table->resize(n);
  counts.resize(static_cast<size_t>(shared.max_count_tables) * n);
  for (std::vector<int32_t>* list : {&out_list, &in_list, &mutual_list}) list->resize(n);
  live.resize(n);
  counts_when_created.resize(n);
  counts_when_dissolved.resize(n);
  sign.resize(n);
  column.resize(n);
  weight.resize(n);
  uniforms.resize(n);
  ratio.resize(n);
}

uint32_t ego_tables_of(int32_t code) {
  switch (code) {
    case transitive_triplets: return table_forward | table_shared_out;
    case transitive_ties:
    case gw_forward_shared_partners:
    case gw_forward_dyadwise_partners: return table_forward;
    case transitive_reciprocated_triplets: return table_forward | table_mutual_out;
    case three_cycles:
    case triangles:
    case gw_backward_shared_partners: return table_backward;
    case gw_out_shared_partners:
    case gw_out_dyadwise_partners: return table_shared_out;
    case gw_in_shared_partners: return table_shared_in;
    default: return 0;
  }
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

// Ego's out-neighbours in X, in increasing order; returns their number.
int32_t out_neighbours(const uint8_t* X, int32_t n, int32_t ego, int32_t* list) {
  const uint8_t* row = X + static_cast<size_t>(ego) * n;
  int32_t count = 0;
  for (int32_t h = 0; h < n; ++h)
    if (row[h]) list[count++] = h;
  return count;
}

// Ego's in-neighbours in X, and (into `mutual`) those that are also out-neighbours.
void in_neighbours(const uint8_t* X, int32_t n, int32_t ego, int32_t* list, int32_t* listed,
                   int32_t* mutual, int32_t* mutuals) {
  const uint8_t* row = X + static_cast<size_t>(ego) * n;
  *listed = 0;
  *mutuals = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!X[static_cast<size_t>(k) * n + ego]) continue;
    list[(*listed)++] = k;
    if (row[k]) mutual[(*mutuals)++] = k;
  }
}

// counts[m] = sum over the listed h of Y[h][m] (the listed rows added up).
void sum_listed_rows(const uint8_t* Y, int32_t n, const int32_t* list, int32_t listed,
                     int32_t* counts) {
  std::fill(counts, counts + n, 0);
  for (int32_t q = 0; q < listed; ++q) {
    const uint8_t* row = Y + static_cast<size_t>(list[q]) * n;
    for (int32_t m = 0; m < n; ++m) counts[m] += row[m];
  }
}

// counts[j] = sum over the listed m of Y[j][m] (each row read at the listed columns).
void sum_listed_columns(const uint8_t* Y, int32_t n, const int32_t* list, int32_t listed,
                        int32_t* counts) {
  for (int32_t j = 0; j < n; ++j) {
    const uint8_t* row = Y + static_cast<size_t>(j) * n;
    int32_t c = 0;
    for (int32_t q = 0; q < listed; ++q) c += row[list[q]];
    counts[j] = c;
  }
}

// Fills the ego tables and cross-network count tables that the effects of
// the ministep's network read.
void prepare_ego_tables(const MultiShared& shared, MultiRunBuffers& b, const Ministep& step) {
  const int32_t n = step.n;
  const uint32_t needed = shared.ego_tables[step.network];
  if (needed & (table_forward | table_shared_out)) {
    const int32_t listed = out_neighbours(step.C, n, step.ego, b.out_list.data());
    if (needed & table_forward) sum_listed_rows(step.C, n, b.out_list.data(), listed, b.forward.data());
    if (needed & table_shared_out)
      sum_listed_columns(step.C, n, b.out_list.data(), listed, b.shared_out.data());
  }
  if (needed & (table_backward | table_shared_in | table_mutual_out)) {
    int32_t listed = 0;
    int32_t mutuals = 0;
    in_neighbours(step.C, n, step.ego, b.in_list.data(), &listed, b.mutual_list.data(), &mutuals);
    if (needed & table_backward)
      sum_listed_columns(step.C, n, b.in_list.data(), listed, b.backward.data());
    if (needed & table_shared_in) sum_listed_rows(step.C, n, b.in_list.data(), listed, b.shared_in.data());
    if (needed & table_mutual_out)
      sum_listed_columns(step.C, n, b.mutual_list.data(), mutuals, b.mutual_out.data());
  }
  for (const MultiEffect& f : shared.effects_of[step.network]) {
    if (f.count_slot < 0) continue;
    const uint8_t* O = matrix(step.nets, n, f.other_net);
    int32_t* counts = b.counts.data() + static_cast<size_t>(f.count_slot) * n;
    const int32_t listed = out_neighbours(O, n, step.ego, b.out_list.data());
    if (f.code == cross_shared_out)
      sum_listed_columns(O, n, b.out_list.data(), listed, counts);
    else  // through O to m, then m -> j in the ministep's network
      sum_listed_rows(step.C, n, b.out_list.data(), listed, counts);
  }
}

// Change of T[count] for one pair whose shared-partner count the toggle
// moves by one: down when the tie ego -> j exists, up otherwise.
inline double table_step(const double* T, int32_t count, bool tie) {
  return tie ? T[count] - T[count - 1] : T[count + 1] - T[count];
}

// The contributions of the structural codes computed from the ego tables,
// with the same integer counts and the same arithmetic as
// network_effect_change; false for the codes evaluated there.
bool tabled_effect_change(const MultiEffect& f, const MultiRunBuffers& b, const Ministep& step,
                          int32_t j, bool tie, double s, double* v) {
  const size_t n = static_cast<size_t>(step.n);
  const int32_t ego = step.ego;
  const double* T = f.table;
  switch (f.code) {
    case transitive_triplets: *v = s * (b.forward[j] + b.shared_out[j]); return true;
    case three_cycles:
    case triangles: *v = s * b.backward[j]; return true;
    case transitive_reciprocated_triplets:
      *v = s * (step.C[j * n + ego] * b.forward[j] + b.mutual_out[j]);
      return true;
    case gw_forward_shared_partners: *v = s * T[b.forward[j]]; return true;
    case gw_out_shared_partners: *v = s * T[b.shared_out[j]]; return true;
    case gw_in_shared_partners: *v = s * T[b.shared_in[j]]; return true;
    case gw_backward_shared_partners: *v = s * T[b.backward[j]]; return true;
    case gw_forward_dyadwise_partners: {
      const uint8_t* row = step.C + j * n;
      double sum = 0.0;
      for (int32_t k = 0; k < step.n; ++k)
        if (k != ego && row[k]) sum += table_step(T, b.forward[k], tie);
      *v = s * sum;
      return true;
    }
    case gw_out_dyadwise_partners: {
      double sum = 0.0;
      for (int32_t k = 0; k < step.n; ++k)
        if (k != ego && step.C[k * n + j]) sum += table_step(T, b.shared_out[k], tie);
      *v = s * sum;
      return true;
    }
    default: return false;
  }
}

// Change statistics of effect f for every alternative j of the ministep
// with live[j] set (other entries are left unspecified), before the kind
// rule. The common codes run as plain loops over j; the others go through
// the ego tables or network_effect_change, one alternative at a time.
void effect_column(const MultiShared& shared, const MultiRunBuffers& b, const Ministep& step,
                   const MultiEffect& f, double* col) {
  const int32_t n = step.n;
  const size_t stride = static_cast<size_t>(n);
  const int32_t ego = step.ego;
  const uint8_t* C = step.C;
  const double* sign = b.sign.data();
  const uint8_t* O = matrix(step.nets, n, f.other_net);
  const uint8_t* ego_row = O + ego * stride;
  const int32_t* counts = b.counts.data() + static_cast<size_t>(std::max(f.count_slot, 0)) * stride;
  switch (f.code) {
    case outdegree:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j];
      return;
    case reciprocity:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * C[j * stride + ego];
      return;
    case covariate_ego:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * f.cov[ego];
      return;
    case covariate_alter:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * f.cov[j];
      return;
    case transitive_triplets:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * (b.forward[j] + b.shared_out[j]);
      return;
    case three_cycles:
    case triangles:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * b.backward[j];
      return;
    case cross_same_tie:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * ego_row[j];
      return;
    case cross_reverse_tie:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * O[j * stride + ego];
      return;
    case cross_mutual_tie:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * (ego_row[j] & O[j * stride + ego]);
      return;
    case cross_shared_out:
      for (int32_t j = 0; j < n; ++j) {
        const double c = counts[j];
        col[j] = sign[j] * (f.p1 >= 2.0 ? std::sqrt(c) : c);
      }
      return;
    case cross_mixed_two_paths:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * counts[j];
      return;
    default:
      break;
  }
  if (f.code > interaction) {  // 38 and above contribute nothing
    std::fill(col, col + n, 0.0);
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    if (!b.live[j]) continue;
    const bool tie = C[ego * stride + j] != 0;
    if (tabled_effect_change(f, b, step, j, tie, sign[j], &col[j])) continue;
    const double w = f.dyadic ? shared.dyad_cov[ego * stride + j] : 0.0;
    col[j] = network_effect_change(f.code, C, n, step.indeg, step.outdeg, 0, b.forward.data(),
                                   f.cov[ego], f.cov[j], w, f.p1, f.p2, ego, j, sign[j], f.table);
  }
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
  for (size_t j = 0; j < n; ++j) {
    b.live[j] = permitted ? static_cast<uint8_t>(test_bit(permitted, j)) : 1;
    b.sign[j] = row[j] ? -1.0 : 1.0;
  }
  b.live[step.ego] = 0;
  std::copy(b.live.begin(), b.live.end(), b.allowed.begin());
  b.allowed[step.ego] = 1;
  for (size_t j = 0; j < n; ++j) {
    b.counts_when_created[j] = b.live[j] & (row[j] == 0);
    b.counts_when_dissolved[j] = b.live[j] & (row[j] != 0);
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
    const uint8_t* __restrict counts = f.kind == creation    ? b.counts_when_created.data()
                                       : f.kind == endowment ? b.counts_when_dissolved.data()
                                                             : b.live.data();
    double* __restrict out = b.contrib.data() + q * static_cast<size_t>(n);
    for (int32_t j = 0; j < n; ++j) {
      const double v = counts[j] ? col[j] : 0.0;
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
  double largest = -1e30;
  for (int32_t j = 0; j < n; ++j)
    if (b.allowed[j] && b.util[j] > largest) largest = b.util[j];

  // Weights of the choice probabilities. Alternatives with equal utility
  // (most non-neighbours, and most neighbours) share one exponential: the
  // last two distinct utilities are remembered.
  double seen_util[2] = {std::nan(""), std::nan("")};
  double seen_weight[2] = {0.0, 0.0};
  int oldest = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double u = b.util[j];
    if (!b.allowed[j]) {
      b.weight[j] = 0.0;
    } else if (u == seen_util[0]) {
      b.weight[j] = seen_weight[0];
    } else if (u == seen_util[1]) {
      b.weight[j] = seen_weight[1];
    } else {
      b.weight[j] = std::exp(u - largest);
      seen_util[oldest] = u;
      seen_weight[oldest] = b.weight[j];
      oldest ^= 1;
    }
  }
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
  uint8_t* C = b.nets.data() + static_cast<size_t>(k) * n * n;
  int32_t* indeg = b.indeg.data() + static_cast<size_t>(k) * n;
  int32_t* outdeg = b.outdeg.data() + static_cast<size_t>(k) * n;
  uint8_t& tie = C[ego * n + alter];
  const int32_t delta = 1 - 2 * tie;
  tie = static_cast<uint8_t>(1 - tie);
  indeg[alter] += delta;
  outdeg[ego] += delta;
  if (shared.undirected[k]) {
    indeg[ego] += delta;
    outdeg[alter] += delta;
    uint8_t& reverse = C[alter * n + ego];
    reverse = static_cast<uint8_t>(1 - reverse);
  }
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

void simulate_multi_run(const MultiShared& shared, MultiRunBuffers& b, int32_t run,
                        const velto_saom_multi_output& out) {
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
  while (true) {
    const uint32_t step_word = static_cast<uint32_t>(steps);
    const PhiloxBlock block = philox4x32_10({step_word, run_word, 0u, 0u}, shared.key);
    t += -std::log(uniform_open01(block[0])) / event_rate;
    if (t > 1.0) break;
    const int32_t k = choose_network(rates, networks, uniform_open01(block[1]), rate_sum);
    const int32_t ego =
        shared.active[draw_index(uniform_open01(block[2]), shared.n_active)];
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
}

}  // namespace velto
