// The guard around the body of every .Call routine: C++ exceptions become R
// errors shown without a call, R's unwinding resumes, and an interrupted
// sampler becomes R's interrupt, once every C++ frame of the call has been
// destroyed.
#ifndef VELTO_R_ROUTINE_GUARD_HPP
#define VELTO_R_ROUTINE_GUARD_HPP

#include <array>
#include <cstring>
#include <new>
#include <utility>

#include <cpp11/declarations.hpp>

#include "conversions.hpp"
#include "interrupts.hpp"

// R's interrupt condition and jump (declared in Rinterface.h, which also
// defines macros we do not want here).
extern "C" void Rf_onintr(void);

namespace velto_r {
// What a call that could not get its memory says.
inline constexpr const char* kOutOfMemory =
    "not enough memory for this call (an allocation failed): ask for fewer chains, samples or "
    "runs, or use a smaller network";
}  // namespace velto_r

// The body of every routine: like cpp11's BEGIN_CPP11 / END_CPP11, which
// resume R's unwinding or raise the text of a C++ exception as an R error,
// and also turning an interrupted sampler into R's interrupt, once every C++
// frame of the call has been destroyed.
#define VELTO_BEGIN                                                \
  SEXP velto_unwind_token = R_NilValue;                            \
  bool velto_interrupted = false;                                  \
  char velto_message[8192] = "";                                   \
  try {
#define VELTO_END                                                          \
  }                                                                        \
  catch (cpp11::unwind_exception & e) {                                    \
    velto_unwind_token = e.token;                                          \
  }                                                                        \
  catch (const velto_r::Interrupted&) {                                    \
    velto_interrupted = true;                                              \
  }                                                                        \
  catch (const std::bad_alloc&) {                                          \
    strncpy(velto_message, velto_r::kOutOfMemory, sizeof(velto_message) - 1); \
  }                                                                        \
  catch (std::exception & e) {                                             \
    strncpy(velto_message, e.what(), sizeof(velto_message) - 1);           \
  }                                                                        \
  catch (...) {                                                            \
    strncpy(velto_message, "C++ error (unknown cause)", sizeof(velto_message) - 1); \
  }                                                                        \
  if (velto_interrupted) Rf_onintr();                                      \
  if (velto_message[0] != '\0') Rf_errorcall(R_NilValue, "%s", velto_message); \
  if (velto_unwind_token != R_NilValue) R_ContinueUnwind(velto_unwind_token); \
  return R_NilValue;

// Argument kinds of the routine tables. Named apart from cpp11's own
// int_vector()/double_vector() (cpp11 0.5 and later), which would make every
// unqualified call ambiguous.
namespace velto_routine_args {
inline cpp11::integers int_vector(SEXP x) { return cpp11::integers(x); }
inline cpp11::doubles double_vector(SEXP x) { return cpp11::doubles(x); }
inline int as_int(SEXP x) { return velto_r::int_scalar(x); }
inline double as_double(SEXP x) { return velto_r::double_scalar(x); }
}  // namespace velto_routine_args

// A .Call routine of N SEXP arguments that hands them, in order, to `body`
// as one array, inside the guard: for routines whose long argument lists are
// read into one record.
template <size_t N, SEXP (*body)(const std::array<SEXP, N>&),
          typename = std::make_index_sequence<N>>
struct ArrayRoutine;

template <size_t N, SEXP (*body)(const std::array<SEXP, N>&), size_t... I>
struct ArrayRoutine<N, body, std::index_sequence<I...>> {
  template <size_t>
  using Arg = SEXP;
  static SEXP call(Arg<I>... args) {
    VELTO_BEGIN
    return body(std::array<SEXP, N>{args...});
    VELTO_END
  }
};

#endif
