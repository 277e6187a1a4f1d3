// 64-bit bit-row matrices for the statistics that count shared neighbours
// and two-paths.
#ifndef VELTO_STATISTICS_BIT_MATRIX_HPP
#define VELTO_STATISTICS_BIT_MATRIX_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bit_rows.hpp"

namespace velto {

// n rows of n bits, bit j of row i stored in word j >> 6 of the row.
class BitMatrix {
 public:
  explicit BitMatrix(int n)
      : n_(n), words_(static_cast<size_t>(words_per_row<uint64_t>(n))), bits_(static_cast<size_t>(n) * words_) {}

  size_t words() const { return words_; }
  const uint64_t* row(int i) const { return bits_.data() + static_cast<size_t>(i) * words_; }
  uint64_t* row(int i) { return bits_.data() + static_cast<size_t>(i) * words_; }

  // Row i holds row i of the n*n byte matrix (non-zero = set).
  void load_rows(const uint8_t* adj) { pack_bit_rows(adj, n_, bits_.data(), nullptr); }

  // Row j holds column j of the byte matrix (the in-ties of node j).
  void load_columns(const uint8_t* adj) { pack_bit_rows<uint64_t>(adj, n_, nullptr, bits_.data()); }

 private:
  int n_;
  size_t words_;
  std::vector<uint64_t> bits_;
};

}  // namespace velto

#endif
