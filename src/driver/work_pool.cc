/*
 * Runs one job on a few threads: Wake adds wake-ups under the mutex, at most one per started
 * thread, each idle worker in Work takes one and calls the job, and Stop sets the flag, wakes all
 * and joins.
 */
#include "driver/work_pool.h"

#include <algorithm>
#include <utility>

namespace tvc {

std::size_t WorkPool::Start(std::size_t workers, Job job, void* context) {
  job_ = job;
  context_ = context;
  try {
    threads_.reserve(workers);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (std::size_t i = 0; i < workers; ++i) {
    WorkerThread thread;
    if (!thread.Start(&WorkPool::WorkerMain, this)) break;
    threads_.push_back(std::move(thread));
  }
  return threads_.size();
}

void WorkPool::Wake(std::size_t jobs) {
  {
    const MutexLock lock(mutex_);
    // One wake-up a worker: waking them all for one step would cost more than the step.
    const std::size_t before = wake_ups_;
    wake_ups_ = std::min(wake_ups_ + jobs, threads_.size());
    // Only the wake-ups actually added are notified: with 4 threads, 3 pending and Wake(5), the
    // count becomes 4 and one worker is woken.
    jobs = wake_ups_ - before;
  }
  for (std::size_t i = 0; i < jobs; ++i) woken_.notify_one();
}

void WorkPool::Stop() {
  {
    const MutexLock lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
  threads_.clear();  // joins them
}

void WorkPool::Work() {
  MutexLock lock(mutex_);
  for (;;) {
    while (!stopping_ && wake_ups_ == 0) lock.Wait(woken_);
    if (stopping_) return;
    --wake_ups_;
    // The job runs unlocked so that Wake, Stop and the other workers are not held up while it
    // runs.
    lock.Unlock();
    job_(context_);
    lock.Lock();
  }
}

}  // namespace tvc
