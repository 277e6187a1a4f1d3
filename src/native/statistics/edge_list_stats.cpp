// Behaviour and cross-network statistics of networks given by their ties:
// the statistics are local (alters, shared neighbours, two-paths), so
// compressed adjacency lists give them in O(n + ties) memory, in the
// summation order of the byte-matrix routines and so with the same values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/adjacency_lists.hpp"
#include "effects/behavior_effects.hpp"
#include "effects/effect_codes.hpp"
#include "velto_native.h"

namespace velto {
namespace {

// The behaviour statistics' view of the network, from sorted out-lists.
BehaviorNetwork behavior_network_of_lists(const AdjacencyLists& out, int n,
                                          const std::vector<uint8_t>& present) {
  // The alters of actor i fill alter[start[i]] up to, but not including, alter[start[i + 1]], and
  // present_alter is cut up the same way by present_start. With lists {1, 2}, {2}, {} and actor 1
  // absent, start is 0, 2, 3, 3, present_alter is 2, 2 and present_start is 0, 1, 2, 2.
  BehaviorNetwork nb;
  nb.start.assign(static_cast<size_t>(n) + 1, 0);
  nb.present_start.assign(static_cast<size_t>(n) + 1, 0);
  nb.degree.assign(static_cast<size_t>(n), 0);
  nb.indegree.assign(static_cast<size_t>(n), 0);
  // Copied in order and without gaps, so the offsets in out.start stay valid for this array.
  nb.alter.assign(out.actors.begin(), out.actors.end());
  nb.present_alter.reserve(out.actors.size());
  for (int i = 0; i < n; ++i) {
    for (const int32_t* j = out.begin(i); j != out.end(i); ++j) {
      ++nb.indegree[*j];
      // Only the alter's presence is tested: an absent actor i keeps its own list, and its ties
      // still count in the degrees and indegrees.
      if (present[*j]) nb.present_alter.push_back(*j);
    }
    nb.start[i + 1] = static_cast<size_t>(out.start[i + 1]);
    nb.present_start[i + 1] = nb.present_alter.size();
    nb.degree[i] = out.degree(i);
  }
  return nb;
}

// Common entries of two sorted lists.
int64_t common_entries(const int32_t* a, const int32_t* a_end, const int32_t* b,
                       const int32_t* b_end) {
  // Both lists must ascend, because the smaller head is dropped as having no partner further on.
  // For {1, 4, 6} and {2, 4, 6} this drops 1, then 2, and matches 4 and 6, giving 2.
  int64_t count = 0;
  while (a != a_end && b != b_end) {
    if (*a < *b) ++a;
    else if (*b < *a) ++b;
    else {
      ++count;
      ++a;
      ++b;
    }
  }
  return count;
}

// The binary search relies on the out-list of i being sorted.
bool has_tie(const AdjacencyLists& lists, int i, int j) {
  return std::binary_search(lists.begin(i), lists.end(i), j);
}

// The statistic of one network X (its sorted out-lists) against O.
double cross_statistic(int code, double param, const AdjacencyLists& x, const AdjacencyLists& o,
                       const int32_t* tails, const int32_t* heads, int64_t count, int n) {
  if (code == cross_same_tie || code == cross_reverse_tie || code == cross_mutual_tie) {
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
      for (const int32_t* j = x.begin(i); j != x.end(i); ++j) {
        const bool forward = has_tie(o, i, *j);
        // The reverse lookup searches another actor's list, so it is skipped for the one code that
        // does not use it.
        const bool backward = code != cross_same_tie && has_tie(o, *j, i);
        total += code == cross_same_tie ? forward : code == cross_reverse_tie ? backward
                                                                               : forward && backward;
      }
    return static_cast<double>(total);
  }
  if (code == cross_shared_out) {
    const bool square_root = param >= 2.0;
    // Square roots make the sum depend on rounding, so the terms must be added by i, then by
    // ascending j, to match the byte-matrix routine. With param 2, a tie whose ends share 9
    // out-neighbours adds 3 instead of 9.
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
      for (const int32_t* j = x.begin(i); j != x.end(i); ++j) {
        const double shared =
            static_cast<double>(common_entries(o.begin(i), o.end(i), o.begin(*j), o.end(*j)));
        sum += square_root ? std::sqrt(shared) : shared;
      }
    return sum;
  }
  // Two-paths i -> k in O, k -> j in X, over the ties i -> j of X.
  const AdjacencyLists x_in = adjacency_of_ties(heads, tails, count, n, false);
  // x_in is built with heads and tails swapped, so its list j holds the actors k with k -> j in X.
  // If O has 0 -> 2 and X has 0 -> 1 and 2 -> 1, the tie 0 -> 1 compares {2] with {0, 2} and adds
  // 1, while 2 -> 1 adds 0 because 2 has no ties in O.
  int64_t total = 0;
  for (int i = 0; i < n; ++i)
    for (const int32_t* j = x.begin(i); j != x.end(i); ++j)
      total += common_entries(o.begin(i), o.end(i), x_in.begin(*j), x_in.end(*j));
  return static_cast<double>(total);
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_behavior_stats_edges(const int32_t* tails, const int32_t* heads,
                                                   int64_t n_ties, const int32_t* behavior, int n,
                                                   int n_vectors, int n_stats,
                                                   const int32_t* stat_codes,
                                                   const int32_t* present, double center,
                                                   double range, double sim_mean,
                                                   const double* stat_cov, double* out) {
  using namespace velto;
  if (!tails || !heads || !behavior || !stat_codes || !out) return VELTO_ERR_ARG;
  // Must come before the lists are built, since heads are later used as indices into arrays of
  // length n.
  if (!ties_valid(tails, heads, n_ties, n)) return VELTO_ERR_RANGE;
  if (n_vectors < 1 || n_stats < 1) return VELTO_ERR_ARG;
  std::vector<uint8_t> is_present(static_cast<size_t>(n), 1);
  if (present)
    for (int i = 0; i < n; ++i) is_present[i] = present[i] != 0;
  // The temporary lists end with this statement; nb holds its own copies of the alters and
  // offsets, so it stays valid.
  const BehaviorNetwork nb = behavior_network_of_lists(
      adjacency_of_ties(tails, heads, n_ties, n, false), n, is_present);
  behavior_stat_rows(nb, is_present, behavior, n, n_vectors, center, SimilarityScale{range, sim_mean},
                     stat_codes, n_stats, stat_cov, kLastBehaviorCode, out);
  return VELTO_OK;
}

extern "C" velto_status velto_cross_stats_edges(const int32_t* stack_tails,
                                                const int32_t* stack_heads,
                                                const int64_t* stack_counts, int n_stack,
                                                const int32_t* other_tails,
                                                const int32_t* other_heads, int64_t other_count,
                                                int n, int code, double param, double* out) {
  using namespace velto;
  if (!stack_tails || !stack_heads || !stack_counts || !other_tails || !other_heads || !out)
    return VELTO_ERR_ARG;
  if (n_stack < 1 || !ties_valid(other_tails, other_heads, other_count, n)) return VELTO_ERR_RANGE;
  if (code < cross_same_tie || code > cross_mixed_two_paths) return VELTO_ERR_UNSUPPORTED;
  // Every network is checked before any result is written, so an invalid tie in the last one still
  // leaves out untouched. The networks lie end to end: counts 3, 0, 5 start at offsets 0, 3 and 3.
  int64_t first = 0;
  for (int t = 0; t < n_stack; ++t) {
    if (stack_counts[t] < 0 ||
        !ties_valid(stack_tails + first, stack_heads + first, stack_counts[t], n))
      return VELTO_ERR_RANGE;
    first += stack_counts[t];
  }
  // The fixed network's lists are built once and shared by the whole stack, whereas those of X are
  // rebuilt for each network.
  const AdjacencyLists o = adjacency_of_ties(other_tails, other_heads, other_count, n, false);
  first = 0;
  for (int t = 0; t < n_stack; ++t) {
    const int32_t* tails = stack_tails + first;
    const int32_t* heads = stack_heads + first;
    const AdjacencyLists x = adjacency_of_ties(tails, heads, stack_counts[t], n, false);
    // The raw tails and heads go along with x because the two-path code builds in-lists from them.
    out[t] = cross_statistic(code, param, x, o, tails, heads, stack_counts[t], n);
    first += stack_counts[t];
  }
  return VELTO_OK;
}
