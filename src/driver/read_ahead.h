// The read-ahead stage between the search and the check. The run takes its steps strictly in
// order; while it checks one image, worker threads open and read the next ones, so that a cold
// disk, an SSD or a network share serves many requests at once instead of one.
//
// Handing an image from one thread to another costs more than reading it from the system's memory,
// so the stage reads ahead only where reading waits. Each image is first read by the run's own
// thread: from memory alone where the system can tell what it holds, else timed. The first image
// that was not in memory (or whose read took long) starts the workers, which then keep a window
// of the images ahead read. Every few images is a sample that tells again whether reading waits;
// once a long run of samples did not, the stage drains its window and goes back to reading in
// the run's own thread.
//
// Reading ahead never changes a report. A worker that meets a shortage (no descriptor, no memory)
// hands its step back to the run's thread, which reads it as a reader of one file at a time
// would, and fewer workers read from then on. A window slot without memory for its buffer, or a
// worker thread that cannot start, only makes the stage smaller.
#ifndef TVC_DRIVER_READ_AHEAD_H_
#define TVC_DRIVER_READ_AHEAD_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/mutex.h"
#include "platform/platform.h"
#include "platform/worker_thread.h"

namespace tvc {

// One step of a run, in the order of the parameters and of each search: a match to check, or a
// search that failed.
struct RunStep {
  SearchStep kind = SearchStep::kEnd;  // kMatch or kFailure
  const Parameter* pattern = nullptr;  // the parameter the step came from
  FoundFile match;                     // for kMatch
  Status failure = Status::Ok();       // for kFailure
  std::size_t bytes_wanted = 0;        // for kMatch: how much of the file to read; 0: open only

  // The read, for kMatch, once the stage hands the step out.
  ReadOutcome outcome = ReadOutcome::kCannotOpen;
  FileStart start;
  std::span<const std::uint8_t> bytes;  // the file's first start.bytes_read bytes
};

struct ReadAheadOptions {
  // The number of images read ahead, and of the threads that read them.
  std::size_t window = 128;
  std::size_t workers = 16;
  // A read that takes longer than this waited for a device, where the system cannot say so
  // itself: a cached image is read in microseconds, a seek or a network round trip takes
  // milliseconds.
  std::chrono::microseconds slow_read = std::chrono::milliseconds(1);
};

// Allocates with malloc, so that a failure throws std::bad_alloc where the stage can fall back,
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

// What the source of the run's steps answers when asked for the next one.
enum class SourceAnswer {
  kStep,  // the step is filled in: its kind, pattern, match or failure, and bytes_wanted
  kEnd,   // there is no further step
  // Taking the step met a shortage of descriptors or memory, which the workers' files may cause:
  // ask again once no worker reads. The source answers the second time for good.
  kAskAgainWhenNoWorkerReads,
};

class ReadAhead {
 public:
  using Source = std::function<SourceAnswer(RunStep*)>;

  // One image in this many is a sample. An odd number, so that a collection with every other file
  // in memory gives samples of both kinds.
  static constexpr std::size_t kSampleEvery = 7;

  ReadAhead(FileReader& reader, Source source, ReadAheadOptions options = {});
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the workers; a read in progress is finished first.
  ~ReadAhead();

  // The next step, read. It stays valid until the next call; nullptr after the last.
  const RunStep* Next();

 private:
  enum class SlotState {
    kFree,        // the run's thread may fill it
    kQueued,      // waits for a reader
    kReading,     // a worker or the run's thread reads it
    kHandedBack,  // a worker met a shortage: the run's thread reads it
    kDone,        // read, or needs no reading
  };
  // Frees a buffer that came from malloc.
  struct FreeBuffer {
    void operator()(std::uint8_t* buffer) const { std::free(buffer); }
  };
  using Buffer = std::unique_ptr<std::uint8_t, FreeBuffer>;
  // A step in the window. Its state lies in states_, under the lock; the rest belongs to the
  // run's thread while the slot is free or handed out, and to its reader while it is read.
  struct Slot {
    RunStep step;
    bool sample = false;  // read to learn whether reading waits
    bool waited = false;  // a sample whose read waited, or would have
    Buffer buffer;
  };

  // Fills `step` from the source; false after the last.
  bool TakeFromSource(RunStep* step);
  // Keeps the workers from starting a read, and waits until none reads; LetWorkersRead ends it.
  void WaitUntilNoWorkerReads() EXCLUDES(mutex_);
  void LetWorkersRead() EXCLUDES(mutex_);
  const RunStep* NextInline();
  // Starts reading ahead; `first`, when given, is the first step of the window.
  const RunStep* StartReadingAhead(RunStep* first);
  // Hands out the step at the head of the window, once read; nullptr when the window is empty.
  // `prepared` steps beyond the window's tail wait to join it.
  const RunStep* NextFromWindow(std::size_t prepared) EXCLUDES(mutex_);
  void GoBackInline();
  // Takes steps from the source into the free slots beyond the window's tail and the
  // `already_prepared` ones, as long as the window has room and memory; returns how many.
  std::size_t Prepare(std::size_t already_prepared);
  // The slot for step `sequence`, ready to take it; nullptr when there is no memory for its buffer.
  Slot* PrepareSlot(std::uint64_t sequence);
  // Reads the head slot in the run's thread; a shortage is met again only once no worker reads.
  void ReadInRunThread(Slot& slot) EXCLUDES(mutex_);
  void StartWorkers();
  static void WorkerMain(void* self) { static_cast<ReadAhead*>(self)->Work(); }
  void Work() EXCLUDES(mutex_);
  // Takes the earliest queued step that no worker has taken, if a worker may read one now, and
  // returns its number.
  std::optional<std::uint64_t> Claim() REQUIRES(mutex_);
  // A reader met a shortage while `others_reading` workers read: fewer read from now on.
  void Shrink(std::size_t others_reading) REQUIRES(mutex_);
  // Reads a slot's step; a sample learns whether it waited.
  void Read(Slot& slot);
  // Reads the step's file as needed and learns whether the read waited, or would have: from
  // memory alone it could not be read, or it took long.
  bool ReadLearningWhetherItWaits(RunStep& step, std::uint8_t* buffer);
  // Reads the step's file into `buffer` and fills in the outcome.
  ReadOutcome ReadStep(RunStep& step, std::uint8_t* buffer, Waiting waiting);
  Slot& SlotAt(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }
  SlotState& StateAt(std::uint64_t sequence) REQUIRES(mutex_) {
    return states_[sequence % states_.size()];
  }

  // Set on creation.
  FileReader& reader_;
  Source source_;
  const ReadAheadOptions options_;
  // A long run of samples that did not wait sends the stage back to the run's thread: as many
  // as the window holds.
  const std::size_t samples_to_go_back_;

  // The run's thread alone.
  bool source_ended_ = false;
  RunStep inline_step_;
  Buffer inline_buffer_;
  bool reading_ahead_ = false;
  bool draining_ = false;              // no more steps go into the window
  bool wait_seen_inline_ = false;      // the last read in the run's thread waited
  std::size_t unwaited_in_a_row_ = 0;  // samples handed out whose reads did not wait
  bool head_handed_out_ = false;       // the step before head_ is the run's until the next call
  // Steps are numbered in run order; the window holds head_ to tail_ - 1. The workers see them
  // as published_head_ and published_tail_.
  std::uint64_t head_ = 0;
  std::uint64_t tail_ = 0;
  std::vector<Slot, FallibleAllocator<Slot>> slots_;  // sized once, before the workers start
  std::vector<WorkerThread, FallibleAllocator<WorkerThread>> workers_;
  bool workers_started_ = false;

  // Shared by the run's thread and the workers, under the lock.
  Mutex mutex_;
  std::condition_variable queued_;  // a step was queued, a reader may go on, or the workers stop
  std::condition_variable done_;    // the step at the head was read, or the workers are idle
  std::vector<SlotState, FallibleAllocator<SlotState>> states_ GUARDED_BY(mutex_);
  std::uint64_t published_head_ GUARDED_BY(mutex_) = 0;
  std::uint64_t published_tail_ GUARDED_BY(mutex_) = 0;
  std::uint64_t next_claim_ GUARDED_BY(mutex_) = 0;      // no queued step before it is left to take
  std::size_t readers_ GUARDED_BY(mutex_) = 0;           // workers reading now
  std::size_t reader_limit_ GUARDED_BY(mutex_) = 0;      // how many workers may read at once
  bool run_waits_for_quiet_ GUARDED_BY(mutex_) = false;  // no worker may start a read
  bool run_waits_for_head_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace tvc

#endif  // TVC_DRIVER_READ_AHEAD_H_
