// The out-of-line loops of the ministep state.
#include "saom/ministep_state.hpp"

#include "core/vector_clones.hpp"

namespace velto {

VELTO_EXACT_VECTOR_CLONES
void sum_listed_rows(const uint8_t* Y, int32_t n, const int32_t* list, int32_t listed,
                     int32_t* counts) {
  std::fill(counts, counts + n, 0);
  for (int32_t q = 0; q < listed; ++q) {
    const uint8_t* row = Y + static_cast<size_t>(list[q]) * n;
#pragma omp simd
    for (int32_t m = 0; m < n; ++m) counts[m] += row[m];
  }
}

VELTO_EXACT_VECTOR_CLONES
void tie_signs(const uint8_t* row, int32_t n, double* sign) {
#pragma omp simd
  for (int32_t j = 0; j < n; ++j) sign[j] = 1.0 - 2.0 * row[j];
}

void PairCounts::build(uint32_t tables, const uint8_t* x, const uint8_t* xt, int32_t n) {
  kept_ = tables & kKept;
  n_ = n;
  const size_t nn = static_cast<size_t>(n) * n;
  std::vector<int32_t> list(static_cast<size_t>(n));
  // Row a of the sum of the rows of Y listed by a's ties in Z.
  auto sums = [&](std::vector<int32_t>& m, const uint8_t* Z, const uint8_t* Y) {
    m.assign(nn, 0);
    for (int32_t a = 0; a < n; ++a) {
      const int32_t listed = out_neighbours(Z, n, a, list.data());
      sum_listed_rows(Y, n, list.data(), listed, m.data() + static_cast<size_t>(a) * n);
    }
  };
  if (kept_ & (table_forward | table_backward)) {
    sums(two_paths_, x, x);
    two_paths_in_.assign(nn, 0);
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = 0; b < n; ++b)
        two_paths_in_[static_cast<size_t>(b) * n + a] = two_paths_[static_cast<size_t>(a) * n + b];
  }
  if (kept_ & table_shared_out) sums(shared_out_, x, xt);
  if (kept_ & table_shared_in) sums(shared_in_, xt, x);
}

void PairCounts::toggled(const uint8_t* x, const uint8_t* xt, int32_t i, int32_t c,
                         int32_t delta) {
  const int32_t n = n_;
  const size_t un = static_cast<size_t>(n);
  const uint8_t* out_c = x + static_cast<size_t>(c) * n;   // x[c][.]
  const uint8_t* in_i = xt + static_cast<size_t>(i) * n;   // x[.][i]
  if (kept_ & (table_forward | table_backward)) {
    // Paths i -> c -> b and a -> i -> c.
    int32_t* tp = two_paths_.data();
    int32_t* tpt = two_paths_in_.data();
    for_each_tie(out_c, n, [&](int32_t b) {
      tp[i * un + b] += delta;
      tpt[b * un + i] += delta;
    });
    for_each_tie(in_i, n, [&](int32_t a) {
      tp[a * un + c] += delta;
      tpt[c * un + a] += delta;
    });
  }
  if (kept_ & table_shared_out) {
    // Pairs (i, b) and (b, i) with b -> c; (i, i) through i -> c itself.
    int32_t* so = shared_out_.data();
    for_each_tie(xt + static_cast<size_t>(c) * n, n, [&](int32_t b) {
      if (b == i) return;
      so[i * un + b] += delta;
      so[b * un + i] += delta;
    });
    so[i * un + i] += delta;
  }
  if (kept_ & table_shared_in) {
    // Pairs (c, b) and (b, c) with i -> b; (c, c) through i -> c itself.
    int32_t* si = shared_in_.data();
    for_each_tie(x + static_cast<size_t>(i) * n, n, [&](int32_t b) {
      if (b == c) return;
      si[c * un + b] += delta;
      si[b * un + c] += delta;
    });
    si[c * un + c] += delta;
  }
}

}  // namespace velto
