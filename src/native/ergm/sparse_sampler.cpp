// Statistics and the tie/no-tie sampler of general ERGM models on edge lists.
// The statistics add the ties one by one in row-major order, and the chains
// make the proposals of the bit-row sampler (model_sampler.cpp) from the same
// stream with the same tie list order, so that both give the same doubles.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/philox.hpp"
#include "core/run_blocks.hpp"
#include "core/worker_region.hpp"
#include "ergm/acceptance.hpp"
#include "ergm/distinct_rows.hpp"
#include "ergm/sparse_dyads.hpp"
#include "ergm/sparse_network.hpp"
#include "ergm/sparse_terms.hpp"
#include "ergm/tnt_steps.hpp"
#include "ergm/tnt_stream.hpp"
#include "velto_sparse.h"

namespace velto {
namespace {

// The ties of an edge list as sorted keys without repeats or self-ties
// (undirected: tail > head); false when a node is out of range.
bool canonical_ties(const velto_edge_list& net, std::vector<uint64_t>& ties) {
  // Both steps rely on check_inputs having run: it rejects a negative n_edges, which the cast in
  // reserve would turn into a huge size.
  ties.clear();
  ties.reserve(static_cast<size_t>(net.n_edges));
  for (int64_t e = 0; e < net.n_edges; ++e) {
    int i = net.tails[e], j = net.heads[e];
    if (i < 0 || j < 0 || i >= net.n_nodes || j >= net.n_nodes) return false;
    if (i == j) continue;
    // Gives an undirected tie one spelling: (2, 5) and (5, 2) both become tail 5, head 2, so they
    // share a key and unique keeps one of them.
    if (!net.directed && i < j) std::swap(i, j);
    ties.push_back(sparse_key(i, j));
  }
  // The sort has to come first, because unique drops only neighbouring repeats. It also fixes the
  // order in which add_up_stats adds the ties, and so the rounding of its sums.
  std::sort(ties.begin(), ties.end());
  ties.erase(std::unique(ties.begin(), ties.end()), ties.end());
  return true;
}

// Looks at pointers and counts before anything is read through them. Node numbers inside the list
// are not examined here; canonical_ties rejects those when a caller builds the keys.
velto_status check_inputs(const velto_model* model, const velto_edge_list* net) {
  if (!model || !net) return VELTO_ERR_ARG;
  if (net->n_nodes < 1 || net->n_edges < 0) return VELTO_ERR_RANGE;
  // Null arrays are accepted for a list without edges, since no loop then reads them.
  if (net->n_edges > 0 && (!net->tails || !net->heads)) return VELTO_ERR_ARG;
  return SparseTerms::check(*model, net->n_nodes, net->directed != 0);
}

// Statistics of `ties` (canonical): the empty network's plus the changes of
// adding the ties in order. False when the host asked to stop.
bool add_up_stats(const SparseTerms& terms, int n, bool directed, const std::vector<uint64_t>& ties,
                  double* out, WorkerRegion& region) {
  SparseNetwork net(n, directed);
  net.load({});
  std::vector<double> delta(terms.n_terms());
  // The sums do not always start at zero: the isolates term, for instance, starts at n and the
  // added ties bring it down.
  terms.empty_stats(out);
  for (size_t e = 0; e < ties.size(); ++e) {
    // Also true at e = 0, so a stop asked for earlier is seen before any work; after that the host
    // is polled once per 4096 ties.
    if (e % 4096 == 0 && region.stop_requested()) return false;
    const int i = key_tail(ties[e]), j = key_head(ties[e]);
    // The change must be read before the toggle. With undirected ties (1,0), (2,0), (2,1) the
    // triangle term gives 0, 0 and then 1, as nodes 2 and 1 share neighbour 0 by then, so the sum
    // is 1.
    terms.change(net, i, j, 1, delta.data());
    net.toggle(i, j, false, -1);
    for (size_t k = 0; k < delta.size(); ++k) out[k] += delta[k];
  }
  return true;
}

// Data every chain reads and none writes.
struct SparseRun {
  // The reference members borrow locals and arguments of velto_sparse_sample_masked, so a
  // SparseRun must not outlive that call.
  const velto_model_sampler& config;
  const velto_sparse_output& out;
  const SparseDyads& dyads;
  const SparseTerms& terms;
  const AcceptanceTest& acceptance;
  const std::vector<uint64_t>& start;
  const std::vector<double>& init_stats;
  const std::vector<double>& theta;
  int n;
  bool directed;
  uint64_t proposals;
  int32_t first_chain;
  std::atomic<bool>* overflow;  // set by any chain whose final network exceeds the room
  bool masked;                  // some dyads are fixed
};

// Scratch state that can pass from one chain to the next: run_chain reloads the network and
// `current` at its start, and SparseTerms::change overwrites every entry of `delta` before it is
// read.
struct SparseWorkspace {
  explicit SparseWorkspace(const SparseRun& run)
      : net(run.n, run.directed), current(run.init_stats.size()), delta(run.init_stats.size()) {}
  SparseNetwork net;
  std::vector<double> current;
  std::vector<double> delta;
};

// The proposals of one chain: step t reads block t of the chain's stream,
// words 0 (tie or dyad move), 1 (the tie's list position or the dyad) and 3
// (acceptance), as the bit-row chains do.
class SparseChainSteps {
 public:
  // The stream number is first_chain + chain, so chain 0 of a call with first_chain = 4 draws from
  // the same stream as chain 4 of a call that starts at 0. `key_` and `stream_index_` must stay
  // declared before `stream_`, which is built from them.
  SparseChainSteps(const SparseRun& run, int chain, SparseWorkspace& ws)
      : run_(run),
        ws_(ws),
        key_(philox_key(run.config.seed)),
        stream_index_(static_cast<uint32_t>(run.first_chain + chain)),
        stream_(key_, stream_index_),
        log_ratios_(run.dyads.proposable(), 0.0, 0.0) {}

  // Runs steps first .. end - 1. The draws depend on t alone and the rest of the state lives in
  // the workspace, so advance(0, 4) followed by advance(4, 10) gives the same chain as advance(0,
  // 10).
  void advance(uint64_t first, uint64_t end) {
    SparseNetwork& net = ws_.net;
    const size_t k_terms = ws_.current.size();
    double* current = ws_.current.data();
    double* delta = ws_.delta.data();
    const double* theta = run_.theta.data();
    for (uint64_t t = first; t < end; ++t) {
      const TntDraw draw = stream_.at(t);
      // The tie count before the move. It bounds the list position and later selects the log
      // ratio, so it must not be read again after the toggle.
      const int64_t e = net.tie_count();
      int i, j;
      bool removal;
      int64_t listed = -1;
      // With no ties there is nothing to pick from, so a tie move on an empty network falls
      // through to the dyad draw.
      if (TntStream::tie_move(draw) && e > 0) {
        // The position refers to the network's own list, whose order depends on earlier toggles; a
        // change to that order would change the chain even with the same seed.
        listed = TntStepDraws::list_position(draw.pick, e);
        const uint64_t key = net.tie_at(listed);
        i = key_tail(key);
        j = key_head(key);
        removal = true;
      } else {
        // Word 2 is passed as a callable, so the extra Philox block is computed only if the draw
        // asks for it.
        run_.dyads.draw(draw.pick, [&] { return word_two(t); }, i, j);
        // A drawn dyad may or may not hold a tie, so the direction needs a lookup here; `listed`
        // stays -1 because its list position is not known.
        removal = net.has_tie(i, j);
      }
      const int sign = removal ? -1 : 1;
      run_.terms.change(net, i, j, sign, delta);
      double sigma = 0.0;
      // Log of the model's probability ratio for the move. With theta = (-2, 0.5) and delta = (1,
      // 2) it is -2 + 1 = -1. The terms are summed in index order, which keeps the rounding
      // reproducible.
      for (size_t k = 0; k < k_terms; ++k) sigma += theta[k] * delta[k];
      // The bool `removal` serves as index 0 or 1 into the pair of log ratios kept for e ties.
      if (run_.acceptance.accepts(sigma + log_ratios_.at(e)[removal], draw.accept)) {
        // Only an accepted move touches the network, and `current` gets the same delta right
        // after, so the two stay in step without recomputing the statistics. A rejected move
        // leaves both as they were.
        net.toggle(i, j, removal, listed);
        for (size_t k = 0; k < k_terms; ++k) current[k] += delta[k];
        ++accepted_;
      }
    }
  }

  int64_t accepted() const { return accepted_; }

 private:
  // Word 2 of step t's block (counter: low t, chain, high t, 0).
  uint32_t word_two(uint64_t t) const {
    // Splits the step number over two counter words: t = 2^32 + 5 gives (5, chain, 1, 0), so steps
    // beyond 32 bits do not repeat earlier blocks.
    const PhiloxBlock counter = {static_cast<uint32_t>(t), stream_index_, static_cast<uint32_t>(t >> 32), 0u};
    return philox4x32_10(counter, key_)[2];
  }

  const SparseRun& run_;
  SparseWorkspace& ws_;
  PhiloxKey key_;
  uint32_t stream_index_;
  TntStream stream_;
  LogRatioTable log_ratios_;
  int64_t accepted_ = 0;
};

double* sample_stats(const SparseRun& run, int chain, int s) {
  return sample_row(run.out.stats, run.config, run.init_stats.size(), chain, s);
}

void write_final(const SparseRun& run, int chain, const std::vector<uint64_t>& ties) {
  // Stored before the capacity test, so the caller learns how much room a chain needs even when
  // its ties do not fit.
  run.out.n_ties[chain] = static_cast<int64_t>(ties.size());
  if (!run.out.final_tails) return;
  if (static_cast<int64_t>(ties.size()) > run.out.edge_capacity) {
    // Only this chain's tie list is left out; the other chains go on, and the flag is read once
    // the team has finished.
    run.overflow->store(true);
    return;
  }
  // Each chain owns a block of edge_capacity entries: with a capacity of 1000, chain 2 starts at
  // entry 2000. Entries past the chain's n_ties are not written.
  const size_t base = static_cast<size_t>(chain) * static_cast<size_t>(run.out.edge_capacity);
  for (size_t e = 0; e < ties.size(); ++e) {
    run.out.final_tails[base + e] = key_tail(ties[e]);
    run.out.final_heads[base + e] = key_head(ties[e]);
  }
}

void run_chain(const SparseRun& run, int chain, SparseWorkspace& ws, WorkerRegion& region) {
  // The tie move in advance does not consult the mask itself, so the network has to be told at
  // loading which ties are free.
  if (run.masked) ws.net.load(run.start, [&run](int i, int j) { return run.dyads.free(i, j); });
  else ws.net.load(run.start);
  std::copy(run.init_stats.begin(), run.init_stats.end(), ws.current.begin());
  SparseChainSteps steps(run, chain, ws);
  const bool finished = run_proposals(run, steps, region, [&](int s) {
    // Copies the running statistics at the moment of sample s; later steps go on changing
    // `current`.
    std::copy(ws.current.begin(), ws.current.end(), sample_stats(run, chain, s));
  });
  // A stopped chain keeps the samples already copied, but its accepted count, tie count and final
  // ties are not written.
  if (!finished) return;
  if (run.out.accepted) run.out.accepted[chain] = static_cast<int32_t>(steps.accepted());
  write_final(run, chain, ws.net.sorted_ties());
}

velto_status check_sampler(const velto_model* model, const velto_edge_list* net, const velto_sparse_mask* mask,
                           const velto_model_sampler* config, const velto_sparse_output* out) {
  // Must come first: the mask check below reads net->n_nodes, which is valid only once `net` is
  // known not to be null.
  const velto_status status = check_inputs(model, net);
  if (status != VELTO_OK) return status;
  const velto_status mask_status = sparse_mask_status(mask, net->n_nodes, net->directed != 0);
  if (mask_status != VELTO_OK) return mask_status;
  if (!config || !out || !config->theta || !out->stats || !out->n_ties) return VELTO_ERR_ARG;
  // The start network and the mask come in through `net` and `mask` here, so the dense fields of
  // the sampler configuration must be null.
  if (config->adjacency || config->mask) return VELTO_ERR_UNSUPPORTED;
  const velto_status lengths = check_run_lengths(*config);
  if (lengths != VELTO_OK) return lengths;
  // The final ties are optional, but tails and heads must be given together: write_final tests
  // only the tails pointer before writing both.
  if ((out->final_tails != nullptr) != (out->final_heads != nullptr) || out->edge_capacity < 0)
    return VELTO_ERR_ARG;
  return VELTO_OK;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_sparse_check(const velto_model* model, const velto_edge_list* net) {
  return velto::check_inputs(model, net);
}

extern "C" velto_status velto_sparse_stats(const velto_model* model, const velto_edge_list* net, double* out,
                                           const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status status = check_inputs(model, net);
  if (status != VELTO_OK) return status;
  if (!out) return VELTO_ERR_ARG;
  try {
    std::vector<uint64_t> ties;
    if (!canonical_ties(*net, ties)) return VELTO_ERR_ARG;
    const bool directed = net->directed != 0;
    const SparseTerms terms(*model, net->n_nodes, directed);
    // The sums go into a local buffer first, so `out` is left untouched when the host stops the
    // work.
    std::vector<double> stats(terms.n_terms());
    WorkerRegion region(hook, 1);
    if (!add_up_stats(terms, net->n_nodes, directed, ties, stats.data(), region)) return region.finish();
    std::copy(stats.begin(), stats.end(), out);
    return region.finish();
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}

extern "C" velto_status velto_sparse_change_rows(const velto_model* model, const velto_edge_list* net, int64_t rows,
                                                 const int32_t* tails, const int32_t* heads, double* X, uint8_t* y,
                                                 const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status status = check_inputs(model, net);
  if (status != VELTO_OK) return status;
  if (rows < 0) return VELTO_ERR_RANGE;
  if (rows > 0 && (!tails || !heads || !X || !y)) return VELTO_ERR_ARG;
  try {
    std::vector<uint64_t> ties;
    if (!canonical_ties(*net, ties)) return VELTO_ERR_ARG;
    const int n = net->n_nodes;
    const bool directed = net->directed != 0;
    // Checks every requested dyad before the first row is computed, so a bad one is reported with
    // X and y still unwritten.
    for (int64_t r = 0; r < rows; ++r)
      if (tails[r] < 0 || heads[r] < 0 || tails[r] >= n || heads[r] >= n || tails[r] == heads[r])
        return VELTO_ERR_ARG;
    const SparseTerms terms(*model, n, directed);
    SparseNetwork loaded(n, directed);
    loaded.load(ties);
    const size_t k_terms = terms.n_terms();
    WorkerRegion region(hook, 1);
    for (int64_t r = 0; r < rows; ++r) {
      if (r % 4096 == 0 && region.stop_requested()) return region.finish();
      // Undirected rows read (min, max), as the bit-row rows do.
      const int i = directed ? tails[r] : std::min(tails[r], heads[r]);
      const int j = directed ? heads[r] : std::max(tails[r], heads[r]);
      const bool tie = loaded.has_tie(i, j);
      // X is row-major with K columns: for K = 4, row 3 starts at X + 12.
      double* row = X + static_cast<size_t>(r) * k_terms;
      // The network is not toggled in this loop, so rows do not affect one another and a dyad may
      // be listed twice. The sign follows the present state: for an undirected triangle term with
      // one shared partner, change gives -1 on a tie and +1 on an empty dyad.
      terms.change(loaded, i, j, tie ? -1 : 1, row);
      addition_row(row, k_terms, tie);
      y[r] = tie ? 1 : 0;
    }
    return region.finish();
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}

extern "C" velto_status velto_sparse_unique_rows(const velto_model* model, const velto_edge_list* net,
                                                 int64_t capacity, double* X, uint8_t* y, double* weight,
                                                 int64_t* n_unique, const velto_poll_hook* hook) {
  return velto_sparse_unique_rows_masked(model, net, nullptr, capacity, X, y, weight, n_unique, hook);
}

extern "C" velto_status velto_sparse_unique_rows_masked(const velto_model* model, const velto_edge_list* net,
                                                        const velto_sparse_mask* mask, int64_t capacity,
                                                        double* X, uint8_t* y, double* weight, int64_t* n_unique,
                                                        const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status status = check_inputs(model, net);
  if (status != VELTO_OK) return status;
  const velto_status mask_status = sparse_mask_status(mask, net->n_nodes, net->directed != 0);
  if (mask_status != VELTO_OK) return mask_status;
  if (capacity < 0) return VELTO_ERR_RANGE;
  // The arrays may be null when capacity is 0, which lets a caller ask for the number of rows
  // alone.
  if (!n_unique || (capacity > 0 && (!X || !y || !weight))) return VELTO_ERR_ARG;
  try {
    std::vector<uint64_t> ties;
    if (!canonical_ties(*net, ties)) return VELTO_ERR_ARG;
    const int n = net->n_nodes;
    const bool directed = net->directed != 0;
    const SparseTerms terms(*model, n, directed);
    // A null mask and one of kind NONE mean the same: every dyad is visited without a lookup.
    const bool masked = mask && mask->kind != VELTO_SPARSE_MASK_NONE;
    const SparseDyads dyads(n, directed, mask);
    SparseNetwork loaded(n, directed);
    loaded.load(ties);
    DistinctRows distinct(static_cast<int>(terms.n_terms()));
    std::vector<double> delta(terms.n_terms());
    WorkerRegion region(hook, n);
    // One unit of progress is one value of i; the stop request is polled once per unit, not per
    // dyad.
    for (int i = 0; i < n; ++i, region.unit_done()) {
      if (region.stop_requested()) return region.finish();
      // Undirected pairs are visited once, with i < j: n = 4 gives 6 dyads, while the directed
      // case visits 12.
      for (int j = directed ? 0 : i + 1; j < n; ++j) {
        if (j == i) continue;
        // The dyad as the chains list it: undirected (larger, smaller).
        if (masked && !(directed ? dyads.free(i, j) : dyads.free(j, i))) continue;
        const bool tie = loaded.has_tie(i, j);
        terms.change(loaded, i, j, tie ? -1 : 1, delta.data());
        addition_row(delta.data(), delta.size(), tie);
        distinct.add(delta.data(), tie);
      }
    }
    *n_unique = distinct.count();
    if (distinct.count() > capacity) return VELTO_ERR_RANGE;
    std::copy(distinct.X().begin(), distinct.X().end(), X);
    std::copy(distinct.y().begin(), distinct.y().end(), y);
    std::copy(distinct.weight().begin(), distinct.weight().end(), weight);
    return region.finish();
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}

extern "C" velto_status velto_sparse_sample(const velto_model* model, const velto_edge_list* net,
                                            const velto_model_sampler* config, const velto_sparse_output* out,
                                            int32_t first_chain, const velto_poll_hook* hook) {
  return velto_sparse_sample_masked(model, net, nullptr, config, out, first_chain, hook);
}

extern "C" velto_status velto_sparse_sample_masked(const velto_model* model, const velto_edge_list* net,
                                                   const velto_sparse_mask* mask,
                                                   const velto_model_sampler* config,
                                                   const velto_sparse_output* out, int32_t first_chain,
                                                   const velto_poll_hook* hook) {
  using namespace velto;
  const velto_status checked = check_sampler(model, net, mask, config, out);
  if (checked != VELTO_OK) return checked;
  // Runs after check_sampler, which has made sure that `config` is not null.
  if (!first_index_in_range(first_chain, config->n_chains)) return VELTO_ERR_RANGE;
  try {
    const int n = net->n_nodes;
    const bool directed = net->directed != 0;
    std::vector<uint64_t> start;
    if (!canonical_ties(*net, start)) return VELTO_ERR_ARG;
    const SparseTerms terms(*model, n, directed);
    const size_t k_terms = terms.n_terms();
    std::vector<double> init(k_terms);
    {
      WorkerRegion region(hook, 1);
      // The braces end this region before the chain team works with regions of its own.
      if (!add_up_stats(terms, n, directed, start, init.data(), region)) return region.finish();
    }
    // Reads one coefficient per model term; the length of config->theta cannot be checked here and
    // is the caller's duty.
    const std::vector<double> theta(config->theta, config->theta + k_terms);
    const SparseDyads dyads(n, directed, mask);
    const bool masked = mask && mask->kind != VELTO_SPARSE_MASK_NONE;
    const AcceptanceTest acceptance;
    std::atomic<bool> overflow{false};
    // The initialisers follow the declaration order of SparseRun. What it refers to is declared
    // above it, so it stays alive while the chains run.
    const SparseRun run{*config, *out,  dyads,     terms,      acceptance,  start,    init,
                        theta,   n,     directed,  chain_proposals(*config),  first_chain, &overflow, masked};
    // Handled apart because the dyad draw would have nothing to choose from. Each sample is then
    // the starting statistics and no move counts as accepted.
    if (dyads.count() == 0) {  // one node, or every dyad fixed: nothing can change
      for (int c = 0; c < config->n_chains; ++c) {
        for (int s = 0; s < config->n_samples; ++s) std::copy(init.begin(), init.end(), sample_stats(run, c, s));
        if (out->accepted) out->accepted[c] = 0;
        write_final(run, c, start);
      }
      return VELTO_OK;
    }
    const velto_status status = run_chain_team<SparseWorkspace>(
        hook, config->n_chains, [&](std::optional<SparseWorkspace>& ws) { ws.emplace(run); },
        [&](int c, SparseWorkspace& ws, WorkerRegion& region) { run_chain(run, c, ws, region); });
    // The overflow is reported only if the team itself succeeded, so a stop or failure keeps its
    // own status. The samples and tie counts are already written by then.
    if (status == VELTO_OK && overflow) return VELTO_ERR_RANGE;
    return status;
  } catch (const std::exception&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}
