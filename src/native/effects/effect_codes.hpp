// Codes of the actor-oriented effects: network effects (0..32 and 38), the
// cross-network effects of co-evolving networks (33..37) and behaviour
// effects (their own numbering from 0). The same codes select the effects'
// change contributions in the simulation kernels and their network-wide
// statistics. Internal to the engine.
#ifndef VELTO_EFFECTS_EFFECT_CODES_HPP
#define VELTO_EFFECTS_EFFECT_CODES_HPP

#include <cstdint>

#include "velto_native.h"

namespace velto {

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
  interaction = 32,
  // Numbered after the cross-network codes, which came first.
  dyadic_covariate_reciprocity = 38  // s * w[i][j] * x[j][i]
};

// Cross-network effects; O is the effect's other network, C the network of
// the ministep, i ego, j alter, s the sign of the toggle.
enum cross_effect : int32_t {
  cross_same_tie = 33,        // s * O[i][j]
  cross_reverse_tie = 34,     // s * O[j][i]
  cross_mutual_tie = 35,      // s * O[i][j] * O[j][i]
  cross_shared_out = 36,      // s * #m: O[i][m] O[j][m] (its square root when p1 >= 2)
  cross_mixed_two_paths = 37  // s * #m: O[i][m] C[m][j]
};

inline bool is_cross_effect(int32_t code) {
  return code >= cross_same_tie && code <= cross_mixed_two_paths;
}

// Behaviour effect codes. Codes 0..4 are the classic set that every entry
// point knows; the later codes are read only by the entry points that take
// behaviour covariates (the others treat them as unknown codes, giving 0).
enum behavior_effect : int32_t {
  behavior_linear = 0,
  behavior_quadratic = 1,
  behavior_average_alter = 2,
  behavior_average_similarity = 3,
  behavior_total_similarity = 4,
  behavior_indegree = 5,
  behavior_outdegree = 6,
  behavior_covariate = 7,
  behavior_total_alter = 8
};

constexpr int32_t kLastClassicBehaviorCode = behavior_total_similarity;
constexpr int32_t kLastBehaviorCode = behavior_total_alter;

// Per-ego count tables that network effects read; a kernel computes those
// its effects need once per ministep in O(n * degree).
enum ego_table : uint32_t {
  table_forward = 1u,     // #k: x[i][k] x[k][j] (also the two-path counts of code 5)
  table_shared_out = 2u,  // #k: x[i][k] x[j][k]
  table_backward = 4u,    // #k: x[j][k] x[k][i]
  table_shared_in = 8u,   // #k: x[k][i] x[k][j]
  table_mutual_out = 16u, // #k: x[i][k] x[k][i] x[j][k]
  table_reciprocated = 32u, // ego's reciprocated degree (a single count)
  table_ego_column = 64u    // ego's column x[.][i] as a contiguous row
};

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
