// The batched loops of the Gumbel choice: one ministep's uniforms and their
// screening ratios. Both are compiled for several instruction sets where the
// platform dispatches by CPU; the Philox words are integers and the ratios
// only screen, so every variant leads to the same choice.
#include "saom/gumbel_choice.hpp"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define VELTO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VELTO_VECTOR_CLONES
#endif

namespace velto {

VELTO_VECTOR_CLONES
void uniform_batch(uint32_t c0, uint32_t c1, uint32_t c2, const PhiloxKey& key, int count,
                   double* u) {
  const uint32_t k0 = key[0], k1 = key[1];
#pragma omp simd
  for (int j = 0; j < count; ++j)
    u[j] = uniform_open01(philox_word0(c0, c1, c2, static_cast<uint32_t>(j), k0, k1));
}

VELTO_VECTOR_CLONES
void screening_ratios(int n, const double* w, const double* u, double* ratio) {
#pragma omp simd
  for (int j = 0; j < n; ++j) ratio[j] = w[j] / -screening_log(u[j]);
}

}  // namespace velto
