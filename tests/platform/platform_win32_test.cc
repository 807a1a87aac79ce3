// The Windows backend (platform_win32.cc) on files in a scratch directory: what only Windows can
// stage. What every backend must do alike is in platform_test.cc.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "platform/platform.h"
#include "platform/win32_search.h"
#include "support/image_builder.h"
#include "support/own_search_platform.h"
#include "support/report.h"
#include "support/scratch_dir.h"
#include "support/search.h"
#include "support/string_sink.h"

namespace tvc::testing {
namespace {

// The entries that the search fetched after its first, and after how many it fails, and how.
int entries_fetched = 0;
int fetches_before_failing = 0;
DWORD failure_code = ERROR_SUCCESS;

// Fetches entries as FindNextFileW does until it has fetched `fetches_before_failing`, then
// fails once with `failure_code`.
BOOL WINAPI FetchThenFail(HANDLE search, WIN32_FIND_DATAW* entry) {
  if (entries_fetched == fetches_before_failing && failure_code != ERROR_SUCCESS) {
    ::SetLastError(std::exchange(failure_code, ERROR_SUCCESS));
    return FALSE;
  }
  ++entries_fetched;
  return ::FindNextFileW(search, entry);
}

// What the steps of a search are: each match's name, or "failure: " and the reason, and whether
// it was a shortage.
std::vector<std::string> Steps(FileSearch& search) {
  std::vector<std::string> steps;
  FoundFile match;
  Status failure = Status::Ok();
  for (SearchStep step; (step = search.Next(&match, &failure)) != SearchStep::kEnd;) {
    steps.push_back(step == SearchStep::kMatch
                        ? match.name
                        : (failure.short_of_resources() ? "shortage: " : "failure: ") +
                              failure.reason());
  }
  return steps;
}

class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint8_t crc = 1; crc <= 6; ++crc) {
      WriteFile(dir_.path() / (std::string(1, static_cast<char>('A' + crc - 1)) + ".CAS"),
                TapeHeader::Consistent({crc}).Cas());
    }
  }
  std::string Pattern() const { return (dir_.path() / "*.CAS").string(); }
  // The first `count` names of the folder's listing, in the system's order.
  std::vector<std::string> FirstListed(std::size_t count) const {
    std::vector<std::string> names;
    const std::unique_ptr<Platform> platform = Platform::Create("platform_win32_test", 0, nullptr);
    for (const FoundFile& match : AllMatches(*platform, Pattern())) names.push_back(match.name);
    names.resize(count);
    return names;
  }

  ScopedTempDir dir_;
};

// A shortage of handles or memory while a folder is listed comes before any match, so that the
// run can make the search again once it holds fewer files: nothing is handed out twice, and
// nothing is lost.
TEST_F(Win32PlatformTest, AShortageWhileListingComesBeforeAnyMatch) {
  entries_fetched = 0;
  fetches_before_failing = 2;
  failure_code = ERROR_NOT_ENOUGH_MEMORY;
  const std::unique_ptr<FileSearch> short_search =
      StartWin32Search(Pattern(), ::GetACP(), FetchThenFail);
  const std::vector<std::string> steps = Steps(*short_search);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].rfind("shortage: ", 0), 0u) << steps[0];
  EXPECT_EQ(std::vector<std::string>(steps.begin() + 1, steps.end()), FirstListed(3));

  // The whole run: the search met the shortage once and is made again; every image is checked
  // once, and no search-error line is written.
  entries_fetched = 0;
  failure_code = ERROR_NOT_ENOUGH_MEMORY;
  OwnSearchPlatform platform({Pattern()}, [](const std::string& pattern) {
    entries_fetched = 0;
    return StartWin32Search(pattern, ::GetACP(), FetchThenFail);
  });
  const std::string_view usage[] = {"usage"};
  EXPECT_EQ(RunTool({.name = "sorbek", .usage = usage, .layout = kCasLayout}, platform), 0);
  std::string per_file;
  SummaryRows rows;
  for (const std::string& name : FirstListed(6)) {
    const std::int32_t crc = name[0] - 'A' + 1;
    per_file += Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(crc), ""});
    rows.push_back({name, crc});
  }
  EXPECT_EQ(platform.report.text, Report(per_file, rows));
  EXPECT_EQ(platform.diagnostics, "");
}

// Any other failure comes where the system met it, after the matches listed before.
TEST_F(Win32PlatformTest, AnyOtherFailureWhileListingComesAfterTheMatchesBefore) {
  entries_fetched = 0;
  fetches_before_failing = 2;
  failure_code = ERROR_NETNAME_DELETED;
  const std::unique_ptr<FileSearch> search = StartWin32Search(Pattern(), ::GetACP(), FetchThenFail);
  const std::vector<std::string> steps = Steps(*search);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3), FirstListed(3));
  EXPECT_EQ(steps[3].rfind("failure: ", 0), 0u) << steps[3];
}

// Standard output sent to a file for as long as it lives, as a command prompt's '>' sends it.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(const std::filesystem::path& file)
      : saved_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        file_(::CreateFileW(file.wstring().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, file_);
  }
  StandardOutputTo(const StandardOutputTo&) = delete;
  StandardOutputTo& operator=(const StandardOutputTo&) = delete;
  ~StandardOutputTo() {
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    ::CloseHandle(file_);
  }

 private:
  HANDLE saved_;
  HANDLE file_;
};

// The file that standard output writes to, found under any of its names (a hard link, its name
// given exactly), is marked, so that the run reads its own report only in its turn; no other
// file is.
TEST_F(Win32PlatformTest, TheReportFileIsMarked) {
  const std::filesystem::path report = dir_.path() / "REPORT.TXT";
  WriteFile(report, {});
  WriteFile(dir_.path() / "OTHER.TXT", {2});
  std::filesystem::create_hard_link(report, dir_.path() / "HARD.TXT");
  const std::unique_ptr<Platform> platform = Platform::Create("platform_win32_test", 0, nullptr);
  const auto marked = [&](const std::vector<std::string>& patterns) {
    std::vector<std::string> found;
    for (const std::string& pattern : patterns) {
      for (const FoundFile& match : AllMatches(*platform, (dir_.path() / pattern).string())) {
        if (match.is_standard_output) found.push_back(match.name);
      }
    }
    return found;
  };
  const std::vector<std::string> patterns = {"*.TXT", "REPORT.TXT", "A.CAS"};
  std::vector<std::string> to_the_report;
  {
    const StandardOutputTo output(report);
    to_the_report = marked(patterns);
  }
  // The system's order of a listing is its own.
  std::sort(to_the_report.begin(), to_the_report.end());
  EXPECT_EQ(to_the_report, (std::vector<std::string>{"HARD.TXT", "REPORT.TXT", "REPORT.TXT"}));
  // Standard output elsewhere: none is.
  EXPECT_EQ(marked(patterns), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvc::testing
