// A mutex that clang's thread-safety analysis (-Wthread-safety) understands: fields marked
// GUARDED_BY(mutex) may be touched only while it is held, and the compiler checks every access.
// Other compilers see plain std::mutex.
#ifndef TVC_DRIVER_MUTEX_H_
#define TVC_DRIVER_MUTEX_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__clang__)
#define TVC_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TVC_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TVC_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TVC_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TVC_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) TVC_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TVC_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TVC_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) TVC_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace tvc {

class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope, and lets go of it while waiting for a condition.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Lets go of the mutex until `condition` is notified (or wakes without cause), then holds it
  // again. Callers test what they wait for in a loop.
  void Wait(std::condition_variable& condition) { condition.wait(lock_); }

  // Lets go of the mutex for work that needs no lock, and holds it again after.
  void Unlock() RELEASE() { lock_.unlock(); }
  void Lock() ACQUIRE() { lock_.lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

// A lock for a few instructions' work that many threads want often: a waiter spins (and lets
// others run) instead of sleeping in the system, which costs far more than the work.
class CAPABILITY("mutex") SpinMutex {
 public:
  void Lock() ACQUIRE() {
    while (held_.test_and_set(std::memory_order_acquire)) {
      while (held_.test(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void Unlock() RELEASE() { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

// Holds a SpinMutex for its scope.
class SCOPED_CAPABILITY SpinLock {
 public:
  explicit SpinLock(SpinMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~SpinLock() RELEASE() { mutex_.Unlock(); }
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

 private:
  SpinMutex& mutex_;
};

}  // namespace tvc

#endif  // TVC_DRIVER_MUTEX_H_
