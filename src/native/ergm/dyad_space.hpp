// The dyads a TNT chain may toggle: counting, decoding a drawn index into a
// (tail, head) pair, dyad keys and the free-dyad list of a mask.
#ifndef VELTO_ERGM_DYAD_SPACE_HPP
#define VELTO_ERGM_DYAD_SPACE_HPP

#include <cmath>
#include <cstdint>
#include <vector>

namespace velto {

struct Dyad {
  int i;  // tail; for an undirected dyad the larger node
  int j;  // head
};

// Key of a dyad: tail in the high 16 bits, head in the low 16 bits.
inline uint32_t dyad_key(int i, int j) {
  return (static_cast<uint32_t>(i) << 16) | static_cast<uint32_t>(j);
}
inline Dyad key_dyad(uint32_t key) {
  return {static_cast<int>(key >> 16), static_cast<int>(key & 0xFFFFu)};
}

class DyadSpace {
 public:
  // Directed: ordered pairs i != j. Undirected: pairs i > j (lower triangle).
  // With a mask, only the dyads whose entry i*n + j is non-zero, in row-major
  // order, may be drawn.
  DyadSpace(int n, bool directed, const uint8_t* mask);

  int n() const { return n_; }
  bool directed() const { return directed_; }
  bool masked() const { return masked_; }
  // N: all dyads, whether masked or not.
  int64_t dyad_count() const { return count_; }
  // D: the number of dyads a proposal can draw.
  double proposable() const { return proposable_; }
  bool empty() const { return proposable_ == 0.0; }

  // Dense number of the dyad (i, j) in [0, N): the index a dyad move decodes.
  int64_t number(int i, int j) const {
    if (directed_) return static_cast<int64_t>(i) * (n_ - 1) + (j > i ? j - 1 : j);
    return static_cast<int64_t>(i) * (i - 1) / 2 + j;
  }

  // The dyad of a dyad move drawn with uniform u.
  Dyad draw(double u) const {
    if (masked_) return key_dyad(free_[static_cast<size_t>(draw_in(u, free_count_))]);
    return decode(draw_in(u, count_));
  }

  // Inverse of number(): k = i(n-1) + (j or j-1) directed, k = i(i-1)/2 + j
  // undirected with 0 <= j < i.
  Dyad decode(int64_t k) const {
    if (directed_) {
      const uint32_t width = static_cast<uint32_t>(n_ - 1);
      const uint32_t i = static_cast<uint32_t>(k) / width;  // N < 2^32
      const uint32_t r = static_cast<uint32_t>(k) - i * width;
      return {static_cast<int>(i), static_cast<int>(r >= i ? r + 1 : r)};
    }
    const int i = lower_triangle_row(k);
    return {i, static_cast<int>(k - static_cast<int64_t>(i) * (i - 1) / 2)};
  }

 private:
  // trunc(u * count), kept below count.
  static int64_t draw_in(double u, int64_t count) {
    const int64_t k = static_cast<int64_t>(u * static_cast<double>(count));
    return k >= count ? count - 1 : k;
  }

  // The largest i in [1, n-1] with i(i-1)/2 <= k: floor((1 + sqrt(8k + 1)) / 2)
  // in double precision, then one exact integer correction either way. The
  // estimate is already exact for k < 2^31 (sqrt is correctly rounded, and
  // sqrt(8k + 1) is either an odd integer or at least 1/2^18 away from one),
  // so the corrections only guard the formula.
  static int lower_triangle_row(int64_t k) {
    int64_t i = static_cast<int64_t>((1.0 + std::sqrt(8.0 * static_cast<double>(k) + 1.0)) * 0.5);
    i -= i * (i - 1) / 2 > k ? 1 : 0;
    i += (i + 1) * i / 2 <= k ? 1 : 0;
    return static_cast<int>(i);
  }

  int n_;
  bool directed_;
  bool masked_;
  int64_t count_;
  double proposable_;
  std::vector<uint32_t> free_;
  int64_t free_count_ = 0;
};

}  // namespace velto

#endif
