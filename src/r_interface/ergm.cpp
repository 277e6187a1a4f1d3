// R-facing functions of the ERGM family.
#include <vector>

#include "conversions.hpp"
#include "r_facing.hpp"
#include "velto_native.h"

using namespace velto_r;

doubles velto_ergm_stats_(integers adj, int n, int n_terms, int directed, integers term_codes,
                          doubles term_params, doubles node_cov) {
  require_length("adj", adj.size(), element_count({n, n}), "n*n");
  require_length("term_codes", term_codes.size(), n_terms, "n_terms");
  require_length("term_params", term_params.size(), n_terms, "n_terms");
  const std::vector<uint8_t> bytes = adjacency_bytes(adj);
  const std::vector<float> params = narrowed_floats(term_params, n_terms);
  std::vector<float> covariate(static_cast<size_t>(n));
  const bool has_covariate = n > 0 && node_cov.size() == n;
  if (has_covariate) covariate = narrowed_floats(node_cov, n);
  const std::vector<int32_t> codes = int_values(term_codes);
  cpp11::writable::doubles out(static_cast<R_xlen_t>(n_terms));
  const int status = velto_ergm_stats(bytes.data(), n, n_terms, directed, array_data(codes),
                                      array_data(params), has_covariate ? covariate.data() : nullptr,
                                      REAL(out));
  stop_on_status("velto_ergm_stats", status);
  return out;
}
