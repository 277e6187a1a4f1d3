// Behaviour statistics of actor-oriented models for a batch of behaviour
// vectors on one fixed network; the statistics themselves live with the
// behaviour effects.
#include <cstdint>
#include <vector>

#include "effects/behavior_effects.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Statistics of every vector; codes above `last_code` give 0. cov: n_stats
// rows of n covariate values, or null.
velto_status behavior_stats(const int32_t* behavior, int n, int n_vectors, int n_stats,
                            const int32_t* stat_codes, const uint8_t* adjacency,
                            const int32_t* present, double center, double range, double sim_mean,
                            const double* cov, int32_t last_code, double* out) {
  // present and cov are left out of this test because both may be null: without present every
  // actor counts as present.
  if (!behavior || !stat_codes || !adjacency || !out) return VELTO_ERR_ARG;
  if (n < 1 || n > 8192 || n_vectors < 1 || n_stats < 1) return VELTO_ERR_ARG;
  // Flags are reduced to 0 or 1, so present values 1, 0, -1, 5 become 1, 0, 1, 1.
  std::vector<uint8_t> is_present(static_cast<size_t>(n), 1);
  if (present)
    for (int i = 0; i < n; ++i) is_present[i] = present[i] != 0;
  // Built once before the vectors are processed, since neither the ties nor the presence flags
  // change from one vector to the next.
  const BehaviorNetwork nb = behavior_network(adjacency, n, is_present);
  behavior_stat_rows(nb, is_present, behavior, n, n_vectors, center, SimilarityScale{range, sim_mean},
                     stat_codes, n_stats, cov, last_code, out);
  return VELTO_OK;
}

}  // namespace
}  // namespace velto

// Takes no covariates, so it passes null for them and stops at the last classic code; a higher
// code yields 0 here even where the covariate entry point computes it.
extern "C" velto_status velto_behavior_stats(const int32_t* behavior, int n, int n_vectors,
                                             int n_stats, const int32_t* stat_codes,
                                             const uint8_t* adjacency, const int32_t* present,
                                             double center, double range, double sim_mean,
                                             double* out) {
  return velto::behavior_stats(behavior, n, n_vectors, n_stats, stat_codes, adjacency, present,
                               center, range, sim_mean, nullptr, velto::kLastClassicBehaviorCode,
                               out);
}

// Accepts codes up to kLastBehaviorCode. stat_cov has one row of n values per requested statistic,
// so a code requested twice can be given two different covariates; a null pointer is passed on
// unchanged.
extern "C" velto_status velto_behavior_stats_cov(const int32_t* behavior, int n, int n_vectors,
                                                 int n_stats, const int32_t* stat_codes,
                                                 const uint8_t* adjacency, const int32_t* present,
                                                 double center, double range, double sim_mean,
                                                 const double* stat_cov, double* out) {
  return velto::behavior_stats(behavior, n, n_vectors, n_stats, stat_codes, adjacency, present,
                               center, range, sim_mean, stat_cov, velto::kLastBehaviorCode, out);
}
