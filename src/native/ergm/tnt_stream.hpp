// The random stream of one TNT chain: the Philox block of step t has the
// counter (low 32 bits of t, chain, high 32 bits of t, 0). Blocks do not
// depend on the chain's state, so they are generated kBatch steps at a time,
// 8 or 16 counters per instruction where the processor has AVX2 or AVX-512
// (integer arithmetic: the words are those of the scalar generator).
#ifndef VELTO_ERGM_TNT_STREAM_HPP
#define VELTO_ERGM_TNT_STREAM_HPP

#include <cstddef>
#include <cstdint>

#include "core/philox.hpp"
#include "core/visibility.hpp"

namespace velto {

// The output words a proposal uses: 0 (move type), 1 (tie or dyad) and 3
// (acceptance).
struct TntDraw {
  uint32_t move;
  uint32_t pick;
  uint32_t accept;
};

// Words 0, 1 and 3 of the blocks of steps first .. first + kTntBatch - 1
// (first a multiple of kTntBatch), one array per word.
constexpr int kTntBatch = 32;
VELTO_INTERNAL void tnt_batch(PhiloxKey key, uint32_t chain, uint64_t first, uint32_t* move,
                              uint32_t* pick, uint32_t* accept);

// The same batch by one given loop, for tests; false (nothing written) when
// the processor or the build does not have it.
enum class TntBatchLoop { kPortable, kAvx2, kAvx512 };
VELTO_INTERNAL bool tnt_batch_by(TntBatchLoop loop, PhiloxKey key, uint32_t chain, uint64_t first,
                                 uint32_t* move, uint32_t* pick, uint32_t* accept);

class TntStream {
 public:
  static constexpr int kBatch = kTntBatch;

  TntStream(PhiloxKey key, uint32_t chain) : key_(key), chain_(chain) {}

  // The draw of step t. Two consecutive batches are kept, so a chain can
  // read a few steps ahead of the current one without regenerating blocks.
  TntDraw at(uint64_t t) {
    const uint64_t batch = t / kBatch;
    const int half = static_cast<int>(batch & 1u);
    if (batch_[half] != batch) refill(half, batch);
    const size_t l = static_cast<size_t>(t % kBatch);
    const Words& w = words_[half];
    return {w.move[l], w.pick[l], w.accept[l]};
  }

 private:
  void refill(int half, uint64_t batch) {
    Words& w = words_[half];
    tnt_batch(key_, chain_, batch * kBatch, w.move, w.pick, w.accept);
    batch_[half] = batch;
  }

  struct Words {
    uint32_t move[kBatch];
    uint32_t pick[kBatch];
    uint32_t accept[kBatch];
  };

  PhiloxKey key_;
  uint32_t chain_;
  // No batch has the largest index (t < 2^64), so both halves start empty.
  uint64_t batch_[2] = {~uint64_t{0}, ~uint64_t{0}};
  Words words_[2];
};

}  // namespace velto

#endif
