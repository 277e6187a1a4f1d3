// R-facing functions of the actor-oriented family: the period simulation.
#include <optional>
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "saom_conversions.hpp"
#include "velto_native.h"

using namespace velto_r;

namespace {

// Sizes the native code rejects with status 2: nothing n-sized is read then,
// so no vector is checked or packed against such an n.
bool valid_actor_count(int n) { return n >= 1 && n <= 8192; }

// The period simulation of both routines; `behavior_cov` null: the classic
// entry point, else its L*n values go to the extended one.
cpp11::writable::list simulate_period(
    int n_actors, int n_effects, int n_runs, double seed, integers network, double rate,
    doubles theta, integers effect_code, integers effect_kind, integers effect_on_behavior,
    integers effect_dyad_index, doubles effect_cov, doubles effect_table,
    doubles stat_actor_values, doubles effect_param, doubles effect_param2, integers stat_skip,
    int max_outdegree, int conditional, int target_distance, int undirected,
    int n_behavior_effects, double behavior_rate, doubles behavior_theta,
    integers behavior_code, integers behavior_start, integers behavior_distance_actors,
    int behavior_min, int behavior_max, double behavior_center, double behavior_range,
    double behavior_sim_mean, int return_final_nets, const doubles* behavior_cov,
    int first_run) {
  const int64_t J = n_runs, K = n_effects, L = n_behavior_effects;
  const int64_t n = valid_actor_count(n_actors) ? n_actors : 0;
  const bool behavior = L > 0;

  // Per-run copies first: a negative run or effect count fails here with
  // the standard length error.
  const std::vector<float> rates = per_run_float(rate, J);
  const std::vector<float> theta_rows = per_run_floats("theta", theta, K, J, "n_effects");
  const std::vector<int32_t> codes = int_copy("effect_code", effect_code, K, "n_effects");
  const std::vector<int32_t> kinds = int_copy("effect_kind", effect_kind, K, "n_effects");
  const std::vector<int32_t> on_behavior =
      int_copy("effect_on_behavior", effect_on_behavior, K, "n_effects");
  const std::vector<int32_t> dyad_index =
      int_copy("effect_dyad_index", effect_dyad_index, K, "n_effects");
  const std::vector<double> cov =
      optional_doubles("effect_cov", effect_cov, element_count({K, n}), "n_effects*n");
  const std::vector<double> table =
      optional_doubles("effect_table", effect_table, element_count({K, n + 1}), "n_effects*(n+1)");
  const std::vector<double> actor_values =
      optional_doubles("stat_actor_values", stat_actor_values, n, "n");
  const std::vector<double> param1 = optional_doubles("effect_param", effect_param, K, "n_effects");
  const std::vector<double> param2 =
      optional_doubles("effect_param2", effect_param2, K, "n_effects");
  const std::vector<uint8_t> skip =
      optional_bytes("stat_skip", stat_skip, element_count({K, n}), "n_effects*n");
  const PackedNetworks packed = n > 0 ? packed_networks("network", network, n_actors, 1, true)
                                      : PackedNetworks{};

  std::vector<float> behavior_rates, behavior_theta_rows;
  std::vector<int32_t> behavior_codes, start_values, distance_flags;
  if (behavior) {
    behavior_rates = per_run_float(behavior_rate, J);
    behavior_theta_rows =
        per_run_floats("behavior_theta", behavior_theta, L, J, "n_behavior_effects");
    behavior_codes = int_copy("behavior_code", behavior_code, L, "n_behavior_effects");
    start_values = optional_ints("behavior_start", behavior_start, n, "n");
    distance_flags = optional_ints("behavior_distance_actors", behavior_distance_actors, n, "n");
  }
  std::vector<double> behavior_cov_values;
  if (behavior_cov && behavior)
    behavior_cov_values = optional_doubles("behavior_cov", *behavior_cov, element_count({L, n}),
                                           "n_behavior_effects*n");

  velto_saom_period_model model{};
  model.version = VELTO_ABI_VERSION;
  model.n_actors = n_actors;
  model.words_per_row = words_per_row_of(n_actors);
  model.n_effects = n_effects;
  model.n_runs = n_runs;
  model.net_rows = optional_data(packed.rows);
  model.net_cols = optional_data(packed.cols);
  model.rates = optional_data(rates);
  model.theta = array_data(theta_rows);
  model.effect_code = array_data(codes);
  model.effect_kind = array_data(kinds);
  model.effect_on_behavior = array_data(on_behavior);
  model.effect_dyad_index = array_data(dyad_index);
  model.effect_cov = optional_data(cov);
  model.effect_table = optional_data(table);
  model.stat_actor_values = optional_data(actor_values);
  model.effect_param = optional_data(param1);
  model.effect_param2 = optional_data(param2);
  model.stat_skip = optional_data(skip);
  model.max_outdegree = max_outdegree;
  model.conditional = conditional;
  model.target_distance = target_distance;
  model.undirected = undirected;
  model.seed = seed_from_double(seed);
  model.n_active = n_actors;
  model.n_behavior_effects = n_behavior_effects;
  model.behavior_range = 1.0f;
  if (behavior) {
    model.behavior_rates = behavior_rates.data();
    model.behavior_theta = behavior_theta_rows.data();
    model.behavior_code = behavior_codes.data();
    model.behavior_start = optional_data(start_values);
    model.behavior_distance_actors = optional_data(distance_flags);
    model.behavior_min = behavior_min;
    model.behavior_max = behavior_max;
    model.behavior_center = static_cast<float>(behavior_center);
    model.behavior_range = static_cast<float>(behavior_range);
    model.behavior_sim_mean = static_cast<float>(behavior_sim_mean);
  }

  // Outputs, zero-filled; "stats" is written by the native code in place.
  const size_t runs = static_cast<size_t>(J);
  cpp11::writable::doubles stats(static_cast<R_xlen_t>(element_count({J, K})));
  double* stats_data = REAL(static_cast<SEXP>(stats));
  for (R_xlen_t k = 0; k < stats.size(); ++k) stats_data[k] = 0.0;
  std::vector<float> scores(static_cast<size_t>(element_count({J, K + 1})));
  std::vector<double> end_time(runs);
  std::vector<int32_t> distance(runs), distance_final(runs), steps(runs);
  std::vector<float> behavior_scores;
  std::vector<int32_t> behavior_distance, behavior_end;
  if (behavior) {
    behavior_scores.resize(static_cast<size_t>(element_count({J, L + 1})));
    behavior_distance.resize(runs);
    behavior_end.resize(static_cast<size_t>(element_count({J, n})));
  }
  std::vector<uint8_t> final_nets;
  if (return_final_nets) final_nets.resize(static_cast<size_t>(element_count({J, n, n})));

  velto_saom_period_output out{};
  out.version = VELTO_ABI_VERSION;
  out.stats = stats_data;
  out.end_time = end_time.data();
  out.scores = scores.data();
  out.distance = distance.data();
  out.distance_final = distance_final.data();
  out.steps = steps.data();
  if (behavior) {
    out.behavior_distance = behavior_distance.data();
    out.behavior_scores = behavior_scores.data();
    out.behavior_end = behavior_end.data();
  }
  out.want_final_nets = return_final_nets ? 1 : 0;
  out.final_nets = return_final_nets ? final_nets.data() : nullptr;

  velto_saom_period_extension ext{};
  ext.version = VELTO_ABI_VERSION;
  ext.behavior_cov = optional_data(behavior_cov_values);
  check_sampler_status(behavior_cov ? "velto_saom_simulate_period_ext_cpu"
                                    : "velto_saom_simulate_period_cpu",
                       velto_saom_simulate_period_block_cpu(&model, behavior_cov ? &ext : nullptr,
                                                            &out, first_run, r_poll_hook()));

  using namespace cpp11::literals;
  cpp11::writable::list result({"stats"_nm = stats, "scores"_nm = r_doubles_from(scores),
                                "ntim"_nm = r_doubles_from(end_time),
                                "dist"_nm = r_integers_from(distance),
                                "dist_stat"_nm = r_integers_from(distance_final),
                                "steps"_nm = r_integers_from(steps)});
  if (behavior) {
    result.push_back("bscores"_nm = r_doubles_from(behavior_scores));
    result.push_back("bdist"_nm = r_integers_from(behavior_distance));
    result.push_back("z_end"_nm = r_integers_from(behavior_end));
  }
  if (return_final_nets) result.push_back("a_ends"_nm = r_integers_from(final_nets));
  return result;
}

}  // namespace

cpp11::writable::list velto_simulate_period_cpu_(
    int n_actors, int n_effects, int n_runs, double seed, integers network, double rate,
    doubles theta, integers effect_code, integers effect_kind, integers effect_on_behavior,
    integers effect_dyad_index, doubles effect_cov, doubles effect_table,
    doubles stat_actor_values, doubles effect_param, doubles effect_param2, integers stat_skip,
    int max_outdegree, int conditional, int target_distance, int undirected,
    int n_behavior_effects, double behavior_rate, doubles behavior_theta,
    integers behavior_code, integers behavior_start, integers behavior_distance_actors,
    int behavior_min, int behavior_max, double behavior_center, double behavior_range,
    double behavior_sim_mean, int return_final_nets, int first_run) {
  return simulate_period(n_actors, n_effects, n_runs, seed, network, rate, theta, effect_code,
                         effect_kind, effect_on_behavior, effect_dyad_index, effect_cov,
                         effect_table, stat_actor_values, effect_param, effect_param2, stat_skip,
                         max_outdegree, conditional, target_distance, undirected,
                         n_behavior_effects, behavior_rate, behavior_theta, behavior_code,
                         behavior_start, behavior_distance_actors, behavior_min, behavior_max,
                         behavior_center, behavior_range, behavior_sim_mean, return_final_nets,
                         nullptr, first_run);
}

cpp11::writable::list velto_simulate_period_ext_(
    int n_actors, int n_effects, int n_runs, double seed, integers network, double rate,
    doubles theta, integers effect_code, integers effect_kind, integers effect_on_behavior,
    integers effect_dyad_index, doubles effect_cov, doubles effect_table,
    doubles stat_actor_values, doubles effect_param, doubles effect_param2, integers stat_skip,
    int max_outdegree, int conditional, int target_distance, int undirected,
    int n_behavior_effects, double behavior_rate, doubles behavior_theta,
    integers behavior_code, integers behavior_start, integers behavior_distance_actors,
    int behavior_min, int behavior_max, double behavior_center, double behavior_range,
    double behavior_sim_mean, int return_final_nets, doubles behavior_cov, int first_run) {
  return simulate_period(n_actors, n_effects, n_runs, seed, network, rate, theta, effect_code,
                         effect_kind, effect_on_behavior, effect_dyad_index, effect_cov,
                         effect_table, stat_actor_values, effect_param, effect_param2, stat_skip,
                         max_outdegree, conditional, target_distance, undirected,
                         n_behavior_effects, behavior_rate, behavior_theta, behavior_code,
                         behavior_start, behavior_distance_actors, behavior_min, behavior_max,
                         behavior_center, behavior_range, behavior_sim_mean, return_final_nets,
                         &behavior_cov, first_run);
}

cpp11::writable::list velto_simulate_period_block_(
    int n_actors, int n_effects, int n_runs, double seed, integers network, double rate,
    doubles theta, integers effect_code, integers effect_kind, integers effect_on_behavior,
    integers effect_dyad_index, doubles effect_cov, doubles effect_table,
    doubles stat_actor_values, doubles effect_param, doubles effect_param2, integers stat_skip,
    int max_outdegree, int conditional, int target_distance, int undirected,
    int n_behavior_effects, double behavior_rate, doubles behavior_theta,
    integers behavior_code, integers behavior_start, integers behavior_distance_actors,
    int behavior_min, int behavior_max, double behavior_center, double behavior_range,
    double behavior_sim_mean, int return_final_nets, SEXP behavior_cov, int first_run) {
  std::optional<doubles> cov;
  if (behavior_cov != R_NilValue) cov.emplace(behavior_cov);
  return simulate_period(n_actors, n_effects, n_runs, seed, network, rate, theta, effect_code,
                         effect_kind, effect_on_behavior, effect_dyad_index, effect_cov,
                         effect_table, stat_actor_values, effect_param, effect_param2, stat_skip,
                         max_outdegree, conditional, target_distance, undirected,
                         n_behavior_effects, behavior_rate, behavior_theta, behavior_code,
                         behavior_start, behavior_distance_actors, behavior_min, behavior_max,
                         behavior_center, behavior_range, behavior_sim_mean, return_final_nets,
                         cov ? &*cov : nullptr, first_run);
}

cpp11::writable::list velto_saom_effect_catalogue_() {
  const int count = velto_saom_effect_count();
  cpp11::writable::strings name(count), description(count);
  cpp11::writable::integers code(count), family(count), parameter(count);
  cpp11::writable::logicals covariate(count);
  for (int k = 0; k < count; ++k) {
    velto_saom_effect_info info{};
    stop_on_status("velto_saom_effect_catalogue", velto_saom_effect_catalogue(k, &info));
    name[k] = info.name;
    description[k] = info.description;
    code[k] = info.code;
    family[k] = info.family;
    parameter[k] = info.parameter;
    covariate[k] = info.covariate != 0;
  }
  using namespace cpp11::literals;
  return cpp11::writable::list({"name"_nm = name, "description"_nm = description,
                                "code"_nm = code, "family"_nm = family,
                                "parameter"_nm = parameter, "covariate"_nm = covariate});
}
