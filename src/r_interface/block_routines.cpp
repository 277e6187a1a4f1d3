// Glue of the block routines: argument conversion and the R error boundary,
// then the R-facing simulation with its first chain or run index.
#include "block_routines.hpp"

#include <cpp11/declarations.hpp>

#include "conversions.hpp"
#include "r_facing.hpp"

using velto_r::double_scalar;
using velto_r::int_scalar;

extern "C" {

SEXP _velto_velto_ergm_simulate_block_cpu_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed,
                                           SEXP theta, SEXP term_codes, SEXP term_params,
                                           SEXP node_cov, SEXP n_chains, SEXP seed, SEXP burnin,
                                           SEXP interval, SEXP n_samples, SEXP return_nets,
                                           SEXP first_chain) {
  BEGIN_CPP11
  return velto_ergm_simulate_cpu_(
      integers(adj), int_scalar(n), int_scalar(n_terms), int_scalar(directed), doubles(theta),
      integers(term_codes), doubles(term_params), doubles(node_cov), int_scalar(n_chains),
      double_scalar(seed), int_scalar(burnin), int_scalar(interval), int_scalar(n_samples),
      int_scalar(return_nets), int_scalar(first_chain));
  END_CPP11
}

SEXP _velto_velto_ergm_tsim_block_cpu_(SEXP adj, SEXP ref_net, SEXP n, SEXP n_terms,
                                       SEXP directed, SEXP theta, SEXP term_codes,
                                       SEXP term_params, SEXP node_cov, SEXP init_stats,
                                       SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                       SEXP n_samples, SEXP return_nets, SEXP first_chain) {
  BEGIN_CPP11
  return velto_ergm_tsim_cpu_(
      integers(adj), integers(ref_net), int_scalar(n), int_scalar(n_terms), int_scalar(directed),
      doubles(theta), integers(term_codes), doubles(term_params), doubles(node_cov),
      doubles(init_stats), int_scalar(n_chains), double_scalar(seed), int_scalar(burnin),
      int_scalar(interval), int_scalar(n_samples), int_scalar(return_nets),
      int_scalar(first_chain));
  END_CPP11
}

SEXP _velto_velto_ergm_sim_masked_block_cpu_(SEXP adj, SEXP mask, SEXP n, SEXP n_terms,
                                             SEXP directed, SEXP theta, SEXP term_codes,
                                             SEXP term_params, SEXP node_cov, SEXP n_chains,
                                             SEXP seed, SEXP burnin, SEXP interval,
                                             SEXP n_samples, SEXP return_nets, SEXP first_chain) {
  BEGIN_CPP11
  return velto_ergm_sim_masked_cpu_(
      integers(adj), integers(mask), int_scalar(n), int_scalar(n_terms), int_scalar(directed),
      doubles(theta), integers(term_codes), doubles(term_params), doubles(node_cov),
      int_scalar(n_chains), double_scalar(seed), int_scalar(burnin), int_scalar(interval),
      int_scalar(n_samples), int_scalar(return_nets), int_scalar(first_chain));
  END_CPP11
}

SEXP _velto_velto_alaam_gibbs_block_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0, SEXP x_cov,
                                         SEXP p, SEXP density, SEXP contagion, SEXP beta,
                                         SEXP n_chains, SEXP seed, SEXP n_sweeps,
                                         SEXP first_chain) {
  BEGIN_CPP11
  return velto_alaam_gibbs_cpu_(integers(adj), int_scalar(n), int_scalar(directed), integers(y0),
                                doubles(x_cov), int_scalar(p), double_scalar(density),
                                double_scalar(contagion), doubles(beta), int_scalar(n_chains),
                                double_scalar(seed), int_scalar(n_sweeps), int_scalar(first_chain));
  END_CPP11
}

SEXP _velto_velto_simulate_period_block_cpu_(
    SEXP n_actors, SEXP n_effects, SEXP n_runs, SEXP seed, SEXP network, SEXP rate, SEXP theta,
    SEXP effect_code, SEXP effect_kind, SEXP effect_on_behavior, SEXP effect_dyad_index,
    SEXP effect_cov, SEXP effect_table, SEXP stat_actor_values, SEXP effect_param,
    SEXP effect_param2, SEXP stat_skip, SEXP max_outdegree, SEXP conditional,
    SEXP target_distance, SEXP undirected, SEXP n_behavior_effects, SEXP behavior_rate,
    SEXP behavior_theta, SEXP behavior_code, SEXP behavior_start, SEXP behavior_distance_actors,
    SEXP behavior_min, SEXP behavior_max, SEXP behavior_center, SEXP behavior_range,
    SEXP behavior_sim_mean, SEXP return_final_nets, SEXP first_run) {
  BEGIN_CPP11
  return velto_simulate_period_cpu_(
      int_scalar(n_actors), int_scalar(n_effects), int_scalar(n_runs), double_scalar(seed),
      integers(network), double_scalar(rate), doubles(theta), integers(effect_code),
      integers(effect_kind), integers(effect_on_behavior), integers(effect_dyad_index),
      doubles(effect_cov), doubles(effect_table), doubles(stat_actor_values),
      doubles(effect_param), doubles(effect_param2), integers(stat_skip),
      int_scalar(max_outdegree), int_scalar(conditional), int_scalar(target_distance),
      int_scalar(undirected), int_scalar(n_behavior_effects), double_scalar(behavior_rate),
      doubles(behavior_theta), integers(behavior_code), integers(behavior_start),
      integers(behavior_distance_actors), int_scalar(behavior_min), int_scalar(behavior_max),
      double_scalar(behavior_center), double_scalar(behavior_range),
      double_scalar(behavior_sim_mean), int_scalar(return_final_nets), int_scalar(first_run));
  END_CPP11
}

SEXP _velto_velto_simulate_multi_block_cpu_(SEXP n_actors, SEXP n_effects, SEXP n_runs,
                                            SEXP n_networks, SEXP seed, SEXP networks, SEXP rates,
                                            SEXP theta, SEXP effect_code, SEXP effect_kind,
                                            SEXP effect_net, SEXP effect_other_net,
                                            SEXP effect_table, SEXP effect_param,
                                            SEXP effect_param2, SEXP effect_cov, SEXP permitted,
                                            SEXP undirected, SEXP first_run) {
  BEGIN_CPP11
  return velto_simulate_multi_cpu_(
      int_scalar(n_actors), int_scalar(n_effects), int_scalar(n_runs), int_scalar(n_networks),
      double_scalar(seed), integers(networks), doubles(rates), doubles(theta),
      integers(effect_code), integers(effect_kind), integers(effect_net),
      integers(effect_other_net), doubles(effect_table), doubles(effect_param),
      doubles(effect_param2), doubles(effect_cov), integers(permitted), integers(undirected),
      int_scalar(first_run));
  END_CPP11
}

}  // extern "C"
