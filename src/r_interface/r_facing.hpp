// The R-facing functions behind the registered routines, one per routine.
#ifndef VELTO_R_FACING_HPP
#define VELTO_R_FACING_HPP

#include <cpp11.hpp>

using cpp11::doubles;
using cpp11::integers;

namespace velto_r {
struct PeriodArgs;
}

// Identity and threads.
int velto_abi_version_();
int velto_has_cuda_();
int velto_set_num_threads_(int n);

// ERGM.
doubles velto_ergm_stats_(integers adj, int n, int n_terms, int directed, integers term_codes,
                          doubles term_params, doubles node_cov);
SEXP velto_ergm_simulate_cpu_(integers adj, int n, int n_terms, int directed, doubles theta,
                              integers term_codes, doubles term_params, doubles node_cov,
                              int n_chains, double seed, int burnin, int interval, int n_samples,
                              int return_nets, int first_chain = 0);
SEXP velto_ergm_simulate_starts_(integers adj, int n, int n_terms, int directed, doubles theta,
                                 integers term_codes, doubles term_params, doubles node_cov,
                                 integers starts, int n_chains, double seed, int burnin,
                                 int interval, int n_samples, int return_nets, int first_chain);
SEXP velto_ergm_tsim_cpu_(integers adj, integers ref_net, int n, int n_terms, int directed,
                          doubles theta, integers term_codes, doubles term_params,
                          doubles node_cov, doubles init_stats, int n_chains, double seed,
                          int burnin, int interval, int n_samples, int return_nets,
                          int first_chain = 0);
SEXP velto_ergm_sim_masked_cpu_(integers adj, integers mask, int n, int n_terms, int directed,
                                doubles theta, integers term_codes, doubles term_params,
                                doubles node_cov, int n_chains, double seed, int burnin,
                                int interval, int n_samples, int return_nets,
                                int first_chain = 0);

// ALAAM.
cpp11::list velto_alaam_gibbs_cpu_(integers adj, int n, int directed, integers y0, doubles x_cov,
                                   int p, double density, double contagion, doubles beta,
                                   int n_chains, double seed, int n_sweeps, int first_chain = 0);
cpp11::list velto_alaam_gibbs_sample_cpu_(integers adj, int n, int directed, integers y0,
                                          doubles x_cov, int p, double density, double contagion,
                                          doubles beta, int n_chains, double seed, int burnin,
                                          int interval, int samples, int first_chain = 0);
SEXP velto_alaam_network_(integers adj, int n);
cpp11::list velto_alaam_gibbs_sample_net_(SEXP network, int n, int directed, integers y0,
                                          doubles x_cov, int p, double density, double contagion,
                                          doubles beta, int n_chains, double seed, int burnin,
                                          int interval, int samples);
cpp11::list velto_alaam_stats_(integers adj, integers y, int n);

// Pseudo-likelihood, goodness-of-fit, behaviour, typed and cross-network
// statistics.
cpp11::list velto_ergm_mple_(integers adj, int n);
doubles velto_gof_distribution_(integers nets, int n, int n_nets, int kind, integers thresholds,
                                int n_thresholds);
doubles velto_triad_census_(integers nets, int n, int n_nets);
doubles velto_behavior_stats_(integers behavior, int n, int n_vectors, int n_stats,
                              integers stat_codes, integers adjacency, integers present,
                              double center, double range, double sim_mean);
doubles velto_behavior_stats_cov_(integers behavior, int n, int n_vectors, int n_stats,
                                  integers stat_codes, integers adjacency, integers present,
                                  double center, double range, double sim_mean, doubles stat_cov);
doubles velto_typed_stats_(integers stack, int n, int n_stack, int mode, doubles weights,
                           integers prev, integers form_mask, integers form_forced,
                           integers diss_mask, integers diss_forced, integers form_exclude,
                           integers diss_exclude);
doubles velto_cross_stats_(integers stack, integers other, int n, int n_stack, int code,
                           double param);

// Descriptive statistics.
doubles velto_network_stats_(integers adj, int n_actors, int n_effects, integers effect_code,
                             doubles effect_param, doubles effect_param2, doubles effect_cov,
                             integers stat_skip, integers effect_on_behavior,
                             doubles stat_actor_values, integers stat_int_a, integers stat_int_b,
                             doubles effect_table, int undirected);

// Actor-oriented models.
// The period simulation of every period routine (see saom_period.hpp):
// classic, with behaviour covariates, or a block of runs from args.first_run.
cpp11::writable::list velto_simulate_period_(const velto_r::PeriodArgs& args);
// saom_fit(): its periods prepared once (a list of period argument lists and
// the positions of their outputs among the parameters), then the runs of
// every period at the parameters `theta` as the fit's statistics, scores and
// times; gathering does the latter for engine results computed elsewhere.
SEXP velto_saom_fit_prepare_(cpp11::list periods, cpp11::list layout);
cpp11::writable::list velto_saom_fit_simulate_(SEXP fit, int runs, doubles keys, doubles theta);
cpp11::writable::list velto_saom_fit_gather_(SEXP fit, int runs, cpp11::list results);
// The catalogue of the actor-oriented effects, one list element per column.
cpp11::writable::list velto_saom_effect_catalogue_();
// The creation and endowment statistics of n_nets end networks against a
// start network (velto_saom_kind_stats), network after network.
// With `counted` (n*n 0/1 values; empty: every pair) only the flagged tie
// variables count (velto_saom_kind_stats_masked).
doubles velto_saom_kind_stats_(integers start, integers ends, int n, int n_nets, int n_effects,
                               integers effect_code, integers effect_kind, doubles effect_param,
                               doubles effect_param2, doubles effect_cov, doubles effect_table,
                               integers counted = integers());

// Multi-network simulation.
cpp11::writable::list velto_simulate_multi_cpu_(int n_actors, int n_effects, int n_runs,
                                                int n_networks, double seed, integers networks,
                                                doubles rates, doubles theta, integers effect_code,
                                                integers effect_kind, integers effect_net,
                                                integers effect_other_net, doubles effect_table,
                                                doubles effect_param, doubles effect_param2,
                                                doubles effect_cov, integers permitted,
                                                integers undirected, int first_run = 0);

// Multi-network simulation with each run's distances and effect statistics
// (velto_saom_multi_run_stats) beside (keep_networks) or in place of its final
// networks; the first n_active actors receive ministeps.
cpp11::writable::list velto_simulate_multi_stats_(int n_actors, int n_effects, int n_runs,
                                                  int n_networks, double seed, integers networks,
                                                  doubles rates, doubles theta,
                                                  integers effect_code, integers effect_kind,
                                                  integers effect_net, integers effect_other_net,
                                                  doubles effect_table, doubles effect_param,
                                                  doubles effect_param2, doubles effect_cov,
                                                  integers permitted, integers undirected,
                                                  int n_active, int keep_networks);

#endif
