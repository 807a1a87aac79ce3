#include "platform/resource_limits.h"

#include <algorithm>
#include <limits>

namespace tvc {

namespace {

// The text without one line end at its close.
std::string_view WithoutLineEnd(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

// A control group's path is at most this long: the system's own limit on a path.
constexpr std::size_t kLongestControlGroup = 4096;

// A v1 memory limit this high is the system's way of saying "no limit".
constexpr std::uint64_t kNoV1MemoryLimit = std::uint64_t{1} << 62;

// Whether the comma-separated `list` holds `item`.
bool ListHolds(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> ParseByteCount(std::string_view text) {
  text = WithoutLineEnd(text);
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    const auto value = static_cast<std::uint64_t>(digit - '0');
    if (count > (std::numeric_limits<std::uint64_t>::max() - value) / 10) return std::nullopt;
    count = count * 10 + value;
  }
  return count;
}

std::optional<std::uint64_t> ParseMemoryMax(std::string_view text) {
  if (WithoutLineEnd(text) == "max") return 0;
  const std::optional<std::uint64_t> bytes = ParseByteCount(text);
  // A limit of 0 bytes leaves nothing spare: as good as 1, and unlike "no limit".
  if (bytes && *bytes == 0) return 1;
  return bytes;
}

std::optional<std::uint64_t> ParseStatmSize(std::string_view text, std::uint64_t page_size) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || page_size == 0) return std::nullopt;
  const std::optional<std::uint64_t> pages = ParseByteCount(text.substr(0, space));
  if (!pages || *pages > std::numeric_limits<std::uint64_t>::max() / page_size) {
    return std::nullopt;
  }
  return *pages * page_size;
}

std::optional<std::uint64_t> ParseV1MemoryLimit(std::string_view text) {
  const std::optional<std::uint64_t> bytes = ParseByteCount(text);
  if (!bytes) return std::nullopt;
  if (*bytes >= kNoV1MemoryLimit) return 0;
  return std::max<std::uint64_t>(*bytes, 1);
}

std::optional<std::string> ControlGroup(std::string_view text, std::string_view controller) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    if (controller.empty() ? id != "0" || !controllers.empty()
                           : !ListHolds(controllers, controller)) {
      continue;
    }
    const std::string_view path = line.substr(second + 1);
    if (!path.starts_with('/') || path.size() > kLongestControlGroup ||
        path.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    // No part may climb out of the hierarchy.
    for (std::size_t at = 0; at != std::string_view::npos;) {
      const std::size_t next = path.find('/', at + 1);
      const std::string_view part = path.substr(
          at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
      if (part == "..") return std::nullopt;
      at = next;
    }
    return std::string(path);
  }
  return std::nullopt;
}

}  // namespace tvc
