// Shared-partner count tables of a network, n x n 32-bit counts each:
// table[i*n + j] = #m with a[i][m] = 1 and b[j][m] = 1 for two bit matrices a, b
// (the out-tie rows or the in-tie rows of the network).
#ifndef VELTO_STATISTICS_SHARED_PARTNERS_HPP
#define VELTO_STATISTICS_SHARED_PARTNERS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto {

// n rows of 64-bit words; bit m & 63 of word m >> 6 of row i is entry [i][m].
struct BitMatrix {
  int n = 0;
  size_t words = 0;
  std::vector<uint64_t> bits;
  std::vector<int> row_counts;  // set bits per row

  const uint64_t* row(int i) const { return bits.data() + static_cast<size_t>(i) * words; }
};

// Out-tie rows (entry [i][j] = y_ij) and in-tie rows (entry [j][i] = y_ij) of
// an n*n byte matrix, non-zero bytes being ties. One pass over the bytes.
void pack_out_and_in_rows(const uint8_t* adj, int n, BitMatrix& out_rows, BitMatrix& in_rows);

// table[i*n + j] = sum_m a[i][m] b[j][m] for all i, j, where b_transposed is
// the transpose of b (entry [m][j] = b[j][m]). Each row is counted either by
// intersecting bit rows (population counts over the non-zero words of a's
// row) or, for sparse rows, by adding up the rows of b_transposed selected by
// a's row, whichever touches fewer words; both give the same counts.
// Cost: O(n^2 * W) at most, W = (n + 63) / 64; O(n^2 + ties * degree) for
// sparse networks. `table` holds n*n entries and is overwritten.
void intersection_table(const BitMatrix& a, const BitMatrix& b, const BitMatrix& b_transposed,
                        int32_t* table);

}  // namespace velto

#endif
