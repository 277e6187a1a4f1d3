// Shared-partner counts from bit rows: population counts of row
// intersections, or sums of selected rows for sparse ones.
#include "statistics/shared_partners.hpp"

#include <algorithm>

namespace velto {
namespace {

// Set bits of one word: the builtin where the processor's instruction is
// enabled, else the shared bit-slice sum (faster than the library routine).
template <bool hardware>
__attribute__((always_inline)) inline int word_bits(uint64_t v) {
  if (hardware) return __builtin_popcountll(v);
  return bit_count(v);
}

// Common set bits of two rows over the listed words (all words when every
// word is listed).
template <bool hardware>
__attribute__((always_inline)) inline int common_count(const uint64_t* a_row,
                                                       const uint64_t* b_row,
                                                       const uint32_t* listed, size_t n_listed,
                                                       size_t words) {
  int count = 0;
  if (n_listed == words) {
    for (size_t w = 0; w < words; ++w) count += word_bits<hardware>(a_row[w] & b_row[w]);
  } else {
    for (size_t k = 0; k < n_listed; ++k) {
      const uint32_t w = listed[k];
      count += word_bits<hardware>(a_row[w] & b_row[w]);
    }
  }
  return count;
}

// out[j] = common bits of a's row and b's row j, for every j (columns null)
// or for the set bits j of `columns`; `nonzero` lists the words where a's row
// has bits. Inlined into one build per instruction set.
template <bool hardware>
__attribute__((always_inline)) inline void intersect_row(const uint64_t* a_row,
                                                         const std::vector<uint32_t>& nonzero,
                                                         const CountedBitRows& b,
                                                         const uint64_t* columns, int32_t* out) {
  const size_t words = b.bits.words(), n_listed = nonzero.size();
  const uint32_t* listed = nonzero.data();
  if (!columns) {
    for (int j = 0; j < b.n; ++j)
      out[j] = common_count<hardware>(a_row, b.bits.row(j), listed, n_listed, words);
    return;
  }
  for (size_t w = 0; w < words; ++w) {
    for (uint64_t bits = columns[w]; bits != 0; bits &= bits - 1) {
      const int j = static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
      out[j] = common_count<hardware>(a_row, b.bits.row(j), listed, n_listed, words);
    }
  }
}

using RowIntersector = void (*)(const uint64_t*, const std::vector<uint32_t>&,
                                const CountedBitRows&, const uint64_t*, int32_t*);

void intersect_row_portable(const uint64_t* a_row, const std::vector<uint32_t>& nonzero,
                            const CountedBitRows& b, const uint64_t* columns, int32_t* out) {
  intersect_row<false>(a_row, nonzero, b, columns, out);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same loop with the processor's population-count instruction, chosen at
// run time: R compiles for the baseline instruction set.
__attribute__((target("popcnt"))) void intersect_row_popcnt(const uint64_t* a_row,
                                                             const std::vector<uint32_t>& nonzero,
                                                             const CountedBitRows& b,
                                                             const uint64_t* columns,
                                                             int32_t* out) {
  intersect_row<true>(a_row, nonzero, b, columns, out);
}

RowIntersector row_intersector() {
  return has_popcount_instruction() ? intersect_row_popcnt : intersect_row_portable;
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
void scatter_row(const uint64_t* a_row, const CountedBitRows& b_transposed, int32_t* out) {
  const size_t words = b_transposed.bits.words();
  std::fill(out, out + b_transposed.n, 0);
  for_each_bit(a_row, words, [&](int m) {
    for_each_bit(b_transposed.bits.row(m), words, [&](int j) { ++out[j]; });
  });
}

size_t set_bits(const uint64_t* row, size_t words) {
  size_t count = 0;
  for (size_t w = 0; w < words; ++w) count += static_cast<size_t>(bit_count(row[w]));
  return count;
}

void count_row_bits(CountedBitRows& rows) {
  for (int i = 0; i < rows.n; ++i)
    rows.row_counts[i] = static_cast<int>(set_bits(rows.bits.row(i), rows.bits.words()));
}

}  // namespace

TieRows::TieRows(const uint8_t* adj, int n) : out(n), in(n) {
  out.bits.load_rows(adj);
  in.bits.load_columns(adj);
  count_row_bits(out);
  count_row_bits(in);
}

void intersection_row(const CountedBitRows& a, const CountedBitRows& b,
                      const CountedBitRows& b_transposed, int i, const uint64_t* columns,
                      std::vector<uint32_t>& nonzero, int32_t* out) {
  const size_t words = a.bits.words(), n = static_cast<size_t>(b.n);
  const uint64_t* a_row = a.bits.row(i);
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

void intersection_table(const CountedBitRows& a, const CountedBitRows& b,
                        const CountedBitRows& b_transposed, int32_t* table) {
  std::vector<uint32_t> nonzero;
  nonzero.reserve(a.bits.words());
  for (int i = 0; i < a.n; ++i)
    intersection_row(a, b, b_transposed, i, nullptr, nonzero,
                     table + static_cast<size_t>(i) * a.n);
}

}  // namespace velto
