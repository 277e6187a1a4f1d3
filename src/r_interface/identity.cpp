// R-facing identity and thread-count functions.
#include "r_facing.hpp"

#ifdef _OPENMP
#include <omp.h>
#endif

#include "velto_native.h"

int velto_abi_version_() { return velto_abi_version(); }

// This build has no graphics-card back end.
int velto_has_cuda_() { return 0; }

int velto_set_num_threads_(int n) {
#ifdef _OPENMP
  const int previous = omp_get_max_threads();
  omp_set_num_threads(n > 0 ? n : 1);
  return previous;
#else
  (void)n;
  return 1;
#endif
}
