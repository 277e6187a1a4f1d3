// The network of an edge-list ERGM chain: a sorted neighbour vector per node
// (out and in when directed), and the list of ties in the append /
// swap-with-last order of the bit-row chains (TieList), with the position of
// every tie in an open-addressing index. Memory O(n + E); a tie test costs a
// binary search in the shorter list, a toggle O(degree).
#ifndef VELTO_ERGM_SPARSE_NETWORK_HPP
#define VELTO_ERGM_SPARSE_NETWORK_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto {

using Neighbours = std::vector<int32_t>;

// A tie (tail, head) as one 64-bit key.
inline uint64_t sparse_key(int i, int j) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(i)) << 32) | static_cast<uint32_t>(j);
}
inline int key_tail(uint64_t key) { return static_cast<int>(key >> 32); }
inline int key_head(uint64_t key) { return static_cast<int>(key & 0xFFFFFFFFu); }

// |a ∩ b| of two sorted lists: a merge when their lengths are close, binary
// searches of the shorter in the longer otherwise.
inline int sorted_common(const Neighbours& a, const Neighbours& b) {
  const Neighbours& small = a.size() <= b.size() ? a : b;
  const Neighbours& large = a.size() <= b.size() ? b : a;
  int count = 0;
  if (small.size() * 16 < large.size()) {
    auto from = large.begin();
    for (int32_t v : small) {
      from = std::lower_bound(from, large.end(), v);
      if (from == large.end()) break;
      count += *from == v;
    }
    return count;
  }
  auto x = small.begin(), y = large.begin();
  while (x != small.end() && y != large.end()) {
    if (*x < *y) ++x;
    else if (*y < *x) ++y;
    else {
      ++count;
      ++x;
      ++y;
    }
  }
  return count;
}

inline bool sorted_contains(const Neighbours& list, int32_t v) {
  return std::binary_search(list.begin(), list.end(), v);
}

// List position of each listed tie: linear probing on a power-of-two table
// at most half full, with backward-shift deletion (no tombstones).
class TiePositions {
 public:
  void reset(int64_t ties) {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(ties) + 2) size *= 2;
    keys_.assign(size, kEmpty);
    positions_.assign(size, 0);
    count_ = 0;
  }
  int64_t find(uint64_t key) const {
    for (size_t s = home(key);; s = next(s)) {
      if (keys_[s] == key) return positions_[s];
      if (keys_[s] == kEmpty) return -1;
    }
  }
  void set(uint64_t key, int64_t position) {
    if (2 * (count_ + 1) > keys_.size()) grow();
    size_t s = home(key);
    while (keys_[s] != kEmpty && keys_[s] != key) s = next(s);
    if (keys_[s] == kEmpty) ++count_;
    keys_[s] = key;
    positions_[s] = position;
  }
  void erase(uint64_t key) {
    size_t s = home(key);
    while (keys_[s] != key) {
      if (keys_[s] == kEmpty) return;
      s = next(s);
    }
    // Moves back every later entry of the run that may sit in the hole.
    for (size_t hole = s, t = next(s);; t = next(t)) {
      if (keys_[t] == kEmpty) {
        keys_[hole] = kEmpty;
        break;
      }
      const size_t want = home(keys_[t]);
      const bool movable = hole <= t ? (want <= hole || want > t) : (want <= hole && want > t);
      if (movable) {
        keys_[hole] = keys_[t];
        positions_[hole] = positions_[t];
        hole = t;
      }
    }
    --count_;
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  size_t home(uint64_t key) const {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(key >> 20) & (keys_.size() - 1);
  }
  size_t next(size_t s) const { return (s + 1) & (keys_.size() - 1); }
  void grow() {
    std::vector<uint64_t> keys;
    std::vector<int64_t> positions;
    keys.swap(keys_);
    positions.swap(positions_);
    keys_.assign(keys.size() * 2, kEmpty);
    positions_.assign(keys.size() * 2, 0);
    count_ = 0;
    for (size_t s = 0; s < keys.size(); ++s)
      if (keys[s] != kEmpty) set(keys[s], positions[s]);
  }

  std::vector<uint64_t> keys_;
  std::vector<int64_t> positions_;
  size_t count_ = 0;
};

class SparseNetwork {
 public:
  SparseNetwork(int n, bool directed)
      : n_(n), directed_(directed), out_(static_cast<size_t>(n)), in_(directed ? static_cast<size_t>(n) : 0) {}

  // Starts from `ties` (canonical: sorted, no repeats; undirected tail >
  // head), listed in that order as the bit-row chains list them.
  void load(const std::vector<uint64_t>& ties) {
    load(ties, [](int, int) { return true; });
  }

  // As load(ties), listing only the ties on dyads `listed(i, j)` allows (the
  // free dyads of a mask): the others stay in the neighbour lists, fixed.
  template <class Listed>
  void load(const std::vector<uint64_t>& ties, Listed&& listed) {
    for (auto& list : out_) list.clear();
    for (auto& list : in_) list.clear();
    for (uint64_t key : ties) {
      const int i = key_tail(key), j = key_head(key);
      out_[static_cast<size_t>(i)].push_back(j);
      (directed_ ? in_ : out_)[static_cast<size_t>(j)].push_back(i);
    }
    for (auto& list : out_) std::sort(list.begin(), list.end());
    for (auto& list : in_) std::sort(list.begin(), list.end());
    list_.clear();
    for (uint64_t key : ties)
      if (listed(key_tail(key), key_head(key))) list_.push_back(key);
    positions_.reset(static_cast<int64_t>(list_.size()));
    for (size_t k = 0; k < list_.size(); ++k) positions_.set(list_[k], static_cast<int64_t>(k));
  }

  int n() const { return n_; }
  bool directed() const { return directed_; }
  const Neighbours& out(int i) const { return out_[static_cast<size_t>(i)]; }
  const Neighbours& in(int i) const { return directed_ ? in_[static_cast<size_t>(i)] : out(i); }
  int out_degree(int i) const { return static_cast<int>(out(i).size()); }
  int in_degree(int i) const { return static_cast<int>(in(i).size()); }
  // The tie i -> j: the shorter of i's out-list and j's in-list is searched.
  bool has_tie(int i, int j) const {
    const Neighbours& a = out(i);
    const Neighbours& b = in(j);
    return a.size() <= b.size() ? sorted_contains(a, j) : sorted_contains(b, i);
  }

  int64_t tie_count() const { return static_cast<int64_t>(list_.size()); }
  uint64_t tie_at(int64_t k) const { return list_[static_cast<size_t>(k)]; }

  // Toggles the tie i -> j (undirected: i > j as listed); a removal passes
  // its list position when known, else -1.
  void toggle(int i, int j, bool removal, int64_t listed) {
    Neighbours& heads_of_i = out_[static_cast<size_t>(i)];
    Neighbours& tails_of_j = (directed_ ? in_ : out_)[static_cast<size_t>(j)];
    const uint64_t key = sparse_key(i, j);
    if (removal) {
      erase(heads_of_i, j);
      erase(tails_of_j, i);
      const int64_t at = listed >= 0 ? listed : positions_.find(key);
      const uint64_t moved = list_.back();
      list_[static_cast<size_t>(at)] = moved;
      list_.pop_back();
      positions_.erase(key);
      if (moved != key) positions_.set(moved, at);
    } else {
      insert(heads_of_i, j);
      insert(tails_of_j, i);
      positions_.set(key, static_cast<int64_t>(list_.size()));
      list_.push_back(key);
    }
  }

  // Every tie, listed or fixed, sorted (undirected: tail > head).
  std::vector<uint64_t> sorted_ties() const {
    std::vector<uint64_t> ties;
    for (int i = 0; i < n_; ++i)
      for (int32_t j : out_[static_cast<size_t>(i)]) {
        if (!directed_ && j > i) break;
        ties.push_back(sparse_key(i, j));
      }
    return ties;
  }

 private:
  static void insert(Neighbours& list, int32_t v) { list.insert(std::lower_bound(list.begin(), list.end(), v), v); }
  static void erase(Neighbours& list, int32_t v) { list.erase(std::lower_bound(list.begin(), list.end(), v)); }

  int n_;
  bool directed_;
  std::vector<Neighbours> out_;
  std::vector<Neighbours> in_;  // directed only
  std::vector<uint64_t> list_;
  TiePositions positions_;
};

}  // namespace velto

#endif
