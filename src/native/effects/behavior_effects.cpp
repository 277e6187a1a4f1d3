// Behaviour effects: change contributions and statistics.
#include "effects/behavior_effects.hpp"

#include <cmath>

namespace velto {

// Change in each effect when ego moves by s. The similarity cases take only the direction from s,
// through m, which fits steps of one unit; the others scale with s itself.
double behavior_change(int32_t code, const BehaviorEgo& ego, double s) {
  // Alters that ego's move brings closer minus those it moves away from.
  const double m = s > 0 ? ego.H - ego.E - ego.Lo : ego.Lo - ego.E - ego.H;
  const int32_t nA = ego.nA;
  switch (code) {
    case behavior_linear: return s;
    // This is (zc + s)^2 - zc^2 factored: zc = 1.5 and s = -1 give (3 - 1) * -1 = -2, which equals
    // 0.25 - 2.25.
    case behavior_quadratic: return (2.0 * ego.zc + s) * s;
    case behavior_average_alter: return nA > 0 ? s * ego.S / nA : 0.0;
    // No mean term is needed, as a constant subtracted from an average cancels in a change. Moving
    // up with H = 3, E = 1, Lo = 0, nA = 4 and R = 4 gives m = 2 and 2 / 16 = 0.125.
    case behavior_average_similarity: return nA != 0 ? m / (nA * ego.R) : 0.0;
    case behavior_total_similarity: return nA != 0 ? m / ego.R - nA * ego.Q : 0.0;
    case behavior_indegree: return s * ego.indeg;
    case behavior_outdegree: return s * nA;
    case behavior_covariate: return s * ego.cov;
    case behavior_total_alter: return s * ego.S;
    default: return 0.0;
  }
}

double behavior_effect_change(int32_t code, double s, double zc, int32_t nA, double S, int32_t H,
                              int32_t E, int32_t Lo, double R, double Q) {
  // Codes outside this range return 0 before an ego is built. The arguments carry no indegree or
  // covariate, so those two fields are not set here.
  if (code < 0 || code > kLastClassicBehaviorCode) return 0.0;
  BehaviorEgo ego;
  ego.zc = zc;
  ego.nA = nA;
  ego.S = S;
  ego.H = H;
  ego.E = E;
  ego.Lo = Lo;
  ego.R = R;
  ego.Q = Q;
  return behavior_change(code, ego, s);
}

// Builds two compressed lists in one pass over the matrix: all alters, and only the present ones.
// Both offset arrays start at 0 and gain one entry per actor, so they end with n + 1. A non-zero
// diagonal byte counts as a tie like any other.
BehaviorNetwork behavior_network(const uint8_t* adjacency, int n,
                                 const std::vector<uint8_t>& present) {
  BehaviorNetwork nb;
  nb.start.assign(1, 0);
  nb.present_start.assign(1, 0);
  nb.degree.assign(static_cast<size_t>(n), 0);
  nb.indegree.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = adjacency + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j) {
      if (!row[j]) continue;
      nb.alter.push_back(j);
      ++nb.indegree[j];
      if (present[j]) nb.present_alter.push_back(j);
    }
    nb.start.push_back(nb.alter.size());
    nb.present_start.push_back(nb.present_alter.size());
    // Degree counts absent alters too. If a row ties to actors 1 and 2 and actor 2 is absent, the
    // degree is 2 while the present list holds one entry.
    nb.degree[i] = static_cast<int>(nb.start[i + 1] - nb.start[i]);
  }
  return nb;
}

namespace {

// sum_j x_ij z_j over every alter of i.
double alter_sum(const std::vector<double>& z, const BehaviorNetwork& nb, size_t i) {
  // Absent alters are not filtered out here; they add nothing when their z is 0, as
  // behavior_stat_rows sets it.
  double alters = 0.0;
  for (size_t e = nb.start[i]; e < nb.start[i + 1]; ++e) alters += z[nb.alter[e]];
  return alters;
}

// z_i * (sum_j x_ij z_j) / d_i over actors with d_i > 0.
double average_alter_sum(const std::vector<double>& z, const BehaviorNetwork& nb) {
  double sum = 0.0;
  for (size_t i = 0; i < z.size(); ++i) {
    // Actors without alters contribute nothing, which also avoids dividing by zero.
    if (nb.degree[i] == 0) continue;
    sum += z[i] * alter_sum(z, nb, i) / nb.degree[i];
  }
  return sum;
}

// A_i = sum over present alters of (1 - |z_i - z_j| / r) - p_i * mean,
// summed over present actors (divided by p_i when `averaged`, skipping p_i = 0).
double similarity_sum(const std::vector<double>& z, const std::vector<uint8_t>& present,
                      const BehaviorNetwork& nb, SimilarityScale scale, bool averaged) {
  double sum = 0.0;
  for (size_t i = 0; i < z.size(); ++i) {
    if (!present[i]) continue;
    const size_t p = nb.present_start[i + 1] - nb.present_start[i];
    // Only the average divides by p; in the total, an actor without present alters simply adds 0.
    if (averaged && p == 0) continue;
    double similar = 0.0;
    for (size_t e = nb.present_start[i]; e < nb.present_start[i + 1]; ++e)
      similar += 1.0 - std::fabs(z[i] - z[nb.present_alter[e]]) / scale.range;
    // The mean is taken off once per present alter. Two alters at distances 0 and 1, with range 4
    // and mean 0.6, give 1.75 - 1.2 = 0.55, or 0.275 when averaged.
    const double a = similar - static_cast<double>(p) * scale.mean;
    sum += averaged ? a / static_cast<double>(p) : a;
  }
  return sum;
}

// sum_i z_i * w_i for per-actor weights w.
template <typename Weight>
double weighted_sum(const std::vector<double>& z, Weight w) {
  double sum = 0.0;
  for (size_t i = 0; i < z.size(); ++i) sum += z[i] * w(i);
  return sum;
}

}  // namespace

// Only the similarity cases look at `present`; the others sum over every entry of z and rely on
// the caller to have zeroed absent actors.
double behavior_statistic(int32_t code, const std::vector<double>& z,
                          const std::vector<uint8_t>& present, const BehaviorNetwork& nb,
                          SimilarityScale scale, const double* cov) {
  double sum = 0.0;
  switch (code) {
    case behavior_linear:
      for (double v : z) sum += v;
      return sum;
    case behavior_quadratic:
      for (double v : z) sum += v * v;
      return sum;
    case behavior_average_alter: return average_alter_sum(z, nb);
    case behavior_average_similarity: return similarity_sum(z, present, nb, scale, true);
    case behavior_total_similarity: return similarity_sum(z, present, nb, scale, false);
    case behavior_indegree:
      return weighted_sum(z, [&](size_t i) { return static_cast<double>(nb.indegree[i]); });
    case behavior_outdegree:
      return weighted_sum(z, [&](size_t i) { return static_cast<double>(nb.degree[i]); });
    case behavior_covariate:
      // Without covariate values the statistic is 0.
      return weighted_sum(z, [&](size_t i) { return cov ? cov[i] : 0.0; });
    case behavior_total_alter:
      return weighted_sum(z, [&](size_t i) { return alter_sum(z, nb, i); });
    default: return 0.0;
  }
}

void behavior_stat_rows(const BehaviorNetwork& nb, const std::vector<uint8_t>& present,
                        const int32_t* behavior, int n, int n_vectors, double center,
                        SimilarityScale scale, const int32_t* stat_codes, int n_stats,
                        const double* cov, int32_t last_code, double* out) {
  // One buffer serves all vectors; each pass overwrites all n entries, so nothing carries over.
  std::vector<double> z(static_cast<size_t>(n));
  for (int v = 0; v < n_vectors; ++v) {
    const int32_t* values = behavior + static_cast<size_t>(v) * n;
    for (int i = 0; i < n; ++i)
      z[i] = present[i] ? static_cast<double>(values[i]) - center : 0.0;
    double* row = out + static_cast<size_t>(v) * n_stats;
    for (int s = 0; s < n_stats; ++s) {
      const int32_t code = stat_codes[s];
      // Covariates are laid out by position in stat_codes, not by code: statistic s owns the n
      // values from s * n, so statistics that use no covariate still take up a row.
      const double* cov_row = cov ? cov + static_cast<size_t>(s) * n : nullptr;
      // Codes above last_code write 0, so every one of the n_stats cells in the row is filled.
      row[s] = code <= last_code ? behavior_statistic(code, z, present, nb, scale, cov_row) : 0.0;
    }
  }
}

}  // namespace velto
