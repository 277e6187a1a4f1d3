// ALAAM with a chosen set of effects: statistics, Gibbs chains (optionally
// over a subset of the actors, for conditional simulation of unobserved
// outcomes) and the approximate exchange algorithm of Bayesian estimation.
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "alaam/effect_gibbs.hpp"
#include "alaam/effect_model.hpp"
#include "core/philox.hpp"
#include "core/run_blocks.hpp"
#include "core/worker_region.hpp"
#include "velto_native.h"

namespace velto {
namespace alaam {
namespace {

// Working data of one thread, reused by every chain it runs.
struct ChainWork {
  // Both states refer to net, which must outlive this record. Contents carry over from one chain
  // to the next, so each chain resets its state before sweeping.
  explicit ChainWork(const EffectNetwork& net)
      : state(net), eta(static_cast<size_t>(net.n)), eta_proposal(static_cast<size_t>(net.n)),
        stats(static_cast<size_t>(net.k)), aux_stats(static_cast<size_t>(net.k)),
        theta(static_cast<size_t>(net.k)), proposal(static_cast<size_t>(net.k)),
        aux(net) {}
  EffectState state;
  std::vector<double> eta, eta_proposal, stats, aux_stats, theta, proposal;
  EffectState aux;  // the exchange algorithm's auxiliary outcome
};

// Tags of word 3 of the exchange algorithm's blocks.
constexpr uint32_t kAuxiliaryTag = 1, kMissingTag = 2, kProposalTag = 3, kAcceptTag = 4;

// Log density of independent normals without the constant terms, which cancel when two values are
// subtracted. Theta 1 with mean 0 and sd 2 gives z = 0.5 and adds -0.125. Needs each prior_sd
// above 0.
double log_prior(const velto_alaam_exchange& s, const double* theta, int k) {
  double sum = 0.0;
  for (int e = 0; e < k; ++e) {
    const double z = (theta[e] - s.prior_mean[e]) / s.prior_sd[e];
    sum -= 0.5 * z * z;
  }
  return sum;
}

// Standard normals z[0..k-1] of iteration t by Box-Muller, two per pair of
// uniforms, four uniforms per block (low t, chain, high t, tag + 256 b).
void proposal_normals(const PhiloxKey& key, uint32_t chain, uint64_t t, int k, double* z) {
  constexpr double kTwoPi = 6.283185307179586;
  // Five parameters take two blocks, the second giving only z[4]. Block b has tag 3 + 256 b, so
  // later blocks (259, 515, ...) do not meet the other tags.
  for (int b = 0; 4 * b < k; ++b) {
    const PhiloxBlock block = philox4x32_10(
        {static_cast<uint32_t>(t), chain, static_cast<uint32_t>(t >> 32),
         kProposalTag + 256u * static_cast<uint32_t>(b)},
        key);
    for (int pair = 0; pair < 2; ++pair) {
      // The logarithm needs a uniform above 0, or the radius would be infinite.
      const double radius = std::sqrt(-2.0 * std::log(uniform_open01(block[2 * pair])));
      const double angle = kTwoPi * uniform_open01(block[2 * pair + 1]);
      const int first = 4 * b + 2 * pair;
      if (first < k) z[first] = radius * std::cos(angle);
      if (first + 1 < k) z[first + 1] = radius * std::sin(angle);
    }
  }
}

// One chain of the exchange algorithm; false when told to stop.
bool exchange_chain(const EffectNetwork& net, const uint8_t* y, const velto_alaam_exchange& s,
                    const PhiloxKey& key, int c, ChainWork& w, WorkerRegion& region,
                    double* draws, double* accepted, uint8_t* y_end) {
  const int k = net.k;
  const uint32_t chain = static_cast<uint32_t>(c);
  // Key and chain are the same in both streams, so only the tag keeps the two kinds of sweep from
  // drawing the same numbers.
  const SweepStream missing_stream{key, chain, kMissingTag};
  const SweepStream aux_stream{key, chain, kAuxiliaryTag};
  auto nothing = [](int64_t) {};
  w.state.reset(y);
  std::copy(s.theta0 + static_cast<size_t>(c) * k, s.theta0 + static_cast<size_t>(c + 1) * k,
            w.theta.begin());
  // eta must always belong to the current theta; both are swapped together when a proposal is
  // accepted.
  net.actor_predictors(w.theta.data(), w.eta.data());
  double prior = log_prior(s, w.theta.data(), k);
  std::vector<double> z(static_cast<size_t>(k));
  int64_t accepts = 0;
  for (int64_t t = 0; t < s.iterations; ++t) {
    // Redraws the flagged outcomes given the rest at the current theta, one sweep per iteration,
    // numbered t so that each uses fresh draws. Unflagged actors keep their values from y.
    if (s.missing && !gibbs_sweeps(w.state, net, w.theta.data(), w.eta.data(), s.missing, 1,
                                   static_cast<uint64_t>(t), missing_stream, region, nothing))
      return false;
    proposal_normals(key, chain, static_cast<uint64_t>(t), k, z.data());
    // The step is L z with L the lower triangle of a k by k matrix stored by rows; entries above
    // the diagonal are not read. A row (0.5, 2) with z = (1, -1) gives 0.5 - 2 = -1.5.
    for (int a = 0; a < k; ++a) {
      double step = 0.0;
      for (int b = 0; b <= a; ++b) step += s.proposal_chol[static_cast<size_t>(a) * k + b] * z[b];
      w.proposal[a] = w.theta[a] + step;
    }
    net.actor_predictors(w.proposal.data(), w.eta_proposal.data());
    // The auxiliary chain starts from the current outcomes, after the missing ones are redrawn,
    // and then updates all actors at the proposed theta.
    w.aux.reset(w.state.outcomes().data());
    // Starting at sweep t * aux_sweeps keeps iterations from sharing draws: with 5 sweeps,
    // iteration 2 uses sweeps 10 to 14.
    if (!gibbs_sweeps(w.aux, net, w.proposal.data(), w.eta_proposal.data(), nullptr, s.aux_sweeps,
                      static_cast<uint64_t>(t) * static_cast<uint64_t>(s.aux_sweeps), aux_stream,
                      region, nothing))
      return false;
    w.state.statistics(w.stats.data());
    w.aux.statistics(w.aux_stats.data());
    const double proposal_prior = log_prior(s, w.proposal.data(), k);
    double log_ratio = proposal_prior - prior;
    // Both normalising constants cancel because the auxiliary outcome is simulated at the
    // proposal, approximately so after finitely many sweeps. The normal step is symmetric, so no
    // proposal density enters. A step of 0.1 with statistics 12 and 10 adds 0.2.
    for (int e = 0; e < k; ++e) log_ratio += (w.proposal[e] - w.theta[e]) * (w.stats[e] - w.aux_stats[e]);
    const PhiloxBlock block = philox4x32_10(
        {static_cast<uint32_t>(t), chain, static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32),
         kAcceptTag},
        key);
    // A NaN ratio compares false, so such a proposal is rejected.
    if (std::log(uniform_open01(block[0])) < log_ratio) {
      // Swapping avoids a copy; the old values left in proposal and eta_proposal are overwritten
      // in the next iteration.
      w.theta.swap(w.proposal);
      w.eta.swap(w.eta_proposal);
      prior = proposal_prior;
      ++accepts;
    }
    // A rejected proposal records the old theta again. Draws run by chain, iteration, effect:
    // chain 1, iteration 2 of 1000 with k = 3 starts at (1000 + 2) * 3 = 3006.
    std::copy(w.theta.begin(), w.theta.end(), draws + (static_cast<size_t>(c) * s.iterations + t) * k);
  }
  // This is a count, not a rate. A stopped chain returns earlier and leaves this entry and y_end
  // unwritten.
  accepted[c] = static_cast<double>(accepts);
  std::copy(w.state.outcomes().begin(), w.state.outcomes().end(), y_end);
  return true;
}

}  // namespace
}  // namespace alaam
}  // namespace velto

extern "C" velto_status velto_alaam_model_stats(const velto_alaam_model* model, const uint8_t* y,
                                                double* stats, double* change) {
  using namespace velto::alaam;
  const velto_status status = check_model(model);
  if (status != VELTO_OK) return status;
  if (!y || !stats) return VELTO_ERR_ARG;
  const EffectNetwork net(*model);
  EffectState state(net);
  state.reset(y);
  state.statistics(stats);
  // The change matrix is optional. When asked for, it covers all effects, one row of k values per
  // actor, whatever that actor's own outcome.
  if (!change) return VELTO_OK;
  for (int i = 0; i < net.n; ++i)
    for (int e = 0; e < net.k; ++e) change[static_cast<size_t>(i) * net.k + e] = state.change(i, e);
  return VELTO_OK;
}

extern "C" velto_status velto_alaam_model_sample_cpu(const velto_alaam_model* model,
                                                     const double* theta, const uint8_t* y0,
                                                     const uint8_t* free, int n_chains,
                                                     uint64_t seed, int burnin, int interval,
                                                     int samples, uint8_t* y_ends, double* stats,
                                                     int32_t first_chain,
                                                     const velto_poll_hook* hook) {
  using namespace velto;
  using namespace velto::alaam;
  const velto_status status = check_model(model);
  if (status != VELTO_OK) return status;
  if (!theta || !y0 || !y_ends || !stats) return VELTO_ERR_ARG;
  if (n_chains < 1 || burnin < 0 || interval < 1 || samples < 1) return VELTO_ERR_RANGE;
  // Keeps the total number of sweeps within INT32_MAX. The 64-bit product and the subtraction on
  // the right avoid overflow in the test itself: a burn-in of 1000 leaves 2147482647 for samples *
  // interval.
  if (static_cast<int64_t>(samples) * interval > INT32_MAX - static_cast<int64_t>(burnin))
    return VELTO_ERR_RANGE;
  if (!first_index_in_range(first_chain, n_chains)) return VELTO_ERR_RANGE;

  const EffectNetwork net(*model);
  const size_t n = static_cast<size_t>(net.n), k = static_cast<size_t>(net.k);
  // Theta is fixed for the whole run, so one eta serves all chains and is only read by them.
  std::vector<double> eta(n);
  net.actor_predictors(theta, eta.data());
  const PhiloxKey key = philox_key(seed);
  const int64_t sweeps = burnin + static_cast<int64_t>(samples) * interval;
  return run_chain_team<ChainWork>(
      hook, n_chains, [&](std::optional<ChainWork>& ws) { ws.emplace(net); },
      [&](int c, ChainWork& w, WorkerRegion& region) {
        // The stream follows the global chain number, so chains 5 to 9 draw the same numbers in a
        // call of their own with first_chain 5 as in one call for chains 0 to 9.
        const SweepStream stream{key, static_cast<uint32_t>(first_chain + c), 0u};
        double* chain_stats = stats + static_cast<size_t>(c) * samples * k;
        w.state.reset(y0 + c * n);
        const bool finished = gibbs_sweeps(
            w.state, net, theta, eta.data(), free, sweeps, 0, stream, region, [&](int64_t s) {
              // Counts finished sweeps past the burn-in. With burn-in 100 and interval 10, s = 109
              // gives 10 and fills slot 0, s = 119 gives 20 and fills slot 1.
              const int64_t after = s + 1 - burnin;
              if (after <= 0 || after % interval != 0) return;
              w.state.statistics(chain_stats + static_cast<size_t>(after / interval - 1) * k);
            });
        // A stopped chain leaves its part of y_ends untouched, though some of its statistics may
        // already be written.
        if (finished) std::copy(w.state.outcomes().begin(), w.state.outcomes().end(), y_ends + c * n);
      });
}

extern "C" velto_status velto_alaam_exchange_cpu(const velto_alaam_model* model, const uint8_t* y,
                                                 const velto_alaam_exchange* settings,
                                                 uint64_t seed, double* draws, double* accepted,
                                                 uint8_t* y_ends, const velto_poll_hook* hook) {
  using namespace velto;
  using namespace velto::alaam;
  const velto_status status = check_model(model);
  if (status != VELTO_OK) return status;
  if (!y || !settings || !draws || !accepted || !y_ends) return VELTO_ERR_ARG;
  const velto_alaam_exchange& s = *settings;
  // s.missing is not tested because null is allowed: the outcomes then stay at y throughout.
  if (!s.prior_mean || !s.prior_sd || !s.proposal_chol || !s.theta0) return VELTO_ERR_ARG;
  if (s.n_chains < 1 || s.iterations < 1 || s.aux_sweeps < 1) return VELTO_ERR_RANGE;
  // Written as a negated comparison so that NaN is refused along with zero and negative values,
  // since log_prior divides by it.
  for (int e = 0; e < model->n_effects; ++e)
    if (!(s.prior_sd[e] > 0.0)) return VELTO_ERR_RANGE;

  const EffectNetwork net(*model);
  const size_t n = static_cast<size_t>(net.n);
  const PhiloxKey key = philox_key(seed);
  return run_chain_team<ChainWork>(
      hook, s.n_chains, [&](std::optional<ChainWork>& ws) { ws.emplace(net); },
      [&](int c, ChainWork& w, WorkerRegion& region) {
        // Each chain gets its own slices of y and y_ends; draws and accepted are passed whole and
        // indexed by c inside, so chains write to separate places.
        exchange_chain(net, y + c * n, s, key, c, w, region, draws, accepted, y_ends + c * n);
      });
}
