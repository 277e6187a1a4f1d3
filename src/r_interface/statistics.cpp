// R-facing functions of the pseudo-likelihood, goodness-of-fit, behaviour,
// typed and cross-network statistics.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "velto_native.h"

using namespace velto_r;
using namespace cpp11::literals;

namespace {

// A network or mask vector, copied whole: empty means absent (the native
// function then reports status 1 or takes the mask's default); otherwise it
// must hold every element the native function reads.
std::vector<uint8_t> optional_network(const integers& x, const char* name, int64_t needed,
                                      const char* formula) {
  // The empty case must leave before the length check, since an absent network has 0 elements and
  // would otherwise be held to the full count.
  if (x.size() == 0) return {};
  require_length(name, x.size(), needed, formula);
  return adjacency_bytes(x);
}

// The engine's node range of the design rows; NA is left to the allocation,
// which refuses it.
bool mple_nodes_out_of_range(int n) { return n != NA_INTEGER && (n < 2 || n > 65535); }

// n(n - 1) design rows are counted in an R integer: refuses n >= 46342.
void require_countable_rows(int n) {
  // The cast widens the product before it can overflow an int. For n = 46341 it is 2147441940,
  // which still fits an R integer; for n = 46342 it is 2147534622, which doesn't.
  const int64_t rows = static_cast<int64_t>(n) * (n - 1);
  if (rows > INT32_MAX)
    throw std::invalid_argument("n = " + std::to_string(n) + " gives " + std::to_string(rows) +
                                " design rows, more than an R integer can count (at most "
                                "46341 nodes)");
}

}  // namespace

// Builds the pseudo-likelihood design from one native call. The engine fills scratch buffers sized
// for the largest case and reports through nrow and ncol how much it used, and only that part is
// copied into R vectors. X comes back as a flat vector, row after row with ncol values each and no
// dim attribute, so the R side has to reshape it by row.
cpp11::list velto_ergm_mple_(integers adj, int n) {
  // The arguments are checked before anything n-sized is allocated: the
  // engine reports a missing network (an empty vector) or a node count out
  // of range without reading its buffers.
  if (adj.size() == 0 || mple_nodes_out_of_range(n)) {
    // One-element placeholders give the engine non-null output pointers, so that the status it
    // returns is about the network or the node count and not about a missing buffer.
    float x_unread = 0.0f;
    uint8_t y_unread = 0;
    // Null stands for a missing network. When adj is present and only n is out of range, a
    // non-null address is passed, so the engine complains about n instead.
    const uint8_t* network = adj.size() == 0 ? nullptr : &y_unread;
    stop_on_status("velto_ergm_mple_stats",
                   velto_ergm_mple_stats(network, n, &x_unread, &y_unread, nullptr, nullptr));
  }
  // This is the tighter of the two upper limits. A count such as n = 65535 gets past the engine's
  // node range, but its 4294770690 rows are refused here, before the copies and buffers below are
  // made.
  if (n != NA_INTEGER) require_countable_rows(n);
  const std::vector<uint8_t> bytes = optional_network(adj, "adj", element_count({n, n}), "n*n");
  // Room for n^2 rows, n^2 taken in 64 bits: n = NA asks for 3 * 2^62 floats
  // and fails in the allocation.
  const uint64_t cells = static_cast<uint64_t>(static_cast<int64_t>(n) * n);
  // Three floats per possible row. Only n(n - 1) rows can be design rows, so n = 4 reserves 16
  // rows (48 floats) for at most 12.
  std::vector<float> X(static_cast<size_t>(3 * cells));
  std::vector<uint8_t> y(static_cast<size_t>(cells));
  int nrow = 0;
  int ncol = 0;
  const int status =
      velto_ergm_mple_stats(optional_data(bytes), n, optional_data(X), optional_data(y), &nrow, &ncol);
  stop_on_status("velto_ergm_mple_stats", status);
  // The row count is widened so that rows * ncol is computed as R_xlen_t. Near the limit of 46341
  // nodes, three columns make over 6.4 billion values, which need a long vector.
  const R_xlen_t rows = nrow;
  cpp11::writable::doubles design(rows * ncol);
  // The two sides have different strides: the engine's buffer keeps 3 floats per row whatever ncol
  // is, while the result is packed. With ncol = 2, row 1 is read from X[3] and X[4] and lands in
  // design[2] and design[3].
  for (R_xlen_t r = 0; r < rows; ++r)
    for (int c = 0; c < ncol; ++c) design[r * ncol + c] = static_cast<double>(X[3 * r + c]);
  cpp11::writable::integers response(rows);
  for (R_xlen_t r = 0; r < rows; ++r) response[r] = y[r];
  return cpp11::writable::list({"X"_nm = design, "y"_nm = response,
                                "nrow"_nm = cpp11::as_sexp(nrow), "ncol"_nm = cpp11::as_sexp(ncol)});
}

// Returns one flat vector with a block of per_network values for each network, in stack order.
// Each network is handed to the native function as a stack of one, which writes straight into its
// block of the result.
doubles velto_gof_distribution_(integers nets, int n, int n_nets, int kind, integers thresholds,
                                int n_thresholds) {
  const std::vector<uint8_t> bytes =
      optional_network(nets, "nets", element_count({n, n, n_nets}), "n*n*n_nets");
  require_length("thresholds", thresholds.size(), n_thresholds, "n_thresholds");
  const std::vector<int32_t> limits = int_values(thresholds);
  // The geodesic kind yields one value more than there are thresholds. With 4 thresholds and 3
  // networks that makes blocks of 5 and 15 values in all; other kinds give 12. The slice offsets
  // below must use this same size.
  const int64_t per_network = static_cast<int64_t>(n_thresholds) + (kind == gof_geodesic ? 1 : 0);
  cpp11::writable::doubles out(static_cast<R_xlen_t>(n_nets * per_network));
  // Networks are independent: one at a time, so that a long call of many
  // networks can be interrupted between two of them. A bad argument fails
  // the first call as it would fail the whole stack.
  if (bytes.empty() || n < 1 || n_nets < 1) {
    // The original n and n_nets go through unchanged, so the status describes the caller's own
    // arguments. The loop below could not report them, because with n_nets = 0 it would make no
    // call at all.
    const int status = velto_gof_distribution(optional_data(bytes), n, n_nets, kind,
                                              array_data(limits), n_thresholds, REAL(out));
    stop_on_status("velto_gof_distribution", status);
    return out;
  }
  // n is at least 1 from here on, so the conversion to an unsigned size can't wrap.
  const size_t cells = static_cast<size_t>(n) * n;
  for (int k = 0; k < n_nets; ++k) {
    // Polling starts with the second network, so a call with a single network never checks for an
    // interrupt.
    if (k > 0) throw_if_interrupted();
    // Input and output advance by different steps. With n = 10, network 2 starts at byte 200 of
    // the stack, while its results start at 2 * per_network.
    const int status = velto_gof_distribution(bytes.data() + k * cells, n, 1, kind, array_data(limits),
                                              n_thresholds, REAL(out) + k * per_network);
    stop_on_status("velto_gof_distribution", status);
  }
  return out;
}

// Counts the 16 triad types of each network, with the values of network k at positions 16k to 16k
// + 15 of the result. It follows the same pattern as velto_gof_distribution_: bad arguments go to
// the engine in one call, good ones network by network.
doubles velto_triad_census_(integers nets, int n, int n_nets) {
  const std::vector<uint8_t> bytes =
      optional_network(nets, "nets", element_count({n, n, n_nets}), "n*n*n_nets");
  // A negative n_nets is taken as 0 for the allocation, so that the native call below gets to
  // judge the count.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(element_count({n_nets > 0 ? n_nets : 0, 16})));
  if (bytes.empty() || n < 1 || n_nets < 1) {
    stop_on_status("velto_triad_census", velto_triad_census(optional_data(bytes), n, n_nets, REAL(out)));
    return out;
  }
  // One network at a time, so that a long call can be interrupted.
  const size_t cells = static_cast<size_t>(n) * n;
  for (int k = 0; k < n_nets; ++k) {
    if (k > 0) throw_if_interrupted();
    stop_on_status("velto_triad_census",
                   velto_triad_census(bytes.data() + k * cells, n, 1, REAL(out) + k * 16));
  }
  return out;
}

namespace {

// Behaviour statistics of both routines; `stat_cov` null: the classic entry point.
doubles behavior_stats(integers behavior, int n, int n_vectors, int n_stats, integers stat_codes,
                       integers adjacency, integers present, double center, double range,
                       double sim_mean, const doubles* stat_cov) {
  // The native functions get bare pointers and can't see how long the vectors are, so each length
  // is checked against the counts first. Only adjacency may be empty, in which case it is treated
  // as absent.
  require_length("behavior", behavior.size(), element_count({n_vectors, n}), "n_vectors*n");
  require_length("stat_codes", stat_codes.size(), n_stats, "n_stats");
  require_length("present", present.size(), n, "n");
  if (stat_cov) require_length("stat_cov", stat_cov->size(), element_count({n_stats, n}), "n_stats*n");
  const std::vector<uint8_t> bytes =
      optional_network(adjacency, "adjacency", element_count({n, n}), "n*n");
  const std::vector<int32_t> values = int_values(behavior);
  const std::vector<int32_t> codes = int_values(stat_codes);
  const std::vector<int32_t> presence = int_values(present);
  // One value per statistic and vector: 3 statistics on 2 behaviour vectors give 6 values.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(element_count({n_stats, n_vectors})));
  // The pointer picks the entry point, not the length of the covariates. An empty stat_cov with
  // n_stats = 0 therefore still takes the covariate version.
  if (stat_cov) {
    const std::vector<double> cov(stat_cov->begin(), stat_cov->end());
    stop_on_status("velto_behavior_stats_cov",
                   velto_behavior_stats_cov(array_data(values), n, n_vectors, n_stats,
                                            array_data(codes), optional_data(bytes),
                                            array_data(presence), center, range, sim_mean,
                                            optional_data(cov), REAL(out)));
  } else {
    stop_on_status("velto_behavior_stats",
                   velto_behavior_stats(array_data(values), n, n_vectors, n_stats,
                                        array_data(codes), optional_data(bytes),
                                        array_data(presence), center, range, sim_mean, REAL(out)));
  }
  return out;
}

}  // namespace

// Passes null for the covariates, which selects the native function without them.
doubles velto_behavior_stats_(integers behavior, int n, int n_vectors, int n_stats,
                              integers stat_codes, integers adjacency, integers present,
                              double center, double range, double sim_mean) {
  return behavior_stats(behavior, n, n_vectors, n_stats, stat_codes, adjacency, present, center,
                        range, sim_mean, nullptr);
}

// The address taken is that of this function's own parameter, which outlives the call, so the
// shared body may read it without a copy.
doubles velto_behavior_stats_cov_(integers behavior, int n, int n_vectors, int n_stats,
                                  integers stat_codes, integers adjacency, integers present,
                                  double center, double range, double sim_mean, doubles stat_cov) {
  return behavior_stats(behavior, n, n_vectors, n_stats, stat_codes, adjacency, present, center,
                        range, sim_mean, &stat_cov);
}

// Computes one value per network of the stack in a single native call. The previous network and
// the six masks are optional independently of one another, and each reaches the engine as null
// when its vector is empty. There is no interrupt check between networks here.
doubles velto_typed_stats_(integers stack, int n, int n_stack, int mode, doubles weights,
                           integers prev, integers form_mask, integers form_forced,
                           integers diss_mask, integers diss_forced, integers form_exclude,
                           integers diss_exclude) {
  const int64_t cells = element_count({n, n});
  const std::vector<uint8_t> networks =
      optional_network(stack, "stack", element_count({n, n, n_stack}), "n*n*n_stack");
  // The weights have no absent form. They are read directly from R's memory rather than through a
  // copy, so their length must be exact enough to cover n*n before the pointer is passed on.
  require_length("weights", weights.size(), cells, "n*n");
  const std::vector<uint8_t> previous = optional_network(prev, "prev", cells, "n*n");
  const std::vector<uint8_t> fm = optional_network(form_mask, "form_mask", cells, "n*n");
  const std::vector<uint8_t> ff = optional_network(form_forced, "form_forced", cells, "n*n");
  const std::vector<uint8_t> dm = optional_network(diss_mask, "diss_mask", cells, "n*n");
  const std::vector<uint8_t> df = optional_network(diss_forced, "diss_forced", cells, "n*n");
  const std::vector<uint8_t> fe = optional_network(form_exclude, "form_exclude", cells, "n*n");
  const std::vector<uint8_t> de = optional_network(diss_exclude, "diss_exclude", cells, "n*n");
  cpp11::writable::doubles out(static_cast<R_xlen_t>(n_stack));
  const int status = velto_typed_stats(
      optional_data(networks), n, n_stack, mode, REAL_RO(weights), optional_data(previous),
      optional_data(fm), optional_data(ff), optional_data(dm), optional_data(df), optional_data(fe),
      optional_data(de), REAL(out));
  stop_on_status("velto_typed_stats", status);
  return out;
}

// Sets each network of the stack against the one network in other and returns a value for each.
// With n = 5 and n_stack = 3, stack holds 75 elements, other 25, and the result 3.
doubles velto_cross_stats_(integers stack, integers other, int n, int n_stack, int code,
                           double param) {
  const std::vector<uint8_t> networks =
      optional_network(stack, "stack", element_count({n, n, n_stack}), "n*n*n_stack");
  const std::vector<uint8_t> second = optional_network(other, "other", element_count({n, n}), "n*n");
  cpp11::writable::doubles out(static_cast<R_xlen_t>(n_stack));
  const int status = velto_cross_stats(optional_data(networks), optional_data(second), n, n_stack,
                                       code, param, REAL(out));
  stop_on_status("velto_cross_stats", status);
  return out;
}
