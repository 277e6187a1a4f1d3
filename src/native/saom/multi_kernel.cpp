// Ministeps of the multi-network actor-oriented simulation: one run of I
// co-evolving networks, with the cross-network effects 33 to 37.
#include "saom/multi_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  contrib.resize(n * effects);
  expected.resize(effects);
  two_paths.resize(n);
  counts.resize(static_cast<size_t>(shared.max_count_tables) * n);
  neighbours.resize(n);
  gumbel_words.resize(n);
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

// counts[m] = sum over the listed h of Y[h][m]: with the list of ego's
// out-neighbours in X, the two-paths ego -X-> h -Y-> m.
void two_path_counts(const uint8_t* Y, int32_t n, const int32_t* list, int32_t listed,
                     int32_t* counts) {
  std::fill(counts, counts + n, 0);
  for (int32_t q = 0; q < listed; ++q) {
    const uint8_t* row = Y + static_cast<size_t>(list[q]) * n;
    for (int32_t m = 0; m < n; ++m) counts[m] += row[m];
  }
}

// counts[j] = #m: O[ego][m] O[j][m], from the list of ego's out-neighbours in O.
void shared_out_counts(const uint8_t* O, int32_t n, const int32_t* list, int32_t listed,
                       int32_t* counts) {
  for (int32_t j = 0; j < n; ++j) {
    const uint8_t* row = O + static_cast<size_t>(j) * n;
    int32_t c = 0;
    for (int32_t q = 0; q < listed; ++q) c += row[list[q]];
    counts[j] = c;
  }
}

// Fills the per-ego tables that the effects of the ministep's network read.
void prepare_ego_tables(const MultiShared& shared, MultiRunBuffers& b, const Ministep& step) {
  const int32_t n = step.n;
  int32_t* list = b.neighbours.data();
  if (shared.needs_two_paths[step.network]) {
    const int32_t listed = out_neighbours(step.C, n, step.ego, list);
    two_path_counts(step.C, n, list, listed, b.two_paths.data());
  }
  for (const MultiEffect& f : shared.effects_of[step.network]) {
    if (f.count_slot < 0) continue;
    const uint8_t* O = matrix(step.nets, n, f.other_net);
    int32_t* counts = b.counts.data() + static_cast<size_t>(f.count_slot) * n;
    const int32_t listed = out_neighbours(O, n, step.ego, list);
    if (f.code == cross_shared_out)
      shared_out_counts(O, n, list, listed, counts);
    else
      two_path_counts(step.C, n, list, listed, counts);
  }
}

// Change contribution of a cross-network effect for the toggle ego -> j.
double cross_effect_change(const MultiEffect& f, const MultiRunBuffers& b, const Ministep& step,
                           int32_t j, double s) {
  const int32_t n = step.n;
  const uint8_t* O = matrix(step.nets, n, f.other_net);
  const size_t ij = static_cast<size_t>(step.ego) * n + j;
  const size_t ji = static_cast<size_t>(j) * n + step.ego;
  switch (f.code) {
    case cross_same_tie: return s * O[ij];
    case cross_reverse_tie: return s * O[ji];
    case cross_mutual_tie: return s * (O[ij] & O[ji]);
    case cross_shared_out: {
      const double c = b.counts[static_cast<size_t>(f.count_slot) * n + j];
      return s * (f.p1 >= 2.0 ? std::sqrt(c) : c);
    }
    case cross_mixed_two_paths: return s * b.counts[static_cast<size_t>(f.count_slot) * n + j];
    default: return 0.0;
  }
}

// Change statistics of the toggle ego -> j for the effects of the network,
// stored in `row`; returns the alternative's utility.
double evaluate_alternative(const MultiShared& shared, const MultiRunBuffers& b,
                            const Ministep& step, int32_t j, double* row) {
  const int32_t n = step.n;
  const int32_t ego = step.ego;
  const bool tie = step.C[static_cast<size_t>(ego) * n + j] != 0;
  const double s = tie ? -1.0 : 1.0;
  const std::vector<MultiEffect>& effects = shared.effects_of[step.network];
  double utility = 0.0;
  for (size_t q = 0; q < effects.size(); ++q) {
    const MultiEffect& f = effects[q];
    double v;
    if (f.code <= interaction) {
      const double w = f.dyadic ? shared.dyad_cov[static_cast<size_t>(ego) * n + j] : 0.0;
      v = network_effect_change(f.code, step.C, n, step.indeg, step.outdeg, 0, b.two_paths.data(),
                                f.cov[ego], f.cov[j], w, f.p1, f.p2, ego, j, s, f.table);
    } else {
      v = cross_effect_change(f, b, step, j, s);
    }
    v = apply_effect_kind(f.kind, tie, v);
    row[q] = v;
    utility += v * step.theta[f.index];
  }
  return utility;
}

bool is_permitted(const MultiShared& shared, const Ministep& step, int32_t j) {
  if (shared.permitted.empty()) return true;
  const size_t n = static_cast<size_t>(step.n);
  return shared.permitted[(static_cast<size_t>(step.network) * n + step.ego) * n + j] != 0;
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

  for (int32_t j = 0; j < n; ++j)
    b.gumbel_words[j] = philox4x32_10({step_count, run, 1u, static_cast<uint32_t>(j)}, shared.key)[0];

  double largest = -1e30;
  double best_value = -1e30;
  int32_t best = ego;
  for (int32_t j = 0; j < n; ++j) {
    double* row = b.contrib.data() + static_cast<size_t>(j) * width;
    if (j == ego) {
      std::fill(row, row + width, 0.0);
      b.util[j] = 0.0;
    } else if (!is_permitted(shared, step, j)) {
      b.allowed[j] = 0;
      continue;
    } else {
      b.util[j] = evaluate_alternative(shared, b, step, j, row);
    }
    b.allowed[j] = 1;
    if (b.util[j] > largest) largest = b.util[j];
    const double u = uniform_open01(b.gumbel_words[j]);
    const double value = b.util[j] - std::log(-std::log(u));
    if (value > best_value || (value == best_value && j < best)) {
      best_value = value;
      best = j;
    }
  }

  double total = 0.0;
  std::fill(b.expected.begin(), b.expected.begin() + width, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    if (!b.allowed[j]) continue;
    const double weight = std::exp(b.util[j] - largest);
    total += weight;
    if (j == ego) continue;  // its statistics are all 0
    const double* row = b.contrib.data() + static_cast<size_t>(j) * width;
    for (size_t q = 0; q < width; ++q) b.expected[q] += weight * row[q];
  }
  const double* chosen = b.contrib.data() + static_cast<size_t>(best) * width;
  for (size_t q = 0; q < width; ++q)
    b.scores[effects[q].index] += chosen[q] - b.expected[q] / total;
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
  const uint32_t run_word = static_cast<uint32_t>(run);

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
