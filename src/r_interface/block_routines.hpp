// Registered routines that run a block of the chains or runs of a simulation
// from a given stream index: each takes the arguments of the routine it is
// named after, with the block's chain or run count in place of the total,
// and then the index of the block's first chain or run. The period
// simulation's block routine is in saom_period.hpp.
#ifndef VELTO_R_BLOCK_ROUTINES_HPP
#define VELTO_R_BLOCK_ROUTINES_HPP

#include <cpp11/R.hpp>

extern "C" {

SEXP _velto_velto_ergm_simulate_block_cpu_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed,
                                           SEXP theta, SEXP term_codes, SEXP term_params,
                                           SEXP node_cov, SEXP n_chains, SEXP seed, SEXP burnin,
                                           SEXP interval, SEXP n_samples, SEXP return_nets,
                                           SEXP first_chain);
SEXP _velto_velto_ergm_tsim_block_cpu_(SEXP adj, SEXP ref_net, SEXP n, SEXP n_terms,
                                       SEXP directed, SEXP theta, SEXP term_codes,
                                       SEXP term_params, SEXP node_cov, SEXP init_stats,
                                       SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                       SEXP n_samples, SEXP return_nets, SEXP first_chain);
SEXP _velto_velto_ergm_sim_masked_block_cpu_(SEXP adj, SEXP mask, SEXP n, SEXP n_terms,
                                             SEXP directed, SEXP theta, SEXP term_codes,
                                             SEXP term_params, SEXP node_cov, SEXP n_chains,
                                             SEXP seed, SEXP burnin, SEXP interval,
                                             SEXP n_samples, SEXP return_nets, SEXP first_chain);
SEXP _velto_velto_alaam_gibbs_block_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0, SEXP x_cov,
                                         SEXP p, SEXP density, SEXP contagion, SEXP beta,
                                         SEXP n_chains, SEXP seed, SEXP n_sweeps,
                                         SEXP first_chain);
SEXP _velto_velto_alaam_gibbs_sample_block_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0,
                                                SEXP x_cov, SEXP p, SEXP density, SEXP contagion,
                                                SEXP beta, SEXP n_chains, SEXP seed, SEXP burnin,
                                                SEXP interval, SEXP samples, SEXP first_chain);
SEXP _velto_velto_simulate_multi_block_cpu_(SEXP n_actors, SEXP n_effects, SEXP n_runs,
                                            SEXP n_networks, SEXP seed, SEXP networks, SEXP rates,
                                            SEXP theta, SEXP effect_code, SEXP effect_kind,
                                            SEXP effect_net, SEXP effect_other_net,
                                            SEXP effect_table, SEXP effect_param,
                                            SEXP effect_param2, SEXP effect_cov, SEXP permitted,
                                            SEXP undirected, SEXP first_run);
}

#endif
