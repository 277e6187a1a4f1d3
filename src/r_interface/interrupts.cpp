// Interrupt checks and progress reports made from the engine's poll hook.
#include "interrupts.hpp"

#include <algorithm>
#include <chrono>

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

// Reports go by the clock, not by the engine's polls: at most one every
// kReportInterval, and never more than a fifth of the time, so that a slow
// reporter cannot stall the sampler that it reports on (a new phase, with
// another total, is reported at once). A report running
// when the reporter itself calls a sampler makes no nested report (the
// reporter would otherwise recurse without end).
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kReportInterval{250};

struct ReportSchedule {
  bool reporting = false;
  Clock::time_point next{};
  int64_t total = -1;  // of the last report: a new phase is reported at once
};

ReportSchedule& report_schedule() {
  static ReportSchedule schedule;
  return schedule;
}

// An error in the reporter is R's to print; it never stops the sampler.
void report_progress(int64_t done, int64_t total) {
  ReportSchedule& schedule = report_schedule();
  if (progress_reporter == R_NilValue || schedule.reporting) return;
  const Clock::time_point start = Clock::now();
  if (start < schedule.next && total == schedule.total) return;
  schedule.total = total;
  Report report{static_cast<double>(done), static_cast<double>(total)};
  schedule.reporting = true;
  R_ToplevelExec(call_reporter, &report);
  schedule.reporting = false;
  const Clock::time_point end = Clock::now();
  schedule.next = end + std::max<Clock::duration>(kReportInterval, 4 * (end - start));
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
  // A new reporter gets its first report at the first poll.
  report_schedule() = ReportSchedule{};
  return R_NilValue;
}

}  // namespace velto_r
