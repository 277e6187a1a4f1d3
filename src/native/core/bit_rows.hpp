// Bit-row matrices: n rows of (n + 31) >> 5 words, bit j & 31 of word
// i*W + (j >> 5) is the tie i->j; conversion from byte adjacency matrices.
#ifndef VELTO_CORE_BIT_ROWS_HPP
#define VELTO_CORE_BIT_ROWS_HPP

#include <cstddef>
#include <cstdint>

namespace velto {

inline int words_per_row(int n) { return (n + 31) >> 5; }

inline bool test_bit(const uint32_t* row, int j) { return (row[j >> 5] >> (j & 31)) & 1u; }
inline void set_bit(uint32_t* row, int j) { row[j >> 5] |= 1u << (j & 31); }
inline void clear_bit(uint32_t* row, int j) { row[j >> 5] &= ~(1u << (j & 31)); }

// Packs an n*n byte matrix (non-zero = tie) into its bit rows and, when
// `in_rows` is not null, the transposed bit rows (the in-ties), in one pass.
// Both outputs hold n*W words and are overwritten.
inline void pack_bit_rows(const uint8_t* adj, int n, uint32_t* out_rows, uint32_t* in_rows) {
  const size_t w = static_cast<size_t>(words_per_row(n));
  const size_t total = static_cast<size_t>(n) * w;
  for (size_t k = 0; k < total; ++k) out_rows[k] = 0;
  if (in_rows)
    for (size_t k = 0; k < total; ++k) in_rows[k] = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = adj + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j) {
      if (!row[j]) continue;
      set_bit(out_rows + i * w, j);
      if (in_rows) set_bit(in_rows + j * w, i);
    }
  }
}

// Number of common set bits of two rows of `words` words.
inline int common_bits(const uint32_t* a, const uint32_t* b, size_t words) {
  int count = 0;
  for (size_t k = 0; k < words; ++k) count += __builtin_popcount(a[k] & b[k]);
  return count;
}

}  // namespace velto

#endif
