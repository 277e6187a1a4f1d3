// The R-facing functions behind the registered routines, one per routine.
#ifndef VELTO_R_FACING_HPP
#define VELTO_R_FACING_HPP

#include <cpp11.hpp>

using cpp11::doubles;
using cpp11::integers;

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
                              int return_nets);
SEXP velto_ergm_tsim_cpu_(integers adj, integers ref_net, int n, int n_terms, int directed,
                          doubles theta, integers term_codes, doubles term_params,
                          doubles node_cov, doubles init_stats, int n_chains, double seed,
                          int burnin, int interval, int n_samples, int return_nets);
SEXP velto_ergm_sim_masked_cpu_(integers adj, integers mask, int n, int n_terms, int directed,
                                doubles theta, integers term_codes, doubles term_params,
                                doubles node_cov, int n_chains, double seed, int burnin,
                                int interval, int n_samples, int return_nets);

#endif
