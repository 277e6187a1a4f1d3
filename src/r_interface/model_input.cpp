// The model record of the general ERGM routines from R's term table.
#include "model_input.hpp"

#include "conversions.hpp"

namespace velto_r {

ModelTable::ModelTable(int nodes, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs) {
  const cpp11::integers ints(term_ints);
  const cpp11::doubles values(term_values);
  const cpp11::doubles attr_values(attrs);
  const R_xlen_t k = values.size();
  if (k < 1) cpp11::stop("a model needs at least one term");
  require_length("term_ints", ints.size(), 4 * static_cast<int64_t>(k), "4 per term");
  // The order of the tests matters, since a node count of 0 would make the remainder undefined.
  // Empty attributes pass as zero attributes per node.
  if (nodes < 1 || attr_values.size() % nodes != 0) cpp11::stop("'attrs' must hold n values per node attribute");
  // The integer table is stored by column. With 3 terms, term 1 reads positions 1, 4, 7 and 10.
  for (R_xlen_t t = 0; t < k; ++t)
    terms_.push_back({ints[t], ints[k + t], ints[2 * k + t], ints[3 * k + t], values[t]});
  attrs_.assign(attr_values.begin(), attr_values.end());
  model_.n_nodes = nodes;
  model_.directed = int_scalar(directed) != 0;
  model_.n_terms = static_cast<int32_t>(k);
  // Taken only after the vector is complete, because a later push_back could move its storage.
  model_.terms = terms_.data();
  model_.n_attrs = static_cast<int32_t>(attr_values.size() / nodes);
  model_.attrs = attrs_.empty() ? nullptr : attrs_.data();
}

// Fields not set here, theta among them, stay zero or null until the caller fills them.
velto_model_sampler sampler_lengths(SEXP seed, SEXP chains, SEXP samples, SEXP burnin, SEXP interval) {
  velto_model_sampler config{};
  config.seed = seed_from_double(double_scalar(seed));
  config.n_chains = int_scalar(chains);
  config.n_samples = int_scalar(samples);
  config.burnin = int_scalar(burnin);
  config.interval = int_scalar(interval);
  return config;
}

}  // namespace velto_r
