// velto_saom_multi_run_stats: what the method of moments compares for the
// runs of a multi-network simulation, the distance each network travelled
// and the statistic of every effect at the end of each run, computed where
// the runs' networks are, in parallel over the runs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "effects/cross_effects.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// The effects of one network: their positions in the record and the
// contiguous arrays velto_network_stats reads for the non-cross ones.
struct NetworkEffects {
  std::vector<int32_t> plain;   // record positions of the network's own effects
  std::vector<int32_t> cross;   // record positions of its cross-network effects
  std::vector<int32_t> code;
  std::vector<double> param, param2, cov, table;
};

std::vector<NetworkEffects> group_effects(int32_t n, int32_t networks, int32_t effects,
                                          const int32_t* code, const int32_t* net,
                                          const double* param, const double* param2,
                                          const double* cov, const double* table) {
  const size_t row = static_cast<size_t>(n);
  std::vector<NetworkEffects> groups(static_cast<size_t>(networks));
  for (int32_t e = 0; e < effects; ++e) {
    NetworkEffects& g = groups[net[e]];
    if (is_cross_effect(code[e])) {
      g.cross.push_back(e);
      continue;
    }
    g.plain.push_back(e);
    g.code.push_back(code[e]);
    g.param.push_back(param ? param[e] : 0.0);
    g.param2.push_back(param2 ? param2[e] : 0.0);
    if (cov) g.cov.insert(g.cov.end(), cov + e * row, cov + (e + 1) * row);
    else g.cov.resize(g.cov.size() + row, 0.0);
    if (table) g.table.insert(g.table.end(), table + e * (row + 1), table + (e + 1) * (row + 1));
    else g.table.resize(g.table.size() + row + 1, 0.0);
  }
  return groups;
}

// Distances and statistics of run r; false when a statistic was refused.
bool run_stats(int32_t n, int32_t networks, int32_t effects, int32_t r, const uint8_t* start,
               const uint8_t* finals, const std::vector<NetworkEffects>& groups,
               const int32_t* code, const int32_t* other, const double* param,
               const int32_t* undirected, double* distance, double* stats,
               std::vector<double>& values) {
  const size_t bytes = static_cast<size_t>(n) * n;
  const uint8_t* ends = finals + static_cast<size_t>(r) * networks * bytes;
  for (int32_t k = 0; k < networks; ++k) {
    const uint8_t* end = ends + k * bytes;
    const uint8_t* begin = start + k * bytes;
    int64_t changed = 0;
    for (size_t d = 0; d < bytes; ++d) changed += (end[d] != 0) != (begin[d] != 0);
    distance[static_cast<size_t>(r) * networks + k] = static_cast<double>(changed);
    const NetworkEffects& g = groups[k];
    double* out = stats + static_cast<size_t>(r) * effects;
    if (!g.plain.empty()) {
      values.resize(g.plain.size());
      const velto_status status = velto_network_stats(
          end, n, static_cast<int>(g.plain.size()), g.code.data(), g.param.data(), g.param2.data(),
          g.cov.data(), nullptr, nullptr, nullptr, nullptr, nullptr, g.table.data(), undirected[k],
          values.data());
      if (status != VELTO_OK) return false;
      for (size_t h = 0; h < g.plain.size(); ++h) out[g.plain[h]] = values[h];
    }
    for (const int32_t e : g.cross) {
      const velto_status status = velto_cross_stats(end, start + other[e] * bytes, n, 1, code[e],
                                                    param ? param[e] : 0.0, out + e);
      if (status != VELTO_OK) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_saom_multi_run_stats(
    int32_t n_actors, int32_t n_networks, int32_t n_effects, int32_t n_runs, const uint8_t* start,
    const uint8_t* finals, const int32_t* effect_code, const int32_t* effect_net,
    const int32_t* effect_other_net, const double* effect_param, const double* effect_param2,
    const double* effect_cov, const double* effect_table, const int32_t* undirected,
    double* distance, double* stats, const velto_poll_hook* hook) {
  using namespace velto;
  if (!start || !finals || !effect_code || !effect_net || !effect_other_net || !undirected ||
      !distance || !stats)
    return VELTO_ERR_ARG;
  if (n_actors < 1 || n_actors > 8192 || n_networks < 1 || n_networks > 4 || n_effects < 0 ||
      n_runs < 1)
    return VELTO_ERR_RANGE;
  for (int32_t e = 0; e < n_effects; ++e) {
    if (effect_net[e] < 0 || effect_net[e] >= n_networks) return VELTO_ERR_RANGE;
    if (is_cross_effect(effect_code[e]) &&
        (effect_other_net[e] < 0 || effect_other_net[e] >= n_networks))
      return VELTO_ERR_RANGE;
  }
  const std::vector<NetworkEffects> groups =
      group_effects(n_actors, n_networks, n_effects, effect_code, effect_net, effect_param,
                    effect_param2, effect_cov, effect_table);
  // Each run writes its own slots, so the output does not depend on the
  // thread count; a refused statistic stops the region.
  WorkerRegion region(hook, n_runs);
  std::atomic<bool> refused{false};
#pragma omp parallel num_threads(team_for(n_runs))
  {
    const RunBlock block = run_block(n_runs, thread_index(), team_size());
    region.guard([&] {
      std::vector<double> values;
      for (int32_t r = block.first; r < block.first + block.count && !region.stop_requested(); ++r) {
        if (!run_stats(n_actors, n_networks, n_effects, r, start, finals, groups, effect_code,
                       effect_other_net, effect_param, undirected, distance, stats, values)) {
          refused.store(true);
          throw std::runtime_error("a statistic was refused");
        }
        region.unit_done();
      }
    });
    region.wait_for_team();
  }
  if (refused.load()) return VELTO_ERR_UNSUPPORTED;
  return region.finish();
}
