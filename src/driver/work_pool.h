// A small pool of worker threads that run one kind of job: each wake-up lets one idle worker call
// the job once. The workers know nothing of what the job does. Behind the Executor interface, so
// that a test can run the jobs itself, on its own thread, when it says.
#ifndef TVC_DRIVER_WORK_POOL_H_
#define TVC_DRIVER_WORK_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "driver/mutex.h"
#include "platform/worker_thread.h"

namespace tvc {

// Allocates with malloc, so that a failure throws std::bad_alloc where the caller can fall back,
// instead of reaching the process's out-of-memory handler.
template <typename T>
struct FallibleAllocator {
  using value_type = T;
  FallibleAllocator() = default;
  template <typename U>
  FallibleAllocator(const FallibleAllocator<U>&) {}
  T* allocate(std::size_t count) {
    if (void* memory = std::malloc(count * sizeof(T))) return static_cast<T*>(memory);
    throw std::bad_alloc();
  }
  void deallocate(T* memory, std::size_t) { std::free(memory); }
  friend bool operator==(const FallibleAllocator&, const FallibleAllocator&) { return true; }
};

class Executor {
 public:
  using Job = void (*)(void* context);

  virtual ~Executor() = default;
  // Starts up to `workers` workers for `job(context)`; returns how many run. Called once.
  virtual std::size_t Start(std::size_t workers, Job job, void* context) = 0;
  // Up to `jobs` idle workers each call the job once.
  virtual void Wake(std::size_t jobs) = 0;
  // Waits for the jobs in progress and ends the workers.
  virtual void Stop() = 0;
};

class WorkPool final : public Executor {
 public:
  WorkPool() = default;
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;
  ~WorkPool() override { Stop(); }

  // A thread that cannot start (a process limit, little address space) leaves fewer workers.
  std::size_t Start(std::size_t workers, Job job, void* context) override EXCLUDES(mutex_);
  void Wake(std::size_t jobs) override EXCLUDES(mutex_);
  void Stop() override EXCLUDES(mutex_);

 private:
  static void WorkerMain(void* pool) { static_cast<WorkPool*>(pool)->Work(); }
  void Work() EXCLUDES(mutex_);

  Job job_ = nullptr;
  void* context_ = nullptr;
  std::vector<WorkerThread, FallibleAllocator<WorkerThread>> threads_;

  Mutex mutex_;
  std::condition_variable woken_;
  std::size_t wake_ups_ GUARDED_BY(mutex_) = 0;  // jobs to run, at most one per worker
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace tvc

#endif  // TVC_DRIVER_WORK_POOL_H_
