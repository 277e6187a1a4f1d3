// Change statistics of the ERGM terms for toggling one dyad, evaluated on the
// network before the toggle, and the model parameters they are weighted by.
#ifndef VELTO_ERGM_CHANGE_STATS_HPP
#define VELTO_ERGM_CHANGE_STATS_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ergm/chain_network.hpp"
#include "velto_native.h"

namespace velto {

constexpr int kMaxTerms = 8;

// The out-neighbours of a node in ascending order.
class NeighbourList {
 public:
  explicit NeighbourList(int n) : nodes_(static_cast<size_t>(n)) {}
  // Lists the set bits of `row`, visiting only the words its summary marks.
  void fill(const uint32_t* row, const uint32_t* summary, size_t summary_words) {
    int* out = nodes_.data();
    size_t count = 0;
    for (size_t s = 0; s < summary_words; ++s)
      for (uint32_t marks = summary[s]; marks; marks &= marks - 1) {
        const size_t w = s * 32 + static_cast<size_t>(__builtin_ctz(marks));
        for (uint32_t bits = row[w]; bits; bits &= bits - 1)
          out[count++] = static_cast<int>(w * 32 + static_cast<size_t>(__builtin_ctz(bits)));
      }
    size_ = count;
  }
  size_t size() const { return size_; }
  const int* begin() const { return nodes_.data(); }
  const int* end() const { return nodes_.data() + size_; }

 private:
  std::vector<int> nodes_;
  size_t size_ = 0;
};

// Per-chain buffers of the shared-partner terms.
struct ChangeScratch {
  explicit ChangeScratch(int n) : tail(n), head(n) {}
  NeighbourList tail;  // out-neighbours of i
  NeighbourList head;  // out-neighbours of j
};

class TermModel {
 public:
  // Reads K codes, parameters and decays, n covariates (or none) and the
  // reference network (or none); builds the tables shared by every chain.
  TermModel(int n, int n_terms, const int32_t* codes, const float* theta, const float* params,
            const float* node_cov, const uint8_t* ref_net);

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
    if (uses_shared_partners_) {
      scratch.tail.fill(net.row(i), net.summary(i), net.summary_words());
      scratch.head.fill(net.row(j), net.summary(j), net.summary_words());
    }
    const double r = sign;
    double sigma = 0.0;
    for (int k = 0; k < n_terms_; ++k) {
      delta[k] = term_change(k, net, i, j, sign, r, scratch);
      sigma += theta_[k] * delta[k];
    }
    return sigma;
  }

 private:
  double term_change(int k, const ChainNetwork& net, int i, int j, int sign, double r,
                     const ChangeScratch& scratch) const {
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
        return edgewise_change(k, net, i, j, sign, scratch);
      case gw_dyadwise_shared_partners:
        return dyadwise_change(k, net, i, j, sign, scratch);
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
  double edgewise_change(int k, const ChainNetwork& net, int i, int j, int sign,
                         const ChangeScratch& scratch) const {
    const bool tail_shorter = scratch.tail.size() <= scratch.head.size();
    const NeighbourList& scan = tail_shorter ? scratch.tail : scratch.head;
    const uint32_t* other = net.row(tail_shorter ? j : i);
    int c = 0;
    double sum = 0.0;
    for (int h : scan) {
      if (!test_bit(other, h)) continue;
      ++c;
      const int sp_ih = shared_partners(net, h, net.row(i), scratch.tail);
      const int sp_hj = shared_partners(net, h, net.row(j), scratch.head);
      sum += (g(k, sp_ih + sign) - g(k, sp_ih)) + (g(k, sp_hj + sign) - g(k, sp_hj));
    }
    return sign * g(k, c) + sum;
  }

  // Sum over h != i with j->h of [g(sp(h,i) + R) - g(sp(h,i))] plus the sum
  // over h != j with i->h of [g(sp(h,j) + R) - g(sp(h,j))], each ascending.
  double dyadwise_change(int k, const ChainNetwork& net, int i, int j, int sign,
                         const ChangeScratch& scratch) const {
    double via_head = 0.0;
    for (int h : scratch.head) {
      if (h == i) continue;
      const int sp = shared_partners(net, h, net.row(i), scratch.tail);
      via_head += g(k, sp + sign) - g(k, sp);
    }
    double via_tail = 0.0;
    for (int h : scratch.tail) {
      if (h == j) continue;
      const int sp = shared_partners(net, h, net.row(j), scratch.head);
      via_tail += g(k, sp + sign) - g(k, sp);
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
  size_t gw_offset_[kMaxTerms] = {};
};

}  // namespace velto

#endif
