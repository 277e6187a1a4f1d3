// Change contributions of the actor-oriented network and behaviour effects.
#include "saom/effects.hpp"

#include <cmath>
#include <cstddef>

namespace velto {
namespace {

// Read-only view of the network before the toggle with the row and column
// sums the effects need; all sums run over every actor k = 0..n-1.
struct Ties {
  const uint8_t* x;
  size_t n;

  int at(int a, int b) const { return x[static_cast<size_t>(a) * n + b] != 0; }

  // sum_k x[a][k] x[b][k]: common out-neighbours of a and b.
  int shared_out(int a, int b) const {
    const uint8_t* ra = x + static_cast<size_t>(a) * n;
    const uint8_t* rb = x + static_cast<size_t>(b) * n;
    int c = 0;
    for (size_t k = 0; k < n; ++k) c += (ra[k] != 0) & (rb[k] != 0);
    return c;
  }
  // sum_k x[k][a] x[k][b]: common in-neighbours of a and b.
  int shared_in(int a, int b) const {
    int c = 0;
    for (size_t k = 0; k < n; ++k) c += (x[k * n + a] != 0) & (x[k * n + b] != 0);
    return c;
  }
  // sum_k x[a][k] x[k][b]: two-paths a -> k -> b.
  int two_paths(int a, int b) const {
    const uint8_t* ra = x + static_cast<size_t>(a) * n;
    int c = 0;
    for (size_t k = 0; k < n; ++k) c += (ra[k] != 0) & (x[k * n + b] != 0);
    return c;
  }
};

// s * (#k with x[i][k] = x[j][k] = 1 and tp(k) = x[i][j], plus 1 when some
// two-path i -> h -> j exists): the ties i->k whose transitivity the toggle
// switches on or off, and i->j's own.
double transitive_ties_change(const Ties& t, const int32_t* tp, int i, int j, double s) {
  const int tie = t.at(i, j);
  int c = 0;
  for (size_t k = 0; k < t.n; ++k) {
    const int kk = static_cast<int>(k);
    if (t.at(i, kk) && t.at(j, kk) && tp[k] == tie) ++c;
  }
  const int b = tp[j] > 0 ? 1 : 0;
  return s * (c + b);
}

// Change of T[count] for one pair whose shared-partner count the toggle moves
// by one: down when the tie i->j exists (count >= 1), up otherwise.
inline double table_step(const double* T, int count, bool tie) {
  return tie ? T[count] - T[count - 1] : T[count + 1] - T[count];
}

// s * sum over k != i with x[j][k] = 1 of D(tp(k)): ego's pairs (i, k) whose
// forward two-path count the toggle changes; tp(k) is counted here from x.
double forward_dyadwise_change(const Ties& t, int i, int j, double s, const double* T) {
  const bool tie = t.at(i, j);
  double sum = 0.0;
  for (size_t k = 0; k < t.n; ++k) {
    const int kk = static_cast<int>(k);
    if (kk == i || !t.at(j, kk)) continue;
    sum += table_step(T, t.two_paths(i, kk), tie);
  }
  return s * sum;
}

// s * sum over k != i with x[k][j] = 1 of D(q(k)), q(k) = sum_h x[i][h] x[k][h]:
// the pairs (i, k) whose shared out-partner count the toggle changes.
double out_dyadwise_change(const Ties& t, int i, int j, double s, const double* T) {
  const bool tie = t.at(i, j);
  double sum = 0.0;
  for (size_t k = 0; k < t.n; ++k) {
    const int kk = static_cast<int>(k);
    if (kk == i || !t.at(kk, j)) continue;
    sum += table_step(T, t.shared_out(i, kk), tie);
  }
  return s * sum;
}

}  // namespace

double network_effect_change(int32_t code, const uint8_t* x, int32_t n, const int32_t* indeg,
                             const int32_t* outdeg, int32_t rec, const int32_t* tp, double vE,
                             double vA, double w, double p1, double p2, int32_t i, int32_t j,
                             double s, const double* T) {
  const Ties t{x, static_cast<size_t>(n)};
  switch (code) {
    case outdegree: return s;
    case reciprocity: return s * t.at(j, i);
    case transitive_triplets: return s * (t.two_paths(i, j) + t.shared_out(i, j));
    case three_cycles:
    case triangles: return s * t.two_paths(j, i);
    case indegree_popularity: return s * (indeg[j] - t.at(i, j) + 1);
    case transitive_ties: return transitive_ties_change(t, tp, i, j, s);
    case transitive_reciprocated_triplets: {
      int mutual_out = 0;  // sum_k x[i][k] x[k][i] x[j][k]
      for (int k = 0; k < n; ++k) mutual_out += t.at(i, k) & t.at(k, i) & t.at(j, k);
      return s * (t.at(j, i) * t.two_paths(i, j) + mutual_out);
    }
    case indegree_popularity_sqrt: return s * std::sqrt(indeg[j] - t.at(i, j) + 1.0);
    case outdegree_popularity: return s * outdeg[j];
    case outdegree_popularity_sqrt: return s * std::sqrt(static_cast<double>(outdeg[j]));
    case covariate_ego: return s * vE;
    case covariate_alter: return s * vA;
    case covariate_similarity: return s * (1.0 - std::fabs(vE - vA) * p1 - p2);
    case covariate_same: return std::fabs(vE - vA) < 1e-9 ? s : 0.0;
    case indegree_activity: return s * indeg[i];
    case indegree_activity_sqrt: return s * std::sqrt(static_cast<double>(indeg[i]));
    case outdegree_activity: return s * (2.0 * outdeg[i] + s);
    case outdegree_activity_sqrt: {
      const double d = outdeg[i];
      return (d + s) * std::sqrt(d + s) - d * std::sqrt(d);
    }
    case outdegree_truncated: {
      const double d = outdeg[i];
      return std::fmin(d + s, p1) - std::fmin(d, p1);
    }
    case reciprocated_degree_activity: return s * ((outdeg[i] + s) * t.at(j, i) + rec);
    case covariate_higher:
      if (vE > vA + 1e-9) return s;
      return std::fabs(vE - vA) <= 1e-9 ? s / 2.0 : 0.0;
    case covariate_ego_x_alter: return s * vE * vA;
    case dyadic_covariate: return s * w;
    case gw_forward_shared_partners: return s * T[t.two_paths(i, j)];
    case covariate_sum: return s * (vE + vA);
    case gw_out_shared_partners: return s * T[t.shared_out(i, j)];
    case gw_in_shared_partners: return s * T[t.shared_in(i, j)];
    case gw_backward_shared_partners: return s * T[t.two_paths(j, i)];
    case gw_forward_dyadwise_partners: return forward_dyadwise_change(t, i, j, s, T);
    case gw_out_dyadwise_partners: return out_dyadwise_change(t, i, j, s, T);
    case covariate_alter_at_least: return vA >= p1 - 1e-12 ? s : 0.0;
    default: return 0.0;  // interaction (evaluated by the caller) and unknown codes
  }
}

double behavior_effect_change(int32_t code, double s, double zc, int32_t nA, double S, int32_t H,
                              int32_t E, int32_t Lo, double R, double Q) {
  // Alters that ego's move brings closer minus those it moves away from.
  const double m = s > 0 ? H - E - Lo : Lo - E - H;
  switch (code) {
    case behavior_linear: return s;
    case behavior_quadratic: return (2.0 * zc + s) * s;
    case behavior_average_alter: return nA > 0 ? s * S / nA : 0.0;
    case behavior_average_similarity: return nA != 0 ? m / (nA * R) : 0.0;
    case behavior_total_similarity: return nA != 0 ? m / R - nA * Q : 0.0;
    default: return 0.0;
  }
}

}  // namespace velto
