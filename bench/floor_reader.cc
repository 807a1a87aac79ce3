// The input floor of the benchmark: opens, reads and closes every file named on the command line
// and does nothing else, so that sorbek's time can be set against the least that any checker of
// the same files has to spend. The buffer is as large as the most sorbek reads of an image, so an
// image costs one read.
//
//   floor_reader FILE...           one file after the other, as a plain checker reads them
//   floor_reader -j N FILE...      N threads that take the files in any order: the limit of what
//                                  reading in parallel can gain on a cold disk
//   floor_reader --listing-safe FILE...
//                                  one file after the other, each opened as a checker must that
//                                  never opens a FIFO or a device, whatever replaced a name since
//                                  it was listed: with O_PATH, fstat, then reopened for reading
//                                  through /proc/self/fd only when it is a regular file
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// As much as sorbek reads of an image (kImageBytesChecked in src/tape/image.h).
constexpr std::size_t kBufferSize = 65539;

// /proc/self/fd, opened once, when the files are opened listing-safe; else -1.
int open_descriptors = -1;

// Opens the file for reading, listing-safe where open_descriptors says so.
int OpenForReading(const char* path) {
  if (open_descriptors < 0) return ::open(path, O_RDONLY | O_CLOEXEC);
  const int located = ::open(path, O_PATH | O_CLOEXEC);
  if (located < 0) return -1;
  struct stat info;
  int fd = -1;
  if (::fstat(located, &info) == 0 && S_ISREG(info.st_mode)) {
    char number[16];
    *std::to_chars(number, number + sizeof number - 1, located).ptr = '\0';
    fd = ::openat(open_descriptors, number, O_RDONLY | O_CLOEXEC);
  }
  ::close(located);
  return fd;
}

// Reads the file to its end; a read shorter than the buffer is taken as the end, as it is for a
// regular file, so that an image smaller than the buffer costs exactly one read.
bool ReadWhole(const char* path, unsigned char* buffer) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  ssize_t count;
  do {
    count = ::read(fd, buffer, kBufferSize);
  } while (count == static_cast<ssize_t>(kBufferSize));
  ::close(fd);
  return count >= 0;
}

// Reads files[next], files[next + 1], ... as `next` hands them out, until none is left.
int ReadShare(char** files, int count, std::atomic<int>& next) {
  const auto buffer = std::make_unique<unsigned char[]>(kBufferSize);
  int failures = 0;
  for (int i; (i = next.fetch_add(1)) < count;) {
    if (!ReadWhole(files[i], buffer.get())) {
      std::fprintf(stderr, "floor_reader: cannot read %s\n", files[i]);
      ++failures;
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
    threads = std::atoi(argv[2]);
    first = 3;
  } else if (argc > 1 && std::strcmp(argv[1], "--listing-safe") == 0) {
    open_descriptors = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (open_descriptors < 0) {
      std::perror("floor_reader: /proc/self/fd");
      return 1;
    }
    first = 2;
  }
  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int t = 1; t < threads; ++t) {
    readers.emplace_back([&] { failures += ReadShare(argv + first, argc - first, next); });
  }
  failures += ReadShare(argv + first, argc - first, next);
  for (std::thread& reader : readers) reader.join();
  return failures == 0 ? 0 : 1;
}
