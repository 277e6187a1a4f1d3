// R-facing function of the multi-network actor-oriented simulation.
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "saom_conversions.hpp"
#include "velto_native.h"

using namespace velto_r;
using namespace cpp11::literals;

namespace {

// The record of one call and the storage it points into: rates and
// parameters per run as floats, the effect arrays, the packed networks.
struct MultiRecord {
  // Converts and length-checks the R vectors in the initialisers, then fills the model with plain
  // pointers to the converted copies. A vector that is too short therefore throws before the model
  // is filled in. Only the networks are packed with their transposed rows; the permitted masks
  // need rows alone.
  MultiRecord(int n_actors, int n_effects, int n_runs, int n_networks, double seed,
              integers networks, doubles rates, doubles theta, integers effect_code,
              integers effect_kind, integers effect_net, integers effect_other_net,
              doubles effect_table, doubles effect_param, doubles effect_param2,
              doubles effect_cov, integers permitted, integers undirected, int n_active)
      : n(n_actors), H(n_effects), J(n_runs), I(n_networks),
        nets(packed_networks("networks", networks, n, I, true)),
        masks(packed_networks("permitted", permitted, n, I, false)),
        run_rates(per_run_floats("rates", rates, I, J, "n_networks")),
        run_theta(per_run_floats("theta", theta, H, J, "n_effects")),
        codes(int_copy("effect_code", effect_code, H, "n_effects")),
        kinds(int_copy("effect_kind", effect_kind, H, "n_effects")),
        nets_of(int_copy("effect_net", effect_net, H, "n_effects")),
        others(int_copy("effect_other_net", effect_other_net, H, "n_effects")),
        table(optional_floats("effect_table", effect_table, element_count({H, int64_t{n} + 1}),
                              "n_effects*(n+1)")),
        param1(optional_floats("effect_param", effect_param, H, "n_effects")),
        param2(optional_floats("effect_param2", effect_param2, H, "n_effects")),
        cov(optional_floats("effect_cov", effect_cov, element_count({H, n}), "n_effects*n")),
        directions(int_copy("undirected", undirected, I, "n_networks")),
        no_dyadic_covariate(static_cast<size_t>(H), -1),
        active(static_cast<size_t>(n)) {
    // Also refuses n = 0, since no n_active can then satisfy both bounds.
    if (n_active < 1 || n_active > n) cpp11::stop("'n_active' must lie in 1..n_actors");
    // Actors are listed in index order, so the active ones are a prefix: with n = 5 and n_active =
    // 3 the list holds 0 to 4 and the model counts only 0, 1 and 2.
    for (int i = 0; i < n; ++i) active[i] = i;
    model.version = velto_abi_version();
    model.n_actors = n;
    // Must agree with the row width packed_networks used, because network k is found at word k*n*W
    // of the packed rows.
    model.words_per_row = words_per_row_of(n);
    model.n_effects = H;
    model.n_runs = J;
    model.n_networks = I;
    model.reserved = 0;
    // From here on the model borrows storage from the members above, so its pointers are valid
    // only while this record exists.
    model.net_rows = nets.rows.data();
    model.net_cols = nets.cols.data();
    model.rates = run_rates.data();
    model.theta = run_theta.data();
    model.effect_code = codes.data();
    model.effect_kind = kinds.data();
    model.effect_net = nets_of.data();
    model.effect_other_net = others.data();
    // These four arrays may be empty, which stands for an absent argument, so they go through
    // optional_data rather than a plain data() call.
    model.effect_table = optional_data(table);
    model.effect_param = optional_data(param1);
    model.effect_param2 = optional_data(param2);
    model.effect_cov = optional_data(cov);
    // No dyadic covariate is accepted by this interface: the array is null and each effect's index
    // is -1, so no effect refers to one.
    model.dyad_cov = nullptr;
    model.effect_dyad_index = no_dyadic_covariate.data();
    model.permitted_rows = masks.rows.data();
    model.undirected = directions.data();
    model.seed = seed_from_double(seed);
    model.active_actors = active.data();
    model.n_active = n_active;
  }

  // Declared first because members are initialised in declaration order and the later initialisers
  // read these sizes; moved below the vectors, they would be read before being set.
  const int n, H, J, I;
  // The converted arrays are const, so nothing can resize them and leave the model with dangling
  // pointers.
  const PackedNetworks nets, masks;
  const std::vector<float> run_rates, run_theta;
  const std::vector<int32_t> codes, kinds, nets_of, others;
  const std::vector<float> table, param1, param2, cov;
  const std::vector<int32_t> directions, no_dyadic_covariate;
  // Not const, unlike its neighbours, because the constructor body fills it after it has been
  // sized.
  std::vector<int32_t> active;
  // Value-initialised, so a field the constructor does not assign starts as zero or null. A copy
  // of the record would carry pointers into the original's vectors; the callers therefore keep it
  // as a local and pass its address.
  velto_saom_multi_model model{};
};

// The simulation's per-run outputs.
struct MultiOutputs {
  // Sizes every buffer for all J runs, zero-filled, and then hands their addresses to the native
  // output record. The braces fill that record by position, so their order has to follow the
  // fields of velto_saom_multi_output.
  MultiOutputs(int J, int I, int H, int n)
      : rate_scores(static_cast<size_t>(element_count({J, I}))),
        scores(static_cast<size_t>(element_count({J, H}))),
        end_time(static_cast<size_t>(J)),
        steps(static_cast<size_t>(J)),
        final_nets(static_cast<size_t>(element_count({J, I, n, n}))),
        out{velto_abi_version(), rate_scores.data(), scores.data(), end_time.data(), steps.data(),
            final_nets.data()} {}
  std::vector<float> rate_scores, scores;
  std::vector<double> end_time;
  std::vector<int32_t> steps;
  // One byte per cell for every run and network: 100 runs of 2 networks with 50 actors take
  // 500,000 bytes.
  std::vector<uint8_t> final_nets;
  // Stays the last member: its initialiser takes data() of the vectors above, which must already
  // have their final size.
  velto_saom_multi_output out;
};

}  // namespace

// Runs the simulation with every actor active, since n is also passed as n_active, and returns the
// final networks of all runs. The memory estimate is checked first, so an oversized request is
// refused before the conversions and buffers are allocated.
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
  // Held in a local until the function returns because the native call reads through the model's
  // pointers.
  const MultiRecord record(n, H, J, I, seed, networks, rates, theta, effect_code, effect_kind,
                           effect_net, effect_other_net, effect_table, effect_param, effect_param2,
                           effect_cov, permitted, undirected, n);
  MultiOutputs outputs(J, I, H, n);
  // The status is examined before any buffer is turned into an R vector. first_run is handed on
  // unchanged, whereas velto_simulate_multi_stats_ passes 0.
  check_sampler_status("velto_saom_simulate_multi_cpu",
                       velto_saom_simulate_multi_block_cpu(&record.model, &outputs.out, first_run,
                                                           r_poll_hook()));

  // R has no single-precision or byte-sized integer vectors, so scores widen to doubles and
  // network cells to integers. The vectors are flat; no dimensions are set here.
  return cpp11::writable::list({"rscores"_nm = r_doubles_from(outputs.rate_scores),
                                "scores"_nm = r_doubles_from(outputs.scores),
                                "ntim"_nm = r_doubles_from(outputs.end_time),
                                "steps"_nm = r_integers_from(outputs.steps),
                                "a_ends"_nm = r_integers_from(outputs.final_nets)});
}

// Works in two native passes over the same record and buffers: the first simulates and fills the
// final networks, the second compares them with the starting networks to obtain distances and
// statistics. The second pass therefore has to follow a completed first one.
cpp11::writable::list velto_simulate_multi_stats_(int n_actors, int n_effects, int n_runs,
                                                  int n_networks, double seed, integers networks,
                                                  doubles rates, doubles theta,
                                                  integers effect_code, integers effect_kind,
                                                  integers effect_net, integers effect_other_net,
                                                  doubles effect_table, doubles effect_param,
                                                  doubles effect_param2, doubles effect_cov,
                                                  integers permitted, integers undirected,
                                                  int n_active, int keep_networks) {
  const int n = n_actors, H = n_effects, J = n_runs, I = n_networks;
  // As velto_simulate_multi_cpu_, with the distances and statistics (two
  // doubles per run and network or effect) in place of the networks; only
  // the first n_active actors receive ministeps (the others, such as the
  // activities of a two-mode network, only receive ties); the final
  // networks as well when keep_networks is set.
  require_memory("the simulation's outputs",
                 bytes_of({J, int64_t{I} + H}, 28) + bytes_of({J}, 12) +
                     bytes_of({J, I, n, n}, keep_networks ? 5 : 1),
                 "ask for fewer runs");
  // For a two-mode network of 30 actors and 10 activities, n_actors is 40 and n_active 30, with
  // the actors numbered first.
  const MultiRecord record(n, H, J, I, seed, networks, rates, theta, effect_code, effect_kind,
                           effect_net, effect_other_net, effect_table, effect_param, effect_param2,
                           effect_cov, permitted, undirected, n_active);
  // The final networks are allocated even when keep_networks is 0, because the statistics are
  // computed from them.
  MultiOutputs outputs(J, I, H, n);
  check_sampler_status("velto_saom_simulate_multi_cpu",
                       velto_saom_simulate_multi_block_cpu(&record.model, &outputs.out, 0,
                                                           r_poll_hook()));
  // The statistics read the parameters, covariates and tables in double
  // precision, as the observed statistics do.
  const std::vector<uint8_t> start = adjacency_bytes(networks);
  // Allocated as R vectors at once, so the native code writes straight into the memory that is
  // returned.
  cpp11::writable::doubles distance(static_cast<R_xlen_t>(element_count({J, I})));
  cpp11::writable::doubles stats(static_cast<R_xlen_t>(element_count({J, H})));
  check_sampler_status(
      "velto_saom_multi_run_stats",
      velto_saom_multi_run_stats(n, I, H, J, start.data(), outputs.final_nets.data(),
                                 record.codes.data(), record.nets_of.data(), record.others.data(),
                                 effect_param.size() ? REAL(effect_param) : nullptr,
                                 effect_param2.size() ? REAL(effect_param2) : nullptr,
                                 effect_cov.size() ? REAL(effect_cov) : nullptr,
                                 effect_table.size() ? REAL(effect_table) : nullptr,
                                 record.directions.data(), REAL(distance), REAL(stats),
                                 r_poll_hook()));
  cpp11::writable::list result({"rscores"_nm = r_doubles_from(outputs.rate_scores),
                                "scores"_nm = r_doubles_from(outputs.scores),
                                "ntim"_nm = r_doubles_from(outputs.end_time),
                                "steps"_nm = r_integers_from(outputs.steps),
                                "distance"_nm = distance, "stats"_nm = stats});
  // Appended last, so the other elements keep their positions either way. Converting turns each
  // one-byte cell into a four-byte integer as well, which is why the memory estimate counts 5
  // bytes per cell here and 1 otherwise.
  if (keep_networks) result.push_back({"a_ends"_nm = r_integers_from(outputs.final_nets)});
  return result;
}
