// Behaviour statistics of actor-oriented models for a batch of behaviour
// vectors on one fixed network: linear, quadratic, average alter, average
// and total similarity.
#include <cmath>
#include <cstdint>
#include <vector>

#include "velto_native.h"

namespace velto {
namespace {

enum BehaviorStatistic {
  linear_shape = 0,
  quadratic_shape = 1,
  average_alter = 2,
  average_similarity = 3,
  total_similarity = 4
};

// The network as out-neighbour lists in increasing alter order, so that
// every sum below runs over the alters in the same order as a full row scan.
struct Neighbours {
  std::vector<size_t> start;        // n + 1 offsets into `alter`
  std::vector<int> alter;           // every alter j with x_ij = 1
  std::vector<size_t> present_start;
  std::vector<int> present_alter;   // the alters that are present
  std::vector<int> degree;          // d_i, present or not
};

Neighbours neighbour_lists(const uint8_t* adjacency, int n, const std::vector<uint8_t>& present) {
  Neighbours nb;
  nb.start.assign(1, 0);
  nb.present_start.assign(1, 0);
  nb.degree.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = adjacency + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j) {
      if (!row[j]) continue;
      nb.alter.push_back(j);
      if (present[j]) nb.present_alter.push_back(j);
    }
    nb.start.push_back(nb.alter.size());
    nb.present_start.push_back(nb.present_alter.size());
    nb.degree[i] = static_cast<int>(nb.start[i + 1] - nb.start[i]);
  }
  return nb;
}

struct SimilarityScale {
  double range;
  double mean;
};

// z_i * (sum_j x_ij z_j) / d_i over actors with d_i > 0.
double average_alter_sum(const std::vector<double>& z, const Neighbours& nb) {
  double sum = 0.0;
  for (size_t i = 0; i < z.size(); ++i) {
    if (nb.degree[i] == 0) continue;
    double alters = 0.0;
    for (size_t e = nb.start[i]; e < nb.start[i + 1]; ++e) alters += z[nb.alter[e]];
    sum += z[i] * alters / nb.degree[i];
  }
  return sum;
}

// A_i = sum over present alters of (1 - |z_i - z_j| / r) - p_i * mean,
// summed over present actors (divided by p_i when `averaged`, skipping p_i = 0).
double similarity_sum(const std::vector<double>& z, const std::vector<uint8_t>& present,
                      const Neighbours& nb, SimilarityScale scale, bool averaged) {
  double sum = 0.0;
  for (size_t i = 0; i < z.size(); ++i) {
    if (!present[i]) continue;
    const size_t p = nb.present_start[i + 1] - nb.present_start[i];
    if (averaged && p == 0) continue;
    double similar = 0.0;
    for (size_t e = nb.present_start[i]; e < nb.present_start[i + 1]; ++e)
      similar += 1.0 - std::fabs(z[i] - z[nb.present_alter[e]]) / scale.range;
    const double a = similar - static_cast<double>(p) * scale.mean;
    sum += averaged ? a / static_cast<double>(p) : a;
  }
  return sum;
}

double behavior_statistic(int code, const std::vector<double>& z,
                          const std::vector<uint8_t>& present, const Neighbours& nb,
                          SimilarityScale scale) {
  double sum = 0.0;
  switch (code) {
    case linear_shape:
      for (double v : z) sum += v;
      return sum;
    case quadratic_shape:
      for (double v : z) sum += v * v;
      return sum;
    case average_alter:
      return average_alter_sum(z, nb);
    case average_similarity:
      return similarity_sum(z, present, nb, scale, true);
    case total_similarity:
      return similarity_sum(z, present, nb, scale, false);
    default:
      return 0.0;
  }
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_behavior_stats(const int32_t* behavior, int n, int n_vectors,
                                             int n_stats, const int32_t* stat_codes,
                                             const uint8_t* adjacency, const int32_t* present,
                                             double center, double range, double sim_mean,
                                             double* out) {
  if (!behavior || !stat_codes || !adjacency || !out) return VELTO_ERR_ARG;
  if (n < 1 || n > 8192 || n_vectors < 1 || n_stats < 1) return VELTO_ERR_ARG;
  std::vector<uint8_t> is_present(static_cast<size_t>(n), 1);
  if (present)
    for (int i = 0; i < n; ++i) is_present[i] = present[i] != 0;
  const velto::Neighbours nb = velto::neighbour_lists(adjacency, n, is_present);
  const velto::SimilarityScale scale{range, sim_mean};
  std::vector<double> z(static_cast<size_t>(n));
  for (int v = 0; v < n_vectors; ++v) {
    const int32_t* values = behavior + static_cast<size_t>(v) * n;
    for (int i = 0; i < n; ++i)
      z[i] = is_present[i] ? static_cast<double>(values[i]) - center : 0.0;
    double* row = out + static_cast<size_t>(v) * n_stats;
    for (int s = 0; s < n_stats; ++s)
      row[s] = velto::behavior_statistic(stat_codes[s], z, is_present, nb, scale);
  }
  return VELTO_OK;
}
