// ALAAM effects: neighbour lists, per-actor values, exposures and the change
// statistic and statistic of every effect (formulas in velto_native.h).
#include "alaam/effect_model.hpp"

#include <algorithm>

#include "core/tie_lists.hpp"

namespace velto {
namespace alaam {
namespace {

// Receiver and reciprocal effects read the in-lists and mutual lists, which stay empty for an
// undirected network, so check_model turns these codes away there.
bool directed_only(int32_t code) {
  return code == VELTO_ALAAM_SENDER || code == VELTO_ALAAM_RECEIVER ||
         code == VELTO_ALAAM_RECIPROCAL;
}

bool covariate_effect(int32_t code) {
  return code == VELTO_ALAAM_EGO_X || code == VELTO_ALAAM_ALTER_X || code == VELTO_ALAAM_EGO_ALTER_X;
}

// Whether the change statistic of the effect depends on the other outcomes.
bool dynamic_effect(int32_t code) {
  return code == VELTO_ALAAM_CONTAGION || code == VELTO_ALAAM_INDIRECT ||
         code == VELTO_ALAAM_CLOSED || code == VELTO_ALAAM_RECIPROCAL;
}

// Degree of the statistic as a polynomial in the outcomes: the statistic is
// sum_i y_i change_i / degree (each configuration counted once per adopter).
double statistic_degree(int32_t code) {
  // For a tie between two adopters each end has contagion change 1, so the sum is 2 and the
  // statistic 1. Three mutually tied adopters in an undirected network each have closed change 1,
  // giving 3 / 3 = 1.
  switch (code) {
    case VELTO_ALAAM_CONTAGION:
    case VELTO_ALAAM_INDIRECT:
    case VELTO_ALAAM_RECIPROCAL:
      return 2.0;
    case VELTO_ALAAM_CLOSED:
      return 3.0;
    default:
      return 1.0;
  }
}

// Lists from per-actor vectors, each sorted and without repeats.
Neighbours compress(std::vector<std::vector<int32_t>>& lists) {
  Neighbours result;
  // List i ends up between offsets start[i] and start[i + 1], the latter excluded: lists {2, 1, 2}
  // and {} give start 0, 2, 2 and actors 1, 2.
  result.start.assign(lists.size() + 1, 0);
  for (size_t i = 0; i < lists.size(); ++i) {
    // unique() drops only adjacent repeats, so the sort must come first. Repeats arise when an
    // undirected matrix holds a tie in both directions, as each entry is then pushed to both ends.
    std::sort(lists[i].begin(), lists[i].end());
    lists[i].erase(std::unique(lists[i].begin(), lists[i].end()), lists[i].end());
    result.start[i + 1] = result.start[i] + static_cast<int64_t>(lists[i].size());
  }
  result.actors.reserve(static_cast<size_t>(result.start.back()));
  for (auto& list : lists) {
    result.actors.insert(result.actors.end(), list.begin(), list.end());
    // Swapping with an empty vector frees each list as soon as it is copied, so the caller's lists
    // are empty afterwards.
    std::vector<int32_t>().swap(list);
  }
  return result;
}

}  // namespace

velto_status check_model(const velto_alaam_model* model) {
  if (!model || !model->effects) return VELTO_ERR_ARG;
  // A matrix takes precedence: when adj is set, tails and heads are not read and may be null.
  if (model->adj) {
    if (model->n < 1 || model->n > 65535) return VELTO_ERR_RANGE;
  } else {
    if (!model->tails || !model->heads) return VELTO_ERR_ARG;
    if (!ties_valid(model->tails, model->heads, model->n_ties, model->n)) return VELTO_ERR_RANGE;
  }
  if (model->n_effects < 1) return VELTO_ERR_RANGE;
  for (int k = 0; k < model->n_effects; ++k) {
    const int32_t code = model->effects[k];
    if (code < 0 || code >= VELTO_ALAAM_EFFECT_COUNT) return VELTO_ERR_UNSUPPORTED;
    if (directed_only(code) && !model->directed) return VELTO_ERR_UNSUPPORTED;
    if (covariate_effect(code) && !model->covariates) return VELTO_ERR_ARG;
  }
  return VELTO_OK;
}

// Needs a model that passed check_model, since nothing is checked again here. Neighbour lists are
// built first because the mutual lists, degrees and alter sums are read from them.
EffectNetwork::EffectNetwork(const velto_alaam_model& model)
    : n(model.n), k(model.n_effects), directed(model.directed != 0),
      codes(model.effects, model.effects + model.n_effects) {
  const size_t size = static_cast<size_t>(n);
  if (model.adj) {
    std::vector<std::vector<int32_t>> out_lists(size), in_lists(directed ? size : 0);
    for (int i = 0; i < n; ++i)
      for_each_tie(model.adj + i * size, n, [&](int j) {
        // A diagonal entry is dropped, otherwise an actor's exposure would include its own
        // outcome.
        if (j == i) return;
        out_lists[i].push_back(j);
        if (directed) in_lists[j].push_back(i);
        else out_lists[j].push_back(i);
      });
    out = compress(out_lists);
    if (directed) in = compress(in_lists);
  } else {
    out = adjacency_of_ties(model.tails, model.heads, model.n_ties, n, !directed);
    if (directed) in = adjacency_of_ties(model.heads, model.tails, model.n_ties, n, false);
  }
  if (directed) {
    std::vector<std::vector<int32_t>> mutual_lists(size);
    for (int i = 0; i < n; ++i)
      std::set_intersection(out.begin(i), out.end(i), in.begin(i), in.end(i),
                            std::back_inserter(mutual_lists[i]));
    mutual = compress(mutual_lists);
  }

  actor_values.assign(size * k, 0.0);
  for (int e = 0; e < k; ++e) {
    const int32_t code = codes[e];
    if (dynamic_effect(code)) {
      dynamic.push_back(e);
      // EffectState sizes its mark arrays by this flag; closed() would write into empty vectors
      // without it.
      if (code == VELTO_ALAAM_CLOSED) needs_marks = true;
      continue;
    }
    // Covariates hold one row of n values per effect position, including positions whose effect
    // uses none: with n = 100, effect 1 reads from offset 100 even if effect 0 is the density.
    const double* x = covariate_effect(code) ? model.covariates + static_cast<size_t>(e) * n : nullptr;
    for (int i = 0; i < n; ++i) {
      double value = 0.0;
      switch (code) {
        case VELTO_ALAAM_DENSITY: value = 1.0; break;
        case VELTO_ALAAM_EGO_X: value = x[i]; break;
        case VELTO_ALAAM_ALTER_X:
          for (const int32_t* j = out.begin(i); j != out.end(i); ++j) value += x[*j];
          break;
        case VELTO_ALAAM_EGO_ALTER_X:
          for (const int32_t* j = out.begin(i); j != out.end(i); ++j) value += x[*j];
          value *= x[i];
          break;
        case VELTO_ALAAM_ACTIVITY:
        case VELTO_ALAAM_SENDER: value = out.degree(i); break;
        case VELTO_ALAAM_RECEIVER: value = in.degree(i); break;
        default: break;
      }
      actor_values[static_cast<size_t>(i) * k + e] = value;
    }
  }
}

// Dynamic effects hold 0 in actor_values and so add nothing here; dynamic_logit supplies their
// part. The result depends on theta but not on outcomes, so it stays valid through a whole run of
// sweeps.
void EffectNetwork::actor_predictors(const double* theta, double* eta) const {
  for (int i = 0; i < n; ++i) {
    const double* v = actor_values.data() + static_cast<size_t>(i) * k;
    double sum = 0.0;
    for (int e = 0; e < k; ++e) sum += theta[e] * v[e];
    eta[i] = sum;
  }
}

// Keeps a reference, so the network must outlive the state. The zero-filled vectors already agree
// with each other: no adopters, no exposure.
EffectState::EffectState(const EffectNetwork& net)
    : net_(net),
      y_(static_cast<size_t>(net.n)),
      out_exposure_(static_cast<size_t>(net.n)),
      in_exposure_(net.directed ? static_cast<size_t>(net.n) : 0),
      mutual_exposure_(net.directed ? static_cast<size_t>(net.n) : 0),
      out_mark_(net.needs_marks ? static_cast<size_t>(net.n) : 0),
      in_mark_(net.needs_marks && net.directed ? static_cast<size_t>(net.n) : 0) {}

// Rebuilds the exposures by switching adopters on one at a time from an all-zero state. Since y_
// is cleared before y is read, y must not point into this state's own outcomes.
void EffectState::reset(const uint8_t* y) {
  std::fill(out_exposure_.begin(), out_exposure_.end(), 0);
  std::fill(in_exposure_.begin(), in_exposure_.end(), 0);
  std::fill(mutual_exposure_.begin(), mutual_exposure_.end(), 0);
  std::fill(y_.begin(), y_.end(), 0);
  for (int i = 0; i < net_.n; ++i)
    if (y[i]) set(i, 1);
}

void EffectState::set(int v, uint8_t value) {
  // Setting the same value twice must not shift the exposures twice. Pass only 0 or 1, as the step
  // below is +1 for any nonzero value.
  if (y_[v] == value) return;
  y_[v] = value;
  const int32_t d = value ? 1 : -1;
  if (!net_.directed) {
    for (const int32_t* j = net_.out.begin(v); j != net_.out.end(v); ++j) out_exposure_[*j] += d;
    return;
  }
  // v is an out-neighbour of its in-neighbours and an in-neighbour of its
  // out-neighbours.
  for (const int32_t* j = net_.in.begin(v); j != net_.in.end(v); ++j) out_exposure_[*j] += d;
  for (const int32_t* j = net_.out.begin(v); j != net_.out.end(v); ++j) in_exposure_[*j] += d;
  for (const int32_t* j = net_.mutual.begin(v); j != net_.mutual.end(v); ++j)
    mutual_exposure_[*j] += d;
}

// Two-paths from i to other adopters, through any middle actor: the
// exposures of i's neighbours, less i's own outcome where it is counted.
double EffectState::indirect(int i) const {
  const int32_t own = y_[i];
  int64_t total = 0;
  if (!net_.directed) {
    // If i has adopted, it is counted in the exposure of each of its neighbours. On the path 0-1-2
    // with all three adopting, actor 1 has exposure 2, so indirect(0) is 2 - 1 = 1.
    for (const int32_t* j = net_.out.begin(i); j != net_.out.end(i); ++j)
      total += out_exposure_[*j] - own;
    return static_cast<double>(total);
  }
  // i->j->k and k->j->i, k != i: a mutual j counts i among both exposures.
  for (const int32_t* j = net_.out.begin(i); j != net_.out.end(i); ++j) total += out_exposure_[*j];
  for (const int32_t* j = net_.in.begin(i); j != net_.in.end(i); ++j) total += in_exposure_[*j];
  // For two adopters joined only by mutual ties, the loops add 1 + 1 for i itself and the
  // correction of 2 brings the total back to 0.
  return static_cast<double>(total - 2 * static_cast<int64_t>(own) * net_.mutual.degree(i));
}

// Closed configurations of i with two adopting neighbours that are tied:
// undirected, ties among i's adopting neighbours; directed, transitive
// triads with i as source, middle or sink. Adopting neighbours are marked,
// then the out-lists of the adopting neighbours are scanned for marks.
double EffectState::closed(int i) {
  const Neighbours& out = net_.out;
  // Marks must be all zero on entry, and each call restores that before returning. The mark is the
  // outcome itself, so neighbours who have not adopted add 0 in the scans.
  for (const int32_t* j = out.begin(i); j != out.end(i); ++j) out_mark_[*j] = y_[*j];
  int64_t total = 0;
  if (!net_.directed) {
    for (const int32_t* j = out.begin(i); j != out.end(i); ++j) {
      if (!y_[*j]) continue;
      for (const int32_t* k = out.begin(*j); k != out.end(*j); ++k) total += out_mark_[*k];
    }
    for (const int32_t* j = out.begin(i); j != out.end(i); ++j) out_mark_[*j] = 0;
    // Each tie between two adopting neighbours is met from both of its ends, so the total is even
    // and halving is exact.
    return static_cast<double>(total / 2);
  }
  const Neighbours& in = net_.in;
  for (const int32_t* j = in.begin(i); j != in.end(i); ++j) in_mark_[*j] = y_[*j];
  // Source: i->j, j->k, i->k.
  for (const int32_t* j = out.begin(i); j != out.end(i); ++j) {
    if (!y_[*j]) continue;
    for (const int32_t* k = out.begin(*j); k != out.end(*j); ++k) total += out_mark_[*k];
  }
  // Middle (j->i, i->k, j->k) and sink (j->i, j->k, k->i).
  for (const int32_t* j = in.begin(i); j != in.end(i); ++j) {
    if (!y_[*j]) continue;
    // An out-mark on k makes i the middle of the triad, an in-mark makes it the sink. A mutual
    // partner k carries both marks and counts once for each role.
    for (const int32_t* k = out.begin(*j); k != out.end(*j); ++k)
      total += out_mark_[*k] + in_mark_[*k];
  }
  // Clearing only the marked neighbours keeps the cost tied to the degree of i rather than to n.
  for (const int32_t* j = out.begin(i); j != out.end(i); ++j) out_mark_[*j] = 0;
  for (const int32_t* j = in.begin(i); j != in.end(i); ++j) in_mark_[*j] = 0;
  return static_cast<double>(total);
}

double EffectState::change(int i, int e) {
  switch (net_.codes[e]) {
    case VELTO_ALAAM_CONTAGION:
      // In a directed network an adopting mutual partner counts twice, once for each tie.
      return net_.directed ? out_exposure_[i] + in_exposure_[i] : out_exposure_[i];
    case VELTO_ALAAM_RECIPROCAL: return mutual_exposure_[i];
    case VELTO_ALAAM_INDIRECT: return indirect(i);
    case VELTO_ALAAM_CLOSED: return closed(i);
    default: return net_.actor_values[static_cast<size_t>(i) * net_.k + e];
  }
}

double EffectState::dynamic_logit(int i, const double* theta) {
  double sum = 0.0;
  for (int e : net_.dynamic) sum += theta[e] * change(i, e);
  return sum;
}

void EffectState::statistics(double* stats) {
  for (int e = 0; e < net_.k; ++e) {
    double sum = 0.0;
    // The change values leave out y_i, so multiplying by the outcome reduces to summing over
    // adopters; with no adopters each statistic is 0.
    for (int i = 0; i < net_.n; ++i)
      if (y_[i]) sum += change(i, e);
    stats[e] = sum / statistic_degree(net_.codes[e]);
  }
}

}  // namespace alaam
}  // namespace velto
