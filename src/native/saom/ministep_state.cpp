// The out-of-line loops of the ministep state.
#include "saom/ministep_state.hpp"

#include "core/vector_clones.hpp"

namespace velto {

VELTO_VECTOR_CLONES
void sum_listed_rows(const uint8_t* Y, int32_t n, const int32_t* list, int32_t listed,
                     int32_t* counts) {
  std::fill(counts, counts + n, 0);
  for (int32_t q = 0; q < listed; ++q) {
    const uint8_t* row = Y + static_cast<size_t>(list[q]) * n;
#pragma omp simd
    for (int32_t m = 0; m < n; ++m) counts[m] += row[m];
  }
}

}  // namespace velto
