// Compressed adjacency lists from tie lists: a counting sort by the sending
// actor, then each list sorted and stripped of repeats in place.
#include "core/adjacency_lists.hpp"

#include <algorithm>

namespace velto {

bool ties_valid(const int32_t* from, const int32_t* to, int64_t count, int n) {
  if (n < 1 || n > kMaxListActors || count < 0) return false;
  // Null arrays pass only when count is 0, where neither loop over the ties reads them.
  if (count > 0 && (!from || !to)) return false;
  for (int64_t e = 0; e < count; ++e)
    if (from[e] < 0 || from[e] >= n || to[e] < 0 || to[e] >= n) return false;
  return true;
}

AdjacencyLists adjacency_of_ties(const int32_t* from, const int32_t* to, int64_t count, int n,
                                 bool both_ways) {
  AdjacencyLists lists;
  // Counts for actor i go one slot up, into start[i + 1], so the running sum below leaves start[i]
  // as the offset where list i begins.
  lists.start.assign(static_cast<size_t>(n) + 1, 0);
  for (int64_t e = 0; e < count; ++e) {
    if (from[e] == to[e]) continue;
    ++lists.start[static_cast<size_t>(from[e]) + 1];
    if (both_ways) ++lists.start[static_cast<size_t>(to[e]) + 1];
  }
  for (int i = 0; i < n; ++i) lists.start[i + 1] += lists.start[i];
  lists.actors.resize(static_cast<size_t>(lists.start.back()));
  {
    // The fill advances a copy of the offsets, since the compaction pass still needs start
    // unchanged.
    std::vector<int64_t> cursor(lists.start.begin(), lists.start.end() - 1);
    for (int64_t e = 0; e < count; ++e) {
      // Must skip exactly the ties the counting pass skipped, or a cursor would run into the next
      // list.
      if (from[e] == to[e]) continue;
      lists.actors[static_cast<size_t>(cursor[from[e]]++)] = to[e];
      if (both_ways) lists.actors[static_cast<size_t>(cursor[to[e]]++)] = from[e];
    }
  }
  // Sort each list and close the gaps that dropped repeats leave.
  int64_t kept = 0;
  for (int i = 0; i < n; ++i) {
    int32_t* first = lists.actors.data() + lists.start[i];
    int32_t* last = lists.actors.data() + lists.start[i + 1];
    std::sort(first, last);
    int32_t* unique_end = std::unique(first, last);
    int32_t* target = lists.actors.data() + kept;
    // kept never exceeds start[i], so entries only move left and the forward copy is sound on
    // overlap. With lists {1, 1, 2} and {0}, start goes from 0, 3, 4 to 0, 2, 3.
    if (target != first) std::copy(first, unique_end, target);
    lists.start[i] = kept;
    kept += unique_end - first;
  }
  lists.start[static_cast<size_t>(n)] = kept;
  lists.actors.resize(static_cast<size_t>(kept));
  lists.actors.shrink_to_fit();
  return lists;
}

}  // namespace velto
