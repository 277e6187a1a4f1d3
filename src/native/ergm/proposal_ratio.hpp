// Log proposal ratios of the tie/no-tie proposal with D proposable dyads and
// E ties in the list before the move, cached for a window of tie counts
// around the current one (E changes by at most one per proposal).
#ifndef VELTO_ERGM_PROPOSAL_RATIO_HPP
#define VELTO_ERGM_PROPOSAL_RATIO_HPP

#include <cmath>
#include <cstdint>

namespace velto {

// Removing one of E ties: ln(1 / (D/2 + 1/2)) when E = 1, else ln(E / (D + E)).
inline double log_ratio_removal(double d, int64_t e) {
  if (e == 1) return std::log(1.0 / (0.5 * d + 0.5));
  const double ties = static_cast<double>(e);
  return std::log(ties / (d + ties));
}

// Adding a tie to E ties: ln(D/2 + 1/2) when E = 0, else ln(D / (E + 1) + 1).
inline double log_ratio_addition(double d, int64_t e) {
  if (e == 0) return std::log(0.5 * d + 0.5);
  return std::log(d / (static_cast<double>(e) + 1.0) + 1.0);
}

class ProposalRatios {
 public:
  explicit ProposalRatios(double proposable) : d_(proposable) {}

  double removal(int64_t e) { return of(e, true); }
  double addition(int64_t e) { return of(e, false); }
  // The ratio of a removal or an addition, chosen by indexing rather than by
  // a branch that the processor could not predict.
  double of(int64_t e, bool removal) {
    if (e < first_ || e >= first_ + kWindow) refill(e);
    return ratio_[removal ? 1 : 0][e - first_];
  }

 private:
  static constexpr int64_t kWindow = 128;

  void refill(int64_t e) {
    first_ = e >= kWindow / 2 ? e - kWindow / 2 : 0;
    for (int64_t k = 0; k < kWindow; ++k) {
      // A removal needs a tie; E = 0 has no removal ratio.
      ratio_[1][k] = first_ + k > 0 ? log_ratio_removal(d_, first_ + k) : 0.0;
      ratio_[0][k] = log_ratio_addition(d_, first_ + k);
    }
  }

  double d_;
  int64_t first_ = -1 - kWindow;  // no window yet
  double ratio_[2][kWindow];  // additions, removals
};

}  // namespace velto

#endif
