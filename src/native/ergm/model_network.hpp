// The network a general ERGM model reads: the chain's bit rows and tie list
// (ChainNetwork), the in-tie rows of a directed network with their summary
// words, and the in- and out-degrees, all kept under toggles.
#ifndef VELTO_ERGM_MODEL_NETWORK_HPP
#define VELTO_ERGM_MODEL_NETWORK_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/tie_lists.hpp"
#include "ergm/chain_network.hpp"
#include "ergm/change_stats.hpp"
#include "ergm/dyad_space.hpp"

namespace velto {

class ModelNetwork {
 public:
  explicit ModelNetwork(const DyadSpace& space)
      : directed_(space.directed()),
        n_(space.n()),
        chain_(space),
        in_(directed_ ? space.n() : 0),
        out_degree_(static_cast<size_t>(space.n())),
        in_degree_(static_cast<size_t>(space.n())) {}

  // Starts from `adjacency` (n*n bytes; undirected: symmetric), as
  // ChainNetwork::load does, and fills the in-rows and degrees.
  void load(const uint8_t* adjacency, const uint8_t* mask) {
    chain_.load(adjacency, mask);
    std::fill(out_degree_.begin(), out_degree_.end(), 0);
    std::fill(in_degree_.begin(), in_degree_.end(), 0);
    if (directed_) in_.clear();
    for (int i = 0; i < n_; ++i)
      for_each_tie(adjacency + static_cast<size_t>(i) * n_, n_, [&](int j) {
        if (j == i) return;
        ++out_degree_[static_cast<size_t>(i)];
        ++in_degree_[static_cast<size_t>(j)];
        if (directed_) in_.flip(j, i);
      });
  }

  bool directed() const { return directed_; }
  int n() const { return n_; }
  bool has_tie(int i, int j) const { return chain_.has_tie(i, j); }
  const uint32_t* out_row(int i) const { return chain_.row(i); }
  const uint32_t* in_row(int i) const { return directed_ ? in_.row(i) : chain_.row(i); }
  size_t words() const { return chain_.words(); }
  int out_degree(int i) const { return out_degree_[static_cast<size_t>(i)]; }
  int in_degree(int i) const { return in_degree_[static_cast<size_t>(i)]; }
  const ChainNetwork& chain() const { return chain_; }

  void fill_out(NeighbourList& list, int i) const {
    list.fill(chain_.row(i), chain_.summary(i), chain_.summary_words());
  }
  void fill_in(NeighbourList& list, int i) const {
    if (directed_) list.fill(in_.row(i), in_.summary(i), in_.summary_words());
    else fill_out(list, i);
  }

  // Toggles i -> j (and j -> i when undirected); `listed` as in ChainNetwork.
  void toggle(int i, int j, bool removal, int64_t listed) {
    chain_.toggle(i, j, removal, listed);
    const int step = removal ? -1 : 1;
    out_degree_[static_cast<size_t>(i)] += step;
    in_degree_[static_cast<size_t>(j)] += step;
    if (directed_) {
      in_.flip(j, i);
    } else {
      out_degree_[static_cast<size_t>(j)] += step;
      in_degree_[static_cast<size_t>(i)] += step;
    }
  }

  void write_bytes(uint8_t* out) const { chain_.write_bytes(out); }

 private:
  bool directed_;
  int n_;
  ChainNetwork chain_;
  SummarisedRows in_;
  std::vector<int> out_degree_;
  std::vector<int> in_degree_;
};

}  // namespace velto

#endif
