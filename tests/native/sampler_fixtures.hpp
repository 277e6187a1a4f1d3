// Fixtures of the ERGM sampler tests: seeded random networks, and the
// outputs of a sampler call reduced to one 64-bit digest.
#ifndef VELTO_TEST_SAMPLER_FIXTURES_HPP
#define VELTO_TEST_SAMPLER_FIXTURES_HPP

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "velto_model.h"
#include "velto_native.h"

using Net = std::vector<uint8_t>;

// Each dyad tied with probability p, drawn row by row (below the diagonal
// when undirected, then mirrored).
inline Net random_net(int n, double p, bool directed, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(p);
  Net m(size_t(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < (directed ? n : i); ++j)
      if (i != j && tie(gen)) {
        m[size_t(i) * n + j] = 1;
        if (!directed) m[size_t(j) * n + i] = 1;
      }
  return m;
}

// FNV-1a over the bytes of every output.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  template <typename T>
  void add(const std::vector<T>& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    for (size_t b = 0; b < v.size() * sizeof(T); ++b) h = (h ^ p[b]) * 1099511628211ull;
  }
};

// The output buffers of `chains` chains of `samples` samples of `terms`
// statistics on n nodes, for either sampler, and their digest.
struct SamplerOutputs {
  SamplerOutputs(int chains, int samples, size_t terms, int n)
      : stats(size_t(chains) * samples * terms), accepted(chains), ties(chains),
        finals(size_t(chains) * n * n) {}
  velto_ergm_tnt_output tnt() {
    return {VELTO_ABI_VERSION, stats.data(), accepted.data(), ties.data(), finals.data()};
  }
  velto_model_output model() { return {stats.data(), accepted.data(), ties.data(), finals.data()}; }
  uint64_t digest() const {
    Digest d;
    d.add(stats);
    d.add(accepted);
    d.add(ties);
    d.add(finals);
    return d.h;
  }
  std::vector<double> stats;
  std::vector<int32_t> accepted, ties;
  Net finals;
};

#endif
