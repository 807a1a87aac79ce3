/*
 * Sizes the read-ahead stage from the process limits. Workers are cut to what the spare
 * descriptors allow and, where memory is limited, to a quarter of the spare memory. The buffers
 * get what the workers and window slots leave, up to window times the largest read.
 */
#include "driver/limiter.h"

#include <algorithm>
#include <limits>

namespace tvc {

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// What is left of one limit: all of it without a limit, nothing where the use is not known.
std::uint64_t Headroom(std::uint64_t limit, std::uint64_t in_use) {
  if (limit == 0) return kUnlimited;
  // A use of 0 counts as unknown, so a set limit then leaves no headroom.
  if (in_use == 0 || in_use >= limit) return 0;
  return limit - in_use;
}

}  // namespace

StageSize SizeTheStage(const ResourceLimits& limits, const StageWants& wants) {
  StageSize size;
  std::uint64_t workers = wants.workers;
  if (limits.descriptors != 0) {
    const std::uint64_t spare_descriptors =
        limits.descriptors > kDescriptorsForTheRun ? limits.descriptors - kDescriptorsForTheRun : 0;
    // For example, 64 descriptors leave 56, enough for 28 reads at two each.
    workers = std::min(workers, spare_descriptors / kDescriptorsPerRead);
  }
  // The tighter of the two limits wins; only when both are unset is memory left uncapped.
  const std::uint64_t headroom =
      std::min(Headroom(limits.address_space, limits.address_space_in_use),
               Headroom(limits.memory, limits.memory_in_use));
  const std::uint64_t most_buffers =
      static_cast<std::uint64_t>(wants.window) * static_cast<std::uint64_t>(wants.largest_read);
  std::uint64_t buffer_bytes = most_buffers;
  if (headroom != kUnlimited) {
    const std::uint64_t spare =
        headroom > wants.run_reserve ? (headroom - wants.run_reserve) / 2 : 0;
    if (wants.bytes_per_worker > 0) {
      workers = std::min<std::uint64_t>(workers, spare / 4 / wants.bytes_per_worker);
    }
    const std::uint64_t bookkeeping =
        workers * wants.bytes_per_worker + (wants.window + 1) * std::uint64_t{wants.bytes_per_slot};
    buffer_bytes = std::min(most_buffers, spare > bookkeeping ? spare - bookkeeping : 0);
  }
  // The floor is the smaller of 64 KiB and what the window would take, so a small window can still
  // start; otherwise every field stays 0.
  if (workers == 0 || buffer_bytes < std::min<std::uint64_t>(kLeastBufferBytes, most_buffers)) {
    return size;
  }
  size.workers = static_cast<std::size_t>(workers);
  size.window = wants.window;
  size.buffer_bytes = static_cast<std::size_t>(buffer_bytes);
  return size;
}

}  // namespace tvc
