// Pieces of a ministep that the period and the multi-network kernels share:
// the ministep limit, ego's count tables, the tie toggle with its degree and
// transpose updates, and the cache of exponentials. Internal to the engine.
#ifndef VELTO_SAOM_MINISTEP_STATE_HPP
#define VELTO_SAOM_MINISTEP_STATE_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/vector_clones.hpp"
#include "core/visibility.hpp"
#include "effects/network_effects.hpp"
#include "saom/gumbel_choice.hpp"

namespace velto {

// A run stops at the latest after this many ministeps.
constexpr int32_t kMaxMinisteps = 4000000;

// Ministeps between two checks for a stop inside a run: a power of two, so
// that the check is a mask test; a few microseconds of work apart.
constexpr int32_t kMinistepsPerCheck = 1024;
inline bool ministep_check_due(int32_t done) { return done > 0 && (done & (kMinistepsPerCheck - 1)) == 0; }

// The uniforms of Philox4x32-10 block (step, run, 0, 0), which open each
// ministep: waiting time, ministep kind or network, actor, behaviour
// direction.
struct PassDraws {
  double u0, u1, u2, u3;
};

// The pass draws of a run, made for 16 ministeps at a time (the counters
// run ahead of the ministeps; those a run does not reach are left unused).
class PassDrawBatch {
 public:
  void restart() { first_ = -static_cast<int32_t>(kPassWordLanes); }

  PassDraws at(const PhiloxKey& key, int32_t step, uint32_t run) {
    uint32_t k = static_cast<uint32_t>(step - first_);
    if (k >= kPassWordLanes) {
      pass_words(static_cast<uint32_t>(step), run, key, words_);
      first_ = step;
      k = 0;
    }
    const uint32_t* w = words_ + k;
    return {uniform_open01(w[0]), uniform_open01(w[kPassWordLanes]),
            uniform_open01(w[2 * kPassWordLanes]), uniform_open01(w[3 * kPassWordLanes])};
  }

 private:
  int32_t first_ = -static_cast<int32_t>(kPassWordLanes);
  uint32_t words_[4 * kPassWordLanes];
};

// Ego's count tables (ego_table flags) for one ministep, with the view the
// column form of the network effects reads.
class EgoTables {
 public:
  explicit EgoTables(int n)
      : forward_(n), shared_out_(n), backward_(n), shared_in_(n), mutual_out_(n), out_list_(n),
        in_list_(n), mutual_list_(n) {}

  // Counts the tables in `needed` for ego of the n-actor network x by adding
  // up the rows or columns of ego's neighbours: O(n * degree) each. xt, the
  // transpose of x, turns column sums into row sums; null reads x by column.
  void fill(uint32_t needed, const uint8_t* x, const uint8_t* xt, int n, int ego);

  // Points the table fields of `view` at the tables.
  void attach(EgoColumns& view) const {
    view.forward = forward_.data();
    view.shared_out = shared_out_.data();
    view.backward = backward_.data();
    view.shared_in = shared_in_.data();
    view.mutual_out = mutual_out_.data();
    view.rec = rec_;
  }

  int32_t* out_list() { return out_list_.data(); }

 private:
  std::vector<int32_t> forward_, shared_out_, backward_, shared_in_, mutual_out_;
  std::vector<int32_t> out_list_, in_list_, mutual_list_;
  int32_t rec_ = 0;
};

// counts[m] = sum over the listed h of Y[h][m] (the listed rows added up).
// Integer sums, compiled for several instruction sets.
VELTO_INTERNAL void sum_listed_rows(const uint8_t* Y, int32_t n, const int32_t* list,
                                    int32_t listed, int32_t* counts);

// row[m] += delta * bytes[m] for m < n (integer, several instruction sets).
VELTO_INTERNAL void add_tie_row(int32_t* __restrict row, const uint8_t* __restrict bytes,
                                int32_t n, int32_t delta);

// counts[j] = sum over the listed m of Y[j][m] (each row read at the listed columns).
inline void sum_listed_columns(const uint8_t* Y, int32_t n, const int32_t* list, int32_t listed,
                               int32_t* counts) {
  for (int32_t j = 0; j < n; ++j) {
    const uint8_t* row = Y + static_cast<size_t>(j) * n;
    int32_t c = 0;
    for (int32_t q = 0; q < listed; ++q) c += row[list[q]];
    counts[j] = c;
  }
}

// Ego's out-neighbours in X, in increasing order; returns their number.
inline int32_t out_neighbours(const uint8_t* X, int32_t n, int32_t ego, int32_t* list) {
  const uint8_t* row = X + static_cast<size_t>(ego) * n;
  int32_t count = 0;
  for (int32_t h = 0; h < n; ++h)
    if (row[h]) list[count++] = h;
  return count;
}

inline void EgoTables::fill(uint32_t needed, const uint8_t* x, const uint8_t* xt, int n, int ego) {
  // Sums over the columns of the listed actors: rows of the transpose when there is one.
  auto column_sums = [&](const int32_t* list, int32_t listed, int32_t* counts) {
    if (xt) sum_listed_rows(xt, n, list, listed, counts);
    else sum_listed_columns(x, n, list, listed, counts);
  };
  if (needed & (table_forward | table_shared_out)) {
    const int32_t listed = out_neighbours(x, n, ego, out_list_.data());
    if (needed & table_forward) sum_listed_rows(x, n, out_list_.data(), listed, forward_.data());
    if (needed & table_shared_out) column_sums(out_list_.data(), listed, shared_out_.data());
  }
  if (needed & (table_backward | table_shared_in | table_mutual_out | table_reciprocated)) {
    int32_t listed = 0, mutuals = 0;
    if (xt) {
      const uint8_t* column = xt + static_cast<size_t>(ego) * n;
      for (int32_t k = 0; k < n; ++k)
        if (column[k]) in_list_[listed++] = k;
    } else {
      for (int32_t k = 0; k < n; ++k)
        if (x[static_cast<size_t>(k) * n + ego]) in_list_[listed++] = k;
    }
    if (needed & (table_mutual_out | table_reciprocated)) {
      const uint8_t* row = x + static_cast<size_t>(ego) * n;
      for (int32_t q = 0; q < listed; ++q)
        if (row[in_list_[q]]) mutual_list_[mutuals++] = in_list_[q];
    }
    if (needed & table_backward) column_sums(in_list_.data(), listed, backward_.data());
    if (needed & table_shared_in) sum_listed_rows(x, n, in_list_.data(), listed, shared_in_.data());
    if (needed & table_mutual_out) column_sums(mutual_list_.data(), mutuals, mutual_out_.data());
    rec_ = mutuals;
  } else {
    rec_ = 0;
  }
}

// sign[j] = 1 - 2 row[j]: +1 where toggling j creates a tie, -1 where it
// dissolves one.
VELTO_INTERNAL void tie_signs(const uint8_t* row, int32_t n, double* sign);

// Bit q of the result is row[q] for q < count <= 64 (bytes 0 or 1): eight
// bytes at a time, the multiplication gathering each byte's low bit into the
// top byte (byte q's bit lands on bit 56 + q; no two products meet there and
// no carry reaches it).
inline uint64_t tie_bits(const uint8_t* row, int32_t count) {
  uint64_t bits = 0;
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    uint64_t word;
    std::memcpy(&word, row + k, sizeof word);
    bits |= ((word * 0x0102040810204080ull) >> 56) << k;
  }
  for (; k < count; ++k) bits |= static_cast<uint64_t>(row[k]) << k;
  return bits;
}

// Calls f(k) for every k in 0..n-1 with row[k] != 0, in increasing order;
// the bytes are 0 or 1. The ties of 64 columns are found as the set bits of
// one word, so the only data-dependent branch is the end of each word's loop
// (testing eight bytes at a time mispredicted about every other word).
template <typename F>
inline void for_each_tie(const uint8_t* row, int32_t n, F f) {
  for (int32_t k = 0; k < n; k += 64) {
    for (uint64_t bits = tie_bits(row + k, std::min<int32_t>(64, n - k)); bits; bits &= bits - 1)
      f(k + __builtin_ctzll(bits));
  }
}

// The two-path and shared-partner counts of every ordered pair of a 0/1
// network, kept current through toggles: ego's forward, backward,
// shared-out and shared-in tables are then rows of these matrices instead of
// sums over ego's neighbours' rows rebuilt every ministep. A toggle updates
// them in O(n / 8 + degree). The counts are those EgoTables::fill gives.
class PairCounts {
 public:
  // The tables among `tables` that are kept as matrices.
  static constexpr uint32_t kKept =
      table_forward | table_backward | table_shared_out | table_shared_in;

  // Counts the matrices of the flags `tables` & kKept for the n-actor
  // network x with transpose xt.
  void build(uint32_t tables, const uint8_t* x, const uint8_t* xt, int32_t n);

  // Updates the counts for the toggle of x[i][c] (i != c) by delta = +1 or
  // -1. Reads rows of x and xt other than the toggled entry, so it may run
  // before or after the entry itself changes; the other entries must be as
  // they are at the toggle.
  void toggled(const uint8_t* x, const uint8_t* xt, int32_t i, int32_t c, int32_t delta);

  // Points the kept tables of `view` at ego's rows.
  void attach(EgoColumns& view, int32_t ego) const {
    const size_t row = static_cast<size_t>(ego) * n_;
    if (kept_ & table_forward) view.forward = two_paths_.data() + row;
    if (kept_ & table_backward) view.backward = two_paths_in_.data() + row;
    if (kept_ & table_shared_out) view.shared_out = shared_out_.data() + row;
    if (kept_ & table_shared_in) view.shared_in = shared_in_.data() + row;
  }

  uint32_t kept() const { return kept_; }

 private:
  uint32_t kept_ = 0;
  int32_t n_ = 0;
  // two_paths_[a][b] = #h x[a][h] x[h][b], two_paths_in_[a][b] = two_paths_[b][a],
  // shared_out_[a][b] = #h x[a][h] x[b][h], shared_in_[a][b] = #k x[k][a] x[k][b].
  std::vector<int32_t> two_paths_, two_paths_in_, shared_out_, shared_in_;
};

// Toggles the tie i -> j of the n-actor network x (and j -> i when
// undirected), keeping the degrees and, when given, the transpose xt current.
inline void toggle_tie(uint8_t* x, uint8_t* xt, int32_t* indeg, int32_t* outdeg, size_t n, int i,
                       int j, bool undirected) {
  const uint8_t old = x[i * n + j];
  const int32_t delta = 1 - 2 * old;
  x[i * n + j] = static_cast<uint8_t>(1 - old);
  if (xt) xt[j * n + i] = static_cast<uint8_t>(1 - old);
  indeg[j] += delta;
  outdeg[i] += delta;
  if (undirected) {
    indeg[i] += delta;
    outdeg[j] += delta;
    const uint8_t back = static_cast<uint8_t>(1 - x[j * n + i]);
    x[j * n + i] = back;
    if (xt) xt[i * n + j] = back;
  }
}

// exp(a) remembered for recent arguments: the alternatives of a ministep
// share few evaluation values (every unconnected alter has the same one, for
// instance) and the same arguments recur from ministep to ministep. A hit
// returns what exp gave for that very argument, so results are unchanged.
//
// Four ways per set, the set's keys and values in one cache line: a run's
// few hundred recurring arguments then rarely evict one another (with one
// slot per hash, 4096 slots, two arguments of the same ministep sharing a
// slot made about 1.7 exp calls per ministep in the 50-actor model, and a
// branch that mispredicted each time). With many alternatives the ways serve
// as direct-mapped slots instead (see weights_avx2).
class ExpCache {
 public:
  ExpCache() : sets_(kSets) {}

  double exp(double a) {
    Set& s = sets_[set_of(a)];
    for (int w = 0; w < kWays; ++w)
      if (s.key[w] == a) return s.value[w];  // never true for NaN
    return insert(s, a);
  }

  // weight[j] = allowed[j] ? exp(util[j] - mu) : 0 for j < n, the same
  // values as exp() one by one.
  VELTO_INTERNAL void weights(const double* util, const uint8_t* allowed, int n, double mu,
                              double* weight);

 private:
  static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  static constexpr int kWays = 4, kBits = 10, kSets = 1 << kBits;  // 64 KB
  // The number of alternatives from which weights_avx2 gathers (see there).
  static constexpr int kGatheredFrom = 128;
  // Keys start at 0, whose exponential is 1.
  struct alignas(64) Set {
    double key[kWays] = {0.0, 0.0, 0.0, 0.0};
    double value[kWays] = {1.0, 1.0, 1.0, 1.0};
  };

  // The hash's top kBits + 2 bits: a set and a way in it, the argument's
  // home slot when the cache is used as direct-mapped (by gathers).
  static size_t slot_of(double a) {
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    return static_cast<size_t>(((bits ^ (bits >> 32)) * kMultiplier) >> (64 - kBits - 2));
  }
  static size_t set_of(double a) { return slot_of(a) >> 2; }

  // exp(a) through a's home slot alone (the direct-mapped use).
  double exp_at_home(double a) {
    const size_t slot = slot_of(a);
    Set& s = sets_[slot >> 2];
    const size_t way = slot & 3;
    if (s.key[way] == a) return s.value[way];
    s.key[way] = a;
    s.value[way] = std::exp(a);
    return s.value[way];
  }

  // A miss: the set's arguments move one way down, the oldest leaves.
  static double insert(Set& s, double a) {
    for (int w = kWays - 1; w > 0; --w) {
      s.key[w] = s.key[w - 1];
      s.value[w] = s.value[w - 1];
    }
    s.key[0] = a;
    s.value[0] = std::exp(a);
    return s.value[0];
  }

#if VELTO_X86_DISPATCH
  // weights() by vectors (see there).
  void weights_avx2(const double* util, const uint8_t* allowed, int n, double mu, double* weight);
#endif
  std::vector<Set> sets_;
};

}  // namespace velto

#endif
