// The term table and node attributes of a general ERGM model as R passes
// them (kinds, attribute indices, a, b: K each, one after the other; the
// terms' decays; n values per node attribute), copied into the model record
// that both the bit-row and the edge-list routines read.
#ifndef VELTO_R_MODEL_INPUT_HPP
#define VELTO_R_MODEL_INPUT_HPP

#include <vector>

#include <cpp11.hpp>

#include "velto_model.h"

namespace velto_r {

class ModelTable {
 public:
  // Checks the table against `nodes` (at least 1 is required) and copies it.
  ModelTable(int nodes, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs);
  ModelTable(const ModelTable&) = delete;
  ModelTable& operator=(const ModelTable&) = delete;

  // The record, pointing into this table's copies; dyadic covariates unset.
  velto_model& model() { return model_; }
  const velto_model& model() const { return model_; }

 private:
  std::vector<velto_model_term> terms_;
  std::vector<double> attrs_;
  velto_model model_{};
};

// A sampler record with the seed and run lengths of an R call (no
// network, mask or parameters yet).
velto_model_sampler sampler_lengths(SEXP seed, SEXP chains, SEXP samples, SEXP burnin, SEXP interval);

}  // namespace velto_r

#endif
