/*
 * Moves the stage among three modes: one waited read in the run's thread starts reading ahead, and
 * a long enough run of unwaited samples, or Drain, sends it to draining; only BackInRunThread
 * returns it to the run's thread.
 */
#include "driver/read_ahead_policy.h"

#include <algorithm>

namespace tvc {

ReadAheadPolicy::ReadAheadPolicy(std::size_t window, std::chrono::microseconds slow_read)
    : slow_read_(slow_read), samples_to_go_back_(std::max<std::size_t>(window / kSampleEvery, 1)) {}

void ReadAheadPolicy::ReadInRunThread(bool waited) {
  if (waited && mode_ == Mode::kInRunThread) {
    mode_ = Mode::kReadingAhead;
    unwaited_in_a_row_ = 0;
  }
}

void ReadAheadPolicy::SampleHandedOut(bool waited) {
  if (mode_ != Mode::kReadingAhead) return;
  unwaited_in_a_row_ = waited ? 0 : unwaited_in_a_row_ + 1;
  if (unwaited_in_a_row_ >= samples_to_go_back_) mode_ = Mode::kDraining;
}

void ReadAheadPolicy::Drain() {
  if (mode_ == Mode::kReadingAhead) mode_ = Mode::kDraining;
}

void ReadAheadPolicy::BackInRunThread() {
  mode_ = Mode::kInRunThread;
  unwaited_in_a_row_ = 0;
}

}  // namespace tvc
