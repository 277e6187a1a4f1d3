// Shared-partner counts from bit rows: population counts of row
// intersections, or sums of selected rows for sparse ones.
#include "statistics/shared_partners.hpp"

#include <algorithm>

namespace velto {
namespace {

// Common set bits of two rows over the listed words (all words when every
// word is listed).
__attribute__((always_inline)) inline int common_count(const uint64_t* a_row,
                                                       const uint64_t* b_row,
                                                       const uint32_t* listed, size_t n_listed,
                                                       size_t words) {
  int count = 0;
  if (n_listed == words) {
    for (size_t w = 0; w < words; ++w) count += __builtin_popcountll(a_row[w] & b_row[w]);
  } else {
    for (size_t k = 0; k < n_listed; ++k) {
      const uint32_t w = listed[k];
      count += __builtin_popcountll(a_row[w] & b_row[w]);
    }
  }
  return count;
}

// out[j] = common bits of a's row and b's row j, for every j (columns null)
// or for the set bits j of `columns`; `nonzero` lists the words where a's row
// has bits. Inlined into one build per instruction set.
__attribute__((always_inline)) inline void intersect_row(const uint64_t* a_row,
                                                         const std::vector<uint32_t>& nonzero,
                                                         const BitMatrix& b,
                                                         const uint64_t* columns, int32_t* out) {
  const size_t words = b.words, n_listed = nonzero.size();
  const uint32_t* listed = nonzero.data();
  if (!columns) {
    for (int j = 0; j < b.n; ++j) out[j] = common_count(a_row, b.row(j), listed, n_listed, words);
    return;
  }
  for (size_t w = 0; w < words; ++w) {
    for (uint64_t bits = columns[w]; bits != 0; bits &= bits - 1) {
      const int j = static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
      out[j] = common_count(a_row, b.row(j), listed, n_listed, words);
    }
  }
}

using RowIntersector = void (*)(const uint64_t*, const std::vector<uint32_t>&, const BitMatrix&,
                                const uint64_t*, int32_t*);

void intersect_row_portable(const uint64_t* a_row, const std::vector<uint32_t>& nonzero,
                            const BitMatrix& b, const uint64_t* columns, int32_t* out) {
  intersect_row(a_row, nonzero, b, columns, out);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same loop with the processor's population-count instruction; the
// portable build calls a library routine per word.
__attribute__((target("popcnt"))) void intersect_row_popcnt(const uint64_t* a_row,
                                                             const std::vector<uint32_t>& nonzero,
                                                             const BitMatrix& b,
                                                             const uint64_t* columns,
                                                             int32_t* out) {
  intersect_row(a_row, nonzero, b, columns, out);
}

RowIntersector row_intersector() {
  return __builtin_cpu_supports("popcnt") ? intersect_row_popcnt : intersect_row_portable;
}
#else
RowIntersector row_intersector() { return intersect_row_portable; }
#endif

// Calls visit(m) for every set bit m of a row, in increasing order.
template <typename Visit>
void for_each_bit(const uint64_t* row, size_t words, Visit visit) {
  for (size_t w = 0; w < words; ++w) {
    for (uint64_t bits = row[w]; bits != 0; bits &= bits - 1)
      visit(static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
  }
}

// Row i of the table as sum over m in a's row of row m of b_transposed.
void scatter_row(const uint64_t* a_row, const BitMatrix& b_transposed, int32_t* out) {
  std::fill(out, out + b_transposed.n, 0);
  for_each_bit(a_row, b_transposed.words, [&](int m) {
    for_each_bit(b_transposed.row(m), b_transposed.words, [&](int j) { ++out[j]; });
  });
}

size_t set_bits(const uint64_t* row, size_t words) {
  size_t count = 0;
  for (size_t w = 0; w < words; ++w) count += static_cast<size_t>(__builtin_popcountll(row[w]));
  return count;
}

}  // namespace

void pack_out_and_in_rows(const uint8_t* adj, int n, BitMatrix& out_rows, BitMatrix& in_rows) {
  const size_t words = (static_cast<size_t>(n) + 63) / 64;
  for (BitMatrix* m : {&out_rows, &in_rows}) {
    m->n = n;
    m->words = words;
    m->bits.assign(static_cast<size_t>(n) * words, 0);
    m->row_counts.assign(static_cast<size_t>(n), 0);
  }
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = adj + static_cast<size_t>(i) * n;
    uint64_t* out_row = out_rows.bits.data() + static_cast<size_t>(i) * words;
    for (int j = 0; j < n; ++j) {
      if (!row[j]) continue;
      out_row[j >> 6] |= uint64_t{1} << (j & 63);
      in_rows.bits[static_cast<size_t>(j) * words + (i >> 6)] |= uint64_t{1} << (i & 63);
      ++out_rows.row_counts[i];
      ++in_rows.row_counts[j];
    }
  }
}

void intersection_row(const BitMatrix& a, const BitMatrix& b, const BitMatrix& b_transposed,
                      int i, const uint64_t* columns, std::vector<uint32_t>& nonzero,
                      int32_t* out) {
  const size_t words = a.words, n = static_cast<size_t>(b.n);
  const uint64_t* a_row = a.row(i);
  nonzero.clear();
  for (size_t w = 0; w < words; ++w)
    if (a_row[w]) nonzero.push_back(static_cast<uint32_t>(w));
  // Estimated words touched by each way of counting: intersections at the
  // requested entries or at all n, or clearing the row and adding up
  // b_transposed's row m for every m in a's row.
  const size_t per_entry = std::max<size_t>(nonzero.size(), 1);
  const size_t all_entries = n * per_entry;
  const size_t some_entries = columns ? words + set_bits(columns, words) * per_entry : all_entries;
  size_t scatter = n;
  for_each_bit(a_row, words, [&](int m) {
    scatter += words + static_cast<size_t>(b_transposed.row_counts[m]);
  });
  if (columns && some_entries <= scatter && some_entries < all_entries)
    row_intersector()(a_row, nonzero, b, columns, out);
  else if (scatter < all_entries)
    scatter_row(a_row, b_transposed, out);
  else
    row_intersector()(a_row, nonzero, b, nullptr, out);
}

void intersection_table(const BitMatrix& a, const BitMatrix& b, const BitMatrix& b_transposed,
                        int32_t* table) {
  std::vector<uint32_t> nonzero;
  nonzero.reserve(a.words);
  for (int i = 0; i < a.n; ++i)
    intersection_row(a, b, b_transposed, i, nullptr, nonzero,
                     table + static_cast<size_t>(i) * a.n);
}

}  // namespace velto
