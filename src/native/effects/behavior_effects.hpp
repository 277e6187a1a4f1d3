// Behaviour effects of actor-oriented models: the change contribution of
// ego's move of its behaviour by s = +1 or -1, and the network-wide
// statistic of each effect for a behaviour vector. Internal to the engine.
#ifndef VELTO_EFFECTS_BEHAVIOR_EFFECTS_HPP
#define VELTO_EFFECTS_BEHAVIOR_EFFECTS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/visibility.hpp"
#include "effects/effect_codes.hpp"

namespace velto {

// What the behaviour alternatives of ego read. The alters are ego's
// out-neighbours; values are centred (z - center).
struct BehaviorEgo {
  double zc = 0.0;        // ego's centred value
  int32_t nA = 0;         // number of alters (ego's out-degree)
  double S = 0.0;         // sum of the alters' centred values
  int32_t H = 0, E = 0, Lo = 0;  // alters whose value is higher, equal, lower
  double R = 1.0;         // behaviour range
  double Q = 0.0;         // mean similarity
  int32_t indeg = 0;      // ego's in-degree (code 5)
  double cov = 0.0;       // ego's value of the effect's covariate (code 7)
};

// Change contribution of behaviour effect `code` (0..8) when ego moves by s:
// 0 s; 1 (2 zc + s) s; 2 s S / nA (0 without alters); 3 m / (nA R) and
// 4 m / R - nA Q (0 without alters), m the alters brought closer minus
// those moved away from; 5 s indeg; 6 s nA; 7 s cov; 8 s S. Other codes 0.
// No side effects; O(1).
VELTO_INTERNAL double behavior_change(int32_t code, const BehaviorEgo& ego, double s);

// behavior_change for the classic codes 0..4 from their ten inputs; any
// other code gives 0.
VELTO_INTERNAL double behavior_effect_change(int32_t code, double s, double zc, int32_t nA,
                                             double S, int32_t H, int32_t E, int32_t Lo, double R,
                                             double Q);

// A fixed network as out-neighbour lists in increasing alter order, so that
// every sum over alters runs in the same order as a full row scan.
struct BehaviorNetwork {
  std::vector<size_t> start;        // n + 1 offsets into `alter`
  std::vector<int> alter;           // every alter j with x_ij = 1
  std::vector<size_t> present_start;
  std::vector<int> present_alter;   // the alters that are present
  std::vector<int> degree;          // d_i, present or not
  std::vector<int> indegree;        // #j: x_ji = 1, present or not
};

VELTO_INTERNAL BehaviorNetwork behavior_network(const uint8_t* adjacency, int n,
                                                const std::vector<uint8_t>& present);

struct SimilarityScale {
  double range;
  double mean;
};

// Network-wide statistic of behaviour effect `code` for the centred values
// z (0 for absent actors): the sum over actors i of ego i's part, whose
// change is the effect's contribution: 0 z_i; 1 z_i^2; 2 z_i (sum_j x_ij
// z_j) / d_i (d_i > 0); 3 and 4 the similarity sums over present actors
// and alters; 5 z_i indeg_i; 6 z_i d_i; 7 z_i cov_i; 8 z_i sum_j x_ij z_j.
// cov (n values) is read by code 7 only and may be null there (all 0).
// Other codes give 0. O(n + ties).
VELTO_INTERNAL double behavior_statistic(int32_t code, const std::vector<double>& z,
                                         const std::vector<uint8_t>& present,
                                         const BehaviorNetwork& nb, SimilarityScale scale,
                                         const double* cov);

// Statistics of a batch of n_vectors behaviour vectors (rows of n values)
// on one network: row v of `out` (n_stats values) holds behavior_statistic
// of each code for vector v centred at `center`, 0 for codes above
// last_code. cov: n_stats rows of n covariate values, or null.
VELTO_INTERNAL void behavior_stat_rows(const BehaviorNetwork& nb, const std::vector<uint8_t>& present,
                                       const int32_t* behavior, int n, int n_vectors,
                                       double center, SimilarityScale scale,
                                       const int32_t* stat_codes, int n_stats, const double* cov,
                                       int32_t last_code, double* out);

}  // namespace velto

#endif
