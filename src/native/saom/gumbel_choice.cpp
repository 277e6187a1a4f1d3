// The batched loops of the Gumbel choice: one ministep's uniforms and their
// screening ratios. On x86-64 the Philox batch runs 8 or 16 counters per
// instruction where the CPU has AVX2 or AVX-512 (integer arithmetic, so the
// words are those of the scalar generator), and the ratios are compiled for
// several instruction sets; they only screen, so any variant leads to the
// same choice.
#include "saom/gumbel_choice.hpp"

#include "core/vector_clones.hpp"

namespace velto {
namespace {

void uniform_batch_scalar(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t k0, uint32_t k1,
                          int first, int count, double* u) {
  for (int j = first; j < count; ++j)
    u[j] = uniform_open01(philox_word0(c0, c1, c2, static_cast<uint32_t>(j), k0, k1));
}

#if VELTO_X86_DISPATCH
// One Philox round on 32-bit lanes: the 32x32 -> 64-bit products of the even
// lanes and, shifted down, of the odd lanes give each lane's high and low half.
#define VELTO_PHILOX_LANES(V, mul, srli, slli, and_, or_, xor_, set1_32, set1_64)             \
  const V lo_mask = set1_64(0x00000000FFFFFFFFll), hi_mask = set1_64(-0x100000000ll);          \
  const V m0 = set1_64(0xD2511F53ll), m1 = set1_64(0xCD9E8D57ll);                             \
  V x0 = set1_32(static_cast<int>(c0)), x1 = set1_32(static_cast<int>(c1));                   \
  V x2 = set1_32(static_cast<int>(c2)), x3 = lanes;                                          \
  uint32_t r0 = k0, r1 = k1;                                                                  \
  for (int round = 0; round < 10; ++round) {                                                  \
    const V even0 = mul(x0, m0), odd0 = mul(srli(x0, 32), m0);                                \
    const V even2 = mul(x2, m1), odd2 = mul(srli(x2, 32), m1);                                \
    const V hi0 = or_(srli(even0, 32), and_(odd0, hi_mask));                                  \
    const V lo0 = or_(and_(even0, lo_mask), slli(odd0, 32));                                  \
    const V hi2 = or_(srli(even2, 32), and_(odd2, hi_mask));                                  \
    const V lo2 = or_(and_(even2, lo_mask), slli(odd2, 32));                                  \
    x0 = xor_(xor_(hi2, x1), set1_32(static_cast<int>(r0)));                                  \
    x2 = xor_(xor_(hi0, x3), set1_32(static_cast<int>(r1)));                                  \
    x1 = lo2;                                                                                 \
    x3 = lo0;                                                                                 \
    r0 += 0x9E3779B9u;                                                                        \
    r1 += 0xBB67AE85u;                                                                        \
  }

// Word 0 as a double: flipping the sign bit makes it a signed int whose exact
// double plus 2^31 is the word; then (w + 0.5) * 2^-32 as uniform_open01.
__attribute__((target("avx2"))) void uniform_batch_avx2(uint32_t c0, uint32_t c1, uint32_t c2,
                                                        uint32_t k0, uint32_t k1, int first,
                                                        int count, double* u) {
  int j = first;
  for (; j + 8 <= count; j += 8) {
    const __m256i lanes =
        _mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    VELTO_PHILOX_LANES(__m256i, _mm256_mul_epu32, _mm256_srli_epi64, _mm256_slli_epi64,
                       _mm256_and_si256, _mm256_or_si256, _mm256_xor_si256, _mm256_set1_epi32,
                       _mm256_set1_epi64x)
    const __m256i flipped = _mm256_xor_si256(x0, _mm256_set1_epi32(INT32_MIN));
    const __m256d offset = _mm256_set1_pd(2147483648.0 + 0.5);
    const __m256d scale = _mm256_set1_pd(2.3283064365386963e-10);
    const __m256d low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(flipped));
    const __m256d high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(flipped, 1));
    _mm256_storeu_pd(u + j, _mm256_mul_pd(_mm256_add_pd(low, offset), scale));
    _mm256_storeu_pd(u + j + 4, _mm256_mul_pd(_mm256_add_pd(high, offset), scale));
  }
  uniform_batch_scalar(c0, c1, c2, k0, k1, j, count, u);
}

// GCC 12 warns about the placeholder operand inside its own _mm512_mul_epu32.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void uniform_batch_avx512(uint32_t c0, uint32_t c1,
                                                             uint32_t c2, uint32_t k0,
                                                             uint32_t k1, int count, double* u) {
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m512i lanes = _mm512_add_epi32(
        _mm512_set1_epi32(j),
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    VELTO_PHILOX_LANES(__m512i, _mm512_mul_epu32, _mm512_srli_epi64, _mm512_slli_epi64,
                       _mm512_and_si512, _mm512_or_si512, _mm512_xor_si512, _mm512_set1_epi32,
                       _mm512_set1_epi64)
    const __m512d offset = _mm512_set1_pd(0.5), scale = _mm512_set1_pd(2.3283064365386963e-10);
    const __m512d low = _mm512_cvtepu32_pd(_mm512_castsi512_si256(x0));
    const __m512d high = _mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(x0, 1));
    _mm512_storeu_pd(u + j, _mm512_mul_pd(_mm512_add_pd(low, offset), scale));
    _mm512_storeu_pd(u + j + 8, _mm512_mul_pd(_mm512_add_pd(high, offset), scale));
  }
  uniform_batch_avx2(c0, c1, c2, k0, k1, j, count, u);
}
#pragma GCC diagnostic pop
#undef VELTO_PHILOX_LANES
#endif

}  // namespace

void uniform_batch(uint32_t c0, uint32_t c1, uint32_t c2, const PhiloxKey& key, int count,
                   double* u) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx512f"))
    return uniform_batch_avx512(c0, c1, c2, key[0], key[1], count, u);
  if (__builtin_cpu_supports("avx2"))
    return uniform_batch_avx2(c0, c1, c2, key[0], key[1], 0, count, u);
#endif
  uniform_batch_scalar(c0, c1, c2, key[0], key[1], 0, count, u);
}

VELTO_VECTOR_CLONES
void screening_ratios(int n, const double* w, const double* u, double* ratio) {
#pragma omp simd
  for (int j = 0; j < n; ++j) ratio[j] = w[j] / -screening_log(u[j]);
}

}  // namespace velto
