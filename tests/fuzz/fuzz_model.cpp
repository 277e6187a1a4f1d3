// The general ERGM model: statistics, change-statistic rows and the sampler
// with arbitrary terms, attributes, dyadic covariates and masks.
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "velto_model.h"
#include "velto_native.h"

using namespace velto_fuzz;

// Builds one random model and passes it through the statistics, the change rows, the unique rows
// and the sampler, so all four see the same terms and data. The model holds bare pointers into the
// local vectors, which must stay alive and keep their size until the last call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = count(in, 1, 9), K = count(in, 1, 5), attrs = in.ConsumeIntegralInRange<int>(0, 2);
  const int covs = in.ConsumeIntegralInRange<int>(0, 1);
  const int nn = n > 0 ? n : 1, kk = K > 0 ? K : 1;
  std::vector<velto_model_term> terms(kk);
  for (auto& t : terms) {
    t.kind = in.ConsumeIntegralInRange<int32_t>(-1, 29);
    // The attribute number isn't tied to attrs, so terms can name an attribute the model doesn't
    // have.
    t.attr = in.ConsumeIntegralInRange<int32_t>(-1, 2);
    t.a = in.ConsumeIntegralInRange<int32_t>(-1, 5);
    t.b = in.ConsumeIntegralInRange<int32_t>(-1, 5);
    // Half of the values are moderate, which lets more inputs get past argument checks into the
    // actual computation.
    t.value = in.ConsumeBool() ? any_float(in) : in.ConsumeFloatingPointInRange<double>(0, 2);
  }
  // At least one block is allocated even when attrs is 0, so the pointer is valid while n_attrs
  // still says there are none.
  const std::vector<double> attr_values = doubles(in, static_cast<size_t>(nn) * (attrs ? attrs : 1));
  const std::vector<double> dyad_values = doubles(in, cells(nn) * (covs ? covs : 1));
  velto_model model{};
  model.n_nodes = n;
  model.directed = in.ConsumeBool();
  model.n_terms = K;
  model.terms = terms.data();
  model.n_attrs = attrs;
  model.attrs = attr_values.data();
  model.n_dyad_covs = covs;
  model.dyad_covs = dyad_values.data();
  const std::vector<uint8_t> adj = bytes(in, cells(nn)), mask = bytes(in, cells(nn));
  std::vector<double> out(kk);
  velto_model_stats(&model, adj.data(), out.data());

  // One row per ordered pair: 12 for nn = 4 and 0 for nn = 1. The arrays below add one element so
  // that they aren't empty in the second case.
  const int64_t rows = static_cast<int64_t>(nn) * (nn - 1);
  std::vector<double> X(static_cast<size_t>(rows) * kk + 1), weight(rows + 1);
  std::vector<uint8_t> y(rows + 1);
  velto_model_change_rows(&model, adj.data(), rows, X.data(), y.data());
  int64_t unique = 0;
  // Takes the same X and y buffers again, whose contents from the call above are no longer needed.
  velto_model_unique_rows(&model, adj.data(), rows, X.data(), y.data(), weight.data(), &unique);

  const std::vector<double> theta = doubles(in, kk);
  velto_model_sampler sampler{};
  sampler.adjacency = adj.data();
  sampler.mask = in.ConsumeBool() ? mask.data() : nullptr;
  sampler.theta = theta.data();
  sampler.seed = in.ConsumeIntegral<uint64_t>();
  sampler.n_chains = count(in, 1, 2);
  sampler.n_samples = count(in, 1, 3);
  sampler.burnin = in.ConsumeIntegralInRange<int64_t>(-1, 200);
  sampler.interval = in.ConsumeIntegralInRange<int64_t>(0, 10);
  const int chains = sampler.n_chains > 0 ? sampler.n_chains : 1;
  const int samples = sampler.n_samples > 0 ? sampler.n_samples : 1;
  std::vector<double> stats(static_cast<size_t>(chains) * samples * kk);
  std::vector<int32_t> accepted(chains), ties(chains);
  // Needs no spare byte, since nn and chains are both at least 1.
  std::vector<uint8_t> finals(cells(nn) * chains);
  velto_model_output output{stats.data(), accepted.data(), ties.data(), finals.data()};
  velto_model_sample(&model, &sampler, &output);
  return 0;
}
