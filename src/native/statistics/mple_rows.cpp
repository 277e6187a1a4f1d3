// Pseudo-likelihood design rows: (1, reverse tie, transitive-triple change)
// and the response for every ordered pair of distinct nodes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "statistics/bit_matrix.hpp"
#include "core/tie_lists.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Column 2 of the rows (i, k) for one i: change[k] = sum over every m (none
// excluded) of y_im y_mk + y_im y_km + y_mk y_mi, i.e. the two-paths
// i -> m -> k, the out-neighbours i and k share and the in-neighbours they
// share. Two exact ways to the same integers: walking the tie lists costs
// the sum of squared degrees, intersecting bit rows n * words per node; the
// cheaper one is chosen once per network.
class TransitiveChange {
 public:
  TransitiveChange(const uint8_t* adj, int n) : n_(n), change_(static_cast<size_t>(n)) {
    ties_.load(adj, n);
    double walk = 0.0;
    for (int m = 0; m < n; ++m) {
      const double in = static_cast<double>(ties_.in(m).size());
      const double out = static_cast<double>(ties_.out(m).size());
      walk += in * (in + out) + out * out;
    }
    const double words = static_cast<double>((n + 63) / 64);
    use_bits_ = 3.0 * n * (n - 1.0) * words < walk;
    if (use_bits_) {
      out_rows_ = BitMatrix(n);
      out_rows_.load_rows(adj);
      in_rows_ = BitMatrix(n);
      in_rows_.load_columns(adj);
    }
  }

  const std::vector<int>& row(int i) {
    if (use_bits_) {
      for (int k = 0; k < n_; ++k) change_[k] = intersect(i, k);
    } else {
      std::fill(change_.begin(), change_.end(), 0);
      for (int m : ties_.out(i)) {
        for (int k : ties_.out(m)) ++change_[k];  // y_im y_mk
        for (int k : ties_.in(m)) ++change_[k];   // y_im y_km
      }
      for (int m : ties_.in(i))
        for (int k : ties_.out(m)) ++change_[k];  // y_mk y_mi
    }
    return change_;
  }

 private:
  int intersect(int i, int k) const {
    const size_t words = out_rows_.words();
    return common_bits(out_rows_.row(i), in_rows_.row(k), words) +
           common_bits(out_rows_.row(i), out_rows_.row(k), words) +
           common_bits(in_rows_.row(k), in_rows_.row(i), words);
  }

  int n_;
  TieLists ties_;
  bool use_bits_ = false;
  BitMatrix out_rows_{0}, in_rows_{0};
  std::vector<int> change_;
};

void write_rows(const uint8_t* adj, int n, float* X, uint8_t* y) {
  TransitiveChange transitive(adj, n);
  size_t r = 0;
  for (int i = 0; i < n; ++i) {
    const std::vector<int>& change = transitive.row(i);
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      float* row = X + 3 * r;
      row[0] = 1.0f;
      row[1] = adj[static_cast<size_t>(k) * n + i] ? 1.0f : 0.0f;
      row[2] = static_cast<float>(change[k]);
      y[r] = adj[static_cast<size_t>(i) * n + k] ? 1 : 0;
      ++r;
    }
  }
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_ergm_mple_stats(const uint8_t* adj, int n, float* X, uint8_t* y,
                                              int* out_nrow, int* out_ncol) {
  if (!X || !y || !adj) return VELTO_ERR_ARG;
  if (n < 2 || n > 65535) return VELTO_ERR_RANGE;
  velto::write_rows(adj, n, X, y);
  if (out_nrow) *out_nrow = static_cast<int>(static_cast<int64_t>(n) * (n - 1));
  if (out_ncol) *out_ncol = 3;
  return VELTO_OK;
}
