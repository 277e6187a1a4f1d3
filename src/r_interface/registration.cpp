// Registration of the .Call routines and the glue that converts their
// arguments and turns C++ exceptions into R errors shown without a call.
#include <cstring>

#include <R_ext/Rdynload.h>
#include <cpp11/declarations.hpp>

#include "block_routines.hpp"
#include "conversions.hpp"
#include "r_facing.hpp"
#include "routine_guard.hpp"
#include "saom_period.hpp"

using namespace velto_routine_args;

extern "C" {

// Makes C++ simulation and statistics routines callable from R through .Call. A wrapper defined
// here takes its arguments as SEXP, converts them to vectors, ints or doubles between VELTO_BEGIN
// and VELTO_END, and passes them to a C++ function that usually has the same name without the
// leading _velto_. Other routines are only declared here and go into the table as they are, while
// the period simulators get their entry points from the ArrayRoutine template. When R loads the
// library, R_init_velto registers the table, and R can then reach the routines only through it. A
// changed argument list therefore has to change in the wrapper, the C++ function, the table count
// and the R call together.
SEXP _velto_velto_abi_version_() {
  // Conversions and the call itself have to stay between the two macros: R's .Call code is C, and
  // a C++ exception must not travel out through it.
  VELTO_BEGIN
  return Rf_ScalarInteger(velto_abi_version_());
  // On success the return above has already left the function, so what stands here matters only
  // when the body was left by an exception.
  VELTO_END
}

// All parameters are SEXP, so the compiler cannot notice two that are swapped, such as density and
// contagion; only the position in the R call decides. The twelve parameters here match the 12 in
// the table.
SEXP _velto_velto_alaam_gibbs_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0, SEXP x_cov, SEXP p,
                                   SEXP density, SEXP contagion, SEXP beta, SEXP n_chains,
                                   SEXP seed, SEXP n_sweeps) {
  // C++ does not fix the order in which the arguments of one call are evaluated, so with two bad
  // arguments it is open which conversion fails first. The seed goes through as_double while the
  // counts go through as_int: a double holds whole numbers exactly up to 2^53, an R integer only
  // up to 2^31 - 1.
  VELTO_BEGIN
  return velto_alaam_gibbs_cpu_(int_vector(adj), as_int(n), as_int(directed), int_vector(y0),
                                double_vector(x_cov), as_int(p), as_double(density),
                                as_double(contagion), double_vector(beta), as_int(n_chains),
                                as_double(seed), as_int(n_sweeps));
  VELTO_END
}

// Has the parameters of the plain Gibbs wrapper up to seed, then burnin, interval and samples in
// place of n_sweeps: 12 - 1 + 3 gives the 14 in the table.
SEXP _velto_velto_alaam_gibbs_sample_cpu_(SEXP adj, SEXP n, SEXP directed, SEXP y0, SEXP x_cov,
                                          SEXP p, SEXP density, SEXP contagion, SEXP beta,
                                          SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                          SEXP samples) {
  // Temporaries made by the conversions live until the end of the return expression. The C++
  // function can read them during the whole call, but a reference kept beyond it would dangle.
  VELTO_BEGIN
  return velto_alaam_gibbs_sample_cpu_(int_vector(adj), as_int(n), as_int(directed),
                                       int_vector(y0), double_vector(x_cov), as_int(p),
                                       as_double(density), as_double(contagion), double_vector(beta),
                                       as_int(n_chains), as_double(seed), as_int(burnin),
                                       as_int(interval), as_int(samples));
  VELTO_END
}

// Here n comes last, after y, whereas the ALAAM samplers take n directly after adj.
SEXP _velto_velto_alaam_stats_(SEXP adj, SEXP y, SEXP n) {
  VELTO_BEGIN
  return velto_alaam_stats_(int_vector(adj), int_vector(y), as_int(n));
  VELTO_END
}

// The codes come as a vector with their number in n_stats, while center, range and sim_mean are
// single doubles that hold for the whole call.
SEXP _velto_velto_behavior_stats_(SEXP behavior, SEXP n, SEXP n_vectors, SEXP n_stats,
                                  SEXP stat_codes, SEXP adjacency, SEXP present, SEXP center,
                                  SEXP range, SEXP sim_mean) {
  VELTO_BEGIN
  return velto_behavior_stats_(int_vector(behavior), as_int(n), as_int(n_vectors),
                               as_int(n_stats), int_vector(stat_codes), int_vector(adjacency),
                               int_vector(present), as_double(center), as_double(range),
                               as_double(sim_mean));
  VELTO_END
}

// code and param are single values, unlike the stat_codes vector of the behavior statistics, so
// one call handles one code and several codes take several calls.
SEXP _velto_velto_cross_stats_(SEXP stack, SEXP other, SEXP n, SEXP n_stack, SEXP code,
                               SEXP param) {
  VELTO_BEGIN
  return velto_cross_stats_(int_vector(stack), int_vector(other), as_int(n), as_int(n_stack),
                            as_int(code), as_double(param));
  VELTO_END
}

// Takes no term codes and no directed flag, so a caller cannot choose a model through this
// routine; the adjacency and its size are the whole input.
SEXP _velto_velto_ergm_mple_(SEXP adj, SEXP n) {
  VELTO_BEGIN
  return velto_ergm_mple_(int_vector(adj), as_int(n));
  VELTO_END
}

// Same order as the unmasked simulator, with mask inserted as the second argument. Everything
// after it moves one place, so n is third here and the count is 14 + 1 = 15.
SEXP _velto_velto_ergm_sim_masked_cpu_(SEXP adj, SEXP mask, SEXP n, SEXP n_terms, SEXP directed,
                                       SEXP theta, SEXP term_codes, SEXP term_params,
                                       SEXP node_cov, SEXP n_chains, SEXP seed, SEXP burnin,
                                       SEXP interval, SEXP n_samples, SEXP return_nets) {
  VELTO_BEGIN
  return velto_ergm_sim_masked_cpu_(
      int_vector(adj), int_vector(mask), as_int(n), as_int(n_terms), as_int(directed),
      double_vector(theta), int_vector(term_codes), double_vector(term_params), double_vector(node_cov),
      as_int(n_chains), as_double(seed), as_int(burnin), as_int(interval), as_int(n_samples),
      as_int(return_nets));
  VELTO_END
}

// The masked, temporal and per-chain-start variants repeat this argument order and insert or
// append their own extras. A new argument in the shared part has to be placed alike in each of
// them, or R code that builds the lists in parallel will shift values into wrong positions.
SEXP _velto_velto_ergm_simulate_cpu_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed, SEXP theta,
                                     SEXP term_codes, SEXP term_params, SEXP node_cov,
                                     SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                     SEXP n_samples, SEXP return_nets) {
  VELTO_BEGIN
  return velto_ergm_simulate_cpu_(int_vector(adj), as_int(n), as_int(n_terms), as_int(directed),
                                  double_vector(theta), int_vector(term_codes),
                                  double_vector(term_params), double_vector(node_cov), as_int(n_chains),
                                  as_double(seed), as_int(burnin), as_int(interval),
                                  as_int(n_samples), as_int(return_nets));
  VELTO_END
}

// Follows the simulator's order but has no theta, since no sampling is requested. That makes
// term_codes the fifth argument here and the sixth in the simulator, so a positional argument list
// cannot be reused between the two.
SEXP _velto_velto_ergm_stats_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed, SEXP term_codes,
                              SEXP term_params, SEXP node_cov) {
  VELTO_BEGIN
  return velto_ergm_stats_(int_vector(adj), as_int(n), as_int(n_terms), as_int(directed),
                           int_vector(term_codes), double_vector(term_params), double_vector(node_cov));
  VELTO_END
}

// Adds two arguments to the simulator's list: ref_net in second place and init_stats in tenth,
// directly after node_cov. That gives 14 + 2 = 16, the count in the table.
SEXP _velto_velto_ergm_tsim_cpu_(SEXP adj, SEXP ref_net, SEXP n, SEXP n_terms, SEXP directed,
                                 SEXP theta, SEXP term_codes, SEXP term_params, SEXP node_cov,
                                 SEXP init_stats, SEXP n_chains, SEXP seed, SEXP burnin,
                                 SEXP interval, SEXP n_samples, SEXP return_nets) {
  VELTO_BEGIN
  return velto_ergm_tsim_cpu_(
      int_vector(adj), int_vector(ref_net), as_int(n), as_int(n_terms), as_int(directed),
      double_vector(theta), int_vector(term_codes), double_vector(term_params), double_vector(node_cov),
      double_vector(init_stats), as_int(n_chains), as_double(seed), as_int(burnin), as_int(interval),
      as_int(n_samples), as_int(return_nets));
  VELTO_END
}

// kind is one integer, so a call yields the distribution for one kind. The thresholds are
// converted as integers, which leaves no room for fractional cut points.
SEXP _velto_velto_gof_distribution_(SEXP nets, SEXP n, SEXP n_nets, SEXP kind, SEXP thresholds,
                                     SEXP n_thresholds) {
  VELTO_BEGIN
  return velto_gof_distribution_(int_vector(nets), as_int(n), as_int(n_nets), as_int(kind),
                                 int_vector(thresholds), as_int(n_thresholds));
  VELTO_END
}

// Begins with the same three arguments as the goodness-of-fit routine, so the same nets vector
// with its n and n_nets can be passed to both.
SEXP _velto_velto_triad_census_(SEXP nets, SEXP n, SEXP n_nets) {
  VELTO_BEGIN
  return velto_triad_census_(int_vector(nets), as_int(n), as_int(n_nets));
  VELTO_END
}

// The answer reaches R as an integer, not a logical. It works in if (), but isTRUE() gives FALSE
// even for 1L, so R code should compare it or convert it with as.logical().
SEXP _velto_velto_has_cuda_() {
  VELTO_BEGIN
  return Rf_ScalarInteger(velto_has_cuda_());
  VELTO_END
}

// undirected is a single integer here because the call deals with one network. In the
// multi-network simulators the argument of the same name is an integer vector, so the two cannot
// share a converter.
SEXP _velto_velto_network_stats_(SEXP adj, SEXP n_actors, SEXP n_effects, SEXP effect_code,
                                 SEXP effect_param, SEXP effect_param2, SEXP effect_cov,
                                 SEXP stat_skip, SEXP effect_on_behavior, SEXP stat_actor_values,
                                 SEXP stat_int_a, SEXP stat_int_b, SEXP effect_table,
                                 SEXP undirected) {
  VELTO_BEGIN
  return velto_network_stats_(int_vector(adj), as_int(n_actors), as_int(n_effects),
                              int_vector(effect_code), double_vector(effect_param),
                              double_vector(effect_param2), double_vector(effect_cov),
                              int_vector(stat_skip), int_vector(effect_on_behavior),
                              double_vector(stat_actor_values), int_vector(stat_int_a),
                              int_vector(stat_int_b), double_vector(effect_table),
                              as_int(undirected));
  VELTO_END
}

// What goes back is the value returned by the C++ function, wrapped as an R integer of length one,
// and not simply the argument n.
SEXP _velto_velto_set_num_threads_(SEXP n) {
  VELTO_BEGIN
  return Rf_ScalarInteger(velto_set_num_threads_(as_int(n)));
  VELTO_END
}

// The four sizes and the seed come first and the vectors follow, unlike the ERGM wrappers, where
// the network leads and the seed stands among the sampler settings. undirected is converted as a
// vector.
SEXP _velto_velto_simulate_multi_cpu_(SEXP n_actors, SEXP n_effects, SEXP n_runs, SEXP n_networks,
                                      SEXP seed, SEXP networks, SEXP rates, SEXP theta,
                                      SEXP effect_code, SEXP effect_kind, SEXP effect_net,
                                      SEXP effect_other_net, SEXP effect_table, SEXP effect_param,
                                      SEXP effect_param2, SEXP effect_cov, SEXP permitted,
                                      SEXP undirected) {
  VELTO_BEGIN
  return velto_simulate_multi_cpu_(
      as_int(n_actors), as_int(n_effects), as_int(n_runs), as_int(n_networks), as_double(seed),
      int_vector(networks), double_vector(rates), double_vector(theta), int_vector(effect_code),
      int_vector(effect_kind), int_vector(effect_net), int_vector(effect_other_net),
      double_vector(effect_table), double_vector(effect_param), double_vector(effect_param2),
      double_vector(effect_cov), int_vector(permitted), int_vector(undirected));
  VELTO_END
}

// The first eighteen arguments are those of the simulator above in the same order, with n_active
// and keep_networks appended, which gives 20. R code can build one common list and add the last
// two for this routine.
SEXP _velto_velto_simulate_multi_stats_(SEXP n_actors, SEXP n_effects, SEXP n_runs, SEXP n_networks,
                                        SEXP seed, SEXP networks, SEXP rates, SEXP theta,
                                        SEXP effect_code, SEXP effect_kind, SEXP effect_net,
                                        SEXP effect_other_net, SEXP effect_table, SEXP effect_param,
                                        SEXP effect_param2, SEXP effect_cov, SEXP permitted,
                                        SEXP undirected, SEXP n_active, SEXP keep_networks) {
  VELTO_BEGIN
  return velto_simulate_multi_stats_(
      as_int(n_actors), as_int(n_effects), as_int(n_runs), as_int(n_networks), as_double(seed),
      int_vector(networks), double_vector(rates), double_vector(theta), int_vector(effect_code),
      int_vector(effect_kind), int_vector(effect_net), int_vector(effect_other_net),
      double_vector(effect_table), double_vector(effect_param), double_vector(effect_param2),
      double_vector(effect_cov), int_vector(permitted), int_vector(undirected), as_int(n_active),
      as_int(keep_networks));
  VELTO_END
}



// The C++ function already returns an R object, so no Rf_ScalarInteger is needed. The guard stays
// although there is nothing to convert, because building the result can fail too.
SEXP _velto_velto_saom_effect_catalogue_() {
  VELTO_BEGIN
  return velto_saom_effect_catalogue_();
  VELTO_END
}

// The ten arguments of the behavior statistics, followed by stat_cov as the eleventh. It needs its
// own name because a registered routine has one fixed argument count; adding the argument to the
// older routine would make its ten-argument calls fail.
SEXP _velto_velto_behavior_stats_cov_(SEXP behavior, SEXP n, SEXP n_vectors, SEXP n_stats,
                                      SEXP stat_codes, SEXP adjacency, SEXP present, SEXP center,
                                      SEXP range, SEXP sim_mean, SEXP stat_cov) {
  VELTO_BEGIN
  return velto_behavior_stats_cov_(int_vector(behavior), as_int(n), as_int(n_vectors),
                                   as_int(n_stats), int_vector(stat_codes), int_vector(adjacency),
                                   int_vector(present), as_double(center), as_double(range),
                                   as_double(sim_mean), double_vector(stat_cov));
  VELTO_END
}

// weights is the only double vector; stack, prev and the masks are integer vectors. The two
// exclude arguments stand together at the end instead of beside their own mask and forced pair.
// Since the last six share one type, a swap between the form and diss sides would compile and run,
// so check the order against the C++ function.
SEXP _velto_velto_typed_stats_(SEXP stack, SEXP n, SEXP n_stack, SEXP mode, SEXP weights,
                               SEXP prev, SEXP form_mask, SEXP form_forced, SEXP diss_mask,
                               SEXP diss_forced, SEXP form_exclude, SEXP diss_exclude) {
  VELTO_BEGIN
  return velto_typed_stats_(int_vector(stack), as_int(n), as_int(n_stack), as_int(mode),
                            double_vector(weights), int_vector(prev), int_vector(form_mask),
                            int_vector(form_forced), int_vector(diss_mask),
                            int_vector(diss_forced), int_vector(form_exclude),
                            int_vector(diss_exclude));
  VELTO_END
}

// General ERGM models (ergm_model.cpp).
SEXP _velto_velto_model_stats_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// These routines are defined elsewhere and only declared here so that the table can take their
// addresses. With C linkage the parameter list is not part of the symbol name, so the linker
// accepts a declaration with the wrong number of SEXPs. Compare with the definition by hand
// whenever one changes.
SEXP _velto_velto_model_rows_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_model_sample_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                SEXP, SEXP, SEXP, SEXP);
// Takes sixteen arguments, one more than the plain model sampler with fifteen, and the table
// repeats both numbers.
SEXP _velto_velto_model_sample_block_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                      SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// Seventeen arguments; the moves variant below has eighteen. The samplers differ only slightly in
// length, so count the SEXPs here against the table entry after an edit.
SEXP _velto_velto_model_sample_starts_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                       SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_model_sample_moves_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                      SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_model_san_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                             SEXP);
// The same models on edge lists (ergm_sparse.cpp).
SEXP _velto_velto_sparse_stats_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_sparse_sample_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                 SEXP, SEXP, SEXP);
SEXP _velto_velto_sparse_check_(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_sparse_rows_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_sparse_unique_rows_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_sparse_distances_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// The longest list among these declarations, with 12 + 7 = 19 arguments.
SEXP _velto_velto_sparse_sample_starts_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                        SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// One argument more than the unmasked routine, 8 against 7, and registered under its own name, so
// calls to the shorter form stay valid.
SEXP _velto_velto_sparse_unique_rows_masked_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// An ALAAM network converted once, and the recording sampler on it (alaam.cpp).
SEXP _velto_velto_alaam_network_(SEXP adj, SEXP n) {
  // Only adj and n are needed here; the chain settings are left to the sampler, so one converted
  // network can serve several sampling calls.
  VELTO_BEGIN
  return velto_alaam_network_(int_vector(adj), as_int(n));
  VELTO_END
}

// Matches the recording sampler on a plain adjacency in every position but the first, where it
// takes network instead of adj. Both are registered with 14 arguments, so R's count check cannot
// tell them apart and the caller has to pair the right first argument with the right routine.
SEXP _velto_velto_alaam_gibbs_sample_net_(SEXP network, SEXP n, SEXP directed, SEXP y0, SEXP x_cov,
                                          SEXP p, SEXP density, SEXP contagion, SEXP beta,
                                          SEXP n_chains, SEXP seed, SEXP burnin, SEXP interval,
                                          SEXP samples) {
  // network is passed on as the raw SEXP, because sending it through int_vector would treat it as
  // a plain adjacency again.
  VELTO_BEGIN
  return velto_alaam_gibbs_sample_net_(network, as_int(n), as_int(directed), int_vector(y0),
                                       double_vector(x_cov), as_int(p), as_double(density),
                                       as_double(contagion), double_vector(beta), as_int(n_chains),
                                       as_double(seed), as_int(burnin), as_int(interval),
                                       as_int(samples));
  VELTO_END
}

// ALAAMs with a chosen set of effects (alaam_model.cpp).
SEXP _velto_velto_alaam_model_stats_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// Only the address is used in this file, so the declaration is enough to compile. A missing
// definition shows up when the library is linked or loaded, not here.
SEXP _velto_velto_alaam_model_sample_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                      SEXP, SEXP);
SEXP _velto_velto_alaam_exchange_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                  SEXP, SEXP, SEXP, SEXP);
// ALAAMs on tie lists (alaam_edges.cpp).
SEXP _velto_velto_alaam_exposure_edges_(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP _velto_velto_alaam_gibbs_edges_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                     SEXP, SEXP, SEXP);
// Two arguments more than the tie-list Gibbs routine above it, 16 against 14.
SEXP _velto_velto_alaam_gibbs_sample_edges_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                            SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// Behaviour and cross-network statistics on tie lists (edge_list_statistics.cpp).
SEXP _velto_velto_behavior_stats_edges_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                        SEXP);
// Eight arguments against six for the adjacency form, so a call cannot move from one to the other
// by changing the name alone.
SEXP _velto_velto_cross_stats_edges_(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// The fixed-code sampler with a start network per chain (ergm.cpp).
SEXP _velto_velto_ergm_simulate_starts_(SEXP adj, SEXP n, SEXP n_terms, SEXP directed, SEXP theta,
                                        SEXP term_codes, SEXP term_params, SEXP node_cov,
                                        SEXP starts, SEXP n_chains, SEXP seed, SEXP burnin,
                                        SEXP interval, SEXP n_samples, SEXP return_nets,
                                        SEXP first_chain) {
  // Adds two arguments to the plain simulator: starts in ninth place, after node_cov, and
  // first_chain at the very end, so 14 + 2 = 16. The settings from n_chains to return_nets keep
  // their relative order but sit one place later.
  VELTO_BEGIN
  return velto_ergm_simulate_starts_(int_vector(adj), as_int(n), as_int(n_terms), as_int(directed),
                                     double_vector(theta), int_vector(term_codes),
                                     double_vector(term_params), double_vector(node_cov),
                                     int_vector(starts), as_int(n_chains), as_double(seed),
                                     as_int(burnin), as_int(interval), as_int(n_samples),
                                     as_int(return_nets), as_int(first_chain));
  VELTO_END
}

// Sets or clears the progress reporter of the samplers (R function or NULL).
SEXP _velto_velto_set_progress_reporter_(SEXP reporter) {
  // The reporter stays a raw SEXP, since a function or NULL fits none of the vector or scalar
  // converters.
  VELTO_BEGIN
  return velto_r::set_progress_reporter(reporter);
  VELTO_END
}

// Building a cpp11::list checks that the SEXP is an R list and throws if it is not, so passing
// NULL or an atomic vector ends in an R error before the C++ function starts. That is why both are
// built inside the guard.
SEXP _velto_velto_saom_fit_prepare_(SEXP periods, SEXP layout) {
  VELTO_BEGIN
  return velto_saom_fit_prepare_(cpp11::list(periods), cpp11::list(layout));
  VELTO_END
}

// fit is handed on unconverted, like the ALAAM network. The keys are read as doubles, which can
// carry whole numbers beyond the range of an R integer, exactly up to 2^53.
SEXP _velto_velto_saom_fit_simulate_(SEXP fit, SEXP runs, SEXP keys, SEXP theta) {
  VELTO_BEGIN
  return velto_saom_fit_simulate_(fit, as_int(runs), double_vector(keys), double_vector(theta));
  VELTO_END
}

// Takes fit and runs in the same positions as the simulate routine, with the results as an R list
// in third place, so the outcome of separate simulate calls can be handed over in one object.
SEXP _velto_velto_saom_fit_gather_(SEXP fit, SEXP runs, SEXP results) {
  VELTO_BEGIN
  return velto_saom_fit_gather_(fit, as_int(runs), cpp11::list(results));
  VELTO_END
}

// Both start and ends are integer vectors and come before the sizes. This form has 11 arguments
// and leaves out the counted vector that the masked wrapper passes.
SEXP _velto_velto_saom_kind_stats_(SEXP start, SEXP ends, SEXP n, SEXP n_nets, SEXP n_effects,
                                   SEXP effect_code, SEXP effect_kind, SEXP effect_param,
                                   SEXP effect_param2, SEXP effect_cov, SEXP effect_table) {
  VELTO_BEGIN
  return velto_saom_kind_stats_(int_vector(start), int_vector(ends), as_int(n), as_int(n_nets),
                                as_int(n_effects), int_vector(effect_code), int_vector(effect_kind),
                                double_vector(effect_param), double_vector(effect_param2),
                                double_vector(effect_cov), double_vector(effect_table));
  VELTO_END
}

SEXP _velto_velto_saom_kind_stats_masked_(SEXP start, SEXP ends, SEXP n, SEXP n_nets, SEXP n_effects,
                                          SEXP effect_code, SEXP effect_kind, SEXP effect_param,
                                          SEXP effect_param2, SEXP effect_cov, SEXP effect_table,
                                          SEXP counted) {
  // Calls the same C++ function as the wrapper above, with counted as a twelfth argument; C++
  // picks the matching form at compile time. R cannot choose by argument count under one
  // registered name, hence the two entries with 11 and 12.
  VELTO_BEGIN
  return velto_saom_kind_stats_(int_vector(start), int_vector(ends), as_int(n), as_int(n_nets),
                                as_int(n_effects), int_vector(effect_code), int_vector(effect_kind),
                                double_vector(effect_param), double_vector(effect_param2),
                                double_vector(effect_cov), double_vector(effect_table),
                                int_vector(counted));
  VELTO_END
}

// Keep the order of this table: it is the documented routine order, followed
// by the routines added since.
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
    {"_velto_velto_simulate_period_cpu_", (DL_FUNC)&ArrayRoutine<33, velto_r::simulate_period_routine>::call, 33},
    {"_velto_velto_typed_stats_", (DL_FUNC)&_velto_velto_typed_stats_, 12},
    {"_velto_velto_behavior_stats_cov_", (DL_FUNC)&_velto_velto_behavior_stats_cov_, 11},
    {"_velto_velto_saom_effect_catalogue_", (DL_FUNC)&_velto_velto_saom_effect_catalogue_, 0},
    {"_velto_velto_simulate_period_ext_", (DL_FUNC)&ArrayRoutine<34, velto_r::simulate_period_ext_routine>::call, 34},
    {"_velto_velto_model_stats_", (DL_FUNC)&_velto_velto_model_stats_, 7},
    {"_velto_velto_model_rows_", (DL_FUNC)&_velto_velto_model_rows_, 8},
    {"_velto_velto_model_sample_", (DL_FUNC)&_velto_velto_model_sample_, 15},
    {"_velto_velto_set_progress_reporter_", (DL_FUNC)&_velto_velto_set_progress_reporter_, 1},
    {"_velto_velto_alaam_gibbs_sample_cpu_", (DL_FUNC)&_velto_velto_alaam_gibbs_sample_cpu_, 14},
    {"_velto_velto_ergm_simulate_block_cpu_", (DL_FUNC)&_velto_velto_ergm_simulate_block_cpu_, 15},
    {"_velto_velto_ergm_tsim_block_cpu_", (DL_FUNC)&_velto_velto_ergm_tsim_block_cpu_, 17},
    {"_velto_velto_ergm_sim_masked_block_cpu_", (DL_FUNC)&_velto_velto_ergm_sim_masked_block_cpu_, 16},
    {"_velto_velto_alaam_gibbs_block_cpu_", (DL_FUNC)&_velto_velto_alaam_gibbs_block_cpu_, 13},
    {"_velto_velto_alaam_gibbs_sample_block_cpu_", (DL_FUNC)&_velto_velto_alaam_gibbs_sample_block_cpu_, 15},
    {"_velto_velto_simulate_period_block_cpu_", (DL_FUNC)&ArrayRoutine<35, velto_r::simulate_period_block_routine>::call, 35},
    {"_velto_velto_simulate_multi_block_cpu_", (DL_FUNC)&_velto_velto_simulate_multi_block_cpu_, 19},
    {"_velto_velto_model_sample_block_", (DL_FUNC)&_velto_velto_model_sample_block_, 16},
    {"_velto_velto_saom_fit_prepare_", (DL_FUNC)&_velto_velto_saom_fit_prepare_, 2},
    {"_velto_velto_saom_fit_simulate_", (DL_FUNC)&_velto_velto_saom_fit_simulate_, 4},
    {"_velto_velto_saom_fit_gather_", (DL_FUNC)&_velto_velto_saom_fit_gather_, 3},
    {"_velto_velto_ergm_simulate_starts_", (DL_FUNC)&_velto_velto_ergm_simulate_starts_, 16},
    {"_velto_velto_model_sample_starts_", (DL_FUNC)&_velto_velto_model_sample_starts_, 17},
    {"_velto_velto_alaam_network_", (DL_FUNC)&_velto_velto_alaam_network_, 2},
    {"_velto_velto_alaam_gibbs_sample_net_", (DL_FUNC)&_velto_velto_alaam_gibbs_sample_net_, 14},
    {"_velto_velto_saom_kind_stats_", (DL_FUNC)&_velto_velto_saom_kind_stats_, 11},
    {"_velto_velto_model_sample_moves_", (DL_FUNC)&_velto_velto_model_sample_moves_, 18},
    {"_velto_velto_alaam_model_stats_", (DL_FUNC)&_velto_velto_alaam_model_stats_, 6},
    {"_velto_velto_alaam_model_sample_", (DL_FUNC)&_velto_velto_alaam_model_sample_, 13},
    {"_velto_velto_alaam_exchange_", (DL_FUNC)&_velto_velto_alaam_exchange_, 15},
    {"_velto_velto_sparse_stats_", (DL_FUNC)&_velto_velto_sparse_stats_, 7},
    {"_velto_velto_sparse_sample_", (DL_FUNC)&_velto_velto_sparse_sample_, 15},
    {"_velto_velto_sparse_check_", (DL_FUNC)&_velto_velto_sparse_check_, 5},
    {"_velto_velto_sparse_rows_", (DL_FUNC)&_velto_velto_sparse_rows_, 9},
    {"_velto_velto_triad_census_", (DL_FUNC)&_velto_velto_triad_census_, 3},
    {"_velto_velto_model_san_", (DL_FUNC)&_velto_velto_model_san_, 13},
    {"_velto_velto_sparse_unique_rows_", (DL_FUNC)&_velto_velto_sparse_unique_rows_, 7},
    {"_velto_velto_sparse_distances_", (DL_FUNC)&_velto_velto_sparse_distances_, 6},
    {"_velto_velto_simulate_multi_stats_", (DL_FUNC)&_velto_velto_simulate_multi_stats_, 20},
    {"_velto_velto_alaam_exposure_edges_", (DL_FUNC)&_velto_velto_alaam_exposure_edges_, 5},
    {"_velto_velto_alaam_gibbs_edges_", (DL_FUNC)&_velto_velto_alaam_gibbs_edges_, 14},
    {"_velto_velto_alaam_gibbs_sample_edges_", (DL_FUNC)&_velto_velto_alaam_gibbs_sample_edges_, 16},
    {"_velto_velto_behavior_stats_edges_", (DL_FUNC)&_velto_velto_behavior_stats_edges_, 12},
    {"_velto_velto_cross_stats_edges_", (DL_FUNC)&_velto_velto_cross_stats_edges_, 8},
    {"_velto_velto_sparse_sample_starts_", (DL_FUNC)&_velto_velto_sparse_sample_starts_, 19},
    {"_velto_velto_sparse_unique_rows_masked_", (DL_FUNC)&_velto_velto_sparse_unique_rows_masked_, 8},
    {"_velto_velto_saom_kind_stats_masked_", (DL_FUNC)&_velto_velto_saom_kind_stats_masked_, 12},
    {NULL, NULL, 0}};

// R calls this function by name when it loads the library, so the part after R_init_ must match
// the library name and the function must keep C linkage. The table's casts to DL_FUNC hide the
// parameter lists from the compiler, which leaves each count to be kept right by hand. In an
// ArrayRoutine entry the number appears twice, as in ArrayRoutine<33, ...> and the final 33, and
// both must agree.
void R_init_velto(DllInfo* dll) {
  // The slots after dll are for .C, .Call, .Fortran and .External, so only .Call routines are
  // registered. R reads the table until it meets the entry with a NULL name, so new routines must
  // go before that one. A .Call with a different number of arguments than registered stops with an
  // R error: passing 13 to a routine listed with 12 never enters the wrapper.
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  // Turns off the search for unregistered symbols in the library. A wrapper that is defined but
  // left out of the table cannot be called from R.
  R_useDynamicSymbols(dll, FALSE);
  // Makes R refuse routine names given as character strings. R code has to use the symbol objects,
  // for example those created by useDynLib with .registration = TRUE in NAMESPACE.
  R_forceSymbols(dll, TRUE);
}

}  // extern "C"
