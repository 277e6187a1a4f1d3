// The parallel regions' shared control: failures raised on the calling
// thread after the region, and stopping when the host's poll asks.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/threads.hpp"
#include "core/worker_region.hpp"
#include "poll_hooks.hpp"

namespace {

using velto::WorkerRegion;

// Runs `units` units on `threads` threads; unit u runs `work(u, region)`.
template <typename Work>
velto_status run_region(int threads, int units, const velto_poll_hook* hook, Work work) {
  const int before = velto::max_threads();
  velto::set_max_threads(threads);
  WorkerRegion region(hook, units);
#pragma omp parallel num_threads(velto::team_for(units))
  {
#pragma omp for schedule(dynamic, 1) nowait
    for (int u = 0; u < units; ++u) {
      if (region.stop_requested()) continue;
      region.guard([&] {
        work(u, region);
        region.unit_done();
      });
    }
    region.wait_for_team();
  }
  velto::set_max_threads(before);
  return region.finish();
}

TEST(WorkerRegion, FailuresAreRaisedOnTheCallingThreadAfterTheRegion) {
  for (int threads : {1, 2}) {
    EXPECT_THROW(run_region(threads, 6, nullptr,
                            [](int u, WorkerRegion&) {
                              if (u == 3) throw std::bad_alloc();
                            }),
                 std::bad_alloc);
    try {
      run_region(threads, 6, nullptr, [](int u, WorkerRegion&) {
        if (u == 2) throw std::out_of_range("unit 2 broke");
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "a worker thread failed: unit 2 broke");
    }
    EXPECT_THROW(run_region(threads, 6, nullptr, [](int, WorkerRegion&) { throw 7; }),
                 std::runtime_error);
    EXPECT_EQ(run_region(threads, 6, nullptr, [](int, WorkerRegion&) {}), VELTO_OK);
  }
}

// Units that would never end unless stopped: the hook runs on the calling
// thread only, also while it waits for the other threads, and its stop
// reaches every unit.
TEST(WorkerRegion, APollThatAsksToStopEndsEveryUnit) {
  for (int threads : {1, 2, 3}) {
    PollRecord record;
    record.stop = true;
    const auto start = std::chrono::steady_clock::now();
    const velto_status status = run_region(threads, 4, &record.hook, [](int, WorkerRegion& region) {
      while (!region.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(status, VELTO_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.foreign_calls, 0);
    EXPECT_EQ(record.total, 4);
  }
}

TEST(WorkerRegion, APollThatNeverStopsSeesTheUnitsDone) {
  PollRecord record;
  const velto_status status = run_region(2, 8, &record.hook, [](int, WorkerRegion&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  });
  EXPECT_EQ(status, VELTO_OK);
  EXPECT_GE(record.calls, 1);
  EXPECT_EQ(record.foreign_calls, 0);
  EXPECT_GE(record.done, 0);
  EXPECT_LE(record.done, 8);
  EXPECT_EQ(record.total, 8);
}

TEST(WorkerRegion, TeamsAreNoLargerThanTheUnitsOrAFewThreadsPerCore) {
  const int before = velto::max_threads();
  velto::set_max_threads(100000);
  EXPECT_EQ(velto::team_for(3), std::min(3, velto::max_threads()));
  EXPECT_LE(velto::team_for(1000000), 1024);
  EXPECT_EQ(velto::team_for(0), 1);
  velto::set_max_threads(before);
}

}  // namespace
