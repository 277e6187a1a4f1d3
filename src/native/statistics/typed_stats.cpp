// Typed statistics: the weighted number of ties formed (or minus the number
// dissolved) between a previous network and each network of a stack.
#include <cstdint>

#include "velto_native.h"

namespace velto {
namespace {

// The masks of one mode; a null mask takes its documented default.
struct ModeMasks {
  const uint8_t* mask;     // 0 = counts as untied (default 1)
  const uint8_t* forced;   // 1 = counts as tied (default 0)
  const uint8_t* exclude;  // 1 = left out of the sum (default 0)
};

inline bool flag(const uint8_t* matrix, size_t d, bool absent) {
  return matrix ? matrix[d] != 0 : absent;
}

// Formation: sum of w_d over dyads tied now and untied before; dissolution:
// minus the sum over dyads tied before and untied now. Dyads in order.
double typed_change(const uint8_t* current, const uint8_t* prev, const double* weights,
                    size_t dyads, bool formation, ModeMasks m) {
  double sum = 0.0;
  for (size_t d = 0; d < dyads; ++d) {
    if (flag(m.exclude, d, false)) continue;
    const bool tied_now = (current[d] != 0 && flag(m.mask, d, true)) || flag(m.forced, d, false);
    const bool tied_before = prev[d] != 0;
    if (formation ? (tied_now && !tied_before) : (tied_before && !tied_now)) sum += weights[d];
  }
  return formation ? sum : -sum;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_typed_stats(const uint8_t* stack, int n, int n_stack, int mode,
                                          const double* weights, const uint8_t* prev,
                                          const uint8_t* form_mask, const uint8_t* form_forced,
                                          const uint8_t* diss_mask, const uint8_t* diss_forced,
                                          const uint8_t* form_exclude,
                                          const uint8_t* diss_exclude, double* out) {
  if (!stack || !weights || !prev || !out || n < 1 || n_stack < 1) return VELTO_ERR_ARG;
  const bool formation = mode == 1;
  const velto::ModeMasks masks = formation
                                     ? velto::ModeMasks{form_mask, form_forced, form_exclude}
                                     : velto::ModeMasks{diss_mask, diss_forced, diss_exclude};
  const size_t dyads = static_cast<size_t>(n) * n;
  for (int t = 0; t < n_stack; ++t)
    out[t] = velto::typed_change(stack + t * dyads, prev, weights, dyads, formation, masks);
  return VELTO_OK;
}
