// Descriptive statistics: actor-oriented network statistics, behaviour
// statistics, goodness-of-fit distributions, typed and cross-network
// statistics and the pseudo-likelihood design.
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "velto_native.h"

using namespace velto_fuzz;

// Decodes one fuzz input into small sizes, a stack of networks and parameter arrays, then hands
// them to the native statistics routines one after another. The values are drawn from a single
// provider in sequence, so adding, removing or moving a draw changes how each stored input decodes
// from that point on. The calls share the network bytes and one output buffer. Their statuses and
// results are discarded, so a run fails only through a crash or a sanitizer finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = count(in, 1, 10), K = count(in, 1, 4), stack = count(in, 1, 3);
  // Buffers are sized from these clamped copies while the calls receive the raw n, K and stack, so
  // a size below one would still come with non-empty arrays.
  const int nn = n > 0 ? n : 1, kk = K > 0 ? K : 1, ss = stack > 0 ? stack : 1;
  const std::vector<uint8_t> adj = bytes(in, cells(nn) * ss);
  const std::vector<int32_t> codes = ints(in, kk, -2, 40);
  const std::vector<double> p1 = doubles(in, kk), p2 = doubles(in, kk);
  const std::vector<double> cov = doubles(in, static_cast<size_t>(kk) * nn);
  const std::vector<uint8_t> skip = bytes(in, static_cast<size_t>(kk) * nn);
  const std::vector<int32_t> on_behavior = ints(in, kk, 0, 1);
  const std::vector<double> actor_values = doubles(in, nn);
  const std::vector<int32_t> int_a = ints(in, nn, -3, 12), int_b = ints(in, nn, -3, 12);
  const std::vector<double> table = doubles(in, static_cast<size_t>(kk) * (nn + 1));
  // Reused by each call that writes doubles. With K = 2, n = 3 and stack = 2 it holds 2 * 3 * 2 +
  // 16 = 28 values.
  std::vector<double> out(static_cast<size_t>(kk) * nn * ss + 16);
  const bool opt = in.ConsumeBool();
  velto_network_stats(adj.data(), n, K, codes.data(), opt ? p1.data() : nullptr,
                      opt ? p2.data() : nullptr, in.ConsumeBool() ? cov.data() : nullptr,
                      in.ConsumeBool() ? skip.data() : nullptr, on_behavior.data(),
                      actor_values.data(), int_a.data(), int_b.data(),
                      in.ConsumeBool() ? table.data() : nullptr, in.ConsumeBool(), out.data());

  const std::vector<int32_t> behavior = ints(in, static_cast<size_t>(nn) * ss, -5, 5);
  const std::vector<int32_t> bcodes = ints(in, kk, -1, 6), present = ints(in, nn, 0, 1);
  velto_behavior_stats(behavior.data(), n, stack, K, bcodes.data(), adj.data(), present.data(),
                       any_float(in), any_float(in), any_float(in), out.data());
  velto_behavior_stats_cov(behavior.data(), n, stack, K, bcodes.data(), adj.data(), present.data(),
                           any_float(in), any_float(in), any_float(in),
                           in.ConsumeBool() ? cov.data() : nullptr, out.data());

  const std::vector<int32_t> thresholds = ints(in, kk, -2, 12);
  velto_gof_distribution(adj.data(), n, stack, in.ConsumeIntegralInRange<int>(-1, 3),
                         thresholds.data(), K, out.data());

  const std::vector<double> weights = doubles(in, cells(nn));
  const std::vector<uint8_t> prev = bytes(in, cells(nn)), mask = bytes(in, cells(nn));
  // One flag switches four optional arrays together, two backed by mask and two by prev.
  const bool masks = in.ConsumeBool();
  velto_typed_stats(adj.data(), n, stack, in.ConsumeIntegralInRange<int>(-1, 2), weights.data(),
                    prev.data(), masks ? mask.data() : nullptr, masks ? prev.data() : nullptr,
                    masks ? mask.data() : nullptr, nullptr, nullptr, masks ? prev.data() : nullptr,
                    out.data());
  velto_cross_stats(adj.data(), prev.data(), n, stack, in.ConsumeIntegralInRange<int>(32, 38),
                    any_float(in), out.data());

  // Three floats and one label byte per cell, with a little room beyond.
  std::vector<float> X(3 * cells(nn) + 3);
  std::vector<uint8_t> y(cells(nn) + 1);
  int rows = 0, cols = 0;
  velto_ergm_mple_stats(adj.data(), n, X.data(), y.data(), &rows, &cols);
  return 0;
}
