// The network of one TNT chain: bit rows of the current ties (with a summary
// bit per non-zero row word, so that sparse rows are listed in O(degree)),
// and the list of ties on proposable dyads in append/swap-with-last order
// (TieList).
#ifndef VELTO_ERGM_CHAIN_NETWORK_HPP
#define VELTO_ERGM_CHAIN_NETWORK_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bit_rows.hpp"
#include "core/tie_lists.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/tie_list.hpp"

namespace velto {

// Bit rows with a summary bit per non-zero word, so that sparse rows can be
// listed in O(degree).
class SummarisedRows {
 public:
  explicit SummarisedRows(int n)
      : words_(static_cast<size_t>(words_per_row(n))),
        summary_words_((words_ + 31) >> 5),
        rows_(static_cast<size_t>(n) * words_),
        summary_(static_cast<size_t>(n) * summary_words_) {}

  void clear() {
    std::fill(rows_.begin(), rows_.end(), 0u);
    std::fill(summary_.begin(), summary_.end(), 0u);
  }
  const uint32_t* row(int i) const { return rows_.data() + static_cast<size_t>(i) * words_; }
  const uint32_t* summary(int i) const {
    return summary_.data() + static_cast<size_t>(i) * summary_words_;
  }
  size_t words() const { return words_; }
  size_t summary_words() const { return summary_words_; }
  const uint32_t* data() const { return rows_.data(); }

  void set(int i, int j) {
    const size_t w = static_cast<size_t>(j >> 5);
    rows_[static_cast<size_t>(i) * words_ + w] |= 1u << (j & 31);
    summary_[static_cast<size_t>(i) * summary_words_ + (w >> 5)] |= 1u << (w & 31);
  }

  // Flips the bit of i -> j and sets its word's summary bit from the word
  // (not from the flip's direction: the two bits of an undirected dyad
  // differ when the input was not symmetric).
  void flip(int i, int j) {
    const size_t w = static_cast<size_t>(j >> 5);
    uint32_t& word = rows_[static_cast<size_t>(i) * words_ + w];
    word ^= 1u << (j & 31);
    uint32_t& mark = summary_[static_cast<size_t>(i) * summary_words_ + (w >> 5)];
    const uint32_t bit = 1u << (w & 31);
    mark = word ? (mark | bit) : (mark & ~bit);
  }

 private:
  size_t words_;
  size_t summary_words_;
  std::vector<uint32_t> rows_;
  std::vector<uint32_t> summary_;
};

class ChainNetwork {
 public:
  // Buffers sized once for the dyad space; load() fills them per chain.
  explicit ChainNetwork(const DyadSpace& space)
      : space_(space),
        n_(space.n()),
        bits_(space.n()),
        ties_(space) {}

  // Starts from `adjacency`; the tie list holds, in row-major order, the
  // ties on dyads of the space (and of the mask, when there is one). One pass
  // over the bytes, skipping eight zero bytes at a time.
  void load(const uint8_t* adjacency, const uint8_t* mask) {
    bits_.clear();
    ties_.load(space_, adjacency, mask, [&](int i, int j) { bits_.set(i, j); });
  }

  bool has_tie(int i, int j) const { return test_bit(row(i), j); }
  const uint32_t* row(int i) const { return bits_.row(i); }
  size_t words() const { return bits_.words(); }
  // Bit w of the summary of row i is set when word w of row i is non-zero.
  const uint32_t* summary(int i) const { return bits_.summary(i); }
  size_t summary_words() const { return bits_.summary_words(); }

  int64_t tie_count() const { return ties_.size(); }
  Dyad tie_at(int64_t k) const { return key_dyad(ties_.at(k)); }

  // Toggles the tie i->j (and j->i when undirected), keeping the list. A
  // removal passes the tie's list position when it is known (else -1).
  __attribute__((always_inline)) void toggle(int i, int j, bool removal, int64_t listed) {
    bits_.flip(i, j);
    if (!space_.directed()) bits_.flip(j, i);
    if (!removal) append(i, j);
    else ties_.remove(dyad_key(i, j), listed);
  }

  // Hints that (i, j) will be read soon: its state words (both directions
  // when undirected, as a toggle flips both), its rows when the whole rows
  // are read, and its index entry for a toggle.
  void prefetch(Dyad d, bool rows) const {
    const uint32_t* tail = row(d.i);
    if (rows) {
      prefetch_row(tail);
      prefetch_row(row(d.j));
    } else {
      __builtin_prefetch(tail + (d.j >> 5));
      if (!space_.directed()) __builtin_prefetch(row(d.j) + (d.i >> 5));
    }
    ties_.prefetch_entry(dyad_key(d.i, d.j));
  }
  // Hints the index entry of the last listed tie, which a removal rewrites.
  void prefetch_last() const { ties_.prefetch_last(); }
  // Hints the index entries a removal of (i, j) reads and rewrites.
  void prefetch_removal(Dyad d, bool position_known) const {
    if (!position_known) ties_.prefetch_entry(dyad_key(d.i, d.j));
    ties_.prefetch_last();
  }

  // The current network as n*n bytes of 0 and 1.
  void write_bytes(uint8_t* out) const {
    unpack_bit_rows(bits_.data(), static_cast<size_t>(n_), n_, out);
  }

 private:
  void prefetch_row(const uint32_t* bits) const {
    for (size_t w = 0; w < bits_.words(); w += 16) __builtin_prefetch(bits + w);
  }

  void append(int i, int j) { ties_.append(dyad_key(i, j)); }

  const DyadSpace& space_;
  int n_;
  SummarisedRows bits_;
  TieList ties_;  // every tie on a proposable dyad
};

}  // namespace velto

#endif
