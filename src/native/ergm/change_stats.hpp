// Change statistics of the ERGM terms for toggling one dyad, evaluated on the
// network before the toggle, and the model parameters they are weighted by.
#ifndef VELTO_ERGM_CHANGE_STATS_HPP
#define VELTO_ERGM_CHANGE_STATS_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/vector_clones.hpp"
#include "ergm/chain_network.hpp"
#include "ergm/kept_neighbours.hpp"
#include "ergm/shared_partner_counts.hpp"
#include "velto_native.h"

namespace velto {

constexpr int kMaxTerms = 8;

// The pair matrix [h ~ m] over h in N(j) and m in N(i) on a symmetric
// network, read from bit rows: the row sums are sp(h, i), the column sums
// sp(m, j). What the kept-list change statistics take from it: the first
// dyadwise term's change, sum over h in N(j) of step[sp(h, i)] (h = i adds
// the zero step) plus sum over m in N(i) of step[sp(m, j)] (m = j likewise),
// each ascending and in that order; every sp written by node; and the common
// neighbours of i and j, ascending.
struct PairMatrix {
  const uint32_t* rows;  // bit rows of `words` words each
  size_t words;
  KeptList tail, head;  // N(i), N(j)
  int i, j;
  const double* step;  // steps g(s + R) - g(s) by s
  size_t zero_step;  // an entry of `step` that holds +0.0
  uint16_t* with_i;  // out: sp(h, i) at h, for h in N(j)
  uint16_t* with_j;  // out: sp(m, j) at m, for m in N(i)
  uint16_t* common;  // out: N(i) and N(j), ascending (room for every h)
  const uint32_t* zero_row;  // a row without ties
};
struct PairSums {
  double first_dyadwise;
  size_t commons;
};

// Whether models built from now on run the AVX-512 code of the kept-list
// chains (pair_sums_by_lanes(), KeptNeighbours::flip<true>()): the processor
// has it and it is allowed. Both paths give the same results; turning the
// lanes off lets the portable path be checked (and timed) on any processor,
// and also keeps the TNT streams on their AVX2 batches (tnt_stream.cpp).
VELTO_INTERNAL bool lanes_available();
VELTO_INTERNAL void allow_lanes(bool allowed);
constexpr size_t kPairLaneWords = 32;
constexpr size_t kPairLanes = 16;

#if VELTO_X86_DISPATCH
// Lanes of `bit` (bit h & 31 of lane h, or 0) set in words h >> 5 of a row
// of `words` words, held in two registers: row words past the row are not
// read (masked loads), and vpermt2d reads only the low five bits of a lane's
// word index.
__attribute__((target("avx512f"))) inline __mmask16 lanes_in_row(const uint32_t* row, __mmask16 low_words,
                                                                 __mmask16 high_words, __m512i word, __m512i bit) {
  const __m512i low = _mm512_maskz_loadu_epi32(low_words, row);
  const __m512i high = _mm512_maskz_loadu_epi32(high_words, row + 16);
  return _mm512_test_epi32_mask(_mm512_permutex2var_epi32(low, word, high), bit);
}

// The pair matrix by AVX-512 lanes, for rows of at most kPairLaneWords words
// and |N(j)| <= kPairLanes: lane l holds node l of N(j) (the slot's end
// markers past its degree, with no bit to test), and each row m of N(i)
// gives the mask of the h in N(j) tied to m, whose count is sp(m, j); the
// lanes' running counts end as sp(h, i). Lists of at most eight nodes run in
// steps of a fixed count, so that no loop exit depends on a degree: the rows
// past N(i) are a row without ties and the lanes past N(j) have no bit; both
// add the zero step (x + 0.0 == x for sums that are never -0.0) and write
// their sp to entry n. The same additions of steps, in the same order, as
// the scalar loops of TermModel::kept_list_changes(). Inlined only into code
// compiled for AVX-512.
__attribute__((target("avx512f,popcnt"))) inline PairSums pair_sums_by_lanes(const PairMatrix& in) {
  const size_t heads = in.head.size();
  const size_t tails = in.tail.size();
  const __mmask16 listed = static_cast<__mmask16>((1u << heads) - 1u);
  // A slot has at least 32 words, so 16 from the first node stay in it.
  // The zero-masked forms (all lanes kept) spare GCC's false warning on the
  // plain forms' undefined source.
  const __mmask16 all = 0xFFFF;
  const __m512i h =
      _mm512_maskz_cvtepu16_epi32(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.head.first)));
  const __m512i word = _mm512_maskz_srli_epi32(all, h, 5);
  const __m512i bit =
      _mm512_maskz_sllv_epi32(listed, _mm512_set1_epi32(1), _mm512_and_si512(h, _mm512_set1_epi32(31)));
  const size_t words = in.words;
  const __mmask16 low_words = static_cast<__mmask16>(words >= 16 ? 0xFFFFu : (1u << words) - 1u);
  const __mmask16 high_words = static_cast<__mmask16>(words > 16 ? (1u << (words - 16)) - 1u : 0u);
  const double* step = in.step;
  const size_t unused = in.zero_step - 1;
  const unsigned i = static_cast<unsigned>(in.i), j = static_cast<unsigned>(in.j);
  __m512i counts = _mm512_setzero_si512();
  const __m512i minus_one = _mm512_set1_epi32(-1);
  alignas(64) uint32_t sp_i[kPairLanes];
  double via_head = 0.0, via_tail = 0.0;
  if (tails <= 8 && heads <= 8) {
#pragma GCC unroll 8
    for (size_t b = 0; b < 8; ++b) {
      const bool real = b < tails;
      const unsigned m = in.tail.first[b];
      const uint32_t* row = real ? in.rows + static_cast<size_t>(m) * words : in.zero_row;
      const __mmask16 tied = lanes_in_row(row, low_words, high_words, word, bit);
      counts = _mm512_mask_sub_epi32(counts, tied, counts, minus_one);
      const unsigned sp = static_cast<unsigned>(_mm_popcnt_u32(tied));
      in.with_j[real ? m : unused] = static_cast<uint16_t>(sp);
      via_tail += step[real && m != j ? sp : in.zero_step];
    }
    _mm512_store_si512(sp_i, counts);
#pragma GCC unroll 8
    for (size_t l = 0; l < 8; ++l) {
      const bool real = l < heads;
      const unsigned node = in.head.first[l];
      in.with_i[real ? node : unused] = static_cast<uint16_t>(sp_i[l]);
      via_head += step[real && node != i ? sp_i[l] : in.zero_step];
    }
  } else {
    for (const uint16_t* at = in.tail.first; at != in.tail.last; ++at) {
      const unsigned m = *at;
      const __mmask16 tied =
          lanes_in_row(in.rows + static_cast<size_t>(m) * words, low_words, high_words, word, bit);
      counts = _mm512_mask_sub_epi32(counts, tied, counts, minus_one);
      const unsigned sp = static_cast<unsigned>(_mm_popcnt_u32(tied));
      in.with_j[m] = static_cast<uint16_t>(sp);
      via_tail += step[m == j ? in.zero_step : sp];
    }
    _mm512_store_si512(sp_i, counts);
    for (size_t l = 0; l < heads; ++l) {
      const unsigned node = in.head.first[l];
      in.with_i[node] = static_cast<uint16_t>(sp_i[l]);
      via_head += step[node == i ? in.zero_step : sp_i[l]];
    }
  }
  const __mmask16 common = lanes_in_row(in.rows + static_cast<size_t>(i) * words, low_words, high_words, word, bit);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(in.common),
                      _mm512_maskz_cvtepi32_epi16(all, _mm512_maskz_compress_epi32(common, h)));
  return {via_head + via_tail, static_cast<size_t>(_mm_popcnt_u32(common))};
}
#endif

// Per-chain buffers of the shared-partner terms.
struct ChangeScratch {
  ChangeScratch(int n, const SharedPartnerPlan& plan)
      : tail(n),
        head(n),
        counts(plan),
        sp_with_i(static_cast<size_t>(n) + 1),
        sp_with_j(static_cast<size_t>(n) + 1),
        zero_row(kPairLaneWords, 0u) {}
  NeighbourList tail;  // out-neighbours of i
  NeighbourList head;  // out-neighbours of j
  SharedPartnerCounts counts;  // sp of every pair, when the model keeps them
  KeptNeighbours kept;  // every node's neighbours, when the model keeps them
  // sp(h, i) for the h in N(j), sp(m, j) for the m in N(i), by node: written
  // by each kept-list proposal that reads them, never cleared; entry n takes
  // the writes of unused lanes.
  std::vector<uint16_t> sp_with_i, sp_with_j;
  std::vector<uint32_t> zero_row;  // the unused rows of pair_sums_by_lanes()
  // sp(m, j) by position m in N(i); the common neighbours of i and j.
  uint16_t tail_sp[KeptNeighbours::kMaxWidth] = {};
  uint16_t common[KeptNeighbours::kMaxWidth] = {};
  const uint32_t* tail_rows[KeptNeighbours::kMaxWidth] = {};  // row m of each m in N(i)
};

class TermModel {
 public:
  // Reads K codes, parameters and decays, n covariates (or none) and the
  // reference network (or none); builds the tables shared by every chain and
  // plans the kept neighbour lists (or else the shared-partner counts) on the
  // start network.
  TermModel(int n, int n_terms, const int32_t* codes, const float* theta, const float* params,
            const float* node_cov, const uint8_t* ref_net, bool directed, const uint8_t* adjacency);

  // What the chains keep of the shared-partner counts.
  const SharedPartnerPlan& count_plan() const { return count_plan_; }
  // Fills the chain's counts and neighbour lists from its freshly loaded
  // network.
  void start_chain(const ChainNetwork& net, ChangeScratch& scratch) const {
    scratch.counts.load([&](int m, NeighbourList& out, NeighbourList&) {
      out.fill(net.row(m), net.summary(m), net.summary_words());
    });
    scratch.kept.resize(n_, kept_width_);
    scratch.kept.load(net, n_);
  }
  // Updates the counts and lists for the accepted toggle of the last change().
  template <bool kLanes = false>
  void accept(int i, int j, int sign, ChangeScratch& scratch) const {
    scratch.counts.toggle_undirected(i, j, sign, scratch.tail, scratch.head);
    scratch.kept.flip<kLanes>(i, j);
    scratch.kept.flip<kLanes>(j, i);
  }

  int n_terms() const { return n_terms_; }
  // Whether chains compiled for AVX-512 may call change<true>() and
  // accept<true>(): the processor has it and the chains keep lists.
  bool lanes() const { return lanes_; }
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
  // kLanes: the caller is compiled for AVX-512 and lanes() holds.
  template <bool kLanes = false>
  __attribute__((always_inline)) double change(const ChainNetwork& net, int i, int j, int sign, ChangeScratch& scratch,
                double* delta) const {
    if (!uses_shared_partners_) return weighted_changes(net, i, j, sign, delta, nullptr);
    if (scratch.kept.active()) return kept_list_changes<kLanes>(net, i, j, sign, scratch, delta);
    scratch.tail.fill(net.row(i), net.summary(i), net.summary_words());
    scratch.head.fill(net.row(j), net.summary(j), net.summary_words());
    const NeighbourList& tail = scratch.tail;
    const NeighbourList& head = scratch.head;
    if (scratch.counts.active()) {
      const SharedPartnerCounts& counts = scratch.counts;
      return weighted_changes(net, i, j, sign, delta,
                              partners(tail, head, [&counts, i](int h) { return counts.undirected(h, i); },
                                       [&counts, j](int h) { return counts.undirected(h, j); }));
    }
    return weighted_changes(net, i, j, sign, delta,
                            partners(tail, head, [&](int h) { return shared_partners(net, h, net.row(i), tail); },
                                     [&](int h) { return shared_partners(net, h, net.row(j), head); }));
  }

 private:
  // N(i), N(j), sp(h, i) and sp(h, j): what the shared-partner terms read;
  // the kept-list path also gives the change of the first dyadwise term
  // (else null) and the common neighbours of i and j (else none), found
  // while counting the sp.
  template <typename List, typename WithI, typename WithJ>
  struct Partners {
    const List& tail;
    const List& head;
    WithI sp_i;
    WithJ sp_j;
    const double* first_dyadwise = nullptr;
    KeptList common = {nullptr, nullptr};
  };
  template <typename List, typename WithI, typename WithJ>
  static Partners<List, WithI, WithJ> partners(const List& tail, const List& head, WithI sp_i, WithJ sp_j) {
    return {tail, head, sp_i, sp_j};
  }

  // change() from the kept lists. With a dyadwise term every sp(h, i) of
  // h in N(j) and sp(m, j) of m in N(i) is needed; on the symmetric network
  // both are the row and column sums of one 0/1 matrix [h ~ m] over
  // N(j) x N(i), so each pair is tested once. The loop over the matrix rows
  // also adds the first dyadwise term's steps over N(j) and lists the
  // common neighbours for the edgewise terms: few loops, as each exit
  // depends on a degree and is mispredicted about once per proposal.
  template <bool kLanes>
  __attribute__((always_inline)) double kept_list_changes(const ChainNetwork& net, int i, int j, int sign, ChangeScratch& scratch,
                           double* delta) const {
    const KeptList tail = scratch.kept.list(i);
    const KeptList head = scratch.kept.list(j);
    const uint32_t* row_i = net.row(i);
    const uint32_t* row_j = net.row(j);
    const size_t dense = 4 * net.words();  // longer lists intersect whole rows
    if (!dyadwise_ || tail.size() > dense || head.size() > dense) {
      const auto overlap_i = [&](int h) { return shared_partners(net, h, row_i, tail); };
      const auto overlap_j = [&](int h) { return shared_partners(net, h, row_j, head); };
      return weighted_changes(net, i, j, sign, delta, partners(tail, head, overlap_i, overlap_j));
    }
    uint16_t* with_i = scratch.sp_with_i.data();
    uint16_t* with_j = scratch.sp_with_j.data();
    uint16_t* common = scratch.common;
    // Adding the zero step for the skipped h = i (m = j) leaves the sum as
    // it was: it starts at +0.0 and x + 0.0 == x for every other x.
    const double* step = steps(first_dyadwise_, sign);
    const size_t zero_step = static_cast<size_t>(n_) + 1;
#if VELTO_X86_DISPATCH
    if constexpr (kLanes) {
      if (pair_lanes_ && head.size() <= kPairLanes) {
        const PairSums sums = pair_sums_by_lanes(PairMatrix{net.row(0), net.words(), tail, head, i, j, step,
                                                            zero_step, with_i, with_j, common,
                                                            scratch.zero_row.data()});
        return kept_list_view_changes(net, i, j, sign, delta, tail, head, scratch, sums);
      }
    }
#endif
    uint16_t* tail_sp = scratch.tail_sp;
    const size_t tails = tail.size();
    double via_head = 0.0;
    size_t commons = 0;
    // [h ~ m] is bit h of row m: the word and shift stay fixed along a row
    // of the matrix, and the rows of N(i) are looked up once.
    const uint32_t** tail_rows = scratch.tail_rows;
    for (size_t b = 0; b < tails; ++b) {
      tail_rows[b] = net.row(tail.first[b]);
      tail_sp[b] = 0;
    }
    for (const uint16_t* at = head.first; at != head.last; ++at) {
      const unsigned h = *at;
      const size_t word = h >> 5;
      const unsigned shift = h & 31;
      unsigned count = 0;
      for (size_t b = 0; b < tails; ++b) {
        const unsigned bit = (tail_rows[b][word] >> shift) & 1u;
        count += bit;
        tail_sp[b] = static_cast<uint16_t>(tail_sp[b] + bit);
      }
      with_i[h] = static_cast<uint16_t>(count);
      via_head += step[h == static_cast<unsigned>(i) ? zero_step : count];
      common[commons] = static_cast<uint16_t>(h);
      commons += (row_i[h >> 5] >> (h & 31)) & 1u;
    }
    double via_tail = 0.0;
    for (size_t b = 0; b < tails; ++b) {
      const unsigned m = tail.first[b];
      with_j[m] = tail_sp[b];
      via_tail += step[m == static_cast<unsigned>(j) ? zero_step : tail_sp[b]];
    }
    return kept_list_view_changes(net, i, j, sign, delta, tail, head, scratch, {via_head + via_tail, commons});
  }

  // The K changes from the sp of the pair matrix (sp_with_i, sp_with_j), the
  // first dyadwise term's change and the common neighbours.
  __attribute__((always_inline)) double kept_list_view_changes(const ChainNetwork& net, int i, int j, int sign,
                                                               double* delta, const KeptList& tail,
                                                               const KeptList& head, const ChangeScratch& scratch,
                                                               const PairSums& sums) const {
    const uint16_t* with_i = scratch.sp_with_i.data();
    const uint16_t* with_j = scratch.sp_with_j.data();
    // The row and column sums hold sp(i, i) and sp(j, j) too.
    auto view = partners(
        tail, head, [with_i](int h) { return static_cast<int>(with_i[h]); },
        [with_j](int h) { return static_cast<int>(with_j[h]); });
    view.first_dyadwise = &sums.first_dyadwise;
    view.common = KeptList{scratch.common, scratch.common + sums.commons};
    return weighted_changes(net, i, j, sign, delta, view);
  }

  // The K changes and sum_k theta_k * delta_k, summed in term order. The
  // changes that depend on the dyad alone are worked out once per code the
  // model holds (branches fixed for the run) and read by code, so the term
  // loop has no switch; the shared-partner terms are called by position.
  template <typename PartnerView>
  __attribute__((always_inline)) double weighted_changes(const ChainNetwork& net, int i, int j, int sign, double* delta,
                          const PartnerView& partners) const {
    const double r = sign;
    double by_code[kCodeSlots];
    dyad_changes(net, i, j, r, by_code);
    double sigma = 0.0;
    for (int k = 0; k < n_terms_; ++k) {
      double change = by_code[code_slot_[k]];
      if constexpr (!std::is_same_v<PartnerView, std::nullptr_t>) {
        if (codes_[k] == gw_edgewise_shared_partners) change = edgewise_change(k, net, i, j, sign, partners);
        else if (codes_[k] == gw_dyadwise_shared_partners) change = dyadwise_change(k, i, j, sign, partners);
      }
      delta[k] = change;
      sigma += theta_[k] * change;
    }
    return sigma;
  }

  // The change of each dyad-only code the model holds, at its code; the
  // shared-partner codes and unknown codes read the zero slot.
  __attribute__((always_inline)) void dyad_changes(const ChainNetwork& net, int i, int j, double r,
                                                   double* by_code) const {
    const size_t n = static_cast<size_t>(n_);
    const float x_i = x_[i], x_j = x_[j];
    by_code[tie_count] = r;  // R
    by_code[kZeroSlot] = 0.0;
    if (holds(mutual_pairs))  // R when the reverse tie is present
      by_code[mutual_pairs] = net.has_tie(j, i) ? r : 0.0;
    if (holds(node_cov_sum))  // R (x_i + x_j), added in single precision
      by_code[node_cov_sum] = r * static_cast<double>(x_i + x_j);
    if (holds(node_cov_match))  // R when |x_i - x_j| < 1e-9 in single precision
      by_code[node_cov_match] = std::fabs(x_i - x_j) < 1e-9f ? r : 0.0;
    if (holds(node_cov_distance))  // R |x_i - x_j|, in single precision
      by_code[node_cov_distance] = r * static_cast<double>(std::fabs(x_i - x_j));
    if (holds(ref_tie_overlap))  // R when the reference network has i->j
      by_code[ref_tie_overlap] = ref_net_ && ref_net_[static_cast<size_t>(i) * n + j] ? r : 0.0;
    if (holds(ref_tie_reverse))  // R when the reference network has j->i
      by_code[ref_tie_reverse] = ref_net_ && ref_net_[static_cast<size_t>(j) * n + i] ? r : 0.0;
  }
  bool holds(int code) const { return (held_codes_ >> code) & 1u; }

  // g(s) = w (1 - rho^s), tabulated for s = -1 .. n + 1.
  double g(int k, int s) const { return g_[gw_offset_[k] + static_cast<size_t>(s + 1)]; }
  // The steps g(s + R) - g(s) for s = 0 .. n, one table per sign R: the
  // same differences of the same table entries, read instead of computed.
  const double* steps(int k, int sign) const {
    return steps_.data() + 2 * gw_offset_[k] + (sign > 0 ? 0 : static_cast<size_t>(n_) + 3);
  }

  // sp(h, a): the nodes m with ties h->m and a->m, counted over a's
  // out-neighbours (or whole rows when a's list is long).
  // Every loop runs over the same list for all h, so its exit is predicted.
  template <typename List>
  static int shared_partners(const ChainNetwork& net, int h, const uint32_t* a_row, const List& a_out) {
    const uint32_t* h_row = net.row(h);
    if (a_out.size() > 4 * net.words()) return common_bits(h_row, a_row, net.words());
    int count = 0;
    for (int m : a_out) count += static_cast<int>(test_bit(h_row, m));
    return count;
  }

  // R w (1 - rho^c) + sum over the c shared partners h of i and j,
  // ascending, of [g(sp(i,h) + R) - g(sp(i,h))] + [g(sp(h,j) + R) - g(sp(h,j))].
  template <typename PartnerView>
  __attribute__((always_inline)) double edgewise_change(int k, const ChainNetwork& net, int i, int j, int sign,
                                                        const PartnerView& partners) const {
    if (partners.common.first) {
      const double* step = steps(k, sign);
      double sum = 0.0;
      for (int h : partners.common) sum += step[partners.sp_i(h)] + step[partners.sp_j(h)];
      return sign * g(k, static_cast<int>(partners.common.size())) + sum;
    }
    const bool tail_shorter = partners.tail.size() <= partners.head.size();
    const auto& scan = tail_shorter ? partners.tail : partners.head;
    const uint32_t* other = net.row(tail_shorter ? j : i);
    const double* step = steps(k, sign);
    int c = 0;
    double sum = 0.0;
    for (int h : scan) {
      if (!test_bit(other, h)) continue;
      ++c;
      const int sp_ih = partners.sp_i(h);
      const int sp_hj = partners.sp_j(h);
      sum += step[sp_ih] + step[sp_hj];
    }
    return sign * g(k, c) + sum;
  }

  // Sum over h != i with j->h of [g(sp(h,i) + R) - g(sp(h,i))] plus the sum
  // over h != j with i->h of [g(sp(h,j) + R) - g(sp(h,j))], each ascending.
  template <typename PartnerView>
  __attribute__((always_inline)) double dyadwise_change(int k, int i, int j, int sign,
                                                        const PartnerView& partners) const {
    if (partners.first_dyadwise && k == first_dyadwise_) return *partners.first_dyadwise;
    const double* step = steps(k, sign);
    double via_head = 0.0;
    for (int h : partners.head) {
      if (h == i) continue;
      via_head += step[partners.sp_i(h)];
    }
    double via_tail = 0.0;
    for (int h : partners.tail) {
      if (h == j) continue;
      via_tail += step[partners.sp_j(h)];
    }
    return via_head + via_tail;
  }

  // Slots of dyad_changes(): the codes 0 .. 8, then a zero for the others.
  static constexpr int kZeroSlot = 9;
  static constexpr int kCodeSlots = 10;

  int n_;
  int n_terms_;
  int32_t codes_[kMaxTerms] = {};
  int code_slot_[kMaxTerms] = {};  // where dyad_changes() puts term k's change
  unsigned held_codes_ = 0;  // bit c: some term has dyad-only code c
  double theta_[kMaxTerms] = {};
  std::vector<float> x_;
  const uint8_t* ref_net_;
  bool uses_shared_partners_ = false;
  bool dyadwise_ = false;  // some term is gwdsp
  bool edgewise_ = false;  // some term is gwesp
  int first_dyadwise_ = 0;  // the first gwdsp term, when there is one
  size_t kept_width_ = 0;  // slot width of the kept neighbour lists; 0 keeps none
  bool lanes_ = false;  // see lanes()
  bool pair_lanes_ = false;  // and rows fit pair_sums_by_lanes()
  std::vector<double> g_;
  std::vector<double> steps_;  // laid out as g_, n + 3 per sign
  size_t gw_offset_[kMaxTerms] = {};
  SharedPartnerPlan count_plan_;
};

}  // namespace velto

#endif
