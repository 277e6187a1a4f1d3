// R-facing routines of general ERGM models: statistics, pseudo-likelihood
// rows and simulation. A model arrives as the adjacency (row-major), n,
// directedness, the term table (kinds, attribute indices, a, b: K each,
// one after the other), the terms' decays, the node attributes (n per
// attribute) and the dyadic covariates (n*n row-major per covariate).
#include <cstdint>
#include <memory>
#include <vector>

#include <cpp11/declarations.hpp>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "model_input.hpp"
#include "routine_guard.hpp"
#include "velto_model.h"

using namespace velto_r;

namespace {

// The adjacency (n*n, row-major) of a call as bytes.
std::vector<uint8_t> adjacency_of(SEXP adj, int nodes) {
  // The length is checked before the conversion, so later native calls can rely on n*n bytes being
  // there.
  const cpp11::integers adjacency(adj);
  require_length("adj", adjacency.size(), element_count({nodes, nodes}), "n*n");
  return adjacency_bytes(adjacency);
}

// The model record with its network and dyadic covariates.
class ModelInput {
 public:
  // Members are initialised in declaration order, so the adjacency is checked before the term
  // table is built. The covariates come last because their count needs n from the table. The model
  // record points into covs_, so it is usable only while this object lives; the functions below
  // take it by const reference for that reason.
  ModelInput(SEXP adj, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs,
             SEXP dyad_covs)
      : bytes_(adjacency_of(adj, int_scalar(n))), table_(int_scalar(n), directed, term_ints, term_values, attrs) {
    const cpp11::doubles cov_values(dyad_covs);
    const int64_t cells = element_count({n_nodes(), n_nodes()});
    // The divisor falls back to 1 when there are no cells, which avoids a remainder by zero for n
    // = 0. With n = 3 there are 9 cells, so 18 values pass as two covariates and 10 values are
    // refused.
    if (cov_values.size() % (cells > 0 ? cells : 1) != 0)
      cpp11::stop("'dyad_covs' must hold n*n values per dyadic covariate");
    covs_.assign(cov_values.begin(), cov_values.end());
    velto_model& model = table_.model();
    model.n_dyad_covs = static_cast<int32_t>(cells > 0 ? cov_values.size() / cells : 0);
    // Null stands for no dyadic covariates and agrees with the count of 0 set above.
    model.dyad_covs = covs_.empty() ? nullptr : covs_.data();
  }
  const velto_model* model() const { return &table_.model(); }
  const uint8_t* adjacency() const { return bytes_.data(); }
  int n() const { return n_nodes(); }
  int k() const { return table_.model().n_terms; }
  int64_t dyads() const {
    // The cast comes before the multiplication because the product can exceed an int: 100,000
    // nodes give 9,999,900,000 ordered pairs. One of n and n - 1 is even, so halving for
    // undirected networks is exact: 5 nodes give 20 directed or 10 undirected dyads.
    const int64_t pairs = static_cast<int64_t>(n()) * (n() - 1);
    return table_.model().directed ? pairs : pairs / 2;
  }

 private:
  // Every later size is derived from the n in the model record, so the checks here and the native
  // code use the same number.
  int n_nodes() const { return table_.model().n_nodes; }
  std::vector<uint8_t> bytes_;
  ModelTable table_;
  std::vector<double> covs_;
};

SEXP model_stats(const ModelInput& input) {
  // The routine fills the R vector in place, one value per term, and the status check comes before
  // the vector is returned.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(input.k()));
  check_sampler_status("velto_model_stats",
                       velto_model_stats_polled(input.model(), input.adjacency(), REAL(out), r_poll_hook()));
  return out;
}

// All rows (X row-major, y), or the distinct rows with their weights. The
// buffers of the distinct rows are left uninitialised: only the pages of
// the few rows written are touched.
SEXP model_rows(const ModelInput& input, bool collapse) {
  // This is both the number of rows in the full table and the upper limit for distinct rows, since
  // no two dyads need share a row.
  const int64_t rows = input.dyads();
  // X holds one value per row and term: 10 dyads and 3 terms need 30 values.
  const size_t cells = static_cast<size_t>(element_count({rows, input.k()}));
  using namespace cpp11::literals;
  if (!collapse) {
    std::vector<double> X(cells);
    std::vector<uint8_t> y(static_cast<size_t>(rows));
    check_sampler_status("velto_model_change_rows",
                         velto_model_change_rows_polled(input.model(), input.adjacency(), rows, X.data(),
                                                        y.data(), r_poll_hook()));
    return cpp11::writable::list({"X"_nm = r_doubles_from(X), "y"_nm = r_integers_from(y)});
  }
  // Owning pointers release the three buffers even when check_sampler_status leaves the function
  // by throwing.
  std::unique_ptr<double[]> X(new double[cells]);
  std::unique_ptr<uint8_t[]> y(new uint8_t[static_cast<size_t>(rows)]);
  std::unique_ptr<double[]> weight(new double[static_cast<size_t>(rows)]);
  // The native routine reports here how many rows it wrote, which is the only part of the buffers
  // that may be read afterwards.
  int64_t unique = 0;
  check_sampler_status("velto_model_unique_rows",
                       velto_model_unique_rows_polled(input.model(), input.adjacency(), rows, X.get(),
                                                      y.get(), weight.get(), &unique, r_poll_hook()));
  const size_t u = static_cast<size_t>(unique);
  const size_t k = static_cast<size_t>(input.k());
  // Only the first u rows are copied; what follows them was never initialised. With u = 3 and k =
  // 2, that is 6 values of X, 3 of y and 3 weights.
  return cpp11::writable::list(
      {"X"_nm = r_doubles_from(std::vector<double>(X.get(), X.get() + u * k)),
       "y"_nm = r_integers_from(std::vector<uint8_t>(y.get(), y.get() + u)),
       "weight"_nm = r_doubles_from(std::vector<double>(weight.get(), weight.get() + u))});
}

// Chains 0 .. chains - 1 of the call draw the streams of chains first_chain,
// first_chain + 1, ... (0 for a whole call).
// With `starts` (n*n cells per chain, or null) chain c starts from its own
// network instead of the model's.
// With `moves` the chains make the proposals of a constrained sample space.
SEXP model_sample(const ModelInput& input, SEXP theta, SEXP mask, SEXP chains, SEXP seed,
                  SEXP burnin, SEXP interval, SEXP samples, SEXP return_nets, int first_chain,
                  SEXP starts = nullptr, const velto_model_moves* moves = nullptr) {
  const cpp11::doubles theta_values(theta);
  // The native code gets theta without a length, so a vector shorter than the number of terms has
  // to be stopped here.
  require_length("theta", theta_values.size(), input.k(), "one per term");
  const cpp11::integers mask_values(mask);
  const int64_t cells = element_count({input.n(), input.n()});
  // An empty mask means no mask and becomes a null pointer below. Any other mask must cover the
  // n*n cells.
  if (mask_values.size() != 0) require_length("mask", mask_values.size(), cells, "n*n");
  const std::vector<uint8_t> mask_bytes = adjacency_bytes(mask_values);
  const std::vector<double> coef(theta_values.begin(), theta_values.end());
  // sampler_lengths supplies the scalar settings; the pointers added next are borrowed from input
  // and from the local vectors, which stay alive through whichever sampler call is chosen.
  velto_model_sampler config = sampler_lengths(seed, chains, samples, burnin, interval);
  config.adjacency = input.adjacency();
  config.mask = mask_bytes.empty() ? nullptr : mask_bytes.data();
  config.theta = coef.data();
  const bool nets = int_scalar(return_nets) != 0;
  // Sums 8 bytes per statistic, 4 per chain for the accepted counts, and 5 per network cell (one
  // native byte, four in the R integer). For 4 chains, 1,000 samples, 3 terms and n = 50 with
  // networks: 96,000 + 16 + 50,000 bytes.
  require_memory("the simulation's outputs",
                 bytes_of({config.n_chains, config.n_samples, input.k()}, 8) +
                     bytes_of({config.n_chains}, 4) +
                     (nets ? bytes_of({cells, config.n_chains}, 5) : 0),
                 "ask for fewer chains or samples");
  cpp11::writable::doubles stats(
      static_cast<R_xlen_t>(element_count({config.n_chains, config.n_samples, input.k()})));
  // A negative chain count is taken as 0 here, since the cast would otherwise turn it into an
  // enormous size.
  std::vector<int32_t> accepted(static_cast<size_t>(config.n_chains > 0 ? config.n_chains : 0));
  std::vector<uint8_t> finals;
  // When networks are not wanted this stays empty, and the returned list still has a "nets"
  // element, of length zero.
  if (nets) finals.resize(static_cast<size_t>(element_count({cells, config.n_chains})));
  velto_model_output out{};
  out.stats = REAL(stats);
  out.accepted = accepted.data();
  out.final_nets = nets ? finals.data() : nullptr;
  // The null test has to come first: entry points without starts leave the pointer null, and it
  // must not be wrapped as an R vector.
  const bool own_starts = starts && cpp11::integers(starts).size() != 0;
  // The choice depends on moves and then on starts. With moves, an empty starts vector falls
  // through to the next branch and every chain begins at the model's adjacency.
  if (moves && own_starts) {
    const cpp11::integers start_values(starts);
    require_length("starts", start_values.size(), element_count({cells, config.n_chains}),
                   "n*n per chain");
    const std::vector<uint8_t> start_bytes = adjacency_bytes(start_values);
    check_sampler_status("velto_model_sample_moves_starts",
                         velto_model_sample_moves_starts(input.model(), &config, moves, start_bytes.data(),
                                                         &out, first_chain, r_poll_hook()));
  } else if (moves) {
    check_sampler_status("velto_model_sample_moves",
                         velto_model_sample_moves(input.model(), &config, moves, &out, first_chain,
                                                  r_poll_hook()));
  } else if (starts) {
    // Without moves, a starts argument is taken as given even when empty, so the length check
    // refuses an empty one whenever there are cells and chains to fill.
    const cpp11::integers start_values(starts);
    require_length("starts", start_values.size(), element_count({cells, config.n_chains}),
                   "n*n per chain");
    const std::vector<uint8_t> start_bytes = adjacency_bytes(start_values);
    check_sampler_status("velto_model_sample_starts",
                         velto_model_sample_starts(input.model(), &config, start_bytes.data(), &out,
                                                   first_chain, r_poll_hook()));
  } else {
    // Neither moves nor starts were passed, so every chain begins at the adjacency in the
    // configuration.
    check_sampler_status("velto_model_sample",
                         velto_model_sample_block(input.model(), &config, &out, first_chain,
                                                  r_poll_hook()));
  }
  using namespace cpp11::literals;
  // "accepted" holds one integer per chain. The networks lie chain after chain, n*n values each,
  // in one flat vector.
  return cpp11::writable::list({"stats"_nm = stats, "accepted"_nm = r_integers_from(accepted),
                                "nets"_nm = r_integers_from(finals)});
}

}  // namespace

extern "C" {

// The temporary ModelInput lasts until model_stats has returned, which keeps the pointers inside
// its model record valid for the native call. The other wrappers that build it in the argument
// list rely on the same rule.
SEXP _velto_velto_model_stats_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values,
                               SEXP attrs, SEXP dyad_covs) {
  VELTO_BEGIN
  return model_stats(ModelInput(adj, n, directed, term_ints, term_values, attrs, dyad_covs));
  VELTO_END
}

// Any non-zero collapse selects the distinct rows, and only that form of the result has a "weight"
// element.
SEXP _velto_velto_model_rows_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values,
                              SEXP attrs, SEXP dyad_covs, SEXP collapse) {
  VELTO_BEGIN
  return model_rows(ModelInput(adj, n, directed, term_ints, term_values, attrs, dyad_covs),
                    int_scalar(collapse) != 0);
  VELTO_END
}

// Passes 0 as the first chain, so the chains use the streams numbered from 0.
SEXP _velto_velto_model_sample_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values,
                                SEXP attrs, SEXP dyad_covs, SEXP theta, SEXP mask, SEXP chains,
                                SEXP seed, SEXP burnin, SEXP interval, SEXP samples,
                                SEXP return_nets) {
  VELTO_BEGIN
  return model_sample(ModelInput(adj, n, directed, term_ints, term_values, attrs, dyad_covs), theta,
                      mask, chains, seed, burnin, interval, samples, return_nets, 0);
  VELTO_END
}

// Lets a long run be split over several calls: two calls of 4 chains with first_chain 0 and 4 use
// streams 0 to 3 and 4 to 7, so no stream is drawn twice.
SEXP _velto_velto_model_sample_block_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints,
                                      SEXP term_values, SEXP attrs, SEXP dyad_covs, SEXP theta,
                                      SEXP mask, SEXP chains, SEXP seed, SEXP burnin,
                                      SEXP interval, SEXP samples, SEXP return_nets,
                                      SEXP first_chain) {
  VELTO_BEGIN
  return model_sample(ModelInput(adj, n, directed, term_ints, term_values, attrs, dyad_covs), theta,
                      mask, chains, seed, burnin, interval, samples, return_nets,
                      int_scalar(first_chain));
  VELTO_END
}

// starts needs n*n cells for every chain: 2 chains on 10 nodes take 200 values, the first 100 for
// the first chain.
SEXP _velto_velto_model_sample_starts_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints,
                                       SEXP term_values, SEXP attrs, SEXP dyad_covs, SEXP theta,
                                       SEXP mask, SEXP starts, SEXP chains, SEXP seed, SEXP burnin,
                                       SEXP interval, SEXP samples, SEXP return_nets,
                                       SEXP first_chain) {
  VELTO_BEGIN
  return model_sample(ModelInput(adj, n, directed, term_ints, term_values, attrs, dyad_covs), theta,
                      mask, chains, seed, burnin, interval, samples, return_nets,
                      int_scalar(first_chain), starts);
  VELTO_END
}

// The constrained samplers: `moves` holds the kind and the degree bounds;
// `starts` is empty (every chain starts at adj) or n*n per chain.
SEXP _velto_velto_model_sample_moves_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints,
                                      SEXP term_values, SEXP attrs, SEXP dyad_covs, SEXP theta,
                                      SEXP mask, SEXP starts, SEXP moves, SEXP chains, SEXP seed,
                                      SEXP burnin, SEXP interval, SEXP samples, SEXP return_nets,
                                      SEXP first_chain) {
  VELTO_BEGIN
  const cpp11::integers move_values(moves);
  // The three elements are read by position just below, so a shorter vector must be stopped first.
  require_length("moves", move_values.size(), 3, "kind, max_out, max_in");
  // The record lives on this function's stack and is passed by address; model_sample uses it only
  // during the call.
  const velto_model_moves record{move_values[0], move_values[1], move_values[2]};
  return model_sample(ModelInput(adj, n, directed, term_ints, term_values, attrs, dyad_covs), theta,
                      mask, chains, seed, burnin, interval, samples, return_nets,
                      int_scalar(first_chain), starts, &record);
  VELTO_END
}

// Simulated annealing towards `targets`: the final network and statistics.
SEXP _velto_velto_model_san_(SEXP adj, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values,
                             SEXP attrs, SEXP dyad_covs, SEXP mask, SEXP targets, SEXP weights,
                             SEXP seed, SEXP proposals, SEXP temperature) {
  VELTO_BEGIN
  const ModelInput input(adj, n, directed, term_ints, term_values, attrs, dyad_covs);
  const cpp11::doubles target_values(targets);
  const cpp11::doubles weight_values(weights);
  // Targets and weights are matched to the terms by position, so each needs a value for every
  // term.
  require_length("targets", target_values.size(), input.k(), "one per term");
  require_length("weights", weight_values.size(), input.k(), "one per term");
  const cpp11::integers mask_values(mask);
  const int64_t cells = element_count({input.n(), input.n()});
  // As in model_sample, an empty mask passes unchecked and reaches the native code as null.
  if (mask_values.size() != 0) require_length("mask", mask_values.size(), cells, "n*n");
  const std::vector<uint8_t> mask_bytes = adjacency_bytes(mask_values);
  const std::vector<double> goal(target_values.begin(), target_values.end());
  const std::vector<double> weight(weight_values.begin(), weight_values.end());
  velto_model_san_config config{};
  config.adjacency = input.adjacency();
  config.mask = mask_bytes.empty() ? nullptr : mask_bytes.data();
  config.targets = goal.data();
  config.weights = weight.data();
  config.seed = seed_from_double(double_scalar(seed));
  // The number of proposals arrives as a double, which allows counts beyond R's integer range. The
  // cast drops any fraction, so 1000.9 becomes 1000.
  config.proposals = static_cast<int64_t>(double_scalar(proposals));
  config.temperature = double_scalar(temperature);
  cpp11::writable::doubles stats(static_cast<R_xlen_t>(input.k()));
  std::vector<uint8_t> final_net(static_cast<size_t>(cells));
  // The statistics go directly into the R vector and the network into a byte buffer. The last two
  // fields are counters that start at 0 and are read back after the run.
  velto_model_san_output out{REAL(stats), final_net.data(), 0, 0};
  check_sampler_status("velto_model_san", velto_model_san(input.model(), &config, &out, r_poll_hook()));
  using namespace cpp11::literals;
  // R has no native 64-bit integer type, so both counters are returned as doubles, which are exact
  // up to 2^53.
  return cpp11::writable::list({"stats"_nm = stats, "net"_nm = r_integers_from(final_net),
                                "proposals"_nm = static_cast<double>(out.proposals),
                                "accepted"_nm = static_cast<double>(out.accepted)});
  VELTO_END
}

}  // extern "C"
