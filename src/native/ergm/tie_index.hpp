// The list position of every listed tie, by dyad key: an open-addressing hash
// table (linear probing, deletion by backward shift) at most a quarter full, so
// that a key is nearly always at its home or next to it and the probe loops
// are rarely entered (a loop exit that depends on the data is a mispredicted
// branch). An array over all dyads would be written at a random place on every
// toggle and is far larger than the caches once n reaches a thousand (2 MB at
// n = 1000, 50 MB at 5000); the table of a sparse network stays in them
// (128 KB for 2,500 ties).
#ifndef VELTO_ERGM_TIE_INDEX_HPP
#define VELTO_ERGM_TIE_INDEX_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto {

class TieIndex {
 public:
  TieIndex() { reset(); }

  // Empties the table and gives it its smallest size.
  void reset() {
    slots_.clear();
    count_ = 0;
    rebuild(kMinSlots);
  }

  size_t size() const { return count_; }

  // Records that the tie `key` (not in the table) is at list position `position`.
  void insert(uint32_t key, uint32_t position) {
    if (4 * (count_ + 1) > slots_.size()) rebuild(2 * slots_.size());
    place(key, position);
    ++count_;
  }

  // The slot of `key`, which must be in the table.
  size_t slot(uint32_t key) const { return find(key); }
  uint32_t& position_at(size_t slot) { return slots_[slot].position; }

  // Removes the entry at `slot`. The entries after it in its probe run move
  // back so that every entry stays reachable from its home.
  void erase_at(size_t slot) {
    size_t hole = slot;
    for (size_t next = (hole + 1) & mask_;; next = (next + 1) & mask_) {
      const Slot s = slots_[next];
      if (s.key == kEmpty) break;
      // `s` may fill the hole when its home does not lie cyclically in (hole, next].
      if (((next - home(s.key)) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = s;
        hole = next;
      }
    }
    slots_[hole].key = kEmpty;
    --count_;
  }

  // Hints that `key` will be looked up or inserted soon.
  void prefetch(uint32_t key, bool write) const {
    const Slot* at = &slots_[home(key)];
    if (write) __builtin_prefetch(at, 1);
    else __builtin_prefetch(at);
  }

 private:
  struct Slot {
    uint32_t key;
    uint32_t position;
  };
  // No dyad has this key: node numbers are below 65535.
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr size_t kMinSlots = 64;

  // Fibonacci hashing: the top bits of the key times 2^64 / golden ratio.
  size_t home(uint32_t key) const {
    return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // Most keys sit at their home or next to it: the first step is
  // arithmetic, so that only longer runs take the loop, whose exit the
  // processor cannot predict.
  size_t find(uint32_t key) const {
    size_t s = home(key);
    s = (s + static_cast<size_t>(slots_[s].key != key)) & mask_;
    while (slots_[s].key != key) s = (s + 1) & mask_;
    return s;
  }

  void place(uint32_t key, uint32_t position) {
    size_t s = home(key);
    s = (s + static_cast<size_t>(slots_[s].key != kEmpty)) & mask_;
    while (slots_[s].key != kEmpty) s = (s + 1) & mask_;
    slots_[s] = {key, position};
  }

  // A table of `slots` (a power of two) slots holding the current entries.
  void rebuild(size_t slots) {
    std::vector<Slot> old(slots, Slot{kEmpty, 0});
    old.swap(slots_);
    mask_ = slots - 1;
    shift_ = 64;
    for (size_t s = slots; s > 1; s >>= 1) --shift_;
    for (const Slot& s : old)
      if (s.key != kEmpty) place(s.key, s.position);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t count_ = 0;
};

}  // namespace velto

#endif
