// The process's limits on POSIX systems: its address space and descriptors from getrlimit, the
// address space in use from /proc/self/statm, and on Linux the memory of its control group
// (cgroup v2: memory.max and memory.current), the tightest of its own and its ancestors'.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/resource_limits.h"

namespace tvc {

namespace {

// The start of a small file of the system's, at most `buffer`'s size; nothing when it cannot be
// read or fills the buffer (then it is not what it should be).
template <std::size_t kSize>
std::optional<std::string_view> ReadSmallFile(const std::string& path, char (&buffer)[kSize]) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::size_t total = 0;
  for (;;) {
    const ssize_t count = ::read(fd, buffer + total, kSize - total);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    total += static_cast<std::size_t>(count);
    if (total == kSize) break;
  }
  ::close(fd);
  if (total == 0 || total == kSize) return std::nullopt;
  return std::string_view(buffer, total);
}

// A limit of getrlimit's, 0 for none.
std::uint64_t Limit(int resource) {
  rlimit limit;
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t AddressSpaceInUse() {
  char buffer[256];
  const std::optional<std::string_view> statm = ReadSmallFile("/proc/self/statm", buffer);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (!statm || page_size <= 0) return 0;
  return ParseStatmSize(*statm, static_cast<std::uint64_t>(page_size)).value_or(0);
}

// Where each version of control groups keeps a group's memory limit and use, and how the limit
// reads.
struct MemoryFiles {
  const char* controller;  // as /proc/self/cgroup names it; empty for the unified hierarchy
  const char* root;        // where the hierarchy is mounted
  const char* limit;
  const char* in_use;
  std::optional<std::uint64_t> (*parse_limit)(std::string_view);
};
constexpr MemoryFiles kMemoryFiles[] = {
    {"", "/sys/fs/cgroup", "memory.max", "memory.current", &ParseMemoryMax},
    {"memory", "/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
     &ParseV1MemoryLimit},
};

// The control group with the least memory left, from the process's own up to the root, in the
// first hierarchy that holds the memory controller. Leaves `limits` as they are where nothing is
// told.
void ReadControlGroupMemory(ResourceLimits* limits) {
  char buffer[8192];
  const std::optional<std::string_view> cgroup = ReadSmallFile("/proc/self/cgroup", buffer);
  if (!cgroup) return;
  for (const MemoryFiles& files : kMemoryFiles) {
    const std::optional<std::string> own = ControlGroup(*cgroup, files.controller);
    if (!own) continue;
    // The groups' folders below the root, "" for the root itself.
    std::string_view group = *own == "/" ? std::string_view() : std::string_view(*own);
    const std::string root = files.root;
    // The hierarchy has a memory controller where the group's own folder has the limit file.
    char probe[64];
    if (!ReadSmallFile(root + std::string(group) + "/" + files.limit, probe)) continue;
    std::uint64_t least_left = 0;
    bool any = false;
    // Each level up cuts the path at its last '/', down to the root.
    for (int level = 0; level < 64; ++level) {
      const std::string folder = root + std::string(group) + "/";
      char limit_text[64];
      char in_use_text[64];
      const std::optional<std::string_view> limit_read =
          ReadSmallFile(folder + files.limit, limit_text);
      const std::optional<std::string_view> in_use_read =
          ReadSmallFile(folder + files.in_use, in_use_text);
      // 0: no limit, or none that can be read.
      const std::uint64_t limit = limit_read ? files.parse_limit(*limit_read).value_or(0) : 0;
      // A limit whose use is not told leaves nothing known to be spare.
      const std::uint64_t use = in_use_read ? ParseByteCount(*in_use_read).value_or(0) : 0;
      if (limit != 0) {
        const std::uint64_t left = use != 0 && use < limit ? limit - use : 0;
        if (!any || left < least_left) {
          any = true;
          least_left = left;
          limits->memory = limit;
          limits->memory_in_use = use;
        }
      }
      if (group.empty()) break;
      group = group.substr(0, group.rfind('/'));
    }
    return;
  }
}

}  // namespace

ResourceLimits ReadResourceLimits() {
  ResourceLimits limits;
  limits.address_space = Limit(RLIMIT_AS);
  if (limits.address_space != 0) limits.address_space_in_use = AddressSpaceInUse();
  limits.descriptors = Limit(RLIMIT_NOFILE);
  ReadControlGroupMemory(&limits);
  return limits;
}

}  // namespace tvc
