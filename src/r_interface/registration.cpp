// Registration of the .Call routines and the glue that converts their
// arguments and turns C++ exceptions into R errors shown without a call.
#include <cstring>

#include <R_ext/Rdynload.h>
#include <cpp11/declarations.hpp>

#include "block_routines.hpp"
#include "conversions.hpp"
#include "r_facing.hpp"

namespace {

// Argument kinds of the routine table.
integers as_integers(SEXP x) { return integers(x); }
doubles as_doubles(SEXP x) { return doubles(x); }
int as_int(SEXP x) { return velto_r::int_scalar(x); }
double as_double(SEXP x) { return velto_r::double_scalar(x); }

}  // namespace

extern "C" {

SEXP _velto_velto_abi_version_() {
  BEGIN_CPP11
  return Rf_ScalarInteger(velto_abi_version_());
  END_CPP11
}

SEXP _velto_velto_alaam_gibbs_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0, SEXP x_cov, SEXP p,
                                   SEXP density, SEXP contagion, SEXP beta, SEXP n_chains,
                                   SEXP seed, SEXP n_sweeps) {
  BEGIN_CPP11
  return velto_alaam_gibbs_cpu_(as_integers(adj), as_int(n), as_int(directed), as_integers(y0),
                                as_doubles(x_cov), as_int(p), as_double(density),
                                as_double(contagion), as_doubles(beta), as_int(n_chains),
                                as_double(seed), as_int(n_sweeps));
  END_CPP11
}

SEXP _velto_velto_alaam_stats_(SEXP adj, SEXP y, SEXP n) {
  BEGIN_CPP11
  return velto_alaam_stats_(as_integers(adj), as_integers(y), as_int(n));
  END_CPP11
}

SEXP _velto_velto_behavior_stats_(SEXP behavior, SEXP n, SEXP n_vectors, SEXP n_stats,
                                  SEXP stat_codes, SEXP adjacency, SEXP present, SEXP center,
                                  SEXP range, SEXP sim_mean) {
  BEGIN_CPP11
  return velto_behavior_stats_(as_integers(behavior), as_int(n), as_int(n_vectors),
                               as_int(n_stats), as_integers(stat_codes), as_integers(adjacency),
                               as_integers(present), as_double(center), as_double(range),
                               as_double(sim_mean));
  END_CPP11
}

SEXP _velto_velto_cross_stats_(SEXP stack, SEXP other, SEXP n, SEXP n_stack, SEXP code,
                               SEXP param) {
  BEGIN_CPP11
  return velto_cross_stats_(as_integers(stack), as_integers(other), as_int(n), as_int(n_stack),
                            as_int(code), as_double(param));
  END_CPP11
}

SEXP _velto_velto_ergm_mple_(SEXP adj, SEXP n) {
  BEGIN_CPP11
  return velto_ergm_mple_(as_integers(adj), as_int(n));
  END_CPP11
}

SEXP _velto_velto_ergm_sim_masked_cpu_(SEXP adj, SEXP mask, SEXP n, SEXP n_terms, SEXP directed,
                                       SEXP theta, SEXP term_codes, SEXP term_params,
                                       SEXP node_cov, SEXP n_chains, SEXP seed, SEXP burnin,
                                       SEXP interval, SEXP n_samples, SEXP return_nets) {
  BEGIN_CPP11
  return velto_ergm_sim_masked_cpu_(
      as_integers(adj), as_integers(mask), as_int(n), as_int(n_terms), as_int(directed),
      as_doubles(theta), as_integers(term_codes), as_doubles(term_params), as_doubles(node_cov),
      as_int(n_chains), as_double(seed), as_int(burnin), as_int(interval), as_int(n_samples),
      as_int(return_nets));
  END_CPP11
}

SEXP _velto_velto_ergm_simulate_cpu_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed, SEXP theta,
                                     SEXP term_codes, SEXP term_params, SEXP node_cov,
                                     SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                     SEXP n_samples, SEXP return_nets) {
  BEGIN_CPP11
  return velto_ergm_simulate_cpu_(as_integers(adj), as_int(n), as_int(n_terms), as_int(directed),
                                  as_doubles(theta), as_integers(term_codes),
                                  as_doubles(term_params), as_doubles(node_cov), as_int(n_chains),
                                  as_double(seed), as_int(burnin), as_int(interval),
                                  as_int(n_samples), as_int(return_nets));
  END_CPP11
}

SEXP _velto_velto_ergm_stats_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed, SEXP term_codes,
                              SEXP term_params, SEXP node_cov) {
  BEGIN_CPP11
  return velto_ergm_stats_(as_integers(adj), as_int(n), as_int(n_terms), as_int(directed),
                           as_integers(term_codes), as_doubles(term_params), as_doubles(node_cov));
  END_CPP11
}

SEXP _velto_velto_ergm_tsim_cpu_(SEXP adj, SEXP ref_net, SEXP n, SEXP n_terms, SEXP directed,
                                 SEXP theta, SEXP term_codes, SEXP term_params, SEXP node_cov,
                                 SEXP init_stats, SEXP n_chains, SEXP seed, SEXP burnin,
                                 SEXP interval, SEXP n_samples, SEXP return_nets) {
  BEGIN_CPP11
  return velto_ergm_tsim_cpu_(
      as_integers(adj), as_integers(ref_net), as_int(n), as_int(n_terms), as_int(directed),
      as_doubles(theta), as_integers(term_codes), as_doubles(term_params), as_doubles(node_cov),
      as_doubles(init_stats), as_int(n_chains), as_double(seed), as_int(burnin), as_int(interval),
      as_int(n_samples), as_int(return_nets));
  END_CPP11
}

SEXP _velto_velto_gof_distribution_(SEXP nets, SEXP n, SEXP n_nets, SEXP kind, SEXP thresholds,
                                     SEXP n_thresholds) {
  BEGIN_CPP11
  return velto_gof_distribution_(as_integers(nets), as_int(n), as_int(n_nets), as_int(kind),
                                 as_integers(thresholds), as_int(n_thresholds));
  END_CPP11
}

SEXP _velto_velto_has_cuda_() {
  BEGIN_CPP11
  return Rf_ScalarInteger(velto_has_cuda_());
  END_CPP11
}

SEXP _velto_velto_network_stats_(SEXP adj, SEXP n_actors, SEXP n_effects, SEXP effect_code,
                                 SEXP effect_param, SEXP effect_param2, SEXP effect_cov,
                                 SEXP stat_skip, SEXP effect_on_behavior, SEXP stat_actor_values,
                                 SEXP stat_int_a, SEXP stat_int_b, SEXP effect_table,
                                 SEXP undirected) {
  BEGIN_CPP11
  return velto_network_stats_(as_integers(adj), as_int(n_actors), as_int(n_effects),
                              as_integers(effect_code), as_doubles(effect_param),
                              as_doubles(effect_param2), as_doubles(effect_cov),
                              as_integers(stat_skip), as_integers(effect_on_behavior),
                              as_doubles(stat_actor_values), as_integers(stat_int_a),
                              as_integers(stat_int_b), as_doubles(effect_table),
                              as_int(undirected));
  END_CPP11
}

SEXP _velto_velto_set_num_threads_(SEXP n) {
  BEGIN_CPP11
  return Rf_ScalarInteger(velto_set_num_threads_(as_int(n)));
  END_CPP11
}

SEXP _velto_velto_simulate_multi_cpu_(SEXP n_actors, SEXP n_effects, SEXP n_runs, SEXP n_networks,
                                      SEXP seed, SEXP networks, SEXP rates, SEXP theta,
                                      SEXP effect_code, SEXP effect_kind, SEXP effect_net,
                                      SEXP effect_other_net, SEXP effect_table, SEXP effect_param,
                                      SEXP effect_param2, SEXP effect_cov, SEXP permitted,
                                      SEXP undirected) {
  BEGIN_CPP11
  return velto_simulate_multi_cpu_(
      as_int(n_actors), as_int(n_effects), as_int(n_runs), as_int(n_networks), as_double(seed),
      as_integers(networks), as_doubles(rates), as_doubles(theta), as_integers(effect_code),
      as_integers(effect_kind), as_integers(effect_net), as_integers(effect_other_net),
      as_doubles(effect_table), as_doubles(effect_param), as_doubles(effect_param2),
      as_doubles(effect_cov), as_integers(permitted), as_integers(undirected));
  END_CPP11
}

SEXP _velto_velto_simulate_period_cpu_(
    SEXP n_actors, SEXP n_effects, SEXP n_runs, SEXP seed, SEXP network, SEXP rate, SEXP theta,
    SEXP effect_code, SEXP effect_kind, SEXP effect_on_behavior, SEXP effect_dyad_index,
    SEXP effect_cov, SEXP effect_table, SEXP stat_actor_values, SEXP effect_param,
    SEXP effect_param2, SEXP stat_skip, SEXP max_outdegree, SEXP conditional,
    SEXP target_distance, SEXP undirected, SEXP n_behavior_effects, SEXP behavior_rate,
    SEXP behavior_theta, SEXP behavior_code, SEXP behavior_start, SEXP behavior_distance_actors,
    SEXP behavior_min, SEXP behavior_max, SEXP behavior_center, SEXP behavior_range,
    SEXP behavior_sim_mean, SEXP return_final_nets) {
  BEGIN_CPP11
  return velto_simulate_period_cpu_(
      as_int(n_actors), as_int(n_effects), as_int(n_runs), as_double(seed), as_integers(network),
      as_double(rate), as_doubles(theta), as_integers(effect_code), as_integers(effect_kind),
      as_integers(effect_on_behavior), as_integers(effect_dyad_index), as_doubles(effect_cov),
      as_doubles(effect_table), as_doubles(stat_actor_values), as_doubles(effect_param),
      as_doubles(effect_param2), as_integers(stat_skip), as_int(max_outdegree),
      as_int(conditional), as_int(target_distance), as_int(undirected),
      as_int(n_behavior_effects), as_double(behavior_rate), as_doubles(behavior_theta),
      as_integers(behavior_code), as_integers(behavior_start),
      as_integers(behavior_distance_actors), as_int(behavior_min), as_int(behavior_max),
      as_double(behavior_center), as_double(behavior_range), as_double(behavior_sim_mean),
      as_int(return_final_nets));
  END_CPP11
}

SEXP _velto_velto_typed_stats_(SEXP stack, SEXP n, SEXP n_stack, SEXP mode, SEXP weights,
                               SEXP prev, SEXP form_mask, SEXP form_forced, SEXP diss_mask,
                               SEXP diss_forced, SEXP form_exclude, SEXP diss_exclude) {
  BEGIN_CPP11
  return velto_typed_stats_(as_integers(stack), as_int(n), as_int(n_stack), as_int(mode),
                            as_doubles(weights), as_integers(prev), as_integers(form_mask),
                            as_integers(form_forced), as_integers(diss_mask),
                            as_integers(diss_forced), as_integers(form_exclude),
                            as_integers(diss_exclude));
  END_CPP11
}

// Keep the order of this table: it is the documented routine order.
static const R_CallMethodDef call_routines[] = {
    {"_velto_velto_abi_version_", (DL_FUNC)&_velto_velto_abi_version_, 0},
    {"_velto_velto_alaam_gibbs_cpu_", (DL_FUNC)&_velto_velto_alaam_gibbs_cpu_, 12},
    {"_velto_velto_alaam_stats_", (DL_FUNC)&_velto_velto_alaam_stats_, 3},
    {"_velto_velto_behavior_stats_", (DL_FUNC)&_velto_velto_behavior_stats_, 10},
    {"_velto_velto_cross_stats_", (DL_FUNC)&_velto_velto_cross_stats_, 6},
    {"_velto_velto_ergm_mple_", (DL_FUNC)&_velto_velto_ergm_mple_, 2},
    {"_velto_velto_ergm_sim_masked_cpu_", (DL_FUNC)&_velto_velto_ergm_sim_masked_cpu_, 15},
    {"_velto_velto_ergm_simulate_cpu_", (DL_FUNC)&_velto_velto_ergm_simulate_cpu_, 14},
    {"_velto_velto_ergm_stats_", (DL_FUNC)&_velto_velto_ergm_stats_, 7},
    {"_velto_velto_ergm_tsim_cpu_", (DL_FUNC)&_velto_velto_ergm_tsim_cpu_, 16},
    {"_velto_velto_gof_distribution_", (DL_FUNC)&_velto_velto_gof_distribution_, 6},
    {"_velto_velto_has_cuda_", (DL_FUNC)&_velto_velto_has_cuda_, 0},
    {"_velto_velto_network_stats_", (DL_FUNC)&_velto_velto_network_stats_, 14},
    {"_velto_velto_set_num_threads_", (DL_FUNC)&_velto_velto_set_num_threads_, 1},
    {"_velto_velto_simulate_multi_cpu_", (DL_FUNC)&_velto_velto_simulate_multi_cpu_, 18},
    {"_velto_velto_simulate_period_cpu_", (DL_FUNC)&_velto_velto_simulate_period_cpu_, 33},
    {"_velto_velto_typed_stats_", (DL_FUNC)&_velto_velto_typed_stats_, 12},
    // Blocks of chains or runs from a given index, after the documented routines.
    {"_velto_velto_ergm_simulate_block_cpu_", (DL_FUNC)&_velto_velto_ergm_simulate_block_cpu_, 15},
    {"_velto_velto_ergm_tsim_block_cpu_", (DL_FUNC)&_velto_velto_ergm_tsim_block_cpu_, 17},
    {"_velto_velto_ergm_sim_masked_block_cpu_", (DL_FUNC)&_velto_velto_ergm_sim_masked_block_cpu_, 16},
    {"_velto_velto_alaam_gibbs_block_cpu_", (DL_FUNC)&_velto_velto_alaam_gibbs_block_cpu_, 13},
    {"_velto_velto_simulate_period_block_cpu_", (DL_FUNC)&_velto_velto_simulate_period_block_cpu_, 34},
    {"_velto_velto_simulate_multi_block_cpu_", (DL_FUNC)&_velto_velto_simulate_multi_block_cpu_, 19},
    {NULL, NULL, 0}};

void R_init_velto(DllInfo* dll) {
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}

}  // extern "C"
