// Multi-network actor-oriented simulation: the data shared by all runs of a
// call, the buffers a worker owns, and the simulation of one run.
#ifndef VELTO_SAOM_MULTI_KERNEL_HPP
#define VELTO_SAOM_MULTI_KERNEL_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "core/philox.hpp"
#include "saom/effects.hpp"
#include "velto_native.h"

namespace velto {

// Cross-network effect codes; O is the effect's other network, C the network
// of the ministep, i ego, j alter, s the sign of the toggle.
enum cross_effect : int32_t {
  cross_same_tie = 33,        // s * O[i][j]
  cross_reverse_tie = 34,     // s * O[j][i]
  cross_mutual_tie = 35,      // s * O[i][j] * O[j][i]
  cross_shared_out = 36,      // s * #m: O[i][m] O[j][m] (its square root when p1 >= 2)
  cross_mixed_two_paths = 37  // s * #m: O[i][m] C[m][j]
};

constexpr int kMaxNetworks = 4;

// Per-ego count tables that the effects of a network read; computed once per
// ministep in O(n * degree) instead of an O(n) scan per alternative.
enum ego_table : uint32_t {
  table_forward = 1u,     // #k: x[i][k] x[k][j] (also the two-path counts of code 5)
  table_shared_out = 2u,  // #k: x[i][k] x[j][k]
  table_backward = 4u,    // #k: x[j][k] x[k][i]
  table_shared_in = 8u,   // #k: x[k][i] x[k][j]
  table_mutual_out = 16u  // #k: x[i][k] x[k][i] x[j][k]
};

// The ego tables an effect code reads (0 for none).
uint32_t ego_tables_of(int32_t code);
constexpr int32_t kMaxMinisteps = 4000000;

// One effect as the kernel evaluates it for the ministeps of its network.
struct MultiEffect {
  int32_t index;         // position e in the record (parameter and score slot)
  int32_t code;
  int32_t kind;
  int32_t other_net;     // read by the cross-network codes only
  bool dyadic;           // reads the dyadic covariate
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
  std::vector<uint8_t> counts_when_created;    // n: live toggles that create a tie
  std::vector<uint8_t> counts_when_dissolved;  // n: live toggles that dissolve a tie
  std::vector<double> sign;        // n: +1 creates ego -> j, -1 dissolves it
  std::vector<double> column;      // n: one effect's statistics before the kind rule
  std::vector<double> contrib;     // one column of n statistics per effect of the network
  std::vector<double> expected;    // probability-weighted sums of the columns
  std::vector<int32_t> forward, shared_out, backward, shared_in, mutual_out;  // ego tables, n each
  std::vector<int32_t> counts;     // per-ego count tables of codes 36 and 37, n each
  std::vector<int32_t> out_list, in_list, mutual_list;  // ego's neighbours, n each
  std::vector<double> weight;      // n: exp(util - largest util), 0 when not allowed
  std::vector<double> uniforms;    // n: the Gumbel uniforms of the ministep
  std::vector<double> ratio;       // n: scratch of the Gumbel choice
};

// Simulates run r from the initial networks to its end and writes its slots
// of the present output arrays.
void simulate_multi_run(const MultiShared& shared, MultiRunBuffers& buffers, int32_t run,
                        const velto_saom_multi_output& out);

}  // namespace velto

#endif
