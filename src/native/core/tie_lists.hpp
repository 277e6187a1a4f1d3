// Out- and in-neighbour lists of a byte adjacency matrix, and a scan of a
// byte row that skips zero bytes eight at a time, for work whose cost should
// follow the number of ties rather than n^2.
#ifndef VELTO_CORE_TIE_LISTS_HPP
#define VELTO_CORE_TIE_LISTS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velto {

// Calls tie(j) for every non-zero byte of a row of n bytes, in increasing j,
// skipping eight zero bytes at a time.
template <typename Tie>
void for_each_tie(const uint8_t* row, int n, Tie tie) {
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t eight;
    std::memcpy(&eight, row + j, sizeof eight);
    if (!eight) continue;
    for (int b = j; b < j + 8; ++b)
      if (row[b]) tie(b);
  }
  for (; j < n; ++j)
    if (row[j]) tie(j);
}

// Compressed lists, each in increasing node order: out(i) holds the j with
// i -> j, in(j) the i with i -> j (self-ties included). Buffers are reused
// from one load to the next.
class TieLists {
 public:
  struct Range {
    const int* first;
    const int* last;
    const int* begin() const { return first; }
    const int* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
  };

  void load(const uint8_t* adj, int n) {
    out_start_.assign(static_cast<size_t>(n) + 1, 0);
    in_start_.assign(static_cast<size_t>(n) + 1, 0);
    out_node_.clear();
    for (int i = 0; i < n; ++i) {
      for_each_tie(adj + static_cast<size_t>(i) * n, n, [&](int j) {
        out_node_.push_back(j);
        ++in_start_[j + 1];
      });
      out_start_[i + 1] = out_node_.size();
    }
    for (int j = 0; j < n; ++j) in_start_[j + 1] += in_start_[j];
    in_node_.resize(out_node_.size());
    fill_.assign(in_start_.begin(), in_start_.end() - 1);
    for (int i = 0; i < n; ++i)
      for (int j : out(i)) in_node_[fill_[j]++] = i;
  }

  Range out(int i) const { return range(out_node_, out_start_, i); }
  Range in(int j) const { return range(in_node_, in_start_, j); }

 private:
  static Range range(const std::vector<int>& node, const std::vector<size_t>& start, int i) {
    return {node.data() + start[i], node.data() + start[i + 1]};
  }

  std::vector<size_t> out_start_, in_start_, fill_;
  std::vector<int> out_node_, in_node_;
};

}  // namespace velto

#endif
