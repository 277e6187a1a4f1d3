// The poll hook of the samplers' tests: records what it was told and stops
// the work when `stop` is set.
#ifndef VELTO_TEST_POLL_HOOKS_HPP
#define VELTO_TEST_POLL_HOOKS_HPP

#include <cstdint>
#include <thread>

#include "velto_native.h"

struct PollRecord {
  std::thread::id caller = std::this_thread::get_id();
  bool stop = false;
  int stop_at_call = 0;  // when positive, stop from this call on
  int calls_before_stop = 0;  // with `stop`: the calls that still let the work go on
  int calls = 0;
  int foreign_calls = 0;  // calls from a thread other than the caller's
  int64_t done = -1, total = -1;
  velto_poll_hook hook{&PollRecord::poll, this};

  PollRecord() = default;
  PollRecord(const PollRecord&) = delete;
  PollRecord& operator=(const PollRecord&) = delete;

  static int poll(void* context, int64_t done, int64_t total) {
    PollRecord* self = static_cast<PollRecord*>(context);
    ++self->calls;
    if (std::this_thread::get_id() != self->caller) ++self->foreign_calls;
    self->done = done;
    self->total = total;
    const bool due = self->stop_at_call > 0 && self->calls >= self->stop_at_call;
    return (self->stop && self->calls > self->calls_before_stop) || due ? 1 : 0;
  }
};

#endif
