#include "driver/read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace tvc {

namespace {

using SlotState = OrderedWindow::SlotState;

constexpr std::size_t RoundUp(std::size_t bytes, std::size_t grain) {
  return (bytes + grain - 1) / grain * grain;
}

// A window slot's share of the budget: the slot, its state, and the names it may hold.
constexpr std::size_t kBytesPerSlot = sizeof(OrderedWindow::Slot) + sizeof(SlotState) + 2 * 128;

}  // namespace

void* HeapMemory::Reserve(std::size_t bytes) { return std::malloc(bytes); }
void HeapMemory::Release(void* memory, std::size_t /*bytes*/) { std::free(memory); }

// Where one read puts the start of its file: the run's own buffer, or as much of the window's
// memory as the file needs. Allocates nothing.
class ReadAhead::StepBuffer final : public StartBuffer {
 public:
  // The run's own buffer.
  explicit StepBuffer(std::span<std::uint8_t> fixed) : fixed_(fixed) {}
  // The window's memory.
  explicit StepBuffer(BufferRing& ring) : ring_(&ring) {}

  void Want(std::size_t bytes) { wanted_ = bytes; }

  std::optional<std::span<std::uint8_t>> BufferFor(std::int64_t file_length) override {
    // A length of 0 may hide content: it gets the most that is wanted.
    const std::size_t bytes = file_length > 0
                                  ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                        wanted_, static_cast<std::uint64_t>(file_length)))
                                  : wanted_;
    if (ring_ == nullptr) return given_ = fixed_.first(std::min(bytes, fixed_.size()));
    GiveBack();
    if (bytes == 0) return given_ = {};
    const std::optional<std::span<std::uint8_t>> taken = ring_->Take(bytes);
    if (!taken) {
      refused_ = true;
      return std::nullopt;
    }
    return given_ = *taken;
  }

  // What the last BufferFor gave.
  std::span<std::uint8_t> given() const { return given_; }
  // The window's memory had no room for the file.
  bool refused() const { return refused_; }
  // Returns what was taken from the window's memory, when the read did not keep it.
  void GiveBack() {
    if (ring_ != nullptr && !given_.empty()) ring_->Give(given_);
    given_ = {};
  }
  // The read keeps what it was given: the window's memory gets it back from its step.
  std::span<std::uint8_t> Keep() {
    const std::span<std::uint8_t> kept = ring_ != nullptr ? given_ : std::span<std::uint8_t>();
    given_ = {};
    return kept;
  }

 private:
  std::span<std::uint8_t> fixed_;
  BufferRing* ring_ = nullptr;
  std::size_t wanted_ = 0;
  std::span<std::uint8_t> given_;
  bool refused_ = false;
};

ReadAhead::ReadAhead(FileReader& reader, Source source, ReadAheadSettings settings)
    : reader_(reader),
      source_(std::move(source)),
      settings_(std::move(settings)),
      memory_(settings_.memory != nullptr ? *settings_.memory : heap_),
      executor_(settings_.executor != nullptr ? *settings_.executor : pool_),
      policy_(settings_.window, settings_.slow_read) {
  // Not even one image could be read without it.
  auto* buffer =
      static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(settings_.largest_read, 1)));
  if (buffer == nullptr) throw std::bad_alloc();
  run_buffer_ = std::span(buffer, settings_.largest_read);
}

ReadAhead::~ReadAhead() {
  // No worker reads from here on; whatever the window still holds goes with its memory.
  executor_.Stop();
  ReturnTheWindow();
  std::free(run_buffer_.data());
}

std::optional<HandedOutStep> ReadAhead::Next() {
  GiveBackHandedOut();
  for (;;) {
    if (policy_.mode() == ReadAheadPolicy::Mode::kInRunThread) return NextInRunThread();
    if (std::optional<HandedOutStep> step = NextFromWindow()) return step;
    // The window ran empty after draining: back to reading in the run's thread, which needs none
    // of the window's memory.
    ReturnTheWindow();
    policy_.BackInRunThread();
  }
}

bool ReadAhead::TakeFromSource(StepRequest* request) {
  if (source_ended_) return false;
  SourceAnswer answer = source_(request);
  // The stage holds nothing now but the run's own buffer, and no worker reads: the answer to the
  // second question is the source's last word.
  if (answer == SourceAnswer::kAskAgainWhenNothingIsHeld) answer = source_(request);
  source_ended_ = answer != SourceAnswer::kStep;
  return !source_ended_;
}

std::optional<HandedOutStep> ReadAhead::NextInRunThread() {
  if (!TakeFromSource(&run_request_)) return std::nullopt;
  const HandedOutStep step = {run_request_, run_result_};
  if (!run_request_.NeedsReading()) return step;
  StepBuffer buffer(run_buffer_);
  if (run_request_.ReadInTurnOnly()) {
    Read(run_request_, buffer, Waiting::kAsNeeded, &run_result_);
    return step;
  }
  if (!reader_.TellsWhatIsInMemory()) {
    // The system cannot say what it holds: the read is timed, and a slow one sends the steps
    // after it to the workers.
    const bool waited = ReadLearningWhetherItWaits(run_request_, buffer, &run_result_);
    policy_.ReadInRunThread(waited);
    if (waited && !StartReadingAhead()) policy_.BackInRunThread();
    return step;
  }
  if (Read(run_request_, buffer, Waiting::kOnlyFromMemory, &run_result_) !=
      ReadOutcome::kWouldWait) {
    return step;
  }
  // The file is not in memory: from here on the workers read ahead, this step first.
  policy_.ReadInRunThread(true);
  if (StartReadingAhead()) {
    Slot& first = window_.FreeSlot();
    std::swap(first.request, run_request_);
    first.sample = ReadAheadPolicy::IsSample(window_.next_sequence());
    first.waited = false;
    executor_.Wake(window_.Publish(1));
    return NextFromWindow();
  }
  policy_.BackInRunThread();  // no room to read ahead
  Read(run_request_, buffer, Waiting::kAsNeeded, &run_result_);
  return step;
}

bool ReadAhead::StartReadingAhead() {
  if (workers_started_ && workers_ == 0) return false;  // the system gave no thread
  StageWants wants;
  wants.workers = workers_started_ ? workers_ : settings_.workers;
  wants.window = settings_.window;
  wants.largest_read = settings_.largest_read;
  // Threads that run already take their share.
  wants.bytes_per_worker = workers_started_ ? 0 : settings_.bytes_per_worker;
  wants.bytes_per_slot = kBytesPerSlot;
  wants.run_reserve = settings_.run_reserve;
  const StageSize size =
      SizeTheStage(settings_.limits ? settings_.limits() : ResourceLimits(), wants);
  if (!size.starts()) return false;

  const std::size_t slot_count = size.window + 1;  // the window and the step handed out
  const std::size_t states_at = RoundUp(slot_count * sizeof(Slot), alignof(SlotState));
  const std::size_t buffers_at = RoundUp(states_at + slot_count * sizeof(SlotState),
                                         std::max(BufferRing::kGrain, alignof(Slot)));
  const std::size_t bytes = buffers_at + RoundUp(size.buffer_bytes, BufferRing::kGrain);
  auto* memory = static_cast<std::uint8_t*>(memory_.Reserve(bytes));
  if (memory == nullptr) return false;
  reserved_ = memory;
  reserved_bytes_ = bytes;
  slots_ = std::span(reinterpret_cast<Slot*>(memory), slot_count);
  std::uninitialized_default_construct(slots_.begin(), slots_.end());
  const std::span states(reinterpret_cast<SlotState*>(memory + states_at), slot_count);
  std::uninitialized_default_construct(states.begin(), states.end());
  ring_.Attach(std::span(memory + buffers_at, bytes - buffers_at));

  if (!workers_started_) {
    workers_started_ = true;
    workers_ = executor_.Start(size.workers, &ReadAhead::WorkerJob, this);
  }
  if (workers_ == 0) {
    // No worker could start: the run's thread reads every step, as without the stage.
    ReturnTheWindow();
    return false;
  }
  window_.Attach(slots_, states, std::min(size.workers, workers_));
  return true;
}

void ReadAhead::ReturnTheWindow() {
  handed_out_ = nullptr;
  if (reserved_ == nullptr) return;
  if (window_.attached()) window_.Detach();
  ring_.Detach();
  std::destroy(slots_.begin(), slots_.end());
  slots_ = {};
  memory_.Release(reserved_, reserved_bytes_);
  reserved_ = nullptr;
  reserved_bytes_ = 0;
}

void ReadAhead::FillWindow() {
  std::size_t filled = 0;
  while (policy_.mode() == ReadAheadPolicy::Mode::kReadingAhead && filled < window_.Room() &&
         !source_ended_ && containers_in_window_ == 0) {
    Slot& slot = window_.FreeSlot(filled);
    const SourceAnswer answer = source_(&slot.request);
    if (answer == SourceAnswer::kEnd) {
      source_ended_ = true;
      break;
    }
    if (answer == SourceAnswer::kAskAgainWhenNothingIsHeld) {
      // The files and the memory that the stage holds may be what the source lacks: the window
      // is handed out and given back before the source is asked again.
      policy_.Drain();
      break;
    }
    slot.sample = ReadAheadPolicy::IsSample(window_.next_sequence(filled));
    slot.waited = false;
    if (slot.request.HoldsContainer()) ++containers_in_window_;
    ++filled;
  }
  if (filled > 0) executor_.Wake(window_.Publish(filled));
}

std::optional<HandedOutStep> ReadAhead::NextFromWindow() {
  FillWindow();
  bool run_reads_it = false;
  Slot* head = window_.TakeHead(&run_reads_it);
  if (head == nullptr) return std::nullopt;
  if (run_reads_it) {
    ReadHeadInRunThread(*head);
    window_.HandOut();
  }
  handed_out_ = head;
  if (head->request.HoldsContainer()) --containers_in_window_;
  if (head->sample && head->request.NeedsReading() && !head->request.ReadInTurnOnly() &&
      head->result.outcome == ReadOutcome::kRead) {
    policy_.SampleHandedOut(head->waited);
  }
  return HandedOutStep{head->request, head->result};
}

void ReadAhead::GiveBackHandedOut() {
  if (handed_out_ == nullptr) return;
  handed_out_->request.file.contained.reset();  // its container is let go now, not at reuse
  if (!handed_out_->borrowed.empty()) ring_.Give(handed_out_->borrowed);
  handed_out_->borrowed = {};
  handed_out_ = nullptr;
}

void ReadAhead::ReadHeadInRunThread(Slot& slot) {
  if (!slot.request.NeedsReading()) return;
  StepBuffer buffer(run_buffer_);
  if (ReadSlot(slot, buffer) != ReadOutcome::kShortOfResources) return;
  // The workers' descriptors or memory may be what is missing. A reader of one file at a time
  // holds nothing else while it opens a file: read again once no worker reads, and take that
  // outcome, whatever it is.
  window_.RunThreadMetShortage();
  window_.WaitUntilNoWorkerReads();
  ReadSlot(slot, buffer);
  executor_.Wake(window_.LetWorkersRead());
}

void ReadAhead::Work() {
  std::optional<std::uint64_t> sequence = window_.Claim();
  while (sequence) {
    Slot& slot = window_.SlotAt(*sequence);
    StepBuffer buffer(ring_);
    OrderedWindow::ReadEnd end = OrderedWindow::ReadEnd::kRead;
    try {
      if (ReadSlot(slot, buffer) == ReadOutcome::kShortOfResources) {
        end = buffer.refused() ? OrderedWindow::ReadEnd::kNoRoom
                               : OrderedWindow::ReadEnd::kShortOfResources;
      }
    } catch (const std::bad_alloc&) {
      buffer.GiveBack();
      end = OrderedWindow::ReadEnd::kShortOfResources;
    }
    slot.borrowed =
        end == OrderedWindow::ReadEnd::kRead ? buffer.Keep() : std::span<std::uint8_t>();
    sequence = window_.FinishAndClaim(*sequence, end);
  }
}

ReadOutcome ReadAhead::ReadSlot(Slot& slot, StepBuffer& buffer) {
  if (slot.sample && !slot.request.ReadInTurnOnly()) {
    slot.waited = ReadLearningWhetherItWaits(slot.request, buffer, &slot.result);
  } else {
    Read(slot.request, buffer, Waiting::kAsNeeded, &slot.result);
  }
  return slot.result.outcome;
}

bool ReadAhead::ReadLearningWhetherItWaits(const StepRequest& request, StepBuffer& buffer,
                                           StepResult* result) {
  if (reader_.TellsWhatIsInMemory()) {
    if (Read(request, buffer, Waiting::kOnlyFromMemory, result) != ReadOutcome::kWouldWait) {
      return false;
    }
    Read(request, buffer, Waiting::kAsNeeded, result);
    return true;
  }
  const auto begin = std::chrono::steady_clock::now();
  Read(request, buffer, Waiting::kAsNeeded, result);
  return policy_.TookLong(std::chrono::steady_clock::now() - begin);
}

ReadOutcome ReadAhead::Read(const StepRequest& request, StepBuffer& buffer, Waiting waiting,
                            StepResult* result) {
  buffer.Want(request.bytes_wanted);
  *result = StepResult();
  result->outcome = reader_.ReadFileStart(request.file, buffer, waiting, &result->start);
  if (result->outcome != ReadOutcome::kRead) {
    buffer.GiveBack();
    return result->outcome;
  }
  result->bytes = buffer.given().first(std::min(result->start.bytes_read, buffer.given().size()));
  return result->outcome;
}

}  // namespace tvc
