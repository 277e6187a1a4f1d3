// Geodesic distances of an edge-list network from chosen sources, by one
// breadth-first search per source over compressed neighbour lists: memory
// O(n + E), never O(n^2).
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/worker_region.hpp"
#include "velto_sparse.h"

namespace velto {
namespace {

// Out-neighbours (both ends for an undirected network) in compressed rows;
// false when a node is out of range. Self-ties are left out and repeated
// ties kept once.
bool neighbour_rows(const velto_edge_list& net, std::vector<int64_t>& start, std::vector<int32_t>& targets) {
  const int n = net.n_nodes;
  const bool both = net.directed == 0;
  // Each degree is counted one slot above its node, so the running sum below turns counts into row
  // offsets. With 3 nodes and directed ties 0->1, 0->2, 2->1, start goes from 0,2,0,1 to 0,2,2,3,
  // and node 1 gets an empty row.
  start.assign(static_cast<size_t>(n) + 1, 0);
  for (int64_t e = 0; e < net.n_edges; ++e) {
    const int32_t i = net.tails[e], j = net.heads[e];
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    if (i == j) continue;
    ++start[static_cast<size_t>(i) + 1];
    if (both) ++start[static_cast<size_t>(j) + 1];
  }
  for (int v = 0; v < n; ++v) start[static_cast<size_t>(v) + 1] += start[static_cast<size_t>(v)];
  targets.assign(static_cast<size_t>(start[static_cast<size_t>(n)]), 0);
  // A separate write cursor per row, so start keeps the offsets the search reads.
  std::vector<int64_t> fill(start.begin(), start.end() - 1);
  for (int64_t e = 0; e < net.n_edges; ++e) {
    const int32_t i = net.tails[e], j = net.heads[e];
    // Must skip exactly what the counting pass skipped, or the cursors would not match the row
    // sizes. The range check is not needed again here.
    if (i == j) continue;
    targets[static_cast<size_t>(fill[static_cast<size_t>(i)]++)] = j;
    if (both) targets[static_cast<size_t>(fill[static_cast<size_t>(j)]++)] = i;
  }
  return true;
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_sparse_distances(const velto_edge_list* net, int32_t n_sources,
                                               const int32_t* sources, int32_t max_distance, double* out,
                                               const velto_poll_hook* hook) {
  using namespace velto;
  if (!net || !out || (n_sources > 0 && !sources) || (net->n_edges > 0 && (!net->tails || !net->heads)))
    return VELTO_ERR_ARG;
  if (net->n_nodes < 1 || net->n_edges < 0 || n_sources < 0 || max_distance < 1) return VELTO_ERR_RANGE;
  const int n = net->n_nodes;
  for (int32_t s = 0; s < n_sources; ++s)
    if (sources[s] < 0 || sources[s] >= n) return VELTO_ERR_ARG;
  try {
    std::vector<int64_t> start;
    std::vector<int32_t> targets;
    if (!neighbour_rows(*net, start, targets)) return VELTO_ERR_ARG;
    std::vector<int32_t> distance(static_cast<size_t>(n), -1);
    std::vector<int32_t> queue(static_cast<size_t>(n));
    // Slot d counts pairs at distance d + 1, summed over the sources; the last slot is the pool.
    // So out needs max_distance + 1 entries.
    std::vector<double> counts(static_cast<size_t>(max_distance) + 1, 0.0);
    WorkerRegion region(hook, n_sources);
    for (int32_t s = 0; s < n_sources; ++s, region.unit_done()) {
      if (region.stop_requested()) return region.finish();
      // Levels up to max_distance; every node beyond is pooled.
      size_t head = 0, tail = 0, reached = 0;
      queue[tail++] = sources[s];
      distance[static_cast<size_t>(sources[s])] = 0;
      while (head < tail) {
        const int32_t v = queue[head++];
        const int32_t d = distance[static_cast<size_t>(v)];
        // Nodes at the limit are not expanded, which keeps d + 1 within max_distance and the pool
        // slot out of this loop.
        if (d == max_distance) continue;
        for (int64_t k = start[static_cast<size_t>(v)]; k < start[static_cast<size_t>(v) + 1]; ++k) {
          const int32_t w = targets[static_cast<size_t>(k)];
          // A node is queued at most once per source, so n queue slots are enough.
          if (distance[static_cast<size_t>(w)] >= 0) continue;
          distance[static_cast<size_t>(w)] = d + 1;
          counts[static_cast<size_t>(d)] += 1.0;
          ++reached;
          queue[tail++] = w;
        }
      }
      // Unreachable nodes land here too, the source does not. On 0->1->2->3 plus an isolated node
      // 4, source 0 and limit 2 reach 2 nodes, so 4 - 2 = 2 are pooled.
      counts[static_cast<size_t>(max_distance)] += static_cast<double>(n - 1) - static_cast<double>(reached);
      // The queue lists exactly the nodes labelled, so the reset for the next source skips
      // untouched ones.
      for (size_t q = 0; q < tail; ++q) distance[static_cast<size_t>(queue[q])] = -1;
    }
    // A stop request seen in the loop returns before this copy and leaves out unwritten.
    std::copy(counts.begin(), counts.end(), out);
    return region.finish();
  } catch (const std::bad_alloc&) {
    return VELTO_ERR_MODEL_MEMORY;
  }
}
