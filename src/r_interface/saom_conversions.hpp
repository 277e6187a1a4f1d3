// Conversions shared by the actor-oriented R-facing functions: networks to
// bit rows, optional vectors (an empty R vector is an absent array) and
// per-run copies of rates and parameters.
#ifndef VELTO_R_SAOM_CONVERSIONS_HPP
#define VELTO_R_SAOM_CONVERSIONS_HPP

#include <cstdint>
#include <vector>

#include <cpp11.hpp>

#include "conversions.hpp"

namespace velto_r {

// Bit rows of `count` networks of n actors stored back to back in an R
// integer vector (element k*n*n + i*n + j is the tie i->j of network k; any
// non-zero value, NA included, is a tie).
struct PackedNetworks {
  std::vector<uint32_t> rows;  // count*n*W words, network k from word k*n*W
  std::vector<uint32_t> cols;  // the transposed rows, same layout; empty unless requested
};

// Refuses a vector shorter than count*n*n. With n < 1 or count < 1 there is
// nothing to pack and both results are empty (the native code rejects the size).
PackedNetworks packed_networks(const char* name, const cpp11::integers& adj, int n, int count,
                               bool with_transposed);

// Required vectors: the first `count` values after refusing a shorter vector
// ("'name' has 2 elements but 3 (formula) are needed"). A negative count
// fails in the allocation with the standard length error.
std::vector<int32_t> int_copy(const char* name, const cpp11::integers& x, int64_t count,
                              const char* formula);
std::vector<double> double_copy(const char* name, const cpp11::doubles& x, int64_t count,
                                const char* formula);

// Optional vectors: an empty R vector gives an empty copy (an absent array);
// any other is checked and copied as the required forms do.
std::vector<int32_t> optional_ints(const char* name, const cpp11::integers& x, int64_t count,
                                   const char* formula);
std::vector<double> optional_doubles(const char* name, const cpp11::doubles& x, int64_t count,
                                     const char* formula);
// Narrowed to single precision.
std::vector<float> optional_floats(const char* name, const cpp11::doubles& x, int64_t count,
                                   const char* formula);
// One byte per element, 1 for any non-zero value (NA included).
std::vector<uint8_t> optional_bytes(const char* name, const cpp11::integers& x, int64_t count,
                                    const char* formula);

// `runs` rows of the first `count` values narrowed to single precision (the
// per-run rates and parameters). Negative sizes fail with the length error.
std::vector<float> per_run_floats(const char* name, const cpp11::doubles& x, int64_t count,
                                  int64_t runs, const char* formula);
// `runs` copies of one value narrowed to single precision.
std::vector<float> per_run_float(double value, int64_t runs);

}  // namespace velto_r

#endif
