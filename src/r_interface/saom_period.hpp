// The period simulation seen from R: one argument record shared by every
// period routine, and a period whose inputs are converted once and then
// simulated as often as needed with new run counts, keys and parameters.
#ifndef VELTO_R_SAOM_PERIOD_HPP
#define VELTO_R_SAOM_PERIOD_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <cpp11.hpp>

#include "saom_behavior_set.hpp"
#include "velto_native.h"

namespace velto_r {

// The arguments of the period routines, in their order. `behavior_cov`
// present selects the simulation with behaviour covariates and the later
// behaviour codes; absent, the classic one.
struct PeriodArgs {
  int n_actors, n_effects, n_runs;
  double seed;
  cpp11::integers network;
  double rate;
  cpp11::doubles theta;
  cpp11::integers effect_code, effect_kind, effect_on_behavior, effect_dyad_index;
  cpp11::doubles effect_cov, effect_table, stat_actor_values, effect_param, effect_param2;
  cpp11::integers stat_skip;
  int max_outdegree, conditional, target_distance, undirected, n_behavior_effects;
  double behavior_rate;
  cpp11::doubles behavior_theta;
  cpp11::integers behavior_code, behavior_start, behavior_distance_actors;
  int behavior_min, behavior_max;
  double behavior_center, behavior_range, behavior_sim_mean;
  int return_final_nets;
  std::optional<cpp11::doubles> behavior_cov;
  int first_run = 0;
  bool moments = false;  // also the method-of-moments statistics ("moment_stats")
  int n_dyadic = 0;                      // dyadic covariates in dyad_cov
  std::optional<cpp11::doubles> dyad_cov;  // n_dyadic row-major n*n matrices
  // Rate effects (M of them): their types, M rows of n covariate values,
  // their M parameters, and M rows of n actor values that a fit weights the
  // actors' distances with.
  std::optional<cpp11::integers> rate_type;
  std::optional<cpp11::doubles> rate_cov, rate_theta, rate_values;
  // With a behaviour: M flags, 1 for a rate effect on the behaviour's rate.
  std::optional<cpp11::integers> rate_target;
  // Interaction effects: K component indices each (0-based; -1 for none).
  std::optional<cpp11::integers> inter_first, inter_second, inter_third;
  // Panel data (missing values, structural ties, composition change): the
  // masks of the period record (row-major n*n 0/1), the actors present at
  // the start, the composition events, and the actors whose behaviour is
  // missing at the end of the period (their simulated end value is
  // replaced by the start value in the fit's behaviour statistics).
  std::optional<cpp11::integers> permitted, distance_mask, stat_mask, stat_forced, active;
  std::optional<cpp11::integers> behavior_counted, behavior_end_fixed, behavior_present;
  std::optional<cpp11::integers> event_actor, event_join;
  std::optional<cpp11::doubles> event_time;
  int max_ministeps = 0;  // a run's ministep limit when positive (default 4,000,000)
  SEXP more_behaviors = R_NilValue;  // further behaviours (see more_behaviors_of), or NULL
};

// The optional extension argument of the period routines: NULL, the
// behaviour covariates (a double vector), or a list with `behavior_cov`,
// `dyad_cov` (n_dyadic n*n matrices, row-major) and `n_dyadic`, the rate
// effects' `rate_type`, `rate_cov`, `rate_theta`, `rate_values` and
// `rate_target` (with a behaviour: 1 for an effect on its rate), the
// interactions' `inter_first`, `inter_second` and `inter_third`, and for
// panel data `permitted`, `distance_mask`, `stat_mask`, `stat_forced`
// (row-major n*n 0/1), `behavior_counted`, `behavior_end_fixed` (n flags),
// `active` (0-based actors present at the start) with `event_time`,
// `event_actor` and `event_join` (composition change). Any of them selects
// the simulation with behaviour covariates and dyadic covariates.
void set_period_extension(PeriodArgs& args, SEXP value);

// The 33 arguments every period routine starts with, converted in order.
constexpr int kPeriodArgCount = 33;
PeriodArgs period_args_of(const std::array<SEXP, kPeriodArgCount>& values);

// The bodies of the period routines, their arguments in the order above:
// the classic simulation (velto_simulate_period_cpu_), the one with
// behaviour covariates (velto_simulate_period_ext_, argument 34 the
// extension of set_period_extension) and a block of runs of either
// (velto_simulate_period_block_cpu_: argument 34 the extension or NULL, 35
// the index of the block's first run; with creation or endowment effects it
// returns their method-of-moments statistics as well, as a fit gathers them).
SEXP simulate_period_routine(const std::array<SEXP, kPeriodArgCount>& values);
SEXP simulate_period_ext_routine(const std::array<SEXP, kPeriodArgCount + 1>& values);
SEXP simulate_period_block_routine(const std::array<SEXP, kPeriodArgCount + 2>& values);

// What one simulation call returns, laid out run after run.
struct PeriodOutputs {
  std::vector<double> stats, end_time;
  std::vector<double> moment_stats;  // empty unless asked for
  std::vector<float> scores, behavior_scores;
  std::vector<int32_t> distance, distance_final, steps, behavior_distance, behavior_end;
  std::vector<uint8_t> final_nets;
  std::vector<float> rate_effect_scores;  // runs x M, empty without rate effects
  std::vector<int32_t> actor_distance;    // runs x n, empty without rate effects
  MoreBehaviorOutputs more;               // behaviours 1.., empty without them
};

// A period's inputs checked and converted once (networks packed, effect
// arrays copied); the run count, key, rates and parameters are set per call.
class PreparedPeriod {
 public:
  explicit PreparedPeriod(const PeriodArgs& args);

  // The values of the next call; `theta` holds K values, `behavior_theta` L.
  void set_call(int runs, double seed, double rate, const double* theta, double behavior_rate,
                const double* behavior_theta);
  // Runs the call's runs drawing the streams of runs first_run, first_run + 1, ...;
  // `moments`: also the method-of-moments statistics (see
  // velto_saom_simulate_period_moments_cpu).
  PeriodOutputs run(int first_run, bool final_nets, bool moments = false) const;

  // The rate effects' parameters of the next calls (M values).
  void set_rate_theta(const double* alpha);
  // The ministep limit of every run of the next calls (0: the engine's).
  void set_max_ministeps(int steps) { max_ministeps_ = steps; }
  int rate_effects() const { return static_cast<int>(rate_types_.size()); }
  // Per rate effect, 1 when it acts on the behaviour's rate (empty: none does).
  const std::vector<int32_t>& rate_targets() const { return rate_target_; }

  // Whether some effect is of the creation or endowment kind.
  bool has_creation_or_endowment() const;

  int actors() const { return n_actors_; }
  int effects() const { return n_effects_; }
  int behavior_effects() const { return n_behavior_effects_; }
  int runs() const { return n_runs_; }

 private:
  velto_saom_period_model model() const;
  void set_panel_data(const PeriodArgs& args, int n);

  int n_actors_, n_effects_, n_runs_, n_behavior_effects_;
  double seed_;
  int max_outdegree_, conditional_, target_distance_, undirected_;
  int behavior_min_, behavior_max_;
  double behavior_center_, behavior_range_, behavior_sim_mean_;
  bool extended_;
  std::vector<float> rates_, theta_rows_, behavior_rates_, behavior_theta_rows_;
  std::vector<int32_t> codes_, kinds_, on_behavior_, dyad_index_;
  std::vector<double> cov_, table_, actor_values_, param1_, param2_, behavior_cov_, dyad_cov_;
  int n_dyadic_ = 0;
  std::vector<uint8_t> skip_;
  std::vector<uint32_t> net_rows_, net_cols_;
  std::vector<int32_t> behavior_codes_, start_values_, distance_flags_;
  std::vector<int32_t> rate_types_, rate_target_;
  std::vector<int32_t> inter_first_, inter_second_, inter_third_;
  std::vector<float> rate_cov_, rate_theta_;
  // Panel data (see PeriodArgs); empty when not given.
  std::vector<uint32_t> permitted_rows_, distance_rows_, stat_mask_rows_, stat_forced_rows_;
  std::vector<int32_t> active_;
  int n_active_ = 0;
  bool composition_ = false;
  int max_ministeps_ = 0;
  std::vector<double> event_time_;
  std::vector<int32_t> event_actor_, event_join_;
  MoreBehaviors more_;  // further behaviours (n_more 0: none)
};

// The list the period routines return.
cpp11::writable::list period_result(const PeriodOutputs& out, bool behavior, bool final_nets);

}  // namespace velto_r

#endif
