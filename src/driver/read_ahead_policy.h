// When the run reads ahead. Handing an image from one thread to another costs more than reading it
// from the system's memory, so the run reads ahead only where reading waits. A plain object: the
// stage tells it what each read found, and asks it what to do; it starts no thread and reads
// nothing.
//
// - The run's thread reads each file in its turn, from memory alone where the system can tell what
//   it holds, else timed. The first read that waited (or would have) starts reading ahead.
// - While reading ahead, one step in kSampleEvery is a sample that tells again whether reading
//   waits. Once as many samples in a row as the window holds steps / kSampleEvery did not wait,
//   the stage drains: no step joins the window, and once it is empty the run's thread reads by
//   itself again. A sample that waited starts that count again.
#ifndef TVC_DRIVER_READ_AHEAD_POLICY_H_
#define TVC_DRIVER_READ_AHEAD_POLICY_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tvc {

class ReadAheadPolicy {
 public:
  // One step in this many is a sample. An odd number, so that a collection with every other file
  // in memory gives samples of both kinds.
  static constexpr std::size_t kSampleEvery = 7;
  // A read that takes longer than this waited for a device, where the system cannot say so
  // itself: a cached image is read in microseconds, a seek or a network round trip takes
  // milliseconds.
  static constexpr std::chrono::microseconds kDefaultSlowRead = std::chrono::milliseconds(1);

  enum class Mode {
    kInRunThread,   // the run's thread reads each file in its turn
    kReadingAhead,  // workers keep the window read
    kDraining,      // no step joins the window; the run takes what it holds
  };

  explicit ReadAheadPolicy(std::size_t window,
                           std::chrono::microseconds slow_read = kDefaultSlowRead);

  Mode mode() const { return mode_; }

  // Whether a read that took `duration` waited for a device, where the system cannot tell.
  bool TookLong(std::chrono::nanoseconds duration) const { return duration > slow_read_; }

  // The run's thread read a file in its turn; `waited`: the read waited, or would have.
  void ReadInRunThread(bool waited);

  // Whether step `sequence` of the window (counted from the window's start) is a sample.
  static bool IsSample(std::uint64_t sequence) { return sequence % kSampleEvery == 0; }

  // A sample that was read left the window; `waited` tells what its read found.
  void SampleHandedOut(bool waited);

  // No step joins the window any more, whatever the samples say: its memory is wanted back.
  void Drain();

  // The window is empty after draining, or reading ahead could not start: the run's thread reads.
  void BackInRunThread();

 private:
  const std::chrono::microseconds slow_read_;
  // A long run of samples that did not wait sends the stage back to the run's thread.
  const std::size_t samples_to_go_back_;
  Mode mode_ = Mode::kInRunThread;
  std::size_t unwaited_in_a_row_ = 0;
};

}  // namespace tvc

#endif  // TVC_DRIVER_READ_AHEAD_POLICY_H_
