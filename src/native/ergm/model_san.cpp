// Simulated annealing of a general model's network towards target
// statistics (as statnet's ergm san() does): toggles of ties and of free
// dyads, accepted by the Metropolis rule on the weighted squared
// distance of the statistics from the targets at a temperature that falls
// geometrically to a thousandth of its start. The walk stops early once the
// targets are met exactly, and returns the best network it met.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/philox.hpp"
#include "core/worker_region.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/model_network.hpp"
#include "ergm/model_network_input.hpp"
#include "ergm/model_terms.hpp"
#include "velto_model.h"

namespace velto {
namespace {

constexpr uint64_t kSanStepsPerCheck = 256;

struct SanRun {
  const velto_model_san_config& config;
  const DyadSpace& space;
  const ModelTerms& terms;
  const uint8_t* start;
  std::vector<double> stats;  // the start network's statistics
};

struct SanWorkspace {
  explicit SanWorkspace(const SanRun& run)
      : net(run.space), lists(run.space.n()), current(run.stats), delta(run.stats.size()) {}
  ModelNetwork net;
  ToggleLists lists;
  std::vector<double> current;
  std::vector<double> delta;
};

double distance(const SanRun& run, const double* stats, const double* delta) {
  double d = 0.0;
  for (size_t k = 0; k < run.stats.size(); ++k) {
    const double gap = stats[k] + (delta ? delta[k] : 0.0) - run.config.targets[k];
    d += run.config.weights[k] * gap * gap;
  }
  return d;
}

// The toggles of one proposal: a third of them remove a uniform tie, a third
// toggle a uniform free dyad, and a third move a tie (remove a uniform tie
// and add a uniform free non-tie), which changes a statistic such as a
// triangle count without the tie count. Ties of fixed dyads are passed over.
int propose(const SanRun& run, const SanWorkspace& ws, const PhiloxBlock& w, Dyad* dyads) {
  const ChainNetwork& chain = ws.net.chain();
  const int64_t ties = chain.tie_count();
  const double kind = uniform_open01(w[2]);
  if (ties == 0 || kind < 1.0 / 3.0) {
    dyads[0] = run.space.draw(uniform_open01(w[0]));
    return 1;
  }
  dyads[0] = chain.tie_at(std::min(ties - 1, static_cast<int64_t>(uniform_open01(w[0]) * static_cast<double>(ties))));
  const size_t n = static_cast<size_t>(run.space.n());
  if (run.config.mask && !run.config.mask[static_cast<size_t>(dyads[0].i) * n + static_cast<size_t>(dyads[0].j)])
    return 0;
  if (kind < 2.0 / 3.0) return 1;
  dyads[1] = run.space.draw(uniform_open01(w[3]));
  return ws.net.has_tie(dyads[1].i, dyads[1].j) ? 0 : 2;
}

// The walk, which ends at the best network it met: the toggles accepted
// since the last best are undone at the end.
void anneal(const SanRun& run, SanWorkspace& ws, WorkerRegion& region, velto_model_san_output* out) {
  ws.net.load(run.start, run.config.mask);
  const PhiloxKey key = philox_key(run.config.seed);
  const uint64_t steps = static_cast<uint64_t>(run.config.proposals);
  const double t0 = run.config.temperature;
  const size_t k_terms = ws.current.size();
  double here = distance(run, ws.current.data(), nullptr);
  double best = here;
  std::vector<double> best_stats = ws.current;
  std::vector<double> moved(k_terms);
  std::vector<Dyad> since_best;
  auto toggle = [&](const Dyad& d) { ws.net.toggle(d.i, d.j, ws.net.has_tie(d.i, d.j), -1); };
  int64_t accepted = 0;
  uint64_t t = 0;
  for (; t < steps && best > 0.0; ++t) {
    if (t % kSanStepsPerCheck == 0 && region.stop_requested()) return;
    const PhiloxBlock w = philox4x32_10({static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), 0u, 0u}, key);
    Dyad dyads[2] = {{0, 0}, {0, 0}};
    const int count = propose(run, ws, w, dyads);
    if (count == 0) continue;
    std::fill(moved.begin(), moved.end(), 0.0);
    for (int q = 0; q < count; ++q) {  // applied now, undone if rejected
      const bool removal = ws.net.has_tie(dyads[q].i, dyads[q].j);
      run.terms.change(ws.net, dyads[q].i, dyads[q].j, removal ? -1 : 1, ws.lists, ws.delta.data());
      for (size_t k = 0; k < k_terms; ++k) moved[k] += ws.delta[k];
      toggle(dyads[q]);
    }
    const double there = distance(run, ws.current.data(), moved.data());
    const double temperature = t0 * std::pow(1e-3, static_cast<double>(t) / static_cast<double>(steps));
    if (!(there <= here || uniform_open01(w[1]) < std::exp((here - there) / temperature))) {
      for (int q = count - 1; q >= 0; --q) toggle(dyads[q]);
      continue;
    }
    for (size_t k = 0; k < k_terms; ++k) ws.current[k] += moved[k];
    here = there;
    ++accepted;
    if (here < best) {
      best = here;
      best_stats = ws.current;
      since_best.clear();
    } else {
      for (int q = 0; q < count; ++q) since_best.push_back(dyads[q]);
    }
  }
  for (auto d = since_best.rbegin(); d != since_best.rend(); ++d) toggle(*d);
  std::copy(best_stats.begin(), best_stats.end(), out->stats);
  ws.net.write_bytes(out->final_net);
  out->proposals = static_cast<int64_t>(t);
  out->accepted = accepted;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_model_san(const velto_model* model, const velto_model_san_config* config,
                                        velto_model_san_output* out, const velto_poll_hook* hook) {
  using namespace velto;
  if (!model || !config || !out || !config->adjacency || !config->targets || !config->weights || !out->stats ||
      !out->final_net)
    return VELTO_ERR_ARG;
  const velto_status status = ModelTerms::check(*model);
  if (status != VELTO_OK) return status;
  if (config->proposals < 0 || !(config->temperature > 0.0) || !std::isfinite(config->temperature))
    return VELTO_ERR_RANGE;
  for (int k = 0; k < model->n_terms; ++k)
    if (!std::isfinite(config->targets[k]) || !(config->weights[k] >= 0.0) || !std::isfinite(config->weights[k]))
      return VELTO_ERR_RANGE;
  try {
    const int n = model->n_nodes;
    const std::vector<uint8_t> start = canonical_network(config->adjacency, n, model->directed != 0);
    std::vector<double> init(static_cast<size_t>(model->n_terms));
    const velto_status counted = velto_model_stats_polled(model, start.data(), init.data(), hook);
    if (counted != VELTO_OK) return counted;
    const DyadSpace space(n, model->directed != 0, config->mask);
    if (space.empty()) {  // nothing may change: the start is the answer
      std::copy(init.begin(), init.end(), out->stats);
      std::copy(start.begin(), start.end(), out->final_net);
      out->proposals = 0;
      out->accepted = 0;
      return VELTO_OK;
    }
    const ModelTerms terms(*model);
    const SanRun run{*config, space, terms, start.data(), init};
    return run_chain_team<SanWorkspace>(
        hook, 1, [&](std::optional<SanWorkspace>& ws) { ws.emplace(run); },
        [&](int, SanWorkspace& ws, WorkerRegion& region) { anneal(run, ws, region, out); });
  } catch (const std::exception&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}
