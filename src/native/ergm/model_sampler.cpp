// The tie/no-tie sampler of general ERGM models. Proposals, random streams,
// proposal ratios and the acceptance test are those of the fixed-term
// sampler, so a model of the same terms makes the same moves. A chain runs
// in blocks of proposals; nothing is allocated inside a block, and a stop
// (the host's or a failing chain's) is noticed between blocks.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/philox.hpp"
#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "ergm/acceptance.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/model_network.hpp"
#include "ergm/model_network_input.hpp"
#include "ergm/model_terms.hpp"
#include "ergm/proposal_ratio.hpp"
#include "ergm/tnt_proposal.hpp"
#include "ergm/tnt_stream.hpp"
#include "velto_model.h"

namespace velto {
namespace {

constexpr uint64_t kBlockProposals = 4096;

// Data every chain reads and none writes.
struct ModelRun {
  const velto_model_sampler& config;
  const velto_model_output& out;
  const DyadSpace& space;
  const ModelTerms& terms;
  const AcceptanceTest& acceptance;
  const uint8_t* start;  // canonical start network
  const std::vector<double>& init_stats;
  const std::vector<double>& theta;
  uint64_t proposals;  // burnin + interval (samples - 1)
  int32_t first_chain = 0;  // stream index of the call's chain 0
  SharedPartnerPlan counts = {};  // what each chain keeps of the shared partners
};

// Buffers of one chain, reused by the next chain of the same thread.
struct ModelWorkspace {
  explicit ModelWorkspace(const ModelRun& run)
      : net(run.space),
        lists(run.space.n()),
        counts(run.counts),
        current(run.init_stats.size()),
        delta(run.init_stats.size()) {}
  ModelNetwork net;
  ToggleLists lists;
  SharedPartnerCounts counts;
  std::vector<double> current;
  std::vector<double> delta;
};

// One chain's position: proposals made, samples recorded, moves accepted.
struct ChainState {
  int chain;
  uint64_t t = 0;
  uint64_t next_sample;
  int recorded = 0;
  int64_t accepted = 0;
};

void record_sample(const ModelRun& run, ChainState& state, const std::vector<double>& current) {
  const size_t k = current.size();
  if (run.out.stats)
    std::copy(current.begin(), current.end(),
              run.out.stats + (static_cast<size_t>(state.chain) * run.config.n_samples + state.recorded) * k);
  ++state.recorded;
  state.next_sample += static_cast<uint64_t>(run.config.interval);
}

// Proposals state.t .. end - 1, recording the samples due on the way. The
// step counter and the buffers are held in locals so that the compiler
// keeps them in registers across the toggles.
void advance(const ModelRun& run, ChainState& state, ModelWorkspace& ws, TntStream& stream,
             ProposalRatios& ratios, LookAhead& ahead, uint64_t end) {
  const size_t k_terms = ws.current.size();
  const ChainNetwork& chain_net = ws.net.chain();
  const bool rows = run.terms.reads_rows();
  double* current = ws.current.data();
  double* delta = ws.delta.data();
  const double* theta = run.theta.data();
  int64_t accepted = 0;
  for (uint64_t t = state.t; t < end; ++t) {
    if (t == state.next_sample && state.recorded < run.config.n_samples) {
      state.t = t;
      record_sample(run, state, ws.current);
    }
    const TntDraw draw = stream.at(t);
    const int64_t ties = chain_net.tie_count();
    const Proposal p = choose_tnt_proposal(run.space, chain_net, draw, ahead, t);
    if (p.removal) chain_net.prefetch_removal(p.dyad, p.listed >= 0);
    look_ahead_tnt(run.space, chain_net, stream, ahead, t, run.proposals, rows);
    const double log_q = p.removal ? ratios.removal(ties) : ratios.addition(ties);
    const int sign = p.removal ? -1 : 1;
    run.terms.change(ws.net, p.dyad.i, p.dyad.j, sign, ws.lists, delta, &ws.counts);
    double sigma = 0.0;
    for (size_t k = 0; k < k_terms; ++k) sigma += theta[k] * delta[k];
    if (run.acceptance.accepts(sigma + log_q, draw.accept)) {
      run.terms.accept(p.dyad.i, p.dyad.j, sign, ws.lists, ws.counts);
      ws.net.toggle(p.dyad.i, p.dyad.j, p.removal, p.listed);
      for (size_t k = 0; k < k_terms; ++k) current[k] += delta[k];
      ++accepted;
    }
  }
  state.t = end;
  state.accepted += accepted;
}

// One chain, then its outputs. A chain told to stop leaves them incomplete.
void run_chain(const ModelRun& run, int chain, ModelWorkspace& ws, WorkerRegion& region) {
  ws.net.load(run.start, run.config.mask);
  run.terms.start_counts(ws.net, ws.counts);
  std::copy(run.init_stats.begin(), run.init_stats.end(), ws.current.begin());
  TntStream stream(philox_key(run.config.seed), static_cast<uint32_t>(run.first_chain + chain));
  ProposalRatios ratios(run.space.proposable());
  LookAhead ahead;
  ChainState state{chain, 0, static_cast<uint64_t>(run.config.burnin)};
  while (state.t < run.proposals) {
    if (region.stop_requested()) return;
    advance(run, state, ws, stream, ratios, ahead, std::min(run.proposals, state.t + kBlockProposals));
  }
  if (state.t == state.next_sample && state.recorded < run.config.n_samples)
    record_sample(run, state, ws.current);
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(state.accepted);
  if (run.out.n_ties) run.out.n_ties[chain] = static_cast<int32_t>(ws.net.chain().tie_count());
  if (run.out.final_nets) {
    const size_t bytes = static_cast<size_t>(run.space.n()) * static_cast<size_t>(run.space.n());
    ws.net.write_bytes(run.out.final_nets + static_cast<size_t>(chain) * bytes);
  }
}

// No dyad can change: every sample is the start, every chain unchanged.
void write_unchanged(const ModelRun& run) {
  const size_t n = static_cast<size_t>(run.space.n());
  int64_t ties = 0;
  for (size_t e = 0; e < n * n; ++e) ties += run.start[e];
  if (!run.space.directed()) ties /= 2;
  for (int c = 0; c < run.config.n_chains; ++c) {
    ChainState state{c, 0, 0};
    std::vector<double> current = run.init_stats;
    while (state.recorded < run.config.n_samples) record_sample(run, state, current);
    if (run.out.accepted) run.out.accepted[c] = 0;
    if (run.out.n_ties) run.out.n_ties[c] = static_cast<int32_t>(ties);
    if (run.out.final_nets) std::memcpy(run.out.final_nets + static_cast<size_t>(c) * n * n, run.start, n * n);
  }
}

// The output of a chain depends on its index alone.
velto_status run_chains(const ModelRun& run, const velto_poll_hook* hook) {
  return run_chain_team<ModelWorkspace>(
      hook, run.config.n_chains, [&](std::optional<ModelWorkspace>& ws) { ws.emplace(run); },
      [&](int c, ModelWorkspace& ws, WorkerRegion& region) { run_chain(run, c, ws, region); });
}

velto_status check_sampler(const velto_model* model, const velto_model_sampler* config,
                           const velto_model_output* out) {
  if (!model || !config || !out) return VELTO_ERR_ARG;
  const velto_status status = ModelTerms::check(*model);
  if (status != VELTO_OK) return status;
  if (!config->adjacency || !config->theta) return VELTO_ERR_ARG;
  if (config->n_chains <= 0 || config->n_samples <= 0 || config->interval <= 0 || config->burnin < 0)
    return VELTO_ERR_RANGE;
  const double proposals = static_cast<double>(config->burnin) +
                           static_cast<double>(config->interval) * (config->n_samples - 1.0);
  if (proposals > 9.0e18) return VELTO_ERR_RANGE;
  return VELTO_OK;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_model_sample(const velto_model* model, const velto_model_sampler* config,
                                           const velto_model_output* out) {
  return velto_model_sample_block(model, config, out, 0, nullptr);
}

extern "C" velto_status velto_model_sample_polled(const velto_model* model,
                                                  const velto_model_sampler* config,
                                                  const velto_model_output* out,
                                                  const velto_poll_hook* hook) {
  return velto_model_sample_block(model, config, out, 0, hook);
}

extern "C" velto_status velto_model_sample_block(const velto_model* model,
                                                 const velto_model_sampler* config,
                                                 const velto_model_output* out, int32_t first_chain,
                                                 const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status checked = check_sampler(model, config, out);
  if (checked != VELTO_OK) return checked;
  if (!first_index_in_range(first_chain, config->n_chains)) return VELTO_ERR_RANGE;
  try {
    const int n = model->n_nodes;
    const size_t k_terms = static_cast<size_t>(model->n_terms);
    const std::vector<uint8_t> start = canonical_network(config->adjacency, n, model->directed != 0);
    std::vector<double> init(k_terms);
    const velto_status status = velto_model_stats_polled(model, start.data(), init.data(), hook);
    if (status != VELTO_OK) return status;
    const std::vector<double> theta(config->theta, config->theta + k_terms);
    const DyadSpace space(n, model->directed != 0, config->mask);
    const ModelTerms terms(*model);
    const AcceptanceTest acceptance;
    const uint64_t proposals = static_cast<uint64_t>(config->burnin) +
                               static_cast<uint64_t>(config->interval) *
                                   static_cast<uint64_t>(config->n_samples - 1);
    const ModelRun run{*config,      *out, space, terms,     acceptance,  start.data(),
                       init,         theta, proposals, first_chain, terms.count_plan(start.data())};
    if (space.empty()) {
      write_unchanged(run);
      return VELTO_OK;
    }
    return run_chains(run, hook);
  } catch (const std::exception&) {  // a chain's buffers or the shared data
    return VELTO_ERR_MODEL_MEMORY;
  }
}
