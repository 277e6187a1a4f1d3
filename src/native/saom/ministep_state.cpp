// The out-of-line loops of the ministep state.
#include "saom/ministep_state.hpp"

#include "core/vector_clones.hpp"

#if VELTO_X86_DISPATCH
#include <immintrin.h>
#endif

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

void ExpCache::weights(const double* util, const uint8_t* allowed, int n, double mu,
                       double* weight) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx2")) return weights_avx2(util, allowed, n, mu, weight);
#endif
  for (int j = 0; j < n; ++j) weight[j] = allowed[j] ? exp(util[j] - mu) : 0.0;
}

#if VELTO_X86_DISPATCH
__attribute__((target("avx2"))) void ExpCache::weights_avx2(const double* util,
                                                            const uint8_t* allowed, int n,
                                                            double mu, double* weight) {
  static_assert(sizeof(Set) == 64, "a set is one cache line");
  Set* sets = sets_.data();
  for (int j = 0; j < n; ++j) {
    if (!allowed[j]) {
      weight[j] = 0.0;
      continue;
    }
    const double a = util[j] - mu;
    Set& s = sets[set_of(a)];
    const int hit =
        _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(s.key), _mm256_set1_pd(a), _CMP_EQ_OQ));
    weight[j] = hit ? s.value[__builtin_ctz(static_cast<unsigned>(hit))] : insert(s, a);
  }
}
#endif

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

// The row of a pair-count matrix that a toggle changes wherever the bytes
// have a tie.
VELTO_VECTOR_CLONES
void add_tie_row(int32_t* __restrict row, const uint8_t* __restrict bytes, int32_t n,
                 int32_t delta) {
#pragma omp simd
  for (int32_t m = 0; m < n; ++m) row[m] += delta * bytes[m];
}

// Each matrix changes along one row and one column. The row is updated
// densely (one vector pass, no branch); the column, n apart in memory, at
// the ties only. A diagonal entry that the loops below leave out is put
// right afterwards, reading the same byte the row update read.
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
    add_tie_row(tp + i * un, out_c, n, delta);
    for_each_tie(out_c, n, [&](int32_t b) { tpt[b * un + i] += delta; });
    add_tie_row(tpt + c * un, in_i, n, delta);
    for_each_tie(in_i, n, [&](int32_t a) { tp[a * un + c] += delta; });
  }
  if (kept_ & table_shared_out) {
    // Pairs (i, b) and (b, i) with b -> c; (i, i) through i -> c itself.
    int32_t* so = shared_out_.data();
    const uint8_t* into_c = xt + static_cast<size_t>(c) * n;  // x[.][c]
    add_tie_row(so + i * un, into_c, n, delta);
    so[i * un + i] += delta - delta * into_c[i];
    for_each_tie(into_c, n, [&](int32_t b) {
      if (b != i) so[b * un + i] += delta;
    });
  }
  if (kept_ & table_shared_in) {
    // Pairs (c, b) and (b, c) with i -> b; (c, c) through i -> c itself.
    int32_t* si = shared_in_.data();
    const uint8_t* out_i = x + static_cast<size_t>(i) * n;  // x[i][.]
    add_tie_row(si + c * un, out_i, n, delta);
    si[c * un + c] += delta - delta * out_i[c];
    for_each_tie(out_i, n, [&](int32_t b) {
      if (b != c) si[b * un + c] += delta;
    });
  }
}

}  // namespace velto
