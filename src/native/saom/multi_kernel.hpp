// Multi-network actor-oriented simulation: the data shared by all runs of a
// call, the buffers a worker owns, and the simulation of one run.
#ifndef VELTO_SAOM_MULTI_KERNEL_HPP
#define VELTO_SAOM_MULTI_KERNEL_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "core/philox.hpp"
#include "core/worker_region.hpp"
#include "effects/network_effects.hpp"
#include "saom/ministep_state.hpp"
#include "velto_native.h"

namespace velto {

constexpr int kMaxNetworks = 4;

// One effect as the kernel evaluates it for the ministeps of its network.
struct MultiEffect {
  int32_t index;         // position e in the record (parameter and score slot)
  int32_t code;
  int32_t kind;
  int32_t other_net;     // read by the cross-network codes only
  bool dyadic;           // reads the dyadic covariate (code 22)
  double p1, p2;
  const double* table;   // n + 1 entries
  const double* cov;     // n actor values
  int32_t count_slot;    // row of the per-ego count tables (codes 36, 37), else -1
};

// Read-only data of one call, built by the driver before the parallel region.
struct MultiShared {
  int32_t n = 0;
  int32_t n_effects = 0;
  int32_t n_runs = 0;
  int32_t first_run = 0;           // stream index of the call's run 0
  int32_t n_networks = 0;
  int32_t n_active = 0;
  PhiloxKey key{};
  std::vector<uint8_t> start;      // I*n*n initial networks
  const uint32_t* permitted_rows = nullptr;  // the record's I bit-row masks; null: every pair i != j
  int32_t words_per_row = 0;
  std::vector<uint8_t> undirected; // I flags
  std::vector<double> rates;       // J*I
  std::vector<double> theta;       // J*H
  std::vector<double> table;       // H*(n + 1)
  std::vector<double> cov;         // H*n
  const float* dyad_cov = nullptr; // n*n or null
  std::vector<int32_t> active;     // A actors
  std::array<std::vector<MultiEffect>, kMaxNetworks> effects_of;  // per network, in effect order
  std::array<uint32_t, kMaxNetworks> ego_tables{};                // ego_table flags per network
  int32_t max_effects = 0;         // largest number of effects of one network
  int32_t max_count_tables = 0;    // largest number of codes 36 and 37 of one network
};

// Buffers of one worker, sized once and reused by each of its runs.
struct MultiRunBuffers {
  explicit MultiRunBuffers(const MultiShared& shared);
  std::vector<uint8_t> nets;       // I*n*n current networks
  std::vector<int32_t> indeg;      // I*n
  std::vector<int32_t> outdeg;     // I*n
  std::vector<double> scores;      // H
  std::vector<double> util;        // n
  std::vector<uint8_t> allowed;    // n: the alternative may be chosen (ego's always)
  std::vector<uint8_t> live;       // n: allowed toggles (ego excluded)
  // 0/1 masks of the live toggles, of those that create a tie and of those
  // that dissolve one, as doubles for the vector loops of the utilities (n
  // each).
  std::vector<double> live_mask, created_mask, dissolved_mask;
  std::vector<double> sign;        // n: +1 creates ego -> j, -1 dissolves it
  std::vector<double> column;      // n: one effect's statistics before the kind rule
  std::vector<double> contrib;     // one column of n statistics per effect of the network
  std::vector<double> expected;    // probability-weighted sums of the columns
  EgoTables tables;                // ego's count tables of the ministep
  std::vector<uint8_t> ego_column; // n: ego's column of the ministep's network
  std::vector<int32_t> counts;     // per-ego count tables of codes 36 and 37, n each
  std::vector<double> weight;      // n: exp(util - largest util), 0 when not allowed
  std::vector<double> uniforms;    // n: the Gumbel uniforms of the ministep
  std::vector<double> ratio;       // n: scratch of the Gumbel choice
  ExpCache exp_cache;
};

// Simulates run r from the initial networks to its end and writes its slots
// of the present output arrays; returns false, leaving them unwritten, when
// `region` asks to stop during the run.
bool simulate_multi_run(const MultiShared& shared, MultiRunBuffers& buffers, int32_t run,
                        const velto_saom_multi_output& out, WorkerRegion& region);

}  // namespace velto

#endif
