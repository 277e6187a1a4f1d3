// ERGM statistics and the TNT sampler on small networks with arbitrary
// terms, parameters, covariates, masks and reference networks.
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "velto_native.h"

using namespace velto_fuzz;

// Runs the statistics and then the TNT sampler on the same network, terms and parameters. Draws
// are taken in a fixed order, so adding or moving one changes what saved inputs mean from that
// point on. Statuses are ignored, since refusal is an accepted result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = count(in, 1, 10), K = count(in, 1, 8), directed = in.ConsumeBool();
  const int k = K > 0 ? K : 1;
  const std::vector<uint8_t> adj = bytes(in, cells(n));
  // The codes run from -1 to 9, so negative ones are tried as well.
  const std::vector<int32_t> codes = ints(in, k, -1, 9);
  const std::vector<float> params = floats(in, k), theta = floats(in, k), cov = floats(in, n > 0 ? n : 1);
  std::vector<double> out(k);
  velto_ergm_stats(adj.data(), n, K, directed, codes.data(), params.data(),
                   in.ConsumeBool() ? cov.data() : nullptr, out.data());

  const int chains = count(in, 1, 3), samples = count(in, 1, 3);
  // Value initialisation leaves pointers that aren't set below null, init_stats among them.
  velto_ergm_tnt_config config{};
  config.version = VELTO_ABI_VERSION;
  config.n_nodes = n;
  // Rounds up to whole 32-bit words: 0 for n = 0 and 1 for n = 1 to 11.
  config.words_per_row = (n + 31) >> 5;
  config.n_terms = K;
  config.n_chains = chains;
  config.directed = directed;
  config.adjacency = adj.data();
  config.theta = theta.data();
  config.term_codes = codes.data();
  config.term_params = params.data();
  config.node_cov = in.ConsumeBool() ? cov.data() : nullptr;
  config.seed = in.ConsumeIntegral<uint64_t>();
  config.burnin = in.ConsumeIntegralInRange<int32_t>(-1, 300);
  config.interval = in.ConsumeIntegralInRange<int32_t>(0, 20);
  config.n_samples = samples;
  const std::vector<uint8_t> ref = bytes(in, cells(n)), mask = bytes(in, cells(n));
  config.ref_net = in.ConsumeBool() ? ref.data() : nullptr;
  config.mask = in.ConsumeBool() ? mask.data() : nullptr;
  std::vector<double> init(k);
  if (in.ConsumeBool()) {
    for (auto& v : init) v = in.ConsumeFloatingPointInRange<double>(0, 100);
    config.init_stats = init.data();
  }
  const int c = chains > 0 ? chains : 1, s = samples > 0 ? samples : 1;
  std::vector<double> stats(static_cast<size_t>(c) * s * k);
  std::vector<int32_t> accepted(c), ties(c);
  // cells(n) is 0 when n isn't positive, and the extra byte keeps the vector from being empty
  // then.
  std::vector<uint8_t> finals(cells(n) * c + 1);
  // The members are filled by position, so this order must match the struct's declaration.
  velto_ergm_tnt_output output{VELTO_ABI_VERSION, stats.data(), accepted.data(), ties.data(),
                               finals.data()};
  velto_ergm_tnt_sample_cpu(&config, &output);
  return 0;
}
