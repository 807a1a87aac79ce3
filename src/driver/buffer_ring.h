// The memory for the starts of the files read ahead: one block, reserved when the stage starts,
// from which each read takes what its file needs, not what the largest image would. The run hands
// steps out in order, so buffers come back in about the order they were taken, and the block is
// used as a ring: a buffer given back before those taken earlier waits for them.
#ifndef TVC_DRIVER_BUFFER_RING_H_
#define TVC_DRIVER_BUFFER_RING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "driver/mutex.h"

namespace tvc {

class BufferRing {
 public:
  // Each buffer lies behind a header of this size, and takes a multiple of it.
  static constexpr std::size_t kGrain = 16;

  BufferRing() = default;
  BufferRing(const BufferRing&) = delete;
  BufferRing& operator=(const BufferRing&) = delete;

  // Uses `memory` (aligned to kGrain; its size is rounded down to a multiple of it) until Detach.
  void Attach(std::span<std::uint8_t> memory) EXCLUDES(mutex_);
  // Lets go of the memory; every buffer must be back.
  void Detach() EXCLUDES(mutex_);

  // `bytes` of the memory, or nothing while there is no room for them (or no memory at all).
  // Allocates nothing; safe from any thread.
  std::optional<std::span<std::uint8_t>> Take(std::size_t bytes) EXCLUDES(mutex_);
  // Gives back a buffer that Take returned. Safe from any thread.
  void Give(std::span<std::uint8_t> buffer) EXCLUDES(mutex_);

  // Whether `bytes` lie inside the memory.
  bool Holds(std::span<const std::uint8_t> bytes) const EXCLUDES(mutex_);
  // Bytes taken and not yet reusable.
  std::size_t used() const EXCLUDES(mutex_);

 private:
  struct Header {
    std::uint32_t size;    // of the header and its buffer, a multiple of kGrain
    std::uint32_t in_use;  // 0: given back (or a filler at the end of the memory)
    std::uint64_t unused;
  };
  static_assert(sizeof(Header) == kGrain);

  Header HeaderAt(std::size_t offset) const REQUIRES(mutex_);
  void PutHeader(std::size_t offset, std::size_t size, bool in_use) REQUIRES(mutex_);

  // Taken by each read and each step handed out, for a few instructions.
  mutable SpinMutex mutex_;
  std::span<std::uint8_t> memory_ GUARDED_BY(mutex_);
  // Buffers lie from oldest_ on, for used_ bytes, wrapping at the memory's end; the next one is
  // taken at next_.
  std::size_t oldest_ GUARDED_BY(mutex_) = 0;
  std::size_t next_ GUARDED_BY(mutex_) = 0;
  std::size_t used_ GUARDED_BY(mutex_) = 0;
};

}  // namespace tvc

#endif  // TVC_DRIVER_BUFFER_RING_H_
