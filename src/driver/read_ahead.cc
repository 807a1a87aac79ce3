#include "driver/read_ahead.h"

#include <algorithm>
#include <utility>

#include "tape/image.h"

namespace tvc {

namespace {

// A buffer for the most the check reads of an image, or nothing when memory is short. Its pages
// are touched only as far as a read fills them, so a small image costs little memory.
auto NewImageBuffer() { return static_cast<std::uint8_t*>(std::malloc(kImageBytesRead)); }

ReadAheadOptions Sane(ReadAheadOptions options) {
  options.window = std::max<std::size_t>(options.window, 1);
  return options;
}

}  // namespace

ReadAhead::ReadAhead(FileReader& reader, Source source, ReadAheadOptions options)
    : reader_(reader),
      source_(std::move(source)),
      options_(Sane(options)),
      samples_to_go_back_(std::max<std::size_t>(options_.window / kSampleEvery, 1)),
      inline_buffer_(NewImageBuffer()) {
  if (!inline_buffer_) throw std::bad_alloc();  // not even one image can be read
}

ReadAhead::~ReadAhead() {
  {
    const MutexLock lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  workers_.clear();  // joins them, before the lock and the slots go
}

const RunStep* ReadAhead::Next() {
  if (reading_ahead_) {
    if (const RunStep* step = NextFromWindow(0)) return step;
    GoBackInline();
  } else if (wait_seen_inline_) {
    wait_seen_inline_ = false;
    if (const RunStep* step = StartReadingAhead(nullptr)) return step;
    GoBackInline();
  }
  return NextInline();
}

bool ReadAhead::TakeFromSource(RunStep* step) {
  if (source_ended_) return false;
  SourceAnswer answer = source_(step);
  while (answer == SourceAnswer::kAskAgainWhenNoWorkerReads) {
    WaitUntilNoWorkerReads();
    answer = source_(step);
    LetWorkersRead();
  }
  source_ended_ = answer == SourceAnswer::kEnd;
  return !source_ended_;
}

void ReadAhead::WaitUntilNoWorkerReads() {
  MutexLock lock(mutex_);
  run_waits_for_quiet_ = true;
  while (readers_ > 0) lock.Wait(done_);
}

void ReadAhead::LetWorkersRead() {
  {
    const MutexLock lock(mutex_);
    run_waits_for_quiet_ = false;
  }
  queued_.notify_all();
}

const RunStep* ReadAhead::NextInline() {
  if (!TakeFromSource(&inline_step_)) return nullptr;
  if (inline_step_.kind != SearchStep::kMatch) return &inline_step_;
  std::uint8_t* const buffer = inline_buffer_.get();
  if (!reader_.TellsWhatIsInMemory()) {
    // The system cannot say what it holds: the read is timed, and a slow one sends the steps
    // after it to the workers.
    wait_seen_inline_ = ReadLearningWhetherItWaits(inline_step_, buffer);
    return &inline_step_;
  }
  if (ReadStep(inline_step_, buffer, Waiting::kOnlyFromMemory) != ReadOutcome::kWouldWait) {
    return &inline_step_;
  }
  // The file is not in memory: from here on the workers read ahead, this step first.
  if (const RunStep* step = StartReadingAhead(&inline_step_)) return step;
  ReadStep(inline_step_, buffer, Waiting::kAsNeeded);  // no memory to read ahead
  return &inline_step_;
}

const RunStep* ReadAhead::StartReadingAhead(RunStep* first) {
  try {
    if (slots_.empty()) {
      slots_.resize(options_.window + 1);  // the window and the step handed out
      const MutexLock lock(mutex_);
      states_.assign(slots_.size(), SlotState::kFree);
    }
  } catch (const std::bad_alloc&) {
    slots_.clear();
    return nullptr;
  }
  StartWorkers();
  std::size_t prepared = 0;
  if (first != nullptr) {
    Slot* slot = PrepareSlot(tail_);
    if (slot == nullptr) return nullptr;
    slot->step = std::move(*first);
    prepared = 1;
  }
  reading_ahead_ = true;
  unwaited_in_a_row_ = 0;
  return NextFromWindow(prepared);
}

void ReadAhead::GoBackInline() {
  // The window ran empty after draining, or had no memory: back to reading in this thread. The
  // workers sleep, and the slots' buffers go: reading from memory needs none of them.
  reading_ahead_ = false;
  draining_ = false;
  for (Slot& slot : slots_) slot.buffer.reset();
}

const RunStep* ReadAhead::NextFromWindow(std::size_t prepared) {
  // New steps go into free slots before the lock is taken: a search may take a while.
  if (!draining_) prepared += Prepare(prepared);

  MutexLock lock(mutex_);
  if (head_handed_out_) StateAt(head_ - 1) = SlotState::kFree;
  head_handed_out_ = false;
  std::size_t queued = 0;
  for (; prepared > 0; --prepared, ++tail_) {
    // A failed search needs no reading: it is ready as it comes.
    const bool needs_reading = SlotAt(tail_).step.kind == SearchStep::kMatch;
    StateAt(tail_) = needs_reading ? SlotState::kQueued : SlotState::kDone;
    if (needs_reading) ++queued;
  }
  published_tail_ = tail_;
  if (head_ == tail_) return nullptr;
  // One idle worker for each new step: waking them all for one step would cost more than the
  // reading of a cached image.
  for (std::size_t i = 0; i < queued && i < workers_.size(); ++i) queued_.notify_one();

  Slot& head = SlotAt(head_);
  for (;;) {
    SlotState& state = StateAt(head_);
    if (state == SlotState::kQueued || state == SlotState::kHandedBack) {
      // No worker took it, none could, or one met a shortage: this thread reads it.
      state = SlotState::kReading;
      lock.Unlock();
      ReadInRunThread(head);
      lock.Lock();
      state = SlotState::kDone;
    }
    if (state == SlotState::kDone) break;
    run_waits_for_head_ = true;
    lock.Wait(done_);
  }
  run_waits_for_head_ = false;
  published_head_ = ++head_;
  head_handed_out_ = true;
  lock.Unlock();

  if (head.sample && head.step.kind == SearchStep::kMatch &&
      head.step.outcome == ReadOutcome::kRead) {
    unwaited_in_a_row_ = head.waited ? 0 : unwaited_in_a_row_ + 1;
    if (unwaited_in_a_row_ >= samples_to_go_back_) draining_ = true;
  }
  return &head.step;
}

void ReadAhead::ReadInRunThread(Slot& slot) {
  Read(slot);
  if (slot.step.outcome != ReadOutcome::kShortOfResources) return;
  // The workers' descriptors or memory may be what is missing. A reader of one file at a time
  // holds nothing else while it opens a file: read again once no worker reads, and take that
  // outcome, whatever it is.
  {
    const MutexLock lock(mutex_);
    Shrink(readers_);
  }
  WaitUntilNoWorkerReads();
  Read(slot);
  LetWorkersRead();
}

std::size_t ReadAhead::Prepare(std::size_t already_prepared) {
  std::size_t prepared = 0;
  while (!source_ended_) {
    const std::uint64_t next = tail_ + already_prepared + prepared;
    if (next - head_ >= options_.window) break;
    Slot* slot = PrepareSlot(next);
    if (slot == nullptr || !TakeFromSource(&slot->step)) break;
    ++prepared;
  }
  return prepared;
}

ReadAhead::Slot* ReadAhead::PrepareSlot(std::uint64_t sequence) {
  // Free: the window and the step handed out take window + 1 slots at most, and no other
  // thread looks at a slot beyond the window's tail.
  Slot& slot = SlotAt(sequence);
  if (!slot.buffer) {
    slot.buffer.reset(NewImageBuffer());
    if (!slot.buffer) return nullptr;  // the window stays as large as memory allows
  }
  slot.sample = sequence % kSampleEvery == 0;
  slot.waited = false;
  // What the source does not fill must not stay from the slot's previous step.
  slot.step.outcome = ReadOutcome::kCannotOpen;
  slot.step.start = FileStart();
  slot.step.bytes = {};
  return &slot;
}

void ReadAhead::StartWorkers() {
  if (workers_started_) return;
  workers_started_ = true;
  try {
    workers_.reserve(options_.workers);
  } catch (const std::bad_alloc&) {
    return;  // no workers: the run's thread reads every step
  }
  for (std::size_t i = 0; i < options_.workers; ++i) {
    WorkerThread worker;
    // The system allows no more threads (a process limit, little address space): the workers
    // that did start read ahead, and the run's own thread reads whatever they do not take.
    if (!worker.Start(&ReadAhead::WorkerMain, this)) break;
    workers_.push_back(std::move(worker));
  }
  const MutexLock lock(mutex_);
  reader_limit_ = workers_.size();
}

std::optional<std::uint64_t> ReadAhead::Claim() {
  if (run_waits_for_quiet_ || readers_ >= reader_limit_) return std::nullopt;
  next_claim_ = std::max(next_claim_, published_head_);
  for (; next_claim_ < published_tail_; ++next_claim_) {
    SlotState& state = StateAt(next_claim_);
    if (state == SlotState::kQueued) {
      state = SlotState::kReading;
      ++readers_;
      return next_claim_++;
    }
  }
  return std::nullopt;
}

void ReadAhead::Shrink(std::size_t others_reading) {
  // Those still reading hold what they need, and the run's thread may need one more.
  reader_limit_ = std::min(reader_limit_, others_reading > 0 ? others_reading - 1 : 0);
}

void ReadAhead::Work() {
  MutexLock lock(mutex_);
  for (;;) {
    std::optional<std::uint64_t> sequence;
    while (!stopping_ && !(sequence = Claim())) lock.Wait(queued_);
    if (stopping_) return;
    Slot& slot = SlotAt(*sequence);
    lock.Unlock();
    bool short_of_resources;
    try {
      Read(slot);
      short_of_resources = slot.step.outcome == ReadOutcome::kShortOfResources;
    } catch (const std::bad_alloc&) {
      short_of_resources = true;
    }
    lock.Lock();
    --readers_;
    if (short_of_resources) {
      StateAt(*sequence) = SlotState::kHandedBack;
      Shrink(readers_);
    } else {
      StateAt(*sequence) = SlotState::kDone;
    }
    // Only the step at the head, or the last reader stopping, lets the run go on.
    if ((run_waits_for_head_ && *sequence == published_head_) ||
        (run_waits_for_quiet_ && readers_ == 0)) {
      done_.notify_one();
    }
  }
}

void ReadAhead::Read(Slot& slot) {
  std::uint8_t* const buffer = slot.buffer.get();
  if (slot.sample) {
    slot.waited = ReadLearningWhetherItWaits(slot.step, buffer);
  } else {
    ReadStep(slot.step, buffer, Waiting::kAsNeeded);
  }
}

bool ReadAhead::ReadLearningWhetherItWaits(RunStep& step, std::uint8_t* buffer) {
  if (reader_.TellsWhatIsInMemory()) {
    if (ReadStep(step, buffer, Waiting::kOnlyFromMemory) != ReadOutcome::kWouldWait) return false;
    ReadStep(step, buffer, Waiting::kAsNeeded);
    return true;
  }
  const auto begin = std::chrono::steady_clock::now();
  ReadStep(step, buffer, Waiting::kAsNeeded);
  return std::chrono::steady_clock::now() - begin > options_.slow_read;
}

ReadOutcome ReadAhead::ReadStep(RunStep& step, std::uint8_t* buffer, Waiting waiting) {
  FixedStartBuffer bytes(std::span(buffer, step.bytes_wanted));
  step.outcome = reader_.ReadFileStart(step.match, bytes, waiting, &step.start);
  step.bytes = std::span(buffer, step.start.bytes_read);
  return step.outcome;
}

}  // namespace tvc
