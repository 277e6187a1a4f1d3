// The TNT sampler: validation, shared data and the parallel region of chains.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/philox.hpp"
#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "ergm/acceptance.hpp"
#include "ergm/chain_network.hpp"
#include "ergm/change_stats.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/proposal_ratio.hpp"
#include "ergm/tnt_proposal.hpp"
#include "ergm/tnt_stream.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Data every chain reads and none writes.
struct SamplerRun {
  const velto_ergm_tnt_config& config;
  const velto_ergm_tnt_output& out;
  const DyadSpace& space;
  const TermModel& model;
  const AcceptanceTest& acceptance;
  const double* init_stats;
  uint64_t proposals;  // T = B + M (S - 1)
  int32_t first_chain = 0;  // stream index of the call's chain 0
};

// Buffers of one chain, reused by the next chain of the same thread.
struct ChainWorkspace {
  ChainWorkspace(const DyadSpace& space, const TermModel& model)
      : net(space), scratch(space.n(), model.count_plan()) {}
  ChainNetwork net;
  ChangeScratch scratch;
};

velto_status check_config(const velto_ergm_tnt_config* config, const velto_ergm_tnt_output* out) {
  if (!config || !out) return VELTO_ERR_ARG;
  const velto_ergm_tnt_config& c = *config;
  if (c.version != VELTO_ABI_VERSION) return VELTO_ERR_RANGE;
  if (c.n_nodes < 1 || c.n_nodes > 65535) return VELTO_ERR_RANGE;
  if (c.n_terms < 1 || c.n_terms > kMaxTerms) return VELTO_ERR_RANGE;
  if (c.n_chains <= 0 || c.n_samples <= 0 || c.interval <= 0 || c.burnin < 0)
    return VELTO_ERR_RANGE;
  if (!c.adjacency || !c.theta || !c.term_codes || !c.term_params) return VELTO_ERR_ARG;
  return VELTO_OK;
}

size_t matrix_bytes(int n) { return static_cast<size_t>(n) * static_cast<size_t>(n); }

// No dyad can change: every chain reports the initial state unchanged, with
// the tie count of the whole input (each undirected tie counted once).
void write_unchanged_chains(const velto_ergm_tnt_config& config, const velto_ergm_tnt_output& out,
                            const double* init_stats) {
  const size_t k = static_cast<size_t>(config.n_terms);
  const size_t bytes = matrix_bytes(config.n_nodes);
  int64_t byte_sum = 0;
  for (size_t e = 0; e < bytes; ++e) byte_sum += config.adjacency[e];
  const int32_t ties = static_cast<int32_t>(config.directed ? byte_sum : byte_sum / 2);
  for (int c = 0; c < config.n_chains; ++c) {
    if (out.stats)
      for (int s = 0; s < config.n_samples; ++s)
        std::copy(init_stats, init_stats + k,
                  out.stats + (static_cast<size_t>(c) * config.n_samples + s) * k);
    if (out.accepted) out.accepted[c] = 0;
    if (out.n_ties) out.n_ties[c] = ties;
    if (out.final_nets) std::memcpy(out.final_nets + c * bytes, config.adjacency, bytes);
  }
}

// Inlined into both chain loops: as calls they cost a tenth of an edges-only step.
__attribute__((always_inline)) inline Proposal choose_proposal(const SamplerRun& run,
                                                               const ChainNetwork& net,
                                                               const TntDraw& draw,
                                                               const LookAhead& ahead, uint64_t t) {
  return choose_tnt_proposal(run.space, net, draw, ahead, t);
}

__attribute__((always_inline)) inline void look_ahead(const SamplerRun& run,
                                                      const ChainNetwork& net, TntStream& stream,
                                                      LookAhead& ahead, uint64_t t) {
  look_ahead_tnt(run.space, net, stream, ahead, t, run.proposals, run.model.reads_rows());
}

// Proposals between two checks for a stop.
constexpr uint64_t kStepsPerCheck = 256;

// The change statistics and their weighted sum: the edges-only model has a
// loop of its own, without the term dispatch; every other model goes through
// the term table.
template <bool kEdgesOnly>
double model_change(const SamplerRun& run, const ChainNetwork& net, const Proposal& p,
                    ChangeScratch& scratch, double* delta) {
  const int sign = p.removal ? -1 : 1;
  if (kEdgesOnly) return run.model.edges_change(sign, delta);
  return run.model.change(net, p.dyad.i, p.dyad.j, sign, scratch, delta);
}

// One chain: B + M (S - 1) proposals from the initial network, with samples
// of the statistics after B, B + M, ... proposals; then its outputs. A chain
// told to stop leaves its outputs incomplete.
template <bool kEdgesOnly>
void run_chain_of_shape(const SamplerRun& run, int chain, ChainWorkspace& ws, WorkerRegion& region) {
  const velto_ergm_tnt_config& config = run.config;
  const size_t k_terms = kEdgesOnly ? 1 : static_cast<size_t>(config.n_terms);
  ChainNetwork& net = ws.net;
  net.load(config.adjacency, config.mask);
  if (!kEdgesOnly) run.model.start_chain(net, ws.scratch);
  double current[kMaxTerms];
  double delta[kMaxTerms];
  std::copy(run.init_stats, run.init_stats + k_terms, current);
  TntStream stream(philox_key(config.seed), static_cast<uint32_t>(run.first_chain + chain));
  ProposalRatios ratios(run.space.proposable());
  LookAhead ahead;
  uint64_t next_sample = static_cast<uint64_t>(config.burnin);
  int recorded = 0;
  int64_t accepted = 0;
  for (uint64_t t = 0;; ++t) {
    if (t == next_sample && recorded < config.n_samples) {  // the state after t proposals
      if (run.out.stats)
        std::copy(current, current + k_terms,
                  run.out.stats + (static_cast<size_t>(chain) * config.n_samples + recorded) * k_terms);
      ++recorded;
      next_sample += static_cast<uint64_t>(config.interval);
    }
    if (t == run.proposals) break;
    if (t % kStepsPerCheck == 0 && region.stop_requested()) return;
    const TntDraw draw = stream.at(t);
    const int64_t ties = net.tie_count();
    const Proposal p = choose_proposal(run, net, draw, ahead, t);
    if (p.removal) net.prefetch_removal(p.dyad, p.listed >= 0);
    look_ahead(run, net, stream, ahead, t);
    const double log_q = ratios.of(ties, p.removal);
    const double sigma = model_change<kEdgesOnly>(run, net, p, ws.scratch, delta);
    if (run.acceptance.accepts(sigma + log_q, draw.accept)) {
      if (!kEdgesOnly) run.model.accept(p.dyad.i, p.dyad.j, p.removal ? -1 : 1, ws.scratch);
      net.toggle(p.dyad.i, p.dyad.j, p.removal, p.listed);
      for (size_t k = 0; k < k_terms; ++k) current[k] += delta[k];
      ++accepted;
    }
  }
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(accepted);
  if (run.out.n_ties) run.out.n_ties[chain] = static_cast<int32_t>(net.tie_count());
  if (run.out.final_nets)
    net.write_bytes(run.out.final_nets + static_cast<size_t>(chain) * matrix_bytes(config.n_nodes));
}

void run_chain(const SamplerRun& run, int chain, ChainWorkspace& ws, WorkerRegion& region) {
  if (run.model.edges_only()) run_chain_of_shape<true>(run, chain, ws, region);
  else run_chain_of_shape<false>(run, chain, ws, region);
}

velto_status run_chains(const SamplerRun& run, const velto_poll_hook* hook) {
  return run_chain_team<ChainWorkspace>(
      hook, run.config.n_chains,
      [&](std::optional<ChainWorkspace>& ws) { ws.emplace(run.space, run.model); },
      [&](int c, ChainWorkspace& ws, WorkerRegion& region) { run_chain(run, c, ws, region); });
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_ergm_tnt_sample_cpu(const velto_ergm_tnt_config* config,
                                                  const velto_ergm_tnt_output* out) {
  return velto_ergm_tnt_sample_block_cpu(config, out, 0, nullptr);
}

extern "C" velto_status velto_ergm_tnt_sample_cpu_polled(const velto_ergm_tnt_config* config,
                                                         const velto_ergm_tnt_output* out,
                                                         const velto_poll_hook* hook) {
  return velto_ergm_tnt_sample_block_cpu(config, out, 0, hook);
}

extern "C" velto_status velto_ergm_tnt_sample_block_cpu(const velto_ergm_tnt_config* config,
                                                        const velto_ergm_tnt_output* out,
                                                        int32_t first_chain,
                                                        const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status checked = check_config(config, out);
  if (checked != VELTO_OK) return checked;
  if (!first_index_in_range(first_chain, config->n_chains)) return VELTO_ERR_RANGE;
  const velto_ergm_tnt_config& cfg = *config;
  double init_stats[kMaxTerms];
  if (cfg.init_stats) {
    std::copy(cfg.init_stats, cfg.init_stats + cfg.n_terms, init_stats);
  } else {
    const velto_status status =
        velto_ergm_stats(cfg.adjacency, cfg.n_nodes, cfg.n_terms, cfg.directed ? 1 : 0,
                         cfg.term_codes, cfg.term_params, cfg.node_cov, init_stats);
    if (status != VELTO_OK) return status;
  }
  // A single node without a mask has no dyad either.
  const DyadSpace space(cfg.n_nodes, cfg.directed != 0, cfg.mask);
  if (space.empty()) {
    write_unchanged_chains(cfg, *out, init_stats);
    return VELTO_OK;
  }
  const TermModel model(cfg.n_nodes, cfg.n_terms, cfg.term_codes, cfg.theta, cfg.term_params,
                        cfg.node_cov, cfg.ref_net, cfg.directed != 0, cfg.adjacency);
  const uint64_t proposals = static_cast<uint64_t>(cfg.burnin) +
                             static_cast<uint64_t>(cfg.interval) * static_cast<uint64_t>(cfg.n_samples - 1);
  const AcceptanceTest acceptance;
  return run_chains(
      SamplerRun{cfg, *out, space, model, acceptance, init_stats, proposals, first_chain}, hook);
}
