#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "support/page_cache.h"

namespace tvc::testing {

namespace {

// Whether none of the file's pages is in memory.
bool NoPageResident(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || status.st_size == 0) return false;
  const auto length = static_cast<std::size_t>(status.st_size);
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((length + page - 1) / page);
  bool none = ::mincore(map, length, resident.data()) == 0;
  for (const unsigned char flags : resident) none = none && (flags & 1) == 0;
  ::munmap(map, length);
  return none;
}

}  // namespace

bool DropFromMemory(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // Pages still being written back stay; a busy machine may need another try.
  bool dropped = false;
  for (int attempt = 0; attempt < 5 && !dropped; ++attempt) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    dropped = NoPageResident(fd);
  }
  ::close(fd);
  return dropped;
}

}  // namespace tvc::testing
