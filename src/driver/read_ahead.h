// The read-ahead stage between the search and the check. The run takes its steps strictly in
// order; while it checks one image, worker threads open and read the next ones, so that a cold
// disk, an SSD or a network share serves many requests at once instead of one. Three parts do the
// work: the policy decides when to read ahead (read_ahead_policy.h), an ordered window over a
// small pool of workers keeps the steps ahead read in run order (ordered_window.h, work_pool.h),
// and the limiter sizes the stage up front (limiter.h).
//
// Reading ahead never changes a report, and never fails a run that reading one file at a time
// would finish:
// - The window's memory and its buffers are reserved when the stage starts, within a budget that
//   the process's limits leave beside what the run itself needs; without it the stage does not
//   start. Workers allocate nothing: each read takes from that memory what its file needs.
// - A worker that meets a shortage (no descriptor, no memory) hands its step back to the run's
//   thread, which reads it as a reader of one file at a time would, and fewer workers read from
//   then on. A search that meets one is asked again only once the stage has given its memory
//   back and no worker reads.
// - The run's own report (the file that standard output writes to) is read in its turn by the
//   run's thread, never ahead; so is a file inside a container, and the window holds at most one
//   such step, so that few containers are open at once.
#ifndef TVC_DRIVER_READ_AHEAD_H_
#define TVC_DRIVER_READ_AHEAD_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "driver/buffer_ring.h"
#include "driver/limiter.h"
#include "driver/ordered_window.h"
#include "driver/read_ahead_policy.h"
#include "driver/step.h"
#include "driver/work_pool.h"
#include "platform/platform.h"
#include "platform/worker_thread.h"

namespace tvc {

// What the source of the run's steps answers when asked for the next one.
enum class SourceAnswer {
  kStep,  // the request is filled in
  kEnd,   // there is no further step
  // Taking the step met a shortage of descriptors or memory, which the stage's files and memory
  // may cause: ask again once the stage holds none. The source answers the second time for good.
  kAskAgainWhenNothingIsHeld,
};

// Where the memory that the stage reserves comes from.
class StageMemory {
 public:
  virtual ~StageMemory() = default;
  // `bytes`, aligned for any object; nullptr when there is no memory for them.
  virtual void* Reserve(std::size_t bytes) = 0;
  virtual void Release(void* memory, std::size_t bytes) = 0;
};

// The heap, through malloc: a refusal is an answer, not the end of the process.
class HeapMemory final : public StageMemory {
 public:
  void* Reserve(std::size_t bytes) override;
  void Release(void* memory, std::size_t bytes) override;
};

struct ReadAheadSettings {
  // The steps read ahead, and the threads that read them, when nothing limits them. The sizes were
  // chosen by measurement (see docs/reading-ahead.md).
  std::size_t window = 128;
  std::size_t workers = 16;
  std::chrono::microseconds slow_read = ReadAheadPolicy::kDefaultSlowRead;
  // The most that one step reads: the run's own buffer has this size.
  std::size_t largest_read = 0;
  // Memory and address space that the run may still need beside the stage.
  std::size_t run_reserve = 0;
  // The address space and memory that one worker thread takes.
  std::size_t bytes_per_worker = WorkerThread::AddressSpace();
  // What the process may still use, asked when the stage starts; empty: no limits.
  std::function<ResourceLimits()> limits;
  StageMemory* memory = nullptr;  // nullptr: the heap
  Executor* executor = nullptr;   // nullptr: a pool of threads of the stage's own
};

class ReadAhead {
 public:
  using Source = std::function<SourceAnswer(StepRequest*)>;

  // Throws std::bad_alloc when there is no memory for the run's own buffer.
  ReadAhead(FileReader& reader, Source source, ReadAheadSettings settings);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the workers; a read in progress is finished first.
  ~ReadAhead();

  // The next step, read; nothing after the last.
  std::optional<HandedOutStep> Next();

 private:
  using Slot = OrderedWindow::Slot;
  class StepBuffer;

  // Fills `request` from the source while the run's thread reads by itself; false after the last.
  bool TakeFromSource(StepRequest* request);
  std::optional<HandedOutStep> NextInRunThread();
  std::optional<HandedOutStep> NextFromWindow();
  // Sizes the stage, reserves its memory and starts its workers; false when it cannot read ahead.
  bool StartReadingAhead();
  // Gives the empty window's memory back.
  void ReturnTheWindow();
  // Takes steps from the source into the window while it has room and the policy wants them.
  void FillWindow();
  void GiveBackHandedOut();
  // Reads the head step in the run's thread; a shortage is met again only once no worker reads.
  void ReadHeadInRunThread(Slot& slot);
  static void WorkerJob(void* stage) { static_cast<ReadAhead*>(stage)->Work(); }
  void Work();
  // Reads a slot's step; a sample learns whether it waited.
  ReadOutcome ReadSlot(Slot& slot, StepBuffer& buffer);
  // Reads the request's file as needed and learns whether the read waited, or would have: from
  // memory alone it could not be read, or it took long.
  bool ReadLearningWhetherItWaits(const StepRequest& request, StepBuffer& buffer,
                                  StepResult* result);
  ReadOutcome Read(const StepRequest& request, StepBuffer& buffer, Waiting waiting,
                   StepResult* result);

  // Set on creation.
  FileReader& reader_;
  Source source_;
  const ReadAheadSettings settings_;
  HeapMemory heap_;
  StageMemory& memory_;
  WorkPool pool_;
  Executor& executor_;
  // The run's own buffer, for the steps its thread reads.
  std::span<std::uint8_t> run_buffer_;

  // The run's thread alone.
  ReadAheadPolicy policy_;
  bool source_ended_ = false;
  StepRequest run_request_;
  StepResult run_result_;
  Slot* handed_out_ = nullptr;  // the window's step that the run holds
  bool workers_started_ = false;
  std::size_t workers_ = 0;
  void* reserved_ = nullptr;  // the window's memory, while reading ahead
  std::size_t reserved_bytes_ = 0;
  std::span<Slot> slots_;
  // Steps in the window that hold a container open: while there is one, the window takes no
  // further step, so that the containers open at once stay few whatever the window's size.
  std::size_t containers_in_window_ = 0;

  // Shared with the workers, each under its own lock.
  OrderedWindow window_;
  BufferRing ring_;
};

}  // namespace tvc

#endif  // TVC_DRIVER_READ_AHEAD_H_
