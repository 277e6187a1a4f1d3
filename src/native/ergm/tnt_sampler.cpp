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
#include "ergm/edges_network.hpp"
#include "ergm/tnt_steps.hpp"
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

// Buffers of one chain, reused by the next chain of the same thread: the
// edges-only model's network, or the network and scratch of every other.
struct ChainWorkspace {
  ChainWorkspace(const DyadSpace& space, const TermModel& model) {
    if (model.edges_only()) {
      edges.emplace(space);
    } else {
      net.emplace(space);
      scratch.emplace(space.n(), model.count_plan());
    }
  }
  std::optional<EdgesNetwork> edges;
  std::optional<ChainNetwork> net;
  std::optional<ChangeScratch> scratch;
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
        std::copy(init_stats, init_stats + k, sample_row(out.stats, config, k, c, s));
    if (out.accepted) out.accepted[c] = 0;
    if (out.n_ties) out.n_ties[c] = ties;
    if (out.final_nets) std::memcpy(out.final_nets + c * bytes, config.adjacency, bytes);
  }
}

LogRatioTable edges_log_ratios(const SamplerRun& run) {
  double delta[kMaxTerms];
  const double add = run.model.edges_change(1, delta);
  const double remove = run.model.edges_change(-1, delta);
  return LogRatioTable(run.space.proposable(), add, remove);
}

// The proposals of an edges-only chain: the steps of the general loop, with
// the same draws, decisions and list order, on a network with nothing but
// the bits and the list (EdgesNetwork), in a loop that runs from one event
// (a sample, a check for a stop) to the next. A tie move and a dyad move
// take separate paths: a dyad move's dyad, decoded kAhead steps early, is
// read without waiting for the list, and a tie move's removal is known
// before its bits are read. While the list has no index, a tie move swaps
// the last tie into its place and a dyad move appends, with the list's
// length in a register; only a dyad move that hits a tie (rare in a sparse
// network) scans the list for the tie's position. Once the list has an
// index (dense networks), every step goes through TieList.
class EdgesChainSteps {
 public:
  EdgesChainSteps(const SamplerRun& run, int chain, EdgesNetwork& net)
      : run_(run),
        net_(net),
        draws_(run, chain),
        log_ratios_(edges_log_ratios(run)),
        current_(run.init_stats[0]) {}

  // Proposals first .. end - 1.
  void advance(uint64_t first, uint64_t end) {
    const bool indexed = net_.ties().indexed();
    if (run_.space.directed()) {
      if (indexed) steps<true, true>(first, end);
      else steps<true, false>(first, end);
    } else {
      if (indexed) steps<false, true>(first, end);
      else steps<false, false>(first, end);
    }
  }

  double current() const { return current_; }
  int64_t accepted() const { return accepted_; }

 private:
  static int64_t list_position(uint32_t pick, int64_t ties) {
    return TntStepDraws::list_position(pick, ties);
  }

  template <bool kDirected, bool kIndexed>
  void steps(uint64_t first, uint64_t end) {
    TieList& list = net_.ties();
    uint32_t* ties = list.entries();
    int64_t e = list.size();
    double current = current_;
    int64_t accepted = accepted_;
    for (uint64_t t = first; t < end; ++t) {
      const TntDraw draw = draws_.at(t);
      const bool coin = TntStream::tie_move(draw);
      const uint32_t drawn = draws_.dyad(t, draw, coin, e);
      draws_.decode_ahead(t, [this](uint32_t key) { net_.prefetch(key); });
      const bool tie_move = coin & (e > 0);
      if (kIndexed) {
        indexed_step<kDirected>(list, e, tie_move, drawn, draw, current, accepted);
      } else if (tie_move) {
        // Remove the tie at k: the last tie takes its place.
        const int64_t k = list_position(draw.pick, e);
        const uint32_t key = ties[k];
        if (run_.acceptance.accepts(log_ratios_.at(e)[1], draw.accept)) {
          toggle_bits<kDirected>(key);
          ties[k] = ties[--e];
          current += -1.0;
          ++accepted;
        }
      } else {
        const Dyad d = key_dyad(drawn);
        const bool tied = test_bit(net_.word(d.i, d.j), d.j & 31);
        if (__builtin_expect(!tied, 1)) {
          if (run_.acceptance.accepts(log_ratios_.at(e)[0], draw.accept)) {
            toggle_bits<kDirected>(drawn);
            ties[e++] = drawn;
            current += 1.0;
            ++accepted;
          }
        } else if (run_.acceptance.accepts(log_ratios_.at(e)[1], draw.accept)) {
          // A dyad move that hits a tie (rare while the list has no index).
          toggle_bits<kDirected>(drawn);
          ties[TieList::scan(ties, e, drawn)] = ties[e - 1];
          --e;
          current += -1.0;
          ++accepted;
        }
      }
      // The next tie move's tie, unless step t + 1 changes the list first.
      net_.prefetch(ties[list_position(draws_.at(t + 1).pick, e)]);
    }
    if (!kIndexed) list.set_size(e);
    current_ = current;
    accepted_ = accepted;
  }

  template <bool kDirected>
  __attribute__((always_inline)) void toggle_bits(uint32_t key) {
    const Dyad d = key_dyad(key);
    *net_.word(d.i, d.j) ^= 1u << (d.j & 31);
    if (!kDirected) *net_.word(d.j, d.i) ^= 1u << (d.i & 31);
  }

  // A step once the list has an index: the list is updated through it.
  template <bool kDirected>
  void indexed_step(TieList& list, int64_t& e, bool tie_move, uint32_t drawn, const TntDraw& draw,
                    double& current, int64_t& accepted) {
    const int64_t k = list_position(draw.pick, e);
    const uint32_t key = tie_move ? list.at(k) : drawn;
    const Dyad d = key_dyad(key);
    const bool removal = tie_move || test_bit(net_.word(d.i, d.j), d.j & 31);
    if (!run_.acceptance.accepts(log_ratios_.at(e)[removal], draw.accept)) return;
    toggle_bits<kDirected>(key);
    if (removal) list.remove(key, tie_move ? k : -1);
    else list.append(key);
    e = list.size();
    current += removal ? -1.0 : 1.0;
    ++accepted;
  }

  const SamplerRun& run_;
  EdgesNetwork& net_;
  TntStepDraws draws_;
  LogRatioTable log_ratios_;
  double current_;
  int64_t accepted_ = 0;
};

// The proposals of a chain whose model has more than the edges term, on
// ChainNetwork with the model's scratch: the draws and step order of the
// edges-only chain (TntStepDraws), the log proposal ratios from a table per
// tie count, and the change statistics computed per proposal. A tie move
// takes its tie from the list; a dyad move's dyad was decoded, and its data
// prefetched, kAhead steps early.
class ModelChainSteps {
 public:
  ModelChainSteps(const SamplerRun& run, int chain, ChainNetwork& net, ChangeScratch& scratch)
      : run_(run),
        net_(net),
        scratch_(scratch),
        draws_(run, chain),
        log_ratios_(run.space.proposable(), 0.0, 0.0),
        k_terms_(static_cast<size_t>(run.config.n_terms)),
        rows_(run.model.reads_rows()),
        lanes_(run.model.lanes()) {
    std::copy(run.init_stats, run.init_stats + k_terms_, current_);
  }

  // Proposals first .. end - 1.
  void advance(uint64_t first, uint64_t end) {
#if VELTO_X86_DISPATCH
    if (lanes_) return advance_by_lanes(first, end);
#endif
    steps<false>(first, end);
  }

  const double* current() const { return current_; }
  int64_t accepted() const { return accepted_; }

 private:
#if VELTO_X86_DISPATCH
  // The same steps compiled for AVX-512, where the change statistics count
  // shared partners by vector lanes and accepted toggles flip the kept
  // lists by one permutation. Without contraction, every product and sum is
  // rounded as in the portable build.
  __attribute__((target("avx512f,avx512bw,popcnt"), optimize("fp-contract=off"), noinline, flatten)) void
  advance_by_lanes(uint64_t first, uint64_t end) {
    steps<true>(first, end);
  }
#endif

  template <bool kLanes>
  __attribute__((always_inline)) void steps(uint64_t first, uint64_t end) {
    for (uint64_t t = first; t < end; ++t) {
      const TntDraw draw = draws_.at(t);
      const int64_t e = net_.tie_count();
      const TntProposal p = propose_tnt(draws_, net_, t, draw, e);
      const Dyad d = p.dyad;
      const bool removal = p.removal;
      // Started once this step's own reads are issued.
      draws_.decode_ahead(t, [this](uint32_t key) { net_.prefetch(key_dyad(key), rows_); });
      prefetch_next_tie_move(draws_, net_, t, e, rows_);
      const int sign = removal ? -1 : 1;
      const double sigma = run_.model.change<kLanes>(net_, d.i, d.j, sign, scratch_, delta_);
      if (run_.acceptance.accepts(sigma + log_ratios_.at(e)[removal], draw.accept)) {
        run_.model.accept<kLanes>(d.i, d.j, sign, scratch_);
        net_.toggle(d.i, d.j, removal, p.listed);
        // All kMaxTerms lanes, in a few vector adds: past the model's
        // terms both arrays hold zeros, and each lane's sum is its own.
        for (int k = 0; k < kMaxTerms; ++k) current_[k] += delta_[k];
        ++accepted_;
      }
    }
  }

  const SamplerRun& run_;
  ChainNetwork& net_;
  ChangeScratch& scratch_;
  TntStepDraws draws_;
  LogRatioTable log_ratios_;
  size_t k_terms_;
  bool rows_;
  bool lanes_;  // the model's AVX-512 steps may run on this processor
  int64_t accepted_ = 0;
  double current_[kMaxTerms] = {};
  double delta_[kMaxTerms] = {};
};

// One edges-only chain: B + M (S - 1) proposals from the initial network,
// with samples of the statistic after B, B + M, ... proposals; then its
// outputs. A chain told to stop leaves its outputs incomplete.
void run_edges_chain(const SamplerRun& run, int chain, EdgesNetwork& net, WorkerRegion& region) {
  const velto_ergm_tnt_config& config = run.config;
  net.load(config.adjacency, config.mask);
  EdgesChainSteps steps(run, chain, net);
  const bool finished = run_proposals(run, steps, region, [&](int s) {
    if (run.out.stats) *sample_row(run.out.stats, config, 1, chain, s) = steps.current();
  });
  if (!finished) return;
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(steps.accepted());
  if (run.out.n_ties) run.out.n_ties[chain] = static_cast<int32_t>(net.ties().size());
  if (run.out.final_nets)
    net.write_bytes(run.out.final_nets + static_cast<size_t>(chain) * matrix_bytes(config.n_nodes));
}

// One chain of a model with more than the edges term, as run_edges_chain.
void run_model_chain(const SamplerRun& run, int chain, ChainNetwork& net, ChangeScratch& scratch,
                     WorkerRegion& region) {
  const velto_ergm_tnt_config& config = run.config;
  const size_t k_terms = static_cast<size_t>(config.n_terms);
  net.load(config.adjacency, config.mask);
  run.model.start_chain(net, scratch);
  ModelChainSteps steps(run, chain, net, scratch);
  const bool finished = run_proposals(run, steps, region, [&](int s) {
    if (run.out.stats)
      std::copy(steps.current(), steps.current() + k_terms, sample_row(run.out.stats, config, k_terms, chain, s));
  });
  if (!finished) return;
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(steps.accepted());
  if (run.out.n_ties) run.out.n_ties[chain] = static_cast<int32_t>(net.tie_count());
  if (run.out.final_nets)
    net.write_bytes(run.out.final_nets + static_cast<size_t>(chain) * matrix_bytes(config.n_nodes));
}

void run_chain(const SamplerRun& run, int chain, ChainWorkspace& ws, WorkerRegion& region) {
  if (ws.edges) run_edges_chain(run, chain, *ws.edges, region);
  else run_model_chain(run, chain, *ws.net, *ws.scratch, region);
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
  const AcceptanceTest acceptance;
  return run_chains(
      SamplerRun{cfg, *out, space, model, acceptance, init_stats, chain_proposals(cfg), first_chain}, hook);
}
