// The batched loops of the Gumbel choice: one ministep's uniforms and their
// screening ratios. On x86-64 the Philox batch runs 8 or 16 counters per
// instruction where the CPU has AVX2 or AVX-512 (the shared lane kernel:
// integer arithmetic, so the words are those of the scalar generator), and
// the ratios are compiled for several instruction sets; they only screen, so
// any variant leads to the same choice.
#include "saom/gumbel_choice.hpp"

#include "core/philox_lanes.hpp"
#include "core/vector_clones.hpp"

namespace velto {
namespace {

void uniform_batch_scalar(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t k0, uint32_t k1,
                          int count, double* u) {
  for (int j = 0; j < count; ++j)
    u[j] = uniform_open01(philox_word0(c0, c1, c2, static_cast<uint32_t>(j), k0, k1));
}

#if VELTO_X86_DISPATCH
// Word 0 as a double: flipping the sign bit makes it a signed int whose exact
// double plus 2^31 is the word; then (w + 0.5) * 2^-32 as uniform_open01.
// The last block runs on all eight lanes and stores only the counters below
// `count`.
__attribute__((target("avx2"))) void uniform_batch_avx2(uint32_t c0, uint32_t c1, uint32_t c2,
                                                        const PhiloxKey& key, int count,
                                                        double* u) {
  const PhiloxLaneKeys8 keys = philox_lane_keys_avx2(key);
  const __m256d offset = _mm256_set1_pd(2147483648.0 + 0.5);
  const __m256d scale = _mm256_set1_pd(2.3283064365386963e-10);
  for (int j = 0; j < count; j += 8) {
    __m256i x[1][4] = {{_mm256_set1_epi32(static_cast<int>(c0)),
                        _mm256_set1_epi32(static_cast<int>(c1)),
                        _mm256_set1_epi32(static_cast<int>(c2)),
                        _mm256_add_epi32(_mm256_set1_epi32(j),
                                         _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))}};
    philox_lanes_avx2(x, keys);
    const __m256i flipped = _mm256_xor_si256(x[0][0], _mm256_set1_epi32(INT32_MIN));
    const __m256d low = _mm256_mul_pd(
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(flipped)), offset), scale);
    const __m256d high = _mm256_mul_pd(
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(flipped, 1)), offset), scale);
    if (j + 8 <= count) {
      _mm256_storeu_pd(u + j, low);
      _mm256_storeu_pd(u + j + 4, high);
    } else {
      alignas(32) double last[8];
      _mm256_store_pd(last, low);
      _mm256_store_pd(last + 4, high);
      for (int q = 0; j + q < count; ++q) u[j + q] = last[q];
    }
  }
}

// GCC 12 warns about the placeholder operand inside its own AVX-512
// intrinsics (those of the lane kernel, inlined here).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// Stores the uniforms of the 16 words in `words` at u[j..], the first
// count - j of them.
__attribute__((target("avx512f"))) inline void store_uniforms_avx512(__m512i words, int j,
                                                                     int count, double* u) {
  const __m512d offset = _mm512_set1_pd(0.5), scale = _mm512_set1_pd(2.3283064365386963e-10);
  const __m512d low = _mm512_cvtepu32_pd(_mm512_castsi512_si256(words));
  const __m512d high = _mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(words, 1));
  const int left = count - j;
  const __mmask8 low_mask = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
  const __mmask8 high_mask =
      left >= 16 ? 0xFF : left <= 8 ? 0 : static_cast<__mmask8>((1u << (left - 8)) - 1);
  _mm512_mask_storeu_pd(u + j, low_mask, _mm512_mul_pd(_mm512_add_pd(low, offset), scale));
  _mm512_mask_storeu_pd(u + j + 8, high_mask, _mm512_mul_pd(_mm512_add_pd(high, offset), scale));
}

// 32 counters per step as two blocks of 16 side by side (two independent
// chains of dependent products, so that one runs while the other waits), the
// last step on all lanes with masked stores (a lone last block of up to 16
// runs as a pair too: no slower than alone).
__attribute__((target("avx512f"))) void uniform_batch_avx512(uint32_t c0, uint32_t c1,
                                                             uint32_t c2, const PhiloxKey& key,
                                                             int count, double* u) {
  const PhiloxLaneKeys16 keys = philox_lane_keys_avx512(key);
  const __m512i sixteen = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i w0 = _mm512_set1_epi32(static_cast<int>(c0));
  const __m512i w1 = _mm512_set1_epi32(static_cast<int>(c1));
  const __m512i w2 = _mm512_set1_epi32(static_cast<int>(c2));
  for (int j = 0; j < count; j += 32) {
    __m512i x[2][4] = {{w0, w1, w2, _mm512_add_epi32(_mm512_set1_epi32(j), sixteen)},
                       {w0, w1, w2, _mm512_add_epi32(_mm512_set1_epi32(j + 16), sixteen)}};
    philox_lanes_avx512(x, keys);
    store_uniforms_avx512(x[0][0], j, count, u);
    if (j + 16 < count) store_uniforms_avx512(x[1][0], j + 16, count, u);
  }
}

// The pass words of 16 counters (c0 + k, c1, 0, 0) as 16 lanes.
__attribute__((target("avx512f"))) void pass_words_avx512(uint32_t c0, uint32_t c1,
                                                          const PhiloxKey& key, uint32_t* words) {
  __m512i x[1][4] = {{_mm512_add_epi32(
                          _mm512_set1_epi32(static_cast<int>(c0)),
                          _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)),
                      _mm512_set1_epi32(static_cast<int>(c1)), _mm512_setzero_si512(),
                      _mm512_setzero_si512()}};
  philox_lanes_avx512(x, key);
  for (int q = 0; q < 4; ++q) _mm512_storeu_si512(words + 16 * q, x[0][q]);
}
#pragma GCC diagnostic pop

// The same as two blocks of 8 lanes side by side.
__attribute__((target("avx2"))) void pass_words_avx2(uint32_t c0, uint32_t c1,
                                                      const PhiloxKey& key, uint32_t* words) {
  __m256i x[2][4];
  for (int half = 0; half < 2; ++half) {
    x[half][0] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c0 + 8 * half)),
                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    x[half][1] = _mm256_set1_epi32(static_cast<int>(c1));
    x[half][2] = _mm256_setzero_si256();
    x[half][3] = _mm256_setzero_si256();
  }
  philox_lanes_avx2(x, key);
  for (int half = 0; half < 2; ++half)
    for (int q = 0; q < 4; ++q)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 16 * q + 8 * half), x[half][q]);
}
#endif

}  // namespace

void uniform_batch(uint32_t c0, uint32_t c1, uint32_t c2, const PhiloxKey& key, int count,
                   double* u) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx512f"))
    return uniform_batch_avx512(c0, c1, c2, key, count, u);
  if (__builtin_cpu_supports("avx2")) return uniform_batch_avx2(c0, c1, c2, key, count, u);
#endif
  uniform_batch_scalar(c0, c1, c2, key[0], key[1], count, u);
}

void pass_words(uint32_t c0, uint32_t c1, const PhiloxKey& key, uint32_t* words) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx512f")) return pass_words_avx512(c0, c1, key, words);
  if (__builtin_cpu_supports("avx2")) return pass_words_avx2(c0, c1, key, words);
#endif
  for (uint32_t k = 0; k < kPassWordLanes; ++k) {
    const PhiloxBlock b = philox4x32_10({c0 + k, c1, 0u, 0u}, key);
    for (int q = 0; q < 4; ++q) words[q * kPassWordLanes + k] = b[q];
  }
}

namespace {

double largest_value_scalar(const double* v, const uint8_t* allowed, int n, double floor, int first) {
  double m = floor;
  for (int j = first; j < n; ++j)
    if ((!allowed || allowed[j]) && v[j] > m) m = v[j];
  return m;
}

#if VELTO_X86_DISPATCH
// vmaxpd(a, b) is a > b ? a : b lane by lane (b when a is NaN), the scalar
// step; the lanes' results are then combined with the same step.
__attribute__((target("avx2"))) double largest_value_avx2(const double* v, const uint8_t* allowed,
                                                          int n, double floor) {
  __m256d best = _mm256_set1_pd(floor);
  const __m256d below = _mm256_set1_pd(floor);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    __m256d x = _mm256_loadu_pd(v + j);
    if (allowed) {
      int32_t bytes;
      std::memcpy(&bytes, allowed + j, sizeof bytes);
      const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bytes));
      const __m256d off = _mm256_castsi256_pd(_mm256_cmpeq_epi64(wide, _mm256_setzero_si256()));
      x = _mm256_blendv_pd(x, below, off);
    }
    best = _mm256_max_pd(x, best);
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, best);
  double m = floor;
  for (double lane : lanes) m = lane > m ? lane : m;
  const double rest = largest_value_scalar(v, allowed, n, floor, j);
  return rest > m ? rest : m;
}

__attribute__((target("avx2"))) int next_candidate_avx2(const double* ratio,
                                                        const uint8_t* allowed, int n,
                                                        double threshold, int from) {
  const __m256d limit = _mm256_set1_pd(threshold);
  int j = from;
  for (; j + 4 <= n; j += 4) {
    const int above = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(ratio + j), limit, _CMP_GE_OQ));
    for (int bits = above; bits; bits &= bits - 1) {
      const int k = j + __builtin_ctz(bits);
      if (allowed[k]) return k;
    }
  }
  for (; j < n; ++j)
    if (ratio[j] >= threshold && allowed[j]) return j;
  return n;
}

// Four columns' sums as the lanes of one vector: each lane adds its column's
// products in increasing j, as the scalar loop does.
__attribute__((target("avx"))) void weighted_column_sums_avx(const double* weight,
                                                             const double* columns, int n,
                                                             size_t count, double* sums) {
  const size_t len = static_cast<size_t>(n);
  size_t full = count;  // columns summed four at a time; a last one or two alone or in a pair
  if (count % 4 == 1 || count % 4 == 2) full = count - count % 4;
  // A lone last column is summed alongside the first four (a separate chain
  // of additions, so the two overlap instead of running one after the other).
  const double* lone = count - full == 1 && full >= 4 ? columns + full * len : nullptr;
  double lone_sum = 0.0;
  if (count - full == 1 && !lone) {
    const double* c = columns + full * len;
    double sum = 0.0;
    for (size_t j = 0; j < len; ++j) sum += weight[j] * c[j];
    sums[full] = sum;
  } else if (count - full == 2) {
    const double* c0 = columns + full * len;
    const double* c1 = c0 + len;
    __m128d acc = _mm_setzero_pd();
    size_t j = 0;
    for (; j + 2 <= len; j += 2) {
      const __m128d a = _mm_loadu_pd(c0 + j), b = _mm_loadu_pd(c1 + j);
      acc = _mm_add_pd(acc, _mm_mul_pd(_mm_set1_pd(weight[j]), _mm_unpacklo_pd(a, b)));
      acc = _mm_add_pd(acc, _mm_mul_pd(_mm_set1_pd(weight[j + 1]), _mm_unpackhi_pd(a, b)));
    }
    for (; j < len; ++j)
      acc = _mm_add_pd(acc, _mm_mul_pd(_mm_set1_pd(weight[j]), _mm_setr_pd(c0[j], c1[j])));
    _mm_storeu_pd(sums + full, acc);
  }
  for (size_t e = 0; e < full; e += 4) {
    const double* c0 = columns + e * len;
    const double* c1 = e + 1 < full ? c0 + len : c0;  // missing columns repeat the first
    const double* c2 = e + 2 < full ? c0 + 2 * len : c0;
    const double* c3 = e + 3 < full ? c0 + 3 * len : c0;
    __m256d acc = _mm256_setzero_pd();
    size_t j = 0;
    for (; j + 4 <= len; j += 4) {
      const __m256d a = _mm256_loadu_pd(c0 + j), b = _mm256_loadu_pd(c1 + j);
      const __m256d c = _mm256_loadu_pd(c2 + j), d = _mm256_loadu_pd(c3 + j);
      const __m256d ab_even = _mm256_unpacklo_pd(a, b), ab_odd = _mm256_unpackhi_pd(a, b);
      const __m256d cd_even = _mm256_unpacklo_pd(c, d), cd_odd = _mm256_unpackhi_pd(c, d);
      const __m256d r0 = _mm256_permute2f128_pd(ab_even, cd_even, 0x20);
      const __m256d r1 = _mm256_permute2f128_pd(ab_odd, cd_odd, 0x20);
      const __m256d r2 = _mm256_permute2f128_pd(ab_even, cd_even, 0x31);
      const __m256d r3 = _mm256_permute2f128_pd(ab_odd, cd_odd, 0x31);
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(weight + j), r0));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(weight + j + 1), r1));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(weight + j + 2), r2));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(weight + j + 3), r3));
      if (e == 0 && lone) {
        lone_sum += weight[j] * lone[j];
        lone_sum += weight[j + 1] * lone[j + 1];
        lone_sum += weight[j + 2] * lone[j + 2];
        lone_sum += weight[j + 3] * lone[j + 3];
      }
    }
    for (; j < len; ++j) {
      const __m256d r = _mm256_setr_pd(c0[j], c1[j], c2[j], c3[j]);
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(weight + j), r));
      if (e == 0 && lone) lone_sum += weight[j] * lone[j];
    }
    if (e == 0 && lone) sums[full] = lone_sum;
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, acc);
    for (size_t q = 0; q < 4 && e + q < full; ++q) sums[e + q] = lanes[q];
  }
}
#endif

}  // namespace

double largest_value(const double* v, const uint8_t* allowed, int n, double floor) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx2")) return largest_value_avx2(v, allowed, n, floor);
#endif
  return largest_value_scalar(v, allowed, n, floor, 0);
}

int next_candidate(const double* ratio, const uint8_t* allowed, int n, double threshold,
                   int from) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx2")) return next_candidate_avx2(ratio, allowed, n, threshold, from);
#endif
  for (int j = from; j < n; ++j)
    if (ratio[j] >= threshold && allowed[j]) return j;
  return n;
}

void weighted_column_sums_vector(const double* weight, const double* columns, int n, size_t count,
                                 double* sums) {
#if VELTO_X86_DISPATCH
  weighted_column_sums_avx(weight, columns, n, count, sums);
#else
  (void)weight, (void)columns, (void)n, (void)count, (void)sums;
#endif
}

VELTO_VECTOR_CLONES
double screening_ratios(int n, const double* w, const double* u, double* ratio) {
  double top = 0.0;
#pragma omp simd reduction(max : top)
  for (int j = 0; j < n; ++j) {
    const double r = w[j] / -screening_log(u[j]);
    ratio[j] = r;
    top = r > top ? r : top;
  }
  return top;
}

}  // namespace velto
