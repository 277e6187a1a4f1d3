// velto_saom_simulate_period_cpu: validation of the period model, the shared
// working data of all runs, and the parallel region that runs the kernel.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/run_blocks.hpp"
#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "effects/network_effects.hpp"
#include "saom/period_shared.hpp"
#include "saom/tie_contributions.hpp"

namespace velto {
namespace {

// The bound keeps the n*n byte matrices affordable: at 8192 actors one takes 8192 * 8192 =
// 67,108,864 bytes (64 MiB), and a call unpacks up to six of them.
constexpr int kMaxActors = 8192;

// The n*n bytes of a bit-row matrix of n actors.
std::vector<uint8_t> byte_matrix(const uint32_t* rows, int n) {
  // The cast comes first so that the product is formed in size_t rather than int.
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * n);
  unpack_bit_rows(rows, static_cast<size_t>(n), n, bytes.data());
  return bytes;
}

// `count` values: the double array when present, else the single array
// widened, else zeros.
std::vector<double> widened(const double* wide, const float* narrow, size_t count) {
  if (wide) return std::vector<double>(wide, wide + count);
  if (narrow) return std::vector<double>(narrow, narrow + count);
  return std::vector<double>(count, 0.0);
}

// A negative count cannot size a vector: constructing one with it throws the
// standard length error "cannot create std::vector larger than max_size()".
size_t vector_size(int64_t count) { return static_cast<size_t>(count); }

// Fields the kernel would otherwise read out of bounds or through null:
// status 1 for a missing required array, 2 for an index out of range.
// `dyadic_slots` is the number of dyadic covariate matrices an effect may
// address (at least the store of index 0).
velto_status check_model_fields(const velto_saom_period_model& m, int dyadic_slots) {
  // The caller has already checked n, words_per_row and K >= 1, which the loops and the bit tests
  // below rely on.
  const int n = m.n_actors, K = m.n_effects;
  if (!m.net_rows || !m.theta || !m.effect_code || !m.effect_kind || !m.effect_dyad_index ||
      !m.effect_on_behavior)
    return VELTO_ERR_ARG;
  // A negative count passes this test and the next one; it is stopped later, when a vector sized
  // through vector_size throws.
  if (m.n_behavior_effects > 0 && !m.behavior_code) return VELTO_ERR_ARG;
  if (m.n_rate_effects > 0 && (!m.rate_effect_type || !m.rate_theta || !m.rate_cov))
    return VELTO_ERR_ARG;
  for (int e = 0; e < K; ++e) {
    // A negative index is let through, since the kernel then leaves the effect without a dyadic
    // row. With no covariate matrices dyadic_slots is still 1, so index 0 passes and index 1 is
    // refused.
    if (m.effect_dyad_index[e] >= dyadic_slots) return VELTO_ERR_RANGE;
    if (m.effect_code[e] != interaction) continue;
    if (!m.inter_first || !m.inter_second || !m.inter_third) return VELTO_ERR_ARG;
    const int a = m.inter_first[e], b = m.inter_second[e], c = m.inter_third[e];
    // The kernel fills the contribution columns in increasing e and multiplies columns already
    // made, so components must precede their interaction: effect 3 may combine effects 0 to 2. A
    // negative c marks a two-way interaction and therefore has no lower bound here.
    if (a < 0 || a >= e || b < 0 || b >= e || c >= e) return VELTO_ERR_RANGE;
  }
  // A self-tie lets a dyadwise partner count reach n, and the change of
  // those effects reads the table entry after it, beyond the row.
  bool dyadwise = false;
  for (int e = 0; e < K; ++e)
    dyadwise |= m.effect_code[e] == gw_forward_dyadwise_partners ||
                m.effect_code[e] == gw_out_dyadwise_partners;
  // The same fallback as for sh.xstart: without start rows the runs begin at the reference
  // network. Testing the start diagonal is enough for the ministeps, because choosing ego means
  // staying and toggles nothing.
  const uint32_t* start = m.start_rows ? m.start_rows : m.net_rows;
  if (dyadwise)
    for (int i = 0; i < n; ++i)
      if (test_bit(start + static_cast<size_t>(i) * m.words_per_row, i)) return VELTO_ERR_RANGE;
  if (m.active_actors) {
    // At least one active actor is needed: the kernel divides by the number of active actors and
    // falls back to the last one in the list.
    if (m.n_active < 1 || m.n_active > n) return VELTO_ERR_RANGE;
    for (int k = 0; k < m.n_active; ++k)
      if (m.active_actors[k] < 0 || m.active_actors[k] >= n) return VELTO_ERR_RANGE;
  }
  return VELTO_OK;
}

// Composition events: present arrays, actors in range, finite
// non-decreasing times; not together with rate effects.
velto_status check_composition(const velto_saom_period_extension& ext,
                               const velto_saom_period_model& m) {
  // The kernel tests for rate effects before composition when it picks its waiting-time routine,
  // so with both present the events would never be applied. Hence the pair is refused even when
  // there are no events.
  if (ext.n_events < 0 || m.n_rate_effects > 0) return VELTO_ERR_RANGE;
  if (ext.n_events == 0) return VELTO_OK;
  if (!ext.event_time || !ext.event_actor || !ext.event_join) return VELTO_ERR_ARG;
  for (int32_t k = 0; k < ext.n_events; ++k) {
    // The finite test also catches NaN, for which both the sign and the order comparison would be
    // false and let it through.
    if (!std::isfinite(ext.event_time[k]) || ext.event_time[k] < 0) return VELTO_ERR_RANGE;
    // Equal times are allowed and take effect in array order: 0.2, 0.2, 0.5 passes, 0.5, 0.2 does
    // not. The kernel walks the events with one forward index, and a step back in time would give
    // a negative elapsed time.
    if (k > 0 && ext.event_time[k] < ext.event_time[k - 1]) return VELTO_ERR_RANGE;
    if (ext.event_actor[k] < 0 || ext.event_actor[k] >= m.n_actors) return VELTO_ERR_RANGE;
  }
  return VELTO_OK;
}

// The further behaviours of `set` into `sh` (whose record fields are
// filled): status 1 for a required array null, 2 for a value out of range.
velto_status set_more_behaviors(const velto_saom_behavior_set& set, PeriodShared& sh) {
  if (set.version != VELTO_ABI_VERSION) return VELTO_ERR_RANGE;
  // B counts the first behaviour too: n_more = 2 gives B = 3, numbered 0 to 2, with behaviour b >=
  // 1 stored in sh.more[b - 1].
  const int more = set.n_more, B = 1 + set.n_more, n = sh.n, L = sh.L;
  // Rate effects are excluded because the kernel's waiting-time routines for them tell only
  // network from behaviour and never pick one of several behaviours.
  if (more < 1 || more > 3 || L < 1 || sh.M > 0) return VELTO_ERR_RANGE;
  if (!set.effect_behavior || !set.start || !set.rates || !set.min || !set.max || !set.center ||
      !set.range || !set.sim_mean)
    return VELTO_ERR_ARG;
  sh.effect_behavior.assign(set.effect_behavior, set.effect_behavior + L);
  // -1 means that the effect reads its covariate from behavior_cov; a value from 0 to B - 1 makes
  // it read the current value of that behaviour instead.
  sh.cov_behavior.assign(static_cast<size_t>(L), -1);
  if (set.cov_behavior) sh.cov_behavior.assign(set.cov_behavior, set.cov_behavior + L);
  for (int l = 0; l < L; ++l) {
    const int32_t own = sh.effect_behavior[l], source = sh.cov_behavior[l];
    // A behaviour may not serve as its own covariate. The default source -1 never trips that test,
    // as own is at least 0.
    if (own < 0 || own >= B || source < -1 || source >= B || source == own) return VELTO_ERR_RANGE;
  }
  // This flag is shifted by one against effect_behavior: 0 means no behaviour and v means
  // behaviour v - 1, so B itself is a legal value.
  for (int e = 0; e < sh.K; ++e)
    if (sh.on_behavior[e] < 0 || sh.on_behavior[e] > B) return VELTO_ERR_RANGE;
  sh.more.resize(static_cast<size_t>(more));
  for (int b = 0; b < more; ++b) {
    PeriodShared::MoreBehavior& v = sh.more[b];
    // The arrays in the set are laid out behaviour by behaviour, n values each: with n = 50, the
    // block for b = 1 starts at 50.
    const size_t offset = static_cast<size_t>(b) * n;
    v.zstart.assign(set.start + offset, set.start + offset + n);
    v.counted.assign(static_cast<size_t>(n), 1);
    if (set.distance_actors) v.counted.assign(set.distance_actors + offset, set.distance_actors + offset + n);
    v.zmin = set.min[b];
    v.zmax = set.max[b];
    v.center = set.center[b];
    v.range = set.range[b];
    v.sim_mean = set.sim_mean[b];
    v.rho = set.rates[b];
    // The range is tested as !(range > 0) so that NaN is refused along with zero and negative
    // values.
    if (!std::isfinite(v.rho) || v.rho < 0 || v.zmin > v.zmax || !(v.range > 0) ||
        !std::isfinite(v.center) || !std::isfinite(v.sim_mean))
      return VELTO_ERR_RANGE;
    // The kernel adds this sum to rho and rho_b, both for the waiting time and for the share of
    // each variable in the ministeps.
    sh.rho_more += v.rho;
  }
  // The final statistics of an effect on behaviour b read b's start values.
  sh.stat_effect_values = sh.actor_values;
  // Rows with flag 0 keep the actor values copied above. Flag 1 takes the first behaviour's
  // statistic values, and flag 3, for example, takes sh.more[1], centred.
  for (int e = 0; e < sh.K; ++e) {
    const int32_t v = sh.on_behavior[e];
    if (v == 0) continue;
    double* row = sh.stat_effect_values.data() + static_cast<size_t>(e) * n;
    for (int i = 0; i < n; ++i)
      row[i] = v == 1 ? sh.stat_actor_values[i] : sh.more[v - 2].zstart[i] - sh.more[v - 2].center;
  }
  // The final statistics receive these zeros in place of on_behavior, because the rows built above
  // already hold the right values for each effect.
  sh.no_behavior.assign(static_cast<size_t>(sh.K), 0);
  // The kernel writes the outputs of the further behaviours through this pointer, so the caller's
  // set must stay alive until the runs have ended.
  sh.more_out = &set;
  return VELTO_OK;
}

// The tie contributions of the start network to the creation and endowment
// effects, their actor values those the kernel reads at the start (the
// behaviour's start values for effects on the behaviour).
StartTieContributions start_tie_contributions(const PeriodShared& sh) {
  const int n = sh.n;
  // This vector and the effects below end with the function, so the constructor must finish
  // reading them before it returns.
  std::vector<double> behavior(n);
  for (int i = 0; i < n; ++i) behavior[i] = sh.zstart[i] - sh.center;
  std::vector<NetworkEffectData> effects(sh.K);
  for (int e = 0; e < sh.K; ++e) {
    NetworkEffectData& f = effects[e];
    f.code = sh.code[e];
    f.values = sh.on_behavior[e] ? behavior.data() : sh.actor_values.data() + static_cast<size_t>(e) * n;
    f.p1 = sh.p1[e];
    f.p2 = sh.p2[e];
    // Each effect's table has n + 1 entries, one for each count from 0 to n.
    f.table = sh.tables.data() + static_cast<size_t>(e) * (n + 1);
  }
  return StartTieContributions(sh.xstart, n, sh.K, effects.data(), sh.kind);
}

// Runs the kernel over J runs: thread tau of T takes a contiguous block,
// the first J mod T threads one run more. A failure in a worker is raised
// on the calling thread once the region has ended.
velto_status run_parallel(const PeriodShared& shared, velto_saom_period_output& out,
                          const velto_poll_hook* hook) {
  const int J = shared.J;
  WorkerRegion region(hook, J);
#pragma omp parallel num_threads(team_for(J))
  {
    // The block is computed from the actual team size, which may be smaller than requested. With J
    // = 10 and four threads the blocks hold 3, 3, 2 and 2 runs. Each run writes to output slots of
    // its own, so the threads need no lock on out.
    const RunBlock block = run_block(J, thread_index(), team_size());
    // An exception must not leave an OpenMP region, which would end the program; the guard keeps
    // it inside the worker.
    region.guard([&] { simulate_period_runs(shared, block.first, block.count, out, region); });
    region.wait_for_team();
  }
  return region.finish();
}

}  // namespace
}  // namespace velto

namespace velto {
namespace {

// The simulation behind every entry point: runs 0 .. n_runs - 1 of the call
// draw the streams of runs first_run + 0, 1, ...; `ext` null: no behaviour
// covariates, and the behaviour codes above the classic ones read as unknown;
// `hook` null: no polling; `moment_stats` null: no method-of-moments statistics.
velto_status simulate_period(const velto_saom_period_model* model,
                             const velto_saom_period_extension* ext,
                             velto_saom_period_output* out, int32_t first_run,
                             const velto_poll_hook* hook, double* moment_stats = nullptr,
                             bool estimation = false) {
  if (!model || !out) return VELTO_ERR_ARG;
  // The versions are compared before other fields of the same struct are read, since a different
  // layout would make those meaningless.
  if (ext && ext->version != VELTO_ABI_VERSION) return VELTO_ERR_RANGE;
  const velto_saom_period_model& m = *model;
  if (m.version != VELTO_ABI_VERSION) return VELTO_ERR_RANGE;
  if (m.n_actors < 1 || m.n_actors > kMaxActors) return VELTO_ERR_RANGE;
  if (m.words_per_row != words_per_row(m.n_actors)) return VELTO_ERR_RANGE;
  if (m.n_effects < 1 || m.n_runs < 1) return VELTO_ERR_RANGE;
  if (!first_index_in_range(first_run, m.n_runs)) return VELTO_ERR_RANGE;
  const int D = ext ? ext->n_dyadic : 0;
  if (ext && ext->has_composition) {
    const velto_status composition = check_composition(*ext, m);
    if (composition != VELTO_OK) return composition;
  }
  if (D < 0 || (ext && ext->max_ministeps < 0)) return VELTO_ERR_RANGE;
  if (D > 0 && !ext->dyad_cov) return VELTO_ERR_ARG;
  // Passing at least 1 lets effects with dyadic index 0 through when no covariates are given.
  if (const velto_status s = check_model_fields(m, std::max(D, 1)); s != VELTO_OK) return s;

  const int n = m.n_actors, K = m.n_effects;
  PeriodShared sh;
  sh.n = n;
  sh.K = K;
  sh.J = m.n_runs;
  sh.L = m.n_behavior_effects;
  sh.M = m.n_rate_effects;
  // Outputs go to slots 0 to n_runs - 1 whatever first_run is. With first_run = 100 and 50 runs,
  // the streams are 100 to 149 and the slots 0 to 49, so a large job can be split into calls
  // without changing its draws.
  sh.first_run = first_run;
  sh.model = model;

  const std::vector<uint8_t> xref = byte_matrix(m.net_rows, n);
  // These vectors own the bytes while sh holds bare pointers to them, so they must live in this
  // scope until run_parallel returns.
  std::vector<uint8_t> xstart, distance_mask, permitted, stat_mask, stat_forced;
  if (m.start_rows) xstart = byte_matrix(m.start_rows, n);
  if (m.distance_rows) distance_mask = byte_matrix(m.distance_rows, n);
  if (m.permitted_rows) permitted = byte_matrix(m.permitted_rows, n);
  if (m.stat_mask_rows) stat_mask = byte_matrix(m.stat_mask_rows, n);
  if (m.stat_forced_rows) stat_forced = byte_matrix(m.stat_forced_rows, n);
  sh.xref = xref.data();
  sh.xstart = m.start_rows ? xstart.data() : xref.data();
  // Null is meaningful to the kernel: without a distance, permission or statistics mask it uses
  // all pairs except the diagonal, and without forced ties it adds none.
  sh.distance_mask = m.distance_rows ? distance_mask.data() : nullptr;
  sh.permitted = m.permitted_rows ? permitted.data() : nullptr;
  sh.stat_mask = m.stat_mask_rows ? stat_mask.data() : nullptr;
  sh.stat_forced = m.stat_forced_rows ? stat_forced.data() : nullptr;

  sh.theta.assign(m.theta, m.theta + K);
  sh.beta = std::vector<double>(vector_size(sh.L));
  if (m.behavior_theta) std::copy(m.behavior_theta, m.behavior_theta + sh.L, sh.beta.begin());
  sh.tables = widened(m.effect_table, m.effect_table_f, static_cast<size_t>(K) * (n + 1));
  sh.actor_values = widened(m.effect_cov, m.effect_cov_f, static_cast<size_t>(K) * n);
  sh.p1 = widened(m.effect_param, m.effect_param_f, K);
  sh.p2 = widened(m.effect_param2, m.effect_param2_f, K);
  sh.stat_actor_values = widened(m.stat_actor_values, m.stat_actor_values_f, n);
  sh.alpha = std::vector<double>(vector_size(sh.M));
  // The product is widened to 64 bits before it is formed, so M * n cannot overflow an int.
  sh.rate_cov = std::vector<double>(vector_size(static_cast<int64_t>(sh.M) * n));
  if (sh.M > 0) {
    std::copy(m.rate_theta, m.rate_theta + sh.M, sh.alpha.begin());
    std::copy(m.rate_cov, m.rate_cov + sh.rate_cov.size(), sh.rate_cov.begin());
  }
  sh.code = m.effect_code;
  sh.kind = m.effect_kind;
  sh.on_behavior = m.effect_on_behavior;
  sh.inter_first = m.inter_first;
  sh.inter_second = m.inter_second;
  sh.inter_third = m.inter_third;
  sh.rate_type = m.rate_effect_type;
  sh.rate_on_behavior.assign(vector_size(sh.M), 0);
  if (ext && ext->rate_target && sh.M > 0) {
    for (int k = 0; k < sh.M; ++k) {
      const int32_t target = ext->rate_target[k];
      if (target != 0 && target != 1) return VELTO_ERR_RANGE;
      if (target == 1 && sh.L == 0) return VELTO_ERR_RANGE;
      sh.rate_on_behavior[k] = static_cast<uint8_t>(target);
    }
    // Set whenever targets are given and there is a behaviour, even if all targets are 0. The
    // behaviour rates are then exp(0) = 1 per actor, and the behaviour still moves; the other
    // rate-effect path makes network ministeps only.
    sh.rate_behavior = sh.L > 0;
  }
  // Without an extension the rate sums are recounted at each pass, so the two paths can differ by
  // rounding.
  sh.running_rate_sums = ext != nullptr && sh.M > 0;

  const int32_t last_code = ext ? kLastBehaviorCode : kLastClassicBehaviorCode;
  sh.behavior_code.resize(vector_size(sh.L));
  for (int l = 0; l < sh.L; ++l) {
    const int32_t code = m.behavior_code[l];
    // An unknown code is not refused but stored as -1. Codes above the classic ones end up there
    // when there is no extension.
    sh.behavior_code[l] = code >= 0 && code <= last_code ? code : -1;
  }
  const size_t behavior_values = vector_size(static_cast<int64_t>(sh.L) * n);
  sh.behavior_cov = ext && ext->behavior_cov
                        ? std::vector<double>(ext->behavior_cov, ext->behavior_cov + behavior_values)
                        : std::vector<double>(behavior_values, 0.0);
  sh.D = D;
  sh.dyad_index = m.effect_dyad_index;
  // Widening D first matters: 32 matrices of 8192 actors hold 2,147,483,648 values, one more than
  // a 32-bit int can represent.
  if (D > 0)
    sh.dyad_cov.assign(ext->dyad_cov, ext->dyad_cov + vector_size(static_cast<int64_t>(D) * n * n));
  sh.zstart = m.behavior_start ? std::vector<int32_t>(m.behavior_start, m.behavior_start + n)
                               : std::vector<int32_t>(n, 0);
  sh.behavior_counted = m.behavior_distance_actors
                            ? std::vector<int32_t>(m.behavior_distance_actors,
                                                   m.behavior_distance_actors + n)
                            : std::vector<int32_t>(n, 1);
  sh.zmin = m.behavior_min;
  sh.zmax = m.behavior_max;
  sh.center = m.behavior_center;
  sh.range = m.behavior_range;
  sh.sim_mean = m.behavior_sim_mean;

  if (m.active_actors) {
    // All n entries are copied although n_active may be smaller, so the caller's array must have
    // n. Composition changes need the room, as a joining actor is written just after the present
    // ones.
    sh.active.assign(m.active_actors, m.active_actors + n);
    sh.A = m.n_active;
  } else {
    sh.active.resize(n);
    std::iota(sh.active.begin(), sh.active.end(), 0);
    sh.A = n;
  }
  sh.has_end_reset = m.has_end_reset != 0;
  sh.end_reset.assign(n, 0);
  // If a reset is requested without bits, the flags stay 0 and no actor is reset.
  if (sh.has_end_reset && m.end_reset_bits)
    for (int a = 0; a < n; ++a) sh.end_reset[a] = test_bit(m.end_reset_bits, a) ? 1 : 0;

  if (ext && ext->has_composition) {
    sh.composition = true;
    const size_t events = static_cast<size_t>(ext->n_events);
    sh.event_time.assign(ext->event_time, ext->event_time + events);
    sh.event_actor.assign(ext->event_actor, ext->event_actor + events);
    sh.event_join.resize(events);
    for (size_t k = 0; k < events; ++k) sh.event_join[k] = ext->event_join[k] != 0;
  }

  sh.undirected = m.undirected != 0;
  sh.conditional = m.conditional != 0;
  sh.estimation = estimation;
  sh.max_outdegree = m.max_outdegree;
  sh.target_distance = m.target_distance;
  // The kernel compares this with the ministep count after a ministep, when the count is at least
  // 1, so 0 sets no extra limit.
  if (ext) sh.max_ministeps = ext->max_ministeps;
  sh.key = philox_key(m.seed);

  for (int e = 0; e < K; ++e) sh.ego_tables |= ego_tables_of(m.effect_code[e]);

  sh.rho = m.rates ? m.rates[0] : 1.0;
  // With a rate of 0 the first behaviour gets no share of the ministeps.
  sh.rho_b = m.behavior_rates ? m.behavior_rates[0] : 0.0;
  // This has to follow the assignments above: it reads L, M, K, on_behavior, the actor values and
  // the statistic values from sh.
  if (ext && ext->more_behaviors)
    if (const velto_status s = set_more_behaviors(*ext->more_behaviors, sh); s != VELTO_OK) return s;

  // Declared here because sh keeps a pointer into it during the runs. It is built last, from the
  // start network, tables, parameters and centred behaviour already in sh; when it is empty the
  // pointer is not set and the kernel skips the tie-change statistics.
  std::optional<StartTieContributions> start_ties;
  if (moment_stats) {
    sh.moment_stats = moment_stats;
    start_ties.emplace(start_tie_contributions(sh));
    if (!start_ties->empty()) sh.start_ties = &*start_ties;
  }
  return run_parallel(sh, *out, hook);
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_saom_simulate_period_cpu(const velto_saom_period_model* model,
                                                       velto_saom_period_output* out) {
  return velto::simulate_period(model, nullptr, out, 0, nullptr);
}

extern "C" velto_status velto_saom_simulate_period_cpu_polled(const velto_saom_period_model* model,
                                                              velto_saom_period_output* out,
                                                              const velto_poll_hook* hook) {
  return velto::simulate_period(model, nullptr, out, 0, hook);
}

extern "C" velto_status velto_saom_simulate_period_ext_cpu(const velto_saom_period_model* model,
                                                           const velto_saom_period_extension* ext,
                                                           velto_saom_period_output* out) {
  return velto::simulate_period(model, ext, out, 0, nullptr);
}

extern "C" velto_status velto_saom_simulate_period_ext_cpu_polled(
    const velto_saom_period_model* model, const velto_saom_period_extension* ext,
    velto_saom_period_output* out, const velto_poll_hook* hook) {
  return velto::simulate_period(model, ext, out, 0, hook);
}

// The extension may be null here, which gives the classic behaviour codes together with a chosen
// first stream.
extern "C" velto_status velto_saom_simulate_period_block_cpu(const velto_saom_period_model* model,
                                                             const velto_saom_period_extension* ext,
                                                             velto_saom_period_output* out,
                                                             int32_t first_run,
                                                             const velto_poll_hook* hook) {
  return velto::simulate_period(model, ext, out, first_run, hook);
}

// moment_stats takes n_runs rows of n_effects doubles. Estimation mode is on even when it is null:
// rate scores then read ego before its toggle, and interaction statistics come from the kernel's
// own columns.
extern "C" velto_status velto_saom_simulate_period_moments_cpu(
    const velto_saom_period_model* model, const velto_saom_period_extension* ext,
    velto_saom_period_output* out, int32_t first_run, const velto_poll_hook* hook,
    double* moment_stats) {
  return velto::simulate_period(model, ext, out, first_run, hook, moment_stats, true);
}
