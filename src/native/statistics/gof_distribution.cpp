// Goodness-of-fit distributions of a stack of networks: cumulative in- and
// out-degree counts and cumulative geodesic distance counts at thresholds.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/tie_lists.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// ---- Degrees ----------------------------------------------------------------

// at_most[d] = number of nodes of degree at most d, d = 0 .. n (a self-tie
// counts, so n is the largest degree).
void cumulative_degrees(const uint8_t* net, int n, bool in_degree, std::vector<int>& degree,
                        std::vector<int64_t>& at_most) {
  std::fill(degree.begin(), degree.end(), 0);
  for (int i = 0; i < n; ++i)
    for_each_tie(net + static_cast<size_t>(i) * n, n, [&](int j) { ++degree[in_degree ? j : i]; });
  std::fill(at_most.begin(), at_most.end(), 0);
  for (int d : degree) ++at_most[d];
  for (int d = 1; d <= n; ++d) at_most[d] += at_most[d - 1];
}

void degree_distribution(const uint8_t* nets, int n, int n_nets, bool in_degree,
                         const int32_t* thresholds, int n_thresholds, double* out) {
  std::vector<int> degree(static_cast<size_t>(n));
  std::vector<int64_t> at_most(static_cast<size_t>(n) + 1);
  const size_t net_bytes = static_cast<size_t>(n) * n;
  for (int g = 0; g < n_nets; ++g) {
    cumulative_degrees(nets + g * net_bytes, n, in_degree, degree, at_most);
    double* block = out + static_cast<size_t>(g) * n_thresholds;
    for (int t = 0; t < n_thresholds; ++t) {
      const int32_t limit = thresholds[t];
      block[t] = limit < 0 ? 0.0 : static_cast<double>(at_most[std::min(limit, n)]);
    }
  }
}

// ---- Geodesic distances -------------------------------------------------------

// Breadth-first search from 64 sources at once: bit s of a node's word
// stands for source s of the current batch, so one pass over the in-ties
// advances all 64 searches by one step. within[k] becomes the number of
// ordered pairs (a, b), a != b, at distance at most k, for k = 0 .. depth.
class GeodesicCounter {
 public:
  GeodesicCounter(int n, int depth)
      : n_(n), depth_(depth), seen_(static_cast<size_t>(n)), frontier_(static_cast<size_t>(n)),
        next_(static_cast<size_t>(n)), within_(static_cast<size_t>(depth) + 1) {}

  const std::vector<int64_t>& count(const uint8_t* net) {
    ties_.load(net, n_);
    std::fill(within_.begin(), within_.end(), 0);
    for (int first = 0; first < n_; first += 64) search_batch(first, std::min(64, n_ - first));
    for (int k = 1; k <= depth_; ++k) within_[k] += within_[k - 1];
    return within_;
  }

 private:
  // Adds to within_[k] the pairs (source, b) first reached at distance k.
  void search_batch(int first, int sources) {
    std::fill(seen_.begin(), seen_.end(), 0);
    for (int s = 0; s < sources; ++s) seen_[first + s] = uint64_t{1} << s;
    frontier_ = seen_;
    const uint64_t all = sources == 64 ? ~uint64_t{0} : (uint64_t{1} << sources) - 1;
    for (int k = 1; k <= depth_; ++k) {
      int64_t reached = 0;
      for (int v = 0; v < n_; ++v) {
        next_[v] = 0;
        if (seen_[v] == all) continue;  // reached from every source already
        uint64_t bits = 0;
        for (int u : ties_.in(v)) bits |= frontier_[u];
        bits &= ~seen_[v];
        seen_[v] |= bits;
        next_[v] = bits;
        reached += bit_count(bits);
      }
      if (reached == 0) return;
      within_[k] += reached;
      std::swap(frontier_, next_);
    }
  }

  int n_;
  int depth_;
  TieLists ties_;
  std::vector<uint64_t> seen_, frontier_, next_;
  std::vector<int64_t> within_;
};

// A negative threshold counts no pair; no geodesic exceeds n - 1, so the
// search stops there whatever the largest threshold.
void geodesic_distribution(const uint8_t* nets, int n, int n_nets, const int32_t* thresholds,
                           int n_thresholds, double* out) {
  const int32_t largest = std::max(0, *std::max_element(thresholds, thresholds + n_thresholds));
  const int depth = std::min(largest, n - 1);
  GeodesicCounter counter(n, depth);
  const size_t net_bytes = static_cast<size_t>(n) * n;
  const double pairs = static_cast<double>(n) * (n - 1);
  for (int g = 0; g < n_nets; ++g) {
    const std::vector<int64_t>& within = counter.count(nets + g * net_bytes);
    double* block = out + static_cast<size_t>(g) * (static_cast<size_t>(n_thresholds) + 1);
    for (int t = 0; t < n_thresholds; ++t) {
      const int32_t limit = thresholds[t];
      block[t] = limit < 0 ? 0.0 : static_cast<double>(within[std::min(limit, depth)]);
    }
    block[n_thresholds] = pairs - static_cast<double>(within[depth]);
  }
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_gof_distribution(const uint8_t* nets, int n, int n_nets, int kind,
                                               const int32_t* thresholds, int n_thresholds,
                                               double* out) {
  if (!nets || !thresholds || !out || n < 1 || n_nets < 1 || n_thresholds < 1)
    return VELTO_ERR_ARG;
  switch (static_cast<unsigned>(kind)) {
    case gof_indegree:
    case gof_outdegree:
      velto::degree_distribution(nets, n, n_nets, kind == gof_indegree, thresholds, n_thresholds,
                                 out);
      return VELTO_OK;
    case gof_geodesic:
      velto::geodesic_distribution(nets, n, n_nets, thresholds, n_thresholds, out);
      return VELTO_OK;
    default:
      return VELTO_ERR_UNSUPPORTED;
  }
}
