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

  // The draw of step t. Two consecutive batches are kept in a ring, so a
  // chain can read a few steps ahead of the current one without
  // regenerating blocks.
  TntDraw at(uint64_t t) {
    if (t - first_ >= span_) refill(t);  // t outside [first_, first_ + span_)
    const size_t l = static_cast<size_t>(t % (2 * kBatch));
    return {move_[l], pick_[l], accept_[l]};
  }

  // Whether a draw makes a tie move when the list is not empty: word 0 below
  // 2^31, that is uniform_open01(word 0) < 0.5.
  static bool tie_move(const TntDraw& draw) { return draw.move < 0x80000000u; }

 private:
  // Generates t's batch; the batch before it stays when it is the one kept.
  void refill(uint64_t t) {
    const uint64_t first = t - t % kBatch;
    const size_t l = static_cast<size_t>(first % (2 * kBatch));
    tnt_batch(key_, chain_, first, move_ + l, pick_ + l, accept_ + l);
    const bool follows = span_ > 0 && first == first_ + span_;
    if (follows && span_ == 2 * kBatch) first_ += kBatch;
    else if (!follows) first_ = first;
    span_ = first + kBatch - first_;
  }

  PhiloxKey key_;
  uint32_t chain_;
  uint64_t first_ = 0;  // the blocks of steps first_ .. first_ + span_ - 1 are held
  uint64_t span_ = 0;
  uint32_t move_[2 * kBatch];
  uint32_t pick_[2 * kBatch];
  uint32_t accept_[2 * kBatch];
};

}  // namespace velto

#endif
