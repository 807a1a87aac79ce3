// The POSIX backend (platform_posix.cc) on files in a scratch directory: what only a POSIX system
// can stage. What every backend must do alike is in platform_test.cc.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/page_cache.h"
#include "support/scratch_dir.h"
#include "support/search.h"

namespace tvc::testing {
namespace {

// Starts a search while the process may open no further descriptor.
std::unique_ptr<FileSearch> StartSearchWithoutDescriptors(Platform& platform,
                                                          const std::string& pattern) {
  const int lowest_free = ::dup(STDIN_FILENO);
  if (lowest_free < 0) return nullptr;
  ::close(lowest_free);
  rlimit saved;
  if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) return nullptr;
  const rlimit none_left = {static_cast<rlim_t>(lowest_free), saved.rlim_max};
  if (::setrlimit(RLIMIT_NOFILE, &none_left) != 0) return nullptr;
  std::unique_ptr<FileSearch> search = platform.StartSearch(pattern);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  return search;
}

// With no descriptor left, a directory cannot be listed: the search says so instead of finding
// nothing.
TEST(PosixPlatformTest, SearchWithoutDescriptorsFails) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime opens descriptors of its own, which the limit refuses";
#endif
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", {1});
  const std::unique_ptr<Platform> platform = Platform::Create("platform_posix_test", 0, nullptr);
  const std::unique_ptr<FileSearch> search =
      StartSearchWithoutDescriptors(*platform, dir.path().string() + "/*.CAS");
  ASSERT_TRUE(search);
  FoundFile match;
  Status failure = Status::Ok();
  EXPECT_EQ(search->Next(&match, &failure), SearchStep::kFailure);
  EXPECT_EQ(failure.reason(), "Too many open files");
  EXPECT_TRUE(failure.short_of_resources());
  EXPECT_EQ(search->Next(&match, &failure), SearchStep::kEnd);
}

// What the search knows of each match before anything is opened: the listing's own type for
// most entries, one look through a link, and nothing for a link that leads nowhere. A FIFO or a
// device is never opened; a regular file is, without a further look.
TEST(PosixPlatformTest, TheSearchTellsWhatEachMatchIs) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", {1});
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE.CAS").c_str(), 0644), 0);
  std::filesystem::create_symlink("GAME.CAS", dir.path() / "LINK.CAS");
  std::filesystem::create_symlink("nowhere", dir.path() / "NOWHERE.CAS");
  std::filesystem::create_symlink("/dev/null", dir.path() / "DEVICE.CAS");
  const std::unique_ptr<Platform> platform = Platform::Create("platform_posix_test", 0, nullptr);
  struct Case {
    std::string name;
    EntryType type;
    ReadOutcome outcome;
  };
  const Case cases[] = {
      {"DEVICE.CAS", EntryType::kOther, ReadOutcome::kCannotOpen},
      {"GAME.CAS", EntryType::kRegular, ReadOutcome::kRead},
      {"LINK.CAS", EntryType::kRegular, ReadOutcome::kRead},
      {"NOWHERE.CAS", EntryType::kUnknown, ReadOutcome::kCannotOpen},
      {"PIPE.CAS", EntryType::kOther, ReadOutcome::kCannotOpen},
  };
  const std::string prefix = dir.path().string() + "/";
  const auto search = [&](const std::string& pattern) { return AllMatches(*platform, pattern); };
  const std::vector<FoundFile> listed = search(prefix + "*.CAS");
  ASSERT_EQ(listed.size(), std::size(cases));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Case& c = cases[i];
    const std::vector<FoundFile> named = search(prefix + c.name);
    ASSERT_EQ(named.size(), 1u) << c.name;
    for (const FoundFile& match : {listed[i], named.front()}) {
      EXPECT_EQ(match.name, c.name);
      EXPECT_EQ(match.type, c.type) << c.name;
      std::uint8_t buffer[4];
      FileStart start;
      EXPECT_EQ(platform->ReadFileStart(match, buffer, Waiting::kAsNeeded, &start), c.outcome)
          << c.name;
    }
  }
  // A file where a directory should be: nothing is there, and that is no failure.
  EXPECT_TRUE(search(prefix + "GAME.CAS/*.CAS").empty());
  EXPECT_TRUE(search(prefix + "GAME.CAS/X.CAS").empty());
}

// A file that is not in the system's memory: a read from memory alone says it would wait and
// reads nothing; a read that may wait reads it.
TEST(PosixPlatformTest, AFileNotInMemoryWouldWait) {
  const std::unique_ptr<Platform> platform = Platform::Create("platform_posix_test", 0, nullptr);
  if (!platform->TellsWhatIsInMemory()) GTEST_SKIP() << "this system cannot tell";
  const ScopedTempDir dir(TEST_SCRATCH_DIR);  // not tmpfs, which keeps every file in memory
  const std::filesystem::path path = dir.path() / "COLD.CAS";
  WriteFile(path, std::vector<std::uint8_t>(20000, 7));
  const FoundFile file = {.name = "COLD.CAS", .path = path.string(), .type = EntryType::kRegular};
  std::vector<std::uint8_t> buffer(30000);
  FileStart start;
  // A read that must not wait still starts the disk's read-ahead, and a fast disk may have
  // brought the file in by the time the read looks: only a read that never waits never says so.
  bool said_it_would_wait = false;
  for (int attempt = 0; attempt < 50 && !said_it_would_wait; ++attempt) {
    if (!DropFromMemory(path)) {
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
    const ReadOutcome outcome =
        platform->ReadFileStart(file, buffer, Waiting::kOnlyFromMemory, &start);
    said_it_would_wait = outcome == ReadOutcome::kWouldWait;
    if (said_it_would_wait) {
      EXPECT_EQ(start.bytes_read, 0u);
    }
  }
  EXPECT_TRUE(said_it_would_wait);
  EXPECT_EQ(platform->ReadFileStart(file, buffer, Waiting::kAsNeeded, &start), ReadOutcome::kRead);
  EXPECT_EQ(start.bytes_read, 20000u);
  EXPECT_EQ(start.file_length, 20000);
}

}  // namespace
}  // namespace tvc::testing
