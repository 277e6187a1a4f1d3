// The statistics by which the method of moments fits creation and endowment
// effects: sums, over the ties created or kept in a period, of what each tie
// contributes to ego's statistic of the effect in the network at the start
// of the period. Internal to the engine.
#ifndef VELTO_SAOM_TIE_CONTRIBUTIONS_HPP
#define VELTO_SAOM_TIE_CONTRIBUTIONS_HPP

#include <cstdint>
#include <vector>

#include "core/visibility.hpp"
#include "effects/network_effects.hpp"

namespace velto {

// Whether effect (code, kind) is fitted by its tie-change statistic: the
// creation and endowment kinds of the network codes the kind rule applies to.
inline bool fitted_by_tie_changes(int32_t code, int32_t kind) {
  return (kind == creation || kind == endowment) && code >= 0 && code < interaction;
}

// The contributions c_ij = s_i(x0 with i->j) - s_i(x0 without i->j) of every
// tie variable of a start network x0 to ego's statistic of each creation and
// endowment effect: the change contribution of network_effect_column for
// creating i->j when x0 lacks it, minus the one for dissolving it when x0
// has it (Snijders, van de Bunt and Steglich 2010, section 4.2: the
// endowment is what ego loses by dissolving a tie, the creation effect what
// it gains by creating one).
class StartTieContributions {
 public:
  // x0: n*n bytes (0/1, diagonal ignored); effects and kinds: K of each.
  // Cost O(n^2) per creation or endowment effect plus ego's count tables for
  // every ego (O(n * degree) each); O(n^3) for codes 5, 29 and 30. Memory:
  // n*n doubles per creation or endowment effect.
  VELTO_INTERNAL StartTieContributions(const uint8_t* x0, int n, int K,
                                       const NetworkEffectData* effects, const int32_t* kinds);

  // For every effect e fitted by tie changes, out[e] = the sum of c_ij over
  // the ties of the end network x1 (n*n bytes) that x0 lacks (creation) or
  // has (endowment: the ties kept); the other entries are not written.
  // With `counted` (n*n bytes), only the tie variables it flags count:
  // those observed at both ends of the period and not structural, as the
  // method of moments compares them with missing data, structural ties or
  // composition change. O(n^2) per such effect.
  VELTO_INTERNAL void statistics(const uint8_t* x1, double* out,
                                 const uint8_t* counted = nullptr) const;

  bool empty() const { return fitted_.empty(); }

 private:
  int n_ = 0;
  std::vector<uint8_t> start_;
  std::vector<int> fitted_;        // the effects fitted by tie changes
  std::vector<int32_t> kinds_;     // their kinds
  std::vector<double> values_;     // their c_ij, n*n each (0 on the diagonal)
};

}  // namespace velto

#endif
