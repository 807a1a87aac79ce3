// A thread for work that only opens, reads and closes files: its stack is small, so that many of
// them fit where the address space is limited, and starting one allocates nothing.
#ifndef TVC_PLATFORM_WORKER_THREAD_H_
#define TVC_PLATFORM_WORKER_THREAD_H_

#include <cstddef>
#include <cstdint>

namespace tvc {

class WorkerThread {
 public:
  using Work = void (*)(void* context);

  WorkerThread() = default;
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&&) = delete;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Waits for the work to end.
  ~WorkerThread() { Join(); }

  // Runs `work(context)` on a new thread; false when the system allows no more threads, or no
  // memory for one.
  bool Start(Work work, void* context);

  // Waits for the work to end; nothing when no thread was started.
  void Join();

  // The address space that one thread takes: its stack, and what the system keeps beside it.
  static std::size_t AddressSpace();

 private:
  std::uintptr_t handle_ = 0;  // the system's handle of the thread
  bool running_ = false;
};

}  // namespace tvc

#endif  // TVC_PLATFORM_WORKER_THREAD_H_
