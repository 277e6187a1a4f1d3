// Shared-partner and two-path counts of every pair of nodes, kept by a chain
// and updated on each accepted toggle, so that a change statistic reads
// sp(x, y) instead of intersecting two rows. A toggle of i -> j moves the
// counts of O(degree) pairs: those whose partner set gains or loses i or j.
//
// Kinds of count (on a directed network, t(x, y) = #m with x -> m -> y):
//   undirected: sp(x, y) = |N(x) ∩ N(y)|, symmetric;
//   two-paths:  t(x, y) = |out(x) ∩ in(y)| (OTP sp(x, y), ITP sp(y, x));
//   out-partners: |out(x) ∩ out(y)| (OSP), symmetric;
//   in-partners:  |in(x) ∩ in(y)| (ISP), symmetric.
// Only pairs at distance two have non-zero counts. Each kind lives in a dense
// n x n table of 16-bit counts for small n, or in an open-addressing hash of
// the non-zero pairs, sized before the chains from the start network; where
// neither pays (see the plan), the change statistics recount instead. A
// chain whose hash would grow past its capacity stops keeping counts (the
// change statistics then recount), so memory stays fixed inside chains.
#ifndef VELTO_ERGM_SHARED_PARTNER_COUNTS_HPP
#define VELTO_ERGM_SHARED_PARTNER_COUNTS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/visibility.hpp"

namespace velto {

// The out-neighbours of a node in ascending order.
class NeighbourList {
 public:
  explicit NeighbourList(int n) : nodes_(static_cast<size_t>(n)) {}
  // Lists the set bits of `row`, visiting only the words its summary marks.
  void fill(const uint32_t* row, const uint32_t* summary, size_t summary_words) {
    int* out = nodes_.data();
    size_t count = 0;
    for (size_t s = 0; s < summary_words; ++s)
      for (uint32_t marks = summary[s]; marks; marks &= marks - 1) {
        const size_t w = s * 32 + static_cast<size_t>(__builtin_ctz(marks));
        for (uint32_t bits = row[w]; bits; bits &= bits - 1)
          out[count++] = static_cast<int>(w * 32 + static_cast<size_t>(__builtin_ctz(bits)));
      }
    size_ = count;
  }
  size_t size() const { return size_; }
  const int* begin() const { return nodes_.data(); }
  const int* end() const { return nodes_.data() + size_; }

 private:
  std::vector<int> nodes_;
  size_t size_ = 0;
};

enum SharedPartnerKind : unsigned {
  kUndirectedPartners = 1u,
  kTwoPaths = 2u,
  kOutPartners = 4u,
  kInPartners = 8u,
};

// Counts per pair of nodes: dense, or hashed by the pair's number.
class PairCountTable {
 public:
  // A table for n nodes; symmetric hashes store (x, y) and (y, x) once,
  // symmetric dense tables both (so that reads need no ordering).
  // `slots` = 0 asks for the dense table, else a power of two.
  VELTO_INTERNAL PairCountTable(int n, bool symmetric, size_t slots);

  int get(uint32_t x, uint32_t y) const {
    if (dense_) return dense_table_[x * n_ + y];
    const uint32_t key = key_of(x, y);
    for (size_t s = home(key);; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.key == key) return static_cast<int>(slot.count);
      if (slot.key == kEmpty) return 0;
    }
  }

  // Adds `step` (+1 or -1) to the count of (x, y). Returns false when a new
  // pair does not fit (the counts are then incomplete).
  bool add(uint32_t x, uint32_t y, int step) {
    if (dense_) {
      bump(x * n_ + y, step);
      if (symmetric_) bump(y * n_ + x, step);
      return true;
    }
    return add_hashed(key_of(x, y), step);
  }

  // add(x, y, step) for x = `from` and every y in [begin, end) but `skip`;
  // one test of the layout for the whole run.
  bool add_all(uint32_t from, const int* begin, const int* end, int skip, int step) {
    if (dense_) {
      uint16_t* table = dense_table_.data();
      const uint32_t n = n_;
      uint16_t* row = table + static_cast<size_t>(from) * n;
      const bool both = symmetric_;
      for (const int* y = begin; y != end; ++y) {
        if (*y == skip) continue;
        const uint32_t other = static_cast<uint32_t>(*y);
        row[other] = static_cast<uint16_t>(row[other] + step);
        if (both) table[other * n + from] = static_cast<uint16_t>(table[other * n + from] + step);
      }
      return true;
    }
    bool fits = true;
    for (const int* y = begin; y != end; ++y)
      if (*y != skip) fits &= add_hashed(key_of(from, static_cast<uint32_t>(*y)), step);
    return fits;
  }

  VELTO_INTERNAL void clear();

 private:
  struct Slot {
    uint32_t key;
    uint32_t count;
  };
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // above every pair number of n <= 65535

  void bump(uint32_t key, int step) { dense_table_[key] = static_cast<uint16_t>(dense_table_[key] + step); }
  // The hash's key of a pair; a symmetric dense table keeps both orders.
  uint32_t key_of(uint32_t x, uint32_t y) const {
    if (symmetric_ && x > y) std::swap(x, y);
    return x * n_ + y;
  }
  // Fibonacci hashing: the top bits of the product.
  size_t home(uint32_t key) const { return (key * 2654435769u) >> shift_; }
  bool add_hashed(uint32_t key, int step) {
    size_t s = home(key);
    for (;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.key == key) {
        slot.count += static_cast<uint32_t>(step);
        if (slot.count == 0) erase(s);
        return true;
      }
      if (slot.key == kEmpty) break;
    }
    if (used_ >= max_used_) return false;
    ++used_;
    slots_[s] = Slot{key, static_cast<uint32_t>(step)};
    return true;
  }
  // Backward-shift deletion keeps every probe sequence unbroken.
  void erase(size_t hole) {
    for (size_t s = (hole + 1) & mask_; slots_[s].key != kEmpty; s = (s + 1) & mask_) {
      const size_t from_home = (s - home(slots_[s].key)) & mask_;
      if (from_home >= ((s - hole) & mask_)) {
        slots_[hole] = slots_[s];
        hole = s;
      }
    }
    slots_[hole].key = kEmpty;
    --used_;
  }

  uint32_t n_;
  bool symmetric_;
  bool dense_;
  std::vector<uint16_t> dense_table_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 0;
  size_t used_ = 0;
  size_t max_used_ = 0;
};

// What a model keeps and where: made once per run from the start network.
struct SharedPartnerPlan {
  int n = 0;
  unsigned kinds = 0;  // SharedPartnerKind bits; 0 keeps nothing
  bool dense = false;
  size_t slots[4] = {};  // hash slots per kind, in the order of the kind bits
};

// Plans the kinds asked for on the start network (n*n bytes): dense tables
// on small networks, hashes of a few times the start's number of pairs at
// distance two on large networks of high degree, else nothing (recounts).
// An undirected start must be symmetric without self-ties, else nothing is
// kept.
VELTO_INTERNAL SharedPartnerPlan plan_shared_partner_counts(int n, bool directed, unsigned kinds,
                                                            const uint8_t* adjacency);

class SharedPartnerCounts {
 public:
  VELTO_INTERNAL explicit SharedPartnerCounts(const SharedPartnerPlan& plan);

  // Whether the counts are kept and complete.
  bool active() const { return active_; }
  // sp(x, y) of the undirected network, and the directed kinds above.
  int undirected(int x, int y) const { return table(0).get(ux(x), ux(y)); }
  int two_paths(int x, int y) const { return table(1).get(ux(x), ux(y)); }
  int out_partners(int x, int y) const { return table(2).get(ux(x), ux(y)); }
  int in_partners(int x, int y) const { return table(3).get(ux(x), ux(y)); }

  // Counts of the network whose node m has out- and in-neighbour lists
  // filled by lists(m, out, in) (undirected: `in` is left unread).
  template <typename FillLists>
  void load(FillLists lists) {
    active_ = plan_.kinds != 0;
    if (!active_) return;
    for (PairCountTable& t : tables_) t.clear();
    for (int m = 0; m < plan_.n && active_; ++m) {
      lists(m, out_, in_);
      if (keeps(kUndirectedPartners)) add_pairs(0, out_, out_, true);
      if (keeps(kTwoPaths)) add_pairs(1, in_, out_, false);
      if (keeps(kOutPartners)) add_pairs(2, in_, in_, true);
      if (keeps(kInPartners)) add_pairs(3, out_, out_, true);
    }
  }

  // The toggle of {i, j} with sign R, given N(i) and N(j) before it.
  void toggle_undirected(int i, int j, int sign, const NeighbourList& n_i, const NeighbourList& n_j) {
    if (!active_) return;
    PairCountTable& t = table(0);
    active_ &= t.add_all(ux(i), n_j.begin(), n_j.end(), i, sign);
    active_ &= t.add_all(ux(j), n_i.begin(), n_i.end(), j, sign);
  }

  // The toggle of i -> j with sign R, given lists of the network before it:
  // out(j) and in(i) move the two-paths through the new tie, in(j) the
  // out-partners of i, out(i) the in-partners of j.
  template <typename Lists>
  void toggle_directed(int i, int j, int sign, Lists& lists) {
    if (!active_) return;
    if (keeps(kTwoPaths)) {
      PairCountTable& t = table(1);
      const NeighbourList& out_j = lists.out_j();
      active_ &= t.add_all(ux(i), out_j.begin(), out_j.end(), i, sign);
      for (int a : lists.in_i())
        if (a != j) active_ &= t.add(ux(a), ux(j), sign);
    }
    if (keeps(kOutPartners)) {
      const NeighbourList& in_j = lists.in_j();
      active_ &= table(2).add_all(ux(i), in_j.begin(), in_j.end(), i, sign);
    }
    if (keeps(kInPartners)) {
      const NeighbourList& out_i = lists.out_i();
      active_ &= table(3).add_all(ux(j), out_i.begin(), out_i.end(), j, sign);
    }
  }

 private:
  static uint32_t ux(int v) { return static_cast<uint32_t>(v); }
  bool keeps(SharedPartnerKind kind) const { return (plan_.kinds & kind) != 0; }
  PairCountTable& table(size_t kind) { return tables_[index_[kind]]; }
  const PairCountTable& table(size_t kind) const { return tables_[index_[kind]]; }
  // Adds one to (a, b) for every a in `tails`, b in `heads`, a != b (each
  // unordered pair once when symmetric).
  void add_pairs(size_t kind, const NeighbourList& tails, const NeighbourList& heads, bool symmetric) {
    PairCountTable& t = table(kind);
    for (int a : tails)
      for (int b : heads) {
        if (a == b || (symmetric && b < a)) continue;
        active_ &= t.add(ux(a), ux(b), 1);
      }
  }

  SharedPartnerPlan plan_;
  std::vector<PairCountTable> tables_;
  size_t index_[4] = {};
  NeighbourList out_, in_;
  bool active_ = false;
};

}  // namespace velto

#endif
