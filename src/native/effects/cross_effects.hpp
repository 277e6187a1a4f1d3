// Change contributions of the cross-network effects (codes 33..37) of
// co-evolving networks, in scalar form (one alternative) and column form
// (every alternative of ego at once). O is the effect's other network, C the
// network of the ministep, both n*n bytes. Their network-wide statistics are
// velto_cross_stats. Internal to the engine.
#ifndef VELTO_EFFECTS_CROSS_EFFECTS_HPP
#define VELTO_EFFECTS_CROSS_EFFECTS_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effects/effect_codes.hpp"

namespace velto {

// Change contribution of cross effect `code` when ego i toggles i -> j in C
// (sign s); p1 >= 2 takes the square root of code 36's count. Other codes 0.
// O(1) for codes 33..35, O(n) for 36 and 37.
inline double cross_effect_change(int32_t code, const uint8_t* O, const uint8_t* C, int32_t n,
                                  int32_t i, int32_t j, double s, double p1) {
  const size_t m = static_cast<size_t>(n);
  auto o = [&](int32_t a, int32_t b) { return O[a * m + b] != 0; };
  switch (code) {
    case cross_same_tie: return s * o(i, j);
    case cross_reverse_tie: return s * o(j, i);
    case cross_mutual_tie: return s * (o(i, j) && o(j, i));
    case cross_shared_out: {
      int32_t count = 0;
      for (int32_t k = 0; k < n; ++k) count += o(i, k) && o(j, k);
      return s * (p1 >= 2.0 ? std::sqrt(static_cast<double>(count)) : count);
    }
    case cross_mixed_two_paths: {
      int32_t count = 0;
      for (int32_t k = 0; k < n; ++k) count += o(i, k) && C[k * m + j] != 0;
      return s * count;
    }
    default: return 0.0;
  }
}

// The per-ego count table a cross effect reads: for code 36 the shared
// out-neighbours #m: O[i][m] O[j][m], for code 37 the mixed two-paths
// #m: O[i][m] C[m][j]; none for the others.
inline bool cross_effect_counts(int32_t code) {
  return code == cross_shared_out || code == cross_mixed_two_paths;
}

// Writes into col[j] the contribution of cross effect `code` for every
// alternative j of ego (sign[j]), before the kind rule, with the arithmetic
// of cross_effect_change; counts is ego's count table (codes 36, 37).
inline void cross_effect_column(int32_t code, const uint8_t* O, int32_t n, int32_t ego,
                                const double* sign, const int32_t* counts, double p1,
                                double* col) {
  const size_t stride = static_cast<size_t>(n);
  const uint8_t* ego_row = O + ego * stride;
  switch (code) {
    case cross_same_tie:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * ego_row[j];
      return;
    case cross_reverse_tie:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * O[j * stride + ego];
      return;
    case cross_mutual_tie:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * (ego_row[j] & O[j * stride + ego]);
      return;
    case cross_shared_out:
      for (int32_t j = 0; j < n; ++j) {
        const double c = counts[j];
        col[j] = sign[j] * (p1 >= 2.0 ? std::sqrt(c) : c);
      }
      return;
    case cross_mixed_two_paths:
      for (int32_t j = 0; j < n; ++j) col[j] = sign[j] * counts[j];
      return;
    default: std::fill(col, col + n, 0.0);
  }
}

}  // namespace velto

#endif
