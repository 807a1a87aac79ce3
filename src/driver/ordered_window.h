// The steps read ahead, in run order. The run's thread puts each step in at the tail and takes the
// steps out at the head, strictly in order, whatever order their reads end in; workers claim the
// earliest step that waits for a reader. How a step is read is its users' business: the window
// only keeps each step's state, under one lock.
//
// A step leaves the queue for the run's thread instead of a worker when no worker took it by the
// time it reaches the head, when a worker met a shortage and handed it back, and when it is to be
// read in its turn only (the run's own report).
#ifndef TVC_DRIVER_ORDERED_WINDOW_H_
#define TVC_DRIVER_ORDERED_WINDOW_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "driver/limiter.h"
#include "driver/mutex.h"
#include "driver/step.h"

namespace tvc {

class OrderedWindow {
 public:
  // A step in the window. Its state lies in the window, under the lock; the rest belongs to the
  // run's thread while the step is free or handed out, and to its reader while it is read.
  struct Slot {
    StepRequest request;  // put in by the run's thread before the step joins the window
    StepResult result;    // written by the step's reader
    bool sample = false;  // read to learn whether reading waits
    bool waited = false;  // a sample whose read waited, or would have
    std::span<std::uint8_t> borrowed;  // the result's buffer, when it is to be given back
  };
  enum class SlotState : std::uint8_t {
    kFree,        // the run's thread may fill it
    kQueued,      // waits for a reader
    kInTurnOnly,  // waits for the run's thread, when it reaches the head
    kReading,     // a worker or the run's thread reads it
    kHandedBack,  // a worker could not read it: the run's thread reads it
    kDone,        // read, or needs no reading
  };
  // How a worker's read ended.
  enum class ReadEnd {
    kRead,              // the step is done
    kShortOfResources,  // the system lacked descriptors or memory: fewer workers read from now on
    kNoRoom,            // the window's own memory was full: the run's thread reads it
  };

  OrderedWindow() = default;
  OrderedWindow(const OrderedWindow&) = delete;
  OrderedWindow& operator=(const OrderedWindow&) = delete;

  // The run's thread. Attach gives the window its memory: slots.size() - 1 steps (one more is
  // handed out) and a state for each slot; `readers` workers may read at once.
  void Attach(std::span<Slot> slots, std::span<SlotState> states, std::size_t readers)
      EXCLUDES(mutex_);
  // Takes the memory back; the window must be empty.
  void Detach() EXCLUDES(mutex_);
  bool attached() const { return !slots_.empty(); }
  bool empty() const { return head_ == tail_; }
  // How many more steps the window takes.
  std::size_t Room() const { return attached() ? slots_.size() - 1 - (tail_ - head_) : 0; }
  bool HasRoom() const { return Room() > 0; }
  // The number of the step that goes into FreeSlot(k), counted from Attach.
  std::uint64_t next_sequence(std::size_t k = 0) const { return tail_ + k; }
  // The slot for the k-th step to come, k < Room(). No worker looks at it before Publish.
  Slot& FreeSlot(std::size_t k = 0) { return SlotAt(tail_ + k); }
  // The steps in the first `filled` free slots join the window; returns how many of them wait
  // for a worker. Steps are put in without the lock (a search may take a while) and published
  // under it at once.
  std::size_t Publish(std::size_t filled) EXCLUDES(mutex_);
  // The step at the head, once it is read (then it leaves the window at once) or left to the
  // run's thread (*run_reads_it: HandOut once it is read); nullptr when the window is empty.
  // Waits while a worker reads it. The step handed out before goes back to the free slots.
  Slot* TakeHead(bool* run_reads_it) EXCLUDES(mutex_);
  // The head that the run's thread read leaves the window.
  void HandOut() EXCLUDES(mutex_);
  // Whether a worker reads the step at the head now, so that TakeHead would wait.
  bool WorkerReadsHead() const EXCLUDES(mutex_);
  // Keeps workers from starting a read and waits until none reads; LetWorkersRead ends it and
  // returns how many steps wait for a worker.
  void WaitUntilNoWorkerReads() EXCLUDES(mutex_);
  std::size_t LetWorkersRead() EXCLUDES(mutex_);
  // The run's thread met a shortage: fewer workers read from now on.
  void RunThreadMetShortage() EXCLUDES(mutex_);
  std::size_t reader_limit() const EXCLUDES(mutex_);

  // The workers. Claim takes the earliest step that waits for a worker, if a worker may read now,
  // and returns its number; Finish tells how its read ended.
  std::optional<std::uint64_t> Claim() EXCLUDES(mutex_);
  Slot& SlotAt(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }
  void Finish(std::uint64_t sequence, ReadEnd end) EXCLUDES(mutex_);
  // Finish, then Claim, under one lock.
  std::optional<std::uint64_t> FinishAndClaim(std::uint64_t sequence, ReadEnd end) EXCLUDES(mutex_);

 private:
  SlotState& StateAt(std::uint64_t sequence) REQUIRES(mutex_) {
    return states_[sequence % states_.size()];
  }
  SlotState StateAt(std::uint64_t sequence) const REQUIRES(mutex_) {
    return states_[sequence % states_.size()];
  }
  std::optional<std::uint64_t> ClaimLocked() REQUIRES(mutex_);
  void FinishLocked(std::uint64_t sequence, ReadEnd end) REQUIRES(mutex_);

  // The run's thread alone (workers see the slots only between published_head_ and
  // published_tail_). Steps are numbered in run order; the window holds head_ to tail_ - 1.
  std::span<Slot> slots_;
  std::uint64_t head_ = 0;
  std::uint64_t tail_ = 0;

  mutable Mutex mutex_;
  std::condition_variable done_;  // the step at the head was read, or no worker reads
  std::span<SlotState> states_ GUARDED_BY(mutex_);
  std::uint64_t published_head_ GUARDED_BY(mutex_) = 0;
  std::uint64_t published_tail_ GUARDED_BY(mutex_) = 0;
  std::uint64_t next_claim_ GUARDED_BY(mutex_) = 0;  // no waiting step before it is left to take
  ReaderLimit readers_ GUARDED_BY(mutex_);
  bool run_waits_for_quiet_ GUARDED_BY(mutex_) = false;  // no worker may start a read
  bool run_waits_for_head_ GUARDED_BY(mutex_) = false;
};

}  // namespace tvc

#endif  // TVC_DRIVER_ORDERED_WINDOW_H_
