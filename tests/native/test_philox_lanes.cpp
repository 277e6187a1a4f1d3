// The shared Philox lane kernel against the scalar generator: every word of
// every lane, on both lane widths, one block and two blocks side by side, the
// key given as it is and as a table of broadcast round keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "core/philox.hpp"
#include "core/philox_lanes.hpp"

namespace {

#if VELTO_X86_DISPATCH
// Counters of random words (so that every word and both product halves of
// every lane matter), with extreme words in the first lanes.
struct LaneCounters {
  explicit LaneCounters(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& lane : words)
      for (auto& w : lane) w = static_cast<uint32_t>(rng());
    for (int q = 0; q < 4; ++q) {
      words[0][q] = 0u;
      words[1][q] = 0xFFFFFFFFu;
      words[2][q] = q % 2 ? 0x80000000u : 0x7FFFFFFFu;
    }
  }
  uint32_t words[32][4];  // enough lanes for two blocks of 16
};

const velto::PhiloxKey kKeys[] = {velto::philox_key(0), velto::philox_key(~uint64_t{0}),
                                  velto::philox_key(0x243F6A8885A308D3ull)};

// Lane l of block b is the counter words[b * lanes + l].
template <int Blocks, int Lanes>
void expect_scalar_words(const uint32_t (&out)[Blocks][4][Lanes], const LaneCounters& in,
                         velto::PhiloxKey key) {
  for (int b = 0; b < Blocks; ++b)
    for (int l = 0; l < Lanes; ++l) {
      const uint32_t* c = in.words[b * Lanes + l];
      const velto::PhiloxBlock want = velto::philox4x32_10({c[0], c[1], c[2], c[3]}, key);
      for (int q = 0; q < 4; ++q)
        ASSERT_EQ(out[b][q][l], want[q]) << Lanes << " lanes, block " << b << " lane " << l
                                         << " word " << q;
    }
}

template <int Blocks>
__attribute__((target("avx2"))) void run_avx2(const LaneCounters& in, velto::PhiloxKey key,
                                              bool table, uint32_t (&out)[Blocks][4][8]) {
  __m256i x[Blocks][4];
  for (int b = 0; b < Blocks; ++b)
    for (int q = 0; q < 4; ++q) {
      uint32_t w[8];
      for (int l = 0; l < 8; ++l) w[l] = in.words[b * 8 + l][q];
      x[b][q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    }
  if (table)
    velto::philox_lanes_avx2(x, velto::philox_lane_keys_avx2(key));
  else
    velto::philox_lanes_avx2(x, key);
  for (int b = 0; b < Blocks; ++b)
    for (int q = 0; q < 4; ++q) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[b][q]), x[b][q]);
}

template <int Blocks>
__attribute__((target("avx512f"))) void run_avx512(const LaneCounters& in, velto::PhiloxKey key,
                                                   bool table, uint32_t (&out)[Blocks][4][16]) {
  __m512i x[Blocks][4];
  for (int b = 0; b < Blocks; ++b)
    for (int q = 0; q < 4; ++q) {
      uint32_t w[16];
      for (int l = 0; l < 16; ++l) w[l] = in.words[b * 16 + l][q];
      x[b][q] = _mm512_loadu_si512(w);
    }
  if (table)
    velto::philox_lanes_avx512(x, velto::philox_lane_keys_avx512(key));
  else
    velto::philox_lanes_avx512(x, key);
  for (int b = 0; b < Blocks; ++b)
    for (int q = 0; q < 4; ++q) _mm512_storeu_si512(out[b][q], x[b][q]);
}

template <int Blocks, int Lanes>
using LaneRun = void (*)(const LaneCounters&, velto::PhiloxKey, bool, uint32_t (&)[Blocks][4][Lanes]);

// One block and two, with the key and with a table of round keys.
template <int Lanes>
void expect_kernel_words(LaneRun<1, Lanes> run_one, LaneRun<2, Lanes> run_two) {
  for (uint32_t seed = 1; seed <= 3; ++seed)
    for (const velto::PhiloxKey& key : kKeys)
      for (bool table : {false, true}) {
        SCOPED_TRACE(table ? "table of round keys" : "key");
        const LaneCounters in(seed);
        uint32_t one[1][4][Lanes], two[2][4][Lanes];
        run_one(in, key, table, one);
        run_two(in, key, table, two);
        expect_scalar_words(one, in, key);
        expect_scalar_words(two, in, key);
      }
}

TEST(PhiloxLanes, Avx2KernelEqualsTheScalarGenerator) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  expect_kernel_words<8>(run_avx2<1>, run_avx2<2>);
}

TEST(PhiloxLanes, Avx512KernelEqualsTheScalarGenerator) {
  if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "no AVX-512";
  expect_kernel_words<16>(run_avx512<1>, run_avx512<2>);
}
#else
TEST(PhiloxLanes, NoLaneKernelOnThisBuild) { GTEST_SKIP() << "no x86 dispatch on this build"; }
#endif

}  // namespace
