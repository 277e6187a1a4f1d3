// R-facing behaviour and cross-network statistics of networks given by
// their ties (0-based integer tails and heads, read in place).
#include <cstdint>
#include <vector>

#include <cpp11/declarations.hpp>

#include "alaam_edges.hpp"
#include "conversions.hpp"
#include "routine_guard.hpp"
#include "velto_native.h"

using namespace velto_r;

extern "C" {

// Passes networks given as tie lists to two native routines, one for behaviour statistics of a
// single network and one for cross statistics of a stack of networks against another. Each
// function checks array lengths against the counts first, because the native code receives bare
// pointers. TieArrays supplies the ties, while the other arrays are copied into vectors that live
// until the native call has returned. A non-zero status becomes an R error before any result is
// handed back.
SEXP _velto_velto_behavior_stats_edges_(SEXP tails, SEXP heads, SEXP behavior, SEXP n, SEXP n_vectors,
                                        SEXP n_stats, SEXP stat_codes, SEXP present, SEXP center,
                                        SEXP range, SEXP sim_mean, SEXP stat_cov) {
  VELTO_BEGIN
  const TieArrays ties(tails, heads);
  const int nodes = int_scalar(n), vectors = int_scalar(n_vectors), stats = int_scalar(n_stats);
  if (nodes < 1 || vectors < 1 || stats < 1) cpp11::stop("'n', 'n_vectors' and 'n_stats' must be at least 1");
  const std::vector<int32_t> values = int_values(cpp11::integers(behavior));
  // Only a shorter vector is refused: 5 nodes and 2 vectors need 10 values, and an eleventh would
  // pass.
  require_length("behavior", static_cast<R_xlen_t>(values.size()), element_count({nodes, vectors}),
                 "n*n_vectors");
  const std::vector<int32_t> codes = int_values(cpp11::integers(stat_codes));
  require_length("stat_codes", static_cast<R_xlen_t>(codes.size()), stats, "n_stats");
  const std::vector<int32_t> present_values = int_values(cpp11::integers(present));
  // An empty vector means the argument was not given, so it skips the length check and
  // optional_data later passes null.
  if (!present_values.empty())
    require_length("present", static_cast<R_xlen_t>(present_values.size()), nodes, "n");
  const cpp11::doubles cov(stat_cov);
  std::vector<double> covariates(cov.begin(), cov.end());
  if (!covariates.empty()) require_length("stat_cov", cov.size(), element_count({stats, nodes}), "n_stats*n");
  // The three counts were checked to be at least 1, so this size is positive.
  std::vector<double> out(static_cast<size_t>(element_count({vectors, stats})));
  stop_on_status("velto_behavior_stats_edges",
                 velto_behavior_stats_edges(ties.tails(), ties.heads(), ties.count(), array_data(values), nodes,
                                            vectors, stats, array_data(codes), optional_data(present_values),
                                            double_scalar(center), double_scalar(range), double_scalar(sim_mean),
                                            optional_data(covariates), out.data()));
  return r_doubles_from(out);
  VELTO_END
}

SEXP _velto_velto_cross_stats_edges_(SEXP stack_tails, SEXP stack_heads, SEXP stack_counts, SEXP other_tails,
                                     SEXP other_heads, SEXP n, SEXP code, SEXP param) {
  VELTO_BEGIN
  const TieArrays stack(stack_tails, stack_heads), other(other_tails, other_heads);
  const std::vector<int32_t> counts32 = int_values(cpp11::integers(stack_counts));
  // Without this stop, an empty vector and an empty stack would both total 0 and pass the
  // comparison below.
  if (counts32.empty()) cpp11::stop("'stack_counts' must give the number of ties of every network");
  // The counts are widened because the native routine takes 64-bit counts.
  std::vector<int64_t> counts(counts32.begin(), counts32.end());
  int64_t total = 0;
  for (int64_t c : counts) total += c;
  // The totals must be equal: counts 2 and 3 fit a stack of 5 ties, while 2 and 2 would leave one
  // tie without a network.
  if (total != stack.count())
    cpp11::stop("'stack_counts' adds up to %.0f ties but the stack has %.0f", static_cast<double>(total),
                static_cast<double>(stack.count()));
  std::vector<double> out(counts.size());
  stop_on_status("velto_cross_stats_edges",
                 velto_cross_stats_edges(stack.tails(), stack.heads(), counts.data(),
                                         static_cast<int>(counts.size()), other.tails(), other.heads(),
                                         other.count(), int_scalar(n), int_scalar(code), double_scalar(param),
                                         out.data()));
  return r_doubles_from(out);
  VELTO_END
}

}  // extern "C"
