// Shared-partner count tables from bit rows: population counts of row
// intersections for dense rows, sums of selected rows for sparse ones.
#include "statistics/shared_partners.hpp"

#include <algorithm>

namespace velto {
namespace {

// Counts row i of the table by intersecting a's row with every row of b, over
// the words where a's row has bits. Inlined into one build per instruction set.
__attribute__((always_inline)) inline void intersect_row(const uint64_t* a_row,
                                                         const std::vector<uint32_t>& nonzero,
                                                         const BitMatrix& b, int32_t* out) {
  const size_t words = b.words;
  const bool dense = nonzero.size() == words;
  for (int j = 0; j < b.n; ++j) {
    const uint64_t* b_row = b.row(j);
    int count = 0;
    if (dense) {
      for (size_t w = 0; w < words; ++w) count += __builtin_popcountll(a_row[w] & b_row[w]);
    } else {
      for (uint32_t w : nonzero) count += __builtin_popcountll(a_row[w] & b_row[w]);
    }
    out[j] = count;
  }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same loop with the processor's population-count instruction; the
// portable build calls a library routine per word.
__attribute__((target("popcnt"))) void intersect_row_popcnt(const uint64_t* a_row,
                                                             const std::vector<uint32_t>& nonzero,
                                                             const BitMatrix& b, int32_t* out) {
  intersect_row(a_row, nonzero, b, out);
}

void intersect_row_portable(const uint64_t* a_row, const std::vector<uint32_t>& nonzero,
                            const BitMatrix& b, int32_t* out) {
  intersect_row(a_row, nonzero, b, out);
}

using RowIntersector = void (*)(const uint64_t*, const std::vector<uint32_t>&, const BitMatrix&,
                                int32_t*);

RowIntersector row_intersector() {
  return __builtin_cpu_supports("popcnt") ? intersect_row_popcnt : intersect_row_portable;
}
#else
using RowIntersector = void (*)(const uint64_t*, const std::vector<uint32_t>&, const BitMatrix&,
                                int32_t*);

void intersect_row_portable(const uint64_t* a_row, const std::vector<uint32_t>& nonzero,
                            const BitMatrix& b, int32_t* out) {
  intersect_row(a_row, nonzero, b, out);
}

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

void intersection_table(const BitMatrix& a, const BitMatrix& b, const BitMatrix& b_transposed,
                        int32_t* table) {
  const int n = a.n;
  const size_t words = a.words;
  const RowIntersector intersect = row_intersector();
  std::vector<uint32_t> nonzero;
  nonzero.reserve(words);
  for (int i = 0; i < n; ++i) {
    const uint64_t* a_row = a.row(i);
    int32_t* out = table + static_cast<size_t>(i) * n;
    nonzero.clear();
    for (size_t w = 0; w < words; ++w)
      if (a_row[w]) nonzero.push_back(static_cast<uint32_t>(w));
    // Words touched: n rows of b over the non-zero words, against the n
    // entries cleared plus, for every m in a's row, b_transposed's row m.
    const size_t intersect_cost = static_cast<size_t>(n) * nonzero.size();
    size_t scatter_cost = static_cast<size_t>(n);
    for_each_bit(a_row, words, [&](int m) {
      scatter_cost += words + static_cast<size_t>(b_transposed.row_counts[m]);
    });
    if (scatter_cost < intersect_cost) scatter_row(a_row, b_transposed, out);
    else intersect(a_row, nonzero, b, out);
  }
}

}  // namespace velto
