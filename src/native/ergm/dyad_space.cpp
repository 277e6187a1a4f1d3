// Dyad counts and the free-dyad list of a mask.
#include "ergm/dyad_space.hpp"

namespace velto {

// Sets what draw() picks from: every dyad without a mask, otherwise the free_ list built here.
DyadSpace::DyadSpace(int n, bool directed, const uint8_t* mask)
    : n_(n), directed_(directed), masked_(mask != nullptr) {
  // Widened before multiplying, as n * (n - 1) overflows a 32-bit int from n = 46342.
  const int64_t pairs = static_cast<int64_t>(n) * (n - 1);
  count_ = directed ? pairs : pairs / 2;
  proposable_ = static_cast<double>(count_);
  if (!mask) return;
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = mask + static_cast<size_t>(i) * n;
    // Undirected rows stop before the diagonal, so mask entries above it are ignored.
    const int end = directed ? n : i;
    for (int j = 0; j < end; ++j)
      if (j != i && row[j]) free_.push_back(dyad_key(i, j));
  }
  free_count_ = static_cast<int64_t>(free_.size());
  proposable_ = static_cast<double>(free_count_);
}

}  // namespace velto
