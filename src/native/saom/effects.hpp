// Change contributions of the actor-oriented network and behaviour effects:
// what one alternative of ego (toggling i->j, or moving its behaviour by s)
// adds to each effect's statistic. Internal to the engine.
#ifndef VELTO_SAOM_EFFECTS_HPP
#define VELTO_SAOM_EFFECTS_HPP

#include <cstdint>

#include "core/visibility.hpp"
#include "velto_native.h"

namespace velto {

// Network effect codes; the same codes select the descriptive statistics
// computed by velto_network_stats.
enum network_effect : int32_t {
  outdegree = 0,
  reciprocity = 1,
  transitive_triplets = 2,
  three_cycles = 3,
  indegree_popularity = 4,
  transitive_ties = 5,
  transitive_reciprocated_triplets = 6,
  indegree_popularity_sqrt = 7,
  outdegree_popularity = 8,
  outdegree_popularity_sqrt = 9,
  covariate_ego = 10,
  covariate_alter = 11,
  covariate_similarity = 12,
  covariate_same = 13,
  indegree_activity = 14,
  indegree_activity_sqrt = 15,
  outdegree_activity = 16,
  outdegree_activity_sqrt = 17,
  outdegree_truncated = 18,
  reciprocated_degree_activity = 19,
  covariate_higher = 20,
  covariate_ego_x_alter = 21,
  dyadic_covariate = 22,
  triangles = 23,
  gw_forward_shared_partners = 24,
  covariate_sum = 25,
  gw_out_shared_partners = 26,
  gw_in_shared_partners = 27,
  gw_backward_shared_partners = 28,
  gw_forward_dyadwise_partners = 29,
  gw_out_dyadwise_partners = 30,
  covariate_alter_at_least = 31,
  interaction = 32
};

// Behaviour effect codes.
enum behavior_effect : int32_t {
  behavior_linear = 0,
  behavior_quadratic = 1,
  behavior_average_alter = 2,
  behavior_average_similarity = 3,
  behavior_total_similarity = 4
};

// Change contribution of network effect `code` when ego i toggles its tie to
// alter j (j != i); s = +1 creates the tie, -1 dissolves it.
//   x       n*n adjacency bytes of the network before the toggle
//   indeg, outdeg  n current in- and out-degrees of x
//   rec     ego's reciprocated degree (read by code 19 only)
//   tp      n two-path counts tp(k) of ego, #h with x[i][h] x[h][k] (code 5 only)
//   vE, vA  the effect's actor values of ego and alter
//   w       the dyadic covariate value of (i, j) (code 22)
//   p1, p2  the effect's two numeric parameters
//   T       the effect's table row of n + 1 entries (codes 24, 26..30)
// Reads only what the code needs; has no side effects. Codes outside 0..31
// (interaction, 32, included: its caller multiplies the components) give 0.
// The effect kind is not applied here. Cost: O(1) for degree and covariate
// codes, O(n) for the codes that scan rows or columns (2, 3, 5, 6, 23, 24,
// 26..28), O(n^2) for codes 29 and 30.
VELTO_INTERNAL double network_effect_change(int32_t code, const uint8_t* x, int32_t n,
                                            const int32_t* indeg, const int32_t* outdeg,
                                            int32_t rec, const int32_t* tp, double vE, double vA,
                                            double w, double p1, double p2, int32_t i, int32_t j,
                                            double s, const double* T);

// Change contribution of behaviour effect `code` when ego moves its behaviour
// by s (+1 or -1). zc: ego's centred value z[i] - center; nA: number of
// alters (out-neighbours); S: sum of their centred values; H, E, Lo: alters
// whose value is higher than, equal to, lower than ego's; R: behaviour range;
// Q: mean similarity. Codes outside 0..4 give 0. No side effects; O(1).
VELTO_INTERNAL double behavior_effect_change(int32_t code, double s, double zc, int32_t nA,
                                             double S, int32_t H, int32_t E, int32_t Lo, double R,
                                             double Q);

// The effect-kind rule for a contribution v of an alternative on the pair
// whose tie is `tie_present` before the toggle: creation effects count only
// when the tie is created, endowment effects only when it is dissolved, any
// other kind always. Not for interaction effects (code 32).
inline double apply_effect_kind(int32_t kind, bool tie_present, double v) {
  if (kind == creation && tie_present) return 0.0;
  if (kind == endowment && !tie_present) return 0.0;
  return v;
}

}  // namespace velto

#endif
