// Seeded outputs of both ERGM samplers, reduced to 64-bit digests, for models
// whose change statistics read shared-partner and two-path counts. The
// digests were recorded from the samplers that recounted every pair on every
// proposal; kept counts must reproduce every sampled statistic, acceptance
// and final network bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/threads.hpp"
#include "ergm/change_stats.hpp"
#include "poll_hooks.hpp"
#include "sampler_fixtures.hpp"
#include "velto_model.h"
#include "velto_native.h"

namespace {

// A random network of the given expected mean degree.
Net net_of_mean_degree(int n, double mean_degree, bool directed, unsigned seed) {
  return random_net(n, mean_degree / (n - 1), directed, seed);
}

struct TntCase {
  const char* name;
  int n;
  bool directed;
  double mean_degree;
  std::vector<int32_t> codes;
  std::vector<float> theta, params;
  int64_t proposals;
  uint64_t digest;
  unsigned input = 0;  // TntInput bits
};

// Variants of the start network and dyad space of a fixed-term case.
enum TntInput : unsigned {
  kMasked = 1u,      // every seventh dyad fixed
  kAsymmetric = 2u,  // an undirected input with one-way bytes and self-ties
};

// A fixed-term run's model and start, for two chains; `mask` empty: every
// dyad free. The vectors must outlive the run.
velto_ergm_tnt_config tnt_config(int n, bool directed, const Net& adj, const Net& mask,
                                 const std::vector<int32_t>& codes, const std::vector<float>& theta,
                                 const std::vector<float>& params) {
  velto_ergm_tnt_config config{};
  config.version = VELTO_ABI_VERSION;
  config.n_nodes = n;
  config.n_terms = static_cast<int32_t>(codes.size());
  config.n_chains = 2;
  config.directed = directed;
  config.adjacency = adj.data();
  config.mask = mask.empty() ? nullptr : mask.data();
  config.theta = theta.data();
  config.term_codes = codes.data();
  config.term_params = params.data();
  return config;
}

// The digest of every output of `config` run with this schedule.
uint64_t tnt_run_digest(const char* name, velto_ergm_tnt_config config, int32_t burnin,
                        int32_t interval, int32_t samples) {
  config.burnin = burnin;
  config.interval = interval;
  config.n_samples = samples;
  SamplerOutputs outputs(config.n_chains, samples, static_cast<size_t>(config.n_terms), config.n_nodes);
  const velto_ergm_tnt_output out = outputs.tnt();
  EXPECT_EQ(velto_ergm_tnt_sample_cpu(&config, &out), VELTO_OK) << name;
  return outputs.digest();
}

uint64_t tnt_digest(const TntCase& c) {
  Net adj = net_of_mean_degree(c.n, c.mean_degree, c.directed, 7u + static_cast<unsigned>(c.n));
  Net mask;
  if (c.input & kMasked) {
    mask.assign(adj.size(), 1);
    for (size_t e = 0; e < mask.size(); e += 7) mask[e] = 0;
    for (int i = 0; i < c.n; ++i)  // the mask of an undirected network is symmetric
      for (int j = 0; j < i; ++j) mask[size_t(j) * c.n + i] = mask[size_t(i) * c.n + j];
  }
  if (c.input & kAsymmetric)
    for (size_t e = 0; e < adj.size(); e += 13) adj[e] = 1;
  std::vector<float> cov(static_cast<size_t>(c.n));
  for (int i = 0; i < c.n; ++i) cov[static_cast<size_t>(i)] = static_cast<float>(i % 5);
  const int samples = 5;
  const int32_t interval = static_cast<int32_t>(c.proposals / samples);
  velto_ergm_tnt_config config = tnt_config(c.n, c.directed, adj, mask, c.codes, c.theta, c.params);
  config.node_cov = cov.data();
  config.seed = 20261215;
  return tnt_run_digest(c.name, config, static_cast<int32_t>(c.proposals - interval * (samples - 1)),
                        interval, samples);
}

struct ModelCase {
  const char* name;
  int n;
  bool directed;
  double mean_degree;
  std::vector<velto_model_term> terms;
  std::vector<double> theta;
  int64_t proposals;
  uint64_t digest;
};

// One node attribute, i mod `levels`.
std::vector<double> cyclic_attribute(int n, int levels) {
  std::vector<double> attrs(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) attrs[static_cast<size_t>(i)] = i % levels;
  return attrs;
}

// A model of `terms` with the one attribute `attrs`.
velto_model model_of(int n, bool directed, const std::vector<velto_model_term>& terms,
                     const std::vector<double>& attrs) {
  velto_model model{};
  model.n_nodes = n;
  model.directed = directed;
  model.n_terms = static_cast<int32_t>(terms.size());
  model.terms = terms.data();
  model.n_attrs = 1;
  model.attrs = attrs.data();
  return model;
}

uint64_t model_digest(const ModelCase& c) {
  const Net adj = net_of_mean_degree(c.n, c.mean_degree, c.directed, 11u + static_cast<unsigned>(c.n));
  const std::vector<double> attrs = cyclic_attribute(c.n, 4);
  const velto_model model = model_of(c.n, c.directed, c.terms, attrs);
  const int chains = 2, samples = 5;
  velto_model_sampler config{};
  config.adjacency = adj.data();
  config.theta = c.theta.data();
  config.seed = 99;
  config.n_chains = chains;
  config.n_samples = samples;
  config.interval = c.proposals / samples;
  config.burnin = c.proposals - config.interval * (samples - 1);
  SamplerOutputs outputs(chains, samples, c.terms.size(), c.n);
  const velto_model_output out = outputs.model();
  EXPECT_EQ(velto_model_sample(&model, &config, &out), VELTO_OK) << c.name;
  return outputs.digest();
}

velto_model_term term(int kind, int a = 0, double value = 0.0) { return {kind, 0, a, 0, value}; }

// Each case's recorded digest, from the AVX-512 steps where the processor
// has them and from the portable steps.
void expect_tnt_digests(const std::vector<TntCase>& cases) {
  const bool lanes = velto::lanes_available();
  for (bool allowed : {true, false}) {
    if (!allowed && !lanes) break;  // the first pass ran the portable steps
    velto::allow_lanes(allowed);
    for (const TntCase& c : cases) {
      const uint64_t got = tnt_digest(c);
      EXPECT_EQ(got, c.digest) << c.name << (allowed ? "" : " (portable steps)") << ": 0x"
                               << std::hex << got;
    }
  }
  velto::allow_lanes(true);
}

TEST(SamplerDigests, FixedTermSamplerReproducesRecordedOutputs) {
  const std::vector<TntCase> cases = {
      {"six terms, n = 1000", 1000, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-5.3f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 50000, 0xd1daf1adfb7a4106},
      {"gwesp + gwdsp, dense n = 60", 60, false, 12.0, {0, 5, 6},
       {-1.0f, 0.4f, -0.1f}, {0, 0.7f, 0.25f}, 30000, 0xb84897bc29654cef},
      {"gwesp + gwdsp, n = 3000", 3000, false, 10.0, {0, 5, 6},
       {-5.7f, 0.4f, -0.05f}, {0, 0.5f, 0.5f}, 30000, 0x2834a66a7d7b27e3},
      // Recorded before the chains kept neighbour lists.
      {"six terms, n = 100", 100, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-3.0f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 50000, 0xd34fc2e810e7cc6c},
      {"six terms, masked n = 1000", 1000, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-5.3f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 50000, 0x7ba001b53613185d, kMasked},
      {"six terms, n = 3000", 3000, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-6.4f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 30000, 0xf2cce6eec318cc2b},
      {"gwdsp before gwesp, other decays, n = 1000", 1000, false, 5.0, {6, 0, 5},
       {-0.03f, -5.2f, 0.5f}, {1.3f, 0, 0.2f}, 40000, 0x1a1914b975b0634a},
      {"two gwesp, no gwdsp, n = 500", 500, false, 8.0, {0, 5, 3, 5},
       {-4.2f, 0.4f, 0.1f, -0.1f}, {0, 0.25f, 0, 1.5f}, 40000, 0x205e209179806360},
      {"directed mutual + covariates, masked n = 1000", 1000, true, 5.0, {0, 1, 3, 4},
       {-5.3f, 1.0f, 0.2f, -0.05f}, {0, 0, 0, 0}, 40000, 0x83fdbda3c0fdbc84, kMasked},
      {"growing dense, n = 80", 80, false, 10.0, {0, 5, 6},
       {1.5f, 0.1f, -0.01f}, {0, 0.5f, 0.5f}, 30000, 0x6a844112b5cb80c0},
      {"asymmetric undirected input, n = 150", 150, false, 6.0, {0, 3, 5, 6},
       {-3.2f, 0.2f, 0.3f, -0.05f}, {0, 0, 0.5f, 0.5f}, 30000, 0x56afa3b2e35d7a53, kAsymmetric},
      {"asymmetric masked input, n = 1200", 1200, false, 6.0, {0, 6, 5},
       {-5.2f, -0.04f, 0.3f}, {0, 0.7f, 0.5f}, 30000, 0x68a6ab2929480c7c, kAsymmetric | kMasked},
  };
  expect_tnt_digests(cases);
}

// Where the kept-list chains count shared partners by vector lanes and flip
// slots in one permutation (processors with AVX-512): rows of 1 to 32 words
// and the first sizes past them, lists longer than eight (steps of a fixed
// count) and sixteen nodes (the scalar loops), slots of 32 and 64 words, a
// slot of 32 words overflowing mid-chain, both signs of the shared-partner
// parameters, and a second dyadwise term reading the kept sp. Recorded from
// the scalar chains before the lanes existed.
TEST(SamplerDigests, KeptListChainsReproduceRecordedOutputs) {
  const std::vector<TntCase> cases = {
      {"six terms, n = 1024 (rows of 32 words)", 1024, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-5.3f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 40000, 0x6d6435660c5836d9},
      {"six terms, n = 1025 (rows of 33 words)", 1025, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-5.3f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 40000, 0x794ee942a4097157},
      {"gwesp + gwdsp, masked n = 513", 513, false, 5.0, {0, 5, 6},
       {-4.6f, 0.3f, -0.05f}, {0, 0.5f, 0.5f}, 40000, 0xf52fb04c7fcf8e3c, kMasked},
      {"gwesp + gwdsp, n = 512", 512, false, 5.0, {0, 5, 6},
       {-4.6f, 0.3f, -0.05f}, {0, 0.5f, 0.5f}, 40000, 0xdd32a87309a73f3f},
      {"gwesp + gwdsp, n = 30", 30, false, 3.0, {0, 5, 6},
       {-2.2f, 0.3f, -0.1f}, {0, 0.5f, 0.5f}, 30000, 0xbc7f6d134ff3488d},
      {"degrees past eight and sixteen, n = 400", 400, false, 12.0, {0, 3, 5, 6},
       {-3.5f, 0.1f, 0.2f, -0.02f}, {0, 0, 0.4f, 0.9f}, 40000, 0x435371d27f52435c},
      {"signs flipped, n = 300", 300, false, 6.0, {0, 5, 6, 4},
       {-4.0f, -0.3f, 0.05f, 0.1f}, {0, 0.3f, 1.2f, 0}, 40000, 0x891113eec7176707},
      {"two gwdsp and gwesp, n = 700", 700, false, 5.0, {0, 6, 5, 6},
       {-5.0f, -0.04f, 0.25f, 0.02f}, {0, 0.5f, 0.8f, 1.5f}, 40000, 0xb9b574b125586d96},
      {"filling slots of 32 words, n = 200", 200, false, 3.0, {0, 5, 6},
       {0.6f, 0.05f, 0.01f}, {0, 0.5f, 0.5f}, 40000, 0xfca99413e77a93b9},
      // Recorded from the chains whose lanes took rows of at most 32 words.
      {"six terms, n = 1056 (rows of 33 full words)", 1056, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-5.3f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 40000, 0x700773df6a51fd85},
      {"gwesp + gwdsp, masked n = 1500 (rows of 47 words)", 1500, false, 5.0, {0, 5, 6},
       {-5.6f, 0.3f, -0.05f}, {0, 0.5f, 0.5f}, 40000, 0x1a9c35ad0487b97d, kMasked},
      {"degrees past eight and sixteen, n = 1700 (rows of 54 words)", 1700, false, 12.0, {0, 3, 5, 6},
       {-5.0f, 0.1f, 0.2f, -0.02f}, {0, 0, 0.4f, 0.9f}, 40000, 0xf487118861f80b15},
      {"six terms, n = 2048 (rows of 64 words)", 2048, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-6.0f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 40000, 0xe1807edd6b676d94},
      {"six terms, n = 2049 (rows of 65 words)", 2049, false, 5.0, {0, 2, 3, 4, 5, 6},
       {-6.0f, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, {0, 0, 0, 0, 0.5f, 0.5f}, 40000, 0x71e4339239f39751},
  };
  expect_tnt_digests(cases);
}

TEST(SamplerDigests, GeneralSamplerReproducesRecordedOutputs) {
  const std::vector<ModelCase> cases = {
      {"five terms, n = 1000", 1000, false, 5.0,
       {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWESP, 0, 0.5), term(VELTO_TERM_GWDEGREE, 0, 0.5),
        term(VELTO_TERM_NODEFACTOR, 2), term(VELTO_TERM_NODEMATCH, -1)},
       {-5.3, 0.2, -0.2, 0.05, 0.3}, 50000, 0x5106ae2674686176},
      {"gwesp + gwdsp, dense n = 60", 60, false, 12.0,
       {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWESP, 0, 0.7), term(VELTO_TERM_GWDSP, 0, 0.25)},
       {-1.0, 0.4, -0.1}, 30000, 0xe6e5e54ade00d108},
      {"directed dgwesp/dgwdsp of every type, n = 1000", 1000, true, 5.0,
       {term(VELTO_TERM_EDGES), term(VELTO_TERM_MUTUAL), term(VELTO_TERM_GWESP, VELTO_SP_OTP, 0.5),
        term(VELTO_TERM_GWESP, VELTO_SP_ITP, 0.3), term(VELTO_TERM_GWESP, VELTO_SP_OSP, 0.4),
        term(VELTO_TERM_GWESP, VELTO_SP_ISP, 0.6), term(VELTO_TERM_GWDSP, VELTO_SP_OTP, 0.5),
        term(VELTO_TERM_GWDSP, VELTO_SP_ITP, 0.2), term(VELTO_TERM_GWDSP, VELTO_SP_OSP, 0.5),
        term(VELTO_TERM_GWDSP, VELTO_SP_ISP, 0.1)},
       {-5.5, 1.5, 0.2, 0.1, 0.1, 0.1, -0.02, -0.02, -0.02, -0.02}, 50000, 0x71093d50e66d9991},
      {"gwdsp + gwesp, n = 3000", 3000, false, 10.0,
       {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWDSP, 0, 0.5), term(VELTO_TERM_GWESP, 0, 0.3)},
       {-5.7, -0.05, 0.4}, 30000, 0xb3398673f9bedeeb},
      {"directed dgwdsp of three kinds, hashed n = 2100", 2100, true, 6.0,
       {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWDSP, VELTO_SP_ITP, 0.5), term(VELTO_TERM_GWDSP, VELTO_SP_OSP, 0.3),
        term(VELTO_TERM_GWDSP, VELTO_SP_ISP, 0.7), term(VELTO_TERM_GWESP, VELTO_SP_ISP, 0.5)},
       {-5.5, -0.05, -0.05, -0.05, 0.3}, 30000, 0x12b790240eb7b86e},
      {"directed dgwesp OTP + ttriple, dense n = 50", 50, true, 8.0,
       {term(VELTO_TERM_EDGES), term(VELTO_TERM_GWESP, VELTO_SP_OTP, 0.8),
        term(VELTO_TERM_GWDSP, VELTO_SP_OSP, 0.4), term(VELTO_TERM_TTRIPLE)},
       {-1.5, 0.3, -0.05, 0.05}, 30000, 0xb1181627b6bcc14c},
  };
  for (const ModelCase& c : cases) {
    const uint64_t got = model_digest(c);
    EXPECT_EQ(got, c.digest) << c.name << ": 0x" << std::hex << got;
  }
}

// Edges-only and edges + mutual chains of both samplers: tiny, sparse, empty,
// complete and masked starts, with many samples at interval 1 so that every
// step's statistic is kept. The digests were recorded from the samplers
// before the edges-only chain was made branch-free; the tie list's order is
// observable through the ties that later tie moves pick.
enum class Start { kEmpty, kSparse, kComplete };

struct EdgesCase {
  const char* name;
  int n;
  bool directed;
  Start start;
  bool masked;
  bool mutual;  // edges + mutual, else edges only
  double edges_theta;
  int samples;
  int64_t burnin;
  uint64_t tnt_digest;
  uint64_t model_digest;
};

Net start_net(const EdgesCase& c) {
  if (c.start == Start::kSparse) return net_of_mean_degree(c.n, 5.0, c.directed, 3u + static_cast<unsigned>(c.n));
  Net m(size_t(c.n) * c.n, c.start == Start::kComplete ? 1 : 0);
  for (int i = 0; i < c.n; ++i) m[size_t(i) * c.n + i] = 0;
  return m;
}

// About two thirds of the dyads free, symmetric when undirected.
Net free_dyads(const EdgesCase& c) {
  Net m = net_of_mean_degree(c.n, (c.n - 1) * 2.0 / 3.0, c.directed, 5u + static_cast<unsigned>(c.n));
  if (c.n == 2) m[1] = m[2] = 1;  // keep a dyad free
  return m;
}

uint64_t edges_tnt_digest(const EdgesCase& c) {
  const Net adj = start_net(c);
  const Net mask = c.masked ? free_dyads(c) : Net();
  const std::vector<int32_t> codes = c.mutual ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0};
  const std::vector<float> theta = c.mutual ? std::vector<float>{static_cast<float>(c.edges_theta), 1.5f}
                                            : std::vector<float>{static_cast<float>(c.edges_theta)};
  const std::vector<float> params(codes.size(), 0.0f);
  velto_ergm_tnt_config config = tnt_config(c.n, c.directed, adj, mask, codes, theta, params);
  config.seed = 1215;
  return tnt_run_digest(c.name, config, static_cast<int32_t>(c.burnin), 1, c.samples);
}

uint64_t edges_model_digest(const EdgesCase& c) {
  const Net adj = start_net(c);
  const Net mask = c.masked ? free_dyads(c) : Net();
  std::vector<velto_model_term> terms = {term(VELTO_TERM_EDGES)};
  std::vector<double> theta = {c.edges_theta};
  if (c.mutual) {
    terms.push_back(term(VELTO_TERM_MUTUAL));
    theta.push_back(1.5);
  }
  velto_model model{};
  model.n_nodes = c.n;
  model.directed = c.directed;
  model.n_terms = static_cast<int32_t>(terms.size());
  model.terms = terms.data();
  const int chains = 2;
  velto_model_sampler config{};
  config.adjacency = adj.data();
  config.mask = c.masked ? mask.data() : nullptr;
  config.theta = theta.data();
  config.seed = 1215;
  config.n_chains = chains;
  config.n_samples = c.samples;
  config.interval = 1;
  config.burnin = c.burnin;
  SamplerOutputs outputs(chains, c.samples, terms.size(), c.n);
  const velto_model_output out = outputs.model();
  EXPECT_EQ(velto_model_sample(&model, &config, &out), VELTO_OK) << c.name;
  return outputs.digest();
}

TEST(SamplerDigests, EdgesAndMutualChainsReproduceRecordedOutputs) {
  using S = Start;
  const std::vector<EdgesCase> cases = {
      {"n = 2, empty", 2, false, S::kEmpty, false, false, 0.0, 3000, 0, 0x7b978df2d14ace53, 0x7b978df2d14ace53},
      {"n = 2, directed complete, mutual", 2, true, S::kComplete, false, true, -0.5, 3000, 0, 0xff16048e04387171, 0xff16048e04387171},
      {"n = 2, masked", 2, false, S::kComplete, true, false, 0.3, 2000, 5, 0xd475203efa383cf4, 0xd475203efa383cf4},
      {"n = 3, complete", 3, false, S::kComplete, false, false, -0.2, 4000, 0, 0x2ed3222da4cced55, 0x2ed3222da4cced55},
      {"n = 3, directed empty, mutual", 3, true, S::kEmpty, false, true, -1.0, 4000, 0, 0x6d9cbcf1e2a577a1, 0x6d9cbcf1e2a577a1},
      {"n = 3, directed masked", 3, true, S::kSparse, true, false, 1.0, 3000, 1, 0x2d90c8b20f999606, 0x2d90c8b20f999606},
      {"n = 100, sparse", 100, false, S::kSparse, false, false, -3.0, 20000, 1000, 0x5e71743fa7c410b9, 0x5e71743fa7c410b9},
      {"n = 100, complete, falling", 100, false, S::kComplete, false, false, -3.0, 5000, 30000, 0x5ddb474b4bffcbaa, 0x5ddb474b4bffcbaa},
      {"n = 100, directed masked, mutual", 100, true, S::kSparse, true, true, -3.0, 10000, 5000, 0x5ad1bb06ae676692, 0x5ad1bb06ae676692},
      {"n = 100, empty, filling", 100, true, S::kEmpty, false, false, 0.5, 5000, 40000, 0xc49c538189089fc6, 0xc49c538189089fc6},
      {"n = 1000, sparse", 1000, false, S::kSparse, false, false, -5.3, 5000, 200000, 0xf0044f1d4e9a1028, 0xf0044f1d4e9a1028},
      {"n = 1000, empty, filling", 1000, false, S::kEmpty, false, false, -5.3, 2000, 100000, 0x4fb660766360f333, 0x4fb660766360f333},
      {"n = 1000, masked", 1000, false, S::kSparse, true, false, -4.9, 2000, 100000, 0xe4c650bb9e7c5b93, 0xe4c650bb9e7c5b93},
      {"n = 1000, directed, mutual", 1000, true, S::kSparse, false, true, -5.3, 3000, 150000, 0xbbcfa9f40216c768, 0xbbcfa9f40216c768},
      {"n = 5000, sparse", 5000, false, S::kSparse, false, false, -6.9, 2000, 200000, 0xf73d9856f71d2c26, 0xf73d9856f71d2c26},
      {"n = 5000, directed masked, mutual", 5000, true, S::kSparse, true, true, -6.5, 1000, 100000, 0x48b1595242847473, 0x48b1595242847473},
  };
  for (const EdgesCase& c : cases) {
    const uint64_t tnt = edges_tnt_digest(c);
    EXPECT_EQ(tnt, c.tnt_digest) << c.name << ": TNT 0x" << std::hex << tnt;
    const uint64_t model = edges_model_digest(c);
    EXPECT_EQ(model, c.model_digest) << c.name << ": general 0x" << std::hex << model;
  }
}

// General-path runs of the kinds the tables above leave out: models of more
// than two terms on masked, empty and complete starts (the complete one falls
// through many windows of tie counts), sample points off every block of
// steps, blocks of chains started past chain 0, and a poll hook that never
// stops. Each must give its recorded digest on one thread and on two. The
// digests were recorded before the general path shared the fixed-term
// sampler's step loop.
struct ModelVariant {
  const char* name;
  int n;
  bool directed;
  Start start;
  bool masked;
  std::vector<velto_model_term> terms;
  std::vector<double> theta;
  int64_t burnin, interval;
  int samples;
  int32_t first_chain;
  bool polled;
  uint64_t digest;
};

uint64_t variant_digest(const ModelVariant& v, int threads) {
  const EdgesCase shape{v.name, v.n, v.directed, v.start, v.masked, false, 0.0, 0, 0, 0, 0};
  const Net adj = start_net(shape);
  const Net mask = v.masked ? free_dyads(shape) : Net();
  const std::vector<double> attrs = cyclic_attribute(v.n, 3);
  const velto_model model = model_of(v.n, v.directed, v.terms, attrs);
  const int chains = 2;
  velto_model_sampler config{};
  config.adjacency = adj.data();
  config.mask = v.masked ? mask.data() : nullptr;
  config.theta = v.theta.data();
  config.seed = 612;
  config.n_chains = chains;
  config.n_samples = v.samples;
  config.burnin = v.burnin;
  config.interval = v.interval;
  SamplerOutputs outputs(chains, v.samples, v.terms.size(), v.n);
  const velto_model_output out = outputs.model();
  PollRecord never_stops;
  const int before = velto::max_threads();
  velto::set_max_threads(threads);
  EXPECT_EQ(velto_model_sample_block(&model, &config, &out, v.first_chain,
                                     v.polled ? &never_stops.hook : nullptr),
            VELTO_OK)
      << v.name;
  velto::set_max_threads(before);
  return outputs.digest();
}

TEST(SamplerDigests, GeneralSamplerVariantsReproduceRecordedOutputs) {
  using S = Start;
  const auto five_terms = std::vector<velto_model_term>{
      term(VELTO_TERM_EDGES), term(VELTO_TERM_GWESP, 0, 0.5), term(VELTO_TERM_GWDEGREE, 0, 0.5),
      term(VELTO_TERM_NODEFACTOR, 2), term(VELTO_TERM_NODEMATCH, -1)};
  const auto directed_terms = std::vector<velto_model_term>{
      term(VELTO_TERM_EDGES), term(VELTO_TERM_MUTUAL), term(VELTO_TERM_GWESP, VELTO_SP_OTP, 0.5),
      term(VELTO_TERM_GWDSP, VELTO_SP_OSP, 0.4)};
  const std::vector<ModelVariant> cases = {
      {"five terms, masked n = 1000", 1000, false, S::kSparse, true, five_terms,
       {-4.9, 0.2, -0.2, 0.05, 0.3}, 4095, 4097, 7, 0, false, 0x5cc25ca1b22d7001},
      {"five terms, empty n = 300, block from chain 5, polled", 300, false, S::kEmpty, false, five_terms,
       {-3.0, 0.2, -0.2, 0.05, 0.3}, 20000, 3001, 9, 5, true, 0xb99716a3a9aa8727},
      {"five terms, complete n = 60, falling", 60, false, S::kComplete, false, five_terms,
       {-2.5, 0.1, -0.2, 0.05, 0.3}, 1, 257, 40, 0, false, 0x0887eacd5dd7c50d},
      {"directed masked, mutual + partners, n = 400, polled", 400, true, S::kSparse, true, directed_terms,
       {-4.5, 1.5, 0.2, -0.05}, 255, 4096, 8, 2, true, 0x675dbff77d9f759c},
      {"directed complete n = 30, falling", 30, true, S::kComplete, false, directed_terms,
       {-2.0, 0.5, 0.1, -0.02}, 0, 129, 60, 0, false, 0x9dd4b3aed7dd9756},
  };
  for (const ModelVariant& v : cases)
    for (int threads : {1, 2}) {
      const uint64_t got = variant_digest(v, threads);
      EXPECT_EQ(got, v.digest) << v.name << ", threads " << threads << ": 0x" << std::hex << got;
    }
}

}  // namespace
