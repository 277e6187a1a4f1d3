// The term library of general ERGM models: validation, the tables each term
// needs, and the change statistics of toggling one dyad, evaluated on the
// network before the toggle. Every change costs O(degree) (neighbour lists
// from summarised bit rows, bit tests and degree tables) and allocates
// nothing; statistics and pseudo-likelihood rows are built from the same
// changes, so the three always agree.
#ifndef VELTO_ERGM_MODEL_TERMS_HPP
#define VELTO_ERGM_MODEL_TERMS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/visibility.hpp"
#include "ergm/change_stats.hpp"
#include "ergm/local_term_changes.hpp"
#include "ergm/model_network.hpp"
#include "ergm/shared_partner_counts.hpp"
#include "velto_model.h"

namespace velto {

// Neighbour lists of the toggled dyad's nodes, filled when a term first
// asks for them. One per chain; reset before each proposal.
class ToggleLists {
 public:
  explicit ToggleLists(int n) : out_i_(n), in_i_(n), out_j_(n), in_j_(n) {}
  void reset(const ModelNetwork* net, int i, int j) {
    net_ = net;
    i_ = i;
    j_ = j;
    filled_ = 0;
  }
  const NeighbourList& out_i() { return get(out_i_, 1, i_, true); }
  const NeighbourList& in_i() { return get(in_i_, 2, i_, false); }
  const NeighbourList& out_j() { return get(out_j_, 4, j_, true); }
  const NeighbourList& in_j() { return get(in_j_, 8, j_, false); }

 private:
  const NeighbourList& get(NeighbourList& list, unsigned bit, int node, bool out) {
    if (!(filled_ & bit)) {
      if (out || !net_->directed()) net_->fill_out(list, node);
      else net_->fill_in(list, node);
      filled_ |= bit;
    }
    return list;
  }
  NeighbourList out_i_, in_i_, out_j_, in_j_;
  const ModelNetwork* net_ = nullptr;
  int i_ = 0, j_ = 0;
  unsigned filled_ = 0;
};

class ModelTerms {
 public:
  // Checks the model (VELTO_OK or the status to return) before building.
  static velto_status check(const velto_model& model);
  explicit ModelTerms(const velto_model& model);

  int n_terms() const { return static_cast<int>(terms_.size()); }
  bool directed() const { return directed_; }
  // Whether some change statistic reads rows or neighbour lists.
  bool reads_rows() const { return reads_rows_; }
  // Statistics of the empty network on n nodes.
  void empty_stats(double* out) const;
  // Writes the K changes of toggling i -> j (sign +1 adds, -1 removes),
  // reading shared-partner counts from `counts` when given and complete.
  void change(const ModelNetwork& net, int i, int j, int sign, ToggleLists& lists, double* delta,
              const SharedPartnerCounts* counts = nullptr) const;

  // The shared-partner counts a chain keeps for this model from the start
  // network (n*n bytes, canonical).
  SharedPartnerPlan count_plan(const uint8_t* start) const {
    return plan_shared_partner_counts(static_cast<int>(n_), directed_, count_kinds_, start);
  }
  // Fills the counts from the chain's freshly loaded network.
  void start_counts(const ModelNetwork& net, SharedPartnerCounts& counts) const {
    counts.load([&](int m, NeighbourList& out, NeighbourList& in) {
      net.fill_out(out, m);
      if (directed_) net.fill_in(in, m);
    });
  }
  // Updates the counts for toggling i -> j; call before the network toggles
  // (lists still describe the network of the last change()).
  void accept(int i, int j, int sign, ToggleLists& lists, SharedPartnerCounts& counts) const {
    if (!counts.active()) return;
    if (directed_) counts.toggle_directed(i, j, sign, lists);
    else counts.toggle_undirected(i, j, sign, lists.out_i(), lists.out_j());
  }

 private:
  double term_change(size_t k, const ModelNetwork& net, int i, int j, int sign,
                     ToggleLists& lists, const SharedPartnerCounts* kept) const;
  double attr(const velto_model_term& t, int v) const {
    return attrs_[static_cast<size_t>(t.attr) * n_ + static_cast<size_t>(v)];
  }
  double table(size_t k, int index) const { return tables_[offset_[k] + static_cast<size_t>(index)]; }
  double edgewise_undirected(size_t k, const ModelNetwork& net, int i, int j, int sign,
                             ToggleLists& lists, const SharedPartnerCounts* kept) const;
  double dyadwise_undirected(size_t k, const ModelNetwork& net, int i, int j, int sign,
                             ToggleLists& lists, const SharedPartnerCounts* kept) const;
  double shared_partners_directed(size_t k, const ModelNetwork& net, int i, int j, int sign,
                                  ToggleLists& lists, bool edgewise,
                                  const SharedPartnerCounts* kept) const;
  template <typename Pair>
  int scan_edgewise_undirected(const ModelNetwork& net, int i, int j, ToggleLists& lists,
                               const SharedPartnerCounts* kept, Pair&& pair) const;
  template <typename Visit>
  void scan_dyadwise_undirected(const ModelNetwork& net, int i, int j, ToggleLists& lists,
                                const SharedPartnerCounts* kept, Visit&& visit) const;
  template <typename Visit>
  int scan_directed(int32_t type, const ModelNetwork& net, int i, int j, ToggleLists& lists, bool edgewise,
                    const SharedPartnerCounts* kept, Visit&& visit) const;
  void partner_group_change(size_t k, size_t len, const ModelNetwork& net, int i, int j, int sign,
                            ToggleLists& lists, const SharedPartnerCounts* kept, double* delta) const;
  void find_partner_groups();
  double transitive_change(const ModelNetwork& net, int i, int j, ToggleLists& lists) const;
  int matching_neighbours(const velto_model_term& t, const NeighbourList& neighbours, int v) const;
  double cycle_change(const ModelNetwork& net, int i, int j, int length) const;

  bool directed_;
  bool reads_rows_ = false;
  unsigned count_kinds_ = 0;  // SharedPartnerKind bits the gw terms read
  size_t n_;
  std::vector<velto_model_term> terms_;
  std::vector<double> attrs_;
  const double* dyad_covs_;
  std::vector<double> tables_;  // per-term tables: C(d, k-1), r^d or g(s + 1)
  std::vector<size_t> offset_;
  std::vector<size_t> group_length_;  // terms in the run starting at k (1: not grouped)
  std::vector<size_t> group_offset_;  // where the run's slots start in group_slots_
  std::vector<int> group_slots_;      // per run: the run position of each count sp + 1, or -1
};

}  // namespace velto

#endif
