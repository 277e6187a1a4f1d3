// ALAAM exposure counts: how many adopters each actor sends ties to and
// receives ties from.
#include <cstdint>
#include <vector>

#include "velto_native.h"

extern "C" velto_status velto_alaam_stats(const uint8_t* adj, const uint8_t* y, int n,
                                          double* con_out, double* con_in) {
  if (!adj || !y || !con_out || !con_in) return VELTO_ERR_ARG;
  if (n < 1 || n > 65535) return VELTO_ERR_RANGE;
  const size_t size = static_cast<size_t>(n);
  // The in-sums walk the matrix row by row (row j adds y_j to every actor j
  // sends a tie to) instead of reading columns with a stride of n bytes.
  std::vector<int64_t> in_sum(size, 0);
  for (size_t i = 0; i < size; ++i) {
    const uint8_t* row = adj + i * size;
    int64_t out_sum = 0;
    for (size_t j = 0; j < size; ++j) out_sum += row[j] * y[j];
    con_out[i] = static_cast<double>(out_sum);
    const int64_t weight = y[i];
    if (weight == 0) continue;
    for (size_t j = 0; j < size; ++j) in_sum[j] += row[j] * weight;
  }
  for (size_t i = 0; i < size; ++i) con_in[i] = static_cast<double>(in_sum[i]);
  return VELTO_OK;
}
