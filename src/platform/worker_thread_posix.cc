#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/worker_thread.h"

namespace tvc {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

// Enough for opening, reading and closing a file; a sanitizer's runtime wants far more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackSize = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kStackSize = 1024 * 1024;
#else
constexpr std::size_t kStackSize = 64 * 1024;
#endif
#else
constexpr std::size_t kStackSize = 64 * 1024;
#endif

struct WorkAndContext {
  WorkerThread::Work work;
  void* context;
};

}  // namespace

// The stack, its guard page, and the thread's control block and static thread-local data, which
// the system keeps beside the stack.
std::size_t WorkerThread::AddressSpace() { return kStackSize + 16 * 1024; }

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), running_(std::exchange(other.running_, false)) {}

bool WorkerThread::Start(Work work, void* context) {
  Join();
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, kStackSize);
  // The work and its context travel in a small block that the new thread frees. It comes from
  // malloc, which fails with a null pointer instead of running the out-of-memory handler.
  auto* start = static_cast<WorkAndContext*>(std::malloc(sizeof(WorkAndContext)));
  if (start == nullptr) {
    ::pthread_attr_destroy(&attributes);
    return false;
  }
  *start = {work, context};
  pthread_t thread;
  const int error = ::pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        const WorkAndContext start = *static_cast<WorkAndContext*>(argument);
        std::free(argument);
        start.work(start.context);
        return nullptr;
      },
      start);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::free(start);
    return false;
  }
  std::memcpy(&handle_, &thread, sizeof thread);
  running_ = true;
  return true;
}

void WorkerThread::Join() {
  if (!running_) return;
  pthread_t thread;
  std::memcpy(&thread, &handle_, sizeof thread);
  ::pthread_join(thread, nullptr);
  running_ = false;
}

}  // namespace tvc
