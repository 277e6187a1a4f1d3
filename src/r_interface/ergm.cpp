// R-facing functions of the ERGM family: term statistics and simulation.
#include <cstdint>
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "velto_native.h"

using namespace velto_r;

// Converts R vectors for the native ERGM code and offers a statistics call plus four simulation
// entry points. The entry points differ only in the SimulationExtras they fill and in the routine
// name used for errors; simulate_tnt does the rest for all of them. It checks lengths and memory,
// copies and narrows the inputs, fills a configuration record with pointers to those copies, and
// runs the sampler once. The copies therefore have to outlive the sampler call. Undirected start
// networks are made symmetric before they reach the sampler.
doubles velto_ergm_stats_(integers adj, int n, int n_terms, int directed, integers term_codes,
                          doubles term_params, doubles node_cov) {
  require_length("adj", adj.size(), element_count({n, n}), "n*n");
  require_length("term_codes", term_codes.size(), n_terms, "n_terms");
  require_length("term_params", term_params.size(), n_terms, "n_terms");
  const std::vector<uint8_t> bytes = adjacency_bytes(adj);
  const std::vector<float> params = narrowed_floats(term_params, n_terms);
  // A negative n gets past the n*n check, since element_count gives -1 and that checks nothing.
  // Here it turns into a huge size and the allocation throws.
  std::vector<float> covariate(static_cast<size_t>(n));
  // The covariate counts as present only when its length is exactly n. With n = 5, five values are
  // used, while any other length is treated as no covariate and the routine gets null, without an
  // error.
  const bool has_covariate = n > 0 && node_cov.size() == n;
  if (has_covariate) covariate = narrowed_floats(node_cov, n);
  const std::vector<int32_t> codes = int_values(term_codes);
  cpp11::writable::doubles out(static_cast<R_xlen_t>(n_terms));
  const int status = velto_ergm_stats(bytes.data(), n, n_terms, directed, array_data(codes),
                                      array_data(params), has_covariate ? covariate.data() : nullptr,
                                      REAL(out));
  // The status is checked before returning, so a failed run raises an error instead of handing
  // back a partly filled vector.
  stop_on_status("velto_ergm_stats", status);
  return out;
}

namespace {

// The sampler reads an undirected dyad from the lower triangle and writes
// both triangles when it toggles one; mirroring the lower triangle first
// makes the two agree everywhere, also in the statistics and the dyads that
// never change, whatever the caller passed above the diagonal.
void mirror_lower_triangle(std::vector<uint8_t>& bytes, int n) {
  // A buffer with fewer than n*n bytes is left as it is, because the loops below would run past
  // its end.
  if (n < 1 || bytes.size() < static_cast<size_t>(n) * n) return;
  const size_t m = static_cast<size_t>(n);
  // Cell (i, j) with i > j is copied to (j, i). For n = 3, byte 6 (row 2, column 0) goes to byte 2
  // (row 0, column 2). The diagonal is not touched.
  for (size_t i = 0; i < m; ++i)
    for (size_t j = 0; j < i; ++j) bytes[j * m + i] = bytes[i * m + j];
}

// mirror_lower_triangle for each of `chains` n*n networks laid end to end.
void mirror_each_start(std::vector<uint8_t>& starts, int n, int chains) {
  // The caller must supply at least chains * n * n bytes; simulate_tnt checks this length before
  // it converts the starts.
  const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
  for (int c = 0; c < chains; ++c) {
    // Chain c owns bytes c * cells up to, but not including, (c + 1) * cells: for n = 3, chain 1
    // has bytes 9 to 17. The block is copied out because mirror_lower_triangle works on a vector
    // that starts at cell 0, and is then written back.
    std::vector<uint8_t> one(starts.begin() + c * cells, starts.begin() + (c + 1) * cells);
    mirror_lower_triangle(one, n);
    std::copy(one.begin(), one.end(), starts.begin() + c * cells);
  }
}

// Inputs that differ between the simulation entry points.
struct SimulationExtras {
  // The pointers are borrowed from the entry point's own arguments, and null means the input was
  // not given. At most one of ref_net and mask may be set, because simulate_tnt converts both into
  // the same buffer.
  const integers* ref_net = nullptr;
  const integers* mask = nullptr;
  const doubles* init_stats = nullptr;
  const integers* starts = nullptr;  // n*n per chain: each chain's own start
};

// Shared body of the simulation entry points: converts the arguments, runs
// the sampler once and returns the statistics, or the list ("stats", "nets").
SEXP simulate_tnt(const char* routine, integers adj, int n, int n_terms, int directed,
                  doubles theta, integers term_codes, doubles term_params, doubles node_cov,
                  const SimulationExtras& extras, int n_chains, double seed, int burnin,
                  int interval, int n_samples, int return_nets, int first_chain) {
  const int64_t cells = element_count({n, n});
  require_length("adj", adj.size(), cells, "n*n");
  // Statistics of every sample, networks as bytes and then R integers.
  require_memory("the simulation's outputs",
                 bytes_of({n_chains, n_samples, n_terms}, 8) +
                     (return_nets ? bytes_of({n, n, n_chains}, 5) : 0),
                 "ask for fewer chains or samples");
  if (extras.ref_net) require_length("ref_net", extras.ref_net->size(), cells, "n*n");
  if (extras.mask) require_length("mask", extras.mask->size(), cells, "n*n");
  require_length("theta", theta.size(), n_terms, "n_terms");
  require_length("term_codes", term_codes.size(), n_terms, "n_terms");
  require_length("term_params", term_params.size(), n_terms, "n_terms");
  if (extras.init_stats) require_length("init_stats", extras.init_stats->size(), n_terms, "n_terms");
  if (extras.starts)
    require_length("starts", extras.starts->size(), element_count({n, n, n_chains}), "n*n per chain");

  std::vector<uint8_t> bytes = adjacency_bytes(adj);
  // Directed networks keep both triangles as given, since (i, j) and (j, i) are separate ties
  // there.
  if (directed == 0) mirror_lower_triangle(bytes, n);
  // Holds the reference network or the mask, whichever was given. The configuration fields set
  // further down decide in which role the sampler sees it.
  std::vector<uint8_t> second;
  if (extras.ref_net) second = adjacency_bytes(*extras.ref_net);
  if (extras.mask) second = adjacency_bytes(*extras.mask);
  const std::vector<float> theta_floats = narrowed_floats(theta, n_terms);
  const std::vector<float> params = narrowed_floats(term_params, n_terms);
  std::vector<float> covariate(static_cast<size_t>(n));
  const bool has_covariate = n > 0 && node_cov.size() == n;
  if (has_covariate) covariate = narrowed_floats(node_cov, n);
  const std::vector<int32_t> codes = int_values(term_codes);
  std::vector<double> init;
  if (extras.init_stats) init.assign(extras.init_stats->begin(), extras.init_stats->end());

  // The record starts zeroed and then only borrows pointers, so the vectors above must not be
  // resized or destroyed before the sampler returns.
  velto_ergm_tnt_config config{};
  config.version = velto_abi_version();
  config.n_nodes = n;
  // Rounds up to whole words: 32 nodes take 1 word per row and 33 nodes take 2.
  config.words_per_row = words_per_row_of(n);
  config.n_terms = n_terms;
  config.n_chains = n_chains;
  config.directed = directed;
  config.reserved = 0;
  config.adjacency = array_data(bytes);
  config.theta = array_data(theta_floats);
  config.term_codes = array_data(codes);
  config.term_params = array_data(params);
  config.node_cov = has_covariate ? covariate.data() : nullptr;
  // Whether the pointer is null depends on the argument being given, not on its length. array_data
  // keeps an empty but given vector from looking like an absent one.
  config.init_stats = extras.init_stats ? array_data(init) : nullptr;
  config.seed = seed_from_double(seed);
  config.burnin = burnin;
  config.interval = interval;
  config.n_samples = n_samples;
  config.ref_net = extras.ref_net ? array_data(second) : nullptr;
  config.mask = extras.mask ? array_data(second) : nullptr;

  // The sampler writes straight into this R vector through REAL, so the statistics need no second
  // copy. A negative count makes element_count return -1, and the allocation reports the error.
  cpp11::writable::doubles stats(static_cast<R_xlen_t>(element_count({n_chains, n_samples, n_terms})));
  std::vector<uint8_t> nets;
  // A cell takes one byte here and four more as an R integer in the result, hence the 5 bytes per
  // cell in the memory check. With n = 100 and 10 chains that is 500,000 bytes.
  if (return_nets) nets.resize(static_cast<size_t>(element_count({n, n, n_chains})));
  velto_ergm_tnt_output output{};
  output.version = velto_abi_version();
  output.stats = REAL(stats);
  output.final_nets = return_nets ? nets.data() : nullptr;
  // With starts, each chain begins at its own network. They get the same mirroring as adj, because
  // the sampler reads undirected dyads from the lower triangle in either case.
  if (extras.starts) {
    std::vector<uint8_t> starts = adjacency_bytes(*extras.starts);
    if (directed == 0) mirror_each_start(starts, n, n_chains);
    check_sampler_status(routine, velto_ergm_tnt_sample_starts_cpu(&config, starts.data(), &output,
                                                                   first_chain, r_poll_hook()));
  } else {
    check_sampler_status(routine, velto_ergm_tnt_sample_block_cpu(&config, &output, first_chain,
                                                                  r_poll_hook()));
  }
  // The shape of the result depends on return_nets: a plain numeric vector without networks, a
  // named list with them.
  if (!return_nets) return stats;

  using namespace cpp11::literals;
  return cpp11::writable::list({"stats"_nm = stats, "nets"_nm = r_integers_from(nets)});
}

}  // namespace

SEXP velto_ergm_simulate_cpu_(integers adj, int n, int n_terms, int directed, doubles theta,
                              integers term_codes, doubles term_params, doubles node_cov,
                              int n_chains, double seed, int burnin, int interval, int n_samples,
                              int return_nets, int first_chain) {
  // Empty extras leave the reference network, mask, initial statistics and starts all null. The
  // routine name serves only to label errors.
  return simulate_tnt("velto_ergm_tnt_sample_cpu", adj, n, n_terms, directed, theta, term_codes,
                      term_params, node_cov, SimulationExtras{}, n_chains, seed, burnin, interval,
                      n_samples, return_nets, first_chain);
}

SEXP velto_ergm_tsim_cpu_(integers adj, integers ref_net, int n, int n_terms, int directed,
                          doubles theta, integers term_codes, doubles term_params,
                          doubles node_cov, doubles init_stats, int n_chains, double seed,
                          int burnin, int interval, int n_samples, int return_nets,
                          int first_chain) {
  SimulationExtras extras;
  // Taking addresses of the by-value arguments works because simulate_tnt finishes with them
  // before this function returns.
  extras.ref_net = &ref_net;
  extras.init_stats = &init_stats;
  return simulate_tnt("velto_ergm_tnt_sample_cpu", adj, n, n_terms, directed, theta, term_codes,
                      term_params, node_cov, extras, n_chains, seed, burnin, interval, n_samples,
                      return_nets, first_chain);
}

SEXP velto_ergm_sim_masked_cpu_(integers adj, integers mask, int n, int n_terms, int directed,
                                doubles theta, integers term_codes, doubles term_params,
                                doubles node_cov, int n_chains, double seed, int burnin,
                                int interval, int n_samples, int return_nets, int first_chain) {
  SimulationExtras extras;
  // The mask travels in the shared second buffer, and the routine label gains "(masked)" so that
  // an error shows which entry point was used.
  extras.mask = &mask;
  return simulate_tnt("velto_ergm_tnt_sample_cpu (masked)", adj, n, n_terms, directed, theta,
                      term_codes, term_params, node_cov, extras, n_chains, seed, burnin, interval,
                      n_samples, return_nets, first_chain);
}

// The fixed-code sampler with a start network per chain (`starts`: n*n
// cells per chain, chain after chain), for fitters that continue chains.
SEXP velto_ergm_simulate_starts_(integers adj, int n, int n_terms, int directed, doubles theta,
                                 integers term_codes, doubles term_params, doubles node_cov,
                                 integers starts, int n_chains, double seed, int burnin,
                                 int interval, int n_samples, int return_nets, int first_chain) {
  SimulationExtras extras;
  // adj is still required, checked and put in the configuration, although each chain begins at its
  // own block of starts.
  extras.starts = &starts;
  return simulate_tnt("velto_ergm_tnt_sample_starts_cpu", adj, n, n_terms, directed, theta,
                      term_codes, term_params, node_cov, extras, n_chains, seed, burnin, interval,
                      n_samples, return_nets, first_chain);
}
