// Philox4x32-10 on vectors of 32-bit lanes, lane l holding its own counter:
// the AVX2 (8 lanes) and AVX-512 (16 lanes) kernels that the batched streams
// of the samplers share. Integer arithmetic only, so every lane's words are
// those of philox4x32_10 (core/philox.hpp) for its counter. Only on builds
// that choose x86 loops at run time (VELTO_X86_DISPATCH); the callers keep a
// portable loop for the others.
#ifndef VELTO_CORE_PHILOX_LANES_HPP
#define VELTO_CORE_PHILOX_LANES_HPP

#include <cstdint>

#include "core/philox.hpp"
#include "core/vector_clones.hpp"

#if VELTO_X86_DISPATCH
namespace velto {

// A block of lanes is an array x[4] of vectors: lane l of x[q] holds word q
// of lane l's counter, then of its output. All lanes share the key. The
// kernels take it as a PhiloxKey, whose round keys are then broadcast round
// by round (best for one call per batch: a table of broadcast keys made for a
// single call cost the TNT batch about a tenth of its time), or as a table of
// broadcast round keys made once for a batch of many calls.

// AVX2, 8 lanes.

struct PhiloxLaneKeys8 {
  __m256i word[2][10];  // round key word q of round r in word[q][r]
};

__attribute__((target("avx2"))) inline PhiloxLaneKeys8 philox_lane_keys_avx2(PhiloxKey key) {
  PhiloxLaneKeys8 keys;
  for (int round = 0; round < 10; ++round) {
    keys.word[0][round] = _mm256_set1_epi32(static_cast<int>(key[0] + round * kPhiloxWeyl0));
    keys.word[1][round] = _mm256_set1_epi32(static_cast<int>(key[1] + round * kPhiloxWeyl1));
  }
  return keys;
}

// Word q of the round key of `round`, in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256i philox_round_key_avx2(
    const PhiloxKey& key, int round, int q) {
  const uint32_t weyl = q == 0 ? kPhiloxWeyl0 : kPhiloxWeyl1;
  return _mm256_set1_epi32(static_cast<int>(key[q] + static_cast<uint32_t>(round) * weyl));
}
__attribute__((target("avx2"), always_inline)) inline __m256i philox_round_key_avx2(
    const PhiloxLaneKeys8& keys, int round, int q) {
  return keys.word[q][round];
}

// The high and low halves of the 32x32 -> 64-bit products x * m lane by lane:
// the 64-bit products of the even lanes and, shifted down, of the odd lanes
// give the high halves, blended into place; the low halves are the lanes'
// 32-bit products.
__attribute__((target("avx2"), always_inline)) inline void philox_lane_product_avx2(
    __m256i x, __m256i m, __m256i& high, __m256i& low) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), 32);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), m);
  high = _mm256_blend_epi32(even, odd, 0xAA);
  low = _mm256_mullo_epi32(x, m);
}

// Ten rounds on `Blocks` blocks of lanes side by side: the blocks' chains of
// dependent products are independent, so one block's products run while
// another's wait (the block loop is unrolled, the blocks stay in registers).
// Turns the counters in x into the output words.
template <int Blocks, class Keys>
__attribute__((target("avx2"), always_inline)) inline void philox_lanes_avx2(
    __m256i (&x)[Blocks][4], const Keys& keys) {
  const __m256i m0 = _mm256_set1_epi32(static_cast<int>(kPhiloxMul0));
  const __m256i m1 = _mm256_set1_epi32(static_cast<int>(kPhiloxMul1));
  for (int round = 0; round < 10; ++round) {
    const __m256i k0 = philox_round_key_avx2(keys, round, 0);
    const __m256i k1 = philox_round_key_avx2(keys, round, 1);
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      __m256i high0, low0, high2, low2;
      philox_lane_product_avx2(x[b][0], m0, high0, low0);
      philox_lane_product_avx2(x[b][2], m1, high2, low2);
      x[b][0] = _mm256_xor_si256(_mm256_xor_si256(high2, x[b][1]), k0);
      x[b][2] = _mm256_xor_si256(_mm256_xor_si256(high0, x[b][3]), k1);
      x[b][1] = low2;
      x[b][3] = low0;
    }
  }
}

// AVX-512, 16 lanes: the same steps.

// GCC 12 warns about the placeholder operand inside its own AVX-512 intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
struct PhiloxLaneKeys16 {
  __m512i word[2][10];
};

__attribute__((target("avx512f"))) inline PhiloxLaneKeys16 philox_lane_keys_avx512(
    PhiloxKey key) {
  PhiloxLaneKeys16 keys;
  for (int round = 0; round < 10; ++round) {
    keys.word[0][round] = _mm512_set1_epi32(static_cast<int>(key[0] + round * kPhiloxWeyl0));
    keys.word[1][round] = _mm512_set1_epi32(static_cast<int>(key[1] + round * kPhiloxWeyl1));
  }
  return keys;
}

__attribute__((target("avx512f"), always_inline)) inline __m512i philox_round_key_avx512(
    const PhiloxKey& key, int round, int q) {
  const uint32_t weyl = q == 0 ? kPhiloxWeyl0 : kPhiloxWeyl1;
  return _mm512_set1_epi32(static_cast<int>(key[q] + static_cast<uint32_t>(round) * weyl));
}
__attribute__((target("avx512f"), always_inline)) inline __m512i philox_round_key_avx512(
    const PhiloxLaneKeys16& keys, int round, int q) {
  return keys.word[q][round];
}

__attribute__((target("avx512f"), always_inline)) inline void philox_lane_product_avx512(
    __m512i x, __m512i m, __m512i& high, __m512i& low) {
  const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(x, m), 32);
  const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(x, 32), m);
  high = _mm512_mask_blend_epi32(0xAAAA, even, odd);
  low = _mm512_mullo_epi32(x, m);
}

template <int Blocks, class Keys>
__attribute__((target("avx512f"), always_inline)) inline void philox_lanes_avx512(
    __m512i (&x)[Blocks][4], const Keys& keys) {
  const __m512i m0 = _mm512_set1_epi32(static_cast<int>(kPhiloxMul0));
  const __m512i m1 = _mm512_set1_epi32(static_cast<int>(kPhiloxMul1));
  for (int round = 0; round < 10; ++round) {
    const __m512i k0 = philox_round_key_avx512(keys, round, 0);
    const __m512i k1 = philox_round_key_avx512(keys, round, 1);
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      __m512i high0, low0, high2, low2;
      philox_lane_product_avx512(x[b][0], m0, high0, low0);
      philox_lane_product_avx512(x[b][2], m1, high2, low2);
      x[b][0] = _mm512_xor_si512(_mm512_xor_si512(high2, x[b][1]), k0);
      x[b][2] = _mm512_xor_si512(_mm512_xor_si512(high0, x[b][3]), k1);
      x[b][1] = low2;
      x[b][3] = low0;
    }
  }
}
#pragma GCC diagnostic pop

}  // namespace velto
#endif

#endif
