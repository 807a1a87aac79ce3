// The platform backend of the running system (platform_posix.cc or platform_win32.cc), on files
// in a scratch directory: what every backend must do alike.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/search.h"

namespace tvc {
namespace {

namespace fs = std::filesystem;

class PlatformTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }

  std::vector<FoundFile> Search(const std::string& pattern) {
    return testing::AllMatches(*platform_, pattern);
  }

  testing::ScopedTempDir dir_;
  const std::unique_ptr<Platform> platform_ = Platform::Create("platform_test", 0, nullptr);
};

// What ReadFileStart gives for `path` with a buffer of `size` bytes, waiting as needed.
struct Start {
  ReadOutcome outcome;
  std::vector<std::uint8_t> bytes;
  std::int64_t length;
  std::string read_error;
};

Start ReadStart(Platform& platform, const std::string& path, std::size_t size) {
  std::vector<std::uint8_t> buffer(size);
  FileStart start;
  const FoundFile file = {.name = "", .path = path, .type = EntryType::kUnknown};
  const ReadOutcome outcome = platform.ReadFileStart(file, buffer, Waiting::kAsNeeded, &start);
  buffer.resize(start.bytes_read);
  return {outcome, buffer, start.file_length, start.read_error.reason()};
}

TEST_F(PlatformTest, ReadsAndMeasuresTheStartOfAFile) {
  testing::WriteFile(dir_.path() / "TEN.CAS", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  testing::WriteFile(dir_.path() / "EMPTY.CAS", {});
  // Lengths are 64-bit: a file beyond 4 GiB (sparse where the file system allows) is measured,
  // and only its start is read.
  constexpr std::int64_t kHuge = (std::int64_t{5} << 30) + 3;
  testing::WriteFile(dir_.path() / "HUGE.CAS", {7});
  fs::resize_file(dir_.path() / "HUGE.CAS", kHuge);
  struct Case {
    std::string name;
    std::size_t buffer;
    std::vector<std::uint8_t> bytes;
    std::int64_t length;
  };
  const Case cases[] = {
      {"TEN.CAS", 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
      {"TEN.CAS", 4, {0, 1, 2, 3}, 10},
      {"TEN.CAS", 0, {}, 10},  // opened and measured only
      {"EMPTY.CAS", 16, {}, 0},
      {"HUGE.CAS", 3, {7, 0, 0}, kHuge},
  };
  for (const Case& c : cases) {
    const Start start = ReadStart(*platform_, PathOf(c.name), c.buffer);
    EXPECT_EQ(start.outcome, ReadOutcome::kRead) << c.name;
    EXPECT_EQ(start.bytes, c.bytes) << c.name;
    EXPECT_EQ(start.length, c.length) << c.name;
    EXPECT_EQ(start.read_error, "") << c.name;
  }
}

// A read that must not wait either reads what the system holds in memory or says it would wait,
// and then reads nothing.
TEST_F(PlatformTest, AReadThatMustNotWaitNeverWaits) {
  if (!platform_->TellsWhatIsInMemory()) GTEST_SKIP() << "the system cannot tell";
  testing::WriteFile(dir_.path() / "TEN.CAS", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::vector<std::uint8_t> buffer(16);
  FileStart start;
  const FoundFile file = {
      .name = "TEN.CAS", .path = PathOf("TEN.CAS"), .type = EntryType::kUnknown};
  const ReadOutcome outcome =
      platform_->ReadFileStart(file, buffer, Waiting::kOnlyFromMemory, &start);
  if (outcome == ReadOutcome::kRead) {
    EXPECT_EQ(start.bytes_read, 10u);
  } else {
    EXPECT_EQ(outcome, ReadOutcome::kWouldWait);
    EXPECT_EQ(start.bytes_read, 0u);
  }
  EXPECT_EQ(start.file_length, outcome == ReadOutcome::kRead ? 10 : 0);
}

TEST_F(PlatformTest, OnlyExistingRegularFilesOpen) {
  fs::create_directory(dir_.path() / "DIR.CAS");
  testing::WriteFile(dir_.path() / "GAME.CAS", {1});
  for (const std::string& path : {PathOf("MISSING.CAS"), PathOf("DIR.CAS"), std::string()}) {
    EXPECT_EQ(ReadStart(*platform_, path, 16).outcome, ReadOutcome::kCannotOpen) << path;
  }
  // A failed open leaves no trace.
  EXPECT_EQ(ReadStart(*platform_, PathOf("GAME.CAS"), 16).bytes, std::vector<std::uint8_t>{1});
}

// One match at most per pattern: the order of several is the backend's rule. How a match's path
// is spelled is the backend's too; it must open the file that was found, in the pattern's
// directory.
TEST_F(PlatformTest, SearchesAPatternAndOpensTheMatchInItsDirectory) {
  testing::WriteFile(dir_.path() / "sub" / "GAME.TTP", {1});
  testing::WriteFile(dir_.path() / "ONE.CAS", {2});
  testing::WriteFile(dir_.path() / "sub" / "ONE.CAS", {3});
  fs::create_directory(dir_.path() / "DIR.CAS");
  const std::string native =
      dir_.path().string() + static_cast<char>(fs::path::preferred_separator);
  const std::string generic = dir_.path().generic_string() + "/";
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
    std::vector<std::uint8_t> first_bytes;  // of each match, read by its path
  };
  const Case cases[] = {
      {native + "sub" + native.back() + "*.ttp", {"GAME.TTP"}, {1}},
      {generic + "sub/*.ttp", {"GAME.TTP"}, {1}},
      {generic + "sub/?AME.TTP", {"GAME.TTP"}, {1}},
      {generic + "sub/ONE.CAS", {"ONE.CAS"}, {3}},
      {native + "ONE.CAS", {"ONE.CAS"}, {2}},
      {native + "*.CAS", {"ONE.CAS"}, {2}},  // DIR.CAS is a directory
      {native + "DIR.CAS", {}, {}},
      {native + "sub", {}, {}},
      {generic + "sub/", {}, {}},
      {generic + "nowhere/*.ttp", {}, {}},
      {native + "MISSING.CAS", {}, {}},
      {".", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    std::vector<std::uint8_t> first_bytes;
    for (const FoundFile& match : Search(c.pattern)) {
      names.push_back(match.name);
      const Start start = ReadStart(*platform_, match.path, 1);
      EXPECT_EQ(start.outcome, ReadOutcome::kRead) << match.path;
      first_bytes.insert(first_bytes.end(), start.bytes.begin(), start.bytes.end());
    }
    EXPECT_EQ(names, c.names) << c.pattern;
    EXPECT_EQ(first_bytes, c.first_bytes) << c.pattern;
  }
}

// A listed file opened for reading at any offset, as a container is read; nothing but a regular
// file that the search found opens.
TEST_F(PlatformTest, OpensAListedFileForReadingAnywhere) {
  testing::WriteFile(dir_.path() / "A.ZIP", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  fs::create_directory(dir_.path() / "DIR.ZIP");
  const std::vector<FoundFile> found = Search(dir_.path().generic_string() + "/*.zip");
  ASSERT_EQ(found.size(), 1u);
  Status failure = Status::Ok();
  std::unique_ptr<ByteSource> source = platform_->OpenByteSource(found[0], &failure);
  ASSERT_NE(source, nullptr) << failure.reason();
  EXPECT_EQ(source->size(), 10u);
  std::uint8_t bytes[4] = {};
  SourceRead read = source->ReadAt(7, bytes);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.bytes_read, 3u);  // the file ends
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3), (std::vector<std::uint8_t>{7, 8, 9}));
  read = source->ReadAt(2, bytes);
  EXPECT_EQ(read.bytes_read, 4u);
  EXPECT_EQ(bytes[0], 2);

  FoundFile missing = found[0];
  missing.path = PathOf("MISSING.ZIP");
  missing.folder = nullptr;
  EXPECT_EQ(platform_->OpenByteSource(missing, &failure), nullptr);
  EXPECT_FALSE(failure.reason().empty());
}

// Names stored in containers compare without regard to case, literally or as wildcard patterns,
// a character at a time ('?' is one character, whatever its length in UTF-8).
TEST_F(PlatformTest, NamesInContainersCompareRegardlessOfCase) {
  EXPECT_TRUE(platform_->SameContainerName("game.cas", "GAME.CAS"));
  EXPECT_TRUE(
      platform_->SameContainerName("\xC3\xA1"
                                   "d\xC3\xA1m",
                                   "\xC3\x81"
                                   "D\xC3\x81M"));                   // ádám
  EXPECT_FALSE(platform_->SameContainerName("g*.cas", "game.cas"));  // no wildcards
  EXPECT_FALSE(platform_->SameContainerName("game.ca", "game.cas"));
  EXPECT_TRUE(platform_->ContainerNameMatches("g*.cas", "GAME.CAS"));
  EXPECT_TRUE(platform_->ContainerNameMatches("?sz.cas", "\xC5\x91sz.cas"));  // ősz.cas
  EXPECT_TRUE(platform_->ContainerNameMatches("*\xC5\x90SZ*", "\xC5\x91sz.cas"));
  EXPECT_TRUE(platform_->ContainerNameMatches("game.cas", "Game.Cas"));
  EXPECT_FALSE(platform_->ContainerNameMatches("g?.cas", "game.cas"));
  EXPECT_NE(platform_->PathSeparators().find('/'), std::string_view::npos);
}

}  // namespace
}  // namespace tvc
