// The ministep kernel of the period simulation: one run from the start
// network to its stop rule, with its scores, distances and final statistics.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "saom/effects.hpp"
#include "saom/gumbel_choice.hpp"
#include "saom/period_shared.hpp"

// Loops whose arrays never overlap: lets them vectorise at -O2 without
// alias checks. Each element is computed as the scalar loop would.
#define VELTO_SIMD _Pragma("omp simd")

namespace velto {
namespace {

// Per-pass draws (done, r, 0, 0): waiting time, ministep kind, actor,
// behaviour direction.
struct PassDraws {
  double u0, u1, u2, u3;
};

PassDraws pass_draws(const PhiloxKey& key, int32_t done, int run) {
  const PhiloxBlock b = philox4x32_10(
      {static_cast<uint32_t>(done), static_cast<uint32_t>(run), 0u, 0u}, key);
  return {uniform_open01(b[0]), uniform_open01(b[1]), uniform_open01(b[2]), uniform_open01(b[3])};
}

// exp(a) remembered for recent arguments: the alternatives of a ministep
// share few evaluation values (every unconnected alter has the same one, for
// instance) and the same arguments recur from ministep to ministep. A hit
// returns what exp gave for that very argument, so results are unchanged.
class ExpCache {
 public:
  ExpCache() {
    for (int k = 0; k < kSlots; ++k) {
      key_[k] = 0.0;
      value_[k] = 1.0;
    }
  }

  double exp(double a) {
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const size_t slot = ((bits ^ (bits >> 32)) * 0x9E3779B97F4A7C15ull) >> (64 - kBits);
    if (key_[slot] == a) return value_[slot];  // never true for NaN
    key_[slot] = a;
    value_[slot] = std::exp(a);
    return value_[slot];
  }

 private:
  static constexpr int kBits = 6, kSlots = 1 << kBits;
  double key_[kSlots], value_[kSlots];
};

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
        z_(sh.n),
        zc_(sh.n),
        lambda_(sh.n),
        util_(sh.n),
        weight_(sh.n),
        ratio_(sh.n),
        uniforms_(sh.n),
        sign_(sh.n),
        allowed_(sh.n),
        contrib_(static_cast<size_t>(sh.K) * sh.n),
        expected_(sh.K),
        forward_(sh.n),
        out_shared_(sh.n),
        backward_(sh.n),
        in_shared_(sh.n),
        neighbours_(sh.n),
        blocked_(sh.n),
        up_(std::max(sh.L, 1)),
        down_(std::max(sh.L, 1)),
        rsum_(std::max(sh.M, 1)),
        score_(sh.K),
        bscore_(std::max(sh.L, 1)),
        rscore_(std::max(sh.M, 1)),
        actor_dist_(sh.n) {}

  void simulate(int run, velto_saom_period_output& out);

 private:
  uint8_t& tie(int i, int j) { return x_[static_cast<size_t>(i) * n_ + j]; }
  void start();
  double rate_value(int m, int a) const;
  double actor_rate(int a);
  bool waiting_time_with_rate_effects(const PassDraws& d, int& ego);
  void ego_tables(int i);
  void evaluate_alternatives(int i);
  void network_ministep(int i, int run);
  void behavior_ministep(int i, double u3);
  void expectations();
  void toggle(int i, int c);
  void finish(int run, velto_saom_period_output& out);

  const PeriodShared& sh_;
  const int n_;
  const size_t nn_;
  std::vector<uint8_t> x_, xt_;  // current network and its transpose
  std::vector<int32_t> indeg_, outdeg_, z_;
  std::vector<double> zc_;  // z - behaviour centre
  std::vector<double> lambda_, util_, weight_, ratio_, uniforms_, sign_;
  std::vector<uint8_t> allowed_;
  std::vector<double> contrib_;  // effect-major: effect e's column at e*n
  std::vector<double> expected_;
  std::vector<int32_t> forward_, out_shared_, backward_, in_shared_, neighbours_;
  std::vector<int32_t> blocked_;  // the disallowed alternatives of the current ministep
  int blocked_count_ = 0;
  std::vector<double> up_, down_, rsum_;
  std::vector<double> score_, bscore_, rscore_;
  std::vector<int32_t> actor_dist_;
  ExpCache exp_cache_;
  int32_t rec_ = 0;
  double t_ = 0.0, exposure_ = 0.0;
  int32_t done_ = 0, dist_ = 0, bdist_ = 0, bsteps_ = 0;
};

void PeriodRun::start() {
  std::copy(sh_.xstart, sh_.xstart + nn_, x_.begin());
  std::fill(indeg_.begin(), indeg_.end(), 0);
  std::fill(outdeg_.begin(), outdeg_.end(), 0);
  for (int i = 0; i < n_; ++i)
    for (int j = 0; j < n_; ++j) {
      const uint8_t v = x_[static_cast<size_t>(i) * n_ + j];
      xt_[static_cast<size_t>(j) * n_ + i] = v;
      outdeg_[i] += v;
      indeg_[j] += v;
    }
  std::copy(sh_.zstart.begin(), sh_.zstart.end(), z_.begin());
  for (int i = 0; i < n_; ++i) zc_[i] = z_[i] - sh_.center;
  t_ = exposure_ = 0.0;
  done_ = dist_ = bdist_ = bsteps_ = 0;
  std::fill(score_.begin(), score_.end(), 0.0);
  std::fill(bscore_.begin(), bscore_.end(), 0.0);
  std::fill(rscore_.begin(), rscore_.end(), 0.0);
  std::fill(lambda_.begin(), lambda_.end(), 1.0);
  if (sh_.M > 0)
    for (int a = 0; a < n_; ++a) lambda_[a] = actor_rate(a);
}

// Value of rate effect m for actor a on the current network.
double PeriodRun::rate_value(int m, int a) const {
  switch (sh_.rate_type[m]) {
    case rate_covariate: return sh_.rate_cov[static_cast<size_t>(m) * n_ + a];
    case rate_outdegree: return outdeg_[a];
    default: return indeg_[a];
  }
}

// exp(sum_m alpha[m] v_m(a)), the exponent clamped to [-30, 30]. The value
// depends only on a's degrees and covariates, so it is cached per actor and
// refreshed when a toggle changes a's degrees.
double PeriodRun::actor_rate(int a) {
  double eta = 0.0;
  for (int m = 0; m < sh_.M; ++m) eta += sh_.alpha[m] * rate_value(m, a);
  return std::exp(std::min(std::max(eta, -30.0), 30.0));
}

// Waiting time and ego with actor-dependent rates; false when the period
// has ended (unconditional runs) without a ministep.
bool PeriodRun::waiting_time_with_rate_effects(const PassDraws& d, int& ego) {
  double total = 0.0;
  std::fill(rsum_.begin(), rsum_.end(), 0.0);
  for (int k = 0; k < sh_.A; ++k) {
    const int a = sh_.active[k];
    total += lambda_[a];
    for (int m = 0; m < sh_.M; ++m) rsum_[m] += lambda_[a] * rate_value(m, a);
  }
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

// Ego's shared-partner tables, only those some effect reads, by adding the
// rows of ego's out- or in-neighbours: O(degree * n) each.
void PeriodRun::ego_tables(int i) {
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n_;
  const uint8_t* xti = xt_.data() + static_cast<size_t>(i) * n_;
  auto accumulate = [this](int32_t* table, const uint8_t* rows, int count) {
    std::fill(table, table + n_, 0);
    for (int q = 0; q < count; ++q) {
      const uint8_t* row = rows + static_cast<size_t>(neighbours_[q]) * n_;
#pragma omp simd
      for (int j = 0; j < n_; ++j) table[j] += row[j];
    }
  };
  if (sh_.need_forward || sh_.need_out_shared) {
    int count = 0;
    for (int k = 0; k < n_; ++k)
      if (xi[k]) neighbours_[count++] = k;
    if (sh_.need_forward) accumulate(forward_.data(), x_.data(), count);
    if (sh_.need_out_shared) accumulate(out_shared_.data(), xt_.data(), count);
  }
  if (sh_.need_backward || sh_.need_in_shared) {
    int count = 0;
    for (int k = 0; k < n_; ++k)
      if (xti[k]) neighbours_[count++] = k;
    if (sh_.need_backward) accumulate(backward_.data(), xt_.data(), count);
    if (sh_.need_in_shared) accumulate(in_shared_.data(), x_.data(), count);
  }
  rec_ = 0;
  if (sh_.need_recip)
    for (int k = 0; k < n_; ++k) rec_ += (xi[k] != 0) & (xti[k] != 0);
}

// Contribution columns of every effect and the evaluation value of every
// alternative of ego i. Each case is the effect's change formula evaluated
// for all alters at once from ego's tables; the rarer effects that need
// more than the tables go through network_effect_change alternative by
// alternative. Disallowed alternatives may hold any value: nothing reads them.
void PeriodRun::evaluate_alternatives(int i) {
  const int n = n_;
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n;
  const uint8_t* xti = xt_.data() + static_cast<size_t>(i) * n;
  const double* sg = sign_.data();
  const int32_t* indeg = indeg_.data();
  const int32_t* outdeg = outdeg_.data();
  // The dyadic covariate store has room for index 0 only and holds zeros
  // (other indices are refused up front): every dyadic value is 0.
  const double w = 0.0;
  std::fill(util_.begin(), util_.end(), 0.0);
  for (int e = 0; e < sh_.K; ++e) {
    double* c = contrib_.data() + static_cast<size_t>(e) * n;
    const int32_t code = sh_.code[e];
    const double* values = sh_.on_behavior[e] ? zc_.data()
                                              : sh_.actor_values.data() + static_cast<size_t>(e) * n;
    const double vE = values[i];
    const double p1 = sh_.p1[e], p2 = sh_.p2[e];
    const double* T = sh_.tables.data() + static_cast<size_t>(e) * (n + 1);
    const int32_t* fw = forward_.data();
    const int32_t* os = out_shared_.data();
    const int32_t* bw = backward_.data();
    const int32_t* is = in_shared_.data();
    switch (code) {
      case outdegree:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j];
        break;
      case reciprocity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * xti[j];
        break;
      case transitive_triplets:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * (fw[j] + os[j]);
        break;
      case three_cycles:
      case triangles:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * bw[j];
        break;
      case indegree_popularity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * (indeg[j] - xi[j] + 1);
        break;
      case indegree_popularity_sqrt:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * std::sqrt(indeg[j] - xi[j] + 1.0);
        break;
      case outdegree_popularity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * outdeg[j];
        break;
      case outdegree_popularity_sqrt:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * std::sqrt(static_cast<double>(outdeg[j]));
        break;
      case covariate_ego:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * vE;
        break;
      case covariate_alter:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * values[j];
        break;
      case covariate_similarity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * (1.0 - std::fabs(vE - values[j]) * p1 - p2);
        break;
      case covariate_same:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = std::fabs(vE - values[j]) < 1e-9 ? sg[j] : 0.0;
        break;
      case indegree_activity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * indeg[i];
        break;
      case indegree_activity_sqrt: {
        const double root = std::sqrt(static_cast<double>(indeg[i]));
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * root;
        break;
      }
      case outdegree_activity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * (2.0 * outdeg[i] + sg[j]);
        break;
      case outdegree_activity_sqrt: {
        const double d = outdeg[i];
        const double up = (d + 1.0) * std::sqrt(d + 1.0) - d * std::sqrt(d);
        const double down = (d + -1.0) * std::sqrt(d + -1.0) - d * std::sqrt(d);
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] > 0 ? up : down;
        break;
      }
      case outdegree_truncated: {
        const double d = outdeg[i];
        const double up = std::fmin(d + 1.0, p1) - std::fmin(d, p1);
        const double down = std::fmin(d + -1.0, p1) - std::fmin(d, p1);
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] > 0 ? up : down;
        break;
      }
      case reciprocated_degree_activity:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * ((outdeg[i] + sg[j]) * xti[j] + rec_);
        break;
      case covariate_higher:
        for (int j = 0; j < n; ++j) {
          const double vA = values[j];
          c[j] = vE > vA + 1e-9 ? sg[j] : (std::fabs(vE - vA) <= 1e-9 ? sg[j] / 2.0 : 0.0);
        }
        break;
      case covariate_ego_x_alter:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * vE * values[j];
        break;
      case dyadic_covariate:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * w;
        break;
      case gw_forward_shared_partners:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * T[fw[j]];
        break;
      case covariate_sum:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * (vE + values[j]);
        break;
      case gw_out_shared_partners:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * T[os[j]];
        break;
      case gw_in_shared_partners:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * T[is[j]];
        break;
      case gw_backward_shared_partners:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = sg[j] * T[bw[j]];
        break;
      case covariate_alter_at_least:
        VELTO_SIMD
        for (int j = 0; j < n; ++j) c[j] = values[j] >= p1 - 1e-12 ? sg[j] : 0.0;
        break;
      case transitive_ties:
      case transitive_reciprocated_triplets:
      case gw_forward_dyadwise_partners:
      case gw_out_dyadwise_partners:
        for (int j = 0; j < n; ++j)
          c[j] = allowed_[j] && j != i
                     ? network_effect_change(code, x_.data(), n, indeg, outdeg, rec_, fw, vE,
                                             values[j], w, p1, p2, i, j, sg[j], T)
                     : 0.0;
        break;
      case interaction: {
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
        break;
      }
      default:
        std::fill(c, c + n, 0.0);
    }
    if (code != interaction) {
      const int32_t kind = sh_.kind[e];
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
    const double th = sh_.theta[e];
    double* util = util_.data();
    VELTO_SIMD
    for (int j = 0; j < n; ++j) util[j] += c[j] * th;
  }
  util_[i] = 0.0;
}

void PeriodRun::expectations() {
  weighted_column_sums(weight_.data(), contrib_.data(), n_, static_cast<size_t>(sh_.K),
                       expected_.data());
}

void PeriodRun::toggle(int i, int c) {
  const uint8_t old = tie(i, c);
  const int delta = 1 - 2 * old;
  const bool counted = sh_.distance_mask ? sh_.distance_mask[static_cast<size_t>(i) * n_ + c] != 0
                                         : i != c;
  if (counted) {
    const int g = sh_.undirected ? 2 : 1;
    dist_ += old == sh_.xref[static_cast<size_t>(i) * n_ + c] ? g : -g;
  }
  indeg_[c] += delta;
  outdeg_[i] += delta;
  tie(i, c) = 1 - old;
  xt_[static_cast<size_t>(c) * n_ + i] = 1 - old;
  if (sh_.undirected) {
    indeg_[i] += delta;
    outdeg_[c] += delta;
    const uint8_t back = 1 - tie(c, i);
    tie(c, i) = back;
    xt_[static_cast<size_t>(i) * n_ + c] = back;
  }
  if (sh_.M > 0) {
    lambda_[i] = actor_rate(i);
    lambda_[c] = actor_rate(c);
  }
}

void PeriodRun::network_ministep(int i, int run) {
  const int n = n_;
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n;
  const uint8_t* permitted = sh_.permitted ? sh_.permitted + static_cast<size_t>(i) * n : nullptr;
  const bool capped = sh_.max_outdegree > 0 && outdeg_[i] >= sh_.max_outdegree;
  double* sign = sign_.data();
  VELTO_SIMD
  for (int j = 0; j < n; ++j) sign[j] = 1.0 - 2.0 * xi[j];
  blocked_count_ = 0;
  if (!permitted && !capped) {
    std::fill(allowed_.begin(), allowed_.end(), 1);
  } else {
    for (int j = 0; j < n; ++j) {
      const bool may = permitted ? permitted[j] != 0 : j != i;
      allowed_[j] = j == i || (may && (!capped || xi[j]));
      if (!allowed_[j]) blocked_[blocked_count_++] = j;
    }
  }
  ego_tables(i);
  evaluate_alternatives(i);

  // Unnormalised choice probabilities (largest value subtracted) for the
  // expected contributions; the choice itself is the Gumbel maximum.
  double mu = -1e30;
  for (int j = 0; j < n; ++j)
    if (allowed_[j] && util_[j] > mu) mu = util_[j];
  double total = 0.0;
  for (int j = 0; j < n; ++j) {
    weight_[j] = allowed_[j] ? exp_cache_.exp(util_[j] - mu) : 0.0;
    total += weight_[j];
  }
  uniform_batch(static_cast<uint32_t>(done_), static_cast<uint32_t>(run), 1u, sh_.key, n,
                uniforms_.data());
  const int chosen =
      gumbel_choice(n, i, util_.data(), allowed_.data(), uniforms_.data(), weight_.data(), mu,
                    ratio_.data());

  // Score: chosen contribution minus its expectation (0 for staying).
  expectations();
  for (int e = 0; e < sh_.K; ++e) {
    const double* c = contrib_.data() + static_cast<size_t>(e) * n;
    score_[e] += (chosen == i ? 0.0 : c[chosen]) - expected_[e] / total;
  }
  if (chosen != i) toggle(i, chosen);
  for (int m = 0; m < sh_.M; ++m) rscore_[m] += rate_value(m, i);
  ++done_;
}

void PeriodRun::behavior_ministep(int i, double u3) {
  const int zi = z_[i];
  const uint8_t* xi = x_.data() + static_cast<size_t>(i) * n_;
  int nA = 0, higher = 0, equal = 0, lower = 0;
  double sum = 0.0;
  for (int k = 0; k < n_; ++k) {
    if (!xi[k]) continue;
    ++nA;
    sum += z_[k] - sh_.center;
    higher += z_[k] > zi;
    equal += z_[k] == zi;
    lower += z_[k] < zi;
  }
  const double zc = zi - sh_.center;
  double value_up = 0.0, value_down = 0.0;
  for (int l = 0; l < sh_.L; ++l) {
    const int32_t code = sh_.behavior_code[l];
    up_[l] = behavior_effect_change(code, 1.0, zc, nA, sum, higher, equal, lower, sh_.range,
                                    sh_.sim_mean);
    down_[l] = behavior_effect_change(code, -1.0, zc, nA, sum, higher, equal, lower, sh_.range,
                                      sh_.sim_mean);
    value_up += up_[l] * sh_.beta[l];
    value_down += down_[l] * sh_.beta[l];
  }
  const bool can_up = zi < sh_.zmax, can_down = zi > sh_.zmin;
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
    const double v = step > 0 ? up_[l] : step < 0 ? down_[l] : 0.0;
    double change = v;
    if (can_up) change -= p_up * up_[l];
    if (can_down) change -= p_down * down_[l];
    bscore_[l] += change;
  }
  if (step != 0) {
    if (sh_.behavior_counted[i])
      bdist_ += std::abs(zi + step - sh_.zstart[i]) - std::abs(zi - sh_.zstart[i]);
    z_[i] = zi + step;
    zc_[i] = z_[i] - sh_.center;
  }
  ++bsteps_;
  ++done_;
}

void PeriodRun::simulate(int run, velto_saom_period_output& out) {
  const int stream = sh_.first_run + run;
  start();
  const double per_actor = sh_.A * (sh_.rho + sh_.rho_b);
  for (;;) {
    const PassDraws d = pass_draws(sh_.key, done_, stream);
    int ego;
    bool behavior = false;
    if (sh_.M > 0) {
      if (!waiting_time_with_rate_effects(d, ego)) break;
    } else {
      t_ += -std::log(d.u0) / per_actor;
      if (!sh_.conditional && t_ > 1.0) break;
      ego = sh_.active[draw_index(d.u2, sh_.A)];
      behavior = sh_.L > 0 && !(sh_.rho / (sh_.rho + sh_.rho_b) > d.u1);
    }
    if (behavior) behavior_ministep(ego, d.u3);
    else network_ministep(ego, stream);
    if (sh_.conditional && dist_ >= sh_.target_distance) break;
    if (done_ == kMaxMinisteps) break;
  }
  finish(run, out);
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
  const double network_moves = done_ - bsteps_;
  const double rate_score = sh_.M > 0 ? network_moves / sh_.rho - exposure_
                                      : network_moves / sh_.rho - sh_.A;
  const double behavior_rate_score = sh_.L > 0 ? bsteps_ / sh_.rho_b - sh_.A : 0.0;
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
    if (out.behavior_end) std::copy(z_.begin(), z_.end(), out.behavior_end + r * n);
    if (out.behavior_scores) {
      float* s = out.behavior_scores + r * (L + 1);
      s[0] = static_cast<float>(behavior_rate_score);
      for (size_t l = 0; l < L; ++l) s[l + 1] = static_cast<float>(bscore_[l]);
    }
  }
  if (sh_.M > 0) {
    if (out.rate_effect_scores)
      for (int m = 0; m < sh_.M; ++m)
        out.rate_effect_scores[r * sh_.M + m] = static_cast<float>(rscore_[m]);
    if (out.actor_distance) std::copy(actor_dist_.begin(), actor_dist_.end(), out.actor_distance + r * n);
  }
  if (out.want_final_nets && out.final_nets) std::copy(x_.begin(), x_.end(), out.final_nets + r * nn_);
  if (out.stats) {
    // The transpose is not needed any more: it holds the masked network.
    uint8_t* y = xt_.data();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const size_t k = static_cast<size_t>(i) * n + j;
        const bool kept = sh_.stat_mask ? sh_.stat_mask[k] != 0 : i != j;
        y[k] = static_cast<uint8_t>((x_[k] != 0 && kept) || (sh_.stat_forced && sh_.stat_forced[k]));
      }
    const velto_saom_period_model& m = *sh_.model;
    velto_network_stats(y, n, sh_.K, sh_.code, sh_.p1.data(), sh_.p2.data(),
                        sh_.actor_values.data(), m.stat_skip, sh_.on_behavior,
                        sh_.stat_actor_values.data(), m.stat_int_a, m.stat_int_b,
                        sh_.tables.data(), m.undirected, out.stats + r * K);
  }
}

}  // namespace

void simulate_period_runs(const PeriodShared& shared, int first, int count,
                          velto_saom_period_output& out) {
  if (count <= 0) return;
  PeriodRun run(shared);
  for (int r = first; r < first + count; ++r) run.simulate(r, out);
}

}  // namespace velto
