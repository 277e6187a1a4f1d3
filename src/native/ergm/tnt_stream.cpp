// The Philox blocks of a batch of TNT steps, in lanes: lane l holds the
// counter of step first + l. The AVX-512 and AVX2 loops (the shared lane
// kernel) are chosen at run time (R compiles for the baseline instruction
// set); the portable loop is vectorised by the compiler with SSE2.
#include "ergm/tnt_stream.hpp"

#include "core/philox_lanes.hpp"
#include "core/vector_clones.hpp"
#include "ergm/change_stats.hpp"

namespace velto {
namespace {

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
      k0 += kPhiloxWeyl0;
      k1 += kPhiloxWeyl1;
    }
    for (int l = 0; l < kLanes; ++l) {
      const uint64_t p0 = uint64_t{kPhiloxMul0} * c0[l];
      const uint64_t p1 = uint64_t{kPhiloxMul1} * c2[l];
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

// Two blocks of lanes per kernel call, so that the products of one overlap
// the other's.
__attribute__((target("avx2"))) void batch_avx2(PhiloxKey key, uint32_t chain, uint64_t first,
                                                uint32_t* move, uint32_t* pick,
                                                uint32_t* accept) {
  constexpr int kLanes = 8;
  const __m256i c1 = _mm256_set1_epi32(static_cast<int>(chain));
  const __m256i c2 = _mm256_set1_epi32(static_cast<int>(first >> 32));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int l = 0; l < kTntBatch; l += 2 * kLanes) {
    const uint32_t low = static_cast<uint32_t>(first) + static_cast<uint32_t>(l);
    __m256i x[2][4];
    for (int b = 0; b < 2; ++b) {
      x[b][0] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(low + b * kLanes)), lanes);
      x[b][1] = c1;
      x[b][2] = c2;
      x[b][3] = _mm256_setzero_si256();
    }
    philox_lanes_avx2(x, key);
    for (int b = 0; b < 2; ++b) {
      const int at = l + b * kLanes;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(move + at), x[b][0]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pick + at), x[b][1]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(accept + at), x[b][3]);
    }
  }
}

// GCC 12 warns about the placeholder operand inside its own AVX-512 intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void batch_avx512(PhiloxKey key, uint32_t chain,
                                                     uint64_t first, uint32_t* move,
                                                     uint32_t* pick, uint32_t* accept) {
  constexpr int kLanes = 16;
  static_assert(kTntBatch == 2 * kLanes, "one kernel call of two blocks per batch");
  const __m512i c1 = _mm512_set1_epi32(static_cast<int>(chain));
  const __m512i c2 = _mm512_set1_epi32(static_cast<int>(first >> 32));
  const __m512i lanes =
      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const uint32_t low = static_cast<uint32_t>(first);
  __m512i x[2][4];
  for (int b = 0; b < 2; ++b) {
    x[b][0] = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(low + b * kLanes)), lanes);
    x[b][1] = c1;
    x[b][2] = c2;
    x[b][3] = _mm512_setzero_si512();
  }
  philox_lanes_avx512(x, key);
  for (int b = 0; b < 2; ++b) {
    _mm512_storeu_si512(move + b * kLanes, x[b][0]);
    _mm512_storeu_si512(pick + b * kLanes, x[b][1]);
    _mm512_storeu_si512(accept + b * kLanes, x[b][3]);
  }
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void tnt_batch(PhiloxKey key, uint32_t chain, uint64_t first, uint32_t* move, uint32_t* pick,
               uint32_t* accept) {
#if VELTO_X86_DISPATCH
  // lanes_available(): the processor has AVX-512 and allow_lanes() allows it.
  if (lanes_available()) return batch_avx512(key, chain, first, move, pick, accept);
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
