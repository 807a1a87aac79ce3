// Runs under the limits a user or the system may set (memory, descriptors, processes) and with
// files out of the system's memory, which the workers read ahead: the report is the one that
// reading one file at a time gives, or the run ends with status 102 and its line, never in an
// abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/page_cache.h"
#include "support/tool.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

// Files that are not in the system's memory are read ahead by worker threads; the report is the
// same to the byte as when every file is in memory.

// Several windows of images of every kind in `directory`: clean, rejected, cut in the header and
// in the data, beside a FIFO, a file of the skipped name, a link that leads nowhere and a failed
// search. Returns the images, for dropping from memory.
std::vector<fs::path> PutMixedCollection(const fs::path& directory) {
  const std::vector<std::uint8_t> data = CountingBytes(3000, 1);
  std::vector<fs::path> files;
  for (int i = 0; i < 400; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "I%03d.CAS", i);
    TapeHeader header =
        TapeHeader::Consistent(std::vector<std::uint8_t>(data.begin(), data.begin() + 100 + i * 7));
    if (i % 9 == 4) header.mark = 0x12;
    std::vector<std::uint8_t> image = header.Cas();
    if (i % 13 == 6) image.resize(100);
    if (i % 17 == 8) image.resize(image.size() - 50);
    WriteFile(directory / name, image);
    files.push_back(directory / name);
  }
  EXPECT_EQ(::mkfifo((directory / "I150.FIFO.CAS").c_str(), 0644), 0);
  WriteFile(directory / "STDERR.TXT", kSorbek.CleanImage({1}));
  fs::create_symlink("nowhere", directory / "I250.LINK.CAS");
  fs::create_symlink("loop", directory / "loop");
  return files;
}

const std::vector<std::string> kMixedArguments = {"-l", "I1*.CAS", "STDERR.TXT", "loop/*.CAS",
                                                  "I*.CAS"};

// Drops every `every`th file from memory; false when the file system keeps them there.
bool DropEvery(const std::vector<fs::path>& files, std::size_t every) {
  bool dropped = true;
  for (std::size_t i = 0; i < files.size(); i += every) dropped = DropFromMemory(files[i]);
  return dropped;
}

class LimitsTest : public ScratchDirTest {};

// The system refuses memory: one line on standard error and status 102, never an abort. The
// names of 40,000 matches need some 10 MB while they are gathered and sorted; the tool itself
// starts in less than 6 MB of address space.
TEST_F(LimitsTest, OutOfMemoryEndsWithStatus102) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any limit leaves";
#endif
  for (int i = 0; i < 40000; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%05d.CAS", i);
    const int fd = ::open(Path(std::string(240, 'n') + suffix).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  for (const Tool* tool : kTools) {
    SCOPED_TRACE(tool->name);
    const ProcessResult result =
        RunUnderLimit("ulimit -v 16384", *tool, {"-l", "*.CAS"}, dir_.path(), {});
    EXPECT_EQ(result.exit_status, 102);
    EXPECT_EQ(result.err, tool->name + ": out of memory\n");
    EXPECT_EQ(result.out.find("Summary:"), std::string::npos);
  }
}

// Whatever is in memory, and whatever the process may not have (descriptors, address space), the
// report is the same to the byte as when every file is in memory: reading ahead falls back to
// reading one file at a time.
TEST_F(LimitsTest, ReadingAheadNeverChangesAReport) {
  // Under the build tree: a temporary directory on tmpfs would keep every file in memory.
  const ScopedTempDir dir(TEST_SCRATCH_DIR);
  const std::vector<fs::path> files = PutMixedCollection(dir.path());
  const ProcessResult in_memory = RunProgram(kSorbek.path, kMixedArguments, dir.path());
  ASSERT_EQ(in_memory.exit_status, 0);
  ASSERT_NE(in_memory.out.find("search error"), std::string::npos);

  struct Case {
    const char* what;
    std::string limit;
  };
  const Case cases[] = {
    {"no limit", ""},
#if !TVC_SANITIZED  // a sanitizer's runtime needs descriptors and address space of its own
    {"8 descriptors", "ulimit -n 8"},
    {"24,000 KiB of address space", "ulimit -v 24000"},
    {"65,536 KiB of address space", "ulimit -v 65536"},
    {"131,072 KiB of address space", "ulimit -v 131072"},
#endif
  };
  for (const std::size_t every : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(every == 1 ? "no file" : "every other file") + " in memory, " +
                   c.what);
      if (!DropEvery(files, every)) GTEST_SKIP() << "this file system keeps its files in memory";
      const ProcessResult read_ahead =
          RunUnderLimit(c.limit, kSorbek, kMixedArguments, dir.path(), {});
      EXPECT_EQ(read_ahead.exit_status, 0);
      EXPECT_EQ(read_ahead.err, "");
      EXPECT_TRUE(SameText(read_ahead.out, in_memory.out));
    }
  }
}

// The steps read ahead hold the folders that their matches were listed in, so that each is
// opened where it was listed: a run over many folders under a small descriptor limit holds only
// a few of them open, and the report is the one that reading one file at a time gives.
TEST_F(LimitsTest, ManyFoldersUnderFewDescriptorsGiveTheWholeReport) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime opens descriptors of its own, which the limit refuses";
#endif
  const ScopedTempDir dir(TEST_SCRATCH_DIR);
  std::vector<fs::path> files;
  std::vector<std::string> patterns;
  for (int i = 0; i < 150; ++i) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "d%03d", i);
    files.push_back(dir.path() / folder / "GAME.CAS");
    WriteFile(files.back(), kSorbek.CleanImage(CountingBytes(100 + i, 1)));
    patterns.push_back(std::string(folder) + "/*.CAS");
  }
  const ProcessResult in_memory = RunProgram(kSorbek.path, patterns, dir.path());
  ASSERT_EQ(in_memory.exit_status, 0);
  if (!DropEvery(files, 1)) GTEST_SKIP() << "this file system keeps its files in memory";
  const ProcessResult read_ahead = RunUnderLimit("ulimit -n 32", kSorbek, patterns, dir.path(), {});
  EXPECT_EQ(read_ahead.exit_status, 0);
  EXPECT_EQ(read_ahead.err, "");
  EXPECT_TRUE(SameText(read_ahead.out, in_memory.out));
}

// A user who may start no further process gets no worker threads either: the run's thread reads
// everything.
TEST_F(LimitsTest, ReadingAheadWithoutThreadsGivesTheSameReport) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime starts threads of its own, which the limit refuses";
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // In the system's temporary directory, which the other user can reach.
  fs::permissions(dir_.path(), fs::perms::all);
  const std::vector<fs::path> files = PutMixedCollection(dir_.path());
  const fs::path copy = Path("sorbek-copy");  // the build tree may be closed to the other user
  fs::copy_file(kSorbek.path, copy);
  const ProcessResult in_memory = RunProgram(copy.string(), kMixedArguments, dir_.path());
  ASSERT_EQ(in_memory.exit_status, 0);
  DropEvery(files, 1);  // on tmpfs the workers would start anyway
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  std::vector<std::string> arguments = {"-c", "ulimit -u 1 && exec \"$0\" \"$@\"", copy.string()};
  arguments.insert(arguments.end(), kMixedArguments.begin(), kMixedArguments.end());
  const ProcessResult result = RunProgram("/bin/bash", arguments, dir_.path(), as_nobody);
  if (result.exit_status == kCouldNotStart) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(SameText(result.out, in_memory.out));
}

// However little address space there is, a run ends with its report, or with status 102 and its
// line, or never starts (127, the loader); it never aborts. Images not in memory make the
// read-ahead start; 55,000 parameters make the run's own copies large.
TEST_F(LimitsTest, AnyAddressSpaceLimitEndsInAReportOrStatus102) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any limit leaves";
#endif
  const ScopedTempDir dir(TEST_SCRATCH_DIR);
  std::vector<fs::path> files;
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A%03d.CAS", i);
    WriteFile(dir.path() / name, kSorbek.CleanImage(CountingBytes(200 + i, 1)));
    files.push_back(dir.path() / name);
  }
  std::vector<std::string> many_parameters;
  for (int i = 0; i < 55000; ++i)
    many_parameters.push_back(std::string("M").append(std::to_string(i)).append(".CAS"));
  const std::vector<std::string> images = {"*.CAS"};
  for (const std::vector<std::string>* arguments :
       std::initializer_list<const std::vector<std::string>*>{&images, &many_parameters}) {
    const ProcessResult whole = RunProgram(kSorbek.path, *arguments, dir.path());
    ASSERT_EQ(whole.exit_status, 0);
    for (int limit = 4000; limit <= 14000; limit += 1000) {
      SCOPED_TRACE(std::to_string(arguments->size()) + " parameters, ulimit -v " +
                   std::to_string(limit));
      DropEvery(files, 1);
      RunOptions options;
      options.address_space_kib = static_cast<std::uint64_t>(limit);
      const ProcessResult result = RunProgram(kSorbek.path, *arguments, dir.path(), options);
      if (result.exit_status == 0) {
        EXPECT_TRUE(SameText(result.out, whole.out));
      } else if (result.exit_status == 102) {
        EXPECT_EQ(result.err, "sorbek: out of memory\n");
        EXPECT_EQ(result.out.find("Summary:"), std::string::npos);
      } else {
        EXPECT_EQ(result.exit_status, 127) << result.err;
      }
    }
  }
}

}  // namespace
}  // namespace tvc::testing
