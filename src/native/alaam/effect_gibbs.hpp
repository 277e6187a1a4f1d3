// Gibbs sweeps of an ALAAM with a chosen set of effects, shared by the
// plain sampler and the exchange algorithm.
#ifndef VELTO_ALAAM_EFFECT_GIBBS_HPP
#define VELTO_ALAAM_EFFECT_GIBBS_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "alaam/effect_model.hpp"
#include "core/philox.hpp"
#include "core/worker_region.hpp"

namespace velto {
namespace alaam {

// The random stream of a run of sweeps: update w draws word 0 of the block
// (low w, chain, high w, tag).
struct SweepStream {
  PhiloxKey key;
  uint32_t chain;
  uint32_t tag;
};

inline double update_uniform(const SweepStream& stream, uint64_t w) {
  const PhiloxBlock block = philox4x32_10(
      {static_cast<uint32_t>(w), stream.chain, static_cast<uint32_t>(w >> 32), stream.tag},
      stream.key);
  return uniform_open01(block[0]);
}

// Updates between two checks for a stop.
constexpr int kUpdatesPerCheck = 1024;

// Runs `sweeps` sweeps over the actors with free[i] != 0 (all when free is
// null) at parameters theta, the actor predictors `eta` computed at theta;
// sweep s (from 0) is sweep first_sweep + s of the stream. Calls
// after_sweep(s) after each. Returns false when told to stop.
template <typename AfterSweep>
bool gibbs_sweeps(EffectState& state, const EffectNetwork& net, const double* theta,
                  const double* eta, const uint8_t* free, int64_t sweeps, uint64_t first_sweep,
                  const SweepStream& stream, WorkerRegion& region, AfterSweep after_sweep) {
  const int n = net.n;
  const bool dynamic = !net.dynamic.empty();
  for (int64_t s = 0; s < sweeps; ++s) {
    const uint64_t base = (first_sweep + static_cast<uint64_t>(s)) * static_cast<uint64_t>(n);
    for (int i = 0; i < n; ++i) {
      if (i % kUpdatesPerCheck == 0 && region.stop_requested()) return false;
      if (free && !free[i]) continue;
      const double logit = eta[i] + (dynamic ? state.dynamic_logit(i, theta) : 0.0);
      const double prob = 1.0 / (std::exp(-logit) + 1.0);
      state.set(i, prob > update_uniform(stream, base + static_cast<uint64_t>(i)) ? 1 : 0);
    }
    after_sweep(s);
  }
  return true;
}

}  // namespace alaam
}  // namespace velto

#endif
