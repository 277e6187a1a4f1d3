// The distinct (change statistics, tie) rows of a pseudo-likelihood design in
// order of first appearance, with how many dyads share each: an
// open-addressing index over rows compared bit for bit. Memory O(distinct
// rows); O(K) per row added.
#ifndef VELTO_ERGM_DISTINCT_ROWS_HPP
#define VELTO_ERGM_DISTINCT_ROWS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velto {

// A pseudo-likelihood row from the change statistics of toggling a dyad:
// those of adding its tie, so negated when the tie is there, with -0 as +0
// so that equal rows compare equal bit for bit.
inline void addition_row(double* row, size_t k, bool tie) {
  for (size_t m = 0; m < k; ++m) row[m] = (tie ? -row[m] : row[m]) + 0.0;
}

class DistinctRows {
 public:
  explicit DistinctRows(int k) : k_(static_cast<size_t>(k)), slots_(1024, -1) {}

  // Counts one more dyad with (row, tie), adding the row if new.
  void add(const double* row, bool tie) {
    if (2 * (count() + 1) > static_cast<int64_t>(slots_.size())) grow();
    size_t s = hash(row, tie) & (slots_.size() - 1);
    while (slots_[s] >= 0) {
      if (same(slots_[s], row, tie)) {
        weight_[static_cast<size_t>(slots_[s])] += 1.0;
        return;
      }
      s = (s + 1) & (slots_.size() - 1);
    }
    slots_[s] = count();
    X_.insert(X_.end(), row, row + k_);
    y_.push_back(tie ? 1 : 0);
    weight_.push_back(1.0);
  }

  int64_t count() const { return static_cast<int64_t>(y_.size()); }
  const std::vector<double>& X() const { return X_; }  // X[u * K + k]
  const std::vector<uint8_t>& y() const { return y_; }
  const std::vector<double>& weight() const { return weight_; }

 private:
  uint64_t hash(const double* row, bool tie) const {
    uint64_t h = tie ? 0x9E3779B97F4A7C15ULL : 0x2545F4914F6CDD1DULL;
    for (size_t k = 0; k < k_; ++k) {
      uint64_t bits;
      std::memcpy(&bits, row + k, sizeof bits);
      h = (h ^ bits) * 0xFF51AFD7ED558CCDULL;
      h ^= h >> 32;
    }
    return h;
  }
  bool same(int64_t u, const double* row, bool tie) const {
    const size_t at = static_cast<size_t>(u);
    return (y_[at] != 0) == tie && std::memcmp(X_.data() + at * k_, row, k_ * sizeof(double)) == 0;
  }
  void grow() {
    std::vector<int64_t> slots(slots_.size() * 2, -1);
    for (int64_t u = 0; u < count(); ++u) {
      size_t s = hash(X_.data() + static_cast<size_t>(u) * k_, y_[static_cast<size_t>(u)] != 0) & (slots.size() - 1);
      while (slots[s] >= 0) s = (s + 1) & (slots.size() - 1);
      slots[s] = u;
    }
    slots_.swap(slots);
  }

  size_t k_;
  std::vector<int64_t> slots_;
  std::vector<double> X_;
  std::vector<uint8_t> y_;
  std::vector<double> weight_;
};

}  // namespace velto

#endif
