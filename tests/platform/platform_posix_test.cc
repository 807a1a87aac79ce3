// The POSIX backend (platform_posix.cc) on files in a scratch directory: what only a POSIX system
// can stage. What every backend must do alike is in platform_test.cc.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "platform/platform.h"
#include "platform/posix_search.h"
#include "support/file_holders_posix.h"
#include "support/image_builder.h"
#include "support/own_search_platform.h"
#include "support/page_cache.h"
#include "support/report.h"
#include "support/scratch_dir.h"
#include "support/search.h"
#include "support/string_sink.h"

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

// The first `size` bytes of `file`, read as the run reads them.
std::vector<std::uint8_t> FirstBytes(Platform& platform, const FoundFile& file, std::size_t size) {
  std::vector<std::uint8_t> buffer(size);
  FileStart start;
  EXPECT_EQ(platform.ReadFileStart(file, buffer, Waiting::kAsNeeded, &start), ReadOutcome::kRead)
      << file.path;
  buffer.resize(start.bytes_read);
  return buffer;
}

std::size_t OpenDescriptors() {
  const std::filesystem::directory_iterator all("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(all, std::filesystem::directory_iterator()));
}

// A match is opened in the folder that was listed, whatever the folder's path leads to when it is
// opened: a folder swapped for a link to another after the listing does not redirect the read.
// The folder stays open as long as a match of it does, and no longer.
TEST(PosixPlatformTest, MatchesAreOpenedInTheFolderThatWasListed) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "games" / "GAME.CAS", {1});
  WriteFile(dir.path() / "other" / "GAME.CAS", {2});
  const std::unique_ptr<Platform> platform = Platform::Create("platform_posix_test", 0, nullptr);
  const std::size_t descriptors = OpenDescriptors();
  {
    const std::vector<FoundFile> listed = AllMatches(*platform, (dir.path() / "games/*.CAS"));
    ASSERT_EQ(listed.size(), 1u);
    std::filesystem::rename(dir.path() / "games", dir.path() / "games.old");
    std::filesystem::create_directory_symlink("other", dir.path() / "games");
    EXPECT_EQ(FirstBytes(*platform, listed.front(), 4), std::vector<std::uint8_t>{1});
    // A search made now lists what the path leads to now.
    const std::vector<FoundFile> again = AllMatches(*platform, (dir.path() / "games/*.CAS"));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(FirstBytes(*platform, again.front(), 4), std::vector<std::uint8_t>{2});
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// An entry that the listing found regular may be something else by the time it is opened: a
// FIFO with a writer waiting for a reader, or a link that leads to one. It is looked at without
// being opened, and not opened: the writer goes on waiting.
TEST(PosixPlatformTest, AnEntryThatBecameAFifoAfterTheListingIsNotOpened) {
  ScopedTempDir dir;
  const std::filesystem::path fifo = dir.path() / "fifo";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make_regular;
    std::function<void(const std::filesystem::path&)> make_fifo;
  };
  const auto regular_file = [](const std::filesystem::path& path) { WriteFile(path, {1}); };
  const Case cases[] = {
      {"REPLACED.CAS", regular_file,
       [](const std::filesystem::path& path) {
         std::filesystem::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
       }},
      {"LINK.CAS",
       [&](const std::filesystem::path& path) {
         regular_file(dir.path() / "regular");
         std::filesystem::create_symlink("regular", path);
       },
       [&](const std::filesystem::path& path) {
         std::filesystem::remove(path);
         std::filesystem::create_symlink("fifo", path);
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
       }},
  };
  const std::unique_ptr<Platform> platform = Platform::Create("platform_posix_test", 0, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / c.name;
    c.make_regular(path);
    const std::vector<FoundFile> listed = AllMatches(*platform, dir.path() / "*.CAS");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed.front().type, EntryType::kRegular);
    c.make_fifo(path);
    const FifoWriter writer(path);
    ASSERT_TRUE(WaitUntil([&] { return writer.WaitsForAReader(); }));
    std::uint8_t buffer[4];
    FileStart start;
    EXPECT_EQ(platform->ReadFileStart(listed.front(), buffer, Waiting::kAsNeeded, &start),
              ReadOutcome::kCannotOpen);
    EXPECT_TRUE(writer.WaitsForAReader()) << "the writer was released";
    std::filesystem::remove(path);
    std::filesystem::remove(fifo);
  }
}

// The matches that a listing handed out before `read_entry` failed.
std::vector<std::string> images_listed;

// Reads a folder as readdir does, and fails as a failing disk does once it has handed out three
// images.
dirent* ReadThreeImagesThenFail(DIR* folder) {
  if (images_listed.size() == 3) {
    errno = EIO;
    return nullptr;
  }
  dirent* entry = ::readdir(folder);
  if (entry != nullptr && std::string_view(entry->d_name).ends_with(".CAS")) {
    images_listed.push_back(entry->d_name);
  }
  return entry;
}

// A listing that fails part of the way is no complete listing: the search says why, before the
// matches listed until then, which are checked as any others.
TEST(PosixPlatformTest, AListingThatFailsPartOfTheWaySaysSoBeforeItsMatches) {
  ScopedTempDir dir;
  for (std::uint8_t crc = 1; crc <= 6; ++crc) {
    WriteFile(dir.path() / (std::string(1, static_cast<char>('A' + crc - 1)) + ".CAS"),
              TapeHeader::Consistent({crc}).Cas());
  }
  const std::string pattern = (dir.path() / "*.CAS").string();

  images_listed.clear();
  const std::unique_ptr<FileSearch> search = StartPosixSearch(pattern, ReadThreeImagesThenFail);
  std::vector<std::string> listed = images_listed;
  std::sort(listed.begin(), listed.end());
  ASSERT_EQ(listed.size(), 3u);
  FoundFile match;
  Status failure = Status::Ok();
  ASSERT_EQ(search->Next(&match, &failure), SearchStep::kFailure);
  EXPECT_EQ(failure.reason(), "Input/output error");
  EXPECT_FALSE(failure.short_of_resources());
  for (const std::string& name : listed) {
    ASSERT_EQ(search->Next(&match, &failure), SearchStep::kMatch);
    EXPECT_EQ(match.name, name);
  }
  EXPECT_EQ(search->Next(&match, &failure), SearchStep::kEnd);

  // The run's report: the search-error line, then the images listed before the failure.
  images_listed.clear();
  OwnSearchPlatform platform({pattern}, [](const std::string& searched) {
    return StartPosixSearch(searched, ReadThreeImagesThenFail);
  });
  const std::string_view usage[] = {"usage"};
  EXPECT_EQ(RunTool({.name = "sorbek", .usage = usage, .layout = kCasLayout}, platform), 0);
  std::string per_file =
      Lines({"Input file (" + pattern + ") search error: Input/output error. Skipped..."});
  SummaryRows rows;
  for (const std::string& name : listed) {
    const std::int32_t crc = name[0] - 'A' + 1;
    per_file += Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(crc), ""});
    rows.push_back({name, crc});
  }
  EXPECT_EQ(platform.report.text, Report(per_file, rows));
  EXPECT_EQ(platform.diagnostics, "");
}

// Standard output sent to a file for as long as it lives, as a shell's '>' sends it.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(const std::filesystem::path& file) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  StandardOutputTo(const StandardOutputTo&) = delete;
  StandardOutputTo& operator=(const StandardOutputTo&) = delete;
  ~StandardOutputTo() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// The file that standard output writes to, found under any of its names (a hard link, a symbolic
// link, its name given exactly), is marked, so that the run reads its own report only in its
// turn; no other file is.
TEST(PosixPlatformTest, TheReportFileIsMarked) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", {1});
  WriteFile(dir.path() / "OTHER.TXT", {2});
  const std::filesystem::path report = dir.path() / "REPORT.TXT";
  WriteFile(report, {});
  std::filesystem::create_hard_link(report, dir.path() / "HARD.TXT");
  std::filesystem::create_symlink("REPORT.TXT", dir.path() / "LINK.TXT");
  const std::unique_ptr<Platform> platform = Platform::Create("platform_posix_test", 0, nullptr);
  const auto marked = [&](const std::vector<std::string>& patterns) {
    std::vector<std::pair<std::string, bool>> found;
    for (const std::string& pattern : patterns) {
      for (const FoundFile& match : AllMatches(*platform, (dir.path() / pattern).string())) {
        found.push_back({match.name, match.is_standard_output});
      }
    }
    return found;
  };
  const std::vector<std::string> patterns = {"*", "REPORT.TXT", "LINK.TXT", "GAME.CAS"};
  std::vector<std::pair<std::string, bool>> to_the_report;
  {
    const StandardOutputTo output(report);
    to_the_report = marked(patterns);
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {"GAME.CAS", false},  {"HARD.TXT", true},   {"LINK.TXT", true}, {"OTHER.TXT", false},
      {"REPORT.TXT", true}, {"REPORT.TXT", true}, {"LINK.TXT", true}, {"GAME.CAS", false}};
  EXPECT_EQ(to_the_report, expected);
  // Standard output elsewhere: none is.
  for (const auto& [name, is_standard_output] : marked(patterns)) {
    EXPECT_FALSE(is_standard_output) << name;
  }
}

}  // namespace
}  // namespace tvc::testing
