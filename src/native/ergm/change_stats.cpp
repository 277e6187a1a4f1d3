// Tables shared by the change statistics of every chain.
#include "ergm/change_stats.hpp"

#include <atomic>

#include "core/bit_rows.hpp"

namespace velto {
namespace {
std::atomic<bool> lanes_allowed{true};
}  // namespace

void allow_lanes(bool allowed) { lanes_allowed.store(allowed, std::memory_order_relaxed); }

bool lanes_available() {
#if VELTO_X86_DISPATCH
  return lanes_allowed.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

TermModel::TermModel(int n, int n_terms, const int32_t* codes, const float* theta,
                     const float* params, const float* node_cov, const uint8_t* ref_net,
                     bool directed, const uint8_t* adjacency)
    : n_(n), n_terms_(n_terms), x_(static_cast<size_t>(n), 0.0f), ref_net_(ref_net) {
  // The covariate is widened to double and narrowed back where it is used,
  // which returns the same single-precision values.
  if (node_cov)
    for (int i = 0; i < n; ++i) x_[i] = node_cov[i];
  for (int k = 0; k < n_terms; ++k) {
    codes_[k] = codes[k];
    theta_[k] = static_cast<double>(theta[k]);
    const bool dyad_only = codes[k] >= tie_count && codes[k] <= ref_tie_reverse &&
                           codes[k] != gw_edgewise_shared_partners && codes[k] != gw_dyadwise_shared_partners;
    code_slot_[k] = dyad_only ? codes[k] : kZeroSlot;
    if (dyad_only) held_codes_ |= 1u << codes[k];
    if (codes[k] != gw_edgewise_shared_partners && codes[k] != gw_dyadwise_shared_partners)
      continue;
    uses_shared_partners_ = true;
    const double alpha = static_cast<double>(params[k]);
    const double w = std::exp(alpha);
    const double rho = 1.0 - std::exp(-alpha);
    // Shared-partner counts lie in 0..n, so s = sp + R lies in -1..n+1.
    gw_offset_[k] = g_.size();
    for (int s = -1; s <= n + 1; ++s) g_.push_back(w * (1.0 - std::pow(rho, static_cast<double>(s))));
  }
  // Steps g(s + 1) - g(s), then g(s - 1) - g(s), for s = 0 .. n, at the
  // offsets of g: each term owns 2 (n + 3) entries of g_, 2 (n + 3) of steps_.
  steps_.assign(g_.size() * 2, 0.0);
  for (int k = 0; k < n_terms; ++k) {
    if (codes_[k] != gw_edgewise_shared_partners && codes_[k] != gw_dyadwise_shared_partners)
      continue;
    double* up = steps_.data() + gw_offset_[k] * 2;
    double* down = up + n + 3;
    for (int s = 0; s <= n; ++s) {
      up[s] = g(k, s + 1) - g(k, s);
      down[s] = g(k, s - 1) - g(k, s);
    }
  }
  for (int k = n_terms - 1; k >= 0; --k) {
    edgewise_ |= codes[k] == gw_edgewise_shared_partners;
    if (codes[k] != gw_dyadwise_shared_partners) continue;
    dyadwise_ = true;
    first_dyadwise_ = k;
  }
  // Chains keep every node's neighbour list where the slots allow (sparse,
  // symmetric starts), read by the shared-partner terms in place of listing
  // two rows: at n = 100 and 1000 that beat both kept counts and recounts
  // from rows in wall time. Else counts pay for the dyadwise term (its
  // recount costs the squared degrees) where the plan finds them cheap; the
  // edgewise term alone recounts at common neighbours only. Directed models
  // recount: a kept count would need the in-ties that the chain network
  // does not hold.
  if (uses_shared_partners_ && !directed) kept_width_ = KeptNeighbours::plan_width(n, adjacency);
  lanes_ = kept_width_ > 0 && lanes_available();
  pair_lanes_ = lanes_ && static_cast<size_t>(words_per_row(n)) <= kPairLaneWords;
  if (dyadwise_ && !directed && kept_width_ == 0)
    count_plan_ = plan_shared_partner_counts(n, false, kUndirectedPartners, adjacency);
}

}  // namespace velto
