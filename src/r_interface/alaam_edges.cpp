// R-facing ALAAM routines on a network given by its ties (0-based integer
// tails and heads): exposure counts and the two Gibbs samplers, with the
// arguments of their byte-matrix counterparts otherwise.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <cpp11/declarations.hpp>

#include "alaam_edges.hpp"
#include "conversions.hpp"
#include "interrupts.hpp"
#include "routine_guard.hpp"
#include "velto_native.h"

using namespace velto_r;
using namespace cpp11::literals;

namespace velto_r {

// Turns R arguments into plain arrays, runs a native ALAAM routine on a tie list and packs its
// output buffers into a named R list. TieArrays lends the tie vectors without copying them, so its
// object has to stay alive until the native call returns. ChainInputs instead owns converted
// copies of the outcomes, covariates and coefficients. In the routines, lengths are checked before
// the native call because that call receives bare pointers, and its status is checked before the R
// result is built.
TieArrays::TieArrays(SEXP tails, SEXP heads) : tails_(tails), heads_(heads) {
  if (tails_.size() != heads_.size())
    cpp11::stop("'tails' has %.0f elements but 'heads' has %.0f; give one head per tail",
                static_cast<double>(tails_.size()), static_cast<double>(heads_.size()));
}

// The pointer leads into R's own vector, which the tails_ member keeps protected, so it must not
// be used after this object is gone.
const int32_t* TieArrays::tails() const { return data(tails_); }
const int32_t* TieArrays::heads() const { return data(heads_); }
int64_t TieArrays::count() const { return static_cast<int64_t>(tails_.size()); }

// An empty vector yields the address of a static zero instead of R's pointer for zero-length data.
// count() is then 0, so the placeholder stands for no tie.
const int32_t* TieArrays::data(const cpp11::integers& x) {
  static const int32_t none = 0;
  return x.size() == 0 ? &none : INTEGER(x.data());
}

}  // namespace velto_r

namespace {

// Outcomes of several chains and the covariate arguments of the samplers.
struct ChainInputs {
  // Zero or one per outcome, in the order of y0.
  std::vector<uint8_t> starts;
  std::vector<float> covariates, coefficients;
  // The caller decides how many starting values are needed: one outcome of n values or one for
  // each chain. With p of 0, x_cov and beta are not even converted, so they may be of any type and
  // both vectors stay empty.
  ChainInputs(SEXP y0, int64_t starts_needed, SEXP x_cov, SEXP beta, int n, int p) {
    const cpp11::integers start_values(y0);
    require_length("y0", start_values.size(), starts_needed, "n per chain");
    starts = adjacency_bytes(start_values);
    if (p > 0) {
      const cpp11::doubles x(x_cov), b(beta);
      require_length("x_cov", x.size(), element_count({n, p}), "n*p");
      require_length("beta", b.size(), p, "p");
      // Widening n before the product keeps it in 64 bits. With n = 100000 and p = 30000 the count
      // is 3000000000, which an int cannot hold.
      covariates = narrowed_floats(x, static_cast<int64_t>(n) * p);
      coefficients = narrowed_floats(b, p);
    }
  }
  // No covariates are passed on as a null pointer, never as the unspecified data() of an empty
  // vector.
  const float* x() const { return covariates.empty() ? nullptr : covariates.data(); }
  const float* b() const { return coefficients.empty() ? nullptr : coefficients.data(); }
};

}  // namespace

extern "C" {

SEXP _velto_velto_alaam_exposure_edges_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP y) {
  VELTO_BEGIN
  const TieArrays ties(tails, heads);
  const int nodes = int_scalar(n);
  const cpp11::integers outcome(y);
  // Accepts a longer y as well; only too few values are an error.
  require_length("y", outcome.size(), nodes, "n");
  const std::vector<uint8_t> y_bytes = adjacency_bytes(outcome);
  // At least one slot, so that data() points to real storage when n is 0 and a negative n does not
  // become a huge size_t.
  const size_t size = static_cast<size_t>(std::max(1, nodes));
  std::vector<double> con_out(size), con_in(size);
  stop_on_status("velto_alaam_exposure_edges",
                 velto_alaam_exposure_edges(ties.tails(), ties.heads(), ties.count(), nodes,
                                            int_scalar(directed), array_data(y_bytes),
                                            con_out.data(), con_in.data()));
  return cpp11::writable::list({"con_out"_nm = r_doubles_from(con_out), "con_in"_nm = r_doubles_from(con_in)});
  VELTO_END
}

SEXP _velto_velto_alaam_gibbs_edges_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP y0,
                                     SEXP x_cov, SEXP p, SEXP density, SEXP contagion, SEXP beta,
                                     SEXP n_chains, SEXP seed, SEXP n_sweeps, SEXP first_chain) {
  VELTO_BEGIN
  const TieArrays ties(tails, heads);
  // Here p becomes the local named covariates, a count; the covariate values themselves are in
  // x_cov.
  const int nodes = int_scalar(n), chains = int_scalar(n_chains), covariates = int_scalar(p);
  if (nodes < 1 || chains < 1) cpp11::stop("'n' and 'n_chains' must be at least 1");
  // Only one outcome of n values is required here, whatever the number of chains, unlike the
  // sampling routine below, which needs one per chain.
  const ChainInputs in(y0, nodes, x_cov, beta, nodes, covariates);
  // Five bytes per outcome are one in y_ends plus four in the R integer copy; sixteen per
  // statistic are two doubles, one in stats and one in the R copy. For 1000 nodes and 100 chains
  // that is 500000 + 3200 bytes.
  require_memory("the sampler's outputs", bytes_of({nodes, chains}, 5) + bytes_of({chains, 2}, 16),
                 "ask for fewer chains");
  const int64_t outcome_count = element_count({chains, nodes});
  std::vector<uint8_t> y_ends(static_cast<size_t>(outcome_count));
  // Two statistics per chain. The cast comes first so that the product is formed in size_t and not
  // in int.
  std::vector<double> stats(static_cast<size_t>(2) * chains);
  const int status = velto_alaam_gibbs_edges_cpu(
      ties.tails(), ties.heads(), ties.count(), nodes, int_scalar(directed), array_data(in.starts),
      in.x(), covariates, double_scalar(density), double_scalar(contagion), in.b(), chains,
      seed_from_double(double_scalar(seed)), int_scalar(n_sweeps), y_ends.data(), stats.data(),
      int_scalar(first_chain), r_poll_hook());
  check_sampler_status("velto_alaam_gibbs_edges_cpu", status);
  return cpp11::writable::list({"y_ends"_nm = r_integers_from(y_ends), "stats"_nm = r_doubles_from(stats)});
  VELTO_END
}

SEXP _velto_velto_alaam_gibbs_sample_edges_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP y0,
                                            SEXP x_cov, SEXP p, SEXP density, SEXP contagion,
                                            SEXP beta, SEXP n_chains, SEXP seed, SEXP burnin,
                                            SEXP interval, SEXP samples, SEXP first_chain) {
  VELTO_BEGIN
  const TieArrays ties(tails, heads);
  const int nodes = int_scalar(n), chains = int_scalar(n_chains), covariates = int_scalar(p);
  const int draws = int_scalar(samples);
  // Has to precede the sizes below. With p = -3, for example, 2 + p is negative, element_count
  // returns -1 and the cast to size_t would ask for an enormous vector.
  if (nodes < 1 || chains < 1 || draws < 1 || covariates < 0)
    cpp11::stop("'n', 'n_chains' and 'samples' must be at least 1 and 'p' at least 0");
  // Done before y0 and the covariates are copied, so a request that is too large fails early. With
  // 100 nodes, 10 chains, 1000 draws and p = 3 it counts 100 * 10 * 5 = 5000 bytes of outcomes and
  // 10 * 1000 * 5 * 16 = 800000 bytes of statistics.
  require_memory("the sampler's outputs",
                 bytes_of({nodes, chains}, 5) + bytes_of({chains, draws, 2 + int64_t{covariates}}, 16),
                 "ask for fewer chains or samples");
  const ChainInputs in(y0, element_count({chains, nodes}), x_cov, beta, nodes, covariates);
  std::vector<uint8_t> y_ends(static_cast<size_t>(element_count({chains, nodes})));
  // Each draw of each chain takes 2 + p values. The int64_t in the sum keeps a p near INT_MAX from
  // overflowing.
  std::vector<double> stats(static_cast<size_t>(element_count({chains, draws, 2 + int64_t{covariates}})));
  const int status = velto_alaam_gibbs_sample_edges_cpu(
      ties.tails(), ties.heads(), ties.count(), nodes, int_scalar(directed), array_data(in.starts),
      in.x(), covariates, double_scalar(density), double_scalar(contagion), in.b(), chains,
      seed_from_double(double_scalar(seed)), int_scalar(burnin), int_scalar(interval), draws,
      y_ends.data(), stats.data(), int_scalar(first_chain), r_poll_hook());
  check_sampler_status("velto_alaam_gibbs_sample_edges_cpu", status);
  return cpp11::writable::list({"y_ends"_nm = r_integers_from(y_ends), "stats"_nm = r_doubles_from(stats)});
  VELTO_END
}

}  // extern "C"
