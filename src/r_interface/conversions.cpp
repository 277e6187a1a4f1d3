// Conversions shared by every R-facing function.
#include "conversions.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace velto_r {

// Converts R scalars and vectors to the types the native routines take, checks sizes and memory
// before anything is allocated, and copies results back into R vectors. Sizes pass through
// element_count, whose special results for negative and oversized products are understood by
// require_length. Problems with arguments are thrown as standard exceptions, so callers need a
// guard that turns them into R errors. The only state kept is the memory limit, which is worked
// out once.
int int_scalar(SEXP x) {
  // Only a single double needs the range check; other types and lengths go straight to cpp11. 3e9
  // and NaN are refused here, while NA passes on to cpp11.
  if (Rf_isReal(x) && Rf_xlength(x) == 1) {
    const double value = REAL_ELT(x, 0);
    // Casting a double outside the int range is undefined; INT_MIN is NA.
    if (!ISNA(value) && (!std::isfinite(value) || value > static_cast<double>(INT_MAX) ||
                         value <= static_cast<double>(INT_MIN)))
      throw std::length_error("Expected single integer value");
  }
  return cpp11::as_cpp<int>(x);
}

double double_scalar(SEXP x) { return cpp11::as_cpp<double>(x); }

// Every nonzero value becomes 1, including NA, which R stores as INT_MIN.
std::vector<uint8_t> adjacency_bytes(const cpp11::integers& x) {
  std::vector<uint8_t> bytes(static_cast<size_t>(x.size()));
  size_t k = 0;
  for (int value : x) bytes[k++] = value != 0 ? 1 : 0;
  return bytes;
}

// Always returns `count` values: a shorter x leaves zeros at the end, and surplus values are
// ignored.
std::vector<float> narrowed_floats(const cpp11::doubles& x, int64_t count) {
  std::vector<float> values(static_cast<size_t>(count));
  const int64_t available = x.size();
  for (int64_t k = 0; k < count && k < available; ++k)
    values[k] = static_cast<float>(x[k]);
  return values;
}

std::vector<int32_t> int_values(const cpp11::integers& x) {
  return std::vector<int32_t>(x.begin(), x.end());
}

uint64_t seed_from_double(double seed) {
  if (!std::isfinite(seed)) throw std::invalid_argument("seed must be a finite number");
  // Drops the fraction towards zero, so 42.9 and 42 give the same seed.
  const double whole = std::trunc(seed);
  constexpr double two63 = 9223372036854775808.0;
  constexpr double two64 = 18446744073709551616.0;
  if (whole >= two64 || whole < -two63)
    throw std::invalid_argument("seed must lie in [0, 2^64)");
  // From 2^63 on, the value does not fit int64_t, so the lower part is converted and the top bit
  // set separately. For 2^63 + 2048 the subtraction leaves exactly 2048.
  if (whole >= two63) return static_cast<uint64_t>(whole - two63) | (uint64_t{1} << 63);
  // Converting a negative double directly to an unsigned type is undefined. Going through int64_t
  // wraps it instead, so -1 gives 18446744073709551615.
  if (whole < 0) return static_cast<uint64_t>(static_cast<int64_t>(whole));
  return static_cast<uint64_t>(whole);
}

// Negative factors are looked for first, so that one of them gives -1 even where the other factors
// would overflow.
int64_t element_count(std::initializer_list<int64_t> factors) {
  for (int64_t f : factors)
    if (f < 0) return -1;
  int64_t product = 1;
  for (int64_t f : factors) {
    // Saturates, so that no R vector can be long enough.
    if (f != 0 && product > (int64_t{1} << 62) / f) return INT64_MAX;
    product *= f;
  }
  return product;
}

// Works in doubles, so a huge request gives a large number instead of overflowing. Negative
// factors count as zero: {1000, 100} at 5 bytes gives 500000.
double bytes_of(std::initializer_list<int64_t> factors, double element_bytes) {
  double bytes = element_bytes;
  for (int64_t f : factors) bytes *= static_cast<double>(f < 0 ? 0 : f);
  return bytes;
}

namespace {

// The machine's physical memory in bytes; infinity where it is not known.
double physical_memory() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // Each factor is converted before multiplying, since the product could overflow a 32-bit long.
  if (pages > 0 && page > 0) return static_cast<double>(pages) * static_cast<double>(page);
#endif
  return HUGE_VAL;
}

std::string gigabytes(double bytes) {
  char text[64];
  snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

}  // namespace

void require_memory(const char* what, double bytes, const char* advice) {
  // R's vectors have at most 2^52 elements of at least a byte. The memory
  // is asked of the system once (a system call, paid by every small call
  // otherwise).
  static const double limit = std::min(physical_memory(), 4503599627370496.0);
  // Where the physical memory is unknown, the limit is 2^52 bytes, as the smaller of that and
  // infinity.
  if (bytes <= limit) return;
  throw std::invalid_argument(std::string(what) + " would need " + gigabytes(bytes) +
                              " of memory, more than this machine's " + gigabytes(limit) + ": " +
                              advice);
}

int32_t words_per_row_of(int n) {
  // Rounds up to whole 32-bit words: 32 gives 1, 33 gives 2 and 0 gives 0. Widening first keeps n
  // + 31 from overflowing near INT_MAX.
  return static_cast<int32_t>((static_cast<int64_t>(n) + 31) / 32);
}

void require_length(const char* name, R_xlen_t actual, int64_t needed, const char* formula) {
  // A negative `needed`, as element_count returns for a negative dimension, passes without an
  // error, so callers that go on to use the dimension as a size must check it themselves. A
  // saturated count fails for any real vector.
  if (needed < 0 || static_cast<int64_t>(actual) >= needed) return;
  throw std::invalid_argument("'" + std::string(name) + "' has " + std::to_string(actual) +
                              " elements but " + std::to_string(needed) + " (" + formula +
                              ") are needed");
}

void stop_on_status(const char* routine, int status) {
  if (status != 0) cpp11::stop("%s failed (status %d)", routine, status);
}

namespace {

// The overloads let the template below pick the right R accessor from the output type and write
// through a raw pointer.
double* storage(cpp11::writable::doubles& v) { return REAL(static_cast<SEXP>(v)); }
int* storage(cpp11::writable::integers& v) { return INTEGER(static_cast<SEXP>(v)); }

template <typename Out, typename In>
Out r_vector_from(const std::vector<In>& values) {
  Out out(static_cast<R_xlen_t>(values.size()));
  auto* target = storage(out);
  // The conversions in use here only widen, from float to double or from byte to int, so no value
  // changes.
  for (size_t k = 0; k < values.size(); ++k) target[k] = values[k];
  return out;
}

}  // namespace

cpp11::writable::doubles r_doubles_from(const std::vector<float>& values) {
  return r_vector_from<cpp11::writable::doubles>(values);
}
cpp11::writable::doubles r_doubles_from(const std::vector<double>& values) {
  return r_vector_from<cpp11::writable::doubles>(values);
}
cpp11::writable::integers r_integers_from(const std::vector<int32_t>& values) {
  return r_vector_from<cpp11::writable::integers>(values);
}
cpp11::writable::integers r_integers_from(const std::vector<uint8_t>& values) {
  return r_vector_from<cpp11::writable::integers>(values);
}

}  // namespace velto_r
