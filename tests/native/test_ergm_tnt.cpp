// The TNT sampler against a literal reference implementation, closed-form
// distributions, recomputed statistics and its edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "sampler_fixtures.hpp"
#include "core/philox.hpp"
#include "core/threads.hpp"
#include "ergm/acceptance.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/tie_index.hpp"
#include "ergm/tie_list.hpp"
#include "ergm/tnt_stream.hpp"
#include "velto_native.h"

namespace {

// A sampler problem with its own storage; config() points into it.
struct Problem {
  int n = 0;
  bool directed = false;
  // Row-major n by n bytes, like ref and mask below. For undirected problems the sampler takes its
  // ties and its mask from the lower triangle, j < i.
  Net adj;
  std::vector<float> theta, params, cov;
  std::vector<int32_t> codes;
  // Left empty, the library computes the starting statistics itself, which it can do only for
  // codes that velto_ergm_stats supports.
  std::vector<double> init;
  Net ref, mask;
  int chains = 2, burnin = 0, interval = 1, samples = 1;
  uint64_t seed = 12345;

  // The returned struct borrows the vectors' storage, so the Problem must outlive it and its
  // vectors must not be resized or reassigned while it is in use.
  velto_ergm_tnt_config config() const {
    velto_ergm_tnt_config c{};
    c.version = VELTO_ABI_VERSION;
    c.n_nodes = n;
    // Number of 32-bit words that hold n bits, rounded up: 32 nodes need 1 word, 33 need 2.
    c.words_per_row = (n + 31) >> 5;
    c.n_terms = static_cast<int32_t>(codes.size());
    c.n_chains = chains;
    c.directed = directed ? 1 : 0;
    c.adjacency = adj.data();
    c.theta = theta.data();
    c.term_codes = codes.data();
    c.term_params = params.data();
    // An empty vector stands for an absent optional input and is passed as an explicit null,
    // because data() of an empty vector need not be null.
    c.node_cov = cov.empty() ? nullptr : cov.data();
    c.init_stats = init.empty() ? nullptr : init.data();
    c.seed = seed;
    c.burnin = burnin;
    c.interval = interval;
    c.n_samples = samples;
    c.ref_net = ref.empty() ? nullptr : ref.data();
    c.mask = mask.empty() ? nullptr : mask.data();
    return c;
  }
};

struct Result {
  // Laid out by chain, then sample, then term: term q of sample s in chain c is at (c * samples +
  // s) * k + q, with k terms.
  std::vector<double> stats;
  std::vector<int32_t> accepted, n_ties;
  Net nets;
  // Statistics are compared by their bits, so equal NaNs match and 0.0 differs from -0.0. Both
  // results must hold the same number of statistics, as the left one's length is used for both.
  bool operator==(const Result& o) const {
    return std::memcmp(stats.data(), o.stats.data(), stats.size() * sizeof(double)) == 0 &&
           accepted == o.accepted && n_ties == o.n_ties && nets == o.nets;
  }
};

// Runs the library's sampler. The buffers are prefilled with -7 and 7, values no count or 0/1
// matrix entry can take, so output the sampler fails to write shows up in a comparison.
Result run(const Problem& p, velto_status* status = nullptr) {
  const size_t k = p.codes.size(), c = static_cast<size_t>(p.chains);
  Result r{std::vector<double>(c * p.samples * k, -7.0), std::vector<int32_t>(c, -7),
           std::vector<int32_t>(c, -7), Net(c * p.n * p.n, 7)};
  velto_ergm_tnt_output out{VELTO_ABI_VERSION, r.stats.data(), r.accepted.data(), r.n_ties.data(),
                            r.nets.data()};
  const velto_ergm_tnt_config config = p.config();
  const velto_status s = velto_ergm_tnt_sample_cpu(&config, &out);
  if (status) *status = s;
  else EXPECT_EQ(s, VELTO_OK);
  return r;
}

// Recomputes the statistics of a network from scratch and expects success, so it suits only
// problems whose codes and directedness velto_ergm_stats supports; others must supply init.
std::vector<double> term_stats(const Problem& p, const uint8_t* adj) {
  std::vector<double> out(p.codes.size());
  EXPECT_EQ(velto_ergm_stats(adj, p.n, static_cast<int>(p.codes.size()), p.directed,
                             p.codes.data(), p.params.data(), p.cov.empty() ? nullptr : p.cov.data(),
                             out.data()),
            VELTO_OK);
  return out;
}

// ---------------------------------------------------------------------------
// A literal, unoptimised rendering of the sampler: byte matrix, bisection
// decoding, a linear scan for removals, byte loops for shared partners and a
// logarithm per step. The engine must reproduce it bit for bit.
struct Reference {
  // Held by reference: the Problem must outlive this object and stay unchanged between
  // construction and run().
  const Problem& p;
  int n;
  std::vector<double> init;
  // Proposable dyads of a masked problem as (i << 16) | j, in row order. A random draw selects by
  // position, so this order is part of the result.
  std::vector<uint32_t> free_list;
  double dyads_d = 0, proposable = 0;
  int64_t dyads = 0;

  explicit Reference(const Problem& problem) : p(problem), n(problem.n) {
    init = p.init.empty() ? term_stats(p, p.adj.data()) : p.init;
    dyads = p.directed ? int64_t(n) * (n - 1) : int64_t(n) * (n - 1) / 2;
    // The same count as dyads, kept as a double because the draws are scaled and the proposal
    // ratio is computed in floating point.
    dyads_d = double(n - 1) * double(n) * (p.directed ? 1.0 : 0.5);
    // An undirected dyad is visited once, with j < i; a directed one is visited in both
    // directions, skipping the diagonal.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < (p.directed ? n : i); ++j)
        if (j != i && !p.mask.empty() && p.mask[i * n + j]) free_list.push_back((i << 16) | j);
    proposable = p.mask.empty() ? dyads_d : double(free_list.size());
  }

  // Counts the nodes present in both row a and row b. With a directed or asymmetric matrix these
  // are common targets of outgoing ties, not two-step paths from a to b.
  static int sp(const Net& y, int n, int a, int b) {
    int s = 0;
    for (int m = 0; m < n; ++m) s += (y[a * n + m] && y[b * n + m]) ? 1 : 0;
    return s;
  }

  // Change of one statistic when dyad (i, j) is toggled, with r = 1 for adding and r = -1 for
  // removing. y must still be the network before the toggle.
  double delta(int code, double alpha, const Net& y, int i, int j, int r) const {
    const float xi = p.cov.empty() ? 0.0f : p.cov[i], xj = p.cov.empty() ? 0.0f : p.cov[j];
    const double w = std::exp(alpha), rho = 1.0 - std::exp(-alpha);
    // Weight of a pair with s shared partners. For alpha = 0, g(0) = 0 and g(1) = 1.
    auto g = [&](int s) { return w * (1.0 - std::pow(rho, double(s))); };
    switch (code) {
      case 0: return r;
      // A mutual pair appears or vanishes with this tie only where the opposite tie stands.
      case 1: return y[j * n + i] ? r : 0;
      // The sum is rounded to float before it is widened; adding in double could change the last
      // bits and break the exact comparison.
      case 2: return r * double(float(xi + xj));
      case 3: return std::fabs(xi - xj) < 1e-9f ? r : 0;
      case 4: return r * double(std::fabs(xi - xj));
      case 5: {
        // The toggled tie brings its own weight for c common neighbours, and for each such h the
        // ties i-h and h-j gain or lose one shared partner. Closing the path 0-1-2 at alpha = 0
        // gives 1 for the new tie and 1 for each old one, 3 in all.
        int c = 0;
        double sum = 0;
        for (int h = 0; h < n; ++h) {
          if (!(y[i * n + h] && y[j * n + h])) continue;
          ++c;
          const int a = sp(y, n, i, h), b = sp(y, n, h, j);
          sum += (g(a + r) - g(a)) + (g(b + r) - g(b));
        }
        return r * w * (1.0 - std::pow(rho, double(c))) + sum;
      }
      case 6: {
        // Toggling i-j makes j a shared partner of i and each other neighbour h of j, and likewise
        // i for j and the neighbours of i. The pair i, j itself keeps its count. Extending the tie
        // 0-1 by 1-2 at alpha = 0 adds 1, for the pair 0, 2.
        double s1 = 0, s2 = 0;
        for (int h = 0; h < n; ++h)
          if (h != i && y[j * n + h]) s1 += g(sp(y, n, h, i) + r) - g(sp(y, n, h, i));
        for (int h = 0; h < n; ++h)
          if (h != j && y[i * n + h]) s2 += g(sp(y, n, h, j) + r) - g(sp(y, n, h, j));
        return s1 + s2;
      }
      case 7: return !p.ref.empty() && p.ref[i * n + j] ? r : 0;
      case 8: return !p.ref.empty() && p.ref[j * n + i] ? r : 0;
      // A code without a change statistic adds nothing, so its starting value is kept and its
      // theta has no influence.
      default: return 0;
    }
  }

  Result run() const {
    const size_t k = p.codes.size();
    Result res{std::vector<double>(p.chains * p.samples * k), std::vector<int32_t>(p.chains),
               std::vector<int32_t>(p.chains), Net(size_t(p.chains) * n * n)};
    // Number of proposals up to the last sample. With burnin 40, interval 7 and 30 samples it is
    // 40 + 7 * 29 = 243.
    const uint64_t total = uint64_t(p.burnin) + uint64_t(p.interval) * (p.samples - 1);
    for (int c = 0; c < p.chains; ++c) {
      Net y = p.adj;
      std::vector<uint32_t> ties;
      // The starting list is in row order and holds only ties inside the mask. Tie moves pick by
      // position, so another order would give another chain.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < (p.directed ? n : i); ++j)
          if (j != i && y[i * n + j] && (p.mask.empty() || p.mask[i * n + j]))
            ties.push_back((i << 16) | j);
      std::vector<double> cur = init;
      int recorded = 0, accepted = 0;
      for (uint64_t t = 0;; ++t) {
        // Recording comes before the proposal of step t, so a burn-in of 0 reports the starting
        // state itself. With burnin 40 and interval 7 the samples fall at t = 40, 47, 54 and so
        // on.
        if (t >= uint64_t(p.burnin) && recorded < p.samples && (t - p.burnin) % p.interval == 0) {
          for (size_t q = 0; q < k; ++q) res.stats[(c * p.samples + recorded) * k + q] = cur[q];
          ++recorded;
        }
        if (t == total) break;
        // The counter is the step's low word, the chain and the step's high word. Each step's
        // draws thus depend on seed, chain and step alone, not on what other chains or earlier
        // steps did.
        const auto b = velto::philox4x32_10(
            {uint32_t(t), uint32_t(c), uint32_t(t >> 32), 0}, velto::philox_key(p.seed));
        // Word 0 chooses the kind of move, word 1 the dyad and word 3 the acceptance; word 2 is
        // left out.
        const double u0 = velto::uniform_open01(b[0]), u1 = velto::uniform_open01(b[1]),
                     u3 = velto::uniform_open01(b[3]);
        const int64_t e = int64_t(ties.size());
        int i, j, r;
        // Half of the steps propose removing a listed tie. With an empty list each step falls
        // through to the draw over all proposable dyads.
        if (u0 < 0.5 && e > 0) {
          int32_t kk = int32_t(u1 * double(e));
          // Keeps the index in range should the product round up to e.
          if (kk >= e) kk = int32_t(e - 1);
          i = ties[kk] >> 16;
          j = ties[kk] & 0xFFFF;
          r = -1;
        } else {
          if (!p.mask.empty()) {
            int64_t kk = int64_t(u1 * proposable);
            if (kk >= int64_t(proposable)) kk = int64_t(proposable) - 1;
            i = free_list[kk] >> 16;
            j = free_list[kk] & 0xFFFF;
          } else {
            int64_t kk = int64_t(u1 * dyads_d);
            if (kk >= dyads) kk = dyads - 1;
            if (p.directed) {
              // Each row numbers its n - 1 targets with the diagonal left out, so columns from i
              // on shift by one. For n = 4, k = 4 gives row 1, remainder 1 and therefore j = 2.
              i = int(kk / (n - 1));
              const int rr = int(kk % (n - 1));
              j = rr >= i ? rr + 1 : rr;
            } else {
              // Finds the largest i with i * (i - 1) / 2 <= k; the rest is j. For k = 4, i = 3
              // starts at 3 and i = 4 would start at 6, so the dyad is (3, 1). The midpoint rounds
              // up so that lo = mid makes progress.
              int64_t lo = 1, hi = n - 1;
              while (lo < hi) {
                const int64_t mid = (lo + hi + 1) / 2;
                if (kk < mid * (mid - 1) / 2) hi = mid - 1;
                else lo = mid;
              }
              i = int(lo);
              j = int(kk - lo * (lo - 1) / 2);
            }
          }
          // A dyad draw can land on an existing tie too, and then proposes its removal.
          r = y[i * n + j] ? -1 : 1;
        }
        // Log of the reverse over the forward proposal probability. Adding with e > 0 ties has
        // forward 0.5 / d and reverse 0.5 / (e + 1) + 0.5 / d, hence d / (e + 1) + 1. The empty
        // network needs its own forms, since a dyad is drawn there with probability 1 / d: for d =
        // 10, adding the first tie gives log 5.5 and removing it log(1 / 5.5).
        const double d = proposable, ed = double(e);
        double lq;
        if (r < 0) lq = e == 1 ? std::log(1.0 / (0.5 * d + 0.5)) : std::log(ed / (d + ed));
        else lq = e == 0 ? std::log(0.5 * d + 0.5) : std::log(d / (ed + 1) + 1);
        // All changes are computed before y is touched and kept, because the accepted step needs
        // them again after the toggle.
        std::vector<double> dl(k);
        double sigma = 0;
        for (size_t q = 0; q < k; ++q) {
          dl[q] = delta(p.codes[q], double(p.params[q]), y, i, j, r);
          sigma += double(p.theta[q]) * dl[q];
        }
        // The comparison is strict, and a NaN on the left makes it false, so such a proposal is
        // rejected.
        if (sigma + lq > std::log(u3)) {
          // Flipping both entries, rather than setting them, leaves an asymmetric undirected pair
          // asymmetric.
          y[i * n + j] ^= 1;
          if (!p.directed) y[j * n + i] ^= 1;
          if (r < 0) {
            // Removal moves the last entry into the gap. Erasing in place would keep the same set
            // of ties but change which one a later position selects.
            for (size_t s = 0; s < ties.size(); ++s)
              if (ties[s] == uint32_t((i << 16) | j) || (!p.directed && ties[s] == uint32_t((j << 16) | i))) {
                ties[s] = ties.back();
                break;
              }
            ties.pop_back();
          } else {
            ties.push_back((i << 16) | j);
          }
          for (size_t q = 0; q < k; ++q) cur[q] += dl[q];
          ++accepted;
        }
      }
      res.accepted[c] = accepted;
      // Counts the listed ties, so ties outside the mask are not included.
      res.n_ties[c] = int32_t(ties.size());
      std::copy(y.begin(), y.end(), res.nets.begin() + size_t(c) * n * n);
    }
    return res;
  }
};

// A small undirected problem with covariate and shared-partner terms, which callers then adjust.
// The covariate repeats every six nodes (0, 1.25, 2, 0.25, 1, 2.25), so from seven nodes on some
// pairs match and others differ.
Problem undirected_gw(int n, unsigned seed) {
  Problem p;
  p.n = n;
  p.adj = random_net(n, 0.15, false, seed);
  p.codes = {0, 2, 3, 4, 5, 6};
  p.theta = {-1.2f, 0.3f, 0.4f, -0.2f, 0.5f, -0.1f};
  p.params = {0, 0, 0, 0, 0.5f, 0.7f};
  for (int i = 0; i < n; ++i) p.cov.push_back(float(i % 3) + 0.25f * float(i % 2));
  p.chains = 3;
  p.burnin = 40;
  p.interval = 7;
  p.samples = 30;
  return p;
}

}  // namespace

// ---- Building blocks --------------------------------------------------------

TEST(ErgmTntStream, BatchedBlocksEqualTheScalarGenerator) {
  const velto::PhiloxKey key = velto::philox_key(0x123456789ABCDEF0ull);
  velto::TntStream stream(key, 7);
  // Compares the stream with a single generator call for the same step and chain 7; move, pick and
  // accept are words 0, 1 and 3 of the block.
  auto check = [&](uint64_t t) {
    const auto b = velto::philox4x32_10({uint32_t(t), 7u, uint32_t(t >> 32), 0u}, key);
    const velto::TntDraw d = stream.at(t);
    ASSERT_EQ(d.move, b[0]);
    ASSERT_EQ(d.pick, b[1]);
    ASSERT_EQ(d.accept, b[3]);
  };
  const uint64_t starts[] = {0, 5, 4294967290ull};  // the last crosses 2^32
  for (uint64_t start : starts)
    for (uint64_t t = start; t < start + 40; ++t) {
      check(t);
      check(t + 4);  // reading ahead keeps the current batch
      check(t);
    }
  std::mt19937_64 gen(3);
  // Steps below 2^56 in random order, so the stream has to jump forwards and backwards between
  // unrelated positions.
  for (int r = 0; r < 200; ++r) check(gen() >> 8);
}

// Every batch loop this processor has gives the scalar generator's words,
// including across t = 2^32 and at the end of the step range.
TEST(ErgmTntStream, EveryBatchLoopEqualsTheScalarGenerator) {
  const velto::PhiloxKey key = velto::philox_key(0xFEDCBA9876543210ull);
  const int lanes = velto::kTntBatch;
  // The third batch ends just before 2^32 and the fourth starts there, where the high counter word
  // changes. The last batch ends exactly at 2^64 - 1, so first + l never wraps.
  const uint64_t firsts[] = {0, 64, 4294967296ull - lanes, 4294967296ull, ~uint64_t{0} - (lanes - 1)};
  int loops = 0;
  for (auto loop : {velto::TntBatchLoop::kPortable, velto::TntBatchLoop::kAvx2,
                    velto::TntBatchLoop::kAvx512}) {
    bool available = true;
    for (uint64_t first : firsts) {
      std::vector<uint32_t> move(lanes), pick(lanes), accept(lanes);
      // Returns false when this processor lacks the loop, which is then skipped.
      available = velto::tnt_batch_by(loop, key, 11, first, move.data(), pick.data(), accept.data());
      if (!available) break;
      for (int l = 0; l < lanes; ++l) {
        const uint64_t t = first + uint64_t(l);
        const auto b = velto::philox4x32_10({uint32_t(t), 11u, uint32_t(t >> 32), 0u}, key);
        ASSERT_EQ(move[l], b[0]) << int(loop) << " t=" << t;
        ASSERT_EQ(pick[l], b[1]) << int(loop) << " t=" << t;
        ASSERT_EQ(accept[l], b[3]) << int(loop) << " t=" << t;
      }
    }
    loops += available ? 1 : 0;
  }
  // Without this the test would pass even if no loop had run.
  EXPECT_GE(loops, 1);
}

// Random inserts, rewrites and erasures (the table grows from its smallest
// size to thousands of entries and empties again) keep every position; keys
// of one row collide in their high bits, the case linear probing must get
// right when it shifts entries back.
TEST(ErgmTntTieIndex, KeepsEveryPositionThroughGrowthAndErasure) {
  velto::TieIndex index;
  std::unordered_map<uint32_t, uint32_t> expected;
  std::vector<uint32_t> keys;
  std::mt19937 gen(5);
  auto check_all = [&] {
    ASSERT_EQ(index.size(), expected.size());
    for (const auto& [key, position] : expected)
      ASSERT_EQ(index.position_at(index.slot(key)), position) << key;
  };
  // The first phase inserts on about two steps in three and grows the table; the second inserts on
  // one in five and drains it.
  for (int phase = 0; phase < 2; ++phase) {
    for (int step = 0; step < 20000; ++step) {
      const bool grow = phase == 0 ? gen() % 3 != 0 : gen() % 5 == 0;
      if (grow || keys.empty()) {
        const uint32_t key = velto::dyad_key(int(gen() % 64) + 1000, int(gen() % 4000));
        // Insertions are made only for absent keys; changing the position of a present key goes
        // through position_at instead.
        if (expected.count(key)) continue;
        index.insert(key, uint32_t(step));
        expected[key] = uint32_t(step);
        keys.push_back(key);
      } else {
        const size_t at = gen() % keys.size();
        const uint32_t key = keys[at];
        if (gen() % 2) {
          // position_at gives a reference into the table, so assigning to it rewrites the stored
          // position without moving the entry.
          index.position_at(index.slot(key)) = uint32_t(step) + 7;
          expected[key] = uint32_t(step) + 7;
          continue;
        }
        index.erase_at(index.slot(key));
        expected.erase(key);
        // The test's own key list also drops an entry by overwriting it with the last one.
        keys[at] = keys.back();
        keys.pop_back();
      }
      if (step % 4000 == 0) check_all();
    }
    check_all();
  }
  index.reset();
  EXPECT_EQ(index.size(), 0u);
}

// The tie list against a plain vector with the same append and swap-with-
// last removals, through growth past the length at which it builds its
// index, shrinkage below the one at which it drops it, and growth again:
// removals by known position, by key (scan or index) and by a caller that
// updates the entries itself must all leave the same order.
TEST(ErgmTntTieList, KeepsAppendSwapWithLastOrderWithAndWithoutIndex) {
  const int n = 120;
  const velto::DyadSpace space(n, false, nullptr);  // 7140 dyads: index above 955 ties
  velto::TieList list(space);
  std::vector<uint32_t> expected;
  std::vector<char> listed(size_t(n) * n, 0);  // by i * n + j
  std::mt19937 gen(11);
  bool saw_index = false, dropped_index = false;
  auto check_all = [&] {
    ASSERT_EQ(list.size(), int64_t(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(list.at(int64_t(k)), expected[k]) << k;
  };
  // Growing to 2500, shrinking to 60 and growing to 1800 crosses the index threshold upwards,
  // downwards and upwards again.
  const int targets[] = {2500, 60, 1800};
  for (int target : targets) {
    // The step limit ends the loop if the target is not reached, and the assertion after the loop
    // then fails.
    for (int step = 0; step < 30000 && int(expected.size()) != target; ++step) {
      const bool grow = int(expected.size()) < target ? gen() % 4 != 0 : gen() % 4 == 0;
      if (grow || expected.empty()) {
        const int i = 1 + int(gen() % (n - 1)), j = int(gen() % uint32_t(i));
        const uint32_t key = velto::dyad_key(i, j);
        // A dyad may be in the list at most once, since removal by key assumes a single position.
        if (listed[size_t(i) * n + j]) continue;
        // A caller may write the entries directly only while no index exists; once there is one,
        // append and remove must be used so that the index follows the list.
        if (list.indexed() || gen() % 2) {
          list.append(key);
        } else {  // the caller's own append
          list.entries()[expected.size()] = key;
          list.set_size(int64_t(expected.size()) + 1);
        }
        expected.push_back(key);
        listed[size_t(i) * n + j] = 1;
      } else {
        const size_t at = gen() % expected.size();
        const uint32_t key = expected[at];
        const int how = int(gen() % 3);
        // Passing the position spares the search, while -1 makes the list find the key itself.
        if (how == 0) list.remove(key, int64_t(at));
        else if (how == 1 || list.indexed()) list.remove(key, -1);
        else {  // the caller's own removal, finding the position by a scan
          uint32_t* entries = list.entries();
          const int64_t found = velto::TieList::scan(entries, int64_t(expected.size()), key);
          ASSERT_EQ(found, int64_t(at));
          entries[found] = entries[expected.size() - 1];
          list.set_size(int64_t(expected.size()) - 1);
        }
        const velto::Dyad d = velto::key_dyad(key);
        listed[size_t(d.i) * n + d.j] = 0;
        // Same swap with the last entry as in the list, so that both orders can be compared
        // position by position.
        expected[at] = expected.back();
        expected.pop_back();
      }
      saw_index = saw_index || list.indexed();
      dropped_index = dropped_index || (saw_index && !list.indexed());
      if (step % 1000 == 0) check_all();
    }
    ASSERT_EQ(int(expected.size()), target);
    check_all();
  }
  EXPECT_TRUE(saw_index);
  EXPECT_TRUE(dropped_index);
  EXPECT_TRUE(list.indexed());
}

TEST(ErgmTntDyads, DecodingInvertsNumberingAndMatchesBisection) {
  // 65535 is the largest size the sampler accepts. Its directed dyad count exceeds a signed 32-bit
  // integer, which is why the numbers are 64-bit.
  for (int n : {2, 3, 7, 64, 1000, 65535}) {
    for (bool directed : {false, true}) {
      const velto::DyadSpace space(n, directed, nullptr);
      const int64_t count = space.dyad_count();
      std::mt19937_64 gen(n);
      std::vector<int64_t> ks;
      for (int64_t k = 0; k < std::min<int64_t>(count, 3000); ++k) ks.push_back(k);
      for (int r = 0; r < 3000; ++r) ks.push_back(int64_t(gen() % uint64_t(count)));
      ks.push_back(count - 1);
      for (int64_t k : ks) {
        const velto::Dyad d = space.decode(k);
        ASSERT_EQ(space.number(d.i, d.j), k);
        ASSERT_NE(d.i, d.j);
        // The bisection below inverts the triangular numbering, so it applies to undirected dyads
        // only; directed ones are covered by the round trip above.
        if (directed) continue;
        int64_t lo = 1, hi = n - 1;
        while (lo < hi) {
          const int64_t mid = (lo + hi + 1) / 2;
          if (k < mid * (mid - 1) / 2) hi = mid - 1;
          else lo = mid;
        }
        ASSERT_EQ(d.i, lo) << "n=" << n << " k=" << k;
      }
    }
  }
}

TEST(ErgmTntAcceptance, BucketBoundsDecideLikeTheLogarithm) {
  const velto::AcceptanceTest test;
  std::mt19937 gen(17);
  std::vector<uint32_t> words = {0u, 1u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu};
  // Adds the first and last word for each value of the top ten bits, where a bound taken over such
  // a range is most likely to be off.
  for (uint32_t b = 0; b < 1024; ++b) {
    words.push_back(b << 22);
    words.push_back((b << 22) | 0x3FFFFFu);
  }
  for (int r = 0; r < 20000; ++r) words.push_back(gen());
  const double inf = std::numeric_limits<double>::infinity();
  for (uint32_t w : words) {
    const double log_u = std::log(velto::uniform_open01(w));
    // The neighbouring doubles on either side of log_u catch an error of one rounding step;
    // equality itself must reject.
    const double near[] = {log_u, std::nextafter(log_u, inf), std::nextafter(log_u, -inf),
                           log_u + 1e-4, log_u - 1e-4, log_u * 0.999, log_u * 1.001};
    for (double l : near) ASSERT_EQ(test.accepts(l, w), l > log_u) << w << " " << l;
    // uniform_open01 stays below 1, so log u is negative and a log ratio of 0 is accepted for each
    // word.
    ASSERT_TRUE(test.accepts(0.0, w));
    ASSERT_TRUE(test.accepts(inf, w));
    ASSERT_FALSE(test.accepts(-inf, w));
    ASSERT_FALSE(test.accepts(std::nan(""), w));
  }
}

// The starting statistics: shared-partner sums by two-paths (sparse) or bit
// rows (dense) equal the literal pair loop bit for bit, asymmetric input and
// an overflowing e^alpha included.
TEST(ErgmTntStartStatistics, SharedPartnerSumsEqualTheLiteralLoopExactly) {
  struct Graph {
    int n;
    double density;
  };
  for (const Graph g : {Graph{200, 0.03}, Graph{60, 0.5}, Graph{1, 0.0}}) {
    Net adj = random_net(g.n, g.density, false, g.n);
    // The size check keeps entry (3, 9) inside the matrix.
    if (g.n > 10) adj[3 * g.n + 9] ^= 1;  // one asymmetric entry
    // A negative alpha makes r negative, so the powers alternate in sign. At 800, e^alpha is
    // infinite and r rounds to 1, which makes each pair's term infinity times 0, a NaN.
    for (float alpha : {0.0f, 0.5f, -0.3f, 800.0f}) {
      const std::vector<int32_t> codes = {5, 6};
      const std::vector<float> params = {alpha, alpha};
      double out[2];
      ASSERT_EQ(velto_ergm_stats(adj.data(), g.n, 2, 0, codes.data(), params.data(), nullptr, out), VELTO_OK);
      const double a = alpha, ea = std::exp(a), r = 1.0 - std::exp(-a);
      double edgewise = 0, dyadwise = 0;
      for (int u = 0; u + 1 < g.n; ++u)
        for (int v = u + 1; v < g.n; ++v) {
          int sp = 0;
          // Counts over the rows of u and v. With the asymmetric entry this can differ from
          // following a path through column v, so the two are not interchangeable here.
          for (int m = 0; m < g.n; ++m) sp += adj[u * g.n + m] & adj[v * g.n + m];
          const double term = ea * (1.0 - std::pow(r, double(sp)));
          dyadwise += term;
          if (adj[u * g.n + v]) edgewise += term;
        }
      // Compared as bytes because the NaN sums at alpha 800 would fail an ordinary equality test.
      // This also requires the pairs to be added in the same order.
      EXPECT_EQ(std::memcmp(&out[0], &edgewise, sizeof(double)), 0) << g.n << " " << alpha;
      EXPECT_EQ(std::memcmp(&out[1], &dyadwise, sizeof(double)), 0) << g.n << " " << alpha;
    }
  }
}

// ---- Exactness against the reference -------------------------------------------

TEST(ErgmTnt, UndirectedShapedModelMatchesTheReferenceExactly) {
  Problem dense = undirected_gw(40, 4);  // long neighbour lists take whole-row counts
  dense.adj = random_net(dense.n, 0.6, false, 5);
  // A positive edge weight keeps the network dense during the run; with the original negative one
  // it would thin out.
  dense.theta[0] = 0.8f;
  dense.samples = 8;
  Problem edgewise = undirected_gw(16, 6);  // without the dyadwise term's tables
  edgewise.codes = {0, 5};
  edgewise.theta = {-1.0f, 0.6f};
  edgewise.params = {0, 0.3f};
  for (const Problem& p : {undirected_gw(14, 3), dense, edgewise}) {
    const Result r = run(p);
    // Ensures that proposals were accepted, since two chains that never move would agree
    // trivially.
    EXPECT_GT(r.accepted[0], 0);
    EXPECT_EQ(r, Reference(p).run());
  }
}

TEST(ErgmTnt, DirectedModelWithReferenceNetworkMatchesTheReferenceExactly) {
  Problem p;
  p.n = 11;
  p.directed = true;
  p.adj = random_net(p.n, 0.2, true, 5);
  p.ref = random_net(p.n, 0.3, true, 6);
  // Code 9 contributes no change, so its large theta of 5 must not influence acceptance.
  p.codes = {0, 1, 7, 8, 2, 9};
  p.theta = {-1.0f, 1.3f, 0.8f, -0.4f, 0.2f, 5.0f};
  p.params.assign(6, 0.0f);
  p.cov.assign(p.n, 0.5f);
  p.init = {1, 2, 3, 4, 5, 6};  // code 9 has no statistic: supplied values are kept
  p.chains = 4;
  p.burnin = 25;
  p.interval = 3;
  p.samples = 50;
  const Result r = run(p);
  EXPECT_GT(r.accepted[0], 0);
  EXPECT_EQ(r, Reference(p).run());
}

TEST(ErgmTnt, MaskedAndAsymmetricInputsMatchTheReferenceExactly) {
  Problem p = undirected_gw(12, 9);
  p.adj[1 * p.n + 7] = 1;  // upper triangle only: the lower one rules
  p.mask = random_net(p.n, 0.5, true, 10);
  EXPECT_EQ(run(p), Reference(p).run());

  Problem d;  // directed, shared-partner terms with supplied statistics
  d.n = 9;
  d.directed = true;
  d.adj = random_net(d.n, 0.3, true, 11);
  d.mask = random_net(d.n, 0.6, true, 12);
  d.codes = {0, 5, 6};
  d.theta = {-0.5f, 0.4f, 0.3f};
  d.params = {0, 0.0f, 1.1f};  // alpha = 0 makes rho = 0 and g(-1) infinite
  // Directed shared-partner terms have no computed starting statistic, so these zeros are required
  // for the run to be accepted.
  d.init = {0, 0, 0};
  d.samples = 60;
  EXPECT_EQ(run(d), Reference(d).run());
}

// The edges-only model runs a loop of its own: undirected, directed and
// masked chains must still be the reference's, with zero and negative theta.
TEST(ErgmTnt, EdgesOnlyModelMatchesTheReferenceExactly) {
  for (const bool directed : {false, true})
    for (const float theta : {-1.2f, 0.0f, 0.7f}) {
      Problem p;
      p.n = 13;
      p.directed = directed;
      p.adj = random_net(p.n, 0.3, directed, 31);
      p.codes = {0};
      p.theta = {theta};
      p.params = {0.0f};
      p.chains = 2;
      p.burnin = 40;
      p.interval = 7;
      p.samples = 30;
      const Result r = run(p);
      EXPECT_GT(r.accepted[1], 0);
      EXPECT_EQ(r, Reference(p).run()) << "directed " << directed << " theta " << theta;
      // The same problem is run again with a mask, so proposals come from the list of free dyads.
      p.mask = random_net(p.n, 0.5, true, 32);
      EXPECT_EQ(run(p), Reference(p).run()) << "masked, directed " << directed;
    }
}

// From an empty network with theta = 0 the tie list grows to thousands (the
// tie index is resized on the way) while tie moves remove ties from
// everywhere in it; then a dense start shrinks.
TEST(ErgmTnt, GrowingAndShrinkingTieListsMatchTheReferenceExactly) {
  for (const bool directed : {false, true}) {
    Problem p;
    p.n = 500;
    p.directed = directed;
    p.adj.assign(size_t(p.n) * p.n, 0);
    p.codes = {0};
    p.theta = {0.0f};
    p.params = {0.0f};
    p.chains = 1;
    // The last sample comes after 10000 + 10 * 1000 = 20000 proposals. At theta = 0 the model's
    // density is one half, so from an empty start the list keeps growing during this run.
    p.burnin = 10000;
    p.interval = 1000;
    p.samples = 11;
    EXPECT_EQ(run(p), Reference(p).run()) << "growing, directed " << directed;
    p.adj = random_net(p.n, 0.05, directed, 41);
    // The model's density at theta = -4 is about 0.018, well below the starting 0.05, so removals
    // dominate.
    p.theta = {-4.0f};
    EXPECT_EQ(run(p), Reference(p).run()) << "shrinking, directed " << directed;
  }
}

// ---- Reproducibility -------------------------------------------------------------

TEST(ErgmTnt, OutputDoesNotDependOnThreadsOrRepetition) {
  Problem p = undirected_gw(30, 21);
  p.chains = 5;
  // The thread limit outlives this test, so the previous value is saved and restored before the
  // comparisons.
  const int before = velto::max_threads();
  velto::set_max_threads(1);
  const Result one = run(p);
  velto::set_max_threads(2);
  const Result two = run(p);
  const Result again = run(p);
  velto::set_max_threads(before);
  EXPECT_EQ(one, two);
  EXPECT_EQ(two, again);
  p.seed += uint64_t{1} << 32;  // the high half of the seed matters
  EXPECT_FALSE(run(p) == one);
}

// Outputs recorded from the sampler before its tie index, random batches and
// dyad decoding were rewritten for speed: large networks (n >= 2000, where
// the tie list grows and shrinks by thousands), directed and undirected,
// masked, edges-only and the six-term model. Any change of stream, list order
// or acceptance changes a digest.
uint64_t digest(const Result& r) {
  // Folds in one byte at a time, so both the values and their order count. Reordering the mix
  // calls, or changing the element types, would invalidate the recorded digests.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const void* data, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t e = 0; e < bytes; ++e) h = (h ^ b[e]) * 0x100000001b3ull;
  };
  mix(r.stats.data(), r.stats.size() * sizeof(double));
  mix(r.accepted.data(), r.accepted.size() * sizeof(int32_t));
  mix(r.n_ties.data(), r.n_ties.size() * sizeof(int32_t));
  mix(r.nets.data(), r.nets.size());
  return h;
}

TEST(ErgmTnt, LargeNetworksGiveTheRecordedOutputs) {
  struct Case {
    const char* name;
    int n;
    bool directed;
    double density;  // of the start
    std::vector<int32_t> codes;
    std::vector<float> theta;
    bool masked;
    int burnin, interval, samples;
    uint64_t expected;
  };
  // Close to the log-odds of a tie at mean degree 5 with 2100 nodes, so the first case starts near
  // its equilibrium.
  const float sparse = float(std::log(5.0 / 2099.0));
  const std::vector<Case> cases = {
      {"edges, mean degree 5", 2100, false, 5.0 / 2099, {0}, {sparse}, false, 100000, 1000, 50, 0x7d801efaea314917ull},
      {"edges, growing from empty", 2100, false, 0.0, {0}, {0.0f}, false, 60000, 500, 40, 0x7b21107a8d778819ull},
      {"edges, shrinking", 2000, true, 0.2, {0}, {-3.0f}, false, 150000, 1000, 20, 0x971a6c547c625a58ull},
      {"edges + mutual", 2000, true, 2.5 / 1999, {0, 1}, {sparse, 2.0f}, false, 100000, 1000, 50, 0xea6e5d5712e661fdull},
      {"six terms", 2000, false, 5.0 / 1999, {0, 2, 3, 4, 5, 6}, {sparse, 0.05f, 0.2f, -0.05f, 0.3f, -0.05f}, false, 20000, 500, 20, 0x1aa4a7f0ac22f629ull},
      {"edges, masked", 300, false, 0.05, {0}, {-1.0f}, true, 50000, 500, 20, 0xf2d073e7e478c98eull},
      {"edges, masked directed", 300, true, 0.05, {0}, {-1.0f}, true, 50000, 500, 20, 0x96e9f055efafb7cdull},
  };
  for (const Case& c : cases) {
    Problem p;
    p.n = c.n;
    p.directed = c.directed;
    // The digests depend on this generator and its seeds as much as on the sampler; a change to
    // either needs new recorded values.
    p.adj = random_net(c.n, c.density, c.directed, 77);
    p.codes = c.codes;
    p.theta = c.theta;
    p.params.assign(c.codes.size(), 0.0f);
    // The six-term case alone uses covariates and a decay; its codes 5 and 6 sit at positions 4
    // and 5.
    if (c.codes.size() == 6) {
      p.params[4] = p.params[5] = 0.5f;
      for (int i = 0; i < c.n; ++i) p.cov.push_back(float(i % 5));
    }
    if (c.masked) p.mask = random_net(c.n, 0.5, true, 78);
    p.burnin = c.burnin;
    p.interval = c.interval;
    p.samples = c.samples;
    p.seed = 1000 + c.n;
    EXPECT_EQ(digest(run(p)), c.expected) << c.name;
  }
}

// ---- Statistical checks --------------------------------------------------------

TEST(ErgmTntDistribution, EdgesOnlyMeanTieCountIsBinomial) {
  Problem p;
  p.n = 40;
  p.adj.assign(p.n * p.n, 0);
  p.codes = {0};
  p.theta = {-1.5f};
  p.params = {0};
  p.chains = 4;
  p.burnin = 20000;
  p.interval = 200;
  p.samples = 2000;
  const Result r = run(p);
  double mean = 0;
  for (double v : r.stats) mean += v;
  mean /= double(r.stats.size());
  const double dyads = 40.0 * 39 / 2;
  // Without other terms the dyads are independent, each tied with probability 1 / (1 + e^1.5), so
  // 780 dyads give a mean of about 142.3.
  const double expected = dyads / (1 + std::exp(-double(p.theta[0])));
  // The sd of one count is about 9.4; 8000 samples, 200 proposals apart.
  EXPECT_NEAR(mean, expected, 2.0);
}

TEST(ErgmTntDistribution, DirectedEdgesAndMutualFollowTheDyadDistribution) {
  Problem p;
  p.n = 30;
  p.directed = true;
  p.adj.assign(p.n * p.n, 0);
  p.codes = {0, 1};
  p.theta = {-1.0f, 1.5f};
  p.params = {0, 0};
  p.chains = 4;
  p.burnin = 30000;
  p.interval = 300;
  p.samples = 1200;
  const Result r = run(p);
  const double t1 = p.theta[0], t2 = p.theta[1];
  // Normalises the four states of a pair: no tie has weight 1, each single direction e^t1, and
  // both directions e^(2 t1 + t2). Here z is about 2.342, which gives about 112.6 mutual pairs and
  // 361.9 ties among the 435 pairs.
  const double z = 1 + 2 * std::exp(t1) + std::exp(2 * t1 + t2);
  const double p_asym = 2 * std::exp(t1) / z, p_mut = std::exp(2 * t1 + t2) / z;
  const double pairs = 30.0 * 29 / 2;
  double ties = 0, mutual = 0;
  // The statistics alternate between ties and mutual pairs, so one sample takes two entries.
  for (size_t s = 0; s < r.stats.size(); s += 2) {
    ties += r.stats[s];
    mutual += r.stats[s + 1];
  }
  const double samples = double(r.stats.size() / 2);
  EXPECT_NEAR(mutual / samples, pairs * p_mut, 2.0);
  // A mutual pair holds two ties and an asymmetric one holds one.
  EXPECT_NEAR(ties / samples, pairs * (p_asym + 2 * p_mut), 4.0);
}

TEST(ErgmTntDistribution, SampledStatisticsEqualThoseOfTheFinalNetworks) {
  Problem p = undirected_gw(40, 31);
  // With a single sample the chain ends right after recording it, so the sampled statistics and
  // the returned network describe the same state.
  p.samples = 1;
  p.burnin = 5000;
  const Result r = run(p);
  const size_t k = p.codes.size();
  for (int c = 0; c < p.chains; ++c) {
    const std::vector<double> recomputed = term_stats(p, r.nets.data() + size_t(c) * p.n * p.n);
    // The sampler adds up changes step by step, so rounding accumulates; the tolerance grows with
    // the size of the statistic.
    for (size_t q = 0; q < k; ++q)
      EXPECT_NEAR(r.stats[c * k + q], recomputed[q], 1e-7 * (1 + std::fabs(recomputed[q])));
  }
}

// ---- Validation ------------------------------------------------------------------

TEST(ErgmTntValidation, StatusesInCheckOrderAndNothingWritten) {
  const Problem base = undirected_gw(6, 1);
  struct Case {
    const char* what;
    void (*edit)(velto_ergm_tnt_config&);
    velto_status expected;
  };
  // Cases with two faults fix the order of checks: version 0 with a null adjacency, and a negative
  // burn-in with null codes, both expect the range status, so pointers are examined after the
  // ranges.
  const Case cases[] = {
      {"version 0", [](velto_ergm_tnt_config& c) { c.version = 0; c.adjacency = nullptr; }, 2},
      {"version 2", [](velto_ergm_tnt_config& c) { c.version = 2; }, 2},
      {"n 0", [](velto_ergm_tnt_config& c) { c.n_nodes = 0; c.theta = nullptr; }, 2},
      {"n 65536", [](velto_ergm_tnt_config& c) { c.n_nodes = 65536; }, 2},
      {"terms 0", [](velto_ergm_tnt_config& c) { c.n_terms = 0; }, 2},
      {"terms 9", [](velto_ergm_tnt_config& c) { c.n_terms = 9; }, 2},
      {"chains 0", [](velto_ergm_tnt_config& c) { c.n_chains = 0; }, 2},
      {"samples 0", [](velto_ergm_tnt_config& c) { c.n_samples = 0; }, 2},
      {"interval 0", [](velto_ergm_tnt_config& c) { c.interval = 0; }, 2},
      {"burnin -1", [](velto_ergm_tnt_config& c) { c.burnin = -1; c.term_codes = nullptr; }, 2},
      {"no adjacency", [](velto_ergm_tnt_config& c) { c.adjacency = nullptr; }, 1},
      {"no theta", [](velto_ergm_tnt_config& c) { c.theta = nullptr; }, 1},
      {"no codes", [](velto_ergm_tnt_config& c) { c.term_codes = nullptr; }, 1},
      {"no params", [](velto_ergm_tnt_config& c) { c.term_params = nullptr; }, 1},
      {"unknown code", [](velto_ergm_tnt_config& c) { static const int32_t k[6] = {0, 2, 3, 4, 5, 7}; c.term_codes = k; }, 5},
      {"gw directed", [](velto_ergm_tnt_config& c) { c.directed = 1; }, 5},
  };
  for (const Case& test : cases) {
    // Each case edits a fresh configuration, so one fault does not carry over into the next.
    velto_ergm_tnt_config config = base.config();
    test.edit(config);
    std::vector<double> stats(base.chains * base.samples * base.codes.size(), -7.0);
    std::vector<int32_t> accepted(base.chains, -7);
    // The last two outputs are null, which is allowed; the -7 fill of the others shows whether a
    // refused call wrote anything.
    velto_ergm_tnt_output out{1, stats.data(), accepted.data(), nullptr, nullptr};
    EXPECT_EQ(velto_ergm_tnt_sample_cpu(&config, &out), test.expected) << test.what;
    for (double v : stats) EXPECT_EQ(v, -7.0) << test.what;
    for (int32_t v : accepted) EXPECT_EQ(v, -7) << test.what;
  }
  const velto_ergm_tnt_config config = base.config();
  velto_ergm_tnt_output out{};
  EXPECT_EQ(velto_ergm_tnt_sample_cpu(nullptr, &out), VELTO_ERR_ARG);
  EXPECT_EQ(velto_ergm_tnt_sample_cpu(&config, nullptr), VELTO_ERR_ARG);
}

// ---- Edge cases ------------------------------------------------------------------

TEST(ErgmTntEdges, NoProposalReportsTheInitialState) {
  // With burnin 0 and one sample the number of proposals is 0 + 1 * 0 = 0, so the chain stops
  // right after recording its start.
  Problem p = undirected_gw(8, 4);
  p.burnin = 0;
  p.samples = 1;
  const Result r = run(p);
  const std::vector<double> init = term_stats(p, p.adj.data());
  for (int c = 0; c < p.chains; ++c) {
    for (size_t q = 0; q < init.size(); ++q) EXPECT_EQ(r.stats[c * init.size() + q], init[q]);
    EXPECT_EQ(r.accepted[c], 0);
    EXPECT_TRUE(std::equal(p.adj.begin(), p.adj.end(), r.nets.begin() + c * p.n * p.n));
  }
  p.samples = 3;  // with B = 0 the first sample is still the initial one
  p.interval = 50;
  const Result later = run(p);
  for (size_t q = 0; q < init.size(); ++q) EXPECT_EQ(later.stats[q], init[q]);
}

TEST(ErgmTntEdges, WithoutProposableDyadsEveryChainKeepsTheInput) {
  Problem masked = undirected_gw(7, 8);
  masked.mask.assign(masked.n * masked.n, 0);
  for (int i = 0; i < masked.n; ++i) masked.mask[i * masked.n + i] = 1;  // the diagonal is no dyad
  masked.adj[2 * masked.n + 2] = 1;  // a loop counts in the input tie count
  masked.samples = 4;
  // A single node has no dyad at all, so no mask is needed to leave nothing proposable.
  Problem single;
  single.n = 1;
  single.directed = true;
  single.adj = {0};
  single.codes = {0};
  single.theta = {1.0f};
  single.params = {0};
  single.samples = 4;
  for (const Problem* p : {&masked, &single}) {
    const Result r = run(*p);
    const std::vector<double> init = term_stats(*p, p->adj.data());
    int64_t sum = 0;
    for (uint8_t b : p->adj) sum += b;
    for (int c = 0; c < p->chains; ++c) {
      for (int s = 0; s < p->samples; ++s)
        for (size_t q = 0; q < init.size(); ++q)
          EXPECT_EQ(r.stats[(c * p->samples + s) * init.size() + q], init[q]);
      EXPECT_EQ(r.accepted[c], 0);
      // With nothing proposable the reported count is that of the input ties, even those the mask
      // excludes. Integer division absorbs the added loop: a sum of 2e + 1 still gives e ties.
      EXPECT_EQ(r.n_ties[c], p->directed ? sum : sum / 2);
      EXPECT_TRUE(std::equal(p->adj.begin(), p->adj.end(), r.nets.begin() + c * p->n * p->n));
    }
  }
}

TEST(ErgmTntEdges, DyadsOutsideTheMaskNeverChangeAndAreNotCounted) {
  Problem p = undirected_gw(20, 13);
  p.mask.assign(p.n * p.n, 0);
  // Leaves 10 + 11 + ... + 19 = 145 of the 190 dyads free and fixes those among the first ten
  // nodes.
  for (int i = 10; i < p.n; ++i)
    for (int j = 0; j < i; ++j) p.mask[i * p.n + j] = 1;  // rows 10.. of the lower triangle
  p.burnin = 3000;
  const Result r = run(p);
  for (int c = 0; c < p.chains; ++c) {
    const uint8_t* y = r.nets.data() + c * p.n * p.n;
    int free_ties = 0;
    for (int i = 0; i < p.n; ++i)
      for (int j = 0; j < i; ++j) {
        if (!p.mask[i * p.n + j]) {
          EXPECT_EQ(y[i * p.n + j], p.adj[i * p.n + j]);
        } else {
          // The reported count must equal the ties found at free dyads in the returned network.
          free_ties += y[i * p.n + j];
        }
        EXPECT_EQ(y[i * p.n + j], y[j * p.n + i]);
      }
    EXPECT_EQ(r.n_ties[c], free_ties);
    EXPECT_GT(r.accepted[c], 0);
  }
}

TEST(ErgmTntEdges, ReferenceTermsNeedSuppliedStatisticsAndStayWithoutAReference) {
  Problem p;
  p.n = 10;
  p.directed = true;
  p.adj = random_net(p.n, 0.3, true, 2);
  p.codes = {0, 7, 8};
  p.theta = {-0.5f, 1.0f, 1.0f};
  p.params = {0, 0, 0};
  p.samples = 20;
  p.interval = 10;
  velto_status status;
  // Without starting statistics the call has to compute them, which codes 7 and 8 do not allow.
  run(p, &status);
  EXPECT_EQ(status, VELTO_ERR_UNSUPPORTED);
  p.init = {30, 4, 5};  // trusted as given
  const Result r = run(p);
  // Each sample has three entries. Without a reference network the changes of codes 7 and 8 are 0,
  // so their supplied values 4 and 5 never move.
  for (size_t s = 0; s < r.stats.size(); s += 3) {
    EXPECT_EQ(r.stats[s + 1], 4.0);
    EXPECT_EQ(r.stats[s + 2], 5.0);
  }
  p.init[0] = 1000;  // an offset in the supplied statistics carries through
  // Acceptance uses changes and not totals, so the same chain results and each tie count is higher
  // by 1000 - 30 = 970.
  const Result shifted = run(p);
  for (size_t s = 0; s < r.stats.size(); s += 3) EXPECT_EQ(shifted.stats[s], r.stats[s] + 970);
}

TEST(ErgmTntEdges, ChainsRunWithoutOutputs) {
  const Problem p = undirected_gw(9, 6);
  const velto_ergm_tnt_config config = p.config();
  // Each of the four output pointers may be null; the version is still set, and the chains run to
  // completion.
  velto_ergm_tnt_output out{VELTO_ABI_VERSION, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(velto_ergm_tnt_sample_cpu(&config, &out), VELTO_OK);
}
