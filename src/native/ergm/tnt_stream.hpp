// The random stream of one TNT chain: the Philox block of step t has the
// counter (low 32 bits of t, chain, high 32 bits of t, 0). Blocks do not
// depend on the chain's state, so they are generated 16 steps at a time in a
// lane-parallel form of the same rounds, which the compiler can vectorise.
#ifndef VELTO_ERGM_TNT_STREAM_HPP
#define VELTO_ERGM_TNT_STREAM_HPP

#include <cstdint>

#include "core/philox.hpp"

namespace velto {

// The output words a proposal uses: 0 (move type), 1 (tie or dyad) and 3
// (acceptance).
struct TntDraw {
  uint32_t move;
  uint32_t pick;
  uint32_t accept;
};

class TntStream {
 public:
  static constexpr int kBatch = 16;

  TntStream(PhiloxKey key, uint32_t chain) : key_(key), chain_(chain) {}

  // The draw of step t; steps must be requested in increasing order.
  TntDraw at(uint64_t t) {
    if (t < first_ || t >= first_ + kBatch || !filled_) refill(t);
    const int lane = static_cast<int>(t - first_);
    return {word0_[lane], word1_[lane], word3_[lane]};
  }

 private:
  void refill(uint64_t t0) {
    uint32_t c0[kBatch], c1[kBatch], c2[kBatch], c3[kBatch];
    for (int l = 0; l < kBatch; ++l) {
      const uint64_t t = t0 + static_cast<uint64_t>(l);
      c0[l] = static_cast<uint32_t>(t);
      c1[l] = chain_;
      c2[l] = static_cast<uint32_t>(t >> 32);
      c3[l] = 0;
    }
    uint32_t k0 = key_[0], k1 = key_[1];
    for (int round = 0; round < 10; ++round) {
      if (round > 0) {
        k0 += 0x9E3779B9u;
        k1 += 0xBB67AE85u;
      }
      for (int l = 0; l < kBatch; ++l) {
        const uint64_t p0 = uint64_t{0xD2511F53u} * c0[l];
        const uint64_t p1 = uint64_t{0xCD9E8D57u} * c2[l];
        const uint32_t next0 = static_cast<uint32_t>(p1 >> 32) ^ c1[l] ^ k0;
        const uint32_t next2 = static_cast<uint32_t>(p0 >> 32) ^ c3[l] ^ k1;
        c1[l] = static_cast<uint32_t>(p1);
        c3[l] = static_cast<uint32_t>(p0);
        c0[l] = next0;
        c2[l] = next2;
      }
    }
    for (int l = 0; l < kBatch; ++l) {
      word0_[l] = c0[l];
      word1_[l] = c1[l];
      word3_[l] = c3[l];
    }
    first_ = t0;
    filled_ = true;
  }

  PhiloxKey key_;
  uint32_t chain_;
  uint64_t first_ = 0;
  bool filled_ = false;
  uint32_t word0_[kBatch], word1_[kBatch], word3_[kBatch];
};

}  // namespace velto

#endif
