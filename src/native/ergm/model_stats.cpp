// Statistics and pseudo-likelihood rows of general ERGM models, both from
// the terms' change statistics: a statistic is its value on the empty
// network plus the changes of adding the ties one by one, and a row holds
// the changes of adding one dyad's tie to the rest of the network.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/worker_region.hpp"
#include "ergm/distinct_rows.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/model_network.hpp"
#include "ergm/model_network_input.hpp"
#include "ergm/model_terms.hpp"
#include "velto_model.h"

namespace velto {
namespace {

// Number of dyads, and so of rows: 4 nodes give 12 directed, 6 undirected. The cast comes before
// the product because 65535 * 65534, at the largest size ModelTerms::check admits, is above the
// 32-bit int range.
int64_t dyad_rows(int n, bool directed) {
  const int64_t pairs = static_cast<int64_t>(n) * (n - 1);
  return directed ? pairs : pairs / 2;
}

// The model's network loaded for reading (no toggles of the tie list).
struct LoadedModel {
  // Members are initialised in the order they are declared, not the order listed here, so space
  // must stay declared above net, which is built from it.
  LoadedModel(const velto_model& model, const uint8_t* adj)
      : terms(model),
        space(model.n_nodes, model.directed != 0, nullptr),
        net(space),
        lists(model.n_nodes) {
    const std::vector<uint8_t> bytes = canonical_network(adj, model.n_nodes, model.directed != 0);
    net.load(bytes.data(), nullptr);
  }
  ModelTerms terms;
  DyadSpace space;
  ModelNetwork net;
  ToggleLists lists;
};

// Calls row(i, j, delta) with the change statistics of adding each dyad's
// tie (i -> j; undirected i < j), in row-major order; stops early, between
// two rows i, when the host asks.
template <typename Row>
void for_each_dyad_change(LoadedModel& m, WorkerRegion& region, Row row) {
  const int n = m.net.n();
  std::vector<double> delta(static_cast<size_t>(m.terms.n_terms()));
  // One unit of the region is one node i; unit_done() sits in the loop header so that it runs
  // after each completed i, and not when a stop returns early.
  for (int i = 0; i < n; ++i, region.unit_done()) {
    if (region.stop_requested()) return;
    // Undirected walks take the upper triangle only: 3 nodes give (0,1), (0,2), (1,2), and the
    // last i gives no row. This must visit as many dyads as dyad_rows counts.
    for (int j = m.net.directed() ? 0 : i + 1; j < n; ++j) {
      if (j == i) continue;
      const bool tie = m.net.has_tie(i, j);
      // The network is never toggled here, so every row is measured against the same observed
      // network. A present tie can only be removed, hence the sign -1.
      m.terms.change(m.net, i, j, tie ? -1 : 1, m.lists, delta.data());
      // For a tied dyad delta holds the change of removing the tie; the row needs that of adding
      // it, the negative: a removal change of -3 stands for an addition change of 3.
      addition_row(delta.data(), delta.size(), tie);
      row(i, j, tie, delta.data());
    }
  }
}

// Must pass before a caller reads the model's sizes: it rules out a null model and, through
// ModelTerms::check, a node count outside 1 to 65535.
velto_status check_inputs(const velto_model* model, const uint8_t* adj) {
  if (!model || !adj) return VELTO_ERR_ARG;
  return ModelTerms::check(*model);
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_model_stats(const velto_model* model, const uint8_t* adj, double* out) {
  return velto_model_stats_polled(model, adj, out, nullptr);
}

extern "C" velto_status velto_model_stats_polled(const velto_model* model, const uint8_t* adj,
                                                 double* out, const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status status = check_inputs(model, adj);
  if (status != VELTO_OK) return status;
  if (!out) return VELTO_ERR_ARG;
  try {
    const int n = model->n_nodes;
    const bool directed = model->directed != 0;
    const std::vector<uint8_t> bytes = canonical_network(adj, n, directed);
    const std::vector<uint8_t> empty(bytes.size(), 0);
    // Starts without ties; the loop below adds those of bytes, so m.net holds just the ties
    // counted so far.
    LoadedModel m(*model, empty.data());
    const size_t k_terms = static_cast<size_t>(m.terms.n_terms());
    std::vector<double> stats(k_terms), delta(k_terms);
    m.terms.empty_stats(stats.data());
    WorkerRegion region(hook, n);
    for (int i = 0; i < n; ++i, region.unit_done()) {
      if (region.stop_requested()) return region.finish();
      // The undirected network is mirrored in bytes, so reading j < i alone meets each tie once; a
      // full row would add it twice.
      for (int j = 0; j < (directed ? n : i); ++j) {
        if (j == i || !bytes[static_cast<size_t>(i) * n + j]) continue;
        // The change must be taken before the toggle, against the ties already added. For an
        // undirected triangle on nodes 0, 1, 2 the ties come as (1,0), (2,0), (2,1), with triangle
        // changes 0, 0 and 1, which sum to 1.
        m.terms.change(m.net, i, j, 1, m.lists, delta.data());
        m.net.toggle(i, j, false, -1);
        for (size_t k = 0; k < k_terms; ++k) stats[k] += delta[k];
      }
    }
    // Written only after the whole walk, so a stop or a failed allocation leaves the caller's out
    // untouched.
    std::copy(stats.begin(), stats.end(), out);
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
  return VELTO_OK;
}

extern "C" velto_status velto_model_change_rows(const velto_model* model, const uint8_t* adj,
                                                int64_t rows, double* X, uint8_t* y) {
  return velto_model_change_rows_polled(model, adj, rows, X, y, nullptr);
}

extern "C" velto_status velto_model_change_rows_polled(const velto_model* model, const uint8_t* adj,
                                                       int64_t rows, double* X, uint8_t* y,
                                                       const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status status = check_inputs(model, adj);
  if (status != VELTO_OK) return status;
  if (!X || !y) return VELTO_ERR_ARG;
  // The walk writes one row per dyad without checking a bound, so the caller's row count has to
  // match exactly before X and y are touched.
  if (rows != dyad_rows(model->n_nodes, model->directed != 0)) return VELTO_ERR_RANGE;
  try {
    LoadedModel m(*model, adj);
    const size_t k_terms = static_cast<size_t>(model->n_terms);
    size_t r = 0;
    WorkerRegion region(hook, model->n_nodes);
    for_each_dyad_change(m, region, [&](int, int, bool tie, const double* delta) {
      // X is row-major with k_terms values per row: with 3 terms, row 2 starts at X[6]. The
      // counter r moves on in the next statement, so X and y stay in step.
      std::memcpy(X + r * k_terms, delta, k_terms * sizeof(double));
      y[r++] = tie ? 1 : 0;
    });
    return region.finish();
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}

extern "C" velto_status velto_model_unique_rows(const velto_model* model, const uint8_t* adj,
                                                int64_t rows, double* X, uint8_t* y, double* weight,
                                                int64_t* n_unique) {
  return velto_model_unique_rows_polled(model, adj, rows, X, y, weight, n_unique, nullptr);
}

extern "C" velto_status velto_model_unique_rows_polled(const velto_model* model, const uint8_t* adj,
                                                       int64_t rows, double* X, uint8_t* y,
                                                       double* weight, int64_t* n_unique,
                                                       const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status status = check_inputs(model, adj);
  if (status != VELTO_OK) return status;
  if (!X || !y || !weight || !n_unique) return VELTO_ERR_ARG;
  if (rows != dyad_rows(model->n_nodes, model->directed != 0)) return VELTO_ERR_RANGE;
  try {
    LoadedModel m(*model, adj);
    DistinctRows distinct(model->n_terms);
    WorkerRegion region(hook, model->n_nodes);
    for_each_dyad_change(m, region, [&](int, int, bool tie, const double* delta) { distinct.add(delta, tie); });
    // Reached after a stop as well, when the distinct rows cover only the dyads walked so far; the
    // status returned comes from region.finish().
    std::copy(distinct.X().begin(), distinct.X().end(), X);
    std::copy(distinct.y().begin(), distinct.y().end(), y);
    std::copy(distinct.weight().begin(), distinct.weight().end(), weight);
    *n_unique = distinct.count();
    return region.finish();
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}
