// 64-bit bit-row matrices and population counts for the statistics that
// count shared neighbours and two-paths.
#ifndef VELTO_STATISTICS_BIT_MATRIX_HPP
#define VELTO_STATISTICS_BIT_MATRIX_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto {

// Set bits of one word. Without a hardware population count (R builds with
// plain -O2) the builtin becomes a library call; the inline bit-slice sum is
// about twice as fast.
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

// Number of positions set in both rows.
inline int and_count(const uint64_t* a, const uint64_t* b, size_t words) {
  int count = 0;
  for (size_t k = 0; k < words; ++k) count += bit_count(a[k] & b[k]);
  return count;
}

// n rows of n bits, bit j of row i stored in word j >> 6 of the row.
class BitMatrix {
 public:
  explicit BitMatrix(int n)
      : n_(n), words_((static_cast<size_t>(n) + 63) >> 6), bits_(static_cast<size_t>(n) * words_) {}

  size_t words() const { return words_; }
  const uint64_t* row(int i) const { return bits_.data() + static_cast<size_t>(i) * words_; }
  uint64_t* row(int i) { return bits_.data() + static_cast<size_t>(i) * words_; }

  static bool test(const uint64_t* row, int j) { return (row[j >> 6] >> (j & 63)) & 1u; }
  static void set(uint64_t* row, int j) { row[j >> 6] |= uint64_t{1} << (j & 63); }

  // Row i holds row i of the n*n byte matrix (non-zero = set).
  void load_rows(const uint8_t* adj) {
    clear();
    for (int i = 0; i < n_; ++i) {
      const uint8_t* bytes = adj + static_cast<size_t>(i) * n_;
      uint64_t* out = row(i);
      for (int j = 0; j < n_; ++j)
        out[j >> 6] |= static_cast<uint64_t>(bytes[j] != 0) << (j & 63);
    }
  }

  // Row j holds column j of the byte matrix (the in-ties of node j).
  void load_columns(const uint8_t* adj) {
    clear();
    for (int i = 0; i < n_; ++i) {
      const uint8_t* bytes = adj + static_cast<size_t>(i) * n_;
      const uint64_t bit = uint64_t{1} << (i & 63);
      const size_t word = static_cast<size_t>(i) >> 6;
      for (int j = 0; j < n_; ++j)
        if (bytes[j]) bits_[static_cast<size_t>(j) * words_ + word] |= bit;
    }
  }

 private:
  void clear() {
    for (uint64_t& w : bits_) w = 0;
  }

  int n_;
  size_t words_;
  std::vector<uint64_t> bits_;
};

}  // namespace velto

#endif
