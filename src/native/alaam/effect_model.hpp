// ALAAM effects: the network read once into neighbour lists and per-actor
// values shared by every chain, and the state of one chain, which keeps the
// exposures that the change statistics read up to date as outcomes flip.
#ifndef VELTO_ALAAM_EFFECT_MODEL_HPP
#define VELTO_ALAAM_EFFECT_MODEL_HPP

#include <cstdint>
#include <vector>

#include "core/adjacency_lists.hpp"
#include "velto_native.h"

namespace velto {
namespace alaam {

// Status of a model record: VELTO_OK or the first failing check.
velto_status check_model(const velto_alaam_model* model);

// Compressed neighbour lists, each in increasing actor order.
using Neighbours = AdjacencyLists;

// Read-only data of a checked model, shared by every chain.
class EffectNetwork {
 public:
  explicit EffectNetwork(const velto_alaam_model& model);

  int n;
  int k;  // number of effects
  bool directed;
  std::vector<int32_t> codes;
  Neighbours out;     // undirected: the neighbours
  Neighbours in;      // directed only
  Neighbours mutual;  // directed with a reciprocal effect only
  // Value of effect k for actor i at i*K + k when the effect's change
  // statistic does not depend on the other outcomes (0 otherwise).
  std::vector<double> actor_values;
  std::vector<int> dynamic;  // effects whose change depends on the others
  bool needs_marks = false;  // closed contagion

  // Linear predictor of the actor effects at theta: eta[i].
  void actor_predictors(const double* theta, double* eta) const;
};

// Outcomes of one chain with the exposures its change statistics read:
// adopters among the out-, in- and mutual neighbours of each actor.
class EffectState {
 public:
  explicit EffectState(const EffectNetwork& net);

  void reset(const uint8_t* y);
  uint8_t outcome(int i) const { return y_[i]; }
  const std::vector<uint8_t>& outcomes() const { return y_; }
  void set(int i, uint8_t value);

  // Change statistic of dynamic effect k for actor i, the other outcomes
  // fixed (y_i itself is not counted).
  double change(int i, int k);
  // sum_k theta_k change_k(i) over the dynamic effects.
  double dynamic_logit(int i, const double* theta);
  // The K statistics of the current outcomes.
  void statistics(double* stats);

 private:
  double indirect(int i) const;
  double closed(int i);

  const EffectNetwork& net_;
  std::vector<uint8_t> y_;
  std::vector<int32_t> out_exposure_;  // adopters among i's out-neighbours
  std::vector<int32_t> in_exposure_;   // ... in-neighbours (directed)
  std::vector<int32_t> mutual_exposure_;
  std::vector<uint8_t> out_mark_, in_mark_;  // scratch of closed()
};

}  // namespace alaam
}  // namespace velto

#endif
