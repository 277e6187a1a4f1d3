// The tie/no-tie sampler of general ERGM models. Proposals, random streams,
// proposal ratios and the acceptance test are those of the fixed-term
// sampler, so a model of the same terms makes the same moves; so are the
// chain's steps (tnt_steps.hpp). Nothing is allocated inside the steps, and a
// stop (the host's or a failing chain's) is noticed between their blocks.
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
#include "ergm/tnt_steps.hpp"
#include "ergm/tnt_stream.hpp"
#include "velto_model.h"

namespace velto {
namespace {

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

// The proposals of a general-model chain, in the step structure of the
// fixed-term chains (tnt_steps.hpp): the draws with dyad moves decoded and
// prefetched kAhead steps early, the log proposal ratios from a table per tie
// count, and the model's change statistics computed per proposal.
class GeneralChainSteps {
 public:
  GeneralChainSteps(const ModelRun& run, int chain, ModelWorkspace& ws)
      : run_(run),
        ws_(ws),
        draws_(run, chain),
        log_ratios_(run.space.proposable(), 0.0, 0.0),
        rows_(run.terms.reads_rows()) {}

  // Proposals first .. end - 1. The buffers are held in locals so that the
  // compiler keeps them in registers across the toggles.
  void advance(uint64_t first, uint64_t end) {
    const size_t k_terms = ws_.current.size();
    const ChainNetwork& net = ws_.net.chain();
    const bool rows = rows_;
    double* current = ws_.current.data();
    double* delta = ws_.delta.data();
    const double* theta = run_.theta.data();
    int64_t accepted = 0;
    for (uint64_t t = first; t < end; ++t) {
      const TntDraw draw = draws_.at(t);
      const int64_t e = net.tie_count();
      const TntProposal p = propose_tnt(draws_, net, t, draw, e);
      // Started once this step's own reads are issued.
      draws_.decode_ahead(t, [&net, rows](uint32_t key) { net.prefetch(key_dyad(key), rows); });
      prefetch_next_tie_move(draws_, net, t, e, rows);
      const int sign = p.removal ? -1 : 1;
      run_.terms.change(ws_.net, p.dyad.i, p.dyad.j, sign, ws_.lists, delta, &ws_.counts);
      double sigma = 0.0;
      for (size_t k = 0; k < k_terms; ++k) sigma += theta[k] * delta[k];
      if (run_.acceptance.accepts(sigma + log_ratios_.at(e)[p.removal], draw.accept)) {
        run_.terms.accept(p.dyad.i, p.dyad.j, sign, ws_.lists, ws_.counts);
        ws_.net.toggle(p.dyad.i, p.dyad.j, p.removal, p.listed);
        for (size_t k = 0; k < k_terms; ++k) current[k] += delta[k];
        ++accepted;
      }
    }
    accepted_ += accepted;
  }

  int64_t accepted() const { return accepted_; }

 private:
  const ModelRun& run_;
  ModelWorkspace& ws_;
  TntStepDraws draws_;
  LogRatioTable log_ratios_;
  bool rows_;
  int64_t accepted_ = 0;
};

// One chain, then its outputs. A chain told to stop leaves them incomplete.
void run_chain(const ModelRun& run, int chain, ModelWorkspace& ws, WorkerRegion& region) {
  ws.net.load(run.start, run.config.mask);
  run.terms.start_counts(ws.net, ws.counts);
  std::copy(run.init_stats.begin(), run.init_stats.end(), ws.current.begin());
  GeneralChainSteps steps(run, chain, ws);
  const bool finished = run_proposals(run, steps, region, [&](int s) {
    if (run.out.stats) std::copy(ws.current.begin(), ws.current.end(), sample_row(run.out.stats, run.config, run.init_stats.size(), chain, s));
  });
  if (!finished) return;
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(steps.accepted());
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
    if (run.out.stats)
      for (int s = 0; s < run.config.n_samples; ++s)
        std::copy(run.init_stats.begin(), run.init_stats.end(), sample_row(run.out.stats, run.config, run.init_stats.size(), c, s));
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
  return check_run_lengths(*config);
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
    const ModelRun run{*config,      *out, space, terms,     acceptance,  start.data(),
                       init,         theta, chain_proposals(*config), first_chain, terms.count_plan(start.data())};
    if (space.empty()) {
      write_unchanged(run);
      return VELTO_OK;
    }
    return run_chains(run, hook);
  } catch (const std::exception&) {  // a chain's buffers or the shared data
    return VELTO_ERR_MODEL_MEMORY;
  }
}
