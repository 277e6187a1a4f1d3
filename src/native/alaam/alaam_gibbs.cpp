// ALAAM Gibbs sampler: independent chains that update every actor's 0/1
// outcome in turn from its logistic full conditional.
//
// The exposure of actor i (its ties to adopters, plus its ties from adopters
// when directed) is kept up to date incrementally: when an outcome flips, the
// counts of the actors whose exposure includes it change by one. Sparse
// networks keep, per actor, the list of those actors; dense ones recount the
// exposure from bit rows, where a row costs n / 32 words instead of a list
// of up to 2n entries. Both give the same counts as a recount of the bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "core/adjacency_lists.hpp"
#include "core/bit_rows.hpp"
#include "core/philox.hpp"
#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/tie_lists.hpp"
#include "core/worker_region.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// Read-only inputs shared by every chain.
struct GibbsModel {
  const uint8_t* y0;
  const float* x_cov;
  const float* beta;
  int n;
  int p;
  bool directed;
  double density;
  double contagion;
  PhiloxKey key;
  int32_t first_chain = 0;  // stream index of the call's chain 0
};

// Random numbers of a sweep are known in advance (they depend on the update
// position only), so they are generated in batches the compiler vectorises.
constexpr int kBatch = 16;

// Uniforms from output word 0 of the blocks with counters
// (low w, chain, high w, 0) for w = first, ..., first + kBatch - 1.
void update_uniforms(uint64_t first, uint32_t chain, PhiloxKey key, double* u) {
  for (int k = 0; k < kBatch; ++k) {
    const uint64_t w = first + static_cast<uint64_t>(k);
    const PhiloxBlock block = philox4x32_10(
        {static_cast<uint32_t>(w), chain, static_cast<uint32_t>(w >> 32), 0u}, key);
    u[k] = uniform_open01(block[0]);
  }
}

// For each actor i, the actors whose exposure counts y_i, with multiplicity:
// every k with a tie k->i and, when directed, every k with a tie i->k.
using ExposureLists = AdjacencyLists;

int64_t count_ties(const uint8_t* adj, int n) {
  const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
  int64_t ties = 0;
#pragma omp simd reduction(+ : ties)
  for (size_t k = 0; k < cells; ++k) ties += adj[k] != 0;
  return ties;
}

ExposureLists build_exposure_lists(const uint8_t* adj, int n, bool directed, int64_t entries) {
  ExposureLists lists;
  lists.start.assign(static_cast<size_t>(n) + 1, 0);
  lists.actors.resize(static_cast<size_t>(entries));
  // Sparse rows are mostly zero: for_each_tie skips eight bytes at a time.
  auto for_each_ordered_tie = [&](auto visit) {
    for (int from = 0; from < n; ++from)
      for_each_tie(adj + static_cast<size_t>(from) * n, n, [&](int to) { visit(from, to); });
  };
  for_each_ordered_tie([&](int from, int to) {
    ++lists.start[to + 1];
    if (directed) ++lists.start[from + 1];
  });
  for (int i = 0; i < n; ++i) lists.start[i + 1] += lists.start[i];
  std::vector<int64_t> cursor(lists.start.begin(), lists.start.end() - 1);
  for_each_ordered_tie([&](int from, int to) {
    lists.actors[cursor[to]++] = from;
    if (directed) lists.actors[cursor[from]++] = to;
  });
  return lists;
}

// Exposure counts kept in step with the outcomes through the lists.
class ListExposure {
 public:
  ListExposure(const ExposureLists& lists, int n) : lists_(lists), count_(static_cast<size_t>(n)) {}

  void reset(const uint8_t* y) {
    std::fill(count_.begin(), count_.end(), 0);
    for (size_t i = 0; i < count_.size(); ++i)
      if (y[i]) changed(static_cast<int>(i), 1);
  }

  int32_t operator()(int i) const { return count_[i]; }

  void changed(int i, int32_t delta) {
    const int32_t* actor = lists_.actors.data();
    for (int64_t e = lists_.start[i], end = lists_.start[i + 1]; e < end; ++e)
      count_[actor[e]] += delta;
  }

  // Number of ordered ties i->j with y_i = y_j = 1: the exposure holds it
  // once per adopter, twice when the in-ties are counted as well.
  int64_t adopter_ties(const uint8_t* y, bool directed) const {
    int64_t total = 0;
    for (size_t i = 0; i < count_.size(); ++i)
      if (y[i]) total += count_[i];
    return directed ? total / 2 : total;
  }

 private:
  const ExposureLists& lists_;
  std::vector<int32_t> count_;
};

// Shared bit rows of a dense network: out-ties and, when directed, in-ties.
struct ExposureRows {
  int words;
  std::vector<uint32_t> out_rows;
  std::vector<uint32_t> in_rows;  // empty when undirected
};

ExposureRows build_exposure_rows(const uint8_t* adj, int n, bool directed) {
  ExposureRows rows;
  rows.words = words_per_row(n);
  const size_t total = static_cast<size_t>(n) * static_cast<size_t>(rows.words);
  rows.out_rows.resize(total);
  if (directed) rows.in_rows.resize(total);
  pack_bit_rows(adj, n, rows.out_rows.data(), directed ? rows.in_rows.data() : nullptr);
  return rows;
}

// Exposure recounted from the bit rows against the adopters as a bit row.
class RowExposure {
 public:
  RowExposure(const ExposureRows& rows, int n)
      : rows_(rows), n_(n), adopters_(static_cast<size_t>(rows.words)) {}

  void reset(const uint8_t* y) {
    std::fill(adopters_.begin(), adopters_.end(), 0u);
    for (int i = 0; i < n_; ++i)
      if (y[i]) set_bit(adopters_.data(), i);
  }

  int32_t operator()(int i) const {
    const size_t offset = static_cast<size_t>(i) * rows_.words;
    int32_t count = common_bits(&rows_.out_rows[offset], adopters_.data(), rows_.words);
    if (!rows_.in_rows.empty())
      count += common_bits(&rows_.in_rows[offset], adopters_.data(), rows_.words);
    return count;
  }

  void changed(int i, int32_t delta) {
    if (delta > 0) set_bit(adopters_.data(), i);
    else clear_bit(adopters_.data(), i);
  }

  int64_t adopter_ties(const uint8_t* y, bool /*directed*/) const {
    int64_t total = 0;
    for (int i = 0; i < n_; ++i)
      if (y[i])
        total += common_bits(&rows_.out_rows[static_cast<size_t>(i) * rows_.words],
                             adopters_.data(), rows_.words);
    return total;
  }

 private:
  const ExposureRows& rows_;
  int n_;
  std::vector<uint32_t> adopters_;
};

// Working data of one thread, sized once and reused by every chain it runs.
template <typename Exposure>
struct ChainBuffers {
  template <typename Shared>
  ChainBuffers(const Shared& shared, int n)
      : y(static_cast<size_t>(n)), eta(static_cast<size_t>(n)), exposure(shared, n) {}
  std::vector<uint8_t> y;
  std::vector<double> eta;
  Exposure exposure;
};

// Linear predictor of each actor's covariates, summed in increasing k.
void covariate_predictors(const GibbsModel& m, double* eta) {
  for (int i = 0; i < m.n; ++i) {
    double sum = 0.0;
    const float* x = m.x_cov + static_cast<size_t>(i) * m.p;
    for (int k = 0; k < m.p; ++k) sum += static_cast<double>(m.beta[k]) * static_cast<double>(x[k]);
    eta[i] = sum;
  }
}

// Updates between two checks for a stop.
constexpr int kUpdatesPerCheck = 1024;

// Runs `sweeps` sweeps of one chain from `start`, calling after_sweep(s)
// once sweep s (from 0) is done. Returns false when told to stop, with the
// chain's outputs incomplete.
template <typename Exposure, typename AfterSweep>
bool run_sweeps(const GibbsModel& m, int chain, int sweeps, const uint8_t* start,
                ChainBuffers<Exposure>& buf, WorkerRegion& region, AfterSweep after_sweep) {
  uint8_t* y = buf.y.data();
  double* eta = buf.eta.data();
  Exposure& exposure = buf.exposure;
  const int n = m.n;
  for (int i = 0; i < n; ++i) y[i] = start[i] != 0;
  if (m.p > 0) covariate_predictors(m, eta);
  else std::fill(buf.eta.begin(), buf.eta.end(), 0.0);
  exposure.reset(y);

  double u[kBatch];
  for (int s = 0; s < sweeps; ++s) {
    const uint64_t sweep_start = static_cast<uint64_t>(s) * static_cast<uint64_t>(n);
    for (int first = 0; first < n; first += kBatch) {
      if (first % kUpdatesPerCheck == 0 && region.stop_requested()) return false;
      update_uniforms(sweep_start + static_cast<uint64_t>(first),
                      static_cast<uint32_t>(m.first_chain + chain), m.key, u);
      const int last = std::min(n, first + kBatch);
      for (int i = first; i < last; ++i) {
        const double logit = static_cast<double>(exposure(i)) * m.contagion + m.density + eta[i];
        const double prob = 1.0 / (std::exp(-logit) + 1.0);
        const uint8_t next = prob > u[i - first] ? 1 : 0;
        if (next == y[i]) continue;
        y[i] = next;
        exposure.changed(i, next ? 1 : -1);
      }
    }
    after_sweep(s);
  }
  return true;
}

// Statistics of a chain's current outcomes: the number of adopters, f times
// the ordered ties between adopters and, when `covariates` is set, the sum
// of each covariate over the adopters (in increasing i).
template <typename Exposure>
void chain_statistics(const GibbsModel& m, const ChainBuffers<Exposure>& buf, bool covariates,
                      double* stats) {
  const uint8_t* y = buf.y.data();
  int64_t adopters = 0;
  for (int i = 0; i < m.n; ++i) adopters += y[i];
  const double f = m.directed ? 1.0 : 0.5;
  stats[0] = static_cast<double>(adopters);
  stats[1] = f * static_cast<double>(buf.exposure.adopter_ties(y, m.directed));
  if (!covariates) return;
  for (int k = 0; k < m.p; ++k) stats[2 + k] = 0.0;
  for (int i = 0; i < m.n; ++i) {
    if (!y[i]) continue;
    const float* x = m.x_cov + static_cast<size_t>(i) * m.p;
    for (int k = 0; k < m.p; ++k) stats[2 + k] += static_cast<double>(x[k]);
  }
}

template <typename Exposure>
void run_chain(const GibbsModel& m, int chain, int sweeps, ChainBuffers<Exposure>& buf,
               WorkerRegion& region, uint8_t* y_end, double* stats) {
  if (!run_sweeps(m, chain, sweeps, m.y0, buf, region, [](int) {})) return;
  std::copy(buf.y.begin(), buf.y.end(), y_end);
  if (stats) chain_statistics(m, buf, false, stats);
}

// Sampling schedule of velto_alaam_gibbs_sample_cpu.
struct SampleSchedule {
  int burnin;
  int interval;
  int samples;
};

// A chain from its own start that records its statistics (2 + p values)
// after sweeps burnin + k * interval, k = 1..samples.
template <typename Exposure>
void run_sampled_chain(const GibbsModel& m, int chain, const SampleSchedule& plan,
                       ChainBuffers<Exposure>& buf, WorkerRegion& region, uint8_t* y_end,
                       double* stats) {
  const size_t width = 2 + static_cast<size_t>(m.p);
  const int sweeps = plan.burnin + plan.samples * plan.interval;
  const uint8_t* start = m.y0 + static_cast<size_t>(chain) * m.n;
  const bool finished = run_sweeps(m, chain, sweeps, start, buf, region, [&](int s) {
    const int after = s + 1 - plan.burnin;
    if (after <= 0 || after % plan.interval != 0) return;
    chain_statistics(m, buf, true, stats + static_cast<size_t>(after / plan.interval - 1) * width);
  });
  if (finished) std::copy(buf.y.begin(), buf.y.end(), y_end);
}

// Chains shared out one at a time; run(chain, buffers, region) does the work
// of one. A thread that cannot allocate its buffers stops the region; the
// calling thread reports it afterwards.
template <typename Exposure, typename Shared, typename RunChain>
velto_status run_chains(const GibbsModel& m, const Shared& shared, int n_chains,
                        const velto_poll_hook* hook, RunChain run) {
  WorkerRegion region(hook, n_chains);
#pragma omp parallel num_threads(team_for(n_chains))
  {
    std::optional<ChainBuffers<Exposure>> buffers;
    region.guard([&] { buffers.emplace(shared, m.n); });
#pragma omp for schedule(dynamic, 1) nowait
    for (int c = 0; c < n_chains; ++c) {
      if (!buffers || region.stop_requested()) continue;
      region.guard([&] {
        run(c, *buffers, region);
        region.unit_done();
      });
    }
    region.wait_for_team();
  }
  return region.finish();
}

// Indexes the network the cheaper way and runs the chains over it: lists take
// one entry per tie (two when directed), bit rows n / 32 words per actor and
// direction; the smaller one is also the faster one.
template <typename RunChain>
velto_status run_on_network(const GibbsModel& m, const uint8_t* adj, int n_chains,
                            const velto_poll_hook* hook, RunChain run) {
  const int n = m.n;
  const int64_t list_entries = count_ties(adj, n) * (m.directed ? 2 : 1);
  const int64_t row_words = static_cast<int64_t>(n) * words_per_row(n) * (m.directed ? 2 : 1);
  if (list_entries <= row_words) {
    const ExposureLists lists = build_exposure_lists(adj, n, m.directed, list_entries);
    return run_chains<ListExposure>(m, lists, n_chains, hook, run);
  }
  const ExposureRows rows = build_exposure_rows(adj, n, m.directed);
  return run_chains<RowExposure>(m, rows, n_chains, hook, run);
}

// A network given by its ties: out-lists (undirected: the neighbours) and,
// when directed, in-lists.
struct ListNetwork {
  AdjacencyLists out;
  AdjacencyLists in;
};

ListNetwork list_network(const int32_t* tails, const int32_t* heads, int64_t n_ties, int n,
                         bool directed) {
  ListNetwork net;
  net.out = adjacency_of_ties(tails, heads, n_ties, n, !directed);
  if (directed) net.in = adjacency_of_ties(heads, tails, n_ties, n, false);
  return net;
}

// Exposure lists of a directed network: in-list then out-list of each actor.
ExposureLists directed_exposure_lists(const ListNetwork& net, int n) {
  ExposureLists lists;
  lists.start.assign(static_cast<size_t>(n) + 1, 0);
  lists.actors.reserve(static_cast<size_t>(net.in.entries() + net.out.entries()));
  for (int i = 0; i < n; ++i) {
    lists.actors.insert(lists.actors.end(), net.in.begin(i), net.in.end(i));
    lists.actors.insert(lists.actors.end(), net.out.begin(i), net.out.end(i));
    lists.start[i + 1] = static_cast<int64_t>(lists.actors.size());
  }
  return lists;
}

ExposureRows exposure_rows_of_lists(const ListNetwork& net, int n, bool directed) {
  ExposureRows rows;
  rows.words = words_per_row(n);
  const size_t total = static_cast<size_t>(n) * static_cast<size_t>(rows.words);
  rows.out_rows.assign(total, 0u);
  if (directed) rows.in_rows.assign(total, 0u);
  for (int i = 0; i < n; ++i) {
    uint32_t* out_row = &rows.out_rows[static_cast<size_t>(i) * rows.words];
    for (const int32_t* j = net.out.begin(i); j != net.out.end(i); ++j) set_bit(out_row, *j);
    if (!directed) continue;
    uint32_t* in_row = &rows.in_rows[static_cast<size_t>(i) * rows.words];
    for (const int32_t* j = net.in.begin(i); j != net.in.end(i); ++j) set_bit(in_row, *j);
  }
  return rows;
}

// The same choice as for a byte matrix, on the lists: the exposure counts,
// and so the chains, are identical either way.
template <typename RunChain>
velto_status run_on_network(const GibbsModel& m, const ListNetwork& net, int n_chains,
                            const velto_poll_hook* hook, RunChain run) {
  const int n = m.n;
  const int64_t list_entries = net.out.entries() + net.in.entries();
  const int64_t row_words = static_cast<int64_t>(n) * words_per_row(n) * (m.directed ? 2 : 1);
  if (list_entries <= row_words) {
    if (!m.directed) return run_chains<ListExposure>(m, net.out, n_chains, hook, run);
    const ExposureLists lists = directed_exposure_lists(net, n);
    return run_chains<ListExposure>(m, lists, n_chains, hook, run);
  }
  const ExposureRows rows = exposure_rows_of_lists(net, n, m.directed);
  return run_chains<RowExposure>(m, rows, n_chains, hook, run);
}

// Checks shared by the samplers: the outcome, covariate and chain arguments.
velto_status check_chain_arguments(int p, const float* x_cov, const float* beta, int n_chains,
                                   int32_t first_chain) {
  if (p < 0) return VELTO_ERR_ARG;
  if (p > 0 && (!x_cov || !beta)) return VELTO_ERR_ARG;
  if (!first_index_in_range(first_chain, n_chains)) return VELTO_ERR_RANGE;
  return VELTO_OK;
}

// Chains of n_sweeps sweeps, each from y0, on either kind of network.
template <typename Network>
velto_status gibbs_chains(const GibbsModel& model, const Network& network, int n_chains,
                          int n_sweeps, uint8_t* y_ends, double* stats,
                          const velto_poll_hook* hook) {
  const size_t size = static_cast<size_t>(model.n);
  return run_on_network(model, network, n_chains, hook, [&](int c, auto& buffers, WorkerRegion& region) {
    run_chain(model, c, n_sweeps, buffers, region, y_ends + static_cast<size_t>(c) * size,
              stats ? stats + 2 * static_cast<size_t>(c) : nullptr);
  });
}

// Recording chains, each from its own start, on either kind of network.
template <typename Network>
velto_status gibbs_sampled_chains(const GibbsModel& model, const Network& network, int n_chains,
                                  const SampleSchedule& plan, uint8_t* y_ends, double* stats,
                                  const velto_poll_hook* hook) {
  const size_t size = static_cast<size_t>(model.n);
  const size_t chain_stats = static_cast<size_t>(plan.samples) * (2 + static_cast<size_t>(model.p));
  return run_on_network(model, network, n_chains, hook, [&](int c, auto& buffers, WorkerRegion& region) {
    run_sampled_chain(model, c, plan, buffers, region, y_ends + static_cast<size_t>(c) * size,
                      stats + static_cast<size_t>(c) * chain_stats);
  });
}

bool schedule_valid(int burnin, int interval, int samples) {
  if (burnin < 0 || interval < 1 || samples < 1) return false;
  return static_cast<int64_t>(samples) * interval <= INT32_MAX - static_cast<int64_t>(burnin);
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_alaam_gibbs_cpu(const uint8_t* adj, int n, int directed,
                                              const uint8_t* y0, const float* x_cov, int p,
                                              double density, double contagion,
                                              const float* beta, int n_chains, uint64_t seed,
                                              int n_sweeps, uint8_t* y_ends, double* stats) {
  return velto_alaam_gibbs_block_cpu(adj, n, directed, y0, x_cov, p, density, contagion, beta,
                                     n_chains, seed, n_sweeps, y_ends, stats, 0, nullptr);
}

extern "C" velto_status velto_alaam_gibbs_cpu_polled(const uint8_t* adj, int n, int directed,
                                                     const uint8_t* y0, const float* x_cov, int p,
                                                     double density, double contagion,
                                                     const float* beta, int n_chains,
                                                     uint64_t seed, int n_sweeps,
                                                     uint8_t* y_ends, double* stats,
                                                     const velto_poll_hook* hook) {
  return velto_alaam_gibbs_block_cpu(adj, n, directed, y0, x_cov, p, density, contagion, beta,
                                     n_chains, seed, n_sweeps, y_ends, stats, 0, hook);
}

extern "C" velto_status velto_alaam_gibbs_block_cpu(const uint8_t* adj, int n, int directed,
                                                    const uint8_t* y0, const float* x_cov, int p,
                                                    double density, double contagion,
                                                    const float* beta, int n_chains,
                                                    uint64_t seed, int n_sweeps, uint8_t* y_ends,
                                                    double* stats, int32_t first_chain,
                                                    const velto_poll_hook* hook) {
  using namespace velto;
  if (!y0 || !y_ends) return VELTO_ERR_ARG;
  if (!adj) return VELTO_ERR_ARG;
  if (n < 1 || n > 65535) return VELTO_ERR_RANGE;
  if (n_chains <= 0) return VELTO_ERR_RANGE;
  if (n_sweeps < 0) return VELTO_ERR_RANGE;
  const velto_status status = check_chain_arguments(p, x_cov, beta, n_chains, first_chain);
  if (status != VELTO_OK) return status;

  const GibbsModel model{y0,      x_cov,   beta,   n, p, directed != 0, density,
                         contagion, philox_key(seed), first_chain};
  return gibbs_chains(model, adj, n_chains, n_sweeps, y_ends, stats, hook);
}

extern "C" velto_status velto_alaam_gibbs_edges_cpu(
    const int32_t* tails, const int32_t* heads, int64_t n_ties, int n, int directed,
    const uint8_t* y0, const float* x_cov, int p, double density, double contagion,
    const float* beta, int n_chains, uint64_t seed, int n_sweeps, uint8_t* y_ends, double* stats,
    int32_t first_chain, const velto_poll_hook* hook) {
  using namespace velto;
  if (!y0 || !y_ends || !tails || !heads) return VELTO_ERR_ARG;
  if (!ties_valid(tails, heads, n_ties, n)) return VELTO_ERR_RANGE;
  if (n_chains <= 0 || n_sweeps < 0) return VELTO_ERR_RANGE;
  const velto_status status = check_chain_arguments(p, x_cov, beta, n_chains, first_chain);
  if (status != VELTO_OK) return status;

  const GibbsModel model{y0,      x_cov,   beta,   n, p, directed != 0, density,
                         contagion, philox_key(seed), first_chain};
  const ListNetwork network = list_network(tails, heads, n_ties, n, directed != 0);
  return gibbs_chains(model, network, n_chains, n_sweeps, y_ends, stats, hook);
}

extern "C" velto_status velto_alaam_gibbs_sample_cpu(
    const uint8_t* adj, int n, int directed, const uint8_t* y0, const float* x_cov, int p,
    double density, double contagion, const float* beta, int n_chains, uint64_t seed, int burnin,
    int interval, int samples, uint8_t* y_ends, double* stats) {
  return velto_alaam_gibbs_sample_block_cpu(adj, n, directed, y0, x_cov, p, density, contagion,
                                            beta, n_chains, seed, burnin, interval, samples,
                                            y_ends, stats, 0, nullptr);
}

extern "C" velto_status velto_alaam_gibbs_sample_cpu_polled(
    const uint8_t* adj, int n, int directed, const uint8_t* y0, const float* x_cov, int p,
    double density, double contagion, const float* beta, int n_chains, uint64_t seed, int burnin,
    int interval, int samples, uint8_t* y_ends, double* stats, const velto_poll_hook* hook) {
  return velto_alaam_gibbs_sample_block_cpu(adj, n, directed, y0, x_cov, p, density, contagion,
                                            beta, n_chains, seed, burnin, interval, samples,
                                            y_ends, stats, 0, hook);
}

extern "C" velto_status velto_alaam_gibbs_sample_block_cpu(
    const uint8_t* adj, int n, int directed, const uint8_t* y0, const float* x_cov, int p,
    double density, double contagion, const float* beta, int n_chains, uint64_t seed, int burnin,
    int interval, int samples, uint8_t* y_ends, double* stats, int32_t first_chain,
    const velto_poll_hook* hook) {
  using namespace velto;
  if (!y0 || !y_ends || !stats || !adj) return VELTO_ERR_ARG;
  if (n < 1 || n > 65535 || n_chains <= 0) return VELTO_ERR_RANGE;
  if (!schedule_valid(burnin, interval, samples)) return VELTO_ERR_RANGE;
  const velto_status status = check_chain_arguments(p, x_cov, beta, n_chains, first_chain);
  if (status != VELTO_OK) return status;

  const GibbsModel model{y0,      x_cov,   beta,   n, p, directed != 0, density,
                         contagion, philox_key(seed), first_chain};
  return gibbs_sampled_chains(model, adj, n_chains, SampleSchedule{burnin, interval, samples},
                              y_ends, stats, hook);
}

extern "C" velto_status velto_alaam_gibbs_sample_edges_cpu(
    const int32_t* tails, const int32_t* heads, int64_t n_ties, int n, int directed,
    const uint8_t* y0, const float* x_cov, int p, double density, double contagion,
    const float* beta, int n_chains, uint64_t seed, int burnin, int interval, int samples,
    uint8_t* y_ends, double* stats, int32_t first_chain, const velto_poll_hook* hook) {
  using namespace velto;
  if (!y0 || !y_ends || !stats || !tails || !heads) return VELTO_ERR_ARG;
  if (!ties_valid(tails, heads, n_ties, n) || n_chains <= 0) return VELTO_ERR_RANGE;
  if (!schedule_valid(burnin, interval, samples)) return VELTO_ERR_RANGE;
  const velto_status status = check_chain_arguments(p, x_cov, beta, n_chains, first_chain);
  if (status != VELTO_OK) return status;

  const GibbsModel model{y0,      x_cov,   beta,   n, p, directed != 0, density,
                         contagion, philox_key(seed), first_chain};
  const ListNetwork network = list_network(tails, heads, n_ties, n, directed != 0);
  return gibbs_sampled_chains(model, network, n_chains, SampleSchedule{burnin, interval, samples},
                              y_ends, stats, hook);
}
