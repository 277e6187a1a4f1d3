// Sorted neighbour lists of every node, kept by a chain through its toggles,
// so that a change statistic reads N(i) and N(j) instead of listing the set
// bits of two rows on every proposal. Each node owns a fixed slot of W 16-bit
// words (n <= 65535): its degree, then its neighbours in ascending order,
// then unused words. A toggle updates the slot of each node with whole-slot
// vector steps, whose cost does not depend on where the node falls. The
// width is planned from the start network with room for the degrees to
// double; a chain whose node outgrows its slot stops keeping the lists (the
// change statistics then list the rows again), so memory stays fixed.
#ifndef VELTO_ERGM_KEPT_NEIGHBOURS_HPP
#define VELTO_ERGM_KEPT_NEIGHBOURS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/vector_clones.hpp"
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
  // nothing) when that exceeds kMaxWidth, where listing rows is as cheap, or
  // when the bytes are not symmetric.
  static constexpr size_t kMaxWidth = 128;
  VELTO_INTERNAL static size_t plan_width(int n, const uint8_t* adjacency);

  // Sizes the slots for n nodes of `width` words (0 keeps nothing); reuses
  // the buffer when the size is unchanged.
  void resize(int n, size_t width) {
    width_ = width;
    slots_.resize(static_cast<size_t>(n) * width + 2 * kPad);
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
    const uint16_t* slot = slot_of(node);
    return {slot + 1, slot + 1 + slot[0]};
  }

  // Adds j to N(i) when absent, else removes it (a bit flip of row i).
  // kLanes: the caller is compiled for AVX-512 (F and BW).
  template <bool kLanes = false>
  void flip(int i, int j) {
    if (!active_) return;
#if VELTO_X86_DISPATCH
    if constexpr (kLanes) {
      if (width_ == kLaneWidth) return flip_lanes(slot_of(i), static_cast<uint16_t>(j));
    }
#endif
#if defined(__SSE2__)
    flip_vector(slot_of(i), static_cast<uint16_t>(j));
#else
    flip_scalar(slot_of(i), static_cast<uint16_t>(j));
#endif
  }

 private:
  // Unused words of a slot hold kEnd, above every node (n <= 65535), so that
  // whole slots can be compared and shifted; kPad words before and after
  // the slots keep the shifted loads of the first and last slot in bounds.
  static constexpr uint16_t kEnd = 0xFFFF;
  static constexpr size_t kPad = 8;

  uint16_t* slot_of(int node) { return slots_.data() + kPad + static_cast<size_t>(node) * width_; }
  const uint16_t* slot_of(int node) const {
    return slots_.data() + kPad + static_cast<size_t>(node) * width_;
  }

  void load_row(int m, const uint32_t* row, const uint32_t* summary, size_t summary_words) {
    uint16_t* slot = slot_of(m);
    size_t count = 0;
    for (size_t s = 0; s < summary_words; ++s)
      for (uint32_t marks = summary[s]; marks; marks &= marks - 1) {
        const size_t w = s * 32 + static_cast<size_t>(__builtin_ctz(marks));
        for (uint32_t bits = row[w]; bits; bits &= bits - 1) {
          if (count + 2 > width_ - 1) {  // a slot keeps one kEnd word at least
            active_ = false;
            return;
          }
          slot[1 + count++] = static_cast<uint16_t>(w * 32 + static_cast<size_t>(__builtin_ctz(bits)));
        }
      }
    slot[0] = static_cast<uint16_t>(count);
    for (size_t k = 1 + count; k < width_; ++k) slot[k] = kEnd;
  }

  void no_room() { active_ = false; }

#if VELTO_X86_DISPATCH
  // A slot of 32 words is one AVX-512 register: the flip is one permutation
  // of its words, the same for a removal and an insertion but for its
  // indices, with no branch on either. The place of `node` is the number of
  // listed nodes below it (the end markers are above every node). A removal
  // moves the words after it down one and ends with an end marker; an
  // insertion moves the words from its place up one (the last word, an end
  // marker while there is room, drops out) and puts `node` there.
  static constexpr size_t kLaneWidth = 32;
  __attribute__((target("avx512f,avx512bw,popcnt"))) void flip_lanes(uint16_t* slot, uint16_t node) {
    const __m512i words = _mm512_loadu_si512(slot);
    const __m512i key = _mm512_set1_epi16(static_cast<short>(node));
    const __mmask32 nodes = ~__mmask32{1};  // word 0 is the count
    const __mmask32 below = _mm512_mask_cmplt_epu16_mask(nodes, words, key);
    const bool present = _mm512_mask_cmpeq_epi16_mask(nodes, words, key) != 0;
    const size_t count = slot[0];
    if (!present && count + 2 > kLaneWidth - 1) return no_room();
    const unsigned at = 1 + static_cast<unsigned>(_mm_popcnt_u32(below));
    const __m512i lane = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                          13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i place = _mm512_set1_epi16(static_cast<short>(at));
    const __m512i one = _mm512_set1_epi16(1);
    // Index 32 reads the second source: an end marker, or the inserted node.
    const __mmask32 after = _mm512_cmpgt_epu16_mask(lane, place);
    const __mmask32 from = after | _mm512_cmpeq_epi16_mask(lane, place);
    const __m512i removal = _mm512_mask_add_epi16(lane, from, lane, one);
    const __m512i insertion = _mm512_mask_mov_epi16(_mm512_mask_sub_epi16(lane, after, lane, one),
                                                    from & ~after, _mm512_set1_epi16(32));
    const __m512i index = present ? removal : insertion;
    const __m512i second = present ? _mm512_set1_epi16(static_cast<short>(kEnd)) : key;
    __m512i moved = _mm512_permutex2var_epi16(words, index, second);
    moved = _mm512_mask_mov_epi16(moved, 1, _mm512_set1_epi16(static_cast<short>(present ? count - 1 : count + 1)));
    _mm512_storeu_si512(slot, moved);
  }
#endif

#if defined(__SSE2__)
  // The flip by vector steps of eight words, over the chunks that hold the
  // list (one at the usual degrees), without branches on the words: the
  // position of `node` is the number of listed nodes below it, and every
  // word at or after that place moves by one.
  void flip_vector(uint16_t* slot, uint16_t node) {
    const size_t count = slot[0];
    const size_t last_chunk = (count >> 3) << 3;  // the chunk of the last listed node
    const __m128i key = _mm_set1_epi16(static_cast<short>(node));
    const __m128i zero = _mm_setzero_si128();
    // Word 0 is the count, not a node: it is left out of both tests.
    __m128i listed = _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1);
    __m128i below = zero;  // minus the nodes < node, per lane
    __m128i equal = zero;
    for (size_t v = 0; v <= last_chunk; v += 8) {
      const __m128i words = load(slot + v);
      // words < node: node - words does not saturate to 0.
      const __m128i less = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(key, words), zero), listed);
      below = _mm_add_epi16(below, less);
      equal = _mm_or_si128(equal, _mm_and_si128(listed, _mm_cmpeq_epi16(words, key)));
      listed = _mm_set1_epi16(-1);
    }
    const size_t at = 1 + static_cast<size_t>(-lane_sum(below));  // word index of node's place
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i place = _mm_set1_epi16(static_cast<short>(at));
    const size_t first_chunk = (at >> 3) << 3;
    if (_mm_movemask_epi8(equal) != 0) {  // present: the words after it move down one
      for (size_t v = first_chunk; v <= last_chunk; v += 8) {
        const __m128i index = _mm_add_epi16(lane, _mm_set1_epi16(static_cast<short>(v)));
        const __m128i keep = _mm_cmplt_epi16(index, place);
        __m128i moved = select(keep, load(slot + v), load(slot + v + 1));
        if (v + 8 == width_) moved = _mm_insert_epi16(moved, kEnd, 7);  // the word past the slot
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + v), moved);
      }
      slot[0] = static_cast<uint16_t>(count - 1);
      return;
    }
    if (count + 2 > width_ - 1) return no_room();
    // Absent: the words from its place move up one, the last chunk first.
    for (size_t v = ((count + 1) >> 3) << 3;; v -= 8) {
      const __m128i index = _mm_add_epi16(lane, _mm_set1_epi16(static_cast<short>(v)));
      const __m128i moved = select(_mm_cmpeq_epi16(index, place), key, load(slot + v - 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + v),
                       select(_mm_cmplt_epi16(index, place), load(slot + v), moved));
      if (v == first_chunk) break;
    }
    slot[0] = static_cast<uint16_t>(count + 1);
  }

  static __m128i load(const uint16_t* words) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
  }
  // Lanes of `a` where `mask` is set, else of `b`.
  static __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }

  // The sum of the eight signed 16-bit lanes.
  static int lane_sum(__m128i v) {
    __m128i s = _mm_madd_epi16(v, _mm_set1_epi16(1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
  }
#else
  void flip_scalar(uint16_t* slot, uint16_t node) {
    const size_t count = slot[0];
    uint16_t* nodes = slot + 1;
    size_t at = 0;  // how many listed nodes precede node
    for (size_t k = 0; k < count; ++k) at += nodes[k] < node;
    if (at < count && nodes[at] == node) {
      for (size_t k = at; k + 1 < count; ++k) nodes[k] = nodes[k + 1];
      nodes[count - 1] = kEnd;
      slot[0] = static_cast<uint16_t>(count - 1);
      return;
    }
    if (count + 2 > width_ - 1) return no_room();
    for (size_t k = count; k > at; --k) nodes[k] = nodes[k - 1];
    nodes[at] = node;
    slot[0] = static_cast<uint16_t>(count + 1);
  }
#endif

  size_t width_ = 0;
  std::vector<uint16_t> slots_;
  bool active_ = false;
};

}  // namespace velto

#endif
