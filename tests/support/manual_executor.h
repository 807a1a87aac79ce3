// An executor whose workers are the test itself: a job runs only when the test says, on the
// test's own thread, so that no assertion depends on how threads are scheduled.
#ifndef TVC_TESTS_SUPPORT_MANUAL_EXECUTOR_H_
#define TVC_TESTS_SUPPORT_MANUAL_EXECUTOR_H_

#include <algorithm>
#include <cstddef>

#include "driver/work_pool.h"

namespace tvc::testing {

class ManualExecutor final : public Executor {
 public:
  // As many workers start as the stage asks for, up to `most`.
  explicit ManualExecutor(std::size_t most = 16) : most_(most) {}

  std::size_t Start(std::size_t workers, Job job, void* context) override {
    job_ = job;
    context_ = context;
    workers_ = std::min(workers, most_);
    peak_workers_ = std::max(peak_workers_, workers_);
    ++starts_;
    return workers_;
  }
  void Wake(std::size_t jobs) override { woken_ = std::min(woken_ + jobs, workers_); }
  void Stop() override {
    workers_ = 0;
    woken_ = 0;
  }

  // Runs every job woken so far, one after the other, as the workers would.
  void RunWokenJobs() {
    in_job_ = true;
    while (woken_ > 0) {
      --woken_;
      job_(context_);
    }
    in_job_ = false;
  }

  // Whether a job is running: the reads it makes are a worker's.
  bool in_job() const { return in_job_; }
  std::size_t workers() const { return workers_; }
  std::size_t woken() const { return woken_; }
  int starts() const { return starts_; }
  // The most workers that ran at once.
  std::size_t peak_workers() const { return peak_workers_; }

 private:
  const std::size_t most_;
  Job job_ = nullptr;
  void* context_ = nullptr;
  std::size_t workers_ = 0;
  std::size_t woken_ = 0;
  bool in_job_ = false;
  int starts_ = 0;
  std::size_t peak_workers_ = 0;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_MANUAL_EXECUTOR_H_
