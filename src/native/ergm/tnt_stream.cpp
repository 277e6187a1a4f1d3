// The Philox blocks of a batch of TNT steps, in lanes: lane l holds the
// counter of step first + l. The AVX-512 and AVX2 loops are chosen at run
// time (R compiles for the baseline instruction set); the portable loop is
// vectorised by the compiler with SSE2.
#include "ergm/tnt_stream.hpp"

#include "core/vector_clones.hpp"

namespace velto {
namespace {

constexpr uint32_t kMul0 = 0xD2511F53u, kMul1 = 0xCD9E8D57u;
constexpr uint32_t kWeyl0 = 0x9E3779B9u, kWeyl1 = 0xBB67AE85u;

void batch_portable(PhiloxKey key, uint32_t chain, uint64_t first, uint32_t* move,
                    uint32_t* pick, uint32_t* accept) {
  constexpr int kLanes = kTntBatch;
  uint32_t c0[kLanes], c1[kLanes], c2[kLanes], c3[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    const uint64_t t = first + static_cast<uint64_t>(l);
    c0[l] = static_cast<uint32_t>(t);
    c1[l] = chain;
    c2[l] = static_cast<uint32_t>(t >> 32);
    c3[l] = 0;
  }
  uint32_t k0 = key[0], k1 = key[1];
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      k0 += kWeyl0;
      k1 += kWeyl1;
    }
    for (int l = 0; l < kLanes; ++l) {
      const uint64_t p0 = uint64_t{kMul0} * c0[l];
      const uint64_t p1 = uint64_t{kMul1} * c2[l];
      const uint32_t next0 = static_cast<uint32_t>(p1 >> 32) ^ c1[l] ^ k0;
      const uint32_t next2 = static_cast<uint32_t>(p0 >> 32) ^ c3[l] ^ k1;
      c1[l] = static_cast<uint32_t>(p1);
      c3[l] = static_cast<uint32_t>(p0);
      c0[l] = next0;
      c2[l] = next2;
    }
  }
  for (int l = 0; l < kLanes; ++l) {
    move[l] = c0[l];
    pick[l] = c1[l];
    accept[l] = c3[l];
  }
}

#if VELTO_X86_DISPATCH
// The high 32 bits of step t are those of the batch's first step: batches
// start at multiples of kTntBatch, which divides 2^32.
static_assert((uint64_t{1} << 32) % kTntBatch == 0, "a batch never crosses 2^32");

// One round on 32-bit lanes: the 32x32 -> 64-bit products of the even lanes
// and, shifted down, of the odd lanes; blends put each lane's high and low
// halves in place.
#define VELTO_TNT_ROUND(x0, x1, x2, x3)                               \
  {                                                                   \
    const V even0 = MUL(x0, m0), odd0 = MUL(SRLI(x0, 32), m0);        \
    const V even2 = MUL(x2, m1), odd2 = MUL(SRLI(x2, 32), m1);        \
    const V hi0 = BLEND_ODD(SRLI(even0, 32), odd0);                   \
    const V lo0 = BLEND_ODD(even0, SLLI(odd0, 32));                   \
    const V hi2 = BLEND_ODD(SRLI(even2, 32), odd2);                   \
    const V lo2 = BLEND_ODD(even2, SLLI(odd2, 32));                   \
    x0 = XOR(XOR(hi2, x1), r0);                                       \
    x2 = XOR(XOR(hi0, x3), r1);                                       \
    x1 = lo2;                                                         \
    x3 = lo0;                                                         \
  }

// Two independent groups of lanes per loop, so that the multiplications of
// one overlap the other's.
#define VELTO_TNT_BATCH(LANES, FIRST_LANES, STORE)                                          \
  const V m0 = SET1_64(kMul0), m1 = SET1_64(kMul1);                                         \
  const V c1 = SET1_32(chain), c2 = SET1_32(static_cast<uint32_t>(first >> 32));            \
  for (int l = 0; l < kTntBatch; l += 2 * LANES) {                                          \
    const uint32_t low = static_cast<uint32_t>(first) + static_cast<uint32_t>(l);            \
    V a0 = ADD32(SET1_32(low), FIRST_LANES), a1 = c1, a2 = c2, a3 = ZERO;                   \
    V b0 = ADD32(SET1_32(low + LANES), FIRST_LANES), b1 = c1, b2 = c2, b3 = ZERO;           \
    uint32_t k0 = key[0], k1 = key[1];                                                      \
    for (int round = 0; round < 10; ++round) {                                              \
      const V r0 = SET1_32(k0), r1 = SET1_32(k1);                                           \
      VELTO_TNT_ROUND(a0, a1, a2, a3)                                                       \
      VELTO_TNT_ROUND(b0, b1, b2, b3)                                                       \
      k0 += kWeyl0;                                                                         \
      k1 += kWeyl1;                                                                         \
    }                                                                                       \
    STORE(move + l, a0);                                                                    \
    STORE(pick + l, a1);                                                                    \
    STORE(accept + l, a3);                                                                  \
    STORE(move + l + LANES, b0);                                                            \
    STORE(pick + l + LANES, b1);                                                            \
    STORE(accept + l + LANES, b3);                                                          \
  }

__attribute__((target("avx2"))) void batch_avx2(PhiloxKey key, uint32_t chain, uint64_t first,
                                                uint32_t* move, uint32_t* pick,
                                                uint32_t* accept) {
  using V = __m256i;
#define MUL _mm256_mul_epu32
#define SRLI _mm256_srli_epi64
#define SLLI _mm256_slli_epi64
#define XOR _mm256_xor_si256
#define ADD32 _mm256_add_epi32
#define SET1_32(v) _mm256_set1_epi32(static_cast<int>(v))
#define SET1_64(v) _mm256_set1_epi64x(static_cast<long long>(v))
#define BLEND_ODD(a, b) _mm256_blend_epi32(a, b, 0xAA)
#define ZERO _mm256_setzero_si256()
#define STORE(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v)
  VELTO_TNT_BATCH(8, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), STORE)
#undef MUL
#undef SRLI
#undef SLLI
#undef XOR
#undef ADD32
#undef SET1_32
#undef SET1_64
#undef BLEND_ODD
#undef ZERO
#undef STORE
}

// GCC 12 warns about the placeholder operand inside its own AVX-512 intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void batch_avx512(PhiloxKey key, uint32_t chain,
                                                     uint64_t first, uint32_t* move,
                                                     uint32_t* pick, uint32_t* accept) {
  using V = __m512i;
#define MUL _mm512_mul_epu32
#define SRLI _mm512_srli_epi64
#define SLLI _mm512_slli_epi64
#define XOR _mm512_xor_si512
#define ADD32 _mm512_add_epi32
#define SET1_32(v) _mm512_set1_epi32(static_cast<int>(v))
#define SET1_64(v) _mm512_set1_epi64(static_cast<long long>(v))
#define BLEND_ODD(a, b) _mm512_mask_blend_epi32(0xAAAA, a, b)
#define ZERO _mm512_setzero_si512()
#define STORE(p, v) _mm512_storeu_si512(p, v)
  VELTO_TNT_BATCH(16, _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                  STORE)
#undef MUL
#undef SRLI
#undef SLLI
#undef XOR
#undef ADD32
#undef SET1_32
#undef SET1_64
#undef BLEND_ODD
#undef ZERO
#undef STORE
}
#pragma GCC diagnostic pop
#undef VELTO_TNT_BATCH
#undef VELTO_TNT_ROUND
#endif

}  // namespace

void tnt_batch(PhiloxKey key, uint32_t chain, uint64_t first, uint32_t* move, uint32_t* pick,
               uint32_t* accept) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx512f")) return batch_avx512(key, chain, first, move, pick, accept);
  if (__builtin_cpu_supports("avx2")) return batch_avx2(key, chain, first, move, pick, accept);
#endif
  batch_portable(key, chain, first, move, pick, accept);
}

}  // namespace velto

namespace velto {

bool tnt_batch_by(TntBatchLoop loop, PhiloxKey key, uint32_t chain, uint64_t first,
                  uint32_t* move, uint32_t* pick, uint32_t* accept) {
  switch (loop) {
    case TntBatchLoop::kPortable:
      batch_portable(key, chain, first, move, pick, accept);
      return true;
#if VELTO_X86_DISPATCH
    case TntBatchLoop::kAvx2:
      if (!__builtin_cpu_supports("avx2")) return false;
      batch_avx2(key, chain, first, move, pick, accept);
      return true;
    case TntBatchLoop::kAvx512:
      if (!__builtin_cpu_supports("avx512f")) return false;
      batch_avx512(key, chain, first, move, pick, accept);
      return true;
#endif
    default:
      return false;
  }
}

}  // namespace velto
