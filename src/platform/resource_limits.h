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

// The process's control group from /proc/self/cgroup, whose lines read "ID:CONTROLLERS:PATH":
// with `controller` empty, the path of the unified hierarchy (cgroup v2, the line "0::PATH");
// else the path of the v1 hierarchy whose controllers include it. The path begins with '/'.
// Nothing without such a line, or for a path that could lead out of the hierarchy ("..", a NUL)
// or is longer than any the system makes.
std::optional<std::string> ControlGroup(std::string_view text, std::string_view controller);

// A v1 memory control group's memory.limit_in_bytes: a count of bytes, where a count beyond any
// machine's memory (the system's "no limit", 2^63 less a page) is no limit (0).
std::optional<std::uint64_t> ParseV1MemoryLimit(std::string_view text);

}  // namespace tvc

#endif  // TVC_PLATFORM_RESOURCE_LIMITS_H_
