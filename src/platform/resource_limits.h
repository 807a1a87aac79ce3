// How the texts in which a system tells its limits are read (ReadResourceLimits in platform.h):
// by rules that hold on any system, so that they can be tested anywhere.
#ifndef TVC_PLATFORM_RESOURCE_LIMITS_H_
#define TVC_PLATFORM_RESOURCE_LIMITS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tvc {

// A control group's memory.max: "max" (no limit: 0) or a count of bytes, then a line end.
// Nothing for anything else.
std::optional<std::uint64_t> ParseMemoryMax(std::string_view text);

// A count of bytes, as memory.current holds it: digits, then a line end. Nothing for anything
// else, and for a count beyond 64 bits.
std::optional<std::uint64_t> ParseByteCount(std::string_view text);

// The process's size in bytes from /proc/self/statm, whose first field counts pages.
std::optional<std::uint64_t> ParseStatmSize(std::string_view text, std::uint64_t page_size);

// The process's control group in the unified hierarchy, from /proc/self/cgroup: the path of its
// "0::" line, which begins with '/'. Nothing without such a line, or for a path that could lead
// out of the hierarchy ("..", a NUL) or is longer than any the system makes.
std::optional<std::string> UnifiedControlGroup(std::string_view text);

}  // namespace tvc

#endif  // TVC_PLATFORM_RESOURCE_LIMITS_H_
