// Actor-oriented period simulation with arbitrary effects, kinds,
// parameters, covariates, degree bounds and behaviour. Rates stay below 8
// and runs unconditional so that every run ends in a few hundred ministeps.
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "velto_native.h"

using namespace velto_fuzz;

namespace {

// Draws a random n by n network packed into bits, each row taking a whole number of 32-bit words.
// Column j sits in word j >> 5 at bit j & 31, so column 8 is bit 8 of word 0. A bit is drawn for
// the diagonal even when self ties are dropped, so both settings use up the same number of draws.
std::vector<uint32_t> bit_rows(FuzzedDataProvider& in, int n, bool no_self_ties) {
  const int words = (n + 31) >> 5;
  std::vector<uint32_t> rows(static_cast<size_t>(n) * words + 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (in.ConsumeBool() && !(no_self_ties && i == j))
        rows[static_cast<size_t>(i) * words + (j >> 5)] |= uint32_t{1} << (j & 31);
  return rows;
}

}  // namespace

// Sets up one random period, with or without a behaviour, and simulates it once. Only K and J may
// fall just outside their range; n stays within 1 to 9 because bit_rows and the array sizes use it
// without raising it first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = in.ConsumeIntegralInRange<int>(1, 9), K = count(in, 1, 4), J = count(in, 1, 2);
  const int L = in.ConsumeIntegralInRange<int>(0, 2);
  const int kk = K > 0 ? K : 1, jj = J > 0 ? J : 1;
  const std::vector<uint32_t> net = bit_rows(in, n, true), permitted = bit_rows(in, n, false);
  std::vector<int32_t> codes = ints(in, kk, -1, 33), kinds = ints(in, kk, -1, 3);
  // An effect is placed on the behaviour only when there is one (L > 0). The dyadic index stays -1
  // for every effect.
  std::vector<int32_t> dyad_index(kk, -1), on_behavior = ints(in, kk, 0, L > 0 ? 1 : 0);
  // Interactions get effect 0 as both first and second component, and -1 for no third.
  std::vector<int32_t> inter_first(kk), inter_second(kk), inter_third(kk, -1);
  // The rate is drawn once and copied, so all runs of the input share it.
  std::vector<float> rates(jj, in.ConsumeFloatingPointInRange<float>(0.0f, 8.0f));
  const std::vector<float> theta = floats(in, static_cast<size_t>(jj) * kk);
  const std::vector<double> p1 = doubles(in, kk), p2 = doubles(in, kk);
  const std::vector<double> cov = doubles(in, static_cast<size_t>(kk) * n);
  // Each effect has n + 1 table entries, one more than there are actors, and they are kept finite.
  std::vector<double> table(static_cast<size_t>(kk) * (n + 1));
  for (auto& v : table) v = in.ConsumeFloatingPointInRange<double>(-3, 3);

  velto_saom_period_model m{};
  m.version = VELTO_ABI_VERSION;
  m.n_actors = n;
  m.words_per_row = (n + 31) >> 5;
  m.n_effects = K;
  m.n_runs = J;
  m.net_rows = net.data();
  m.rates = rates.data();
  m.theta = theta.data();
  m.effect_code = codes.data();
  m.effect_kind = kinds.data();
  m.effect_dyad_index = dyad_index.data();
  m.inter_first = inter_first.data();
  m.inter_second = inter_second.data();
  m.inter_third = inter_third.data();
  m.effect_on_behavior = on_behavior.data();
  m.permitted_rows = in.ConsumeBool() ? permitted.data() : nullptr;
  m.max_outdegree = in.ConsumeIntegralInRange<int32_t>(-1, n);
  m.undirected = in.ConsumeBool();
  m.seed = in.ConsumeIntegral<uint64_t>();
  if (in.ConsumeBool()) m.effect_cov = cov.data();
  if (in.ConsumeBool()) m.effect_table = table.data();
  // The two parameter arrays are set together or both left null.
  if (in.ConsumeBool()) {
    m.effect_param = p1.data();
    m.effect_param2 = p2.data();
  }

  const int ll = L > 0 ? L : 1;
  std::vector<float> behavior_rates(jj, in.ConsumeFloatingPointInRange<float>(0.0f, 4.0f));
  const std::vector<float> behavior_theta = floats(in, static_cast<size_t>(jj) * ll);
  const std::vector<int32_t> behavior_codes = ints(in, ll, -1, 5);
  // The bounds are drawn independently, so low may exceed high, and the model gets them as drawn.
  // The start values need them sorted, because the provider aborts on a reversed range: low = 3
  // and high = -2 give starts in -2 to 3.
  const int low = in.ConsumeIntegralInRange<int>(-3, 3), high = in.ConsumeIntegralInRange<int>(-3, 4);
  const std::vector<int32_t> behavior_start = ints(in, n, low < high ? low : high, low < high ? high : low);
  m.n_behavior_effects = L;
  // Without behaviour effects the behaviour pointers stay null, though the arrays above were drawn
  // anyway.
  if (L > 0) {
    m.behavior_rates = behavior_rates.data();
    m.behavior_theta = behavior_theta.data();
    m.behavior_code = behavior_codes.data();
    m.behavior_start = behavior_start.data();
    m.behavior_min = low;
    m.behavior_max = high;
    m.behavior_center = in.ConsumeFloatingPointInRange<float>(-3, 3);
    // Starts at 0.5, so the range is never zero or negative.
    m.behavior_range = in.ConsumeFloatingPointInRange<float>(0.5f, 6);
    m.behavior_sim_mean = in.ConsumeFloatingPointInRange<float>(0, 1);
  }

  std::vector<double> stats(static_cast<size_t>(jj) * kk), end_time(jj);
  // Each run has one score more than it has effects: 2 runs with 3 effects need 8. The behaviour
  // scores below are sized the same way from ll.
  std::vector<float> scores(static_cast<size_t>(jj) * (kk + 1));
  std::vector<int32_t> distance(jj), distance_final(jj), steps(jj), behavior_distance(jj);
  std::vector<float> behavior_scores(static_cast<size_t>(jj) * (ll + 1));
  std::vector<int32_t> behavior_end(static_cast<size_t>(jj) * n);
  std::vector<uint8_t> finals(static_cast<size_t>(jj) * n * n);
  velto_saom_period_output out{};
  out.version = VELTO_ABI_VERSION;
  out.stats = stats.data();
  out.end_time = end_time.data();
  out.scores = scores.data();
  out.distance = distance.data();
  out.distance_final = distance_final.data();
  out.steps = steps.data();
  out.behavior_distance = behavior_distance.data();
  out.behavior_scores = behavior_scores.data();
  out.behavior_end = behavior_end.data();
  // The buffer is supplied whether or not the final networks are asked for, so both settings run
  // with a valid pointer.
  out.want_final_nets = in.ConsumeBool();
  out.final_nets = finals.data();
  velto_saom_simulate_period_cpu(&m, &out);
  return 0;
}
