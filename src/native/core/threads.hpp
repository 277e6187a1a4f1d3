// The one place that talks to the OpenMP runtime. Built without OpenMP, every
// parallel region runs on the calling thread alone; results never depend on
// the number of threads, so they are the same either way.
#ifndef VELTO_CORE_THREADS_HPP
#define VELTO_CORE_THREADS_HPP

#include <algorithm>
#include <cstdint>
#include <thread>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace velto {

// Team size of the next parallel region, as set by set_max_threads().
inline int max_threads() {
#ifdef _OPENMP
  return omp_get_max_threads();
#else
  return 1;
#endif
}

// Sets the team size of later regions opened by the calling thread.
inline void set_max_threads(int n) {
#ifdef _OPENMP
  omp_set_num_threads(n > 0 ? n : 1);
#else
  (void)n;
#endif
}

// Size of the current team and this thread's index in it.
inline int team_size() {
#ifdef _OPENMP
  return omp_get_num_threads();
#else
  return 1;
#endif
}

inline int thread_index() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

// Largest team that can do `units` independent units of work: no more
// threads than units, and never more than a few per core, however large the
// requested count (thousands of threads exhaust memory or the runtime).
inline int team_for(int64_t units) {
  // Read once: the query opens a system file, a cost that calls of a few
  // runs (the single runs of a fit's phase 2) would pay every time.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int64_t ceiling = std::min<int64_t>(4 * static_cast<int64_t>(cores), 1024);
  return static_cast<int>(std::max<int64_t>(1, std::min({static_cast<int64_t>(max_threads()), units, ceiling})));
}

}  // namespace velto

#endif
