// Compressed adjacency lists (CSR) of a network given by its ties, so that
// memory and work follow n + ties instead of n^2.
#ifndef VELTO_CORE_ADJACENCY_LISTS_HPP
#define VELTO_CORE_ADJACENCY_LISTS_HPP

#include <cstdint>
#include <vector>

namespace velto {

// Lists of n actors, each in increasing actor order: list i is
// actors[start[i] .. start[i+1]).
struct AdjacencyLists {
  std::vector<int64_t> start;  // n + 1 offsets
  std::vector<int32_t> actors;
  const int32_t* begin(int i) const { return actors.data() + start[i]; }
  const int32_t* end(int i) const { return actors.data() + start[i + 1]; }
  int32_t degree(int i) const { return static_cast<int32_t>(start[i + 1] - start[i]); }
  int64_t entries() const { return start.empty() ? 0 : start.back(); }
};

// Largest number of actors of a network given by its ties: lists need no
// n^2 structure, and sweeps over n actors in batches stay within int.
constexpr int kMaxListActors = 1 << 30;

// Whether n is in 1..kMaxListActors, the arrays are there when count > 0
// and every tie joins two actors of 0..n-1.
bool ties_valid(const int32_t* from, const int32_t* to, int64_t count, int n);

// List i holds every j with a tie from[e] = i, to[e] = j and, when
// `both_ways`, every j with from[e] = j, to[e] = i; self-ties and repeats
// are dropped. The ties must be valid (ties_valid). O(n + count) memory,
// O(n + count log(max degree)) time.
AdjacencyLists adjacency_of_ties(const int32_t* from, const int32_t* to, int64_t count, int n,
                                 bool both_ways);

}  // namespace velto

#endif
