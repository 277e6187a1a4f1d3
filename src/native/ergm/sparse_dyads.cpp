// Free dyads of edge-list chains: counting, drawing the k-th, and testing.
#include "ergm/sparse_dyads.hpp"

namespace velto {
namespace {

// A listed dyad as the chain lists it: undirected (larger, smaller).
uint64_t listed_key(int i, int j, bool directed) {
  // Both orders of an undirected pair become one key, (2, 5) and (5, 2) alike that of (5, 2), so
  // the constructor can drop them as duplicates and free() finds the pair when asked with i > j.
  if (!directed && i < j) std::swap(i, j);
  return sparse_key(i, j);
}

}  // namespace

velto_status sparse_mask_status(const velto_sparse_mask* mask, int n, bool directed) {
  (void)directed;
  // No mask leaves every dyad free, so the arrays are not read.
  if (!mask || mask->kind == VELTO_SPARSE_MASK_NONE) return VELTO_OK;
  if (mask->kind == VELTO_SPARSE_MASK_FREE || mask->kind == VELTO_SPARSE_MASK_FIXED) {
    if (mask->n_dyads < 0) return VELTO_ERR_RANGE;
    // An empty list may come with null arrays.
    if (mask->n_dyads > 0 && (!mask->tails || !mask->heads)) return VELTO_ERR_ARG;
    for (int64_t d = 0; d < mask->n_dyads; ++d) {
      const int i = mask->tails[d], j = mask->heads[d];
      // A self-dyad has no number of its own: in a directed network number(i, i) equals number(i,
      // i + 1), which would fix the wrong dyad.
      if (i < 0 || j < 0 || i >= n || j >= n || i == j) return VELTO_ERR_ARG;
    }
    return VELTO_OK;
  }
  if (mask->kind != VELTO_SPARSE_MASK_BLOCKS) return VELTO_ERR_RANGE;
  if (mask->n_codes < 1 || mask->n_codes > 65535) return VELTO_ERR_RANGE;
  if (!mask->codes || !mask->fixed_cells) return VELTO_ERR_ARG;
  // The constructor uses these codes unchecked as indices into members_ and the rows of
  // fixed_cells_.
  for (int v = 0; v < n; ++v)
    if (mask->codes[v] < 0 || mask->codes[v] >= mask->n_codes) return VELTO_ERR_ARG;
  return VELTO_OK;
}

SparseDyads::SparseDyads(int n, bool directed, const velto_sparse_mask* mask) : n_(n), directed_(directed) {
  // Widened before the product, which passes 32 bits from n = 46342 on.
  const int64_t pairs = static_cast<int64_t>(n) * (n - 1);
  const int64_t all = directed ? pairs : pairs / 2;
  kind_ = mask ? mask->kind : VELTO_SPARSE_MASK_NONE;
  count_ = all;
  if (kind_ == VELTO_SPARSE_MASK_FREE || kind_ == VELTO_SPARSE_MASK_FIXED) {
    listed_.reserve(static_cast<size_t>(mask->n_dyads));
    for (int64_t d = 0; d < mask->n_dyads; ++d) listed_.push_back(listed_key(mask->tails[d], mask->heads[d], directed));
    std::sort(listed_.begin(), listed_.end());
    // count_ is taken from the size of the list, so a repeated dyad would be counted twice.
    listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
    const int64_t listed = static_cast<int64_t>(listed_.size());
    if (kind_ == VELTO_SPARSE_MASK_FREE) {
      count_ = listed;
    } else {
      count_ = all - listed;
      // Row-major keys sort as the dyad numbers do.
      fixed_numbers_.reserve(listed_.size());
      for (uint64_t key : listed_) fixed_numbers_.push_back(number(key_tail(key), key_head(key)));
    }
  } else if (kind_ == VELTO_SPARSE_MASK_BLOCKS) {
    n_codes_ = mask->n_codes;
    codes_.assign(mask->codes, mask->codes + n);
    fixed_cells_.assign(mask->fixed_cells, mask->fixed_cells + static_cast<size_t>(n_codes_) * n_codes_);
    members_.assign(static_cast<size_t>(n_codes_), {});
    // Visiting v in ascending order leaves each member list sorted, as the binary search in
    // free_in_row_below() needs.
    for (int v = 0; v < n; ++v) members_[static_cast<size_t>(codes_[static_cast<size_t>(v)])].push_back(v);
    row_start_.assign(static_cast<size_t>(n) + 1, 0);
    // Running sums: row i holds numbers row_start_[i] up to, but not including, row_start_[i + 1].
    // An undirected row stops at head i, so each pair counts once.
    for (int i = 0; i < n; ++i)
      row_start_[static_cast<size_t>(i) + 1] = row_start_[static_cast<size_t>(i)] + free_in_row_below(i, directed ? n : i);
    count_ = row_start_.back();
  }
}

bool SparseDyads::free(int i, int j) const {
  switch (kind_) {
    case VELTO_SPARSE_MASK_FREE:
      return std::binary_search(listed_.begin(), listed_.end(), sparse_key(i, j));
    case VELTO_SPARSE_MASK_FIXED:
      return !std::binary_search(listed_.begin(), listed_.end(), sparse_key(i, j));
    case VELTO_SPARSE_MASK_BLOCKS:
      // The code of i picks the table row here and in free_in_row_below(), so test and count agree
      // even if the table is not symmetric.
      return free_cell(codes_[static_cast<size_t>(i)], codes_[static_cast<size_t>(j)]);
    default:
      return true;
  }
}

int64_t SparseDyads::free_in_row_below(int i, int end) const {
  const int a = codes_[static_cast<size_t>(i)];
  int64_t count = 0;
  for (int b = 0; b < n_codes_; ++b) {
    if (!free_cell(a, b)) continue;
    const std::vector<int32_t>& nodes = members_[static_cast<size_t>(b)];
    count += std::lower_bound(nodes.begin(), nodes.end(), end) - nodes.begin();
    // Undirected calls have end <= i, so i was not counted and nothing is taken off.
    if (b == a && i < end) --count;  // never the self-dyad
  }
  return count;
}

void SparseDyads::free_dyad(int64_t k, int& i, int& j) const {
  switch (kind_) {
    case VELTO_SPARSE_MASK_FREE: {
      const uint64_t key = listed_[static_cast<size_t>(k)];
      i = key_tail(key);
      j = key_head(key);
      return;
    }
    case VELTO_SPARSE_MASK_FIXED: {
      // The k-th number missing from the fixed ones: k plus the fixed
      // numbers f_q (q-th, from 0) with f_q - q <= k.
      int64_t lo = 0, hi = static_cast<int64_t>(fixed_numbers_.size());
      // f_q - q is the count of free numbers below f_q and never falls as q grows, so bisection
      // works. With 2 and 5 fixed and k = 4, both pass (2 and 4), lo ends at 2 and the dyad number
      // is 6.
      while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (fixed_numbers_[static_cast<size_t>(mid)] - mid <= k) lo = mid + 1;
        else hi = mid;
      }
      decode(k + lo, i, j);
      return;
    }
    case VELTO_SPARSE_MASK_BLOCKS: {
      // Taking the last row that starts at or before k skips empty rows: with starts 0, 0, 2, 2, 5
      // and k = 2 the row is 3, not the empty row 2.
      const auto row = std::upper_bound(row_start_.begin(), row_start_.end(), k) - row_start_.begin() - 1;
      i = static_cast<int>(row);
      const int64_t r = k - row_start_[static_cast<size_t>(row)];
      // The smallest head h with r + 1 free dyads of the row below h + 1.
      int lo = 0, hi = directed_ ? static_cast<int>(n_) - 1 : i - 1;
      // The count does not rise at the self-dyad or at a fixed head, so the smallest head found is
      // a free one.
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (free_in_row_below(i, mid + 1) > r) hi = mid;
        else lo = mid + 1;
      }
      j = lo;
      return;
    }
    default:
      decode(k, i, j);
  }
}

void SparseDyads::decode(int64_t k, int& i, int& j) const {
  if (directed_) {
    const int64_t width = n_ - 1;
    const int64_t row = k / width, r = k - row * width;
    i = static_cast<int>(row);
    // Heads from the diagonal on shift up by one: n = 4, k = 4 gives row 1, r = 1 and head 2.
    j = static_cast<int>(r >= row ? r + 1 : r);
    return;
  }
  // Row i starts at i(i - 1)/2, and the root inverts that. Rounding for large k can miss by a row,
  // which the two loops correct in exact integers. For k = 7 the root gives 4.27, so row 4, which
  // starts at 6, and head 1.
  int64_t row = static_cast<int64_t>((1.0 + std::sqrt(8.0 * static_cast<double>(k) + 1.0)) * 0.5);
  while (row * (row - 1) / 2 > k) --row;
  while ((row + 1) * row / 2 <= k) ++row;
  i = static_cast<int>(row);
  j = static_cast<int>(k - row * (row - 1) / 2);
}

}  // namespace velto
