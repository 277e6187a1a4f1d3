// What every parallel region of the samplers shares: stopping early when the
// host asks (its poll runs on the calling thread, the workers only read a
// flag between small blocks of work) or when a unit of work fails, and
// turning a failure into an exception on the calling thread once the region
// has ended, so that nothing escapes a worker thread.
#ifndef VELTO_CORE_WORKER_REGION_HPP
#define VELTO_CORE_WORKER_REGION_HPP

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/threads.hpp"
#include "velto_native.h"

namespace velto {

class WorkerRegion {
 public:
  // The host's poll runs at the calling thread's first check and then at
  // most every kPollInterval; a stop reaches every worker at its next check,
  // a few milliseconds later.
  static constexpr std::chrono::milliseconds kPollInterval{40};

  // `hook` may be null (the region never stops early); `units` is the number
  // of chains or runs, reported to the hook as the total.
  WorkerRegion(const velto_poll_hook* hook, int64_t units)
      : hook_(hook && hook->poll ? hook : nullptr),
        units_(units),
        host_(std::this_thread::get_id()),
        next_poll_(std::chrono::steady_clock::now()) {}

  WorkerRegion(const WorkerRegion&) = delete;
  WorkerRegion& operator=(const WorkerRegion&) = delete;

  // Called by every thread between small blocks of work: whether to stop.
  // On the calling thread it also runs the host's poll when it is due.
  bool stop_requested() {
    if (hook_ && std::this_thread::get_id() == host_) poll_if_due();
    return stop_.load(std::memory_order_relaxed);
  }

  // A chain or run has written all its outputs.
  void unit_done() { done_.fetch_add(1, std::memory_order_relaxed); }

  // Runs `work` and records, instead of propagating, whatever it throws;
  // the first failure also stops the other units.
  template <typename Work>
  void guard(Work&& work) noexcept {
    try {
      work();
    } catch (const std::bad_alloc&) {
      record_failure(kAllocation, "");
    } catch (const std::exception& e) {
      record_failure(kOther, e.what());
    } catch (...) {
      record_failure(kOther, "unknown cause");
    }
  }

  // The calling thread, once out of work of its own, keeps polling the host
  // until the other threads have finished their units or the work stops.
  void wait_for_team() {
    if (!hook_ || std::this_thread::get_id() != host_) return;
    while (done_.load(std::memory_order_relaxed) < units_ && !stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // After the region, on the calling thread: std::bad_alloc when a unit could
  // not get its memory, std::runtime_error for any other failure,
  // VELTO_CANCELLED when the host asked to stop, else VELTO_OK.
  velto_status finish() const {
    switch (failure_.load()) {
      case kAllocation:
        throw std::bad_alloc();
      case kOther:
        throw std::runtime_error("a worker thread failed: " + failure_what_);
      default:
        return cancelled_.load() ? VELTO_CANCELLED : VELTO_OK;
    }
  }

 private:
  enum Failure { kNone = 0, kAllocation = 1, kOther = 2 };

  void poll_if_due() {
    if (stop_.load(std::memory_order_relaxed)) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_poll_) return;
    next_poll_ = now + kPollInterval;
    if (hook_->poll(hook_->context, done_.load(std::memory_order_relaxed), units_) != 0) {
      cancelled_.store(true);
      stop_.store(true, std::memory_order_relaxed);
    }
  }

  // Only the first failing thread writes the text; it is read after the
  // region's closing barrier.
  void record_failure(Failure kind, const char* what) noexcept {
    int expected = kNone;
    if (failure_.compare_exchange_strong(expected, kind)) {
      try {
        failure_what_ = what;
      } catch (...) {
      }
    }
    stop_.store(true, std::memory_order_relaxed);
  }

  const velto_poll_hook* hook_;
  const int64_t units_;
  const std::thread::id host_;
  std::chrono::steady_clock::time_point next_poll_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<int> failure_{kNone};
  std::atomic<int64_t> done_{0};
  std::string failure_what_;
};

// Runs run_chain(c, workspace, region) for the chains c = 0 .. chains - 1, one
// chain per grab of a dynamic schedule. Each thread makes its workspace with
// make_workspace(slot) at its first chain, inside the guard, so a workspace
// that cannot get its buffers is reported on the calling thread afterwards.
template <typename Workspace, typename Make, typename Run>
velto_status run_chain_team(const velto_poll_hook* hook, int chains, Make&& make_workspace,
                            Run&& run_chain) {
  WorkerRegion region(hook, chains);
#pragma omp parallel num_threads(team_for(chains))
  {
    std::optional<Workspace> ws;
#pragma omp for schedule(dynamic, 1) nowait
    for (int c = 0; c < chains; ++c) {
      if (region.stop_requested()) continue;
      region.guard([&] {
        if (!ws) make_workspace(ws);
        run_chain(c, *ws, region);
        region.unit_done();
      });
    }
    region.wait_for_team();
  }
  return region.finish();
}

}  // namespace velto

#endif
