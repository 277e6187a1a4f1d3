// R-facing functions of the descriptive statistics family.
#include <cstdint>
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "velto_native.h"

using namespace velto_r;

namespace {

// The values of an optional vector as the native code reads them: null when
// the vector is empty, R's own storage when R exposes it, else a copy (for
// vectors whose storage R computes lazily).
template <typename T>
const T* values_or_null(const cpp11::r_vector<T>& x, std::vector<T>& copy) {
  if (x.size() == 0) return nullptr;
  // The result may point into R's vector or into `copy`, so both must outlive its use. Asking for
  // the pointer in this way does not force R to build the storage of a lazy vector.
  if (const void* data = DATAPTR_OR_NULL(x.data())) return static_cast<const T*>(data);
  copy.assign(x.begin(), x.end());
  return copy.data();
}

// Refuses an optional vector that is given (non-empty) but shorter than read.
void require_optional_length(const char* name, R_xlen_t actual, int64_t needed,
                             const char* formula) {
  // An empty vector passes here and later reaches the engine as a null pointer through the
  // conversion helpers.
  if (actual > 0) require_length(name, actual, needed, formula);
}

// Whether any of the first k codes reads its weight table row.
bool any_weight_table_code(const integers& codes, int k) {
  // Reads k codes without a bounds check, so the length of `codes` must have been checked first.
  for (int e = 0; e < k; ++e) {
    const int code = codes[e];
    // Code 25 lies between the two cases and does not need the table.
    if (code == 24 || (code >= 26 && code <= 30)) return true;
  }
  return false;
}

}  // namespace

// Every length is checked before any pointer is taken, because the engine receives bare pointers
// and counts and has no means of seeing how long a vector is.
doubles velto_network_stats_(integers adj, int n_actors, int n_effects, integers effect_code,
                             doubles effect_param, doubles effect_param2, doubles effect_cov,
                             integers stat_skip, integers effect_on_behavior,
                             doubles stat_actor_values, integers stat_int_a, integers stat_int_b,
                             doubles effect_table, int undirected) {
  // Widened to 64 bits so that n + 1 cannot overflow and the size calculations start from 64-bit
  // values.
  const int64_t n = n_actors, k = n_effects;
  const int64_t per_actor = element_count({n}), per_effect = element_count({k});
  const int64_t per_effect_actor = element_count({k, n});
  require_length("adj", adj.size(), element_count({n, n}), "n_actors*n_actors");
  require_length("effect_code", effect_code.size(), per_effect, "n_effects");
  require_optional_length("effect_param", effect_param.size(), per_effect, "n_effects");
  require_optional_length("effect_param2", effect_param2.size(), per_effect, "n_effects");
  require_optional_length("effect_cov", effect_cov.size(), per_effect_actor, "n_effects*n_actors");
  require_optional_length("stat_skip", stat_skip.size(), per_effect_actor, "n_effects*n_actors");
  require_optional_length("effect_on_behavior", effect_on_behavior.size(), per_effect, "n_effects");
  require_optional_length("stat_actor_values", stat_actor_values.size(), per_actor, "n_actors");
  require_optional_length("stat_int_a", stat_int_a.size(), per_actor, "n_actors");
  require_optional_length("stat_int_b", stat_int_b.size(), per_actor, "n_actors");
  // The table is demanded only when some effect reads it. It has a row of n + 1 values per effect:
  // 3 effects and 50 actors need 3 * 51 = 153.
  if (k > 0 && any_weight_table_code(effect_code, n_effects))
    require_length("effect_table", effect_table.size(), element_count({k, n + 1}),
                   "n_effects*(n_actors+1)");

  const std::vector<uint8_t> bytes = adjacency_bytes(adj);
  const std::vector<uint8_t> skip = adjacency_bytes(stat_skip);
  // Holders for values_or_null(), one per vector so that no copy replaces another. They stay empty
  // when R's own storage can be used, and must remain in scope until the engine returns.
  std::vector<int> codes, on_behavior, int_a, int_b;
  std::vector<double> param, param2, cov, actor_values, table;
  // Guards the length of the R vector against a negative effect count.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(k > 0 ? k : 0));
  const int status = velto_network_stats_polled(
      optional_data(bytes), n_actors, n_effects,
      values_or_null(effect_code, codes), values_or_null(effect_param, param),
      values_or_null(effect_param2, param2), values_or_null(effect_cov, cov),
      optional_data(skip), values_or_null(effect_on_behavior, on_behavior),
      values_or_null(stat_actor_values, actor_values), values_or_null(stat_int_a, int_a),
      values_or_null(stat_int_b, int_b), values_or_null(effect_table, table), undirected,
      REAL(out), r_poll_hook());
  // A cancelled run throws here, so partly filled statistics are not returned.
  check_sampler_status("velto_network_stats", status);
  return out;
}
