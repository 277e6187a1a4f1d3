// Descriptive statistics of the actor-oriented network effects: for each
// effect code, the network-wide value of the quantity whose change the
// effect measures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "effects/effect_codes.hpp"
#include "statistics/shared_partners.hpp"
#include "velto_native.h"

namespace velto {
namespace {

constexpr int max_actors = 8192;

enum class Table { none, two_paths, shared_out, shared_in, backward };

// The shared-partner table a statistic code reads, if any.
Table table_of(int32_t code) {
  switch (code) {
    case transitive_triplets: case three_cycles: case transitive_ties:
    case transitive_reciprocated_triplets: case triangles: case gw_forward_shared_partners:
    case gw_forward_dyadwise_partners:
      return Table::two_paths;
    case gw_out_shared_partners: case gw_out_dyadwise_partners: return Table::shared_out;
    case gw_in_shared_partners: return Table::shared_in;
    case gw_backward_shared_partners: return Table::backward;
    default: return Table::none;
  }
}

bool reads_weight_table(int32_t code) {
  return code == gw_forward_shared_partners ||
         (code >= gw_out_shared_partners && code <= gw_out_dyadwise_partners);
}

// The entries [i][j] of its table that a statistic reads.
enum Columns : unsigned { tied_columns = 1, reciprocal_columns = 2, all_columns = 4 };

unsigned columns_of(int32_t code) {
  switch (code) {
    case three_cycles: return reciprocal_columns;  // pairs with y_ji
    case gw_forward_dyadwise_partners: case gw_out_dyadwise_partners: return all_columns;
    default: return tied_columns;
  }
}

// The four shared-partner tables, TP = sum_m y_im y_mj, OSP = sum_m y_im y_jm,
// ISP = sum_m y_mi y_mj and BTP = sum_m y_jm y_mi, produced one row i at a
// time and only at the entries the statistics read: each needed entry is
// counted once per call, and only n counts per table are held.
class SharedPartnerRows {
 public:
  SharedPartnerRows(const uint8_t* adj, int n, const int32_t* codes, int k) {
    for (int e = 0; e < k; ++e) {
      const Table t = table_of(codes[e]);
      if (t != Table::none) columns_[static_cast<int>(t)] |= columns_of(codes[e]);
    }
    if (!any()) return;
    ties_.emplace(adj, n);
    for (int t = 1; t < 5; ++t)
      if (columns_[t]) rows_[t].resize(static_cast<size_t>(n));
    nonzero_.reserve(ties_->out.bits.words());
    mask_.resize(ties_->out.bits.words());
  }

  bool any() const { return columns_[1] || columns_[2] || columns_[3] || columns_[4]; }

  // Counts row i of every needed table.
  void count_row(int i) {
    const CountedBitRows& out = ties_->out;
    const CountedBitRows& in = ties_->in;
    count(Table::two_paths, out, in, out, i);
    count(Table::shared_out, out, out, in, i);
    count(Table::shared_in, in, in, out, i);
    count(Table::backward, in, out, in, i);
  }

  // Row i of table t as counted by the last count_row(i).
  const int32_t* row(Table t) const { return rows_[static_cast<int>(t)].data(); }

 private:
  void count(Table t, const CountedBitRows& a, const CountedBitRows& b,
             const CountedBitRows& b_transposed, int i) {
    const int slot = static_cast<int>(t);
    if (!columns_[slot]) return;
    intersection_row(a, b, b_transposed, i, requested_columns(columns_[slot], i), nonzero_,
                     rows_[slot].data());
  }

  // The columns j of row i that the statistics of a table read: ties i->j,
  // ties j->i, both, or all (null).
  const uint64_t* requested_columns(unsigned columns, int i) {
    if (columns & all_columns) return nullptr;
    const uint64_t* tied = ties_->out.bits.row(i);
    const uint64_t* reciprocal = ties_->in.bits.row(i);
    if (columns == tied_columns) return tied;
    if (columns == reciprocal_columns) return reciprocal;
    for (size_t w = 0; w < mask_.size(); ++w) mask_[w] = tied[w] | reciprocal[w];
    return mask_.data();
  }

  unsigned columns_[5] = {0, 0, 0, 0, 0};
  std::optional<TieRows> ties_;
  std::vector<int32_t> rows_[5];
  std::vector<uint32_t> nonzero_;
  std::vector<uint64_t> mask_;
};

// Everything one statistic may read besides the network and the tables.
struct StatisticInputs {
  int32_t code = 0;
  double a = 0.0, b = 0.0;              // the two parameters
  const double* values = nullptr;       // actor values, null = all 0
  const uint8_t* skip = nullptr;        // skipped actors, null = nobody
  const double* weights = nullptr;      // weight table W[0..n]
  const int32_t* extra_out = nullptr;   // e_i, null = all 0
  const int32_t* extra_in = nullptr;    // f_i, null = all 0
  int undirected = 0;

  double value(int i) const { return values ? values[i] : 0.0; }
  bool skipped(int i) const { return skip && skip[i]; }
};

class NetworkStatistics {
 public:
  NetworkStatistics(const uint8_t* adj, int n)
      : adj_(adj), n_(n), od_(n, 0.0), id_(n, 0.0), reciprocated_(n, 0.0) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (!tie(i, j)) continue;
        od_[i] += 1.0;
        id_[j] += 1.0;
        if (tie(j, i)) reciprocated_[i] += 1.0;
      }
  }

  // A statistic that reads no shared-partner table.
  double compute(const StatisticInputs& in) const {
    switch (in.code) {
      case outdegree:
        return sum_actors([&](int i) { return od_[i]; }) * (in.undirected ? 0.5 : 1.0);
      case reciprocity:
        return sum_ties([&](int i, int j) { return tie(j, i) ? 1.0 : 0.0; });
      case indegree_popularity: return sum_actors([&](int j) { return id_[j] * id_[j]; });
      case indegree_popularity_sqrt:
        return sum_actors([&](int j) { return std::pow(id_[j], 1.5); });
      case outdegree_popularity:
        return sum_actors([&](int i) { return id_[i] * extended(od_[i], in.extra_out, i, in.a); });
      case outdegree_popularity_sqrt:
        return sum_actors([&](int i) {
          if (in.a >= 1.0) return id_[i] * std::sqrt(od_[i]);
          return id_[i] * extended(od_[i], in.extra_out, i, in.a);
        });
      case covariate_ego:
        return sum_actors([&](int i) { return in.skipped(i) ? 0.0 : in.value(i) * od_[i]; });
      case covariate_alter:
        return sum_actors([&](int j) { return in.skipped(j) ? 0.0 : in.value(j) * id_[j]; });
      case covariate_similarity:
        return sum_kept_ties(in, [&](int i, int j) {
          return 1.0 - std::fabs(in.value(i) - in.value(j)) * in.a - in.b;
        });
      case covariate_same:
        return sum_kept_ties(in, [&](int i, int j) {
          return std::fabs(in.value(i) - in.value(j)) < 1e-9 ? 1.0 : 0.0;
        });
      case indegree_activity:
        return sum_actors([&](int i) { return od_[i] * extended(id_[i], in.extra_in, i, in.a); });
      case indegree_activity_sqrt:
        return sum_actors([&](int i) {
          return od_[i] * std::sqrt(extended(id_[i], in.extra_in, i, in.a));
        });
      case outdegree_activity: return sum_actors([&](int i) { return od_[i] * od_[i]; });
      case outdegree_activity_sqrt: return sum_actors([&](int i) { return std::pow(od_[i], 1.5); });
      case outdegree_truncated: return sum_actors([&](int i) { return std::fmin(od_[i], in.a); });
      case reciprocated_degree_activity:
        return sum_actors([&](int i) { return od_[i] * reciprocated_[i]; });
      case covariate_higher:
        return sum_ties([&](int i, int j) {
          if (in.skipped(i) || in.skipped(j)) return 0.5;
          const double d = in.value(i) - in.value(j);
          if (d > 1e-9) return 1.0;
          return std::fabs(d) <= 1e-9 ? 0.5 : 0.0;
        });
      case covariate_ego_x_alter:
        return sum_kept_ties(in, [&](int i, int j) { return in.value(i) * in.value(j); });
      case covariate_sum:
        return sum_kept_ties(in, [&](int i, int j) { return in.value(i) + in.value(j); });
      case covariate_alter_at_least:
        return sum_ties([&](int, int j) {
          return !in.skipped(j) && in.value(j) >= in.a - 1e-12 ? 1.0 : 0.0;
        });
      default: return 0.0;  // dyadic_covariate, interaction and unknown codes
    }
  }

  // Adds row i's terms of a shared-partner statistic to `sum`, one term at a
  // time in column order, so that row after row the sum is accumulated in
  // the same order as over the whole table. `count` is row i of its table.
  void add_row(const StatisticInputs& in, int i, const int32_t* count, double& sum) const {
    const uint8_t* ties = adj_ + static_cast<size_t>(i) * n_;
    const double* w = in.weights;
    switch (in.code) {
      case transitive_triplets: case triangles:
        for (int j = 0; j < n_; ++j) if (ties[j]) sum += count[j];
        break;
      case three_cycles:
        for (int j = 0; j < n_; ++j) if (tie(j, i)) sum += count[j];
        break;
      case transitive_ties:
        for (int j = 0; j < n_; ++j) if (ties[j] && count[j] > 0) sum += 1.0;
        break;
      case transitive_reciprocated_triplets:
        for (int j = 0; j < n_; ++j) if (ties[j] && tie(j, i)) sum += count[j];
        break;
      case gw_forward_shared_partners: case gw_out_shared_partners: case gw_in_shared_partners:
      case gw_backward_shared_partners:
        for (int j = 0; j < n_; ++j) if (ties[j]) sum += w[count[j]];
        break;
      default:  // gw_forward_dyadwise_partners, gw_out_dyadwise_partners: all pairs i != j
        for (int j = 0; j < n_; ++j) if (j != i) sum += w[count[j]];
        break;
    }
  }

 private:
  bool tie(int i, int j) const { return adj_[static_cast<size_t>(i) * n_ + j] != 0; }

  // A degree with its extra term: the degree alone when a >= 1, the extra
  // term alone when a = 0, their sum otherwise (absent extra terms are 0).
  static double extended(double degree, const int32_t* extra, int i, double a) {
    const double e = extra ? extra[i] : 0.0;
    if (a >= 1.0) return degree;
    if (a == 0.0) return e;
    return degree + e;
  }

  template <typename Value>
  double sum_actors(Value value) const {
    double sum = 0.0;
    for (int i = 0; i < n_; ++i) sum += value(i);
    return sum;
  }
  // Over the ties, i outer and j inner.
  template <typename Value>
  double sum_ties(Value value) const {
    double sum = 0.0;
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j)
        if (tie(i, j)) sum += value(i, j);
    return sum;
  }
  // Over the ties with neither end skipped.
  template <typename Value>
  double sum_kept_ties(const StatisticInputs& in, Value value) const {
    return sum_ties([&](int i, int j) {
      return in.skipped(i) || in.skipped(j) ? 0.0 : value(i, j);
    });
  }

  const uint8_t* adj_;
  int n_;
  std::vector<double> od_, id_, reciprocated_;
};

}  // namespace
}  // namespace velto

velto_status velto_network_stats(const uint8_t* adj, int n_actors, int n_effects,
                                 const int32_t* effect_code, const double* effect_param,
                                 const double* effect_param2, const double* effect_cov,
                                 const uint8_t* stat_skip, const int32_t* effect_on_behavior,
                                 const double* stat_actor_values, const int32_t* stat_int_a,
                                 const int32_t* stat_int_b, const double* effect_table,
                                 int undirected, double* out) {
  using namespace velto;
  if (!adj || !effect_code || !out || n_actors < 1 || n_actors > max_actors || n_effects < 1)
    return VELTO_ERR_ARG;
  const int n = n_actors;
  const size_t row = static_cast<size_t>(n);
  // The weight table is required by the codes that read it.
  for (int e = 0; e < n_effects; ++e)
    if (!effect_table && reads_weight_table(effect_code[e])) return VELTO_ERR_ARG;

  std::vector<StatisticInputs> inputs(static_cast<size_t>(n_effects));
  for (int e = 0; e < n_effects; ++e) {
    StatisticInputs& in = inputs[e];
    in.code = effect_code[e];
    in.a = effect_param ? effect_param[e] : 0.0;
    in.b = effect_param2 ? effect_param2[e] : 0.0;
    const bool on_behavior = effect_on_behavior && effect_on_behavior[e] != 0;
    in.values = on_behavior ? stat_actor_values : (effect_cov ? effect_cov + e * row : nullptr);
    in.skip = stat_skip ? stat_skip + e * row : nullptr;
    in.weights = effect_table ? effect_table + e * (row + 1) : nullptr;
    in.extra_out = stat_int_a;
    in.extra_in = stat_int_b;
    in.undirected = undirected;
  }

  const NetworkStatistics statistics(adj, n);
  for (int e = 0; e < n_effects; ++e)
    out[e] = table_of(inputs[e].code) == Table::none ? statistics.compute(inputs[e]) : 0.0;

  SharedPartnerRows partners(adj, n, effect_code, n_effects);
  if (partners.any()) {
    for (int i = 0; i < n; ++i) {
      partners.count_row(i);
      for (int e = 0; e < n_effects; ++e) {
        const Table t = table_of(inputs[e].code);
        if (t != Table::none) statistics.add_row(inputs[e], i, partners.row(t), out[e]);
      }
    }
    for (int e = 0; e < n_effects; ++e) {
      if (inputs[e].code == three_cycles) out[e] /= 3.0;
      if (inputs[e].code == triangles) out[e] /= 6.0;
    }
  }
  return VELTO_OK;
}
