// Descriptive statistics of the actor-oriented network effects: for each
// effect code, the network-wide value of the quantity whose change the
// effect measures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/worker_region.hpp"
#include "effects/network_statistics.hpp"
#include "statistics/shared_partners.hpp"
#include "velto_native.h"

namespace velto {
namespace {

constexpr int max_actors = 8192;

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

}  // namespace
}  // namespace velto

velto_status velto_network_stats(const uint8_t* adj, int n_actors, int n_effects,
                                 const int32_t* effect_code, const double* effect_param,
                                 const double* effect_param2, const double* effect_cov,
                                 const uint8_t* stat_skip, const int32_t* effect_on_behavior,
                                 const double* stat_actor_values, const int32_t* stat_int_a,
                                 const int32_t* stat_int_b, const double* effect_table,
                                 int undirected, double* out) {
  return velto_network_stats_polled(adj, n_actors, n_effects, effect_code, effect_param, effect_param2,
                                    effect_cov, stat_skip, effect_on_behavior, stat_actor_values,
                                    stat_int_a, stat_int_b, effect_table, undirected, out, nullptr);
}

// The host is polled between effects and between rows of the shared-partner
// tables, so that a large network stops soon after it asks.
velto_status velto_network_stats_polled(const uint8_t* adj, int n_actors, int n_effects,
                                        const int32_t* effect_code, const double* effect_param,
                                        const double* effect_param2, const double* effect_cov,
                                        const uint8_t* stat_skip, const int32_t* effect_on_behavior,
                                        const double* stat_actor_values, const int32_t* stat_int_a,
                                        const int32_t* stat_int_b, const double* effect_table,
                                        int undirected, double* out, const velto_poll_hook* hook) {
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

  WorkerRegion region(hook, static_cast<int64_t>(n_effects) + n);
  const NetworkStatistics statistics(adj, n);
  for (int e = 0; e < n_effects; ++e, region.unit_done()) {
    if (region.stop_requested()) return region.finish();
    out[e] = table_of(inputs[e].code) == Table::none ? statistics.compute(inputs[e]) : 0.0;
  }

  SharedPartnerRows partners(adj, n, effect_code, n_effects);
  if (partners.any()) {
    for (int i = 0; i < n; ++i, region.unit_done()) {
      if (region.stop_requested()) return region.finish();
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
