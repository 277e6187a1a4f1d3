// Samplers of general ERGM models on constrained sample spaces: every
// proposal keeps the constraint (a fixed tie count, fixed degrees, bounded
// degrees) and is symmetric, so a move of one to three toggles is accepted
// with probability min(1, exp(theta' delta)) and the chain's stationary law
// is the model restricted to the networks the constraint allows (and the
// mask leaves free). Random numbers come from the chain's own Philox stream,
// keyed by the seed and counted by (proposal, chain, block), so the output
// depends on the chain's index alone, whatever the thread count.
#include <algorithm>
#include <cstring>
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
#include "velto_model.h"

namespace velto {
namespace {

// Tries of the rejection draw of a non-tie; failing them all is a move that
// does nothing, with a probability that depends on the tie count alone, so
// the proposal stays symmetric.
constexpr int kNonTieBlocks = 16;
constexpr uint64_t kStepsPerCheck = 4096;

struct Toggle {
  int i, j;
  bool removal;
};

struct MoveRun {
  const velto_model_sampler& config;
  const velto_model_moves& moves;
  const velto_model_output& out;
  const DyadSpace& space;
  const ModelTerms& terms;
  const AcceptanceTest& acceptance;
  const uint8_t* start;
  const std::vector<double>& init_stats;
  const std::vector<double>& theta;
  uint64_t proposals;
  int32_t first_chain;
  SharedPartnerPlan counts;
};

struct MoveWorkspace {
  explicit MoveWorkspace(const MoveRun& run)
      : net(run.space), lists(run.space.n()), counts(run.counts), current(run.init_stats.size()),
        delta(run.init_stats.size()), pending(run.init_stats.size()) {}
  ModelNetwork net;
  ToggleLists lists;
  SharedPartnerCounts counts;
  std::vector<double> current, delta, pending;
};

class MoveChain {
 public:
  MoveChain(const MoveRun& run, int chain, MoveWorkspace& ws)
      : run_(run), ws_(ws), key_(philox_key(run.config.seed)), chain_(static_cast<uint32_t>(chain)),
        n_(run.space.n()) {}

  void advance(uint64_t first, uint64_t end) {
    for (uint64_t t = first; t < end; ++t) step(t);
  }
  int64_t accepted() const { return accepted_; }

 private:
  PhiloxBlock block(uint64_t t, uint32_t part) const {
    return philox4x32_10({static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), chain_, part}, key_);
  }
  // Undirected dyads are stored as (larger, smaller).
  Toggle canonical(int i, int j, bool removal) const {
    if (!run_.space.directed() && i < j) std::swap(i, j);
    return {i, j, removal};
  }
  bool free(int i, int j) const {
    return i != j && (!run_.config.mask || run_.config.mask[static_cast<size_t>(i) * n_ + j]);
  }
  bool tie(int i, int j) const { return ws_.net.has_tie(i, j); }
  Dyad random_tie(uint32_t word) const {
    const ChainNetwork& net = ws_.net.chain();
    return net.tie_at(draw_index(uniform_open01(word), net.tie_count()));
  }
  int random_node(uint32_t word) const { return static_cast<int>(draw_index(uniform_open01(word), n_)); }

  void step(uint64_t t) {
    const PhiloxBlock w = block(t, 0);
    Toggle moves[6];
    int count = 0;
    switch (run_.moves.kind) {
      case VELTO_MOVES_TIE_SWAP: count = tie_swap(t, w, moves); break;
      case VELTO_MOVES_DEGREES: count = degree_swap(w, moves); break;
      case VELTO_MOVES_IN_DEGREES: count = move_end(w, moves, true); break;
      case VELTO_MOVES_OUT_DEGREES: count = move_end(w, moves, false); break;
      default: count = bounded_toggle(w, moves); break;
    }
    if (count > 0) try_moves(moves, count, w[3]);
  }

  // A uniform tie out and a uniform non-tie (by rejection) in.
  int tie_swap(uint64_t t, const PhiloxBlock& w, Toggle* moves) const {
    const int64_t ties = ws_.net.chain().tie_count();
    if (ties == 0 || static_cast<double>(ties) >= run_.space.proposable()) return 0;
    const Dyad out = random_tie(w[0]);
    for (uint32_t part = 1; part <= kNonTieBlocks; ++part) {
      const PhiloxBlock more = block(t, part);
      for (uint32_t word : more) {
        const Dyad in = run_.space.draw(uniform_open01(word));
        if (tie(in.i, in.j)) continue;
        moves[0] = {out.i, out.j, true};
        moves[1] = {in.i, in.j, false};
        return 2;
      }
    }
    return 0;
  }

  // Two ties a-b, c-d become a-d, c-b (undirected: c and d in random order);
  // directed networks also reverse a three-cycle a->b->c->a, since swaps
  // alone do not connect every network of a degree sequence.
  int degree_swap(const PhiloxBlock& w, Toggle* moves) const {
    const int64_t ties = ws_.net.chain().tie_count();
    const bool directed = run_.space.directed();
    if (directed && (w[2] & 2u)) return reverse_cycle(w, moves);
    if (ties < 2) return 0;
    const Dyad first = random_tie(w[0]);
    Dyad second = random_tie(w[1]);
    if (first.i == second.i && first.j == second.j) return 0;
    if (!directed && (w[2] & 1u)) std::swap(second.i, second.j);
    const int a = first.i, b = first.j, c = second.i, d = second.j;
    if (!free(a, d) || !free(c, b) || tie(a, d) || tie(c, b)) return 0;
    if (!directed && a == d) return 0;
    moves[0] = canonical(a, b, true);
    moves[1] = canonical(c, d, true);
    moves[2] = canonical(a, d, false);
    moves[3] = canonical(c, b, false);
    return 4;
  }

  int reverse_cycle(const PhiloxBlock& w, Toggle* moves) const {
    if (ws_.net.chain().tie_count() == 0) return 0;
    const Dyad first = random_tie(w[0]);
    const int a = first.i, b = first.j, c = random_node(w[1]);
    if (c == a || c == b || !tie(b, c) || !tie(c, a)) return 0;
    if (tie(b, a) || tie(c, b) || tie(a, c) || !free(b, c) || !free(c, a) || !free(b, a) || !free(c, b) ||
        !free(a, c))
      return 0;
    moves[0] = {a, b, true};
    moves[1] = {b, c, true};
    moves[2] = {c, a, true};
    moves[3] = {b, a, false};
    moves[4] = {c, b, false};
    moves[5] = {a, c, false};
    return 6;
  }

  // A tie a->b moves its tail (keeping in-degrees) or its head (keeping
  // out-degrees) to a uniform node.
  int move_end(const PhiloxBlock& w, Toggle* moves, bool keep_in) const {
    if (ws_.net.chain().tie_count() == 0) return 0;
    const Dyad old = random_tie(w[0]);
    const int c = random_node(w[1]);
    if (c == old.i || c == old.j) return 0;
    const int i = keep_in ? c : old.i, j = keep_in ? old.j : c;
    if (!free(i, j) || tie(i, j)) return 0;
    moves[0] = {old.i, old.j, true};
    moves[1] = {i, j, false};
    return 2;
  }

  // A uniform free dyad toggled, unless an added tie would take a degree
  // past its bound.
  int bounded_toggle(const PhiloxBlock& w, Toggle* moves) const {
    if (run_.space.empty()) return 0;
    const Dyad d = run_.space.draw(uniform_open01(w[0]));
    const bool removal = tie(d.i, d.j);
    if (!removal) {
      const int max_out = run_.moves.max_out, max_in = run_.moves.max_in;
      const ModelNetwork& net = ws_.net;
      if (run_.space.directed()) {
        if ((max_out >= 0 && net.out_degree(d.i) >= max_out) || (max_in >= 0 && net.in_degree(d.j) >= max_in))
          return 0;
      } else if (max_out >= 0 && (net.out_degree(d.i) >= max_out || net.out_degree(d.j) >= max_out)) {
        return 0;
      }
    }
    moves[0] = {d.i, d.j, removal};
    return 1;
  }

  // Applies the toggles one after the other, summing their changes, and
  // undoes them in reverse order when the move is rejected.
  void try_moves(const Toggle* moves, int count, uint32_t accept_word) {
    const size_t k_terms = ws_.current.size();
    std::fill(ws_.pending.begin(), ws_.pending.end(), 0.0);
    double sigma = 0.0;
    for (int q = 0; q < count; ++q) {
      apply(moves[q], moves[q].removal);
      for (size_t k = 0; k < k_terms; ++k) {
        ws_.pending[k] += ws_.delta[k];
        sigma += run_.theta[k] * ws_.delta[k];
      }
    }
    if (run_.acceptance.accepts(sigma, accept_word)) {
      for (size_t k = 0; k < k_terms; ++k) ws_.current[k] += ws_.pending[k];
      ++accepted_;
      return;
    }
    for (int q = count - 1; q >= 0; --q) apply(moves[q], !moves[q].removal);
  }

  // One toggle of the network and the chain's counts; its changes in delta.
  void apply(const Toggle& m, bool removal) {
    const int sign = removal ? -1 : 1;
    run_.terms.change(ws_.net, m.i, m.j, sign, ws_.lists, ws_.delta.data(), &ws_.counts);
    run_.terms.accept(m.i, m.j, sign, ws_.lists, ws_.counts);
    ws_.net.toggle(m.i, m.j, removal, -1);
  }

  const MoveRun& run_;
  MoveWorkspace& ws_;
  PhiloxKey key_;
  uint32_t chain_;
  int n_;
  int64_t accepted_ = 0;
};

void run_chain(const MoveRun& run, int chain, MoveWorkspace& ws, WorkerRegion& region) {
  ws.net.load(run.start, run.config.mask);
  run.terms.start_counts(ws.net, ws.counts);
  std::copy(run.init_stats.begin(), run.init_stats.end(), ws.current.begin());
  MoveChain steps(run, run.first_chain + chain, ws);
  uint64_t next_sample = static_cast<uint64_t>(run.config.burnin);
  int recorded = 0;
  for (uint64_t t = 0;;) {
    if (t == next_sample && recorded < run.config.n_samples) {
      if (run.out.stats) std::copy(ws.current.begin(), ws.current.end(), sample_row(run.out.stats, run.config, run.init_stats.size(), chain, recorded));
      ++recorded;
      next_sample += static_cast<uint64_t>(run.config.interval);
    }
    if (t == run.proposals) break;
    if (t % kStepsPerCheck == 0 && region.stop_requested()) return;
    uint64_t end = std::min(run.proposals, t - t % kStepsPerCheck + kStepsPerCheck);
    if (recorded < run.config.n_samples) end = std::min(end, next_sample);
    steps.advance(t, end);
    t = end;
  }
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(steps.accepted());
  if (run.out.n_ties) run.out.n_ties[chain] = static_cast<int32_t>(ws.net.chain().tie_count());
  if (run.out.final_nets) {
    const size_t bytes = static_cast<size_t>(run.space.n()) * static_cast<size_t>(run.space.n());
    ws.net.write_bytes(run.out.final_nets + static_cast<size_t>(chain) * bytes);
  }
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_model_sample_moves(const velto_model* model, const velto_model_sampler* config,
                                                 const velto_model_moves* moves, const velto_model_output* out,
                                                 int32_t first_chain, const velto_poll_hook* hook) {
  using namespace velto;
  if (!model || !config || !moves || !out || !config->adjacency || !config->theta) return VELTO_ERR_ARG;
  const velto_status status = ModelTerms::check(*model);
  if (status != VELTO_OK) return status;
  const velto_status lengths = check_run_lengths(*config);
  if (lengths != VELTO_OK) return lengths;
  if (moves->kind < VELTO_MOVES_BOUNDED || moves->kind > VELTO_MOVES_OUT_DEGREES) return VELTO_ERR_RANGE;
  if (!model->directed && (moves->kind == VELTO_MOVES_IN_DEGREES || moves->kind == VELTO_MOVES_OUT_DEGREES))
    return VELTO_ERR_UNSUPPORTED;
  if (!first_index_in_range(first_chain, config->n_chains)) return VELTO_ERR_RANGE;
  try {
    const int n = model->n_nodes;
    const std::vector<uint8_t> start = canonical_network(config->adjacency, n, model->directed != 0);
    std::vector<double> init(static_cast<size_t>(model->n_terms));
    const velto_status counted = velto_model_stats_polled(model, start.data(), init.data(), hook);
    if (counted != VELTO_OK) return counted;
    const std::vector<double> theta(config->theta, config->theta + model->n_terms);
    const DyadSpace space(n, model->directed != 0, config->mask);
    const ModelTerms terms(*model);
    const AcceptanceTest acceptance;
    const MoveRun run{*config, *moves, *out, space, terms, acceptance, start.data(), init, theta,
                      chain_proposals(*config), first_chain, terms.count_plan(start.data())};
    return run_chain_team<MoveWorkspace>(
        hook, config->n_chains, [&](std::optional<MoveWorkspace>& ws) { ws.emplace(run); },
        [&](int c, MoveWorkspace& ws, WorkerRegion& region) { run_chain(run, c, ws, region); });
  } catch (const std::exception&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}
