// Shared-partner counts of a network, row by row or as whole n x n tables of
// 32-bit counts: entry [i][j] = #m with a[i][m] = 1 and b[j][m] = 1 for two bit
// matrices a, b (the out-tie rows or the in-tie rows of the network).
#ifndef VELTO_STATISTICS_SHARED_PARTNERS_HPP
#define VELTO_STATISTICS_SHARED_PARTNERS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/visibility.hpp"
#include "statistics/bit_matrix.hpp"

namespace velto {

// An n x n bit matrix with the number of set bits of each row.
struct CountedBitRows {
  explicit CountedBitRows(int size) : n(size), bits(size), row_counts(size, 0) {}

  int n;
  BitMatrix bits;
  std::vector<int> row_counts;
};

// The out-tie rows (entry [i][j] = y_ij) and the in-tie rows (entry
// [j][i] = y_ij) of an n*n byte matrix, non-zero bytes being ties.
struct VELTO_INTERNAL TieRows {
  TieRows(const uint8_t* adj, int n);

  CountedBitRows out, in;
};

// Row i of the table: out[j] = sum_m a[i][m] b[j][m], for every j when
// `columns` is null, else at least for the set bits j of `columns` (a bit
// row of b's width; other entries may be left as they were). b_transposed is
// the transpose of b (entry [m][j] = b[j][m]). The counts come from
// intersecting bit rows (population counts over the non-zero words of a's
// row) or, for a sparse row, from adding up the rows of b_transposed that
// a's row selects, whichever touches fewer words; both give the same counts.
// `nonzero` is scratch space. Cost: O(n * W) at most, W = (n + 63) / 64;
// O(n + degree * (W + degree)) for a sparse row, and O(W + entries * W) for
// the requested entries only.
VELTO_INTERNAL void intersection_row(const CountedBitRows& a, const CountedBitRows& b,
                                     const CountedBitRows& b_transposed, int i,
                                     const uint64_t* columns, std::vector<uint32_t>& nonzero,
                                     int32_t* out);

// The whole n x n table, row by row: table[i*n + j] as above.
VELTO_INTERNAL void intersection_table(const CountedBitRows& a, const CountedBitRows& b,
                                      const CountedBitRows& b_transposed, int32_t* table);

}  // namespace velto

#endif
