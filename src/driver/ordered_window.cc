/*
 * Tracks each read-ahead step's state in a ring indexed by sequence modulo the slot count, all
 * under mutex_. The run's thread publishes steps at the tail and takes them at the head. Workers
 * claim queued steps in sequence order through ClaimLocked and report through FinishLocked, which
 * wakes the run's thread only when it waits for that head or for the last reader. head_ and tail_
 * are changed by the run's thread alone, outside the lock; workers go by the published_ copies.
 */
#include "driver/ordered_window.h"

#include <algorithm>

namespace tvc {

void OrderedWindow::Attach(std::span<Slot> slots, std::span<SlotState> states,
                           std::size_t readers) {
  slots_ = slots;
  head_ = tail_ = 0;
  const MutexLock lock(mutex_);
  states_ = states;
  // Every state starts free, so no slot counts as queued before Publish.
  std::fill(states_.begin(), states_.end(), SlotState::kFree);
  published_head_ = published_tail_ = next_claim_ = 0;
  // A fresh limit, so a lowering from an earlier shortage does not carry over.
  readers_ = ReaderLimit(readers);
}

void OrderedWindow::Detach() {
  slots_ = {};
  head_ = tail_ = 0;
  const MutexLock lock(mutex_);
  states_ = {};
  published_head_ = published_tail_ = next_claim_ = 0;
  readers_ = ReaderLimit(0);
}

std::size_t OrderedWindow::Publish(std::size_t filled) {
  const MutexLock lock(mutex_);
  std::size_t queued = 0;
  for (; filled > 0; --filled) {
    const StepRequest& request = SlotAt(tail_).request;
    SlotState& state = StateAt(tail_++);
    // A failed search needs no reading: it is ready as it comes.
    state = !request.NeedsReading()    ? SlotState::kDone
            : request.ReadInTurnOnly() ? SlotState::kInTurnOnly
                                       : SlotState::kQueued;
    if (state == SlotState::kQueued) ++queued;
  }
  // Only from here do workers see the new steps; the queued count tells the caller how many to
  // wake.
  published_tail_ = tail_;
  return queued;
}

OrderedWindow::Slot* OrderedWindow::TakeHead(bool* run_reads_it) {
  MutexLock lock(mutex_);
  // The step handed out last sits at head_ - 1 and is done either way; only now does it go back to
  // the free slots.
  if (head_ > 0 && StateAt(head_ - 1) == SlotState::kDone) StateAt(head_ - 1) = SlotState::kFree;
  if (empty()) return nullptr;
  // Taken before the loop, since the kDone case moves head_ past this slot.
  Slot& head = SlotAt(head_);
  for (;;) {
    SlotState& state = StateAt(head_);
    if (state == SlotState::kQueued || state == SlotState::kHandedBack ||
        state == SlotState::kInTurnOnly) {
      // No worker took it, none could, or none may: the run's thread reads it.
      state = SlotState::kReading;
      *run_reads_it = true;
      break;
    }
    if (state == SlotState::kDone) {
      *run_reads_it = false;
      published_head_ = ++head_;
      break;
    }
    // A worker reads it; FinishLocked signals done_ once this step ends.
    run_waits_for_head_ = true;
    lock.Wait(done_);
  }
  run_waits_for_head_ = false;
  return &head;
}

void OrderedWindow::HandOut() {
  const MutexLock lock(mutex_);
  StateAt(head_) = SlotState::kDone;
  published_head_ = ++head_;
}

bool OrderedWindow::WorkerReadsHead() const {
  const MutexLock lock(mutex_);
  return !empty() && StateAt(head_) == SlotState::kReading;
}

void OrderedWindow::WaitUntilNoWorkerReads() {
  MutexLock lock(mutex_);
  run_waits_for_quiet_ = true;
  while (readers_.readers() > 0) lock.Wait(done_);
}

std::size_t OrderedWindow::LetWorkersRead() {
  const MutexLock lock(mutex_);
  run_waits_for_quiet_ = false;
  std::size_t queued = 0;
  // Steps published while workers were held off are still queued and are counted for waking.
  for (std::uint64_t sequence = published_head_; sequence < published_tail_; ++sequence) {
    if (StateAt(sequence) == SlotState::kQueued) ++queued;
  }
  return queued;
}

void OrderedWindow::RunThreadMetShortage() {
  const MutexLock lock(mutex_);
  readers_.ShortageMet();
}

std::size_t OrderedWindow::reader_limit() const {
  const MutexLock lock(mutex_);
  return readers_.limit();
}

std::optional<std::uint64_t> OrderedWindow::Claim() {
  const MutexLock lock(mutex_);
  return ClaimLocked();
}

void OrderedWindow::Finish(std::uint64_t sequence, ReadEnd end) {
  const MutexLock lock(mutex_);
  FinishLocked(sequence, end);
}

std::optional<std::uint64_t> OrderedWindow::FinishAndClaim(std::uint64_t sequence, ReadEnd end) {
  const MutexLock lock(mutex_);
  FinishLocked(sequence, end);
  return ClaimLocked();
}

std::optional<std::uint64_t> OrderedWindow::ClaimLocked() {
  if (run_waits_for_quiet_ || !readers_.MayStartRead()) return std::nullopt;
  // Steps the run's thread already took at the head are skipped: next_claim_ 3 with
  // published_head_ 5 starts at 5.
  next_claim_ = std::max(next_claim_, published_head_);
  for (; next_claim_ < published_tail_; ++next_claim_) {
    SlotState& state = StateAt(next_claim_);
    if (state == SlotState::kQueued) {
      state = SlotState::kReading;
      readers_.ReadStarted();
      return next_claim_++;
    }
  }
  return std::nullopt;
}

void OrderedWindow::FinishLocked(std::uint64_t sequence, ReadEnd end) {
  readers_.ReadEnded();
  // ReadEnded comes first, as ShortageMet counts the readers left; kNoRoom hands the step back
  // without lowering the limit.
  if (end == ReadEnd::kShortOfResources) readers_.ShortageMet();
  StateAt(sequence) = end == ReadEnd::kRead ? SlotState::kDone : SlotState::kHandedBack;
  // Only the step at the head, or the last reader stopping, lets the run go on.
  if ((run_waits_for_head_ && sequence == published_head_) ||
      (run_waits_for_quiet_ && readers_.readers() == 0)) {
    // notify_one is enough, since only the run's thread waits on done_.
    done_.notify_one();
  }
}

}  // namespace tvc
