#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "support/page_cache.h"

namespace tvc::testing {

bool DropFromMemory(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  bool dropped = true;
  if (void* map = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0); map != MAP_FAILED) {
    unsigned char resident = 0;
    dropped = ::mincore(map, 1, &resident) == 0 && (resident & 1) == 0;
    ::munmap(map, 1);
  }
  ::close(fd);
  return dropped;
}

}  // namespace tvc::testing
