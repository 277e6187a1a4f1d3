// The Metropolis-Hastings test L > ln(u) for a uniform u drawn from a 32-bit
// word, decided without the logarithm whenever L lies outside the range of
// ln(u) over the word's bucket; otherwise ln(u) is computed as usual, so the
// decision is always the one of the plain test.
#ifndef VELTO_ERGM_ACCEPTANCE_HPP
#define VELTO_ERGM_ACCEPTANCE_HPP

#include <cmath>
#include <cstdint>

#include "core/philox.hpp"

namespace velto {

class AcceptanceTest {
 public:
  AcceptanceTest() {
    for (uint32_t b = 0; b < kBuckets; ++b) {
      const uint32_t first = b << kShift;
      const uint32_t last = first + ((1u << kShift) - 1u);
      // The library logarithm is within an ulp or two of the true value, so
      // widening the bounds by a relative 1e-12 covers every word in between.
      const double lo = std::log(uniform_open01(first));
      const double hi = std::log(uniform_open01(last));
      lower_[b] = lo - std::fabs(lo) * 1e-12;
      upper_[b] = hi + std::fabs(hi) * 1e-12;
    }
  }

  // L > ln(uniform_open01(word)), strictly.
  bool accepts(double log_ratio, uint32_t word) const {
    const uint32_t b = word >> kShift;
    if (log_ratio > upper_[b]) return true;
    if (log_ratio <= lower_[b]) return false;
    return log_ratio > std::log(uniform_open01(word));
  }

 private:
  static constexpr int kShift = 22;
  static constexpr uint32_t kBuckets = 1u << (32 - kShift);
  double lower_[kBuckets];
  double upper_[kBuckets];
};

}  // namespace velto

#endif
