// R-facing functions of the actor-oriented family: the period simulation
// and the effect catalogue.
#include <array>
#include <cmath>
#include <stdexcept>
#include <optional>
#include <stdexcept>
#include <vector>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "r_facing.hpp"
#include "routine_guard.hpp"
#include "saom_conversions.hpp"
#include "saom_period.hpp"
#include "velto_native.h"

using namespace velto_r;

namespace {

// Sizes the native code rejects with status 2: nothing n-sized is read then,
// so no vector is checked or packed against such an n.
bool valid_actor_count(int n) { return n >= 1 && n <= 8192; }

// `runs` rows of `count` values narrowed to single precision.
std::vector<float> per_run_rows(const double* values, int64_t count, int64_t runs) {
  // Row after row, `values` is repeated by taking the index modulo `count`: with 3 values and 2
  // runs, k = 4 reads values[1], the second value of the second row. A count of 0 gives an empty
  // vector, so the loop body and its modulo by zero are not reached.
  std::vector<float> rows(static_cast<size_t>(element_count({runs, count})));
  for (size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<float>(values[k % count]);
  return rows;
}

// Refuses `runs` runs whose parameters per run (floats), statistics,
// scores, times, distances and final behaviour cannot fit in memory.
void require_run_memory(int64_t runs, int64_t K, int64_t L, int64_t n) {
  // The estimate is made before the buffers exist, so a request that is too large ends in a
  // readable error instead of a failed allocation halfway through. With 1000 runs, K = 5, L = 3
  // and n = 50 it adds 10 * 1000 * 20, 1000 * 40 and 1000 * 50 * 12 bytes, 840000 in total.
  // Without behaviour effects the n-sized term drops out.
  require_memory("the simulation's outputs",
                 bytes_of({runs, K + L + 2}, 20) + bytes_of({runs}, 40) +
                     (L > 0 ? bytes_of({runs, n}, 12) : 0),
                 "ask for fewer runs");
}

// Rates and parameters that would make a run go on to the ministep cap
// (a NaN or negative rate never ends a period) or compare against NaN.
template <typename T>
void require_period_values(double rate, const T* theta, int64_t K, double behavior_rate,
                           const T* behavior_theta, int64_t L, int behavior_min, int behavior_max) {
  // The finiteness test is needed beside the sign test because a NaN compares false with 0 and
  // would slip through `rate < 0`. A rate of exactly 0 is accepted.
  if (!std::isfinite(rate) || rate < 0)
    throw std::invalid_argument("'rate' must be a finite number of at least 0");
  // T is float when the constructor passes its narrowed rows and double when set_call passes the
  // caller's values. The first K entries are read, so one row of the per-run copies is enough: the
  // rows are identical.
  for (int64_t k = 0; k < K; ++k)
    if (!std::isfinite(theta[k])) throw std::invalid_argument("'theta' must hold finite numbers");
  // Without behaviour effects nothing behind this point is looked at, so callers may pass a
  // placeholder or null for `behavior_theta`, and the behaviour bounds may hold anything.
  if (L <= 0) return;
  if (!std::isfinite(behavior_rate) || behavior_rate < 0)
    throw std::invalid_argument("'behavior_rate' must be a finite number of at least 0");
  for (int64_t l = 0; l < L; ++l)
    if (!std::isfinite(behavior_theta[l]))
      throw std::invalid_argument("'behavior_theta' must hold finite numbers");
  // Equal bounds pass: a behaviour with a single possible value is accepted.
  if (behavior_min > behavior_max)
    throw std::invalid_argument("'behavior_min' must not exceed 'behavior_max'");
}

}  // namespace

namespace velto_r {

// The record from the first 33 of `a`.
template <size_t N>
PeriodArgs period_args_from(const std::array<SEXP, N>& a) {
  // Longer arrays are welcome, since the routines below append an extension and a first run after
  // the common arguments; a shorter one would make the indexing below run past its end, so it
  // fails at compile time.
  static_assert(N >= kPeriodArgCount, "the period routines take at least 33 arguments");
  using namespace velto_routine_args;
  // The initialiser is positional, so its order must match the order in which PeriodArgs declares
  // its fields, and the order of the arguments on the R side. A field inserted in the middle
  // shifts the ones after it. The five values after a[32] are the neutral settings for parts that
  // do not come from the common arguments; set_period_extension and the routines below fill them
  // in later. Braced initialisers are evaluated left to right, so the first argument with a bad
  // type is the one reported.
  return PeriodArgs{as_int(a[0]),         as_int(a[1]),         as_int(a[2]),
                    as_double(a[3]),      int_vector(a[4]),     as_double(a[5]),
                    double_vector(a[6]),  int_vector(a[7]),     int_vector(a[8]),
                    int_vector(a[9]),     int_vector(a[10]),    double_vector(a[11]),
                    double_vector(a[12]), double_vector(a[13]), double_vector(a[14]),
                    double_vector(a[15]), int_vector(a[16]),    as_int(a[17]),
                    as_int(a[18]),        as_int(a[19]),        as_int(a[20]),
                    as_int(a[21]),        as_double(a[22]),     double_vector(a[23]),
                    int_vector(a[24]),    int_vector(a[25]),    int_vector(a[26]),
                    as_int(a[27]),        as_int(a[28]),        as_double(a[29]),
                    as_double(a[30]),     as_double(a[31]),     as_int(a[32]),
                    std::nullopt,         0,                    false,
                    0,                    std::nullopt};
}

// The panel-data parts of an extension list (see set_period_extension).
void set_panel_extension(PeriodArgs& args, const cpp11::list& parts) {
  // A NULL part leaves its optional disengaged, which later code reads as "not given". A
  // zero-length integer vector does engage it, and the difference matters for `active`: an empty
  // vector means that nobody is present at the start, NULL that the composition does not change.
  auto ints = [&](const char* name, std::optional<cpp11::integers>& into) {
    const SEXP value = parts[name];
    if (value != R_NilValue) into.emplace(velto_routine_args::int_vector(value));
  };
  ints("permitted", args.permitted);
  ints("distance_mask", args.distance_mask);
  ints("stat_mask", args.stat_mask);
  ints("stat_forced", args.stat_forced);
  ints("active", args.active);
  ints("behavior_counted", args.behavior_counted);
  ints("behavior_end_fixed", args.behavior_end_fixed);
  ints("behavior_present", args.behavior_present);
  ints("event_actor", args.event_actor);
  ints("event_join", args.event_join);
  const SEXP times = parts["event_time"];
  if (times != R_NilValue) args.event_time.emplace(velto_routine_args::double_vector(times));
  // Left out, the limit keeps the 0 it got from period_args_from. A positive limit is also one of
  // the conditions under which run() hands the extension record to the native code.
  const SEXP limit = parts["max_ministeps"];
  if (limit != R_NilValue) {
    args.max_ministeps = velto_routine_args::as_int(limit);
    if (args.max_ministeps < 0) throw std::invalid_argument("'max_ministeps' must be 0 or positive");
  }
}

// Accepts three shapes of `value`: NULL leaves `args` as it was, a vector that is not a list is
// taken as the behaviour covariates alone, and a list is read by part name. Lengths are not
// checked here, because they depend on counts that PreparedPeriod compares them with.
void set_period_extension(PeriodArgs& args, SEXP value) {
  if (value == R_NilValue) return;
  if (TYPEOF(value) != VECSXP) {
    args.behavior_cov.emplace(velto_routine_args::double_vector(value));
    return;
  }
  const cpp11::list parts(value);
  // A list engages `behavior_cov` even when it has no such part, using an empty vector.
  // PreparedPeriod derives `extended_` from that, so giving a list is enough to have the extension
  // record passed on, and with it the events and rate targets that travel there.
  const SEXP behavior = parts["behavior_cov"], dyadic = parts["dyad_cov"];
  args.behavior_cov.emplace(behavior == R_NilValue ? cpp11::doubles(cpp11::writable::doubles())
                                                   : velto_routine_args::double_vector(behavior));
  // `n_dyadic` is read just when there are dyadic covariates; otherwise it keeps its 0 and may be
  // absent from the list.
  if (dyadic != R_NilValue) {
    args.dyad_cov.emplace(velto_routine_args::double_vector(dyadic));
    args.n_dyadic = velto_routine_args::as_int(parts["n_dyadic"]);
  }
  // `rate_type` decides for the whole group. Its covariates and parameters are converted along
  // with it because the PreparedPeriod constructor dereferences both optionals as soon as
  // `rate_type` is set, whereas the values and targets may stay NULL.
  const SEXP rate_type = parts["rate_type"];
  if (rate_type != R_NilValue) {
    args.rate_type.emplace(velto_routine_args::int_vector(rate_type));
    args.rate_cov.emplace(velto_routine_args::double_vector(parts["rate_cov"]));
    args.rate_theta.emplace(velto_routine_args::double_vector(parts["rate_theta"]));
    const SEXP values = parts["rate_values"];
    if (values != R_NilValue) args.rate_values.emplace(velto_routine_args::double_vector(values));
    const SEXP target = parts["rate_target"];
    if (target != R_NilValue) args.rate_target.emplace(velto_routine_args::int_vector(target));
  }
  // The three vectors go together: the constructor tests the first and then dereferences the other
  // two.
  if (parts["inter_first"] != R_NilValue) {
    args.inter_first.emplace(velto_routine_args::int_vector(parts["inter_first"]));
    args.inter_second.emplace(velto_routine_args::int_vector(parts["inter_second"]));
    args.inter_third.emplace(velto_routine_args::int_vector(parts["inter_third"]));
  }
  set_panel_extension(args, parts);
  // Kept as the plain R object, since its conversion needs the actor and effect counts;
  // more_behaviors_of does it from the PreparedPeriod constructor. It is an element of `value`,
  // which must therefore stay protected until then.
  if (parts["behaviors"] != R_NilValue) args.more_behaviors = parts["behaviors"];
}

// A plain function over the template above, for an array that holds exactly the common arguments.
PeriodArgs period_args_of(const std::array<SEXP, kPeriodArgCount>& a) { return period_args_from(a); }

// Without an extension `behavior_cov` stays disengaged, so the prepared period is not marked as
// extended and runs from the common arguments alone.
SEXP simulate_period_routine(const std::array<SEXP, kPeriodArgCount>& a) {
  return velto_simulate_period_(period_args_from(a));
}

// The extension follows directly after the common arguments, at index kPeriodArgCount.
SEXP simulate_period_ext_routine(const std::array<SEXP, kPeriodArgCount + 1>& a) {
  PeriodArgs args = period_args_from(a);
  set_period_extension(args, a[kPeriodArgCount]);
  // A NULL extension still counts as extended in this routine: the empty vector makes `extended_`
  // true, so run() passes the extension record and reports errors under the extended name. The
  // block routine below does not do this.
  if (!args.behavior_cov) args.behavior_cov.emplace(cpp11::writable::doubles());
  return velto_simulate_period_(args);
}

// Takes two arguments more than the common ones: the extension and then the number of the first
// run, which is handed through to the native sampler so that a block can start at a run other than
// the first.
SEXP simulate_period_block_routine(const std::array<SEXP, kPeriodArgCount + 2>& a) {
  PeriodArgs args = period_args_from(a);
  set_period_extension(args, a[kPeriodArgCount]);
  args.first_run = velto_routine_args::as_int(a[kPeriodArgCount + 1]);
  // Moment statistics are switched on as soon as one effect is of the creation or endowment kind;
  // with other kinds, or no effects, the flag keeps its false.
  for (int kind : args.effect_kind) args.moments |= kind == creation || kind == endowment;
  return velto_simulate_period_(args);
}

// Converts and checks the R arguments once and keeps copies in C++ vectors, so that run() can be
// called repeatedly, with set_call in between, without going back to R's memory. The order of the
// steps matters in places: the memory check precedes the copies, and sizes such as K and n are
// settled before the vectors measured against them.
PreparedPeriod::PreparedPeriod(const PeriodArgs& a)
    : n_actors_(a.n_actors),
      n_effects_(a.n_effects),
      n_runs_(a.n_runs),
      n_behavior_effects_(a.n_behavior_effects),
      seed_(a.seed),
      max_outdegree_(a.max_outdegree),
      conditional_(a.conditional),
      target_distance_(a.target_distance),
      undirected_(a.undirected),
      behavior_min_(a.behavior_min),
      behavior_max_(a.behavior_max),
      behavior_center_(a.behavior_center),
      behavior_range_(a.behavior_range),
      behavior_sim_mean_(a.behavior_sim_mean),
      extended_(a.behavior_cov.has_value()) {
  const int64_t J = n_runs_, K = n_effects_, L = n_behavior_effects_;
  // An actor count outside 1 to 8192 becomes 0 for the sizes computed here, while `n_actors_`
  // keeps the caller's number. model() passes that number on, so the refusal comes from the native
  // status check and not from a confusing length error.
  const int64_t n = valid_actor_count(n_actors_) ? n_actors_ : 0;
  const bool behavior = L > 0;

  // Per-run copies first: a negative run or effect count fails here with
  // the standard length error.
  require_run_memory(J, K, L, n);
  rates_ = per_run_float(a.rate, J);
  theta_rows_ = per_run_floats("theta", a.theta, K, J, "n_effects");
  codes_ = int_copy("effect_code", a.effect_code, K, "n_effects");
  kinds_ = int_copy("effect_kind", a.effect_kind, K, "n_effects");
  on_behavior_ = int_copy("effect_on_behavior", a.effect_on_behavior, K, "n_effects");
  dyad_index_ = int_copy("effect_dyad_index", a.effect_dyad_index, K, "n_effects");
  // Lengths are products of the counts: with 4 effects and 50 actors the covariates take 200
  // values, but the table 4 * 51 = 204, as it has n + 1 entries per effect.
  cov_ = optional_doubles("effect_cov", a.effect_cov, element_count({K, n}), "n_effects*n");
  table_ = optional_doubles("effect_table", a.effect_table, element_count({K, n + 1}),
                            "n_effects*(n+1)");
  actor_values_ = optional_doubles("stat_actor_values", a.stat_actor_values, n, "n");
  param1_ = optional_doubles("effect_param", a.effect_param, K, "n_effects");
  param2_ = optional_doubles("effect_param2", a.effect_param2, K, "n_effects");
  skip_ = optional_bytes("stat_skip", a.stat_skip, element_count({K, n}), "n_effects*n");
  // The packed bit rows and columns are moved out of the temporary, which avoids a second copy of
  // the network.
  if (n > 0) {
    PackedNetworks packed = packed_networks("network", a.network, n_actors_, 1, true);
    net_rows_ = std::move(packed.rows);
    net_cols_ = std::move(packed.cols);
  }

  if (behavior) {
    behavior_rates_ = per_run_float(a.behavior_rate, J);
    behavior_theta_rows_ =
        per_run_floats("behavior_theta", a.behavior_theta, L, J, "n_behavior_effects");
    behavior_codes_ = int_copy("behavior_code", a.behavior_code, L, "n_behavior_effects");
    start_values_ = optional_ints("behavior_start", a.behavior_start, n, "n");
    distance_flags_ =
        optional_ints("behavior_distance_actors", a.behavior_distance_actors, n, "n");
    // The extension's `behavior_counted` takes the place of `behavior_distance_actors` when both
    // are given; the latter has still gone through its own conversion first.
    if (a.behavior_counted)
      distance_flags_ = int_copy("behavior_counted", *a.behavior_counted, n, "n");
  }
  if (n > 0) set_panel_data(a, n_actors_);
  // Further behaviours are converted just when the first one has effects; with L = 0 the part is
  // ignored.
  if (behavior && a.more_behaviors != R_NilValue)
    more_ = more_behaviors_of(a.more_behaviors, static_cast<int>(n), static_cast<int>(L));
  max_ministeps_ = a.max_ministeps;
  // Checked on the narrowed copies: a value beyond single precision is
  // refused too.
  if (J > 0)
    require_period_values(a.rate, theta_rows_.data(), K, behavior ? a.behavior_rate : 0.0,
                          behavior ? behavior_theta_rows_.data() : theta_rows_.data(), behavior ? L : 0,
                          behavior_min_, behavior_max_);
  if (extended_ && behavior)
    behavior_cov_ = optional_doubles("behavior_cov", *a.behavior_cov, element_count({L, n}),
                                     "n_behavior_effects*n");
  // One n by n block per covariate is required: 2 covariates over 30 actors make 1800 values. The
  // count is checked first because it is a factor of that length.
  if (a.dyad_cov) {
    if (a.n_dyadic < 1) throw std::invalid_argument("'n_dyadic' must be at least 1");
    n_dyadic_ = a.n_dyadic;
    require_length("dyad_cov", a.dyad_cov->size(), element_count({n_dyadic_, n, n}),
                   "n_dyadic*n*n");
    dyad_cov_.assign(a.dyad_cov->begin(), a.dyad_cov->end());
  }
  if (a.inter_first) {
    inter_first_ = int_copy("inter_first", *a.inter_first, K, "n_effects");
    inter_second_ = int_copy("inter_second", *a.inter_second, K, "n_effects");
    inter_third_ = int_copy("inter_third", *a.inter_third, K, "n_effects");
  }
  // The number of rate effects M is not an argument of its own; it is the length of `rate_type`,
  // and the other vectors of the group are measured against it.
  if (a.rate_type) {
    const int64_t M = a.rate_type->size();
    rate_types_ = int_copy("rate_type", *a.rate_type, M, "rate effects");
    const std::vector<double> cov =
        optional_doubles("rate_cov", *a.rate_cov, element_count({M, n}), "rate effects*n");
    rate_cov_.assign(cov.begin(), cov.end());
    // Omitted covariates become M * n zeros, so that model() has a full-sized array to point at
    // whenever there are rate effects.
    if (cov.empty()) rate_cov_.assign(static_cast<size_t>(element_count({M, n})), 0.0f);
    // This check has to come before set_rate_theta, which gets a bare pointer and reads M values
    // from it without knowing the length. `rate_types_` must be filled by then too, because
    // set_rate_theta takes M from it.
    require_length("rate_theta", a.rate_theta->size(), M, "rate effects");
    if (a.rate_target) rate_target_ = int_copy("rate_target", *a.rate_target, M, "rate effects");
    std::vector<double> alpha(a.rate_theta->begin(), a.rate_theta->end());
    set_rate_theta(alpha.data());
  }
}

// Replaces the rate effects' parameters; `alpha` must point at as many values as there are rate
// types. Besides NaN and infinities, magnitudes above 1e6 are refused, so 1e6 itself passes and
// -2e6 does not. The values are tested before the assignment, so a refusal leaves the earlier
// parameters in place.
void PreparedPeriod::set_rate_theta(const double* alpha) {
  const size_t M = rate_types_.size();
  for (size_t m = 0; m < M; ++m)
    if (!std::isfinite(alpha[m]) || std::fabs(alpha[m]) > 1e6)
      throw std::invalid_argument("'rate_theta' must hold finite numbers");
  rate_theta_.assign(alpha, alpha + M);
}

// Packs the optional masks and, when `active` is given, the change of composition. A mask that was
// not given becomes an empty vector, and of a packed mask just the rows are kept. Events without
// `active` are ignored, because the function returns before reading them.
void PreparedPeriod::set_panel_data(const PeriodArgs& a, int n) {
  auto mask = [n](const char* name, const std::optional<cpp11::integers>& x) {
    return x ? packed_networks(name, *x, n, 1, false).rows : std::vector<uint32_t>();
  };
  permitted_rows_ = mask("permitted", a.permitted);
  distance_rows_ = mask("distance_mask", a.distance_mask);
  stat_mask_rows_ = mask("stat_mask", a.stat_mask);
  stat_forced_rows_ = mask("stat_forced", a.stat_forced);
  if (!a.active) return;
  // Composition change: the actors present at the start and the events.
  composition_ = true;
  n_active_ = static_cast<int>(a.active->size());
  // Sized for n actors and not for the listed ones, so the array exists even when nobody is
  // present at the start. Entries past `n_active_` are filler zeros and not actor numbers.
  active_.assign(static_cast<size_t>(n), 0);
  // Must stay ahead of the copy, which would otherwise write past the n slots of `active_`.
  if (n_active_ > n) throw std::invalid_argument("'active' must list at most n actors");
  std::copy(a.active->begin(), a.active->end(), active_.begin());
  // The number of events is the length of `event_time`. A missing actor or join vector is passed
  // on as an empty one together with that count, so it goes through the same conversion as a
  // vector that was given.
  if (a.event_time) {
    const int64_t events = a.event_time->size();
    event_time_.assign(a.event_time->begin(), a.event_time->end());
    event_actor_ = int_copy("event_actor", a.event_actor ? *a.event_actor : cpp11::integers(),
                            events, "events");
    event_join_ = int_copy("event_join", a.event_join ? *a.event_join : cpp11::integers(),
                           events, "events");
  }
}

// Prepares the object for another call with new runs, seed, rates and parameters, keeping the
// network, effects and covariates already converted. `theta` must hold one value per effect and
// `behavior_theta` one per behaviour effect; without behaviour effects the latter is not read. The
// checks come before the first assignment, so a refused value leaves the previous settings intact.
void PreparedPeriod::set_call(int runs, double seed, double rate, const double* theta,
                              double behavior_rate, const double* behavior_theta) {
  require_run_memory(runs, n_effects_, n_behavior_effects_,
                     valid_actor_count(n_actors_) ? n_actors_ : 0);
  require_period_values(rate, theta, n_effects_, behavior_rate, behavior_theta,
                        n_behavior_effects_, behavior_min_, behavior_max_);
  n_runs_ = runs;
  seed_ = seed;
  rates_ = per_run_float(rate, runs);
  theta_rows_ = per_run_rows(theta, n_effects_, runs);
  if (n_behavior_effects_ > 0) {
    behavior_rates_ = per_run_float(behavior_rate, runs);
    behavior_theta_rows_ = per_run_rows(behavior_theta, n_behavior_effects_, runs);
  }
}

// Builds the native record as a view on this object's vectors: nothing is copied, so the pointers
// hold only while the object lives, and set_call or set_rate_theta may invalidate them. run()
// therefore asks for a fresh record each time.
velto_saom_period_model PreparedPeriod::model() const {
  // Value-initialisation zeroes the record, so the groups skipped below stay null pointers and
  // zero counts.
  velto_saom_period_model m{};
  m.version = VELTO_ABI_VERSION;
  m.n_actors = n_actors_;
  m.words_per_row = words_per_row_of(n_actors_);
  m.n_effects = n_effects_;
  m.n_runs = n_runs_;
  m.net_rows = optional_data(net_rows_);
  m.net_cols = optional_data(net_cols_);
  m.rates = optional_data(rates_);
  m.theta = array_data(theta_rows_);
  m.effect_code = array_data(codes_);
  m.effect_kind = array_data(kinds_);
  m.effect_on_behavior = array_data(on_behavior_);
  m.effect_dyad_index = array_data(dyad_index_);
  m.effect_cov = optional_data(cov_);
  m.effect_table = optional_data(table_);
  m.stat_actor_values = optional_data(actor_values_);
  m.effect_param = optional_data(param1_);
  m.effect_param2 = optional_data(param2_);
  m.stat_skip = optional_data(skip_);
  m.max_outdegree = max_outdegree_;
  m.conditional = conditional_;
  m.target_distance = target_distance_;
  m.undirected = undirected_;
  m.seed = seed_from_double(seed_);
  // The default is that all actors are present; the composition branch below replaces it with the
  // number listed in `active`.
  m.n_active = n_actors_;
  m.permitted_rows = optional_data(permitted_rows_);
  m.distance_rows = optional_data(distance_rows_);
  m.stat_mask_rows = optional_data(stat_mask_rows_);
  m.stat_forced_rows = optional_data(stat_forced_rows_);
  if (composition_) {
    m.active_actors = active_.data();
    m.n_active = n_active_;
  }
  m.n_behavior_effects = n_behavior_effects_;
  // The range is set to 1 and not left at 0 when there is no behaviour; with behaviour effects the
  // caller's value overwrites it.
  m.behavior_range = 1.0f;
  if (n_behavior_effects_ > 0) {
    m.behavior_rates = behavior_rates_.data();
    m.behavior_theta = behavior_theta_rows_.data();
    m.behavior_code = behavior_codes_.data();
    m.behavior_start = optional_data(start_values_);
    m.behavior_distance_actors = optional_data(distance_flags_);
    m.behavior_min = behavior_min_;
    m.behavior_max = behavior_max_;
    m.behavior_center = static_cast<float>(behavior_center_);
    m.behavior_range = static_cast<float>(behavior_range_);
    m.behavior_sim_mean = static_cast<float>(behavior_sim_mean_);
  }
  if (!inter_first_.empty()) {
    m.inter_first = inter_first_.data();
    m.inter_second = inter_second_.data();
    m.inter_third = inter_third_.data();
  }
  m.n_rate_effects = rate_effects();
  if (m.n_rate_effects > 0) {
    m.rate_effect_type = rate_types_.data();
    m.rate_theta = rate_theta_.data();
    m.rate_cov = rate_cov_.data();
  }
  return m;
}

// Makes the same test on the prepared kinds that the block routine makes on its raw arguments to
// decide about moment statistics.
bool PreparedPeriod::has_creation_or_endowment() const {
  for (int32_t kind : kinds_)
    if (kind == creation || kind == endowment) return true;
  return false;
}

// Sizes the output buffers, points the native records at them, runs the sampler and returns the
// filled buffers. The object itself is not changed, so repeated calls start from the same prepared
// data. `final_nets` and `moments` add outputs that are otherwise left empty.
PeriodOutputs PreparedPeriod::run(int first_run, bool final_nets, bool moments) const {
  const int64_t J = n_runs_, K = n_effects_, L = n_behavior_effects_;
  const int64_t n = valid_actor_count(n_actors_) ? n_actors_ : 0;
  const bool behavior = L > 0;
  const velto_saom_period_model m = model();

  // Outputs, zero-filled.
  const size_t runs = static_cast<size_t>(J);
  PeriodOutputs o;
  o.stats.resize(static_cast<size_t>(element_count({J, K})));
  // The scores have one column more than the statistics: 100 runs with 4 effects give 400
  // statistics and 500 scores. The behaviour scores below follow the same pattern with L + 1.
  o.scores.resize(static_cast<size_t>(element_count({J, K + 1})));
  o.end_time.resize(runs);
  o.distance.resize(runs);
  o.distance_final.resize(runs);
  o.steps.resize(runs);
  if (behavior) {
    o.behavior_scores.resize(static_cast<size_t>(element_count({J, L + 1})));
    o.behavior_distance.resize(runs);
    o.behavior_end.resize(static_cast<size_t>(element_count({J, n})));
  }
  // The networks grow with the square of n, so they get a memory check of their own before the
  // allocation: a single run with 8192 actors already counts for 8192 * 8192 * 5 = 335544320
  // bytes.
  if (final_nets)
    require_memory("the simulated networks", bytes_of({J, n, n}, 5), "ask for fewer runs");
  if (final_nets) o.final_nets.resize(static_cast<size_t>(element_count({J, n, n})));
  if (moments) o.moment_stats.resize(static_cast<size_t>(element_count({J, K})));

  // The pointers are taken after the buffers have their final size. Resizing one of them between
  // here and the native call would leave the record pointing at freed memory.
  velto_saom_period_output out{};
  out.version = VELTO_ABI_VERSION;
  out.stats = o.stats.data();
  out.end_time = o.end_time.data();
  out.scores = o.scores.data();
  out.distance = o.distance.data();
  out.distance_final = o.distance_final.data();
  out.steps = o.steps.data();
  if (behavior) {
    out.behavior_distance = o.behavior_distance.data();
    out.behavior_scores = o.behavior_scores.data();
    out.behavior_end = o.behavior_end.data();
  }
  out.want_final_nets = final_nets ? 1 : 0;
  out.final_nets = final_nets ? o.final_nets.data() : nullptr;
  if (const int64_t M = rate_effects(); M > 0) {
    o.rate_effect_scores.resize(static_cast<size_t>(element_count({J, M})));
    o.actor_distance.resize(static_cast<size_t>(element_count({J, n})));
    out.rate_effect_scores = o.rate_effect_scores.data();
    out.actor_distance = o.actor_distance.data();
  }

  velto_saom_period_extension ext{};
  ext.version = VELTO_ABI_VERSION;
  ext.behavior_cov = optional_data(behavior_cov_);
  ext.n_dyadic = n_dyadic_;
  ext.dyad_cov = optional_data(dyad_cov_);
  ext.has_composition = composition_ ? 1 : 0;
  ext.n_events = static_cast<int32_t>(event_time_.size());
  ext.event_time = optional_data(event_time_);
  ext.event_actor = optional_data(event_actor_);
  ext.event_join = optional_data(event_join_);
  ext.max_ministeps = max_ministeps_;
  ext.rate_target = optional_data(rate_target_);
  // Declared at function level because the extension record keeps a pointer to it, which has to
  // stay valid during the native call; inside the branch it would be gone by then.
  velto_saom_behavior_set more{};
  if (more_.n_more > 0) {
    more = behavior_set_record(more_, static_cast<int>(J), static_cast<int>(n), o.more);
    ext.more_behaviors = &more;
  }
  // Both forms go through the same native function; the name is just what an error is reported
  // under. The extension record is filled in either way but passed only if something calls for it,
  // with null standing for a plain period. The moment buffer is likewise null unless it was asked
  // for.
  check_sampler_status(extended_ ? "velto_saom_simulate_period_ext_cpu"
                                 : "velto_saom_simulate_period_cpu",
                       velto_saom_simulate_period_moments_cpu(
                           &m, extended_ || max_ministeps_ > 0 || more_.n_more > 0 ? &ext : nullptr, &out, first_run, r_poll_hook(),
                           moments ? o.moment_stats.data() : nullptr));
  return o;
}

// Turns the buffers into the named list for R. The first six entries are always there; the rest
// are appended when their part was simulated, recognised by a flag or by a buffer that is not
// empty. R code should look entries up by name, as positions shift with the optional parts.
cpp11::writable::list period_result(const PeriodOutputs& o, bool behavior, bool final_nets) {
  using namespace cpp11::literals;
  cpp11::writable::list result({"stats"_nm = r_doubles_from(o.stats),
                                "scores"_nm = r_doubles_from(o.scores),
                                "ntim"_nm = r_doubles_from(o.end_time),
                                "dist"_nm = r_integers_from(o.distance),
                                "dist_stat"_nm = r_integers_from(o.distance_final),
                                "steps"_nm = r_integers_from(o.steps)});
  if (behavior) {
    result.push_back("bscores"_nm = r_doubles_from(o.behavior_scores));
    result.push_back("bdist"_nm = r_integers_from(o.behavior_distance));
    result.push_back("z_end"_nm = r_integers_from(o.behavior_end));
  }
  if (!o.more.distance.empty()) {
    result.push_back("more_bdist"_nm = r_integers_from(o.more.distance));
    result.push_back("more_rate_scores"_nm = r_doubles_from(o.more.rate_scores));
    result.push_back("more_z_end"_nm = r_integers_from(o.more.end));
  }
  if (final_nets) result.push_back("a_ends"_nm = r_integers_from(o.final_nets));
  if (!o.moment_stats.empty()) result.push_back("moment_stats"_nm = r_doubles_from(o.moment_stats));
  if (!o.actor_distance.empty()) {
    result.push_back("rate_scores"_nm = r_doubles_from(o.rate_effect_scores));
    result.push_back("actor_dist"_nm = r_integers_from(o.actor_distance));
  }
  return result;
}

}  // namespace velto_r

// Common end point of the three routines above: prepare, run once, convert. The prepared period
// lives in this frame, so the data it owns is released when the call ends, also when an exception
// passes through.
cpp11::writable::list velto_simulate_period_(const PeriodArgs& args) {
  const PreparedPeriod period(args);
  return period_result(period.run(args.first_run, args.return_final_nets != 0, args.moments),
                       args.n_behavior_effects > 0, args.return_final_nets != 0);
}

// Computes the effects' statistics for `n_nets` end networks that share one start network. Counts
// are checked first, because the expected lengths are products of them: 50 actors and 3 end
// networks need 2500 entries in `start` and 7500 in `ends`.
doubles velto_saom_kind_stats_(integers start, integers ends, int n, int n_nets, int n_effects,
                               integers effect_code, integers effect_kind, doubles effect_param,
                               doubles effect_param2, doubles effect_cov, doubles effect_table,
                               integers counted) {
  if (!valid_actor_count(n) || n_nets < 1 || n_effects < 1)
    stop_on_status("velto_saom_kind_stats", VELTO_ERR_RANGE);
  const int64_t K = n_effects;
  require_length("start", start.size(), element_count({n, n}), "n*n");
  require_length("ends", ends.size(), element_count({n, n, n_nets}), "n*n*n_nets");
  const std::vector<uint8_t> x0 = adjacency_bytes(start), x1 = adjacency_bytes(ends);
  const std::vector<int32_t> codes = int_copy("effect_code", effect_code, K, "n_effects");
  const std::vector<int32_t> kinds = int_copy("effect_kind", effect_kind, K, "n_effects");
  const std::vector<double> p1 = optional_doubles("effect_param", effect_param, K, "n_effects");
  const std::vector<double> p2 = optional_doubles("effect_param2", effect_param2, K, "n_effects");
  const std::vector<double> cov =
      optional_doubles("effect_cov", effect_cov, element_count({K, n}), "n_effects*n");
  const std::vector<double> table =
      optional_doubles("effect_table", effect_table, element_count({K, n + 1}), "n_effects*(n+1)");
  const std::vector<uint8_t> mask = optional_bytes("counted", counted, element_count({n, n}), "n*n");
  // The result is allocated as an R vector of n_effects * n_nets values and the native code writes
  // straight into it, which saves a copy. It is returned without dimensions.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(element_count({K, n_nets})));
  stop_on_status("velto_saom_kind_stats",
                 velto_saom_kind_stats_masked(x0.data(), x1.data(), n, n_nets, n_effects, codes.data(),
                                              kinds.data(), optional_data(p1), optional_data(p2),
                                              optional_data(cov), optional_data(table),
                                              optional_data(mask), REAL(out)));
  return out;
}

// Asks the native library for its effects one index at a time and spreads the records over
// parallel columns, so position k describes the same effect in each of them.
cpp11::writable::list velto_saom_effect_catalogue_() {
  const int count = velto_saom_effect_count();
  cpp11::writable::strings name(count), description(count);
  cpp11::writable::integers code(count), family(count), parameter(count);
  cpp11::writable::logicals covariate(count), dyadic(count);
  for (int k = 0; k < count; ++k) {
    velto_saom_effect_info info{};
    stop_on_status("velto_saom_effect_catalogue", velto_saom_effect_catalogue(k, &info));
    name[k] = info.name;
    description[k] = info.description;
    code[k] = info.code;
    family[k] = info.family;
    parameter[k] = info.parameter;
    // One native code feeds two logical columns: 1 marks an actor covariate column, 2 the dyadic
    // one, and another value leaves both false.
    covariate[k] = info.covariate == 1;
    dyadic[k] = info.covariate == 2;
  }
  using namespace cpp11::literals;
  return cpp11::writable::list({"name"_nm = name, "description"_nm = description,
                                "code"_nm = code, "family"_nm = family,
                                "parameter"_nm = parameter, "covariate"_nm = covariate, "dyadic"_nm = dyadic});
}
