// Glue of the block routines: argument conversion and the R error boundary,
// then the R-facing simulation with its first chain or run index.
#include "block_routines.hpp"

#include "r_facing.hpp"
#include "routine_guard.hpp"

using namespace velto_routine_args;

extern "C" {

// Converts the R arguments of each block routine one by one and hands them to the simulation
// routine of the same name without "block", returning its R object unchanged. No state is kept
// between calls. The last argument is what sets a block apart: it gives the index of the first
// chain or run, while the count covers the block alone. With n_chains of 40 and first_chain of 60,
// the block covers indices 60 to 99. Arguments are matched by position, so their order must follow
// that of the called function.
SEXP _velto_velto_ergm_simulate_block_cpu_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed,
                                           SEXP theta, SEXP term_codes, SEXP term_params,
                                           SEXP node_cov, SEXP n_chains, SEXP seed, SEXP burnin,
                                           SEXP interval, SEXP n_samples, SEXP return_nets,
                                           SEXP first_chain) {
  // The conversions belong inside the guarded region together with the call, since a conversion
  // can throw and a C++ exception must not travel into R's C code.
  VELTO_BEGIN
  return velto_ergm_simulate_cpu_(
      int_vector(adj), as_int(n), as_int(n_terms), as_int(directed), double_vector(theta),
      int_vector(term_codes), double_vector(term_params), double_vector(node_cov), as_int(n_chains),
      as_double(seed), as_int(burnin), as_int(interval), as_int(n_samples),
      as_int(return_nets), as_int(first_chain));
  VELTO_END
}

// Adds ref_net and init_stats to the arguments of the plain simulation. adj and ref_net are both
// integer vectors, so swapping them would still compile.
SEXP _velto_velto_ergm_tsim_block_cpu_(SEXP adj, SEXP ref_net, SEXP n, SEXP n_terms,
                                       SEXP directed, SEXP theta, SEXP term_codes,
                                       SEXP term_params, SEXP node_cov, SEXP init_stats,
                                       SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                       SEXP n_samples, SEXP return_nets, SEXP first_chain) {
  // C++ does not fix the order in which function arguments are evaluated, so with several bad
  // arguments it is open which one is reported. No conversion may depend on another one having
  // run.
  VELTO_BEGIN
  return velto_ergm_tsim_cpu_(
      int_vector(adj), int_vector(ref_net), as_int(n), as_int(n_terms), as_int(directed),
      double_vector(theta), int_vector(term_codes), double_vector(term_params), double_vector(node_cov),
      double_vector(init_stats), as_int(n_chains), as_double(seed), as_int(burnin),
      as_int(interval), as_int(n_samples), as_int(return_nets),
      as_int(first_chain));
  VELTO_END
}

// Takes the plain simulation's arguments with mask as the second one. Like adj, it is converted to
// an integer vector, so the compiler cannot notice if the two change places.
SEXP _velto_velto_ergm_sim_masked_block_cpu_(SEXP adj, SEXP mask, SEXP n, SEXP n_terms,
                                             SEXP directed, SEXP theta, SEXP term_codes,
                                             SEXP term_params, SEXP node_cov, SEXP n_chains,
                                             SEXP seed, SEXP burnin, SEXP interval,
                                             SEXP n_samples, SEXP return_nets, SEXP first_chain) {
  VELTO_BEGIN
  return velto_ergm_sim_masked_cpu_(
      int_vector(adj), int_vector(mask), as_int(n), as_int(n_terms), as_int(directed),
      double_vector(theta), int_vector(term_codes), double_vector(term_params), double_vector(node_cov),
      as_int(n_chains), as_double(seed), as_int(burnin), as_int(interval),
      as_int(n_samples), as_int(return_nets), as_int(first_chain));
  VELTO_END
}

// The run length is the single count n_sweeps. The sampling routine below takes burnin, interval
// and samples in its place, and the other arguments agree in order.
SEXP _velto_velto_alaam_gibbs_block_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0, SEXP x_cov,
                                         SEXP p, SEXP density, SEXP contagion, SEXP beta,
                                         SEXP n_chains, SEXP seed, SEXP n_sweeps,
                                         SEXP first_chain) {
  // density and contagion are single numbers, while beta is a vector that goes with p and x_cov.
  // The two scalars stand side by side with the same type, so their order needs care.
  VELTO_BEGIN
  return velto_alaam_gibbs_cpu_(int_vector(adj), as_int(n), as_int(directed), int_vector(y0),
                                double_vector(x_cov), as_int(p), as_double(density),
                                as_double(contagion), double_vector(beta), as_int(n_chains),
                                as_double(seed), as_int(n_sweeps), as_int(first_chain));
  VELTO_END
}

// burnin, interval, samples and first_chain end the call as four integers in a row, where a mix-up
// would change the run without any compile error.
SEXP _velto_velto_alaam_gibbs_sample_block_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0,
                                                SEXP x_cov, SEXP p, SEXP density, SEXP contagion,
                                                SEXP beta, SEXP n_chains, SEXP seed, SEXP burnin,
                                                SEXP interval, SEXP samples, SEXP first_chain) {
  VELTO_BEGIN
  return velto_alaam_gibbs_sample_cpu_(
      int_vector(adj), as_int(n), as_int(directed), int_vector(y0), double_vector(x_cov), as_int(p),
      as_double(density), as_double(contagion), double_vector(beta), as_int(n_chains),
      as_double(seed), as_int(burnin), as_int(interval), as_int(samples), as_int(first_chain));
  VELTO_END
}

// Counts runs instead of chains: n_runs is the size of this block and first_run the index at which
// it starts.
SEXP _velto_velto_simulate_multi_block_cpu_(SEXP n_actors, SEXP n_effects, SEXP n_runs,
                                            SEXP n_networks, SEXP seed, SEXP networks, SEXP rates,
                                            SEXP theta, SEXP effect_code, SEXP effect_kind,
                                            SEXP effect_net, SEXP effect_other_net,
                                            SEXP effect_table, SEXP effect_param,
                                            SEXP effect_param2, SEXP effect_cov, SEXP permitted,
                                            SEXP undirected, SEXP first_run) {
  // Runs of equal types are longest here: effect_code to effect_other_net are four integer
  // vectors, and effect_table to effect_cov four double vectors. A new argument has to be put in
  // the same place here, in the header and in the called function. The seed is read as a double,
  // as in the other blocks, while the counts are read as integers.
  VELTO_BEGIN
  return velto_simulate_multi_cpu_(
      as_int(n_actors), as_int(n_effects), as_int(n_runs), as_int(n_networks),
      as_double(seed), int_vector(networks), double_vector(rates), double_vector(theta),
      int_vector(effect_code), int_vector(effect_kind), int_vector(effect_net),
      int_vector(effect_other_net), double_vector(effect_table), double_vector(effect_param),
      double_vector(effect_param2), double_vector(effect_cov), int_vector(permitted), int_vector(undirected),
      as_int(first_run));
  VELTO_END
}

}  // extern "C"
