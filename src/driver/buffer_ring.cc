/*
 * Hands out buffers from one block used as a ring, each behind a kGrain-byte header holding its
 * rounded size and whether it is in use. Take carves at next_, filling a too-short end and
 * wrapping; Give unmarks a header, then moves oldest_ past every unmarked header in a row. Every
 * method holds the spin lock throughout.
 */
#include "driver/buffer_ring.h"

#include <cstring>

namespace tvc {

void BufferRing::Attach(std::span<std::uint8_t> memory) {
  const SpinLock lock(mutex_);
  memory_ = memory.first(memory.size() / kGrain * kGrain);
  oldest_ = next_ = used_ = 0;
}

void BufferRing::Detach() {
  const SpinLock lock(mutex_);
  memory_ = {};
  oldest_ = next_ = used_ = 0;
}

BufferRing::Header BufferRing::HeaderAt(std::size_t offset) const {
  Header header;
  std::memcpy(&header, memory_.data() + offset, sizeof header);
  return header;
}

void BufferRing::PutHeader(std::size_t offset, std::size_t size, bool in_use) {
  const Header header = {static_cast<std::uint32_t>(size), in_use ? 1u : 0u, 0};
  std::memcpy(memory_.data() + offset, &header, sizeof header);
}

std::optional<std::span<std::uint8_t>> BufferRing::Take(std::size_t bytes) {
  const SpinLock lock(mutex_);
  const std::size_t capacity = memory_.size();
  if (bytes > capacity) return std::nullopt;
  // Header plus bytes, rounded up to kGrain: 100 bytes need 16 + 100 = 116, which rounds to 128.
  const std::size_t size = (bytes + sizeof(Header) + kGrain - 1) / kGrain * kGrain;
  if (size > capacity) return std::nullopt;
  // An empty ring starts again at 0, so a buffer as large as the whole memory fits.
  if (used_ == 0) oldest_ = next_ = 0;
  // next_ equal to oldest_ means empty when used_ is 0, and full otherwise.
  if (used_ > 0 && next_ == oldest_) return std::nullopt;  // full
  if (next_ >= oldest_) {
    // Free: from next_ to the end, and from the start to oldest_.
    if (capacity - next_ < size) {
      if (oldest_ < size) return std::nullopt;
      // The end is too short: it becomes a filler that goes with the buffer before it.
      PutHeader(next_, capacity - next_, false);
      // The filler counts as used, so Give steps over it once oldest_ reaches it.
      used_ += capacity - next_;
      next_ = 0;
    }
  } else if (oldest_ - next_ < size) {
    return std::nullopt;
  }
  PutHeader(next_, size, true);
  const std::span<std::uint8_t> buffer = memory_.subspan(next_ + sizeof(Header), bytes);
  next_ += size;
  if (next_ == capacity) next_ = 0;
  used_ += size;
  return buffer;
}

void BufferRing::Give(std::span<std::uint8_t> buffer) {
  const SpinLock lock(mutex_);
  const auto offset = static_cast<std::size_t>(buffer.data() - memory_.data()) - sizeof(Header);
  PutHeader(offset, HeaderAt(offset).size, false);
  // Stops at the first buffer still in use, so buffers given back after it wait behind it.
  while (used_ > 0 && HeaderAt(oldest_).in_use == 0) {
    const std::size_t size = HeaderAt(oldest_).size;
    used_ -= size;
    oldest_ += size;
    if (oldest_ == memory_.size()) oldest_ = 0;
  }
}

bool BufferRing::Holds(std::span<const std::uint8_t> bytes) const {
  const SpinLock lock(mutex_);
  return !memory_.empty() && bytes.data() >= memory_.data() &&
         bytes.data() + bytes.size() <= memory_.data() + memory_.size();
}

std::size_t BufferRing::used() const {
  const SpinLock lock(mutex_);
  return used_;
}

}  // namespace tvc
