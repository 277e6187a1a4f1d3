// Log proposal ratios of the tie/no-tie proposal with D proposable dyads and
// E ties in the list before the move (tabled per tie count by LogRatioTable,
// tnt_steps.hpp).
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

}  // namespace velto

#endif
