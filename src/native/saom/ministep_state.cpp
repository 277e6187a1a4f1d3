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
namespace {

// The top `bits` bits of (bits ^ bits >> 32) * kMultiplier of four
// arguments, as slot_of() computes them one by one. AVX2 has no 64-bit
// product, so it is put together from three 32-bit ones (mod 2^64).
__attribute__((target("avx2"))) inline __m256i exp_cache_slots(__m256d a, uint64_t multiplier,
                                                              int bits) {
  const __m256i b = _mm256_castpd_si256(a);
  const __m256i h = _mm256_xor_si256(b, _mm256_srli_epi64(b, 32));
  const __m256i m_low = _mm256_set1_epi64x(static_cast<int64_t>(multiplier & 0xFFFFFFFFu));
  const __m256i m_high = _mm256_set1_epi64x(static_cast<int64_t>(multiplier >> 32));
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(h, 32), m_low),
                                         _mm256_mul_epu32(h, m_high));
  const __m256i product =
      _mm256_add_epi64(_mm256_mul_epu32(h, m_low), _mm256_slli_epi64(cross, 32));
  return _mm256_srli_epi64(product, 64 - bits);
}

}  // namespace

// With few alternatives each one's set is searched (all four ways at once):
// no group falls back, and two recurring arguments of a ministep sharing a
// set cost nothing. With many, the sets' ways are 4096 direct-mapped slots:
// four alternatives are looked up in their home slots by two gathers, and a
// group with a miss among its allowed alternatives goes through their home
// slots one by one: fewer instructions per alternative (at n = 500 the
// per-alternative search made the ministep about 15% slower). A cache serves
// one model, so one of the two uses; either finds only keys with their own
// exponentials.
__attribute__((target("avx2"))) void ExpCache::weights_avx2(const double* util,
                                                            const uint8_t* allowed, int n,
                                                            double mu, double* weight) {
  static_assert(sizeof(Set) == 64, "a set is one cache line");
  Set* sets = sets_.data();
  int j = 0;
  if (n >= kGatheredFrom) {
    const double* keys = sets->key;  // key[w] of set s at 8 s + w, value[w] 4 further
    const __m256d top = _mm256_set1_pd(mu);
    for (; j + 4 <= n; j += 4) {
      const __m256d a = _mm256_sub_pd(_mm256_loadu_pd(util + j), top);
      // Slot k is key[k & 3] of set k >> 2, at 8 (k >> 2) + (k & 3) = k + (k & ~3).
      const __m256i slot = exp_cache_slots(a, kMultiplier, kBits + 2);
      const __m256i index =
          _mm256_add_epi64(slot, _mm256_andnot_si256(_mm256_set1_epi64x(3), slot));
      const __m256d key = _mm256_i64gather_pd(keys, index, 8);
      const __m256d value = _mm256_i64gather_pd(keys + 4, index, 8);
      int32_t bytes;
      std::memcpy(&bytes, allowed + j, sizeof bytes);
      const __m256d on = _mm256_castsi256_pd(_mm256_cmpgt_epi64(
          _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bytes)), _mm256_setzero_si256()));
      const __m256d hit = _mm256_cmp_pd(key, a, _CMP_EQ_OQ);
      if (_mm256_movemask_pd(_mm256_andnot_pd(hit, on)) == 0) {
        _mm256_storeu_pd(weight + j, _mm256_and_pd(value, on));
      } else {
        for (int k = j; k < j + 4; ++k) weight[k] = allowed[k] ? exp_at_home(util[k] - mu) : 0.0;
      }
    }
    for (; j < n; ++j) weight[j] = allowed[j] ? exp_at_home(util[j] - mu) : 0.0;
    return;
  }
  for (; j < n; ++j) {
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
