// Pseudo-likelihood design rows: (1, reverse tie, transitive-triple change)
// and the response for every ordered pair of distinct nodes.
#include <cstdint>

#include "statistics/bit_matrix.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Sum over every m (none excluded) of y_im y_mk + y_im y_km + y_mk y_mi: the
// two-paths i->m->k, the out-neighbours i and k share, the in-neighbours
// they share. `out` holds the rows of y, `in` its columns.
// One pass over the words of the four rows involved.
int transitive_change(const BitMatrix& out, const BitMatrix& in, int i, int k) {
  const uint64_t* out_i = out.row(i);
  const uint64_t* out_k = out.row(k);
  const uint64_t* in_i = in.row(i);
  const uint64_t* in_k = in.row(k);
  int sum = 0;
  for (size_t w = 0; w < out.words(); ++w)
    sum += bit_count(out_i[w] & in_k[w]) + bit_count(out_i[w] & out_k[w]) +
           bit_count(in_k[w] & in_i[w]);
  return sum;
}

void write_rows(const uint8_t* adj, int n, float* X, uint8_t* y) {
  BitMatrix out(n), in(n);
  out.load_rows(adj);
  in.load_columns(adj);
  size_t r = 0;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      float* row = X + 3 * r;
      row[0] = 1.0f;
      row[1] = adj[static_cast<size_t>(k) * n + i] ? 1.0f : 0.0f;
      row[2] = static_cast<float>(transitive_change(out, in, i, k));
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
