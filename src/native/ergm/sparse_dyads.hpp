// The dyads an edge-list chain may toggle, without an n x n mask: all dyads;
// only the listed ones (a sorted list of free dyads); all but the listed
// ones (a sorted list of fixed dyads); or those between the cells of a
// block table over node codes (blocks by a categorical attribute, and the
// between-mode dyads of a two-mode network). A dyad move draws the k-th free
// dyad in the row-major order of DyadSpace (directed i != j; undirected
// i > j), so a masked edge-list chain makes the moves of the bit-row chain
// with the same mask. Memory O(listed dyads) or O(n + codes^2).
#ifndef VELTO_ERGM_SPARSE_DYADS_HPP
#define VELTO_ERGM_SPARSE_DYADS_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/philox.hpp"
#include "ergm/sparse_network.hpp"
#include "velto_sparse.h"

namespace velto {

class SparseDyads {
 public:
  // All dyads, or those `mask` leaves free (null: all). The mask's lists
  // and codes must have been checked (sparse_mask_status()).
  SparseDyads(int n, bool directed, const velto_sparse_mask* mask = nullptr);

  int64_t count() const { return count_; }  // the free dyads
  double proposable() const { return static_cast<double>(count_); }
  bool free(int i, int j) const;  // (i, j) as listed: undirected i > j

  // The dyad of a dyad move with pick word `pick`; `extra` gives word 2 of
  // the step's block when more than 2^32 dyads need more bits.
  template <class Extra>
  void draw(uint32_t pick, Extra&& extra, int& i, int& j) const {
    int64_t k;
    if (count_ <= (int64_t{1} << 32)) {
      k = draw_index(uniform_open01(pick), count_);
    } else {
      const uint64_t bits = (static_cast<uint64_t>(pick) << 32) | extra();
      k = static_cast<int64_t>((static_cast<unsigned __int128>(bits) * static_cast<uint64_t>(count_)) >> 64);
    }
    free_dyad(k, i, j);
  }

 private:
  int64_t number(int i, int j) const {
    if (directed_) return static_cast<int64_t>(i) * (n_ - 1) + (j > i ? j - 1 : j);
    return static_cast<int64_t>(i) * (i - 1) / 2 + j;
  }
  void decode(int64_t k, int& i, int& j) const;
  void free_dyad(int64_t k, int& i, int& j) const;
  // Blocks: free dyads of row i below head `end` (exclusive).
  int64_t free_in_row_below(int i, int end) const;
  bool free_cell(int a, int b) const { return !fixed_cells_[static_cast<size_t>(a) * n_codes_ + b]; }

  int64_t n_;
  bool directed_;
  int32_t kind_ = VELTO_SPARSE_MASK_NONE;
  int64_t count_ = 0;
  std::vector<uint64_t> listed_;           // free or fixed dyads: sparse keys, sorted
  std::vector<int64_t> fixed_numbers_;     // fixed: their dyad numbers, sorted
  std::vector<int32_t> codes_;             // blocks: node codes
  int32_t n_codes_ = 0;
  std::vector<uint8_t> fixed_cells_;       // blocks: 1 = dyads from code a to b are fixed
  std::vector<std::vector<int32_t>> members_;  // blocks: the nodes of each code, ascending
  std::vector<int64_t> row_start_;         // blocks: free dyads in the rows before i
};

// VELTO_OK, or the status for a mask that does not fit n and directedness:
// VELTO_ERR_RANGE for an unknown kind or counts, VELTO_ERR_ARG for null
// arrays, nodes out of range, self-dyads or codes outside [0, n_codes).
velto_status sparse_mask_status(const velto_sparse_mask* mask, int n, bool directed);

}  // namespace velto

#endif
