// R-facing functions of the ALAAM family: exposure counts and Gibbs sampling.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "conversions.hpp"
#include "handles.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "velto_native.h"

using namespace velto_r;
using namespace cpp11::literals;

namespace {

// A native output buffer whose data pointer is never null: an empty call gets
// one spare element, so the native size checks report it rather than the
// null-pointer checks. A negative count fails in the allocation.
template <typename T>
std::vector<T> output_buffer(int64_t count) {
  // The elements start at zero. A count of 0 still allocates one, so callers must go by their own
  // count and not by the vector's size.
  return std::vector<T>(count == 0 ? 1 : static_cast<size_t>(count));
}

doubles r_doubles(const std::vector<double>& values, int64_t count) {
  // Copies by count, not by values.size(): for a count of 0 the buffer still holds its spare
  // element, and R must get an empty vector.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(count));
  std::copy(values.begin(), values.begin() + count, REAL(out));
  return out;
}

}  // namespace

cpp11::list velto_alaam_stats_(integers adj, integers y, int n) {
  // The native call takes bare pointers and n, so the lengths have to be checked here, before
  // anything reads n*n or n cells.
  require_length("adj", adj.size(), element_count({n, n}), "n*n");
  require_length("y", y.size(), n, "n");
  const std::vector<uint8_t> adj_bytes = adjacency_bytes(adj);
  const std::vector<uint8_t> y_bytes = adjacency_bytes(y);
  std::vector<double> con_out = output_buffer<double>(n);
  std::vector<double> con_in = output_buffer<double>(n);
  const int status = velto_alaam_stats(array_data(adj_bytes), array_data(y_bytes), n,
                                       con_out.data(), con_in.data());
  stop_on_status("velto_alaam_stats", status);
  return cpp11::writable::list({"con_out"_nm = r_doubles(con_out, n),
                                "con_in"_nm = r_doubles(con_in, n)});
}

// Runs n_chains chains that share one start vector y0 of length n, and returns the end states
// (n*n_chains integers) with two statistics per chain. The work is done in byte and float copies,
// and R vectors for the results are made only once the status has passed.
cpp11::list velto_alaam_gibbs_cpu_(integers adj, int n, int directed, integers y0, doubles x_cov,
                                   int p, double density, double contagion, doubles beta,
                                   int n_chains, double seed, int n_sweeps, int first_chain) {
  require_length("adj", adj.size(), element_count({n, n}), "n*n");
  require_length("y0", y0.size(), n, "n");
  // With p = 0 the lengths of x_cov and beta are not checked, because neither is read: the native
  // call then gets null for both.
  if (p > 0) {
    require_length("x_cov", x_cov.size(), element_count({n, p}), "n*p");
    require_length("beta", beta.size(), p, "p");
  }
  // Each output is held twice for a moment, in the native buffer and in the R vector. An outcome
  // takes 1 + 4 bytes and a statistic 8 + 8, so n = 100 with 10 chains counts 1000 * 5 + 20 * 16 =
  // 5320 bytes.
  require_memory("the sampler's outputs",
                 bytes_of({n, n_chains}, 5) + bytes_of({n_chains, 2}, 16),
                 "ask for fewer chains");
  const std::vector<uint8_t> adj_bytes = adjacency_bytes(adj);
  const std::vector<uint8_t> y0_bytes = adjacency_bytes(y0);
  std::vector<float> covariates, coefficients;
  if (p > 0) {
    covariates = narrowed_floats(x_cov, static_cast<int64_t>(n) * p);
    coefficients = narrowed_floats(beta, p);
  }
  const uint64_t seed_bits = seed_from_double(seed);
  // Widened before multiplying: 50000 nodes times 50000 chains is 2.5e9, past the range of int.
  const int64_t outcome_count = static_cast<int64_t>(n) * n_chains;
  const int64_t stats_count = 2 * static_cast<int64_t>(n_chains);
  std::vector<uint8_t> y_ends = output_buffer<uint8_t>(outcome_count);
  std::vector<double> stats = output_buffer<double>(stats_count);
  const int status = velto_alaam_gibbs_block_cpu(
      array_data(adj_bytes), n, directed, array_data(y0_bytes),
      p > 0 ? array_data(covariates) : nullptr, p, density, contagion,
      p > 0 ? array_data(coefficients) : nullptr, n_chains, seed_bits, n_sweeps, y_ends.data(),
      stats.data(), first_chain, r_poll_hook());
  // Must come before the copies below, so that a failed or interrupted run does not hand partly
  // written buffers to R.
  check_sampler_status("velto_alaam_gibbs_cpu", status);
  cpp11::writable::integers outcomes(static_cast<R_xlen_t>(outcome_count));
  // Widens each byte to an R integer, and stops at outcome_count so that a spare element is left
  // out.
  std::copy(y_ends.begin(), y_ends.begin() + outcome_count, INTEGER(outcomes));
  return cpp11::writable::list({"y_ends"_nm = outcomes, "stats"_nm = r_doubles(stats, stats_count)});
}

namespace {

// The recording Gibbs sampler on a network already in bytes.
cpp11::list gibbs_sample_on(const std::vector<uint8_t>& adj_bytes, int n, int directed,
                            integers y0, doubles x_cov, int p, double density, double contagion,
                            doubles beta, int n_chains, double seed, int burnin, int interval,
                            int samples, int first_chain) {
  // Every recorded sample holds 2 + p statistics per chain: 4 chains, 500 samples and p = 3 give
  // 10000 doubles, or 160000 bytes over the native buffer and its R copy.
  require_memory("the sampler's outputs",
                 bytes_of({n, n_chains}, 5) + bytes_of({n_chains, samples, 2 + int64_t{p}}, 16),
                 "ask for fewer chains or samples");
  // Here y0 carries a separate start for each chain, n_chains*n values, where
  // velto_alaam_gibbs_cpu_ takes a single one of length n.
  require_length("y0", y0.size(), element_count({n_chains, n}), "n_chains*n");
  if (p > 0) {
    require_length("x_cov", x_cov.size(), element_count({n, p}), "n*p");
    require_length("beta", beta.size(), p, "p");
  }
  const std::vector<uint8_t> y0_bytes = adjacency_bytes(y0);
  std::vector<float> covariates, coefficients;
  if (p > 0) {
    covariates = narrowed_floats(x_cov, static_cast<int64_t>(n) * p);
    coefficients = narrowed_floats(beta, p);
  }
  // Negative counts leave the native checks to report them.
  const int64_t outcome_count = std::max<int64_t>(0, element_count({n_chains, n}));
  // With n_chains = 4, samples = -1 and p = 0 the product is -8. It becomes 0, output_buffer
  // returns one element, and the native call still receives samples = -1 itself.
  const int64_t stats_count = std::max<int64_t>(0, element_count({n_chains, samples, 2 + p}));
  std::vector<uint8_t> y_ends = output_buffer<uint8_t>(outcome_count);
  std::vector<double> stats = output_buffer<double>(stats_count);
  const int status = velto_alaam_gibbs_sample_block_cpu(
      array_data(adj_bytes), n, directed, array_data(y0_bytes),
      p > 0 ? array_data(covariates) : nullptr, p, density, contagion,
      p > 0 ? array_data(coefficients) : nullptr, n_chains, seed_from_double(seed), burnin, interval,
      samples, y_ends.data(), stats.data(), first_chain, r_poll_hook());
  check_sampler_status("velto_alaam_gibbs_sample_cpu", status);
  cpp11::writable::integers outcomes(static_cast<R_xlen_t>(outcome_count));
  std::copy(y_ends.begin(), y_ends.begin() + outcome_count, INTEGER(outcomes));
  return cpp11::writable::list({"y_ends"_nm = outcomes, "stats"_nm = r_doubles(stats, stats_count)});
}

using NetworkBytes = std::vector<uint8_t>;
// The same tag is given when the handle is made and when it is opened, so both uses must keep this
// one constant.
constexpr const char* kNetworkHandle = "velto_alaam_network";

}  // namespace

cpp11::list velto_alaam_gibbs_sample_cpu_(integers adj, int n, int directed, integers y0,
                                          doubles x_cov, int p, double density, double contagion,
                                          doubles beta, int n_chains, double seed, int burnin,
                                          int interval, int samples, int first_chain) {
  // gibbs_sample_on does not check the network's size, so each of its callers has to do it first.
  require_length("adj", adj.size(), element_count({n, n}), "n*n");
  return gibbs_sample_on(adjacency_bytes(adj), n, directed, y0, x_cov, p, density, contagion, beta,
                         n_chains, seed, burnin, interval, samples, first_chain);
}

// A network converted once for many sampler calls (the Robbins-Monro phase
// of a fit calls the sampler once per iteration): its n*n bytes behind an
// external pointer, freed with it.
SEXP velto_alaam_network_(integers adj, int n) {
  require_length("adj", adj.size(), element_count({n, n}), "n*n");
  // Ownership of the bytes passes to the handle. They are a copy, so later changes to adj in R do
  // not reach them.
  return make_handle(std::make_unique<NetworkBytes>(adjacency_bytes(adj)), kNetworkHandle);
}

// The recording Gibbs sampler on a network made by velto_alaam_network_.
cpp11::list velto_alaam_gibbs_sample_net_(SEXP network, int n, int directed, integers y0,
                                          doubles x_cov, int p, double density, double contagion,
                                          doubles beta, int n_chains, double seed, int burnin,
                                          int interval, int samples) {
  // A reference, not a copy: the bytes stay owned by the handle, which must outlive the call, and
  // the sampler only reads them.
  const NetworkBytes& bytes = handle_object<NetworkBytes>(network, kNetworkHandle, "network",
                                                          "network handle");
  // A handle knows its size: anything but n*n cells is the wrong network.
  const int64_t cells = static_cast<int64_t>(bytes.size());
  // n arrives separately from the handle, and too large an n would read past the bytes: a 50-node
  // handle holds 2500 cells, while n = 60 needs 3600. Only the size is compared.
  if (cells != element_count({n, n}))
    cpp11::stop("'network' holds %.0f cells, not n*n = %.0f: it is the handle of another network",
                static_cast<double>(cells), static_cast<double>(element_count({n, n})));
  // Chains are numbered from 0 on every call, so repeated calls differ in their random streams
  // only through the seed.
  return gibbs_sample_on(bytes, n, directed, y0, x_cov, p, density, contagion, beta, n_chains,
                         seed, burnin, interval, samples, 0);
}
