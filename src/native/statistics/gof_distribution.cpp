// Goodness-of-fit distributions of a stack of networks: cumulative in- and
// out-degree counts and cumulative geodesic distance counts at thresholds.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "statistics/bit_matrix.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// ---- Degrees ----------------------------------------------------------------

// at_most[d] = number of nodes of degree at most d, d = 0 .. n (a self-tie
// counts, so n is the largest degree).
void cumulative_degrees(const uint8_t* net, int n, bool in_degree, std::vector<int>& degree,
                        std::vector<int64_t>& at_most) {
  std::fill(degree.begin(), degree.end(), 0);
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = net + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j)
      if (row[j]) ++degree[in_degree ? j : i];
  }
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

// Breadth-first search from every source over bit rows: the next frontier is
// the union of the rows of the current frontier minus the nodes already
// reached. within[k] becomes the number of ordered pairs (a, b), a != b, at
// distance at most k, for k = 0 .. depth.
class GeodesicCounter {
 public:
  GeodesicCounter(int n, int depth)
      : n_(n), depth_(depth), rows_(n), words_(rows_.words()), visited_(words_),
        frontier_(words_), next_(words_), within_(static_cast<size_t>(depth) + 1) {}

  const std::vector<int64_t>& count(const uint8_t* net) {
    rows_.load_rows(net);
    std::fill(within_.begin(), within_.end(), 0);
    for (int source = 0; source < n_; ++source) search_from(source);
    for (int k = 1; k <= depth_; ++k) within_[k] += within_[k - 1];
    return within_;
  }

 private:
  // Adds to within_[k] the number of nodes first reached at distance k.
  void search_from(int source) {
    std::fill(visited_.begin(), visited_.end(), 0);
    std::fill(frontier_.begin(), frontier_.end(), 0);
    BitMatrix::set(visited_.data(), source);
    BitMatrix::set(frontier_.data(), source);
    for (int k = 1; k <= depth_; ++k) {
      std::fill(next_.begin(), next_.end(), 0);
      for (size_t w = 0; w < words_; ++w) {
        for (uint64_t bits = frontier_[w]; bits; bits &= bits - 1) {
          const int node = static_cast<int>(w * 64 + __builtin_ctzll(bits));
          const uint64_t* row = rows_.row(node);
          for (size_t v = 0; v < words_; ++v) next_[v] |= row[v];
        }
      }
      int64_t reached = 0;
      for (size_t w = 0; w < words_; ++w) {
        next_[w] &= ~visited_[w];
        visited_[w] |= next_[w];
        reached += bit_count(next_[w]);
      }
      if (reached == 0) return;
      within_[k] += reached;
      std::swap(frontier_, next_);
    }
  }

  int n_;
  int depth_;
  BitMatrix rows_;
  size_t words_;
  std::vector<uint64_t> visited_, frontier_, next_;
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
