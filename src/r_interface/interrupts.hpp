// Interrupts and progress of the samplers. The engine polls a hook on the R
// thread; the hook checks for a user interrupt without letting R jump over
// C++ frames, and reports the chains or runs done to a progress reporter
// that the R code may set.
#ifndef VELTO_R_INTERRUPTS_HPP
#define VELTO_R_INTERRUPTS_HPP

#include <cpp11.hpp>

#include "velto_native.h"

namespace velto_r {

// Thrown when a sampler stopped because the user interrupted it. The routine
// glue turns it into R's interrupt condition once every C++ frame is gone.
struct Interrupted {};

// Throws Interrupted when the user has interrupted; for long loops of the
// glue between native calls.
void throw_if_interrupted();

// The poll hook handed to the *_polled samplers.
const velto_poll_hook* r_poll_hook();

// Raises Interrupted for a cancelled sampler, else the status error of the
// routine (as stop_on_status).
void check_sampler_status(const char* routine, int status);

// Sets (a function of `done` and `total`) or clears (NULL) the progress
// reporter that the hook calls while a sampler runs; returns NULL.
SEXP set_progress_reporter(SEXP reporter);

}  // namespace velto_r

#endif
