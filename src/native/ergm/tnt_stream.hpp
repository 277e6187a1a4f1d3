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

  // The draw of step t. Two consecutive batches are kept, so a chain can
  // read a few steps ahead of the current one without regenerating blocks.
  TntDraw at(uint64_t t) {
    const uint64_t batch = t / kBatch;
    const int half = static_cast<int>(batch & 1u);
    if (batch_[half] != batch) refill(half, batch);
    return draws_[half][t % kBatch];
  }

 private:
  void refill(int half, uint64_t batch) {
    uint32_t c0[kBatch], c1[kBatch], c2[kBatch], c3[kBatch];
    const uint64_t t0 = batch * kBatch;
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
    for (int l = 0; l < kBatch; ++l) draws_[half][l] = {c0[l], c1[l], c3[l]};
    batch_[half] = batch;
  }

  PhiloxKey key_;
  uint32_t chain_;
  // No batch has the largest index (t < 2^64), so both halves start empty.
  uint64_t batch_[2] = {~uint64_t{0}, ~uint64_t{0}};
  TntDraw draws_[2][kBatch];
};

}  // namespace velto

#endif
