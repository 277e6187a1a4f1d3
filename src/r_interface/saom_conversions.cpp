// Conversions shared by the actor-oriented R-facing functions.
#include "saom_conversions.hpp"

#include "conversions.hpp"
#include "core/bit_rows.hpp"

namespace velto_r {

// Turns R vectors into contiguous native arrays: networks packed to bits, typed copies, and rows
// repeated once per run. The conversions that take a vector check its length before reading it, so
// a short one is refused by name instead of being read past its end. The optional forms test for
// an empty vector first and otherwise follow the same path as the required forms. Each result owns
// its storage, so it stays valid independently of the R vector it came from.
PackedNetworks packed_networks(const char* name, const cpp11::integers& adj, int n, int count,
                               bool with_transposed) {
  require_length(name, adj.size(), element_count({count, n, n}),
                 count == 1 ? "n*n" : "networks*n*n");
  PackedNetworks packed;
  if (n < 1 || count < 1) return packed;
  const std::vector<uint8_t> bytes = adjacency_bytes(adj);
  const size_t words = static_cast<size_t>(n) * velto::words_per_row(n);
  // Widened before multiplying: n = 50000 gives 2.5e9 cells, more than an int holds.
  const size_t cells = static_cast<size_t>(n) * n;
  packed.rows.resize(words * count);
  if (with_transposed) packed.cols.resize(words * count);
  // Input and output advance by different strides: with n = 3, network 1 starts at byte 9 of the
  // input but at word 3*W of the rows.
  for (int k = 0; k < count; ++k)
    velto::pack_bit_rows(bytes.data() + k * cells, n, packed.rows.data() + k * words,
                         with_transposed ? packed.cols.data() + k * words : nullptr);
  return packed;
}

namespace {

template <typename T, typename RVector>
std::vector<T> prefix_copy(const char* name, const RVector& x, int64_t count, const char* formula) {
  require_length(name, x.size(), count, formula);
  std::vector<T> values(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) values[k] = x[k];
  return values;
}

}  // namespace

std::vector<int32_t> int_copy(const char* name, const cpp11::integers& x, int64_t count,
                              const char* formula) {
  return prefix_copy<int32_t>(name, x, count, formula);
}

std::vector<double> double_copy(const char* name, const cpp11::doubles& x, int64_t count,
                                const char* formula) {
  return prefix_copy<double>(name, x, count, formula);
}

std::vector<int32_t> optional_ints(const char* name, const cpp11::integers& x, int64_t count,
                                   const char* formula) {
  // Must come before the length check, which would refuse an empty vector whenever count is
  // positive.
  if (x.size() == 0) return {};
  return int_copy(name, x, count, formula);
}

std::vector<double> optional_doubles(const char* name, const cpp11::doubles& x, int64_t count,
                                     const char* formula) {
  if (x.size() == 0) return {};
  return double_copy(name, x, count, formula);
}

std::vector<float> optional_floats(const char* name, const cpp11::doubles& x, int64_t count,
                                   const char* formula) {
  if (x.size() == 0) return {};
  require_length(name, x.size(), count, formula);
  return narrowed_floats(x, count);
}

std::vector<uint8_t> optional_bytes(const char* name, const cpp11::integers& x, int64_t count,
                                    const char* formula) {
  if (x.size() == 0) return {};
  require_length(name, x.size(), count, formula);
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) bytes[k] = x[k] != 0 ? 1 : 0;
  return bytes;
}

std::vector<float> per_run_floats(const char* name, const cpp11::doubles& x, int64_t count,
                                  int64_t runs, const char* formula) {
  require_length(name, x.size(), count, formula);
  const std::vector<float> row = narrowed_floats(x, count);
  std::vector<float> values(static_cast<size_t>(element_count({runs, count})));
  // The modulo restarts the row for each run: with count 2 and 3 runs, k = 5 reads row[1], the
  // second value of the last run. With count 0 the loop body never runs, so there is no division
  // by zero.
  for (size_t k = 0; k < values.size(); ++k) values[k] = row[k % row.size()];
  return values;
}

std::vector<float> per_run_float(double value, int64_t runs) {
  return std::vector<float>(static_cast<size_t>(runs), static_cast<float>(value));
}

}  // namespace velto_r
