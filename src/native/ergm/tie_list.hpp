// The list of a chain's ties (dyad keys) in append/swap-with-last order: a
// tie move picks the tie at a drawn list position, so this order is part of
// every result. A removal whose position is not known (a dyad move that hits
// a tie) finds it by scanning the list while the list is short, and through
// an index (TieIndex) once it is long.
//
// The scan is the cheaper way for sparse networks: a dyad move hits one of E
// ties among D dyads with probability E / D, and then reads E / 8 vectors,
// while an index costs a lookup or insertion on every toggle. Per proposal
// the scans cost about E^2 / (16 D) vector reads, a fixed (d^2 / 32) at
// mean degree d whatever the size; the index is kept while E^2 > 128 D
// (mean degree above 16) and dropped below half that length.
#ifndef VELTO_ERGM_TIE_LIST_HPP
#define VELTO_ERGM_TIE_LIST_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/tie_lists.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/tie_index.hpp"

namespace velto {

class TieList {
 public:
  // Room for every dyad of the space.
  explicit TieList(const DyadSpace& space)
      : ties_(new uint32_t[capacity(space)]), index_above_(index_threshold(space.proposable())) {
    ties_[0] = 0;  // may be read (and not used) while the list is empty
  }

  void clear() {
    size_ = 0;
    indexed_ = false;
  }

  // Starts from `adjacency`: calls tie(i, j) for every non-zero entry, and
  // lists, in row-major order, the ties on dyads of the space (and of the
  // mask, when there is one). One pass over the bytes, skipping eight zero
  // bytes at a time.
  template <typename Tie>
  void load(const DyadSpace& space, const uint8_t* adjacency, const uint8_t* mask, Tie tie) {
    clear();
    const int n = space.n();
    for (int i = 0; i < n; ++i) {
      const uint8_t* bytes = adjacency + static_cast<size_t>(i) * n;
      const uint8_t* free = mask ? mask + static_cast<size_t>(i) * n : nullptr;
      const int listed_end = space.directed() ? n : i;  // undirected: j < i
      for_each_tie(bytes, n, [&](int j) {
        tie(i, j);
        if (j != i && j < listed_end && (!free || free[j])) append(dyad_key(i, j));
      });
    }
  }

  int64_t size() const { return size_; }
  uint32_t at(int64_t k) const { return ties_[static_cast<size_t>(k)]; }
  bool indexed() const { return indexed_; }

  // Inlined for the unindexed case; the index's work is out of line.
  __attribute__((always_inline)) void append(uint32_t key) {
    if (indexed_) return append_indexed(key);
    ties_[static_cast<size_t>(size_++)] = key;
    if (size_ > index_above_) build_index();
  }

  // The last tie takes the place of the tie `key`, at list position `listed`
  // when known (else -1: the index or a scan gives it).
  __attribute__((always_inline)) void remove(uint32_t key, int64_t listed) {
    if (indexed_) return remove_indexed(key, listed);
    const int64_t at = listed >= 0 ? listed : scan_for(key);
    ties_[static_cast<size_t>(at)] = ties_[static_cast<size_t>(--size_)];
  }

  // For a caller that appends and removes (swap with last) by itself while
  // the list has no index, keeping the length in a register: the entries,
  // and the new length when it is done (the index is built if the list has
  // grown long).
  uint32_t* entries() { return ties_.get(); }
  void set_size(int64_t size) {
    size_ = size;
    if (!indexed_ && size_ > index_above_) build_index();
  }

  // The position of `key`, which is among the first `listed` entries.
  static int64_t scan(const uint32_t* ties, int64_t listed, uint32_t key) {
    using Lanes = uint32_t __attribute__((vector_size(16)));
    const Lanes wanted = {key, key, key, key};
    const size_t size = static_cast<size_t>(listed);
    size_t k = 0;
    for (; k + 16 <= size; k += 16) {
      Lanes block[4];
      std::memcpy(block, ties + k, sizeof block);
      const Lanes hit =
          (block[0] == wanted) | (block[1] == wanted) | (block[2] == wanted) | (block[3] == wanted);
      if (hit[0] | hit[1] | hit[2] | hit[3]) break;
    }
    while (ties[k] != key) ++k;
    return static_cast<int64_t>(k);
  }

  // Hints that the index entry of `key` will be read or written soon.
  void prefetch_entry(uint32_t key) const {
    if (indexed_) index_.prefetch(key, true);
  }
  // Hints the index entry of the last tie, which a removal rewrites.
  void prefetch_last() const {
    if (indexed_ && size_ > 0) index_.prefetch(ties_[static_cast<size_t>(size_ - 1)], true);
  }

 private:
  static size_t capacity(const DyadSpace& space) {
    return static_cast<size_t>(space.dyad_count() > 0 ? space.dyad_count() : 1);
  }

  // E^2 > 128 D, with at least 64 ties.
  static int64_t index_threshold(double proposable) {
    const double above = std::sqrt(128.0 * proposable);
    return above > 64.0 ? static_cast<int64_t>(above) : 64;
  }

  __attribute__((noinline)) int64_t scan_for(uint32_t key) const {
    return scan(ties_.get(), size_, key);
  }

  __attribute__((noinline)) void append_indexed(uint32_t key) {
    index_.insert(key, static_cast<uint32_t>(size_));
    ties_[static_cast<size_t>(size_++)] = key;
  }

  __attribute__((noinline)) void build_index() {
    index_.reset();
    for (int64_t k = 0; k < size_; ++k)
      index_.insert(ties_[static_cast<size_t>(k)], static_cast<uint32_t>(k));
    indexed_ = true;
  }

  __attribute__((noinline)) void remove_indexed(uint32_t key, int64_t listed) {
    const size_t entry = index_.slot(key);
    const size_t slot = listed >= 0 ? static_cast<size_t>(listed) : index_.position_at(entry);
    const uint32_t moved = ties_[static_cast<size_t>(--size_)];
    ties_[slot] = moved;
    // Rewriting an entry's position moves no entry, so `entry` stays valid.
    if (moved != key) index_.position_at(index_.slot(moved)) = static_cast<uint32_t>(slot);
    index_.erase_at(entry);
    if (2 * size_ < index_above_) indexed_ = false;
  }

  std::unique_ptr<uint32_t[]> ties_;  // left uninitialised: pages are touched as ties arrive
  int64_t size_ = 0;
  bool indexed_ = false;
  int64_t index_above_;
  TieIndex index_;  // list position of each tie, while indexed_
};

}  // namespace velto

#endif
