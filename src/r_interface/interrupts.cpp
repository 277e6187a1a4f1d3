// Interrupt checks and progress reports made from the engine's poll hook.
#include "interrupts.hpp"

#include <Rinternals.h>

#include "conversions.hpp"

namespace velto_r {
namespace {

SEXP progress_reporter = R_NilValue;

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// R_ToplevelExec returns FALSE when the check jumped, that is when an
// interrupt was pending; the jump ends inside it, not across our frames.
bool user_interrupted() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

struct Report {
  double done;
  double total;
};

void call_reporter(void* data) {
  const Report* report = static_cast<const Report*>(data);
  SEXP call = PROTECT(Rf_lang3(progress_reporter, Rf_ScalarReal(report->done),
                               Rf_ScalarReal(report->total)));
  Rf_eval(call, R_GlobalEnv);
  UNPROTECT(1);
}

// An error in the reporter is R's to print; it never stops the sampler.
void report_progress(int64_t done, int64_t total) {
  if (progress_reporter == R_NilValue) return;
  Report report{static_cast<double>(done), static_cast<double>(total)};
  R_ToplevelExec(call_reporter, &report);
}

int poll_r(void*, int64_t done, int64_t total) {
  if (user_interrupted()) return 1;
  report_progress(done, total);
  return 0;
}

const velto_poll_hook hook{poll_r, nullptr};

}  // namespace

const velto_poll_hook* r_poll_hook() { return &hook; }

void throw_if_interrupted() {
  if (user_interrupted()) throw Interrupted{};
}

void check_sampler_status(const char* routine, int status) {
  if (status == VELTO_CANCELLED) throw Interrupted{};
  stop_on_status(routine, status);
}

SEXP set_progress_reporter(SEXP reporter) {
  if (reporter != R_NilValue && !Rf_isFunction(reporter))
    throw std::invalid_argument("the progress reporter must be a function or NULL");
  if (progress_reporter != R_NilValue) R_ReleaseObject(progress_reporter);
  progress_reporter = R_NilValue;
  if (reporter != R_NilValue) {
    R_PreserveObject(reporter);
    progress_reporter = reporter;
  }
  return R_NilValue;
}

}  // namespace velto_r
