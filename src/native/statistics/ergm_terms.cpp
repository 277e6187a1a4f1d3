// ERGM term statistics of one observed network (term codes 0 to 6).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/tie_lists.hpp"
#include "velto_native.h"

namespace velto {
namespace {

using Covariates = std::vector<double>;

// Counts over all ordered pairs, row outer and column inner.
template <typename Predicate>
int64_t count_pairs(int n, Predicate keep) {
  int64_t count = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (keep(i, j)) ++count;
  return count;
}

// Double sum over tied ordered pairs, in the same order as count_pairs.
template <typename Value>
double sum_over_ties(const uint8_t* adj, int n, Value value) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (adj[static_cast<size_t>(i) * n + j]) sum += value(i, j);
  return sum;
}

// Pair sums in the order u < v, v ascending, each pair adding
// e^a (1 - r^sp(u, v)) with sp(u, v) = sum_m y_um y_vm (rows u and v).
class SharedPartnerSum {
 public:
  SharedPartnerSum(const uint8_t* adj, int n, float alpha, bool edgewise)
      : adj_(adj), n_(n), edgewise_(edgewise) {
    const double a = static_cast<double>(alpha);
    ea_ = std::exp(a);
    r_ = 1.0 - std::exp(-a);
  }

  // Chooses the cheaper exact count: two-paths through the column lists on
  // sparse networks, bit-row intersections on dense ones. A pair without
  // shared partners adds e^a * 0 = +0, which leaves the sum unchanged while
  // e^a is finite, so the sparse count skips such pairs only then.
  double compute() const {
    TieLists ties;
    ties.load(adj_, n_);
    double two_paths = 0.0;
    for (int m = 0; m < n_; ++m) {
      const double size = static_cast<double>(ties.in(m).size());
      two_paths += size * size;
    }
    const double row_pairs = 0.5 * n_ * static_cast<double>(n_) * words_per_row(n_);
    if (std::isfinite(ea_) && two_paths <= row_pairs) return by_two_paths(ties);
    return by_bit_rows();
  }

 private:
  bool skipped(int u, int v) const {
    return edgewise_ && !adj_[static_cast<size_t>(u) * n_ + v];
  }
  double term(int sp) const { return ea_ * (1.0 - std::pow(r_, static_cast<double>(sp))); }

  double by_bit_rows() const {
    const size_t w = static_cast<size_t>(words_per_row(n_));
    std::vector<uint32_t> rows(static_cast<size_t>(n_) * w);
    pack_bit_rows(adj_, n_, rows.data(), nullptr);
    double sum = 0.0;
    for (int u = 0; u + 1 < n_; ++u)
      for (int v = u + 1; v < n_; ++v)
        if (!skipped(u, v)) sum += term(common_bits(&rows[u * w], &rows[v * w], w));
    return sum;
  }

  // Two-paths u->m<-v through the in-lists, which hold each column's nodes in
  // ascending order.
  double by_two_paths(const TieLists& ties) const {
    std::vector<int> shared(static_cast<size_t>(n_), 0);
    double sum = 0.0;
    for (int u = 0; u + 1 < n_; ++u) {
      const uint8_t* row = adj_ + static_cast<size_t>(u) * n_;
      for (int m = 0; m < n_; ++m) {
        if (!row[m]) continue;
        for (int v : ties.in(m))
          if (v > u) ++shared[v];
      }
      for (int v = u + 1; v < n_; ++v) {
        const int sp = shared[v];
        if (sp == 0) continue;
        shared[v] = 0;
        if (!skipped(u, v)) sum += term(sp);
      }
    }
    return sum;
  }

  const uint8_t* adj_;
  int n_;
  bool edgewise_;
  double ea_;
  double r_;
};

// e^a * sum over pairs u < v (tied pairs only when `edgewise`) of
// 1 - (1 - e^-a)^sp(u, v).
double gw_shared_partners(const uint8_t* adj, int n, float alpha, bool edgewise) {
  return SharedPartnerSum(adj, n, alpha, edgewise).compute();
}

double term_statistic(int code, const uint8_t* adj, int n, double f, float param,
                      const Covariates& x) {
  auto tie = [&](int i, int j) { return adj[static_cast<size_t>(i) * n + j] != 0; };
  switch (code) {
    case tie_count:
      return static_cast<double>(count_pairs(n, tie)) * f;
    case mutual_pairs:
      return static_cast<double>(count_pairs(n, [&](int i, int j) {
               return tie(i, j) && tie(j, i);
             })) * 0.5;
    case node_cov_sum:
      return sum_over_ties(adj, n, [&](int i, int j) { return x[i] + x[j]; }) * f;
    case node_cov_match:
      return static_cast<double>(count_pairs(n, [&](int i, int j) {
               return tie(i, j) && std::fabs(x[i] - x[j]) < 1e-9;
             })) * f;
    case node_cov_distance:
      return sum_over_ties(adj, n, [&](int i, int j) { return std::fabs(x[i] - x[j]); }) * f;
    case gw_edgewise_shared_partners:
      return gw_shared_partners(adj, n, param, true);
    default:  // gw_dyadwise_shared_partners
      return gw_shared_partners(adj, n, param, false);
  }
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_ergm_stats(const uint8_t* adj, int n, int n_terms, int directed,
                                         const int32_t* term_codes, const float* term_params,
                                         const float* node_cov, double* out) {
  if (!adj || !term_codes || !out) return VELTO_ERR_ARG;
  if (n_terms < 1 || n_terms > 8 || n < 1) return VELTO_ERR_RANGE;
  velto::Covariates x(static_cast<size_t>(n), 0.0);
  if (node_cov)
    for (int i = 0; i < n; ++i) x[i] = static_cast<double>(node_cov[i]);
  const double f = directed ? 1.0 : 0.5;
  for (int t = 0; t < n_terms; ++t) {
    const int code = term_codes[t];
    if (code < 0 || code > 6) return VELTO_ERR_UNSUPPORTED;
    const bool gw = code == gw_edgewise_shared_partners || code == gw_dyadwise_shared_partners;
    if (gw && directed) return VELTO_ERR_UNSUPPORTED;
    // Only the geometrically weighted terms read their parameter.
    const float param = (gw && term_params) ? term_params[t] : 0.0f;
    out[t] = velto::term_statistic(code, adj, n, f, param, x);
  }
  return VELTO_OK;
}
