// R-facing routines of ALAAMs with a chosen set of effects: statistics and
// change statistics, Gibbs chains and the exchange algorithm. A model
// arrives as the network (row-major integers, a handle made by
// velto_alaam_network_, or list(tails, heads) of 0-based ties), n, directedness, the effect codes and the
// covariates of the effects (n values per effect, one effect after the
// other).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <cpp11/declarations.hpp>
#include <cpp11/external_pointer.hpp>

#include "alaam_edges.hpp"
#include "conversions.hpp"
#include "interrupts.hpp"
#include "routine_guard.hpp"
#include "velto_native.h"

using namespace velto_r;
using namespace cpp11::literals;

namespace {

using NetworkBytes = cpp11::external_pointer<std::vector<uint8_t>>;

// The model record and the copies it points into.
class AlaamModelInput {
 public:
  // Fills model_ from one of three forms of network, told apart by the R type. A list sets ties_,
  // a handle lends its byte vector through adj_, and anything else is read as an integer matrix
  // and copied to bytes_. model_ then points into this object's own vectors as well as into R's
  // memory, so the object has to outlive the native call, and a copy of it would still point into
  // the original.
  AlaamModelInput(SEXP network, SEXP n, SEXP directed, SEXP effects, SEXP covariates) {
    const int nodes = int_scalar(n);
    // Computed in 64 bits, since n = 50000 already gives 2500000000 cells.
    const int64_t cells = element_count({nodes, nodes});
    if (TYPEOF(network) == VECSXP) {
      // A tie list: list(tails, heads), 0-based, read in place.
      if (Rf_xlength(network) != 2) cpp11::stop("'network' must be list(tails, heads)");
      // Builds the object inside the optional because TieArrays has no default constructor. As a
      // member it keeps both R vectors protected for as long as model_ points at them.
      ties_.emplace(VECTOR_ELT(network, 0), VECTOR_ELT(network, 1));
    } else if (TYPEOF(network) == EXTPTRSXP) {
      const NetworkBytes handle(network);
      if (handle.get() == nullptr)
        cpp11::stop("'network' is an expired network handle (saved and reloaded?); make a new one");
      // A handle must match n*n exactly, whereas an integer matrix below may be longer than
      // needed.
      if (static_cast<int64_t>(handle.get()->size()) != cells)
        cpp11::stop("'network' holds %.0f cells, not n*n = %.0f", static_cast<double>(handle.get()->size()),
                    static_cast<double>(cells));
      // Borrowed without a copy. The bytes belong to the external pointer, which R keeps alive as
      // an argument of the running call.
      adj_ = handle.get()->data();
    } else {
      const cpp11::integers adjacency(network);
      require_length("adj", adjacency.size(), cells, "n*n");
      bytes_ = adjacency_bytes(adjacency);
      adj_ = array_data(bytes_);
    }
    codes_ = int_values(cpp11::integers(effects));
    const cpp11::doubles values(covariates);
    // Without effects the length of covariates is not checked. Otherwise, 50 nodes and 3 effects
    // need at least 150 values.
    if (!codes_.empty())
      require_length("covariates", values.size(), element_count({nodes, static_cast<int64_t>(codes_.size())}),
                     "n per effect");
    covariates_.assign(values.begin(), values.end());
    // Must come after codes_, covariates_ and bytes_ have their final contents, because filling a
    // vector can move its storage and leave these pointers dangling.
    model_ = {adj_, nodes, int_scalar(directed) != 0, static_cast<int32_t>(codes_.size()),
              array_data(codes_), array_data(covariates_)};
    // The tie fields are not part of the braces above and are set only for a tie list, in which
    // case adj_ is still null.
    if (ties_) {
      model_.tails = ties_->tails();
      model_.heads = ties_->heads();
      model_.n_ties = ties_->count();
    }
  }
  const velto_alaam_model* model() const { return &model_; }
  int n() const { return model_.n; }
  int k() const { return model_.n_effects; }

 private:
  // Empty unless the network came as a list.
  std::optional<TieArrays> ties_;
  // Owns the matrix only when it came as R integers; for a handle or a tie list it stays empty.
  std::vector<uint8_t> bytes_;
  // Points into bytes_ or into a handle's vector and is never freed here; null for a tie list.
  const uint8_t* adj_ = nullptr;
  std::vector<int32_t> codes_;
  std::vector<double> covariates_;
  velto_alaam_model model_{};
};

// Outcome bytes of `count` values (the native calls read exactly that many).
std::vector<uint8_t> outcome_bytes(SEXP y, const char* name, int64_t count) {
  // The result has as many bytes as y has values, which can be more than `count`, because only a
  // shortage is refused. The name goes into the error message.
  const cpp11::integers values(y);
  require_length(name, values.size(), count, "n per chain");
  return adjacency_bytes(values);
}

// `formula` is just the wording for the error message; the length that is enforced is `count`.
// Surplus values are copied along.
std::vector<double> double_values(SEXP x, const char* name, int64_t count, const char* formula) {
  const cpp11::doubles values(x);
  require_length(name, values.size(), count, formula);
  return std::vector<double>(values.begin(), values.end());
}

}  // namespace

extern "C" {

SEXP _velto_velto_alaam_model_stats_(SEXP network, SEXP n, SEXP directed, SEXP effects,
                                     SEXP covariates, SEXP y) {
  VELTO_BEGIN
  const AlaamModelInput input(network, n, directed, effects, covariates);
  const std::vector<uint8_t> outcome = outcome_bytes(y, "y", input.n());
  // Without effects, room for one value is still made, so the returned statistics then have length
  // 1. With 3 effects and 50 nodes, stats has 3 values and change 150.
  const int64_t k = std::max(1, input.k());
  std::vector<double> stats(static_cast<size_t>(k)), change(static_cast<size_t>(k) * std::max(1, input.n()));
  stop_on_status("velto_alaam_model_stats",
                 velto_alaam_model_stats(input.model(), array_data(outcome), stats.data(), change.data()));
  cpp11::writable::doubles change_out(change.begin(), change.end());
  return cpp11::writable::list({"stats"_nm = r_doubles_from(stats), "change"_nm = change_out});
  VELTO_END
}

SEXP _velto_velto_alaam_model_sample_(SEXP network, SEXP n, SEXP directed, SEXP effects,
                                      SEXP covariates, SEXP theta, SEXP y0, SEXP free, SEXP n_chains,
                                      SEXP seed, SEXP burnin, SEXP interval, SEXP samples) {
  VELTO_BEGIN
  const AlaamModelInput input(network, n, directed, effects, covariates);
  const int chains = int_scalar(n_chains), draws = int_scalar(samples);
  // Rules out negative factors before the sizes below, where the -1 of element_count would become
  // a huge size_t.
  if (chains < 1 || draws < 1) cpp11::stop("'n_chains' and 'samples' must be at least 1");
  const std::vector<double> parameters = double_values(theta, "theta", input.k(), "one per effect");
  // Every chain brings its own start: 4 chains on 50 nodes need 200 values.
  const std::vector<uint8_t> starts = outcome_bytes(y0, "y0", element_count({chains, input.n()}));
  std::vector<uint8_t> free_bytes;
  // An R value of length zero, such as NULL, skips the conversion and leaves free_bytes empty.
  // Otherwise n flags are enough, however many chains there are.
  if (Rf_xlength(free) > 0) free_bytes = outcome_bytes(free, "free", input.n());
  std::vector<uint8_t> y_ends(static_cast<size_t>(element_count({chains, input.n()})));
  // 4 chains with 1000 draws of 3 effects take 12000 values.
  std::vector<double> stats(static_cast<size_t>(element_count({chains, draws, std::max(1, input.k())})));
  const int status = velto_alaam_model_sample_cpu(
      input.model(), array_data(parameters), array_data(starts), optional_data(free_bytes), chains,
      seed_from_double(double_scalar(seed)), int_scalar(burnin), int_scalar(interval), draws,
      y_ends.data(), stats.data(), 0, r_poll_hook());
  check_sampler_status("velto_alaam_model_sample_cpu", status);
  return cpp11::writable::list({"y_ends"_nm = r_integers_from(y_ends), "stats"_nm = r_doubles_from(stats)});
  VELTO_END
}

SEXP _velto_velto_alaam_exchange_(SEXP network, SEXP n, SEXP directed, SEXP effects,
                                  SEXP covariates, SEXP y, SEXP missing, SEXP prior_mean,
                                  SEXP prior_sd, SEXP proposal_chol, SEXP theta0, SEXP n_chains,
                                  SEXP iterations, SEXP aux_sweeps, SEXP seed) {
  VELTO_BEGIN
  const AlaamModelInput input(network, n, directed, effects, covariates);
  const int k = input.k(), chains = int_scalar(n_chains), draws = int_scalar(iterations);
  if (chains < 1 || draws < 1) cpp11::stop("'n_chains' and 'iterations' must be at least 1");
  // One observed outcome per chain, so y holds n values for each of them and not just n in total.
  const std::vector<uint8_t> outcome = outcome_bytes(y, "y", element_count({chains, input.n()}));
  std::vector<uint8_t> missing_bytes;
  // Optional like `free` in the sampler above: length zero means no flags, and otherwise one set
  // of n flags is required, not one per chain.
  if (Rf_xlength(missing) > 0) missing_bytes = outcome_bytes(missing, "missing", input.n());
  const std::vector<double> mean = double_values(prior_mean, "prior_mean", k, "one per effect");
  const std::vector<double> sd = double_values(prior_sd, "prior_sd", k, "one per effect");
  // A full K*K matrix is needed, 9 values for 3 effects, even though a Cholesky factor has only a
  // triangle of nonzero entries.
  const std::vector<double> chol = double_values(proposal_chol, "proposal_chol", element_count({k, k}), "K*K");
  const std::vector<double> starts = double_values(theta0, "theta0", element_count({chains, k}), "K per chain");
  // Holds bare pointers to the local vectors above, so those must stay unchanged and in scope
  // until the native call has returned.
  velto_alaam_exchange settings{array_data(mean), array_data(sd), array_data(chol), array_data(starts),
                                optional_data(missing_bytes), chains, draws, int_scalar(aux_sweeps)};
  std::vector<double> out(static_cast<size_t>(element_count({chains, draws, std::max(1, k)})));
  // One value per chain, kept as a double so that it goes back to R as a numeric vector.
  std::vector<double> accepted(static_cast<size_t>(chains));
  std::vector<uint8_t> y_ends(static_cast<size_t>(element_count({chains, input.n()})));
  const int status = velto_alaam_exchange_cpu(input.model(), array_data(outcome), &settings,
                                              seed_from_double(double_scalar(seed)), out.data(),
                                              accepted.data(), y_ends.data(), r_poll_hook());
  check_sampler_status("velto_alaam_exchange_cpu", status);
  return cpp11::writable::list({"draws"_nm = r_doubles_from(out), "accepted"_nm = r_doubles_from(accepted),
                                "y_ends"_nm = r_integers_from(y_ends)});
  VELTO_END
}

}  // extern "C"
