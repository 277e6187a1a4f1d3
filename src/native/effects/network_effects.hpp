// Change contributions of the actor-oriented network effects: what one
// alternative of ego (toggling i->j) adds to each effect's statistic, in a
// scalar form (one alternative) and a column form (every alternative of a
// ministep at once, from ego's count tables), and the count tables each
// effect reads. Internal to the engine.
#ifndef VELTO_EFFECTS_NETWORK_EFFECTS_HPP
#define VELTO_EFFECTS_NETWORK_EFFECTS_HPP

#include <cstdint>

#include "core/visibility.hpp"
#include "effects/effect_codes.hpp"

namespace velto {

// Change contribution of network effect `code` when ego i toggles its tie to
// alter j (j != i); s = +1 creates the tie, -1 dissolves it.
//   x       n*n adjacency bytes of the network before the toggle
//   indeg, outdeg  n current in- and out-degrees of x
//   rec     ego's reciprocated degree (read by code 19 only)
//   tp      n two-path counts tp(k) of ego, #h with x[i][h] x[h][k] (code 5 only)
//   vE, vA  the effect's actor values of ego and alter
//   w       the dyadic covariate value of (i, j) (codes 22 and 38)
//   p1, p2  the effect's two numeric parameters
//   T       the effect's table row of n + 1 entries (codes 24, 26..30)
// Reads only what the code needs; has no side effects. Codes other than
// 0..31 and 38 (interaction, 32, included: its caller multiplies the
// components) give 0.
// The effect kind is not applied here. Cost: O(1) for degree and covariate
// codes, O(n) for the codes that scan rows or columns (2, 3, 5, 6, 23, 24,
// 26..28), O(n^2) for codes 29 and 30.
VELTO_INTERNAL double network_effect_change(int32_t code, const uint8_t* x, int32_t n,
                                            const int32_t* indeg, const int32_t* outdeg,
                                            int32_t rec, const int32_t* tp, double vE, double vA,
                                            double w, double p1, double p2, int32_t i, int32_t j,
                                            double s, const double* T);

// The ego tables (ego_table flags) that the column form of `code` reads.
VELTO_INTERNAL uint32_t ego_tables_of(int32_t code);

// What the column form reads about the ministep of ego i on network x. The
// tables are those ego_tables_of asks for (others may be null); they and
// the degrees must be current for x.
struct EgoColumns {
  int32_t n = 0;
  int32_t ego = 0;
  const double* sign = nullptr;    // n: +1 creates ego -> j, -1 dissolves it
  const uint8_t* x = nullptr;      // n*n current network
  const uint8_t* row = nullptr;    // x[ego][.]
  const uint8_t* column = nullptr; // x[.][ego]
  const int32_t* indeg = nullptr;
  const int32_t* outdeg = nullptr;
  int32_t rec = 0;                 // ego's reciprocated degree (code 19)
  const int32_t* forward = nullptr;
  const int32_t* shared_out = nullptr;
  const int32_t* backward = nullptr;
  const int32_t* shared_in = nullptr;
  const int32_t* mutual_out = nullptr;
  const uint8_t* live = nullptr;   // n: the alternatives that may be chosen
};

// One network effect as the column form evaluates it.
struct NetworkEffectData {
  int32_t code = 0;
  const double* values = nullptr;  // n actor values
  double p1 = 0.0, p2 = 0.0;
  const double* table = nullptr;   // n + 1 entries
  const float* dyad_row = nullptr; // n dyadic values of ego's pairs; null: all 0
};

// Writes into c[j] the contribution of effect f for every alternative j of
// ego, before the kind rule, each with the arithmetic of
// network_effect_change. Entries of ego itself and of alternatives that are
// not live are unspecified. Interaction (32) and unknown codes give 0.
// Cost O(n) per effect; O(n) per live alternative for codes 5, 29 and 30.
VELTO_INTERNAL void network_effect_column(const NetworkEffectData& f, const EgoColumns& v,
                                          double* c);

// The column of network_effect_column and the utility sums in one pass, for
// the codes whose column is a single pass over the alternatives: writes
// c[j] = keep[j] ? (the column value) : 0.0 (a null keep keeps every value)
// and then util[j] += c[j] * theta for every j, with the arithmetic of the
// separate steps. Returns false,
// writing nothing, for the other codes (5, 6, 29, 30, interaction, unknown).
VELTO_INTERNAL bool network_effect_column_to_utility(const NetworkEffectData& f,
                                                     const EgoColumns& v, const uint8_t* keep,
                                                     double theta, double* c, double* util);

// Model shapes whose columns and utility sums run in one loop over the
// alternatives: the shape number of the effect codes (none of creation or
// endowment kind), or -1 when no shape matches.
VELTO_INTERNAL int32_t fused_shape_of(const int32_t* codes, const int32_t* kinds, int count);

// For a shape of fused_shape_of with every alternative allowed: writes the
// count columns of the effects f[0..count-1] at contrib + e*n and util[j] =
// 0 + c_0[j] theta[0] + c_1[j] theta[1] + ..., summed in effect order, as the
// columns of network_effect_column added one effect after another would.
// Ego's entries are left for the caller to reset.
VELTO_INTERNAL void fused_shape_columns(int32_t shape, const NetworkEffectData* f,
                                        const EgoColumns& v, const double* theta,
                                        double* contrib, double* util);

}  // namespace velto

#endif
