// Bit-row matrices: n rows of W = words_per_row<Word>(n) words, bit j % B
// of word i*W + j / B (B bits per word) is the tie i->j. The actor-oriented
// records use 32-bit words, the statistics 64-bit ones. Conversion from and
// to byte adjacency matrices, and population counts of row intersections.
#ifndef VELTO_CORE_BIT_ROWS_HPP
#define VELTO_CORE_BIT_ROWS_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/visibility.hpp"

namespace velto {

template <typename Word>
constexpr int kWordBits = static_cast<int>(8 * sizeof(Word));
// 32- or 64-bit words: j >> kWordShift is j's word, j & (kWordBits - 1) its bit.
template <typename Word>
constexpr int kWordShift = sizeof(Word) == 8 ? 6 : 5;

template <typename Word = uint32_t>
inline int words_per_row(int n) {
  return (n + kWordBits<Word> - 1) >> kWordShift<Word>;
}

template <typename Word>
inline bool test_bit(const Word* row, int j) {
  return (row[j >> kWordShift<Word>] >> (j & (kWordBits<Word> - 1))) & 1u;
}
template <typename Word>
inline void set_bit(Word* row, int j) {
  row[j >> kWordShift<Word>] |= Word{1} << (j & (kWordBits<Word> - 1));
}
template <typename Word>
inline void clear_bit(Word* row, int j) {
  row[j >> kWordShift<Word>] &= ~(Word{1} << (j & (kWordBits<Word> - 1)));
}

// Packs an n*n byte matrix (non-zero = tie) into its bit rows (`out_rows`)
// and its transposed bit rows, the in-ties (`in_rows`); either may be null.
// Each output holds n*W words and is overwritten.
template <typename Word>
void pack_bit_rows(const uint8_t* adj, int n, Word* out_rows,
                   std::common_type_t<Word>* in_rows) {
  constexpr int shift = kWordShift<Word>, mask = kWordBits<Word> - 1;
  const size_t w = static_cast<size_t>(words_per_row<Word>(n));
  const size_t total = static_cast<size_t>(n) * w;
  if (out_rows) {
    for (size_t k = 0; k < total; ++k) out_rows[k] = 0;
    for (int i = 0; i < n; ++i) {
      const uint8_t* bytes = adj + static_cast<size_t>(i) * n;
      Word* out = out_rows + static_cast<size_t>(i) * w;
      for (int j = 0; j < n; ++j) out[j >> shift] |= static_cast<Word>(bytes[j] != 0) << (j & mask);
    }
  }
  if (in_rows) {
    for (size_t k = 0; k < total; ++k) in_rows[k] = 0;
    for (int i = 0; i < n; ++i) {
      const uint8_t* bytes = adj + static_cast<size_t>(i) * n;
      const Word bit = Word{1} << (i & mask);
      const size_t word = static_cast<size_t>(i >> shift);
      for (int j = 0; j < n; ++j)
        if (bytes[j]) in_rows[static_cast<size_t>(j) * w + word] |= bit;
    }
  }
}

// Writes `row_count` bit rows of n bits (W words each) as row_count*n bytes
// of 0 and 1.
template <typename Word>
void unpack_bit_rows(const Word* rows, size_t row_count, int n, uint8_t* out) {
  const size_t w = static_cast<size_t>(words_per_row<Word>(n));
  for (size_t r = 0; r < row_count; ++r) {
    const Word* row = rows + r * w;
    uint8_t* bytes = out + r * static_cast<size_t>(n);
    for (int j = 0; j < n; ++j) bytes[j] = test_bit(row, j) ? 1 : 0;
  }
}

// Set bits of one word. R compiles for the baseline instruction set, where
// the builtin becomes a library call; the inline bit-slice sum is about
// twice as fast there.
inline int bit_count(uint64_t v) {
#ifdef __POPCNT__
  return __builtin_popcountll(v);
#else
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
#endif
}

// Whether the processor has a population-count instruction, for code that
// builds its own loops for both cases (false off x86).
VELTO_INTERNAL bool has_popcount_instruction();

// Number of positions set in both rows of `words` words: the processor's
// population-count instruction when it has one (chosen at run time), else a
// bit-slice count the compiler vectorises. Cost O(words).
VELTO_INTERNAL int common_bits(const uint32_t* a, const uint32_t* b, size_t words);
VELTO_INTERNAL int common_bits(const uint64_t* a, const uint64_t* b, size_t words);

}  // namespace velto

#endif
