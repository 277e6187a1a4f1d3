// Loops compiled for several x86-64 instruction sets and chosen at load time
// (GCC on Linux; elsewhere the one portable build). Only for loops whose
// every variant gives the same results: integer arithmetic, or floating-point
// work that merely screens. VELTO_EXACT_VECTOR_CLONES also serves exact
// floating-point loops: the AVX-512 variant would otherwise fuse a * b + c
// into one rounding, so contraction is switched off; the separate IEEE
// additions and products are then the same on every width.
#ifndef VELTO_CORE_VECTOR_CLONES_HPP
#define VELTO_CORE_VECTOR_CLONES_HPP

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define VELTO_X86_DISPATCH 1
#include <immintrin.h>
#define VELTO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define VELTO_EXACT_VECTOR_CLONES \
  __attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off")))
#else
#define VELTO_X86_DISPATCH 0
#define VELTO_VECTOR_CLONES
#define VELTO_EXACT_VECTOR_CLONES
#endif

#endif
