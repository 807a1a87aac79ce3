// Reading ahead on a real file system (POSIX): whether the files are in the system's memory or
// not, and however little address space or memory the process may have, a run ends with the status
// and the report of a run whose files are all in memory, which reads them one at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/page_cache.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

// Where two runs part: their statuses, or the first byte where their reports or diagnostics differ.
::testing::AssertionResult SameRun(const ProcessResult& cold, const ProcessResult& warm) {
  if (cold.exit_status != warm.exit_status) {
    return ::testing::AssertionFailure()
           << "status " << cold.exit_status << " cold, " << warm.exit_status
           << " warm; standard error cold: " << cold.err << ", warm: " << warm.err;
  }
  for (const auto& [what, a, b] : {std::tuple("report", &cold.out, &warm.out),
                                   std::tuple("standard error", &cold.err, &warm.err)}) {
    if (*a == *b) continue;
    std::size_t at = 0;
    while (at < a->size() && at < b->size() && (*a)[at] == (*b)[at]) ++at;
    const std::size_t from = at < 80 ? 0 : at - 80;
    return ::testing::AssertionFailure()
           << what << " differs at byte " << at << " (lengths " << a->size() << " cold and "
           << b->size() << " warm)\n  cold: ..." << ::testing::PrintToString(a->substr(from, 160))
           << "\n  warm: ..." << ::testing::PrintToString(b->substr(from, 160));
  }
  return ::testing::AssertionSuccess();
}

class ReadAheadEndToEndTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteFile(dir_.path() / name, bytes);
    files_.push_back(dir_.path() / name);
  }

  // Takes every file out of the system's memory; false when the file system keeps them there.
  bool DropAll() {
    bool dropped = true;
    for (const fs::path& file : files_) dropped = DropFromMemory(file) && dropped;
    return dropped;
  }
  // Brings every file into the system's memory.
  void ReadAll() {
    for (const fs::path& file : files_) ReadWhole(file);
  }

  // A run with the files out of memory, and one with them in memory.
  struct ColdAndWarm {
    ProcessResult cold;
    ProcessResult warm;
  };
  ColdAndWarm RunBoth(const std::string& tool, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    ColdAndWarm runs;
    DropAll();
    runs.cold = RunProgram(tool, arguments, dir_.path(), options);
    ReadAll();
    runs.warm = RunProgram(tool, arguments, dir_.path(), options);
    return runs;
  }

  // Under the build tree: a temporary directory on tmpfs would keep every file in memory.
  const ScopedTempDir dir_{TEST_SCRATCH_DIR};
  std::vector<fs::path> files_;
};

std::string Numbered(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// 300 images, and every address-space limit from 6,000 to 40,000 KiB in steps of 500: the run
// whose files are out of memory, which reads ahead, ends as the one whose files are in memory,
// both with the whole report or both with status 102 (or, below what the loader needs, both
// unstarted).
TEST_F(ReadAheadEndToEndTest, EveryAddressSpaceLimitEndsAsWithTheFilesInMemory) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any limit leaves";
#endif
  for (int i = 0; i < 300; ++i) {
    Put(Numbered("A%03d.CAS", i),
        TapeHeader::Consistent(CountingBytes(200 + static_cast<std::size_t>(i) * 7, 1)).Cas());
  }
  if (!DropAll()) GTEST_SKIP() << "this file system keeps its files in memory";
  const auto begin = std::chrono::steady_clock::now();
  int completed = 0;
  for (int limit = 6000; limit <= 40000; limit += 500) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    RunOptions options;
    options.address_space_kib = static_cast<std::uint64_t>(limit);
    const ColdAndWarm runs = RunBoth(SORBEK_PATH, {"*.CAS"}, options);
    EXPECT_TRUE(SameRun(runs.cold, runs.warm));
    if (runs.warm.exit_status == 0) ++completed;
  }
  // The upper limits leave room for the whole run: the sweep crossed the edge.
  EXPECT_GT(completed, 40);
  std::printf("the sweep took %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

// Searches that need memory while files are read ahead: a search's shortage comes only once the
// stage has given its memory back, so it is never reported where a run that reads one file at a
// time finds its matches.
TEST_F(ReadAheadEndToEndTest, SearchesShortOfMemoryFindTheirMatches) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any limit leaves";
#endif
  for (int i = 0; i < 3000; ++i) {
    Put(Numbered("A%04d.CAS", i), std::vector<std::uint8_t>(20, static_cast<std::uint8_t>(i)));
  }
  for (int i = 0; i < 5; ++i) {
    Put(Numbered("B%d.CAS", i), TapeHeader::Consistent(CountingBytes(100 + i, 1)).Cas());
  }
  if (!DropAll()) GTEST_SKIP() << "this file system keeps its files in memory";
  RunOptions options;
  options.address_space_kib = 7000;
  const ColdAndWarm runs =
      RunBoth(SORBEK_PATH, {"A*.CAS", "B*.CAS", "A0*.CAS", "B*.CAS", "A1*", "B*"}, options);
  ASSERT_EQ(runs.warm.exit_status, 0) << runs.warm.err;
  EXPECT_EQ(runs.warm.out.find("search error"), std::string::npos);
  EXPECT_TRUE(SameRun(runs.cold, runs.warm));
}

// A control group of the test's own with its memory limited, under the test's own group: cgroup
// v2 where its memory controller is on, else v1. Nothing where the system does not let the test
// make one (not root, a read-only or missing hierarchy).
class MemoryGroup {
 public:
  static std::optional<MemoryGroup> Make(std::uint64_t bytes) {
    std::ifstream own("/proc/self/cgroup");
    std::string line;
    std::optional<fs::path> v2, v1;
    while (std::getline(own, line)) {
      if (line.starts_with("0::/")) v2 = fs::path("/sys/fs/cgroup") / line.substr(4);
      const std::size_t colon = line.find(':');
      const std::size_t second = line.find(':', colon + 1);
      if (colon == std::string::npos || second == std::string::npos) continue;
      std::string controllers(",");
      controllers.append(line, colon + 1, second - colon - 1).append(",");
      if (controllers.find(",memory,") != std::string::npos) {
        v1 = fs::path("/sys/fs/cgroup/memory") / line.substr(second + 2);
      }
    }
    const std::string name = "tvc-read-ahead-" + std::to_string(::getpid());
    if (v2 && fs::exists(*v2 / "memory.max")) {
      if (std::optional<MemoryGroup> group = MakeAt(*v2 / name, "memory.max", bytes)) return group;
    }
    if (v1 && fs::exists(*v1 / "memory.limit_in_bytes")) {
      return MakeAt(*v1 / name, "memory.limit_in_bytes", bytes);
    }
    return std::nullopt;
  }

  MemoryGroup(MemoryGroup&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  MemoryGroup& operator=(MemoryGroup&&) = delete;
  ~MemoryGroup() {
    if (!path_.empty()) ::rmdir(path_.c_str());
  }

  // The shell command that moves the shell into the group, before it starts a program there.
  std::string Enter() const { return "echo $$ > " + (path_ / "cgroup.procs").string(); }

 private:
  explicit MemoryGroup(fs::path path) : path_(std::move(path)) {}

  static std::optional<MemoryGroup> MakeAt(const fs::path& path, const char* limit_file,
                                           std::uint64_t bytes) {
    if (::mkdir(path.c_str(), 0755) != 0) return std::nullopt;
    MemoryGroup group(path);
    std::ofstream limit(path / limit_file);
    limit << bytes << "\n";
    limit.close();
    if (!limit) return std::nullopt;
    return group;
  }

  fs::path path_;
};

// 2,000 images of 64 KiB in a control group of 6 or 8 MiB: reading ahead takes its memory within
// the group's limit, and the run ends as the one whose files are in memory, not killed.
TEST_F(ReadAheadEndToEndTest, AControlGroupsMemoryLimitEndsAsWithTheFilesInMemory) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more memory than a group of a few MiB holds";
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make a control group here";
  for (const std::uint64_t mib : {6, 8}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    std::optional<MemoryGroup> group = MemoryGroup::Make(mib * 1024 * 1024);
    if (!group) GTEST_SKIP() << "the system lets the test make no memory control group";
    if (files_.empty()) {
      for (int i = 0; i < 2000; ++i) {
        Put(Numbered("I%04d.CAS", i),
            TapeHeader::Consistent(std::vector<std::uint8_t>(65000, static_cast<std::uint8_t>(i)))
                .Cas());
      }
      if (!DropAll()) GTEST_SKIP() << "this file system keeps its files in memory";
    }
    const ColdAndWarm runs = RunBoth(
        "/bin/sh", {"-c", group->Enter() + " && exec \"$0\" \"$@\"", SORBEK_PATH, "*.CAS"}, {});
    EXPECT_EQ(runs.warm.exit_status, 0) << runs.warm.err;
    EXPECT_TRUE(SameRun(runs.cold, runs.warm));
  }
}

// A run whose report goes to a file among those it checks reads that file in its turn, as a run
// that reads one file at a time does, whether the images before it are in memory or not. Each
// image takes 85 bytes of the report, so that its first 64 KiB reach the file a few images before
// the run comes to the report's own file, long after reading ahead would have read it.
TEST_F(ReadAheadEndToEndTest, ARunOverItsOwnReportReadsItInItsTurn) {
  TapeHeader clean = TapeHeader::Consistent(CountingBytes(10, 1));
  clean.stored_size = static_cast<std::uint16_t>(clean.stored_size + 4);  // the signature's too
  for (int i = 0; i < 775; ++i) Put(Numbered("I%03d.TTP", i), clean.Ttp());
  if (!DropAll()) GTEST_SKIP() << "this file system keeps its files in memory";
  const fs::path report = dir_.path() / "ZZ.TXT";
  RunOptions options;
  options.stdout_path = report.string();
  std::vector<std::string> reports;
  for (int run = 0; run < 3; ++run) {
    for (const bool cold : {true, false}) {
      SCOPED_TRACE(std::string(cold ? "cold" : "warm") + ", run " + std::to_string(run));
      if (cold) {
        DropAll();
      } else {
        ReadAll();
      }
      const ProcessResult result = RunProgram(RAVNIK_PATH, {"*"}, dir_.path(), options);
      EXPECT_EQ(result.exit_status, 0) << result.err;
      reports.push_back(ReadWhole(report));
    }
  }
  // The report's first bytes had reached the file when the run came to it, and are shown.
  EXPECT_NE(reports.back().find("\r\n\r\n??TT\r\n      ZZ.TXT file isn't a valid CAS file"),
            std::string::npos);
  for (const std::string& other : reports) {
    ProcessResult run;
    run.out = other;
    ProcessResult last;
    last.out = reports.back();
    EXPECT_TRUE(SameRun(run, last));
  }
}

}  // namespace
}  // namespace tvc::testing
