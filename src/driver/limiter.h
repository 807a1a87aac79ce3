// How large the read-ahead stage may be. Its threads, descriptors and memory are decided once, when
// it starts, within what the process may still use; the stage never grows beyond that. A read that
// meets a shortage all the same lowers how many workers read at once from then on.
#ifndef TVC_DRIVER_LIMITER_H_
#define TVC_DRIVER_LIMITER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tvc {

// What the stage would take with nothing in its way, and what its parts cost.
struct StageWants {
  std::size_t workers = 0;           // threads that read
  std::size_t window = 0;            // steps read ahead
  std::size_t largest_read = 0;      // bytes: the most that one step reads
  std::size_t bytes_per_worker = 0;  // address space and memory of one worker thread
  std::size_t bytes_per_slot = 0;    // the bookkeeping of one step in the window
  // What the run itself may still need beside the stage: never counted as spare.
  std::size_t run_reserve = 0;
};

// What the stage takes.
struct StageSize {
  std::size_t workers = 0;
  std::size_t window = 0;
  std::size_t buffer_bytes = 0;  // for the starts of the files read ahead

  // Whether there is enough to read ahead at all.
  bool starts() const { return workers > 0 && window > 0 && buffer_bytes > 0; }
  // The memory that the window and its buffers take (the workers' stacks aside).
  std::size_t WindowBytes(const StageWants& wants) const {
    return (window + 1) * wants.bytes_per_slot + buffer_bytes;
  }
};

// Descriptors that the run keeps for itself: standard input, output and error, the folder a search
// lists, the file the run's thread reads, and two to spare.
inline constexpr std::uint64_t kDescriptorsForTheRun = 8;
// A file being read may hold two descriptors at once (one to look at it, one to read it).
inline constexpr std::uint64_t kDescriptorsPerRead = 2;
// Buffers smaller than this are not worth reading ahead into.
inline constexpr std::size_t kLeastBufferBytes = 64 * 1024;

// The stage's size within `limits`: the memory it takes is at most half of what is left once the
// run's reserve is set aside, and its threads at most a quarter of that. Where a limit is set but
// its use is not known, nothing is spare. Nothing starts when too little is left.
StageSize SizeTheStage(const ResourceLimits& limits, const StageWants& wants);

// How many workers may read at once. Not thread-safe: its owner keeps it under a lock.
class ReaderLimit {
 public:
  explicit ReaderLimit(std::size_t most = 0) : limit_(most) {}

  bool MayStartRead() const { return readers_ < limit_; }
  void ReadStarted() { ++readers_; }
  void ReadEnded() { --readers_; }
  // A read met a shortage (after ReadEnded): those still reading hold what they need, and the
  // run's thread may need one more, so fewer read from then on.
  void ShortageMet() { limit_ = std::min<std::size_t>(limit_, readers_ > 0 ? readers_ - 1 : 0); }

  std::size_t readers() const { return readers_; }
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
  std::size_t readers_ = 0;
};

}  // namespace tvc

#endif  // TVC_DRIVER_LIMITER_H_
