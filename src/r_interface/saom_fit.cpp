// R-facing functions of saom_fit(): the periods of a fit are checked and
// converted once, and every simulation of the fit then passes only what
// changes (run count, keys, parameters) and receives the statistics, scores
// and times of its runs in the order of the fit's parameters.
#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conversions.hpp"
#include "handles.hpp"
#include "r_facing.hpp"
#include "saom_conversions.hpp"
#include "saom_period.hpp"
#include "velto_native.h"

using namespace velto_r;

namespace {

// The positions (0-based) of each period's outputs among the p parameters.
struct FitLayout {
  int parameters = 0;
  bool conditional = false;
  std::vector<int> rate, effects, behavior_rate, behavior_effects;
  std::vector<int> rate_effects;  // empty without rate effects
};

// One period of the fit, with what its behaviour statistics read: the
// network at the start of the period and the behaviour's coding.
struct FitPeriod {
  PreparedPeriod period;
  std::vector<uint8_t> start;
  std::vector<int32_t> behavior_codes;
  std::vector<double> behavior_cov;  // L rows of n, or empty (all 0)
  double center, range, sim_mean;
  // M rows of n actor values: a rate effect's statistic is the sum over the
  // actors of value times the actor's distance travelled in the period.
  std::vector<double> rate_values;
  // The behaviour's start values and the actors whose changes count in its
  // distance, read by the statistics of rate effects on the behaviour.
  std::vector<int32_t> behavior_start, behavior_counted;
  // Panel data: actors whose behaviour is missing at the end (their
  // simulated value is replaced by the start value, as in the observed
  // target) and those present at the end (empty: all).
  std::vector<int32_t> end_fixed, start_values, present;
};

struct PreparedFit {
  FitLayout layout;
  std::vector<FitPeriod> periods;
};

// The statistics and scores (runs x parameters) and times (runs x periods)
// of one simulation, column after column as R stores matrices.
struct FitRuns {
  int runs;
  std::vector<double> stats, scores, time;
  std::vector<double> steps;  // ministeps of each run and period
};

std::vector<int> positions(const cpp11::list& layout, const char* name, size_t count,
                           int parameters) {
  const cpp11::integers values(layout[name]);
  if (static_cast<size_t>(values.size()) != count)
    throw std::invalid_argument(std::string("layout '") + name + "' must have " +
                                std::to_string(count) + " positions");
  std::vector<int> out;
  for (int v : values) {
    if (v == NA_INTEGER || v < 1 || v > parameters)
      throw std::invalid_argument(std::string("layout '") + name + "' has a position outside 1.." +
                                  std::to_string(parameters));
    out.push_back(v - 1);
  }
  return out;
}

FitPeriod fit_period(SEXP values) {
  const cpp11::list list(values);
  if (list.size() != kPeriodArgCount && list.size() != kPeriodArgCount + 1)
    throw std::invalid_argument("each period must be a list of the " +
                                std::to_string(kPeriodArgCount) +
                                " period simulation arguments (and optionally their extension)");
  std::array<SEXP, kPeriodArgCount> a;
  for (int k = 0; k < kPeriodArgCount; ++k) a[k] = list[k];
  PeriodArgs args = period_args_of(a);
  if (list.size() > kPeriodArgCount) set_period_extension(args, list[kPeriodArgCount]);
  FitPeriod period{PreparedPeriod(args), {}, {}, {}, args.behavior_center, args.behavior_range,
                   args.behavior_sim_mean, {}};
  const int64_t M = period.period.rate_effects();
  if (M > 0) {
    if (!args.rate_values) throw std::invalid_argument("a period with rate effects needs 'rate_values'");
    period.rate_values = double_copy("rate_values", *args.rate_values,
                                     element_count({M, args.n_actors}), "rate effects*n");
  }
  const int n = args.n_actors, L = args.n_behavior_effects;
  if (L > 0) {
    require_length("network", args.network.size(), element_count({n, n}), "n*n");
    period.start = adjacency_bytes(args.network);
    period.behavior_codes = int_values(args.behavior_code);
    period.behavior_start = int_copy("behavior_start", args.behavior_start, n, "n");
    period.behavior_counted = args.behavior_counted
                                  ? int_copy("behavior_counted", *args.behavior_counted, n, "n")
                                  : std::vector<int32_t>(static_cast<size_t>(n), 1);
    if (args.behavior_cov)
      period.behavior_cov = optional_doubles("behavior_cov", *args.behavior_cov, element_count({L, n}),
                                             "n_behavior_effects*n");
    if (args.behavior_end_fixed) {
      period.end_fixed = int_copy("behavior_end_fixed", *args.behavior_end_fixed, n, "n");
      period.start_values = int_copy("behavior_start", args.behavior_start, n, "n");
    }
    if (args.behavior_present)
      period.present = int_copy("behavior_present", *args.behavior_present, n, "n");
  }
  return period;
}

constexpr const char* kFitHandle = "velto_saom_fit";

PreparedFit& prepared(SEXP fit) {
  return handle_object<PreparedFit>(fit, kFitHandle, "fit", "prepared fit");
}

// Adds period q's outputs to the fit's runs: effect statistics (those of the
// method of moments when the period has creation or endowment effects) and
// scores summed over periods, the period's rate statistic (its time when
// conditional, else the distance), and the behaviour's rate and statistics
// (of the final behaviour on the network at the start of the period).
void add_period(const PreparedFit& fit, size_t q, const PeriodOutputs& o, FitRuns& sims) {
  const FitLayout& lay = fit.layout;
  const FitPeriod& fp = fit.periods[q];
  const int64_t J = sims.runs, K = fp.period.effects(), L = fp.period.behavior_effects();
  const int n = fp.period.actors();
  auto at = [J](int64_t run, int column) { return static_cast<size_t>(run + column * J); };
  const std::vector<double>& stats = o.moment_stats.empty() ? o.stats : o.moment_stats;
  for (int64_t r = 0; r < J; ++r) {
    for (int64_t k = 0; k < K; ++k) {
      sims.stats[at(r, lay.effects[k])] += stats[r * K + k];
      sims.scores[at(r, lay.effects[k])] += static_cast<double>(o.scores[r * (K + 1) + k + 1]);
    }
    sims.time[at(r, static_cast<int>(q))] = o.end_time[r];
    sims.steps[at(r, static_cast<int>(q))] = static_cast<double>(o.steps[r]);
    if (lay.conditional) {
      sims.stats[at(r, lay.rate[q])] = o.end_time[r];
    } else {
      sims.stats[at(r, lay.rate[q])] = o.distance_final[r];
      sims.scores[at(r, lay.rate[q])] = o.scores[r * (K + 1)];
    }
  }
  // A rate effect's statistic: its actor values times the distance each
  // actor's variable (network or behaviour) travelled in the period.
  const int64_t M = static_cast<int64_t>(lay.rate_effects.size());
  const std::vector<int32_t>& targets = fp.period.rate_targets();
  for (int64_t r = 0; r < J && M > 0; ++r)
    for (int64_t m = 0; m < M; ++m) {
      const double* v = fp.rate_values.data() + m * n;
      const int32_t* d = o.actor_distance.data() + r * n;
      const bool on_behavior = !targets.empty() && targets[m] == 1;
      const int32_t* z = on_behavior ? o.behavior_end.data() + r * n : nullptr;
      double sum = 0.0;
      for (int i = 0; i < n; ++i)
        sum += v[i] * (on_behavior ? fp.behavior_counted[i] * std::abs(z[i] - fp.behavior_start[i]) : d[i]);
      sims.stats[at(r, lay.rate_effects[m])] += sum;
      sims.scores[at(r, lay.rate_effects[m])] += static_cast<double>(o.rate_effect_scores[r * M + m]);
    }
  if (L == 0) return;
  std::vector<double> behavior_stats(static_cast<size_t>(element_count({J, L})));
  const std::vector<int32_t> present =
      fp.present.empty() ? std::vector<int32_t>(static_cast<size_t>(n), 1) : fp.present;
  std::vector<int32_t> behavior_end = o.behavior_end;
  if (!fp.end_fixed.empty())
    for (int64_t r = 0; r < J; ++r)
      for (int i = 0; i < n; ++i)
        if (fp.end_fixed[i]) behavior_end[r * n + i] = fp.start_values[i];
  stop_on_status("velto_behavior_stats_cov",
                 velto_behavior_stats_cov(array_data(behavior_end), n, static_cast<int>(J),
                                          static_cast<int>(L), array_data(fp.behavior_codes),
                                          array_data(fp.start), array_data(present), fp.center,
                                          fp.range, fp.sim_mean, optional_data(fp.behavior_cov),
                                          behavior_stats.data()));
  for (int64_t r = 0; r < J; ++r) {
    sims.stats[at(r, lay.behavior_rate[q])] = o.behavior_distance[r];
    sims.scores[at(r, lay.behavior_rate[q])] = o.behavior_scores[r * (L + 1)];
    for (int64_t l = 0; l < L; ++l) {
      sims.stats[at(r, lay.behavior_effects[l])] += behavior_stats[r * L + l];
      sims.scores[at(r, lay.behavior_effects[l])] +=
          static_cast<double>(o.behavior_scores[r * (L + 1) + l + 1]);
    }
  }
}

FitRuns empty_runs(const PreparedFit& fit, int runs) {
  if (runs < 1) throw std::invalid_argument("'runs' must be at least 1");
  const int64_t p = fit.layout.parameters, P = static_cast<int64_t>(fit.periods.size());
  require_memory("the fit's runs", bytes_of({runs, 2 * p + 2 * P}, 16), "ask for fewer runs");
  return FitRuns{runs, std::vector<double>(static_cast<size_t>(element_count({runs, p}))),
                 std::vector<double>(static_cast<size_t>(element_count({runs, p}))),
                 std::vector<double>(static_cast<size_t>(element_count({runs, P}))),
                 std::vector<double>(static_cast<size_t>(element_count({runs, P})))};
}

cpp11::writable::list fit_runs_result(const FitRuns& sims, const PreparedFit& fit) {
  auto matrix = [&](const std::vector<double>& values, int columns) {
    cpp11::writable::doubles out = r_doubles_from(values);
    out.attr("dim") = cpp11::writable::integers({sims.runs, columns});
    return out;
  };
  using namespace cpp11::literals;
  return cpp11::writable::list(
      {"stats"_nm = matrix(sims.stats, fit.layout.parameters),
       "scores"_nm = matrix(sims.scores, fit.layout.parameters),
       "time"_nm = matrix(sims.time, static_cast<int>(fit.periods.size())),
       "steps"_nm = matrix(sims.steps, static_cast<int>(fit.periods.size()))});
}

// An engine result list (as the period routines return it) of `runs` runs
// back as outputs; its scores were single precision, so narrowing is exact.
PeriodOutputs outputs_of(const cpp11::list& result, const FitPeriod& fp, int runs) {
  const int64_t K = fp.period.effects(), L = fp.period.behavior_effects();
  auto doubles_of = [&](const char* name, int64_t count) {
    const cpp11::doubles x(result[name]);
    require_length(name, x.size(), count, "runs*width");
    return std::vector<double>(x.begin(), x.begin() + count);
  };
  auto ints_of = [&](const char* name, int64_t count) {
    const cpp11::integers x(result[name]);
    require_length(name, x.size(), count, "runs*width");
    return std::vector<int32_t>(x.begin(), x.begin() + count);
  };
  auto floats_of = [&](const char* name, int64_t count) {
    const std::vector<double> wide = doubles_of(name, count);
    return std::vector<float>(wide.begin(), wide.end());
  };
  PeriodOutputs o;
  o.stats = doubles_of("stats", element_count({runs, K}));
  if (fp.period.has_creation_or_endowment())
    o.moment_stats = doubles_of("moment_stats", element_count({runs, K}));
  o.scores = floats_of("scores", element_count({runs, K + 1}));
  o.end_time = doubles_of("ntim", runs);
  o.distance_final = ints_of("dist_stat", runs);
  o.steps = ints_of("steps", runs);
  if (const int64_t M = fp.period.rate_effects(); M > 0) {
    o.rate_effect_scores = floats_of("rate_scores", element_count({runs, M}));
    o.actor_distance = ints_of("actor_dist", element_count({runs, fp.period.actors()}));
  }
  if (L > 0) {
    o.behavior_scores = floats_of("bscores", element_count({runs, L + 1}));
    o.behavior_distance = ints_of("bdist", runs);
    o.behavior_end = ints_of("z_end", element_count({runs, fp.period.actors()}));
  }
  return o;
}

}  // namespace

SEXP velto_saom_fit_prepare_(cpp11::list periods, cpp11::list layout) {
  auto fit = std::make_unique<PreparedFit>();
  for (SEXP period : periods) fit->periods.push_back(fit_period(period));
  const size_t P = fit->periods.size();
  if (P == 0) throw std::invalid_argument("'periods' must hold at least one period");
  FitLayout& lay = fit->layout;
  lay.parameters = int_scalar(layout["parameters"]);
  lay.conditional = int_scalar(layout["conditional"]) != 0;
  const PreparedPeriod& first = fit->periods[0].period;
  const int K = first.effects(), L = first.behavior_effects();
  for (const FitPeriod& fp : fit->periods)
    if (fp.period.effects() != K || fp.period.behavior_effects() != L)
      throw std::invalid_argument("every period must have the same effects");
  lay.rate = positions(layout, "rate", P, lay.parameters);
  lay.effects = positions(layout, "effects", K, lay.parameters);
  lay.behavior_rate = positions(layout, "b_rate", L > 0 ? P : 0, lay.parameters);
  lay.behavior_effects = positions(layout, "b_effects", L, lay.parameters);
  const int M = first.rate_effects();
  for (const FitPeriod& fp : fit->periods)
    if (fp.period.rate_effects() != M)
      throw std::invalid_argument("every period must have the same rate effects");
  if (M > 0) lay.rate_effects = positions(layout, "rate_effects", M, lay.parameters);
  // Optional: the ministep limit of each period's runs.
  const SEXP limits = layout["max_ministeps"];
  if (limits != R_NilValue) {
    const cpp11::integers steps(limits);
    require_length("max_ministeps", steps.size(), static_cast<int64_t>(P), "periods");
    for (size_t q = 0; q < P; ++q) {
      if (steps[q] == NA_INTEGER || steps[q] < 0)
        throw std::invalid_argument("'max_ministeps' must hold counts of 0 or more");
      fit->periods[q].period.set_max_ministeps(steps[q]);
    }
  }
  return make_handle(std::move(fit), kFitHandle);
}

cpp11::writable::list velto_saom_fit_simulate_(SEXP fit_pointer, int runs, doubles keys,
                                               doubles theta) {
  PreparedFit& fit = prepared(fit_pointer);
  const size_t P = fit.periods.size();
  require_length("keys", keys.size(), static_cast<int64_t>(P), "periods");
  require_length("theta", theta.size(), fit.layout.parameters, "parameters");
  const FitLayout& lay = fit.layout;
  const std::vector<double> values(theta.begin(), theta.end());
  std::vector<double> beta, behavior_theta;
  for (int e : lay.effects) beta.push_back(values[e]);
  for (int e : lay.behavior_effects) behavior_theta.push_back(values[e]);
  std::vector<double> alpha;
  for (int e : lay.rate_effects) alpha.push_back(values[e]);
  FitRuns sims = empty_runs(fit, runs);
  for (size_t q = 0; q < P; ++q) {
    PreparedPeriod& period = fit.periods[q].period;
    const double behavior_rate = lay.behavior_rate.empty() ? 0.0 : values[lay.behavior_rate[q]];
    period.set_call(runs, keys[static_cast<R_xlen_t>(q)], values[lay.rate[q]], beta.data(),
                    behavior_rate, behavior_theta.data());
    if (!alpha.empty()) period.set_rate_theta(alpha.data());
    add_period(fit, q, period.run(0, false, period.has_creation_or_endowment()), sims);
  }
  return fit_runs_result(sims, fit);
}

cpp11::writable::list velto_saom_fit_gather_(SEXP fit_pointer, int runs, cpp11::list results) {
  const PreparedFit& fit = prepared(fit_pointer);
  require_length("results", results.size(), static_cast<int64_t>(fit.periods.size()), "periods");
  FitRuns sims = empty_runs(fit, runs);
  for (size_t q = 0; q < fit.periods.size(); ++q)
    add_period(fit, q, outputs_of(results[static_cast<R_xlen_t>(q)], fit.periods[q], runs), sims);
  return fit_runs_result(sims, fit);
}
