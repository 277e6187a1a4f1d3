// ALAAM exposure counts of a network given by its ties: the adopters among
// each actor's out- and in-neighbours, read from compressed lists.
#include <cstdint>

#include "core/adjacency_lists.hpp"
#include "velto_native.h"

namespace {

// Writes one count per actor, 0 for an empty list; any nonzero y counts as one adopter, whatever
// its value.
void adopters_among(const velto::AdjacencyLists& lists, const uint8_t* y, int n, double* count) {
  for (int i = 0; i < n; ++i) {
    int64_t sum = 0;
    for (const int32_t* j = lists.begin(i); j != lists.end(i); ++j) sum += y[*j] != 0;
    count[i] = static_cast<double>(sum);
  }
}

}  // namespace

extern "C" velto_status velto_alaam_exposure_edges(const int32_t* tails, const int32_t* heads,
                                                   int64_t n_ties, int n, int directed,
                                                   const uint8_t* y, double* con_out,
                                                   double* con_in) {
  using namespace velto;
  if (!tails || !heads || !y || !con_out || !con_in) return VELTO_ERR_ARG;
  if (!ties_valid(tails, heads, n_ties, n)) return VELTO_ERR_RANGE;
  {
    // The inner scope frees the out-lists before the in-lists are built, so the two are not held
    // in memory together.
    const AdjacencyLists out = adjacency_of_ties(tails, heads, n_ties, n, directed == 0);
    adopters_among(out, y, n, con_out);
  }
  // Without direction both counts cover the same neighbours, so con_in is still filled, as a copy.
  if (!directed) {
    for (int i = 0; i < n; ++i) con_in[i] = con_out[i];
    return VELTO_OK;
  }
  // Swapping the ends lists senders under each receiver: a tie 2->5 puts 2 in the list of 5, so
  // y[2] counts towards con_in[5].
  const AdjacencyLists in = adjacency_of_ties(heads, tails, n_ties, n, false);
  adopters_among(in, y, n, con_in);
  return VELTO_OK;
}
