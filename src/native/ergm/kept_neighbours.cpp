// The slot width of kept neighbour lists, planned from the start network.
#include "ergm/kept_neighbours.hpp"

#include <algorithm>

#include "core/tie_lists.hpp"

namespace velto {

size_t KeptNeighbours::plan_width(int n, const uint8_t* adjacency) {
  size_t largest = 0;
  for (int i = 0; i < n; ++i) {
    size_t count = 0;
    for_each_tie(adjacency + static_cast<size_t>(i) * n, n, [&count](int) { ++count; });
    largest = std::max(largest, count);
  }
  // Room for the degree word and twice the largest start degree, but never
  // more than every node can hold.
  const size_t wanted = std::min(2 * largest, static_cast<size_t>(n)) + 1;
  size_t width = 32;
  while (width < wanted) width *= 2;
  return width <= kMaxWidth ? width : 0;
}

}  // namespace velto
