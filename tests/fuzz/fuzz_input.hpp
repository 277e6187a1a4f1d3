// What every fuzz target shares: small sizes, byte networks and arbitrary
// floats drawn from the fuzzer's bytes. Sizes stay small so that one call
// takes milliseconds; values are arbitrary (NaN, infinities, extremes).
#ifndef VELTO_FUZZ_INPUT_HPP
#define VELTO_FUZZ_INPUT_HPP

#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

namespace velto_fuzz {

// A count in lo..hi, or now and then one just outside (the routines must
// refuse it, not read past their arrays).
inline int count(FuzzedDataProvider& in, int lo, int hi) {
  const int v = in.ConsumeIntegralInRange<int>(lo - 1, hi + 1);
  return v;
}

inline std::vector<uint8_t> bytes(FuzzedDataProvider& in, size_t size) {
  std::vector<uint8_t> out(size == 0 ? 1 : size);
  for (auto& b : out) b = in.ConsumeBool() ? 1 : 0;
  return out;
}

// Any float: finite, NaN or infinite.
inline float any_float(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return __builtin_nanf("");
    case 1: return __builtin_inff();
    case 2: return -__builtin_inff();
    case 3: return in.ConsumeFloatingPoint<float>();
    default: return in.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f);
  }
}

inline std::vector<float> floats(FuzzedDataProvider& in, size_t size) {
  std::vector<float> out(size == 0 ? 1 : size);
  for (auto& v : out) v = any_float(in);
  return out;
}

inline std::vector<double> doubles(FuzzedDataProvider& in, size_t size) {
  std::vector<double> out(size == 0 ? 1 : size);
  for (auto& v : out) v = any_float(in);
  return out;
}

inline std::vector<int32_t> ints(FuzzedDataProvider& in, size_t size, int lo, int hi) {
  std::vector<int32_t> out(size == 0 ? 1 : size);
  for (auto& v : out) v = in.ConsumeIntegralInRange<int32_t>(lo, hi);
  return out;
}

inline size_t cells(int n) { return n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(n) : 0; }

}  // namespace velto_fuzz

#endif
