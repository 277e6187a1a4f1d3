// Cross-network statistics: one statistic relating each network of a stack
// to a second, fixed network on the same actors (codes 33 to 37).
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/effect_codes.hpp"
#include "statistics/bit_matrix.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Codes 33 to 35: integer counts, exact in any summation order.
template <typename Keep>
double count_ties(const uint8_t* x, int n, Keep keep) {
  int64_t count = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = x + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j)
      if (row[j] && keep(i, j)) ++count;
  }
  return static_cast<double>(count);
}

double dyadic_statistic(int code, const uint8_t* x, const uint8_t* other, int n) {
  auto o = [&](int i, int j) { return other[static_cast<size_t>(i) * n + j] != 0; };
  switch (code) {
    case cross_same_tie:
      return count_ties(x, n, [&](int i, int j) { return o(i, j); });
    case cross_reverse_tie:
      return count_ties(x, n, [&](int i, int j) { return o(j, i); });
    default:  // cross_mutual_tie
      return count_ties(x, n, [&](int i, int j) { return o(i, j) && o(j, i); });
  }
}

// Code 36. Visits row i of every network before row i + 1, so each value
// S_ij is counted once per call however many networks tie i to j, and each
// network's sum still runs over i, then j, in increasing order.
void shared_out_neighbour_sums(const uint8_t* stack, const uint8_t* other, int n, int n_stack,
                               bool square_root, double* out) {
  BitMatrix o(n);
  o.load_rows(other);
  std::vector<double> value(static_cast<size_t>(n));
  std::vector<int> filled_for_row(static_cast<size_t>(n), -1);
  const size_t net_bytes = static_cast<size_t>(n) * n;
  for (int t = 0; t < n_stack; ++t) out[t] = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int t = 0; t < n_stack; ++t) {
      const uint8_t* row = stack + t * net_bytes + static_cast<size_t>(i) * n;
      double sum = out[t];
      for (int j = 0; j < n; ++j) {
        if (!row[j]) continue;
        if (filled_for_row[j] != i) {
          const double shared = common_bits(o.row(i), o.row(j), o.words());
          value[j] = square_root ? std::sqrt(shared) : shared;
          filled_for_row[j] = i;
        }
        sum += value[j];
      }
      out[t] = sum;
    }
  }
}

// Code 37: sum over ties i->j of X of |O-row i AND X-column j|.
double mixed_two_path_count(const uint8_t* x, const BitMatrix& o, BitMatrix& x_columns, int n) {
  x_columns.load_columns(x);
  int64_t count = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = x + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j)
      if (row[j]) count += common_bits(o.row(i), x_columns.row(j), o.words());
  }
  return static_cast<double>(count);
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_cross_stats(const uint8_t* stack, const uint8_t* other, int n,
                                          int n_stack, int code, double param, double* out) {
  if (!stack || !other || n < 1 || n > 8192 || !out || n_stack < 1) return VELTO_ERR_ARG;
  if (code < velto::cross_same_tie || code > velto::cross_mixed_two_paths) return VELTO_ERR_UNSUPPORTED;
  const size_t net_bytes = static_cast<size_t>(n) * n;
  if (code == velto::cross_shared_out) {
    velto::shared_out_neighbour_sums(stack, other, n, n_stack, param >= 2.0, out);
  } else if (code == velto::cross_mixed_two_paths) {
    velto::BitMatrix o(n), x_columns(n);
    o.load_rows(other);
    for (int t = 0; t < n_stack; ++t)
      out[t] = velto::mixed_two_path_count(stack + t * net_bytes, o, x_columns, n);
  } else {
    for (int t = 0; t < n_stack; ++t)
      out[t] = velto::dyadic_statistic(code, stack + t * net_bytes, other, n);
  }
  return VELTO_OK;
}
