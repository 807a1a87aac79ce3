// The POSIX backend reads the start of a file without allocating, on every path, since the threads
// that read ahead call it: each thread that allocates gets a memory arena of its own, tens of
// megabytes of address space. A program of its own, since it counts every allocation of the
// process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "support/search.h"

namespace {

// Counted while `counting` is set in the thread that allocates.
thread_local bool counting = false;
thread_local int allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace tvc::testing {
namespace {

TEST(PosixPlatformAllocationTest, ReadingTheStartOfAFileAllocatesNothing) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", {1, 2, 3});
  WriteFile(dir.path() / "GONE.CAS", {4});
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE.CAS").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.path() / "DIR.CAS");
  const std::unique_ptr<Platform> platform = Platform::Create("allocation_test", 0, nullptr);
  std::vector<FoundFile> files = AllMatches(*platform, (dir.path() / "*.CAS").string());
  ASSERT_EQ(files.size(), 3u);  // GAME.CAS, GONE.CAS, PIPE.CAS
  std::filesystem::remove(dir.path() / "GONE.CAS");
  files.push_back({.name = "DIR.CAS", .path = (dir.path() / "DIR.CAS").string()});
  files.push_back({.name = "GAME.CAS", .path = (dir.path() / "GAME.CAS").string()});
  // A read that fails, with the system's reason.
  files.push_back({.name = "mem", .path = "/proc/self/mem", .type = EntryType::kRegular});
  std::uint8_t buffer[16];
  for (const Waiting waiting : {Waiting::kAsNeeded, Waiting::kOnlyFromMemory}) {
    for (const FoundFile& file : files) {
      FileStart start;
      allocations = 0;
      counting = true;
      platform->ReadFileStart(file, buffer, waiting, &start);
      counting = false;
      EXPECT_EQ(allocations, 0) << file.path;
    }
  }
}

}  // namespace
}  // namespace tvc::testing
