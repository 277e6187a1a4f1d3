// Several co-evolving behaviours seen from R: the further behaviours of a
// period (the `behaviors` part of its extension list) converted once, and
// the native record that points at them and at their outputs.
#ifndef VELTO_R_SAOM_BEHAVIOR_SET_HPP
#define VELTO_R_SAOM_BEHAVIOR_SET_HPP

#include <cstdint>
#include <vector>

#include <cpp11.hpp>

#include "velto_native.h"

namespace velto_r {

// Behaviours 1..B-1 of a period; n_more 0 when there are none.
struct MoreBehaviors {
  int n_more = 0;
  std::vector<int32_t> effect_behavior, cov_behavior;  // L each, 0-based behaviours
  std::vector<int32_t> start, counted;                 // (B-1)*n, behaviour after behaviour
  std::vector<int32_t> min, max;
  std::vector<double> rates, center, range, sim_mean;  // B-1 each
};

// Per-run outputs of behaviours 1..B-1.
struct MoreBehaviorOutputs {
  std::vector<int32_t> distance, end;
  std::vector<float> rate_scores;
};

// The list `parts` (fields effect_behavior, cov_behavior, start, counted,
// rates, min, max, center, range, sim_mean) for n actors and L behaviour
// effects, checked for length.
MoreBehaviors more_behaviors_of(SEXP parts, int n, int L);

// The native record of `more` with the outputs of `runs` runs sized in `out`.
velto_saom_behavior_set behavior_set_record(const MoreBehaviors& more, int runs, int n,
                                            MoreBehaviorOutputs& out);

}  // namespace velto_r

#endif
