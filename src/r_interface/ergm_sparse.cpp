// R-facing routines of general ERGM models on edge lists: statistics,
// pseudo-likelihood rows, simulation, and the geodesic distances of their
// goodness of fit. A network arrives as 0-based tails and heads, n and
// directedness; the model as in ergm_model.cpp without dyadic covariates.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <cpp11/declarations.hpp>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "routine_guard.hpp"
#include "velto_sparse.h"

using namespace velto_r;

namespace {

class SparseInput {
 public:
  SparseInput(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs) {
    const cpp11::integers tail_values(tails);
    const cpp11::integers head_values(heads);
    const cpp11::integers ints(term_ints);
    const cpp11::doubles values(term_values);
    const cpp11::doubles attr_values(attrs);
    const int nodes = int_scalar(n);
    if (nodes < 1) cpp11::stop("'n' must be at least 1");
    require_length("heads", head_values.size(), tail_values.size(), "one per tail");
    const R_xlen_t k = values.size();
    if (k < 1) cpp11::stop("a model needs at least one term");
    require_length("term_ints", ints.size(), 4 * static_cast<int64_t>(k), "4 per term");
    if (attr_values.size() % nodes != 0) cpp11::stop("'attrs' must hold n values per node attribute");
    tails_ = int_values(tail_values);
    heads_ = int_values(head_values);
    for (R_xlen_t t = 0; t < k; ++t)
      terms_.push_back({ints[t], ints[k + t], ints[2 * k + t], ints[3 * k + t], values[t]});
    attrs_.assign(attr_values.begin(), attr_values.end());
    model_.n_nodes = nodes;
    model_.directed = int_scalar(directed) != 0;
    model_.n_terms = static_cast<int32_t>(k);
    model_.terms = terms_.data();
    model_.n_attrs = static_cast<int32_t>(attr_values.size() / nodes);
    model_.attrs = attrs_.empty() ? nullptr : attrs_.data();
    net_.n_nodes = nodes;
    net_.directed = model_.directed;
    net_.n_edges = static_cast<int64_t>(tails_.size());
    net_.tails = tails_.empty() ? nullptr : tails_.data();
    net_.heads = heads_.empty() ? nullptr : heads_.data();
  }
  const velto_model* model() const { return &model_; }
  const velto_edge_list* net() const { return &net_; }
  int k() const { return model_.n_terms; }

 private:
  std::vector<int32_t> tails_, heads_;
  std::vector<velto_model_term> terms_;
  std::vector<double> attrs_;
  velto_model model_{};
  velto_edge_list net_{};
};

struct SampleRun {
  velto_model_sampler config{};
  std::vector<double> stats;
  std::vector<int32_t> accepted;
  std::vector<int64_t> n_ties;
  std::vector<int32_t> tails, heads;
};

// One run of the sampler with room for `capacity` final ties per chain.
int run_sampler(const SparseInput& input, SampleRun& r, bool nets, int64_t capacity, int first_chain) {
  const size_t chains = static_cast<size_t>(r.config.n_chains);
  r.n_ties.assign(chains, 0);
  if (nets) {
    r.tails.assign(chains * static_cast<size_t>(capacity), 0);
    r.heads.assign(chains * static_cast<size_t>(capacity), 0);
  }
  velto_sparse_output out{};
  out.stats = r.stats.data();
  out.accepted = r.accepted.data();
  out.n_ties = r.n_ties.data();
  out.edge_capacity = capacity;
  out.final_tails = nets ? r.tails.data() : nullptr;
  out.final_heads = nets ? r.heads.data() : nullptr;
  return velto_sparse_sample(input.model(), input.net(), &r.config, &out, first_chain, r_poll_hook());
}

SEXP sparse_sample(const SparseInput& input, SEXP theta, SEXP chains, SEXP seed, SEXP burnin, SEXP interval,
                   SEXP samples, SEXP return_nets, int first_chain) {
  const cpp11::doubles theta_values(theta);
  require_length("theta", theta_values.size(), input.k(), "one per term");
  const std::vector<double> coef(theta_values.begin(), theta_values.end());
  SampleRun r;
  r.config.theta = coef.data();
  r.config.seed = seed_from_double(double_scalar(seed));
  r.config.n_chains = int_scalar(chains);
  r.config.n_samples = int_scalar(samples);
  r.config.burnin = int_scalar(burnin);
  r.config.interval = int_scalar(interval);
  if (r.config.n_chains < 1 || r.config.n_samples < 1) cpp11::stop("'chains' and 'samples' must be at least 1");
  const bool nets = int_scalar(return_nets) != 0;
  r.stats.assign(static_cast<size_t>(element_count({r.config.n_chains, r.config.n_samples, input.k()})), 0.0);
  r.accepted.assign(static_cast<size_t>(r.config.n_chains), 0);
  // Room for twice the start's ties; a chain that ends with more is run
  // again with room for it (the same seed gives the same chains).
  int64_t capacity = 2 * input.net()->n_edges + 1024;
  int status = run_sampler(input, r, nets, capacity, first_chain);
  const int64_t most = r.n_ties.empty() ? 0 : *std::max_element(r.n_ties.begin(), r.n_ties.end());
  if (nets && status == VELTO_ERR_RANGE && most > capacity) {
    capacity = most;
    status = run_sampler(input, r, nets, capacity, first_chain);
  }
  check_sampler_status("velto_sparse_sample", status);
  std::vector<int32_t> tails, heads;
  if (nets)
    for (size_t c = 0; c < r.n_ties.size(); ++c) {
      const size_t base = c * static_cast<size_t>(capacity), count = static_cast<size_t>(r.n_ties[c]);
      tails.insert(tails.end(), r.tails.begin() + base, r.tails.begin() + base + count);
      heads.insert(heads.end(), r.heads.begin() + base, r.heads.begin() + base + count);
    }
  std::vector<double> ties(r.n_ties.begin(), r.n_ties.end());
  using namespace cpp11::literals;
  return cpp11::writable::list({"stats"_nm = r_doubles_from(r.stats), "accepted"_nm = r_integers_from(r.accepted),
                                "n_ties"_nm = r_doubles_from(ties), "tails"_nm = r_integers_from(tails),
                                "heads"_nm = r_integers_from(heads)});
}

}  // namespace

extern "C" {

SEXP _velto_velto_sparse_stats_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                SEXP term_values, SEXP attrs) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  cpp11::writable::doubles out(static_cast<R_xlen_t>(input.k()));
  check_sampler_status("velto_sparse_stats", velto_sparse_stats(input.model(), input.net(), REAL(out),
                                                                r_poll_hook()));
  return out;
  VELTO_END
}

SEXP _velto_velto_sparse_sample_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                 SEXP term_values, SEXP attrs, SEXP theta, SEXP chains, SEXP seed,
                                 SEXP burnin, SEXP interval, SEXP samples, SEXP return_nets,
                                 SEXP first_chain) {
  VELTO_BEGIN
  return sparse_sample(SparseInput(tails, heads, n, directed, term_ints, term_values, attrs), theta, chains,
                       seed, burnin, interval, samples, return_nets, int_scalar(first_chain));
  VELTO_END
}

SEXP _velto_velto_sparse_rows_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values,
                               SEXP attrs, SEXP row_tails, SEXP row_heads) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  const std::vector<int32_t> row_t = int_values(cpp11::integers(row_tails));
  const std::vector<int32_t> row_h = int_values(cpp11::integers(row_heads));
  require_length("row_heads", static_cast<R_xlen_t>(row_h.size()), static_cast<int64_t>(row_t.size()), "one per tail");
  const int64_t rows = static_cast<int64_t>(row_t.size());
  std::vector<double> X(static_cast<size_t>(element_count({rows, input.k()})));
  std::vector<uint8_t> y(static_cast<size_t>(rows));
  check_sampler_status("velto_sparse_change_rows",
                       velto_sparse_change_rows(input.model(), input.net(), rows, array_data(row_t), array_data(row_h),
                                                X.empty() ? nullptr : X.data(), y.empty() ? nullptr : y.data(),
                                                r_poll_hook()));
  using namespace cpp11::literals;
  return cpp11::writable::list({"X"_nm = r_doubles_from(X), "y"_nm = r_integers_from(y)});
  VELTO_END
}

SEXP _velto_velto_sparse_unique_rows_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                      SEXP term_values, SEXP attrs) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  const size_t k = static_cast<size_t>(input.k());
  // Room for few distinct rows first; more room and a second pass when
  // the design has more.
  int64_t capacity = 4096, unique = 0;
  std::vector<double> X, weight;
  std::vector<uint8_t> y;
  int status = VELTO_ERR_RANGE;
  for (int pass = 0; pass < 2 && status == VELTO_ERR_RANGE; ++pass) {
    if (pass == 1) {
      if (unique <= capacity) break;
      capacity = unique;
    }
    X.assign(static_cast<size_t>(element_count({capacity, input.k()})), 0.0);
    y.assign(static_cast<size_t>(capacity), 0);
    weight.assign(static_cast<size_t>(capacity), 0.0);
    status = velto_sparse_unique_rows(input.model(), input.net(), capacity, X.data(), y.data(), weight.data(),
                                      &unique, r_poll_hook());
  }
  check_sampler_status("velto_sparse_unique_rows", status);
  const size_t u = static_cast<size_t>(unique);
  X.resize(u * k);
  y.resize(u);
  weight.resize(u);
  using namespace cpp11::literals;
  return cpp11::writable::list({"X"_nm = r_doubles_from(X), "y"_nm = r_integers_from(y),
                                "weight"_nm = r_doubles_from(weight)});
  VELTO_END
}

SEXP _velto_velto_sparse_distances_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP sources,
                                    SEXP max_distance) {
  VELTO_BEGIN
  const std::vector<int32_t> tail_values = int_values(cpp11::integers(tails));
  const std::vector<int32_t> head_values = int_values(cpp11::integers(heads));
  const std::vector<int32_t> source_values = int_values(cpp11::integers(sources));
  require_length("heads", static_cast<R_xlen_t>(head_values.size()), static_cast<int64_t>(tail_values.size()),
                 "one per tail");
  const int top = int_scalar(max_distance);
  if (top < 1) cpp11::stop("'max_distance' must be at least 1");
  velto_edge_list net{};
  net.n_nodes = int_scalar(n);
  net.directed = int_scalar(directed) != 0;
  net.n_edges = static_cast<int64_t>(tail_values.size());
  net.tails = array_data(tail_values);
  net.heads = array_data(head_values);
  std::vector<double> out(static_cast<size_t>(top) + 1);
  check_sampler_status("velto_sparse_distances",
                       velto_sparse_distances(&net, static_cast<int32_t>(source_values.size()),
                                              array_data(source_values), top, out.data(), r_poll_hook()));
  return r_doubles_from(out);
  VELTO_END
}

SEXP _velto_velto_sparse_check_(SEXP n, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs) {
  VELTO_BEGIN
  const SparseInput input(cpp11::writable::integers(), cpp11::writable::integers(), n, directed, term_ints,
                          term_values, attrs);
  return cpp11::as_sexp(velto_sparse_check(input.model(), input.net()));
  VELTO_END
}

}  // extern "C"
