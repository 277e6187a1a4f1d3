// The slot width of kept neighbour lists, planned from the start network.
#include "ergm/kept_neighbours.hpp"

#include <algorithm>

#include "core/tie_lists.hpp"

namespace velto {

size_t KeptNeighbours::plan_width(int n, const uint8_t* adjacency) {
  const size_t nodes = static_cast<size_t>(n);
  size_t largest = 0;
  size_t below = 0, above = 0, mirrored = 0;  // ties j < i, j > i, and j < i with i < j
  for (size_t i = 0; i < nodes; ++i) {
    size_t count = 0;
    for_each_tie(adjacency + i * nodes, n, [&](int tie) {
      const size_t j = static_cast<size_t>(tie);
      ++count;
      if (j < i) {
        ++below;
        mirrored += adjacency[j * nodes + i] != 0;
      } else if (j > i) {
        ++above;
      }
    });
    largest = std::max(largest, count);
  }
  // The change statistics test each pair of neighbours once for both nodes,
  // which needs symmetric rows (toggles keep them so).
  if (mirrored != below || above != below) return 0;
  // Room for the degree word and twice the largest start degree, but never
  // more than every node can hold.
  const size_t wanted = std::min(2 * largest, static_cast<size_t>(n)) + 1;
  size_t width = 32;
  while (width < wanted) width *= 2;
  return width <= kMaxWidth ? width : 0;
}

}  // namespace velto
