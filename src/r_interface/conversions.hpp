// Conversions shared by every R-facing function: int scalars, adjacency
// bytes, single-precision narrowing, seeds, length checks, optional arrays
// and R vectors built from native outputs.
#ifndef VELTO_R_CONVERSIONS_HPP
#define VELTO_R_CONVERSIONS_HPP

#include <cstdint>
#include <vector>

#include <cpp11.hpp>

namespace velto_r {

// An int scalar as R passes it: integer (NA kept), whole double or NA, or
// logical NA. A whole double outside the int range is refused rather than
// cast, like 2.5 or TRUE: "Expected single integer value".
int int_scalar(SEXP x);

// A double scalar: double, integer (NA -> NA_real_) or logical NA.
double double_scalar(SEXP x);

// Element k becomes byte k: 1 for any non-zero value, NA included.
std::vector<uint8_t> adjacency_bytes(const cpp11::integers& x);

// The first `count` values narrowed to single precision (count >= 0 and not
// above the length; negative counts fail in the vector allocation).
std::vector<float> narrowed_floats(const cpp11::doubles& x, int64_t count);

// All values of an integer vector as 32-bit ints.
std::vector<int32_t> int_values(const cpp11::integers& x);

// Data pointer of a copied R vector that is never null, even when empty:
// R hands over a valid pointer for an empty vector, so an empty vector is
// an array of zero elements rather than a missing one.
template <typename T>
const T* array_data(const std::vector<T>& values) {
  static const T empty{};
  return values.empty() ? &empty : values.data();
}

// Data pointer of an optional copied vector: null when the copy is empty
// (an absent array, so that the native default applies).
template <typename T>
T* optional_data(std::vector<T>& values) {
  return values.empty() ? nullptr : values.data();
}
template <typename T>
const T* optional_data(const std::vector<T>& values) {
  return values.empty() ? nullptr : values.data();
}

// Seed of the random streams: truncated toward zero; values from 2^63 to
// below 2^64 keep their magnitude and negative values wrap modulo 2^64.
// NaN, infinities and magnitudes of 2^64 or more are refused.
uint64_t seed_from_double(double seed);

// Product of counts: -1 when any factor is negative (the allocation of that
// count then reports the error), INT64_MAX when the product exceeds 2^62.
int64_t element_count(std::initializer_list<int64_t> factors);

// Bytes of an array of the product of `factors` elements of `element_bytes`
// each, in double precision so that no product overflows.
double bytes_of(std::initializer_list<int64_t> factors, double element_bytes);

// Refuses, before anything is allocated, a call whose outputs would need
// `bytes` of memory when that is more than this machine has (or longer
// than an R vector can be): "<what> would need 16.0 GB of memory, more than
// this machine's 7.8 GB: <advice>".
void require_memory(const char* what, double bytes, const char* advice);

// 32-bit words per bit row of n nodes, (n + 31) / 32, counted in 64 bits so
// that no n overflows (the engine rejects the sizes it cannot take).
int32_t words_per_row_of(int n);

// Refuses a vector shorter than the native code reads: "'adj' has 3
// elements but 4 (n*n) are needed". A negative `needed` checks nothing.
void require_length(const char* name, R_xlen_t actual, int64_t needed, const char* formula);

// New R vectors from native outputs: single precision widened to double,
// bytes widened to integers 0 or 1.
cpp11::writable::doubles r_doubles_from(const std::vector<float>& values);
cpp11::writable::doubles r_doubles_from(const std::vector<double>& values);
cpp11::writable::integers r_integers_from(const std::vector<int32_t>& values);
cpp11::writable::integers r_integers_from(const std::vector<uint8_t>& values);

// Raises "<routine> failed (status N)" for a non-zero status.
void stop_on_status(const char* routine, int status);

}  // namespace velto_r

#endif
