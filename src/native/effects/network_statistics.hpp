// Network-wide statistics of the actor-oriented network effects, per code:
// the value of the quantity whose change the effect measures, and the
// shared-partner table each statistic reads. velto_network_stats evaluates
// them. Internal to the engine.
#ifndef VELTO_EFFECTS_NETWORK_STATISTICS_HPP
#define VELTO_EFFECTS_NETWORK_STATISTICS_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "effects/effect_codes.hpp"

namespace velto {

enum class Table { none, two_paths, shared_out, shared_in, backward };

// The shared-partner table a statistic code reads, if any.
inline Table table_of(int32_t code) {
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

inline bool reads_weight_table(int32_t code) {
  return code == gw_forward_shared_partners ||
         (code >= gw_out_shared_partners && code <= gw_out_dyadwise_partners);
}

// The entries [i][j] of its table that a statistic reads.
enum Columns : unsigned { tied_columns = 1, reciprocal_columns = 2, all_columns = 4 };

inline unsigned columns_of(int32_t code) {
  switch (code) {
    case three_cycles: return reciprocal_columns;  // pairs with y_ji
    case gw_forward_dyadwise_partners: case gw_out_dyadwise_partners: return all_columns;
    default: return tied_columns;
  }
}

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

}  // namespace velto

#endif
