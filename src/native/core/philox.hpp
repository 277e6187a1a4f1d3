// Counter-based random streams: Philox4x32-10 and the draws derived from it.
#ifndef VELTO_CORE_PHILOX_HPP
#define VELTO_CORE_PHILOX_HPP

#include <array>
#include <cstdint>

namespace velto {

using PhiloxBlock = std::array<uint32_t, 4>;
using PhiloxKey = std::array<uint32_t, 2>;

// Key word 0 is the low half of the seed, word 1 the high half.
inline PhiloxKey philox_key(uint64_t seed) {
  return {static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
}

// The round multipliers and key increments of Philox4x32.
constexpr uint32_t kPhiloxMul0 = 0xD2511F53u, kPhiloxMul1 = 0xCD9E8D57u;
constexpr uint32_t kPhiloxWeyl0 = 0x9E3779B9u, kPhiloxWeyl1 = 0xBB67AE85u;

// Philox4x32 with 10 rounds (Salmon et al. 2011), reference word order.
inline PhiloxBlock philox4x32_10(PhiloxBlock ctr, PhiloxKey key) {
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      key[0] += kPhiloxWeyl0;
      key[1] += kPhiloxWeyl1;
    }
    const uint64_t p0 = uint64_t{kPhiloxMul0} * ctr[0];
    const uint64_t p1 = uint64_t{kPhiloxMul1} * ctr[2];
    ctr = {static_cast<uint32_t>(p1 >> 32) ^ ctr[1] ^ key[0], static_cast<uint32_t>(p1),
           static_cast<uint32_t>(p0 >> 32) ^ ctr[3] ^ key[1], static_cast<uint32_t>(p0)};
  }
  return ctr;
}

// (w + 0.5) / 2^32 exactly: a uniform in the open interval (0, 1).
inline double uniform_open01(uint32_t w) {
  return (static_cast<double>(w) + 0.5) * 2.3283064365386963e-10;
}

// Index in [0, count) from a uniform; the product can round up to count.
inline int64_t draw_index(double u, int64_t count) {
  const int64_t k = static_cast<int64_t>(u * static_cast<double>(count));
  return k >= count ? count - 1 : k;
}

}  // namespace velto

#endif
