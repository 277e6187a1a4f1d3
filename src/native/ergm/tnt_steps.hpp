// The steps of a tie/no-tie chain that every ERGM sampler shares: the log
// proposal ratios by tie count, the chain's draws with the dyads of dyad moves
// decoded a few steps ahead, and the loop from one event of a run (a sample,
// a check for a stop) to the next.
#ifndef VELTO_ERGM_TNT_STEPS_HPP
#define VELTO_ERGM_TNT_STEPS_HPP

#include <algorithm>
#include <cstdint>

#include "core/philox.hpp"
#include "core/worker_region.hpp"
#include "ergm/chain_network.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/proposal_ratio.hpp"
#include "ergm/tnt_stream.hpp"
#include "velto_model.h"

namespace velto {

// Proposals between two checks for a stop.
constexpr uint64_t kStepsPerCheck = 256;

// ln(proposal ratio) plus a fixed change term sigma of each move, by tie
// count and move, for a window of tie counts around the current one: the
// edges-only chain's L of the acceptance test (sigma = the edges' change
// times its parameter), or the plain log ratios (sigma = +0.0, and
// +0.0 + x == x for every ratio) of a chain that computes its changes.
class LogRatioTable {
 public:
  LogRatioTable(double proposable, double sigma_addition, double sigma_removal)
      : d_(proposable), sigma_{sigma_addition, sigma_removal} {}
  // L of an addition (entry 0) and of a removal (entry 1) at E ties.
  const double* at(int64_t e) {
    if (static_cast<uint64_t>(e - first_) >= kWindow) refill(e);
    return table_[e - first_];
  }

 private:
  // E moves by one per step at most: a window this wide is left about once
  // in (kWindow / 2)^2 steps.
  static constexpr int64_t kWindow = 256;
  void refill(int64_t e) {
    first_ = e >= kWindow / 2 ? e - kWindow / 2 : 0;
    for (int64_t k = 0; k < kWindow; ++k) {
      const int64_t ties = first_ + k;
      table_[k][0] = sigma_[0] + log_ratio_addition(d_, ties);
      // A removal needs a tie; E = 0 has no removal ratio.
      table_[k][1] = sigma_[1] + (ties > 0 ? log_ratio_removal(d_, ties) : 0.0);
    }
  }

  double d_;
  double sigma_[2];
  int64_t first_ = -1 - kWindow;  // no window yet
  double table_[kWindow][2];
};

// The draws of a chain's steps, shared by every chain's step loop: the
// stream, and the dyads of dyad moves decoded kAhead steps before they are
// proposed (a dyad move's dyad does not depend on the chain's state).
class TntStepDraws {
 public:
  static constexpr uint64_t kAhead = 4;

  // `run`: a sampler's run with its dyad space (`space`), seed
  // (`config.seed`) and the stream index of its chain 0 (`first_chain`).
  template <class Run>
  TntStepDraws(const Run& run, int chain)
      : space_(run.space),
        stream_(philox_key(run.config.seed), static_cast<uint32_t>(run.first_chain + chain)) {
    for (uint64_t t = 0; t < kAhead; ++t) dyads_[t] = decode(stream_.at(t).pick);
  }

  __attribute__((always_inline)) TntDraw at(uint64_t t) { return stream_.at(t); }

  // The dyad step t toggles if it makes a dyad move (`coin`: its draw's move
  // type; with no tie, a tie move's coin makes a dyad move, not decoded
  // ahead).
  __attribute__((always_inline)) uint32_t dyad(uint64_t t, const TntDraw& draw, bool coin,
                                               int64_t ties) const {
    if (__builtin_expect(coin && ties == 0, 0)) return decode(draw.pick);
    return dyads_[t % kRing];
  }

  // Decodes the dyad of step t + kAhead, if it can make a dyad move, and
  // hands it to `prefetch` so its data loads meanwhile.
  template <class Prefetch>
  __attribute__((always_inline)) void decode_ahead(uint64_t t, Prefetch&& prefetch) {
    const TntDraw later = stream_.at(t + kAhead);
    if (TntStream::tie_move(later)) return;
    const uint32_t key = decode(later.pick);
    dyads_[(t + kAhead) % kRing] = key;
    prefetch(key);
  }

  // trunc(u E) kept below E (0 for an empty list).
  static int64_t list_position(uint32_t pick, int64_t ties) {
    const int64_t top = ties > 0 ? ties - 1 : 0;
    const int64_t k = static_cast<int64_t>(uniform_open01(pick) * static_cast<double>(ties));
    return k > top ? top : k;
  }

 private:
  static constexpr uint64_t kRing = 8;  // holds steps t .. t + kAhead

  // The dyad of a dyad move drawn with `pick`.
  uint32_t decode(uint32_t pick) const {
    const Dyad d = space_.draw(uniform_open01(pick));
    return dyad_key(d.i, d.j);
  }

  const DyadSpace& space_;
  TntStream stream_;
  uint32_t dyads_[kRing];
};

// The toggle a step proposes on a ChainNetwork.
struct TntProposal {
  Dyad dyad;
  bool removal;
  int64_t listed;  // list position of a tie move's tie, else -1
};

// Step t's proposal with `ties` listed ties: a tie move (the draw's coin and
// a tie) removes the tie at trunc(u E) of the list, a dyad move toggles the
// dyad decoded ahead. The list entries a removal rewrites are hinted.
__attribute__((always_inline)) inline TntProposal propose_tnt(const TntStepDraws& draws,
                                                              const ChainNetwork& net, uint64_t t,
                                                              const TntDraw& draw, int64_t ties) {
  const bool coin = TntStream::tie_move(draw);
  if (coin & (ties > 0)) {
    const int64_t listed = TntStepDraws::list_position(draw.pick, ties);
    const TntProposal p{net.tie_at(listed), true, listed};
    net.prefetch_last();
    return p;
  }
  const Dyad d = key_dyad(draws.dyad(t, draw, coin, ties));
  const bool removal = net.has_tie(d.i, d.j);
  if (removal) net.prefetch_removal(d, false);
  return {d, removal, -1};
}

// Hints the next tie move's tie, unless step t (with `ties` ties before it)
// changes the list first; `rows`: the change statistics read whole rows.
__attribute__((always_inline)) inline void prefetch_next_tie_move(TntStepDraws& draws,
                                                                  const ChainNetwork& net, uint64_t t,
                                                                  int64_t ties, bool rows) {
  const TntDraw next = draws.at(t + 1);
  if (TntStream::tie_move(next) && ties > 0) {
    net.prefetch(net.tie_at(TntStepDraws::list_position(next.pick, ties)), rows);
    net.prefetch_last();
  }
}

// A sampler's run lengths (a record with burnin B, interval M, n_samples S
// and n_chains): VELTO_OK, or VELTO_ERR_RANGE unless the counts are positive
// (B not negative) and a chain's B + M (S - 1) proposals stay below 9e18.
template <class Config>
velto_status check_run_lengths(const Config& config) {
  if (config.n_chains <= 0 || config.n_samples <= 0 || config.interval <= 0 || config.burnin < 0)
    return VELTO_ERR_RANGE;
  const double proposals = static_cast<double>(config.burnin) +
                           static_cast<double>(config.interval) * (config.n_samples - 1.0);
  return proposals > 9.0e18 ? VELTO_ERR_RANGE : VELTO_OK;
}

// The B + M (S - 1) proposals of a chain of a checked record.
template <class Config>
uint64_t chain_proposals(const Config& config) {
  return static_cast<uint64_t>(config.burnin) +
         static_cast<uint64_t>(config.interval) * static_cast<uint64_t>(config.n_samples - 1);
}

// Where sample s of chain c starts in a statistics output of k columns,
// chain after chain.
template <class Config>
double* sample_row(double* stats, const Config& config, size_t k, int chain, int s) {
  return stats + (static_cast<size_t>(chain) * static_cast<size_t>(config.n_samples) + static_cast<size_t>(s)) * k;
}

// Runs a chain's B + M (S - 1) proposals from the initial network through
// `steps`, from one event (a sample, a check for a stop) to the next;
// `record(s)` writes sample s, the state after B + M s proposals. Returns
// false when the chain was told to stop (its outputs are then incomplete).
// `run`: a sampler's run with B, M and S (`config.burnin`, `config.interval`,
// `config.n_samples`) and the count of proposals (`proposals`).
template <class Run, class Steps, class Record>
bool run_proposals(const Run& run, Steps& steps, WorkerRegion& region, Record&& record) {
  const auto& config = run.config;
  uint64_t next_sample = static_cast<uint64_t>(config.burnin);
  int recorded = 0;
  for (uint64_t t = 0;;) {
    if (t == next_sample && recorded < config.n_samples) {  // the state after t proposals
      record(recorded);
      ++recorded;
      next_sample += static_cast<uint64_t>(config.interval);
    }
    if (t == run.proposals) return true;
    if (t % kStepsPerCheck == 0 && region.stop_requested()) return false;
    uint64_t end = std::min(run.proposals, t - t % kStepsPerCheck + kStepsPerCheck);
    if (recorded < config.n_samples) end = std::min(end, next_sample);
    steps.advance(t, end);
    t = end;
  }
}

}  // namespace velto

#endif
