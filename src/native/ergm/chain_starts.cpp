// The ERGM samplers with a start network per chain, so that a fitter can
// continue every chain from where it stopped. Each chain is the sampler's
// block of one chain at its own start; chains run in parallel, one per grab,
// and chain c draws the random stream of chain first_chain + c, so outputs
// depend on the chain's index and start alone.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "velto_model.h"
#include "velto_native.h"
#include "velto_sparse.h"

namespace velto {
namespace {

// A poll hook for one chain's inner call: it asks the outer region, whose
// own poll of the host runs only on the calling thread.
int ask_region(void* context, int64_t, int64_t) {
  return static_cast<WorkerRegion*>(context)->stop_requested() ? 1 : 0;
}

// Runs chain(c, hook) for c = 0 .. chains - 1 in parallel; the first status
// that is not VELTO_OK (lowest chain first) is returned.
template <typename Chain>
velto_status run_started_chains(int32_t chains, const velto_poll_hook* hook, Chain&& chain) {
  WorkerRegion region(hook, chains);
  std::optional<velto_status> failed;
  int32_t failed_chain = chains;
#pragma omp parallel num_threads(team_for(chains))
  {
    const velto_poll_hook inner{&ask_region, &region};
#pragma omp for schedule(dynamic, 1) nowait
    for (int32_t c = 0; c < chains; ++c) {
      if (region.stop_requested()) continue;
      region.guard([&] {
        const velto_status status = chain(c, &inner);
        if (status != VELTO_OK) {
#pragma omp critical(velto_started_chains)
          if (c < failed_chain) {
            failed_chain = c;
            failed = status;
          }
        }
        region.unit_done();
      });
    }
    region.wait_for_team();
  }
  const velto_status finished = region.finish();
  if (finished != VELTO_OK) return finished;
  return failed ? *failed : VELTO_OK;
}

size_t cells_of(int32_t n) { return static_cast<size_t>(n) * static_cast<size_t>(n); }

// The outputs of chain c alone: each array advanced to the chain's slot
// (`per_chain` statistics, `cells` network bytes); absent ones stay absent.
template <typename Output>
Output outputs_of_chain(const Output& out, int32_t c, size_t per_chain, size_t cells) {
  Output part = out;
  part.stats = out.stats ? out.stats + static_cast<size_t>(c) * per_chain : nullptr;
  part.accepted = out.accepted ? out.accepted + c : nullptr;
  part.n_ties = out.n_ties ? out.n_ties + c : nullptr;
  part.final_nets = out.final_nets ? out.final_nets + static_cast<size_t>(c) * cells : nullptr;
  return part;
}

// Chain c of `config` (a sampler record with n_chains, n_samples and
// adjacency) as a one-chain call of `sample_block` at its own start, with
// its outputs at its slot of `out` and the stream of chain first_chain + c.
template <typename Config, typename Output, typename SampleBlock>
velto_status run_from_starts(const Config& config, int32_t n, int32_t terms, const uint8_t* starts,
                             const Output& out, int32_t first_chain, const velto_poll_hook* hook,
                             SampleBlock sample_block) {
  if (config.n_chains <= 0) return VELTO_ERR_RANGE;
  if (!first_index_in_range(first_chain, config.n_chains)) return VELTO_ERR_RANGE;
  const size_t cells = cells_of(n);
  const size_t per_chain =
      static_cast<size_t>(config.n_samples > 0 ? config.n_samples : 0) * static_cast<size_t>(terms);
  return run_started_chains(config.n_chains, hook, [&](int32_t c, const velto_poll_hook* inner) {
    Config one = config;
    one.n_chains = 1;
    one.adjacency = starts + static_cast<size_t>(c) * cells;
    return sample_block(one, outputs_of_chain(out, c, per_chain, cells), first_chain + c, inner);
  });
}

// The outputs of edge-list chain c alone (`per_chain` statistics and
// `capacity` final ties per chain).
velto_sparse_output sparse_outputs_of_chain(const velto_sparse_output& out, int32_t c, size_t per_chain) {
  velto_sparse_output part = out;
  const size_t ties = static_cast<size_t>(c) * static_cast<size_t>(out.edge_capacity);
  part.stats = out.stats ? out.stats + static_cast<size_t>(c) * per_chain : nullptr;
  part.accepted = out.accepted ? out.accepted + c : nullptr;
  part.n_ties = out.n_ties ? out.n_ties + c : nullptr;
  part.final_tails = out.final_tails ? out.final_tails + ties : nullptr;
  part.final_heads = out.final_heads ? out.final_heads + ties : nullptr;
  return part;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_sparse_sample_starts(const velto_model* model, const velto_edge_list* starts,
                                                   const velto_sparse_mask* mask,
                                                   const velto_model_sampler* config,
                                                   const velto_sparse_output* out, int32_t first_chain,
                                                   const velto_poll_hook* hook) {
  using namespace velto;
  if (!model || !starts || !config || !out) return VELTO_ERR_ARG;
  if (config->n_chains <= 0 || model->n_terms <= 0 || out->edge_capacity < 0) return VELTO_ERR_RANGE;
  if (!first_index_in_range(first_chain, config->n_chains)) return VELTO_ERR_RANGE;
  for (int32_t c = 1; c < config->n_chains; ++c)
    if (starts[c].n_nodes != starts[0].n_nodes || (starts[c].directed != 0) != (starts[0].directed != 0))
      return VELTO_ERR_ARG;
  const size_t per_chain =
      static_cast<size_t>(config->n_samples > 0 ? config->n_samples : 0) * static_cast<size_t>(model->n_terms);
  return run_started_chains(config->n_chains, hook, [&](int32_t c, const velto_poll_hook* inner) {
    velto_model_sampler one = *config;
    one.n_chains = 1;
    const velto_sparse_output part = sparse_outputs_of_chain(*out, c, per_chain);
    return velto_sparse_sample_masked(model, &starts[c], mask, &one, &part, first_chain + c, inner);
  });
}

extern "C" velto_status velto_ergm_tnt_sample_starts_cpu(const velto_ergm_tnt_config* config,
                                                         const uint8_t* starts,
                                                         const velto_ergm_tnt_output* out,
                                                         int32_t first_chain,
                                                         const velto_poll_hook* hook) {
  using namespace velto;
  if (!config || !out || !starts) return VELTO_ERR_ARG;
  if (config->n_nodes <= 0 || config->n_terms <= 0 || config->init_stats) return VELTO_ERR_RANGE;
  return run_from_starts(*config, config->n_nodes, config->n_terms, starts, *out, first_chain, hook,
                         [](const velto_ergm_tnt_config& one, const velto_ergm_tnt_output& part,
                            int32_t chain, const velto_poll_hook* inner) {
                           return velto_ergm_tnt_sample_block_cpu(&one, &part, chain, inner);
                         });
}

extern "C" velto_status velto_model_sample_moves_starts(const velto_model* model,
                                                        const velto_model_sampler* config,
                                                        const velto_model_moves* moves, const uint8_t* starts,
                                                        const velto_model_output* out, int32_t first_chain,
                                                        const velto_poll_hook* hook) {
  using namespace velto;
  if (!model || !config || !moves || !out || !starts) return VELTO_ERR_ARG;
  if (model->n_nodes <= 0 || model->n_terms <= 0) return VELTO_ERR_RANGE;
  return run_from_starts(*config, model->n_nodes, model->n_terms, starts, *out, first_chain, hook,
                         [model, moves](const velto_model_sampler& one, const velto_model_output& part,
                                        int32_t chain, const velto_poll_hook* inner) {
                           return velto_model_sample_moves(model, &one, moves, &part, chain, inner);
                         });
}

extern "C" velto_status velto_model_sample_starts(const velto_model* model,
                                                  const velto_model_sampler* config,
                                                  const uint8_t* starts,
                                                  const velto_model_output* out,
                                                  int32_t first_chain,
                                                  const velto_poll_hook* hook) {
  using namespace velto;
  if (!model || !config || !out || !starts) return VELTO_ERR_ARG;
  if (model->n_nodes <= 0 || model->n_terms <= 0) return VELTO_ERR_RANGE;
  return run_from_starts(*config, model->n_nodes, model->n_terms, starts, *out, first_chain, hook,
                         [model](const velto_model_sampler& one, const velto_model_output& part,
                                 int32_t chain, const velto_poll_hook* inner) {
                           return velto_model_sample_block(model, &one, &part, chain, inner);
                         });
}
