// The ministep kernel of the period simulation: one run from the start
// network to its stop rule, with its scores, distances and final statistics.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "core/vector_clones.hpp"
#include "effects/behavior_effects.hpp"
#include "effects/network_effects.hpp"
#include "saom/gumbel_choice.hpp"
#include "saom/ministep_state.hpp"
#include "saom/period_shared.hpp"
#include "saom/tie_contributions.hpp"

// Loops whose arrays never overlap: lets them vectorise at -O2 without
// alias checks. Each element is computed as the scalar loop would.
#define VELTO_SIMD _Pragma("omp simd")

namespace velto {
namespace {

// Whether the contribution of effect `code` to the tie i -> j depends only on
// the pair (and the covariates), not on the rest of ego's ties.
bool pairwise_contribution(int32_t code) {
  switch (code) {
    case outdegree:
    case reciprocity:
    case covariate_ego:
    case covariate_alter:
    case covariate_similarity:
    case covariate_same:
    case covariate_higher:
    case covariate_ego_x_alter:
    case dyadic_covariate:
    case covariate_sum:
    case covariate_alter_at_least:
    case dyadic_covariate_reciprocity:
      return true;
    default:
      return false;
  }
}

// With running rate sums, the sums are recounted exactly (in list order)
// every this many ministeps, so that rounding in their updates never
// accumulates beyond a few dozen additions.
constexpr int kExactRateInterval = 32;

// util[j] += c[j] * theta for every alternative; the arrays never overlap.
// Kept out of line: inlined into the effect loop its registers spill.
VELTO_EXACT_VECTOR_CLONES __attribute__((noinline)) void add_scaled(double* __restrict util,
                                                                    const double* __restrict c,
                                                                    double theta, int n) {
  VELTO_SIMD
  for (int j = 0; j < n; ++j) util[j] += c[j] * theta;
}

// Networks up to this size keep their pair-count matrices (up to four n*n
// int32 matrices, 160 KB each at the limit) instead of counting ego's tables
// every ministep. Beyond it the matrices leave the core's cache and the
// counts read per ministep cost more than they save (at n = 500 the
// ministeps took about 1.5x as long with them).
constexpr int kPairCountActors = 200;

bool keeps_pair_counts(const PeriodShared& sh) {
  return sh.n <= kPairCountActors && (sh.ego_tables & PairCounts::kKept) != 0;
}

// Working state of one run; a thread sizes it once and reuses it run after run.
class PeriodRun {
 public:
  explicit PeriodRun(const PeriodShared& sh)
      : sh_(sh),
        n_(sh.n),
        nn_(static_cast<size_t>(sh.n) * sh.n),
        x_(nn_),
        xt_(nn_),
        indeg_(sh.n),
        outdeg_(sh.n),
        z_(static_cast<size_t>(sh.n) * (1 + sh.more.size())),
        zc_(static_cast<size_t>(sh.n) * (1 + sh.more.size())),
        lambda_(sh.n),
        util_(sh.n),
        weight_(sh.n),
        ratio_(sh.n),
        uniforms_(sh.n),
        sign_(sh.n),
        lambda_b_(sh.n, 1.0),
        allowed_(sh.n),
        keep_creation_(sh.n),
        keep_endowment_(sh.n),
        contrib_(static_cast<size_t>(sh.K + 1) * sh.n),
        expected_(sh.K + 1),
        tables_(sh.n),
        blocked_(sh.n),
        up_(std::max(sh.L, 1)),
        down_(std::max(sh.L, 1)),
        rsum_(std::max(sh.M, 1)),
        score_(sh.K),
        bscore_(std::max(sh.L, 1)),
        rscore_(std::max(sh.M, 1)),
        actor_dist_(sh.n),
        more_dist_(sh.more.size()),
        more_steps_(sh.more.size()),
        use_counts_(keeps_pair_counts(sh)),
        shape_(fused_shape_of(sh.code, sh.kind, sh.K)) {
    rate_active_.assign(sh.n, 0);
    for (int k = 0; k < sh.A; ++k) rate_active_[sh.active[k]] = 1;
    // Column K holds ones: its weighted sum is the total weight.
    std::fill(contrib_.begin() + static_cast<size_t>(sh.K) * sh.n, contrib_.end(), 1.0);
    effects_.resize(sh.K);
    for (int e = 0; e < sh.K; ++e) {
      NetworkEffectData& f = effects_[e];
      f.code = sh.code[e];
      // Without dyadic covariates the store of index 0 holds zeros: the
      // effect's row stays null, which reads as 0.
      const bool dyadic_code = f.code == dyadic_covariate || f.code == dyadic_covariate_reciprocity;
      if (dyadic_code && sh.D > 0 && sh.dyad_index[e] >= 0) dyadic_effects_.push_back(e);
      if (f.code == interaction) {
        interaction_effects_.push_back(e);
        for (const int32_t* part : {sh.inter_first, sh.inter_second, sh.inter_third})
          if (part[e] >= 0 && !pairwise_contribution(sh.code[part[e]])) sequential_interactions_ = true;
      }
      // With several behaviours, flag v reads behaviour v - 1.
      const size_t behavior_offset =
          sh.more.empty() || !sh.on_behavior[e] ? 0 : static_cast<size_t>(sh.on_behavior[e] - 1) * n_;
      f.values = sh.on_behavior[e] ? zc_.data() + behavior_offset
                                   : sh.actor_values.data() + static_cast<size_t>(e) * n_;
      f.p1 = sh.p1[e];
      f.p2 = sh.p2[e];
      f.table = sh.tables.data() + static_cast<size_t>(e) * (n_ + 1);
    }
  }

  // Simulates run `run` and writes its outputs; returns false, leaving them
  // unwritten, when `region` asks to stop during the run.
  bool simulate(int run, velto_saom_period_output& out, WorkerRegion& region);

 private:
  uint8_t& tie(int i, int j) { return x_[static_cast<size_t>(i) * n_ + j]; }
  void start();
  void prepare_start();
  double rate_value(int m, int a) const;
  double actor_rate(int a, uint8_t on_behavior = 0);
  bool waiting_time_with_rate_effects(const PassDraws& d, int& ego);
  bool waiting_time_with_behavior_rates(const PassDraws& d, int& ego, bool& behavior);
  void refresh_rates(int a);
  void count_rate_sums();
  void add_rate_terms(int a, double sign);
  void rate_sums_for_pass();
  void evaluate_alternatives(int i);
  void network_ministep(int i, int run);
  void behavior_ministep(int i, double u3, int b = 0);
  int ministep_variable(double u1) const;
  void finish_more_behaviors(int run, double present);
  void expectations();
  const uint8_t* keep_creation();
  const uint8_t* keep_endowment();
  void toggle(int i, int c);
  double waiting_time(double u0);
  void composition_event(size_t k);
  void finish(int run, velto_saom_period_output& out);
  double dyadic_statistic(int e, const uint8_t* y) const;
  void interaction_statistics(std::vector<double>& out);
  void sequential_interaction_statistics(std::vector<double>& out);
  void rebuild_from_ties();

  const PeriodShared& sh_;
  const int n_;
  const size_t nn_;
  std::vector<uint8_t> x_, xt_;  // current network and its transpose
  std::vector<int32_t> indeg_, outdeg_, z_;
  std::vector<double> zc_;  // z - behaviour centre
  std::vector<double> lambda_, util_, weight_, ratio_, uniforms_, sign_;
  std::vector<double> lambda_b_;  // behaviour rates (rate effects with a behaviour)
  // Sums over the active actors of lambda_, lambda_b_ and (in rsum_) of each
  // rate effect's rate times value; ministeps left until the next recount.
  double net_total_ = 0.0, behavior_total_ = 0.0;
  int exact_in_ = 0;
  std::vector<uint8_t> rate_active_;  // n flags: actor in the first A of the active list
  std::vector<uint8_t> allowed_;
  std::vector<uint8_t> keep_creation_, keep_endowment_;  // see keep_creation()
  int keep_ready_ = 0, current_ego_ = 0;
  std::vector<double> contrib_;  // effect-major: effect e's column at e*n; ones at K*n
  std::vector<double> expected_;
  EgoTables tables_;
  std::vector<int32_t> blocked_;  // the disallowed alternatives of the current ministep
  int blocked_count_ = 0;
  std::vector<double> up_, down_, rsum_;
  std::vector<double> score_, bscore_, rscore_;
  std::vector<int32_t> actor_dist_;
  // Distances and ministeps of behaviours 1.. (several behaviours).
  std::vector<int32_t> more_dist_, more_steps_;
  // The pair-count matrices of the current network (when kept).
  const bool use_counts_;
  PairCounts counts_;
  // The effects as the column forms read them, and their fused shape (or -1).
  std::vector<NetworkEffectData> effects_;
  const int32_t shape_;
  // The effects that read a dyadic covariate: their rows move with ego.
  std::vector<int> dyadic_effects_;
  // The interaction effects, whose statistics come from ego's columns.
  std::vector<int> interaction_effects_;
  std::vector<double> interaction_values_;
  // Whether an interaction has a component whose contribution to a tie
  // depends on ego's other ties (an ego-by-degree interaction, say).
  bool sequential_interactions_ = false;
  std::vector<int32_t> removed_;
  // The start network's transpose, degrees and pair counts.
  bool start_ready_ = false;
  std::vector<uint8_t> start_xt_;
  std::vector<int32_t> start_indeg_, start_outdeg_;
  PairCounts start_counts_;
  ExpCache exp_cache_;
  PassDrawBatch draws_;
  double t_ = 0.0, exposure_ = 0.0, exposure_b_ = 0.0;
  int32_t done_ = 0, dist_ = 0, bdist_ = 0, bsteps_ = 0;
  // The actors present in this run (composition change): the first A of
  // active_, where_[a] the position of present actor a, present_[a] a flag.
  std::vector<int32_t> active_, where_;
  std::vector<uint8_t> present_;
  int32_t A_ = 0;
  size_t next_event_ = 0;
};

void PeriodRun::start() {
  if (!start_ready_) prepare_start();
  std::copy(sh_.xstart, sh_.xstart + nn_, x_.begin());
  xt_ = start_xt_;
  indeg_ = start_indeg_;
  outdeg_ = start_outdeg_;
  if (use_counts_) counts_ = start_counts_;
  std::copy(sh_.zstart.begin(), sh_.zstart.end(), z_.begin());
  for (int i = 0; i < n_; ++i) zc_[i] = z_[i] - sh_.center;
  for (size_t b = 0; b < sh_.more.size(); ++b) {
    const size_t offset = (b + 1) * static_cast<size_t>(n_);
    for (int i = 0; i < n_; ++i) {
      z_[offset + i] = sh_.more[b].zstart[i];
      zc_[offset + i] = sh_.more[b].zstart[i] - sh_.more[b].center;
    }
  }
  std::fill(more_dist_.begin(), more_dist_.end(), 0);
  std::fill(more_steps_.begin(), more_steps_.end(), 0);
  t_ = exposure_ = exposure_b_ = 0.0;
  exact_in_ = 0;
  done_ = dist_ = bdist_ = bsteps_ = 0;
  draws_.restart();
  std::fill(score_.begin(), score_.end(), 0.0);
  std::fill(bscore_.begin(), bscore_.end(), 0.0);
  std::fill(rscore_.begin(), rscore_.end(), 0.0);
  std::fill(lambda_.begin(), lambda_.end(), 1.0);
  if (sh_.M > 0)
    for (int a = 0; a < n_; ++a) refresh_rates(a);
  A_ = sh_.A;
  next_event_ = 0;
  if (sh_.composition) {
    active_.assign(sh_.active.begin(), sh_.active.end());
    where_.assign(n_, -1);
    present_.assign(n_, 0);
    for (int k = 0; k < A_; ++k) {
      where_[active_[k]] = k;
      present_[active_[k]] = 1;
    }
  }
}

// Waiting time to the next ministep from the uniform u0, applying the
// composition events it passes: the residual of an exponential waiting
// time beyond an event is exponential again, so it is rescaled to the new
// number of present actors (exact, no new draw). Adds the integrated
// number of present actors to exposure_ up to the new time (or the end of
// an unconditional period). Infinite when nobody is left to move.
double PeriodRun::waiting_time(double u0) {
  const double per_actor = sh_.rho + sh_.rho_b + sh_.rho_more;
  const double span = -std::log(u0) / per_actor;  // the waiting time for one actor
  double dt = A_ > 0 ? span / A_ : std::numeric_limits<double>::infinity();
  while (next_event_ < sh_.event_time.size() && t_ + dt > sh_.event_time[next_event_] &&
         (sh_.conditional || sh_.event_time[next_event_] <= 1.0)) {
    const double used = sh_.event_time[next_event_] - t_;
    exposure_ += A_ * used;
    const int32_t before = A_;
    composition_event(next_event_++);
    t_ += used;
    if (A_ == 0) dt = std::numeric_limits<double>::infinity();
    else if (before == 0) dt = span / A_;
    else dt = (dt - used) * before / A_;
  }
  const double end = sh_.conditional ? t_ + dt : std::min(t_ + dt, 1.0);
  if (std::isfinite(end)) exposure_ += A_ * (end - t_);
  return dt;
}

// Actor event_actor[k] joins (without ties) or leaves (its ties dissolved).
void PeriodRun::composition_event(size_t k) {
  const int32_t a = sh_.event_actor[k];
  if (sh_.event_join[k]) {
    if (present_[a]) return;
    present_[a] = 1;
    where_[a] = A_;
    active_[A_++] = a;
    return;
  }
  if (!present_[a]) return;
  present_[a] = 0;
  const int32_t last = active_[--A_];
  active_[where_[a]] = last;
  where_[last] = where_[a];
  where_[a] = -1;
  for (int c = 0; c < n_; ++c) {
    if (c == a) continue;
    if (tie(a, c)) toggle(a, c);
    if (tie(c, a)) toggle(c, a);
  }
}

// The transpose, degrees and pair counts of the start network, which every
// run of the call shares: counted once, copied at the start of each run.
void PeriodRun::prepare_start() {
  start_xt_.assign(nn_, 0);
  start_indeg_.assign(n_, 0);
  start_outdeg_.assign(n_, 0);
  for (int i = 0; i < n_; ++i)
    for (int j = 0; j < n_; ++j) {
      const uint8_t v = sh_.xstart[static_cast<size_t>(i) * n_ + j];
      start_xt_[static_cast<size_t>(j) * n_ + i] = v;
      start_outdeg_[i] += v;
      start_indeg_[j] += v;
    }
  if (use_counts_) start_counts_.build(sh_.ego_tables, sh_.xstart, start_xt_.data(), n_);
  start_ready_ = true;
}

// Value of rate effect m for actor a on the current network.
double PeriodRun::rate_value(int m, int a) const {
  switch (sh_.rate_type[m]) {
    case rate_covariate: return sh_.rate_cov[static_cast<size_t>(m) * n_ + a];
    case rate_outdegree: return outdeg_[a];
    default: return indeg_[a];
  }
}

// exp(sum_m alpha[m] v_m(a)) over the rate effects of the network
// (`on_behavior` 0) or of the behaviour (1), the exponent clamped to
// [-30, 30]. The value depends only on a's degrees and covariates, so it is
// cached per actor and refreshed when a toggle changes a's degrees.
double PeriodRun::actor_rate(int a, uint8_t on_behavior) {
  double eta = 0.0;
  for (int m = 0; m < sh_.M; ++m)
    if (sh_.rate_on_behavior[m] == on_behavior) eta += sh_.alpha[m] * rate_value(m, a);
  return std::exp(std::min(std::max(eta, -30.0), 30.0));
}

void PeriodRun::refresh_rates(int a) {
  lambda_[a] = actor_rate(a);
  if (sh_.rate_behavior) lambda_b_[a] = actor_rate(a, 1);
}

// The rate sums counted exactly, over the active actors in list order.
void PeriodRun::count_rate_sums() {
  net_total_ = behavior_total_ = 0.0;
  std::fill(rsum_.begin(), rsum_.end(), 0.0);
  for (int k = 0; k < sh_.A; ++k) {
    const int a = sh_.active[k];
    net_total_ += lambda_[a];
    behavior_total_ += lambda_b_[a];
    for (int m = 0; m < sh_.M; ++m)
      rsum_[m] += (sh_.rate_on_behavior[m] ? lambda_b_[a] : lambda_[a]) * rate_value(m, a);
  }
}

// Adds (sign 1) or takes away (-1) actor a's terms of the running sums.
void PeriodRun::add_rate_terms(int a, double sign) {
  if (!rate_active_[a]) return;
  net_total_ += sign * lambda_[a];
  behavior_total_ += sign * lambda_b_[a];
  for (int m = 0; m < sh_.M; ++m)
    rsum_[m] += sign * (sh_.rate_on_behavior[m] ? lambda_b_[a] : lambda_[a]) * rate_value(m, a);
}

// The rate sums of the next pass: recounted at every pass, or with running
// sums (a toggle changes only the terms of its two actors, O(M) instead of
// O(A*M)) recounted every kExactRateInterval passes. The running sums
// differ from a recount only by the rounding of their updates.
void PeriodRun::rate_sums_for_pass() {
  if (!sh_.running_rate_sums || exact_in_ == 0) {
    count_rate_sums();
    exact_in_ = kExactRateInterval;
  }
  --exact_in_;
}

// Waiting time and ego with actor-dependent rates; false when the period
// has ended (unconditional runs) without a ministep.
bool PeriodRun::waiting_time_with_rate_effects(const PassDraws& d, int& ego) {
  rate_sums_for_pass();
  const double total = net_total_;
  const double dt = -std::log(d.u0) / (sh_.rho * total);
  const double t_new = t_ + dt;
  const double integrated = !sh_.conditional && t_new > 1.0 ? 1.0 - t_ : dt;
  exposure_ += integrated * total;
  for (int m = 0; m < sh_.M; ++m) rscore_[m] -= sh_.rho * integrated * rsum_[m];
  t_ = t_new;
  if (!sh_.conditional && t_ > 1.0) return false;
  const double target = d.u2 * total;
  double running = 0.0;
  ego = sh_.active[sh_.A - 1];
  for (int k = 0; k < sh_.A; ++k) {
    running += lambda_[sh_.active[k]];
    if (running >= target) {
      ego = sh_.active[k];
      break;
    }
  }
  return true;
}

// Waiting time, variable and ego with actor-dependent rates of the network
// and of the behaviour: the next ministep comes at the total rate
// rho*sum(lambda) + rho_b*sum(lambda_b), is a behaviour ministep with the
// behaviour's share of it (u1, as without rate effects), and its ego is drawn
// in proportion to its rate of that variable (u2). False when the period has
// ended (unconditional runs) without a ministep.
bool PeriodRun::waiting_time_with_behavior_rates(const PassDraws& d, int& ego, bool& behavior) {
  rate_sums_for_pass();
  const double net_total = net_total_, behavior_total = behavior_total_;
  const double net_rate = sh_.rho * net_total;
  const double total = net_rate + sh_.rho_b * behavior_total;
  const double dt = -std::log(d.u0) / total;
  const double t_new = t_ + dt;
  const double integrated = !sh_.conditional && t_new > 1.0 ? 1.0 - t_ : dt;
  exposure_ += integrated * net_total;
  exposure_b_ += integrated * behavior_total;
  for (int m = 0; m < sh_.M; ++m)
    rscore_[m] -= (sh_.rate_on_behavior[m] ? sh_.rho_b : sh_.rho) * integrated * rsum_[m];
  t_ = t_new;
  if (!sh_.conditional && t_ > 1.0) return false;
  behavior = !(net_rate / total > d.u1);
  const std::vector<double>& lambda = behavior ? lambda_b_ : lambda_;
  const double target = d.u2 * (behavior ? behavior_total : net_total);
  double running = 0.0;
  ego = sh_.active[sh_.A - 1];
  for (int k = 0; k < sh_.A; ++k) {
    running += lambda[sh_.active[k]];
    if (running >= target) {
      ego = sh_.active[k];
      break;
    }
  }
  return true;
}

// Contribution columns of every effect and the evaluation value of every
// alternative of ego i: each effect's column form, or for an interaction
// the product of its components' columns. Disallowed alternatives may hold
// any value until they are set to 0 here.
void PeriodRun::evaluate_alternatives(int i) {
  const int n = n_;
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n;
  const double* sg = sign_.data();
  EgoColumns view;
  view.n = n;
  view.ego = i;
  view.sign = sg;
  view.x = x_.data();
  view.row = xi;
  view.column = xt_.data() + static_cast<size_t>(i) * n;
  view.indeg = indeg_.data();
  view.outdeg = outdeg_.data();
  view.live = allowed_.data();
  tables_.attach(view);
  current_ego_ = i;
  for (int e : dyadic_effects_)
    effects_[e].dyad_row =
        sh_.dyad_cov.data() + (static_cast<size_t>(sh_.dyad_index[e]) * n + i) * n;
  if (use_counts_) counts_.attach(view, i);
  if (shape_ >= 0 && blocked_count_ == 0) {
    fused_shape_columns(shape_, effects_.data(), view, sh_.theta.data(), contrib_.data(),
                        util_.data());
    for (int e = 0; e < sh_.K; ++e) contrib_[static_cast<size_t>(e) * n + i] = 0.0;
    util_[i] = 0.0;
    return;
  }
  std::fill(util_.begin(), util_.end(), 0.0);
  keep_ready_ = 0;
  for (int e = 0; e < sh_.K; ++e) {
    double* c = contrib_.data() + static_cast<size_t>(e) * n;
    const int32_t code = sh_.code[e];
    if (code == interaction) {
      const double* a = contrib_.data() + static_cast<size_t>(sh_.inter_first[e]) * n;
      const double* b = contrib_.data() + static_cast<size_t>(sh_.inter_second[e]) * n;
      const int third = sh_.inter_third[e];
      if (third < 0) {
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = a[j] * b[j] * sg[j];
      } else {
        const double* d = contrib_.data() + static_cast<size_t>(third) * n;
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = a[j] * b[j] * d[j];
      }
    } else {
      const NetworkEffectData& f = effects_[e];
      const int32_t kind = sh_.kind[e];
      // The column, its kind rule and the disallowed alternatives' zeros,
      // and the utility sums in one pass (ego's sum is reset below).
      const uint8_t* keep = kind == creation    ? keep_creation()
                            : kind == endowment ? keep_endowment()
                            : blocked_count_ > 0 ? allowed_.data()
                                                 : nullptr;
      if (network_effect_column_to_utility(f, view, keep, sh_.theta[e], c, util_.data())) {
        c[i] = 0.0;
        continue;
      }
      network_effect_column(f, view, c);
      if (kind == creation) {
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = xi[j] ? 0.0 : c[j];
      } else if (kind == endowment) {
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = xi[j] ? c[j] : 0.0;
      }
    }
    // The no-change alternative and the disallowed ones contribute 0, so
    // the expectations can sum over all alternatives with their zero weights.
    c[i] = 0.0;
    for (int q = 0; q < blocked_count_; ++q) c[blocked_[q]] = 0.0;
    add_scaled(util_.data(), c, sh_.theta[e], n);
  }
  util_[i] = 0.0;
}

// The alternatives whose contribution a creation (endowment) effect keeps:
// the allowed ones without (with) a tie from ego; made once per ministep.
const uint8_t* PeriodRun::keep_creation() {
  if (!(keep_ready_ & 1)) {
    const uint8_t* xi = x_.data() + static_cast<size_t>(current_ego_) * n_;
    VELTO_SIMD
    for (int j = 0; j < n_; ++j) keep_creation_[j] = allowed_[j] & (xi[j] ^ 1);
    keep_ready_ |= 1;
  }
  return keep_creation_.data();
}

const uint8_t* PeriodRun::keep_endowment() {
  if (!(keep_ready_ & 2)) {
    const uint8_t* xi = x_.data() + static_cast<size_t>(current_ego_) * n_;
    VELTO_SIMD
    for (int j = 0; j < n_; ++j) keep_endowment_[j] = allowed_[j] & xi[j];
    keep_ready_ |= 2;
  }
  return keep_endowment_.data();
}

void PeriodRun::expectations() {
  weighted_column_sums(weight_.data(), contrib_.data(), n_, static_cast<size_t>(sh_.K) + 1,
                       expected_.data());
}

void PeriodRun::toggle(int i, int c) {
  const uint8_t old = tie(i, c);
  const bool counted = sh_.distance_mask ? sh_.distance_mask[static_cast<size_t>(i) * n_ + c] != 0
                                         : i != c;
  if (counted) {
    const int g = sh_.undirected ? 2 : 1;
    dist_ += old == sh_.xref[static_cast<size_t>(i) * n_ + c] ? g : -g;
  }
  // Undirected: the counts follow i -> c and then c -> i as two toggles.
  const int32_t back = 1 - 2 * tie(c, i);
  const bool running = sh_.M > 0 && sh_.running_rate_sums;
  if (running) {
    add_rate_terms(i, -1.0);
    add_rate_terms(c, -1.0);
  }
  if (use_counts_) counts_.toggled(x_.data(), xt_.data(), i, c, 1 - 2 * old);
  toggle_tie(x_.data(), xt_.data(), indeg_.data(), outdeg_.data(), static_cast<size_t>(n_), i, c,
             sh_.undirected);
  if (use_counts_ && sh_.undirected) counts_.toggled(x_.data(), xt_.data(), c, i, back);
  if (sh_.M > 0) {
    refresh_rates(i);
    refresh_rates(c);
  }
  if (running) {
    add_rate_terms(i, 1.0);
    add_rate_terms(c, 1.0);
  }
}

void PeriodRun::network_ministep(int i, int run) {
  const int n = n_;
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n;
  const uint8_t* permitted = sh_.permitted ? sh_.permitted + static_cast<size_t>(i) * n : nullptr;
  const bool capped = sh_.max_outdegree > 0 && outdeg_[i] >= sh_.max_outdegree;
  tie_signs(xi, n, sign_.data());
  blocked_count_ = 0;
  if (!permitted && !capped && !sh_.composition) {
    std::fill(allowed_.begin(), allowed_.end(), 1);
  } else {
    for (int j = 0; j < n; ++j) {
      // Absent actors receive no ties (their ties are already dissolved).
      const bool may = (permitted ? permitted[j] != 0 : j != i) && (!sh_.composition || present_[j]);
      allowed_[j] = j == i || (may && (!capped || xi[j]));
      if (!allowed_[j]) blocked_[blocked_count_++] = j;
    }
  }
  const uint32_t counted = use_counts_ ? sh_.ego_tables & ~counts_.kept() : sh_.ego_tables;
  tables_.fill(counted, x_.data(), xt_.data(), n, i);
  evaluate_alternatives(i);

  // Unnormalised choice probabilities (largest value subtracted) for the
  // expected contributions; the choice itself is the Gumbel maximum.
  const double mu = largest_value(util_.data(), allowed_.data(), n, -1e30);
  exp_cache_.weights(util_.data(), allowed_.data(), n, mu, weight_.data());
  // The expectations' sums are chains of dependent additions: begun before
  // the uniforms and the choice, they run while those are made.
  expectations();
  uniform_batch(static_cast<uint32_t>(done_), static_cast<uint32_t>(run), 1u, sh_.key, n,
                uniforms_.data());
  const int chosen =
      gumbel_choice(n, i, util_.data(), allowed_.data(), uniforms_.data(), weight_.data(), mu,
                    ratio_.data());

  // Score: chosen contribution minus its expectation (0 for staying).
  const double total = expected_[sh_.K];  // the weights' sum in increasing j
  for (int e = 0; e < sh_.K; ++e) {
    const double* c = contrib_.data() + static_cast<size_t>(e) * n;
    score_[e] += (chosen == i ? 0.0 : c[chosen]) - expected_[e] / total;
  }
  // Estimation reads ego's rate values in the state in which ego was
  // chosen, before its toggle changes its degrees.
  if (sh_.estimation)
    for (int m = 0; m < sh_.M; ++m)
      if (!sh_.rate_on_behavior[m]) rscore_[m] += rate_value(m, i);
  if (chosen != i) toggle(i, chosen);
  if (!sh_.estimation)
    for (int m = 0; m < sh_.M; ++m)
      if (!sh_.rate_on_behavior[m]) rscore_[m] += rate_value(m, i);
  ++done_;
}

// The network ministep (-1) or the behaviour (0..B-1) that the uniform u1
// picks, each in proportion to its rate. With one behaviour at most, the
// comparison is the classic one.
int PeriodRun::ministep_variable(double u1) const {
  if (sh_.L == 0) return -1;
  if (sh_.more.empty()) return sh_.rho / (sh_.rho + sh_.rho_b) > u1 ? -1 : 0;
  const double total = sh_.rho + sh_.rho_b + sh_.rho_more;
  double edge = sh_.rho / total;
  if (edge > u1) return -1;
  edge += sh_.rho_b / total;
  const int B = 1 + static_cast<int>(sh_.more.size());
  for (int b = 0; b < B - 1; ++b) {
    if (edge > u1) return b;
    edge += sh_.more[b].rho / total;
  }
  return B - 1;
}

// A ministep of behaviour b for ego i: down, stay or up by the behaviour's
// effects (those of behaviour b when there are several).
void PeriodRun::behavior_ministep(int i, double u3, int b) {
  // The behaviour's rate effects read ego's covariate or degrees, which a
  // behaviour ministep leaves as they are.
  if (sh_.rate_behavior)
    for (int m = 0; m < sh_.M; ++m)
      if (sh_.rate_on_behavior[m]) rscore_[m] += rate_value(m, i);
  const bool several = !sh_.more.empty();
  const PeriodShared::MoreBehavior* other = b > 0 ? &sh_.more[b - 1] : nullptr;
  const double center = other ? other->center : sh_.center;
  const int32_t zmin = other ? other->zmin : sh_.zmin, zmax = other ? other->zmax : sh_.zmax;
  int32_t* z = z_.data() + static_cast<size_t>(b) * n_;
  double* zc = zc_.data() + static_cast<size_t>(b) * n_;
  const int zi = z[i];
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n_;
  int nA = 0, higher = 0, equal = 0, lower = 0;
  double sum = 0.0;
  for (int k = 0; k < n_; ++k) {
    if (!xi[k]) continue;
    ++nA;
    sum += z[k] - center;
    higher += z[k] > zi;
    equal += z[k] == zi;
    lower += z[k] < zi;
  }
  BehaviorEgo ego;
  ego.zc = zi - center;
  ego.nA = nA;
  ego.S = sum;
  ego.H = higher;
  ego.E = equal;
  ego.Lo = lower;
  ego.R = other ? other->range : sh_.range;
  ego.Q = other ? other->sim_mean : sh_.sim_mean;
  ego.indeg = indeg_[i];
  double value_up = 0.0, value_down = 0.0;
  for (int l = 0; l < sh_.L; ++l) {
    if (several && sh_.effect_behavior[l] != b) {
      up_[l] = down_[l] = 0.0;
      continue;
    }
    const int32_t code = sh_.behavior_code[l];
    // A covariate that is another behaviour reads its current value.
    const int32_t source = several ? sh_.cov_behavior[l] : -1;
    ego.cov = source >= 0 ? zc_[static_cast<size_t>(source) * n_ + i]
                          : sh_.behavior_cov[static_cast<size_t>(l) * n_ + i];
    up_[l] = behavior_change(code, ego, 1.0);
    down_[l] = behavior_change(code, ego, -1.0);
    value_up += up_[l] * sh_.beta[l];
    value_down += down_[l] * sh_.beta[l];
  }
  const bool can_up = zi < zmax, can_down = zi > zmin;
  int step = 0;
  double p_up = 0.0, p_down = 0.0;
  if (can_up || can_down) {
    double mx = 0.0;
    if (can_up) mx = std::max(mx, value_up);
    if (can_down) mx = std::max(mx, value_down);
    const double e_up = can_up ? std::exp(value_up - mx) : 0.0;
    const double e_down = can_down ? std::exp(value_down - mx) : 0.0;
    const double e_stay = std::exp(-mx);
    const double total = e_down + e_stay + e_up;
    p_up = e_up / total;
    p_down = e_down / total;
    const double p_stay = e_stay / total;
    if (u3 < p_down) step = -1;
    else if (u3 >= p_down + p_stay) step = 1;
  }
  for (int l = 0; l < sh_.L; ++l) {
    if (several && sh_.effect_behavior[l] != b) continue;
    const double v = step > 0 ? up_[l] : step < 0 ? down_[l] : 0.0;
    double change = v;
    if (can_up) change -= p_up * up_[l];
    if (can_down) change -= p_down * down_[l];
    bscore_[l] += change;
  }
  const int32_t* zstart = other ? other->zstart.data() : sh_.zstart.data();
  const int32_t* counted = other ? other->counted.data() : sh_.behavior_counted.data();
  if (step != 0) {
    if (counted[i]) {
      const int32_t moved = std::abs(zi + step - zstart[i]) - std::abs(zi - zstart[i]);
      if (other) more_dist_[b - 1] += moved;
      else bdist_ += moved;
    }
    z[i] = zi + step;
    zc[i] = z[i] - center;
  }
  if (other) ++more_steps_[b - 1];
  else ++bsteps_;
  ++done_;
}

bool PeriodRun::simulate(int run, velto_saom_period_output& out, WorkerRegion& region) {
  const int stream = sh_.first_run + run;
  start();
  const double per_actor = sh_.A * (sh_.rho + sh_.rho_b + sh_.rho_more);
  for (;;) {
    if (ministep_check_due(done_) && region.stop_requested()) return false;
    const PassDraws d = draws_.at(sh_.key, done_, static_cast<uint32_t>(stream));
    int ego;
    bool behavior = false;
    int variable = 0;  // the behaviour of a behaviour ministep
    if (sh_.rate_behavior) {
      if (!waiting_time_with_behavior_rates(d, ego, behavior)) break;
    } else if (sh_.M > 0) {
      if (!waiting_time_with_rate_effects(d, ego)) break;
    } else if (sh_.composition) {
      t_ += waiting_time(d.u0);
      if ((!sh_.conditional && t_ > 1.0) || A_ == 0) break;
      ego = active_[draw_index(d.u2, A_)];
      variable = ministep_variable(d.u1);
      behavior = variable >= 0;
    } else {
      t_ += -std::log(d.u0) / per_actor;
      if (!sh_.conditional && t_ > 1.0) break;
      ego = sh_.active[draw_index(d.u2, sh_.A)];
      variable = ministep_variable(d.u1);
      behavior = variable >= 0;
    }
    if (behavior) behavior_ministep(ego, d.u3, variable);
    else network_ministep(ego, stream);
    if (sh_.conditional && dist_ >= sh_.target_distance) break;
    if (done_ == kMaxMinisteps || done_ == sh_.max_ministeps) break;
  }
  finish(run, out);
  return true;
}

void PeriodRun::finish(int run, velto_saom_period_output& out) {
  const int n = n_;
  if (sh_.has_end_reset)
    for (int a = 0; a < n; ++a) {
      if (!sh_.end_reset[a]) continue;
      for (int k = 0; k < n; ++k) {
        tie(a, k) = sh_.xref[static_cast<size_t>(a) * n + k];
        tie(k, a) = sh_.xref[static_cast<size_t>(k) * n + a];
      }
    }
  // Read from the kernel's views of the network, before the transpose is
  // reused below.
  const bool want_stats = out.stats || sh_.moment_stats;
  if (sh_.estimation && want_stats && !interaction_effects_.empty()) {
    if (sh_.has_end_reset) rebuild_from_ties();
    if (sequential_interactions_) sequential_interaction_statistics(interaction_values_);
    else interaction_statistics(interaction_values_);
  }
  int32_t total = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n;
    const uint8_t* ri = sh_.xref + static_cast<size_t>(i) * n;
    const uint8_t* di = sh_.distance_mask ? sh_.distance_mask + static_cast<size_t>(i) * n : nullptr;
    int32_t count = 0;
    if (di) {
#pragma omp simd reduction(+ : count)
      for (int k = 0; k < n; ++k) count += (di[k] != 0) & (xi[k] != ri[k]);
    } else {
#pragma omp simd reduction(+ : count)
      for (int k = 0; k < n; ++k) count += xi[k] != ri[k];
      count -= xi[i] != ri[i];  // the default mask leaves out the diagonal
    }
    actor_dist_[i] = count;
    total += count;
  }
  int32_t more_steps = 0;
  for (int32_t steps : more_steps_) more_steps += steps;
  const double network_moves = done_ - bsteps_ - more_steps;
  // The integrated number of actors that could move: A over the period,
  // or as accumulated when actors join or leave.
  const double present = sh_.composition ? exposure_ : sh_.A;
  const double rate_score = sh_.M > 0 ? network_moves / sh_.rho - exposure_
                                      : network_moves / sh_.rho - present;
  const double behavior_rate_score = sh_.rate_behavior ? bsteps_ / sh_.rho_b - exposure_b_
                                     : sh_.L > 0      ? bsteps_ / sh_.rho_b - present
                                                      : 0.0;
  const size_t r = static_cast<size_t>(run);
  const size_t K = static_cast<size_t>(sh_.K), L = static_cast<size_t>(sh_.L);
  if (out.distance) out.distance[r] = dist_;
  if (out.distance_final) out.distance_final[r] = total;
  if (out.steps) out.steps[r] = done_;
  if (out.end_time) out.end_time[r] = t_;
  if (out.scores) {
    float* s = out.scores + r * (K + 1);
    s[0] = static_cast<float>(rate_score);
    for (size_t e = 0; e < K; ++e) s[e + 1] = static_cast<float>(score_[e]);
  }
  if (sh_.L > 0) {
    if (out.behavior_distance) out.behavior_distance[r] = bdist_;
    if (out.behavior_end) std::copy(z_.begin(), z_.begin() + n, out.behavior_end + r * n);
    if (out.behavior_scores) {
      float* s = out.behavior_scores + r * (L + 1);
      s[0] = static_cast<float>(behavior_rate_score);
      for (size_t l = 0; l < L; ++l) s[l + 1] = static_cast<float>(bscore_[l]);
    }
  }
  if (!sh_.more.empty()) finish_more_behaviors(run, present);
  if (sh_.M > 0) {
    if (out.rate_effect_scores)
      for (int m = 0; m < sh_.M; ++m)
        out.rate_effect_scores[r * sh_.M + m] = static_cast<float>(rscore_[m]);
    if (out.actor_distance) std::copy(actor_dist_.begin(), actor_dist_.end(), out.actor_distance + r * n);
  }
  if (out.want_final_nets && out.final_nets) std::copy(x_.begin(), x_.end(), out.final_nets + r * nn_);
  // The statistics of the final network, into `stats` and, for the method of
  // moments, into its row of moment_stats with those of the creation and
  // endowment effects replaced by their tie-change statistics.
  double* moments = sh_.moment_stats ? sh_.moment_stats + r * K : nullptr;
  double* stats = out.stats ? out.stats + r * K : moments;
  if (stats) {
    // The transpose is not needed any more: it holds the masked network.
    uint8_t* y = xt_.data();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const size_t k = static_cast<size_t>(i) * n + j;
        const bool kept = sh_.stat_mask ? sh_.stat_mask[k] != 0 : i != j;
        y[k] = static_cast<uint8_t>((x_[k] != 0 && kept) || (sh_.stat_forced && sh_.stat_forced[k]));
      }
    const velto_saom_period_model& m = *sh_.model;
    // With several behaviours each effect's start values are in its row.
    const bool several = !sh_.more.empty();
    velto_network_stats(y, n, sh_.K, sh_.code, sh_.p1.data(), sh_.p2.data(),
                        several ? sh_.stat_effect_values.data() : sh_.actor_values.data(),
                        m.stat_skip, several ? sh_.no_behavior.data() : sh_.on_behavior,
                        sh_.stat_actor_values.data(), m.stat_int_a, m.stat_int_b,
                        sh_.tables.data(), m.undirected, stats);
    for (int e : dyadic_effects_) stats[e] = dyadic_statistic(e, y);
    if (sh_.estimation)
      for (size_t k = 0; k < interaction_effects_.size(); ++k)
        stats[interaction_effects_[k]] = interaction_values_[k];
  }
  if (moments) {
    if (moments != stats) std::copy(stats, stats + K, moments);
    if (sh_.start_ties) sh_.start_ties->statistics(x_.data(), moments, sh_.distance_mask);
  }
}

// The outputs of behaviours 1..B-1 of run `run`; `present` is the
// integrated number of actors that could move.
void PeriodRun::finish_more_behaviors(int run, double present) {
  const velto_saom_behavior_set& set = *sh_.more_out;
  const size_t extra = sh_.more.size(), r = static_cast<size_t>(run);
  for (size_t b = 0; b < extra; ++b) {
    const size_t slot = r * extra + b;
    if (set.distance) set.distance[slot] = more_dist_[b];
    if (set.rate_scores)
      set.rate_scores[slot] = static_cast<float>(more_steps_[b] / sh_.more[b].rho - present);
    if (set.end)
      std::copy(z_.begin() + (b + 1) * n_, z_.begin() + (b + 2) * n_, set.end + slot * n_);
  }
}

// The transpose, degrees and pair counts of the network after ties were
// restored at the end of the run.
void PeriodRun::rebuild_from_ties() {
  std::fill(indeg_.begin(), indeg_.end(), 0);
  std::fill(outdeg_.begin(), outdeg_.end(), 0);
  for (int i = 0; i < n_; ++i)
    for (int j = 0; j < n_; ++j) {
      const uint8_t v = x_[static_cast<size_t>(i) * n_ + j];
      xt_[static_cast<size_t>(j) * n_ + i] = v;
      outdeg_[i] += v;
      indeg_[j] += v;
    }
  if (use_counts_) counts_.build(sh_.ego_tables, x_.data(), xt_.data(), n_);
}

// Statistics of the interaction effects on the final network y (x masked
// and forced as the other statistics read it): the sum over the ties
// i -> j of y of the product of the components' contributions. Their
// components are ego-level or dyadic effects, whose contribution to a tie
// does not depend on the tie itself, so ego's interaction column holds the
// product with the toggle's sign: minus it for a tie of x, itself for a
// tie forced in. Costs one evaluation of ego's alternatives per actor.
void PeriodRun::interaction_statistics(std::vector<double>& out) {
  const int n = n_;
  out.assign(interaction_effects_.size(), 0.0);
  std::fill(allowed_.begin(), allowed_.end(), 1);
  blocked_count_ = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n;
    const uint8_t* forced = sh_.stat_forced ? sh_.stat_forced + static_cast<size_t>(i) * n : nullptr;
    const uint8_t* kept = sh_.stat_mask ? sh_.stat_mask + static_cast<size_t>(i) * n : nullptr;
    bool any = outdeg_[i] > 0;
    for (int j = 0; forced && !any && j < n; ++j) any = forced[j] != 0;
    if (!any) continue;
    tie_signs(xi, n, sign_.data());
    const uint32_t counted = use_counts_ ? sh_.ego_tables & ~counts_.kept() : sh_.ego_tables;
    tables_.fill(counted, x_.data(), xt_.data(), n, i);
    evaluate_alternatives(i);
    for (size_t k = 0; k < interaction_effects_.size(); ++k) {
      const double* c = contrib_.data() + static_cast<size_t>(interaction_effects_[k]) * n;
      double sum = 0.0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const bool tied = xi[j] && (!kept || kept[j]);
        if (tied) sum -= c[j];
        else if (forced && forced[j]) sum += xi[j] ? -c[j] : c[j];
      }
      out[k] += sum;
    }
  }
}

// Statistics of the interaction effects when a component's contribution
// depends on ego's other ties (ego-level times degree-based effects): ego's
// statistic of an interaction is v_i * s_i(x), which falls to 0 when ego
// has no ties, so it is the sum of minus the interaction's contribution as
// ego's ties are dissolved one by one (in increasing order of alter, the
// columns evaluated again after each), the ties then restored. Exact for
// components whose ego statistic is 0 without out-ties; reads x itself
// (no masks: the fit refuses these interactions with missing data).
void PeriodRun::sequential_interaction_statistics(std::vector<double>& out) {
  const int n = n_;
  out.assign(interaction_effects_.size(), 0.0);
  std::fill(allowed_.begin(), allowed_.end(), 1);
  blocked_count_ = 0;
  for (int i = 0; i < n; ++i) {
    removed_.clear();
    for (int j = 0; j < n; ++j) {
      if (j == i || !tie(i, j)) continue;
      tie_signs(x_.data() + static_cast<size_t>(i) * n, n, sign_.data());
      const uint32_t counted = use_counts_ ? sh_.ego_tables & ~counts_.kept() : sh_.ego_tables;
      tables_.fill(counted, x_.data(), xt_.data(), n, i);
      evaluate_alternatives(i);
      for (size_t k = 0; k < interaction_effects_.size(); ++k)
        out[k] -= contrib_[static_cast<size_t>(interaction_effects_[k]) * n + j];
      toggle(i, j);
      removed_.push_back(j);
    }
    for (auto it = removed_.rbegin(); it != removed_.rend(); ++it) toggle(i, *it);
  }
}

// Statistic of dyadic effect e on the final network y: the sum of w[i][j]
// over its ties (code 22) or its reciprocated ties (code 38), each pair once
// when undirected.
double PeriodRun::dyadic_statistic(int e, const uint8_t* y) const {
  const int n = n_;
  const int32_t code = sh_.code[e];
  const float* w = sh_.dyad_cov.data() + static_cast<size_t>(sh_.dyad_index[e]) * nn_;
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = sh_.undirected ? i + 1 : 0; j < n; ++j) {
      const size_t k = static_cast<size_t>(i) * n + j;
      const bool counted = code == dyadic_covariate_reciprocity
                               ? y[k] && y[static_cast<size_t>(j) * n + i]
                               : y[k] != 0;
      if (counted && i != j) sum += static_cast<double>(w[k]);
    }
  return sum;
}

}  // namespace

void simulate_period_runs(const PeriodShared& shared, int first, int count,
                          velto_saom_period_output& out, WorkerRegion& region) {
  if (count <= 0) return;
  PeriodRun run(shared);
  for (int r = first; r < first + count && !region.stop_requested(); ++r) {
    if (run.simulate(r, out, region)) region.unit_done();
  }
}

}  // namespace velto
