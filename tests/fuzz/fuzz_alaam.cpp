// ALAAM exposure counts and Gibbs samplers with arbitrary outcomes,
// covariates, coefficients and chain lengths.
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "velto_native.h"

using namespace velto_fuzz;

// Feeds one random model to the statistics and to both Gibbs samplers, with the same network,
// outcomes and coefficients. Returned statuses are ignored, because refusing a bad count is a
// valid outcome; what counts is that no call reads or writes outside its arrays.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = count(in, 1, 12), p = count(in, 0, 3), chains = count(in, 1, 3);
  // The calls get the raw counts, which may lie just outside their range, while arrays are sized
  // from these raised copies. With n = 0 the engine sees 0, but each array still has an element.
  const int nn = n > 0 ? n : 1, pp = p > 0 ? p : 1, cc = chains > 0 ? chains : 1;
  const int directed = in.ConsumeBool();
  const std::vector<uint8_t> adj = bytes(in, cells(n));
  const std::vector<uint8_t> y0 = bytes(in, static_cast<size_t>(nn) * cc);
  const std::vector<float> x = floats(in, static_cast<size_t>(nn) * pp), beta = floats(in, pp);
  const double density = any_float(in), contagion = any_float(in);
  const uint64_t seed = in.ConsumeIntegral<uint64_t>();
  std::vector<double> con_out(nn), con_in(nn);
  velto_alaam_stats(adj.data(), y0.data(), n, con_out.data(), con_in.data());

  std::vector<uint8_t> y_ends(static_cast<size_t>(nn) * cc);
  std::vector<double> stats(2 * static_cast<size_t>(cc));
  velto_alaam_gibbs_cpu(adj.data(), n, directed, y0.data(), p > 0 ? x.data() : nullptr, p, density,
                        contagion, p > 0 ? beta.data() : nullptr, chains, seed,
                        in.ConsumeIntegralInRange<int>(-1, 20), y_ends.data(), stats.data());

  const int samples = count(in, 1, 3), ss = samples > 0 ? samples : 1;
  // Each kept sample has 2 + pp statistics per chain, so 2 chains, 3 samples and 1 covariate need
  // 18 values.
  std::vector<double> sample_stats(static_cast<size_t>(cc) * ss * (2 + pp));
  velto_alaam_gibbs_sample_cpu(adj.data(), n, directed, y0.data(), p > 0 ? x.data() : nullptr, p,
                               density, contagion, p > 0 ? beta.data() : nullptr, chains, seed,
                               in.ConsumeIntegralInRange<int>(-1, 10),
                               in.ConsumeIntegralInRange<int>(0, 5), samples, y_ends.data(),
                               sample_stats.data());
  return 0;
}
