// velto_saom_simulate_multi_cpu: validation of the multi-network record, the
// shared working data, and the parallel region over the runs.
#include <algorithm>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "effects/cross_effects.hpp"
#include "saom/multi_kernel.hpp"

namespace velto {
namespace {

// Establishes the limits the rest of the call relies on, before any array is read. At most 4
// networks matches kMaxNetworks, the length of the per-network arrays that build_shared indexes
// unchecked, and words_per_row has to agree with n_actors because it is the stride used to find an
// actor's row of bits.
bool sizes_in_range(const velto_saom_multi_model& m) {
  return m.version == VELTO_ABI_VERSION && m.n_actors >= 1 && m.n_actors <= 8192 &&
         m.words_per_row == words_per_row(m.n_actors) && m.n_effects >= 1 && m.n_effects <= 24 &&
         m.n_networks >= 2 && m.n_networks <= 4 && m.n_runs >= 1;
}

// Covers the arrays that are read without a null test, so it has to pass before indices_in_range
// follows them. Parameters, covariates and tables may be null and become zeros in widened; null
// permitted_rows or active_actors means no restriction.
bool required_arrays_present(const velto_saom_multi_model& m) {
  return m.net_rows && m.rates && m.theta && m.effect_code && m.effect_kind && m.effect_net &&
         m.effect_other_net && m.effect_dyad_index && m.undirected;
}

// Indices the kernel would follow into its arrays: networks of the effects,
// the dyadic covariate and the active actors.
bool indices_in_range(const velto_saom_multi_model& m) {
  const auto is_network = [&](int32_t k) { return k >= 0 && k < m.n_networks; };
  for (int32_t e = 0; e < m.n_effects; ++e) {
    if (!is_network(m.effect_net[e])) return false;
    // The other network is checked for cross-network codes only; build_shared ignores the field
    // for the rest and stores the effect's own network instead.
    if (is_cross_effect(m.effect_code[e]) && !is_network(m.effect_other_net[e])) return false;
    const int32_t d = m.effect_dyad_index[e];
    // There is a single dyadic covariate: index 0 selects it and needs dyad_cov, a negative index
    // means none, and 1 or more is rejected.
    if (d > 0 || (d == 0 && !m.dyad_cov)) return false;
  }
  if (!m.active_actors) return true;
  // An empty list is refused because no ego could be drawn from it. Duplicates pass, and an actor
  // listed twice fills two of the slots egos are drawn from.
  if (m.n_active < 1 || m.n_active > m.n_actors) return false;
  for (int32_t a = 0; a < m.n_active; ++a)
    if (m.active_actors[a] < 0 || m.active_actors[a] >= m.n_actors) return false;
  return true;
}

// Byte matrices of the I bit-row matrices stored back to back.
std::vector<uint8_t> unpack_networks(const uint32_t* rows, int32_t n, int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * n * n);
  // The stack is unpacked as one tall matrix: 3 networks of 50 actors are 150 rows of 50 bytes, so
  // network k starts at byte k * 2500.
  unpack_bit_rows(rows, static_cast<size_t>(count) * n, n, bytes.data());
  return bytes;
}

// A null source yields count zeros, so each optional array has its full length and can be indexed
// without a test.
std::vector<double> widened(const float* values, size_t count) {
  std::vector<double> out(count, 0.0);
  if (values) std::copy(values, values + count, out.begin());
  return out;
}

// Expects a record that passed all the checks. The effects hold pointers into the table and cov
// vectors of the result, so those must not be resized afterwards, and a copy would still point
// into its source. permitted_rows and dyad_cov stay borrowed from the caller's record.
MultiShared build_shared(const velto_saom_multi_model& m) {
  MultiShared s;
  s.n = m.n_actors;
  s.n_effects = m.n_effects;
  s.n_runs = m.n_runs;
  s.n_networks = m.n_networks;
  s.key = philox_key(m.seed);
  const size_t n = static_cast<size_t>(s.n);
  const size_t effects = static_cast<size_t>(s.n_effects);
  s.start = unpack_networks(m.net_rows, s.n, s.n_networks);
  s.permitted_rows = m.permitted_rows;
  s.words_per_row = m.words_per_row;
  s.undirected.resize(static_cast<size_t>(s.n_networks));
  for (int32_t k = 0; k < s.n_networks; ++k) s.undirected[k] = m.undirected[k] != 0;
  s.rates = widened(m.rates, static_cast<size_t>(s.n_runs) * s.n_networks);
  s.theta = widened(m.theta, static_cast<size_t>(s.n_runs) * effects);
  s.table = widened(m.effect_table, effects * (n + 1));
  s.cov = widened(m.effect_cov, effects * n);
  const std::vector<double> p1 = widened(m.effect_param, effects);
  const std::vector<double> p2 = widened(m.effect_param2, effects);
  s.dyad_cov = m.dyad_cov;
  if (m.active_actors) {
    s.active.assign(m.active_actors, m.active_actors + m.n_active);
  } else {
    s.active.resize(n);
    for (int32_t i = 0; i < s.n; ++i) s.active[i] = i;
  }
  s.n_active = static_cast<int32_t>(s.active.size());

  // Next free count table per network. Two counting effects of network 0 get slots 0 and 1, and
  // network 1 starts again at 0, since a ministep fills the tables of one network only.
  std::array<int32_t, kMaxNetworks> count_tables{};
  for (int32_t e = 0; e < s.n_effects; ++e) {
    const int32_t k = m.effect_net[e];
    const int32_t code = m.effect_code[e];
    const bool counted = cross_effect_counts(code);
    MultiEffect f{e,
                  code,
                  m.effect_kind[e],
                  is_cross_effect(code) ? m.effect_other_net[e] : k,
                  m.effect_dyad_index[e] == 0,
                  p1[e],
                  p2[e],
                  s.table.data() + static_cast<size_t>(e) * (n + 1),
                  s.cov.data() + static_cast<size_t>(e) * n,
                  counted ? count_tables[k]++ : -1};
    s.effects_of[k].push_back(f);
    s.ego_tables[k] |= ego_tables_of(code);
  }
  // Maxima rather than sums, because a worker's buffers serve one network at a time: networks with
  // 3 and 5 effects need 5 columns.
  for (int32_t k = 0; k < s.n_networks; ++k) {
    s.max_effects = std::max(s.max_effects, static_cast<int32_t>(s.effects_of[k].size()));
    s.max_count_tables = std::max(s.max_count_tables, count_tables[k]);
  }
  return s;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_saom_simulate_multi_cpu(const velto_saom_multi_model* model,
                                                      velto_saom_multi_output* out) {
  return velto_saom_simulate_multi_block_cpu(model, out, 0, nullptr);
}

extern "C" velto_status velto_saom_simulate_multi_cpu_polled(const velto_saom_multi_model* model,
                                                             velto_saom_multi_output* out,
                                                             const velto_poll_hook* hook) {
  return velto_saom_simulate_multi_block_cpu(model, out, 0, hook);
}

// Simulates a block of a longer series of runs. With first_run 100, local run 3 draws from random
// stream 103 but reads parameter row 3 and writes output slot 3.
extern "C" velto_status velto_saom_simulate_multi_block_cpu(const velto_saom_multi_model* model,
                                                            velto_saom_multi_output* out,
                                                            int32_t first_run,
                                                            const velto_poll_hook* hook) {
  using namespace velto;
  if (!model || !out) return VELTO_ERR_ARG;
  if (!sizes_in_range(*model)) return VELTO_ERR_RANGE;
  if (!first_index_in_range(first_run, model->n_runs)) return VELTO_ERR_RANGE;
  if (!required_arrays_present(*model)) return VELTO_ERR_ARG;
  if (!indices_in_range(*model)) return VELTO_ERR_RANGE;

  MultiShared shared = build_shared(*model);
  shared.first_run = first_run;
  const velto_saom_multi_output outputs = *out;
  // Contiguous blocks of runs per thread; a failure in a worker is raised on
  // the calling thread once the region has ended.
  WorkerRegion region(hook, shared.n_runs);
#pragma omp parallel num_threads(team_for(shared.n_runs))
  {
    const RunBlock block = run_block(shared.n_runs, thread_index(), team_size());
    region.guard([&] {
      if (block.count <= 0) return;
      MultiRunBuffers buffers(shared);
      for (int32_t r = block.first; r < block.first + block.count && !region.stop_requested(); ++r) {
        if (simulate_multi_run(shared, buffers, r, outputs, region)) region.unit_done();
      }
    });
    // Sits outside the guarded body, so a thread with an empty block gets here too.
    region.wait_for_team();
  }
  return region.finish();
}
