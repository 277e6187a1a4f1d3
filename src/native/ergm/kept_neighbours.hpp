// Sorted neighbour lists of every node, kept by a chain through its toggles,
// so that a change statistic reads N(i) and N(j) instead of listing the set
// bits of two rows on every proposal. Each node owns a fixed slot of W 16-bit
// words (n <= 65535): its degree, then its neighbours in ascending order. The
// width is planned from the start network with room for the degrees to
// double; a chain whose node outgrows its slot stops keeping the lists (the
// change statistics then list the rows again), so memory stays fixed.
#ifndef VELTO_ERGM_KEPT_NEIGHBOURS_HPP
#define VELTO_ERGM_KEPT_NEIGHBOURS_HPP

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/visibility.hpp"

namespace velto {

// The neighbours of one node, ascending.
struct KeptList {
  const uint16_t* first;
  const uint16_t* last;
  const uint16_t* begin() const { return first; }
  const uint16_t* end() const { return last; }
  size_t size() const { return static_cast<size_t>(last - first); }
};

class KeptNeighbours {
 public:
  // Slot width for the start network (n*n bytes, non-zero = tie): a power of
  // two of at least 32 words holding twice the largest row count; 0 (keep
  // nothing) when that exceeds kMaxWidth, where listing rows is as cheap.
  static constexpr size_t kMaxWidth = 128;
  VELTO_INTERNAL static size_t plan_width(int n, const uint8_t* adjacency);

  // Sizes the slots for n nodes of `width` words (0 keeps nothing); reuses
  // the buffer when the size is unchanged.
  void resize(int n, size_t width) {
    width_ = width;
    slots_.resize(static_cast<size_t>(n) * width);
    active_ = false;
  }

  // Whether the lists are kept and complete.
  bool active() const { return active_; }

  // Lists the set bits of every row (row(m), summary(m) and the number of
  // summary words as in a chain network).
  template <typename Network>
  void load(const Network& net, int n) {
    active_ = width_ > 0;
    for (int m = 0; m < n && active_; ++m) load_row(m, net.row(m), net.summary(m), net.summary_words());
  }

  KeptList list(int node) const {
    const uint16_t* slot = slots_.data() + static_cast<size_t>(node) * width_;
    return {slot + 1, slot + 1 + slot[0]};
  }

  // Adds j to N(i) when absent, else removes it (a bit flip of row i). The
  // moves are written as swaps so that they stay inline loops over the few
  // nodes after j instead of becoming library calls.
  void flip(int i, int j) {
    if (!active_) return;
    uint16_t* slot = slots_.data() + static_cast<size_t>(i) * width_;
    const size_t count = slot[0];
    uint16_t* nodes = slot + 1;
    const uint16_t node = static_cast<uint16_t>(j);
    size_t at = 0;  // how many listed nodes precede j
    for (size_t k = 0; k < count; ++k) at += nodes[k] < node;
    if (at < count && nodes[at] == node) {
      uint16_t carry = node;
      for (size_t k = count; k-- > at;) std::swap(carry, nodes[k]);
      slot[0] = static_cast<uint16_t>(count - 1);
      return;
    }
    if (count + 1 >= width_) {  // no room: stop keeping the lists
      active_ = false;
      return;
    }
    uint16_t carry = node;
    for (size_t k = at; k <= count; ++k) std::swap(carry, nodes[k]);
    slot[0] = static_cast<uint16_t>(count + 1);
  }

 private:
  void load_row(int m, const uint32_t* row, const uint32_t* summary, size_t summary_words) {
    uint16_t* slot = slots_.data() + static_cast<size_t>(m) * width_;
    size_t count = 0;
    for (size_t s = 0; s < summary_words; ++s)
      for (uint32_t marks = summary[s]; marks; marks &= marks - 1) {
        const size_t w = s * 32 + static_cast<size_t>(__builtin_ctz(marks));
        for (uint32_t bits = row[w]; bits; bits &= bits - 1) {
          if (count + 1 >= width_) {
            active_ = false;
            return;
          }
          slot[1 + count++] = static_cast<uint16_t>(w * 32 + static_cast<size_t>(__builtin_ctz(bits)));
        }
      }
    slot[0] = static_cast<uint16_t>(count);
  }

  size_t width_ = 0;
  std::vector<uint16_t> slots_;
  bool active_ = false;
};

}  // namespace velto

#endif
