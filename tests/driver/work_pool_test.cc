// The pool of workers alone, on real threads: each wake-up runs the job once, on as many workers
// as started. Only counts are asserted, never an order, and every wait has a deadline.
#include "driver/work_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tvc {
namespace {

// Counts the jobs that ran.
struct Counter {
  std::mutex mutex;
  std::condition_variable changed;
  int jobs = 0;
  static void Job(void* self) {
    auto* counter = static_cast<Counter*>(self);
    {
      const std::lock_guard lock(counter->mutex);
      ++counter->jobs;
    }
    counter->changed.notify_all();
  }
  // Whether `count` jobs ran within a few seconds.
  bool WaitFor(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return jobs >= count; });
  }
};

TEST(WorkPoolTest, EachWakeUpRunsTheJobOnce) {
  Counter counter;
  WorkPool pool;
  ASSERT_EQ(pool.Start(4, &Counter::Job, &counter), 4u);
  pool.Wake(3);
  ASSERT_TRUE(counter.WaitFor(3));
  // More wake-ups than workers at once: one job a worker.
  pool.Wake(100);
  ASSERT_TRUE(counter.WaitFor(7));
  pool.Stop();
  EXPECT_EQ(counter.jobs, 7);
}

TEST(WorkPoolTest, WithoutWorkersNothingRuns) {
  Counter counter;
  WorkPool pool;
  EXPECT_EQ(pool.Start(0, &Counter::Job, &counter), 0u);
  pool.Wake(5);
  pool.Stop();
  EXPECT_EQ(counter.jobs, 0);
}

}  // namespace
}  // namespace tvc
