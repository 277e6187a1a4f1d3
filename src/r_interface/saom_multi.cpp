// R-facing function of the multi-network actor-oriented simulation.
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "saom_conversions.hpp"
#include "velto_native.h"

using namespace velto_r;
using namespace cpp11::literals;

cpp11::writable::list velto_simulate_multi_cpu_(int n_actors, int n_effects, int n_runs,
                                                int n_networks, double seed, integers networks,
                                                doubles rates, doubles theta, integers effect_code,
                                                integers effect_kind, integers effect_net,
                                                integers effect_other_net, doubles effect_table,
                                                doubles effect_param, doubles effect_param2,
                                                doubles effect_cov, integers permitted,
                                                integers undirected, int first_run) {
  const int n = n_actors, H = n_effects, J = n_runs, I = n_networks;
  // Rates and parameters per run (floats), scores, times, steps, networks.
  require_memory("the simulation's outputs",
                 bytes_of({J, int64_t{I} + H}, 12) + bytes_of({J}, 12) + bytes_of({J, I, n, n}, 5),
                 "ask for fewer runs");
  const uint64_t key = seed_from_double(seed);
  const PackedNetworks nets = packed_networks("networks", networks, n, I, true);
  const PackedNetworks masks = packed_networks("permitted", permitted, n, I, false);
  const std::vector<float> run_rates = per_run_floats("rates", rates, I, J, "n_networks");
  const std::vector<float> run_theta = per_run_floats("theta", theta, H, J, "n_effects");
  const std::vector<int32_t> codes = int_copy("effect_code", effect_code, H, "n_effects");
  const std::vector<int32_t> kinds = int_copy("effect_kind", effect_kind, H, "n_effects");
  const std::vector<int32_t> nets_of = int_copy("effect_net", effect_net, H, "n_effects");
  const std::vector<int32_t> others = int_copy("effect_other_net", effect_other_net, H, "n_effects");
  const std::vector<float> table = optional_floats(
      "effect_table", effect_table, element_count({H, int64_t{n} + 1}), "n_effects*(n+1)");
  const std::vector<float> param1 = optional_floats("effect_param", effect_param, H, "n_effects");
  const std::vector<float> param2 = optional_floats("effect_param2", effect_param2, H, "n_effects");
  const std::vector<float> cov = optional_floats("effect_cov", effect_cov, element_count({H, n}), "n_effects*n");
  const std::vector<int32_t> directions = int_copy("undirected", undirected, I, "n_networks");
  const std::vector<int32_t> no_dyadic_covariate(static_cast<size_t>(H), -1);
  std::vector<int32_t> active(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) active[i] = i;

  velto_saom_multi_model model{};
  model.version = velto_abi_version();
  model.n_actors = n;
  model.words_per_row = words_per_row_of(n);
  model.n_effects = H;
  model.n_runs = J;
  model.n_networks = I;
  model.reserved = 0;
  model.net_rows = nets.rows.data();
  model.net_cols = nets.cols.data();
  model.rates = run_rates.data();
  model.theta = run_theta.data();
  model.effect_code = codes.data();
  model.effect_kind = kinds.data();
  model.effect_net = nets_of.data();
  model.effect_other_net = others.data();
  model.effect_table = optional_data(table);
  model.effect_param = optional_data(param1);
  model.effect_param2 = optional_data(param2);
  model.effect_cov = optional_data(cov);
  model.dyad_cov = nullptr;
  model.effect_dyad_index = no_dyadic_covariate.data();
  model.permitted_rows = masks.rows.data();
  model.undirected = directions.data();
  model.seed = key;
  model.active_actors = active.data();
  model.n_active = n;

  std::vector<float> rate_scores(static_cast<size_t>(element_count({J, I})));
  std::vector<float> scores(static_cast<size_t>(element_count({J, H})));
  std::vector<double> end_time(static_cast<size_t>(J));
  std::vector<int32_t> steps(static_cast<size_t>(J));
  std::vector<uint8_t> final_nets(static_cast<size_t>(element_count({J, I, n, n})));
  velto_saom_multi_output out{velto_abi_version(), rate_scores.data(), scores.data(),
                              end_time.data(),     steps.data(),       final_nets.data()};

  check_sampler_status("velto_saom_simulate_multi_cpu",
                       velto_saom_simulate_multi_block_cpu(&model, &out, first_run, r_poll_hook()));

  return cpp11::writable::list({"rscores"_nm = r_doubles_from(rate_scores),
                                "scores"_nm = r_doubles_from(scores),
                                "ntim"_nm = r_doubles_from(end_time),
                                "steps"_nm = r_integers_from(steps),
                                "a_ends"_nm = r_integers_from(final_nets)});
}
