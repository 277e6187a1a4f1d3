// Descriptive statistics of the actor-oriented network effects: for each
// effect code, the network-wide value of the quantity whose change the
// effect measures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "saom/effects.hpp"
#include "statistics/shared_partners.hpp"
#include "velto_native.h"

namespace velto {
namespace {

constexpr int max_actors = 8192;

// Which shared-partner tables the requested codes read.
struct TableNeeds {
  bool two_paths = false, shared_out = false, shared_in = false, backward = false;

  bool any() const { return two_paths || shared_out || shared_in || backward; }
};

TableNeeds tables_needed(const int32_t* codes, int k) {
  TableNeeds needs;
  for (int e = 0; e < k; ++e) {
    switch (codes[e]) {
      case transitive_triplets: case three_cycles: case transitive_ties:
      case transitive_reciprocated_triplets: case triangles: case gw_forward_shared_partners:
      case gw_forward_dyadwise_partners:
        needs.two_paths = true; break;
      case gw_out_shared_partners: case gw_out_dyadwise_partners: needs.shared_out = true; break;
      case gw_in_shared_partners: needs.shared_in = true; break;
      case gw_backward_shared_partners: needs.backward = true; break;
      default: break;
    }
  }
  return needs;
}

bool reads_weight_table(int32_t code) {
  return code == gw_forward_shared_partners ||
         (code >= gw_out_shared_partners && code <= gw_out_dyadwise_partners);
}

// The four shared-partner tables, each n*n counts [i*n + j], built only when
// asked for: TP = sum_m y_im y_mj, OSP = sum_m y_im y_jm, ISP = sum_m y_mi y_mj,
// BTP = sum_m y_jm y_mi.
struct SharedPartnerTables {
  std::vector<int32_t> two_paths, shared_out, shared_in, backward;

  SharedPartnerTables(const uint8_t* adj, int n, TableNeeds needs) {
    if (!needs.any()) return;
    BitMatrix out_rows, in_rows;
    pack_out_and_in_rows(adj, n, out_rows, in_rows);
    const size_t cells = static_cast<size_t>(n) * n;
    auto build = [&](std::vector<int32_t>& table, const BitMatrix& a, const BitMatrix& b,
                     const BitMatrix& b_transposed) {
      table.resize(cells);
      intersection_table(a, b, b_transposed, table.data());
    };
    if (needs.two_paths) build(two_paths, out_rows, in_rows, out_rows);
    if (needs.shared_out) build(shared_out, out_rows, out_rows, in_rows);
    if (needs.shared_in) build(shared_in, in_rows, in_rows, out_rows);
    if (needs.backward) build(backward, in_rows, out_rows, in_rows);
  }
};

// Everything one statistic may read besides the network and the tables.
struct StatisticInputs {
  double a = 0.0, b = 0.0;         // the two parameters
  const double* values = nullptr;  // actor values, null = all 0
  const uint8_t* skip = nullptr;   // skipped actors, null = nobody
  const double* weights = nullptr; // weight table W[0..n]
  const int32_t* extra_out = nullptr;  // e_i, null = all 0
  const int32_t* extra_in = nullptr;   // f_i, null = all 0
  int undirected = 0;

  double value(int i) const { return values ? values[i] : 0.0; }
  bool skipped(int i) const { return skip && skip[i]; }
};

class NetworkStatistics {
 public:
  NetworkStatistics(const uint8_t* adj, int n, const SharedPartnerTables& tables)
      : adj_(adj), n_(n), tables_(tables), od_(n, 0.0), id_(n, 0.0), reciprocated_(n, 0.0) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (!tie(i, j)) continue;
        od_[i] += 1.0;
        id_[j] += 1.0;
        if (tie(j, i)) reciprocated_[i] += 1.0;
      }
  }

  double compute(int32_t code, const StatisticInputs& in) const {
    const std::vector<int32_t>& tp = tables_.two_paths;
    switch (code) {
      case outdegree: return sum_actors([&](int i) { return od_[i]; }) * (in.undirected ? 0.5 : 1.0);
      case reciprocity: return sum_ties([&](int i, int j) { return tie(j, i) ? 1.0 : 0.0; });
      case transitive_triplets: return sum_ties([&](int i, int j) { return cell(tp, i, j); });
      case three_cycles:
        return sum_pairs([&](int i, int j) { return tie(j, i) ? cell(tp, i, j) : 0.0; }) / 3.0;
      case indegree_popularity: return sum_actors([&](int j) { return id_[j] * id_[j]; });
      case transitive_ties: return sum_ties([&](int i, int j) { return cell(tp, i, j) > 0 ? 1.0 : 0.0; });
      case transitive_reciprocated_triplets:
        return sum_ties([&](int i, int j) { return tie(j, i) ? cell(tp, i, j) : 0.0; });
      case indegree_popularity_sqrt: return sum_actors([&](int j) { return std::pow(id_[j], 1.5); });
      case outdegree_popularity:
        return sum_actors([&](int i) { return id_[i] * extended(od_[i], in.extra_out, i, in.a); });
      case outdegree_popularity_sqrt:
        return sum_actors([&](int i) {
          return id_[i] * (in.a >= 1.0 ? std::sqrt(od_[i]) : extended(od_[i], in.extra_out, i, in.a));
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
        return sum_actors([&](int i) { return od_[i] * std::sqrt(extended(id_[i], in.extra_in, i, in.a)); });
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
      case triangles: return sum_ties([&](int i, int j) { return cell(tp, i, j); }) / 6.0;
      case gw_forward_shared_partners: return weighted_ties(tp, in.weights);
      case covariate_sum:
        return sum_kept_ties(in, [&](int i, int j) { return in.value(i) + in.value(j); });
      case gw_out_shared_partners: return weighted_ties(tables_.shared_out, in.weights);
      case gw_in_shared_partners: return weighted_ties(tables_.shared_in, in.weights);
      case gw_backward_shared_partners: return weighted_ties(tables_.backward, in.weights);
      case gw_forward_dyadwise_partners: return weighted_pairs(tp, in.weights);
      case gw_out_dyadwise_partners: return weighted_pairs(tables_.shared_out, in.weights);
      case covariate_alter_at_least:
        return sum_ties([&](int, int j) {
          return !in.skipped(j) && in.value(j) >= in.a - 1e-12 ? 1.0 : 0.0;
        });
      default: return 0.0;  // dyadic_covariate, interaction and unknown codes
    }
  }

 private:
  bool tie(int i, int j) const { return adj_[static_cast<size_t>(i) * n_ + j] != 0; }
  double cell(const std::vector<int32_t>& table, int i, int j) const {
    return table[static_cast<size_t>(i) * n_ + j];
  }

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
  // Over all ordered pairs, i outer and j inner.
  template <typename Value>
  double sum_pairs(Value value) const {
    double sum = 0.0;
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j) sum += value(i, j);
    return sum;
  }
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
  double weighted_ties(const std::vector<int32_t>& table, const double* weights) const {
    return sum_ties([&](int i, int j) { return weights[table[static_cast<size_t>(i) * n_ + j]]; });
  }
  // Over all pairs i != j, tied or not.
  double weighted_pairs(const std::vector<int32_t>& table, const double* weights) const {
    return sum_pairs([&](int i, int j) {
      return i == j ? 0.0 : weights[table[static_cast<size_t>(i) * n_ + j]];
    });
  }

  const uint8_t* adj_;
  int n_;
  const SharedPartnerTables& tables_;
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

  const SharedPartnerTables tables(adj, n, tables_needed(effect_code, n_effects));
  const NetworkStatistics statistics(adj, n, tables);
  for (int e = 0; e < n_effects; ++e) {
    StatisticInputs in;
    in.a = effect_param ? effect_param[e] : 0.0;
    in.b = effect_param2 ? effect_param2[e] : 0.0;
    const bool on_behavior = effect_on_behavior && effect_on_behavior[e] != 0;
    in.values = on_behavior ? stat_actor_values : (effect_cov ? effect_cov + e * row : nullptr);
    in.skip = stat_skip ? stat_skip + e * row : nullptr;
    in.weights = effect_table ? effect_table + e * (row + 1) : nullptr;
    in.extra_out = stat_int_a;
    in.extra_in = stat_int_b;
    in.undirected = undirected;
    out[e] = statistics.compute(effect_code[e], in);
  }
  return VELTO_OK;
}
