// Population counts of bit-row intersections, with the hardware instruction
// chosen at run time: R compiles for the baseline x86-64 instruction set.
#include "core/bit_rows.hpp"

#include <cstring>

namespace velto {
namespace {

// Set bits of one 32-bit word in shifts and adds (vectorises on any x86-64).
inline uint32_t sliced_count(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0Fu;
  v += v >> 8;
  v += v >> 16;
  return v & 0x3Fu;
}

inline uint32_t sliced_count(uint64_t v) {
  return sliced_count(static_cast<uint32_t>(v)) + sliced_count(static_cast<uint32_t>(v >> 32));
}

template <typename Word>
int common_bits_portable(const Word* a, const Word* b, size_t words) {
  int total = 0;
#pragma omp simd reduction(+ : total)
  for (size_t k = 0; k < words; ++k) total += static_cast<int>(sliced_count(a[k] & b[k]));
  return total;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VELTO_POPCNT_DISPATCH 1

// 32-bit rows are counted two words at a time (the order of the words in a
// pair does not change the count of their set bits).
__attribute__((target("popcnt"))) int common_bits_popcnt(const uint32_t* a, const uint32_t* b,
                                                          size_t words) {
  int total = 0;
  size_t k = 0;
  for (; k + 2 <= words; k += 2) {
    uint64_t x, y;
    std::memcpy(&x, a + k, sizeof x);
    std::memcpy(&y, b + k, sizeof y);
    total += __builtin_popcountll(x & y);
  }
  if (k < words) total += __builtin_popcount(a[k] & b[k]);
  return total;
}

__attribute__((target("popcnt"))) int common_bits_popcnt(const uint64_t* a, const uint64_t* b,
                                                          size_t words) {
  int total = 0;
  for (size_t k = 0; k < words; ++k) total += __builtin_popcountll(a[k] & b[k]);
  return total;
}
#endif

}  // namespace

bool has_popcount_instruction() {
#ifdef VELTO_POPCNT_DISPATCH
  return __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

int common_bits(const uint32_t* a, const uint32_t* b, size_t words) {
#ifdef VELTO_POPCNT_DISPATCH
  if (has_popcount_instruction()) return common_bits_popcnt(a, b, words);
#endif
  return common_bits_portable(a, b, words);
}

int common_bits(const uint64_t* a, const uint64_t* b, size_t words) {
#ifdef VELTO_POPCNT_DISPATCH
  if (has_popcount_instruction()) return common_bits_popcnt(a, b, words);
#endif
  return common_bits_portable(a, b, words);
}

}  // namespace velto
