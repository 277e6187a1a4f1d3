// Change statistics of general ERGM terms on an edge-list network
// (SparseNetwork), term for term the formulas of ModelTerms with neighbour
// vectors in place of bit rows: the same sums in the same order, so both give
// the same doubles. Tables (stars, gw weights) take O(n) per term; nothing is
// allocated per change.
#ifndef VELTO_ERGM_SPARSE_TERMS_HPP
#define VELTO_ERGM_SPARSE_TERMS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ergm/sparse_network.hpp"
#include "velto_model.h"

namespace velto {

class SparseTerms {
 public:
  // VELTO_OK, or the status to return, for `model` on n nodes.
  static int check(const velto_model& model, int n, bool directed);
  SparseTerms(const velto_model& model, int n, bool directed);

  size_t n_terms() const { return terms_.size(); }
  void empty_stats(double* out) const;
  // The K changes of toggling i -> j (sign +1 adds, -1 removes), read on the
  // network before the toggle.
  void change(const SparseNetwork& net, int i, int j, int sign, double* delta) const;

 private:
  double term_change(size_t k, const SparseNetwork& net, int i, int j, int sign) const;
  double attr(const velto_model_term& t, int v) const {
    return attrs_[static_cast<size_t>(t.attr) * n_ + static_cast<size_t>(v)];
  }
  double table(size_t k, int index) const { return tables_[offset_[k] + static_cast<size_t>(index)]; }
  double edgewise(size_t k, const SparseNetwork& net, int i, int j, int sign) const;
  double dyadwise(size_t k, const SparseNetwork& net, int i, int j, int sign) const;
  int matching_neighbours(const velto_model_term& t, const Neighbours& neighbours, int v) const;

  bool directed_;
  size_t n_;
  std::vector<velto_model_term> terms_;
  std::vector<double> attrs_;
  std::vector<double> tables_;
  std::vector<size_t> offset_;
};

}  // namespace velto

#endif
