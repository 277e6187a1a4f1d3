// R-facing identity and thread-count functions.
#include "r_facing.hpp"

#include "core/threads.hpp"
#include "velto_native.h"

int velto_abi_version_() { return velto_abi_version(); }

// This build has no graphics-card back end.
int velto_has_cuda_() { return 0; }

// Without OpenMP there is one thread, and setting the count changes nothing.
int velto_set_num_threads_(int n) {
  const int previous = velto::max_threads();
  velto::set_max_threads(n);
  return previous;
}
