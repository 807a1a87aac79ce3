#include <windows.h>

#include <cstdlib>
#include <utility>

#include "platform/worker_thread.h"

namespace tvc {

namespace {

// Enough for opening, reading and closing a file. Reserved, not committed.
constexpr SIZE_T kStackSize = 64 * 1024;

struct WorkAndContext {
  WorkerThread::Work work;
  void* context;
};

DWORD WINAPI RunWork(void* argument) {
  const WorkAndContext start = *static_cast<WorkAndContext*>(argument);
  std::free(argument);
  start.work(start.context);
  return 0;
}

}  // namespace

// The reserved stack and its guard pages, and the thread's environment block.
std::size_t WorkerThread::AddressSpace() { return kStackSize + 16 * 1024; }

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), running_(std::exchange(other.running_, false)) {}

bool WorkerThread::Start(Work work, void* context) {
  Join();
  // The work and its context travel in a small block that the new thread frees. It comes from
  // malloc, which fails with a null pointer instead of running the out-of-memory handler.
  auto* start = static_cast<WorkAndContext*>(std::malloc(sizeof(WorkAndContext)));
  if (start == nullptr) return false;
  *start = {work, context};
  const HANDLE thread = ::CreateThread(nullptr, kStackSize, RunWork, start,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    std::free(start);
    return false;
  }
  handle_ = reinterpret_cast<std::uintptr_t>(thread);
  running_ = true;
  return true;
}

void WorkerThread::Join() {
  if (!running_) return;
  const auto thread = reinterpret_cast<HANDLE>(handle_);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  running_ = false;
}

}  // namespace tvc
