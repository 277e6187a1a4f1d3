// Contiguous shares of independent runs among the threads of a parallel
// region, so that each run's output depends on its index alone.
#ifndef VELTO_CORE_RUN_BLOCKS_HPP
#define VELTO_CORE_RUN_BLOCKS_HPP

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velto {

struct RunBlock {
  int32_t first;
  int32_t count;
};

// Runs [first, first + count) of thread `thread` of `threads`: blocks in
// thread order, the first (runs mod threads) threads taking one run more.
inline RunBlock run_block(int32_t runs, int thread, int threads) {
  const int32_t base = runs / threads;
  const int32_t extra = runs % threads;
  return {thread * base + std::min<int32_t>(thread, extra), base + (thread < extra ? 1 : 0)};
}

// Whether `count` >= 1 chains or runs can start at stream index `first`:
// first >= 0 and the last index, first + count - 1, fits in int32.
inline bool first_index_in_range(int32_t first, int32_t count) {
  return first >= 0 &&
         static_cast<int64_t>(first) + count - 1 <= std::numeric_limits<int32_t>::max();
}

}  // namespace velto

#endif
