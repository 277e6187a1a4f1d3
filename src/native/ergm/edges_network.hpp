// The network of an edges-only TNT chain: bit rows of the ties and the tie
// list. Its change statistic needs no neighbour list, so the rows carry no
// summary bits, and a step can toggle by selecting values (see
// tnt_sampler.cpp) instead of branching on the move.
#ifndef VELTO_ERGM_EDGES_NETWORK_HPP
#define VELTO_ERGM_EDGES_NETWORK_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bit_rows.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/tie_list.hpp"

namespace velto {

class EdgesNetwork {
 public:
  explicit EdgesNetwork(const DyadSpace& space)
      : space_(space),
        words_(static_cast<size_t>(words_per_row(space.n()))),
        rows_(static_cast<size_t>(space.n()) * words_),
        ties_(space) {}

  // Starts from `adjacency`, with the tie list of ChainNetwork::load.
  void load(const uint8_t* adjacency, const uint8_t* mask) {
    std::fill(rows_.begin(), rows_.end(), 0u);
    ties_.load(space_, adjacency, mask, [&](int i, int j) { set_bit(row(i), j); });
  }

  // The word holding the bit of i -> j.
  uint32_t* word(int i, int j) { return rows_.data() + static_cast<size_t>(i) * words_ + (j >> 5); }
  const uint32_t* word(int i, int j) const {
    return rows_.data() + static_cast<size_t>(i) * words_ + (j >> 5);
  }
  TieList& ties() { return ties_; }
  const TieList& ties() const { return ties_; }

  // Hints that the state words of (i, j) will be read and written soon (both
  // directions when undirected, as a toggle flips both).
  void prefetch(uint32_t key) const {
    const Dyad d = key_dyad(key);
    __builtin_prefetch(word(d.i, d.j), 1);
    if (!space_.directed()) __builtin_prefetch(word(d.j, d.i), 1);
  }

  // The current network as n*n bytes of 0 and 1.
  void write_bytes(uint8_t* out) const {
    unpack_bit_rows(rows_.data(), static_cast<size_t>(space_.n()), space_.n(), out);
  }

 private:
  uint32_t* row(int i) { return rows_.data() + static_cast<size_t>(i) * words_; }

  const DyadSpace& space_;
  size_t words_;
  std::vector<uint32_t> rows_;
  TieList ties_;
};

}  // namespace velto

#endif
