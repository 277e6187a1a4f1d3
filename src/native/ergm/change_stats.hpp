// Change statistics of the ERGM terms for toggling one dyad, evaluated on the
// network before the toggle, and the model parameters they are weighted by.
#ifndef VELTO_ERGM_CHANGE_STATS_HPP
#define VELTO_ERGM_CHANGE_STATS_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "ergm/chain_network.hpp"
#include "ergm/shared_partner_counts.hpp"
#include "velto_native.h"

namespace velto {

constexpr int kMaxTerms = 8;

// Per-chain buffers of the shared-partner terms.
struct ChangeScratch {
  ChangeScratch(int n, const SharedPartnerPlan& plan) : tail(n), head(n), counts(plan) {}
  NeighbourList tail;  // out-neighbours of i
  NeighbourList head;  // out-neighbours of j
  SharedPartnerCounts counts;  // sp of every pair, when the model keeps them
};

class TermModel {
 public:
  // Reads K codes, parameters and decays, n covariates (or none) and the
  // reference network (or none); builds the tables shared by every chain and
  // plans the shared-partner counts on the start network.
  TermModel(int n, int n_terms, const int32_t* codes, const float* theta, const float* params,
            const float* node_cov, const uint8_t* ref_net, bool directed, const uint8_t* adjacency);

  // What the chains keep of the shared-partner counts.
  const SharedPartnerPlan& count_plan() const { return count_plan_; }
  // Fills the chain's counts from its freshly loaded network.
  void start_chain(const ChainNetwork& net, ChangeScratch& scratch) const {
    scratch.counts.load([&](int m, NeighbourList& out, NeighbourList&) {
      out.fill(net.row(m), net.summary(m), net.summary_words());
    });
  }
  // Updates the counts for the accepted toggle of the last change().
  void accept(int i, int j, int sign, ChangeScratch& scratch) const {
    scratch.counts.toggle_undirected(i, j, sign, scratch.tail, scratch.head);
  }

  int n_terms() const { return n_terms_; }
  // Whether the change statistics read whole rows of the network.
  bool reads_rows() const { return uses_shared_partners_; }
  // The model is the edge count alone: every change statistic is R.
  bool edges_only() const { return n_terms_ == 1 && codes_[0] == tie_count; }

  // change() of the edges-only model, without the term dispatch.
  double edges_change(int sign, double* delta) const {
    const double r = sign;
    delta[0] = r;
    double sigma = 0.0;
    sigma += theta_[0] * r;
    return sigma;
  }

  // Writes the K change statistics of toggling (i, j) with sign R (+1 adds,
  // -1 removes) and returns sum_k theta_k * delta_k, summed in term order.
  double change(const ChainNetwork& net, int i, int j, int sign, ChangeScratch& scratch,
                double* delta) const {
    if (!uses_shared_partners_) return weighted_changes(net, i, j, sign, scratch, delta, nullptr);
    scratch.tail.fill(net.row(i), net.summary(i), net.summary_words());
    scratch.head.fill(net.row(j), net.summary(j), net.summary_words());
    if (scratch.counts.active()) {
      const SharedPartnerCounts& counts = scratch.counts;
      return weighted_changes(net, i, j, sign, scratch, delta,
                              [&counts](int h, int a, const NeighbourList&) { return counts.undirected(h, a); });
    }
    return weighted_changes(net, i, j, sign, scratch, delta, [&](int h, int a, const NeighbourList& a_out) {
      return shared_partners(net, h, net.row(a), a_out);
    });
  }

 private:
  // The K changes and sum_k theta_k * delta_k, summed in term order.
  template <typename SharedPartners>
  double weighted_changes(const ChainNetwork& net, int i, int j, int sign,
                          const ChangeScratch& scratch, double* delta, SharedPartners sp) const {
    const double r = sign;
    double sigma = 0.0;
    for (int k = 0; k < n_terms_; ++k) {
      delta[k] = term_change(k, net, i, j, sign, r, scratch, sp);
      sigma += theta_[k] * delta[k];
    }
    return sigma;
  }

  // sp(h, a) for a = i or j (out-neighbours a_out) comes from
  // sp(h, a, a_out): kept counts or a recount.
  template <typename SharedPartners>
  __attribute__((always_inline)) double term_change(int k, const ChainNetwork& net, int i, int j, int sign, double r,
                     const ChangeScratch& scratch, SharedPartners sp) const {
    const size_t n = static_cast<size_t>(n_);
    switch (codes_[k]) {
      case tie_count:  // R
        return r;
      case mutual_pairs:  // R when the reverse tie is present
        return net.has_tie(j, i) ? r : 0.0;
      case node_cov_sum:  // R (x_i + x_j), added in single precision
        return r * static_cast<double>(x_[i] + x_[j]);
      case node_cov_match:  // R when |x_i - x_j| < 1e-9 in single precision
        return std::fabs(x_[i] - x_[j]) < 1e-9f ? r : 0.0;
      case node_cov_distance:  // R |x_i - x_j|, in single precision
        return r * static_cast<double>(std::fabs(x_[i] - x_[j]));
      case gw_edgewise_shared_partners:
        if constexpr (std::is_same_v<SharedPartners, std::nullptr_t>) return 0.0;
        else return edgewise_change(k, net, i, j, sign, scratch, sp);
      case gw_dyadwise_shared_partners:
        if constexpr (std::is_same_v<SharedPartners, std::nullptr_t>) return 0.0;
        else return dyadwise_change(k, i, j, sign, scratch, sp);
      case ref_tie_overlap:  // R when the reference network has i->j
        return ref_net_ && ref_net_[static_cast<size_t>(i) * n + j] ? r : 0.0;
      case ref_tie_reverse:  // R when the reference network has j->i
        return ref_net_ && ref_net_[static_cast<size_t>(j) * n + i] ? r : 0.0;
      default:
        return 0.0;
    }
  }

  // g(s) = w (1 - rho^s), tabulated for s = -1 .. n + 1.
  double g(int k, int s) const { return g_[gw_offset_[k] + static_cast<size_t>(s + 1)]; }
  // The steps g(s + R) - g(s) for s = 0 .. n, one table per sign R: the
  // same differences of the same table entries, read instead of computed.
  const double* steps(int k, int sign) const {
    return steps_.data() + 2 * gw_offset_[k] + (sign > 0 ? 0 : static_cast<size_t>(n_) + 3);
  }

  // sp(h, a): the nodes m with ties h->m and a->m, counted over a's
  // out-neighbours (or whole rows when a's list is long).
  static int shared_partners(const ChainNetwork& net, int h, const uint32_t* a_row,
                             const NeighbourList& a_out) {
    const uint32_t* h_row = net.row(h);
    if (a_out.size() > 4 * net.words()) return common_bits(h_row, a_row, net.words());
    int count = 0;
    for (int m : a_out) count += static_cast<int>(test_bit(h_row, m));
    return count;
  }

  // R w (1 - rho^c) + sum over the c shared partners h of i and j,
  // ascending, of [g(sp(i,h) + R) - g(sp(i,h))] + [g(sp(h,j) + R) - g(sp(h,j))].
  template <typename SharedPartners>
  __attribute__((always_inline)) double edgewise_change(int k, const ChainNetwork& net, int i, int j, int sign,
                         const ChangeScratch& scratch, SharedPartners sp) const {
    const bool tail_shorter = scratch.tail.size() <= scratch.head.size();
    const NeighbourList& scan = tail_shorter ? scratch.tail : scratch.head;
    const uint32_t* other = net.row(tail_shorter ? j : i);
    const double* step = steps(k, sign);
    int c = 0;
    double sum = 0.0;
    for (int h : scan) {
      if (!test_bit(other, h)) continue;
      ++c;
      const int sp_ih = sp(h, i, scratch.tail);
      const int sp_hj = sp(h, j, scratch.head);
      sum += step[sp_ih] + step[sp_hj];
    }
    return sign * g(k, c) + sum;
  }

  // Sum over h != i with j->h of [g(sp(h,i) + R) - g(sp(h,i))] plus the sum
  // over h != j with i->h of [g(sp(h,j) + R) - g(sp(h,j))], each ascending.
  template <typename SharedPartners>
  __attribute__((always_inline)) double dyadwise_change(int k, int i, int j, int sign, const ChangeScratch& scratch,
                         SharedPartners sp_of) const {
    const double* step = steps(k, sign);
    double via_head = 0.0;
    for (int h : scratch.head) {
      if (h == i) continue;
      via_head += step[sp_of(h, i, scratch.tail)];
    }
    double via_tail = 0.0;
    for (int h : scratch.tail) {
      if (h == j) continue;
      via_tail += step[sp_of(h, j, scratch.head)];
    }
    return via_head + via_tail;
  }

  int n_;
  int n_terms_;
  int32_t codes_[kMaxTerms] = {};
  double theta_[kMaxTerms] = {};
  std::vector<float> x_;
  const uint8_t* ref_net_;
  bool uses_shared_partners_ = false;
  std::vector<double> g_;
  std::vector<double> steps_;  // laid out as g_, n + 3 per sign
  size_t gw_offset_[kMaxTerms] = {};
  SharedPartnerPlan count_plan_;
};

}  // namespace velto

#endif
