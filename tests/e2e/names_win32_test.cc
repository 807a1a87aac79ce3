// Names as Windows keeps them, in UTF-16, checked by the tools and shown in the ANSI code page.
// CTest runs these tests once in code page 1252 and once in 1250 (see tests/CMakeLists.txt). Every
// file holds its own raw CRC, so that a file read under another one's name shows in the report.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/image_builder.h"
#include "support/process.h"
#include "support/report.h"
#include "support/string_sink.h"
#include "support/wide_text_win32.h"

namespace tvc::testing {
namespace {

const std::string kSorbek = SORBEK_PATH;

// A folder of three names of 100 characters: every path in it is over 300 characters long.
const std::string kLongFolder =
    std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');

struct NamedFile {
  std::string folder;   // under the scratch folder, '\'-separated; empty for the scratch folder
  std::string name;     // UTF-8 here, UTF-16 on the disk
  std::string in_1252;  // the name as the report shows it in code page 1252
  std::string in_1250;  // and in code page 1250
};

// Twins that the system's "best fit" makes one name; letters that one of the code pages lacks;
// names that no Western code page holds; a fullwidth backslash beside a real folder; names that
// Windows rewrites or takes for devices unless the "\\?\" prefix stops it; a path beyond MAX_PATH.
const std::vector<NamedFile>& Files() {
  static const std::vector<NamedFile> files = {
      {"", "osz.cas", "osz.cas", "osz.cas"},
      {"", "ősz.cas", "?sz.cas", "\xF5sz.cas"},
      {"", "Senor.cas", "Senor.cas", "Senor.cas"},
      {"", "Señor.cas", "Se\xF1or.cas", "Se?or.cas"},
      {"", "Őrs.cas", "?rs.cas", "\xD5rs.cas"},
      {"", "űr.cas", "?r.cas", "\xFBr.cas"},
      {"", "ádám.cas",
       "\xE1"
       "d\xE1m.cas",
       "\xE1"
       "d\xE1m.cas"},
      {"", "Тест.cas", "????.cas", "????.cas"},
      {"", "日本.cas", "??.cas", "??.cas"},
      {"", "játék🎮.cas", "j\xE1t\xE9k?.cas", "j\xE1t\xE9k?.cas"},
      {"", "x＼y.cas", "x?y.cas", "x?y.cas"},
      {"x", "y.cas", "y.cas", "y.cas"},
      {"", "game.cas", "game.cas", "game.cas"},
      {"", "game.cas.", "game.cas.", "game.cas."},
      {"", "play.cas ", "play.cas ", "play.cas "},
      {"", "CON.cas", "CON.cas", "CON.cas"},
      {"", "nul.txt", "nul.txt", "nul.txt"},
      {kLongFolder, "hosszú.cas", "hossz\xFA.cas", "hossz\xFA.cas"},
  };
  return files;
}

// The raw CRC that the file of index `index` holds.
std::int32_t RawCrcOf(std::size_t index) { return static_cast<std::int32_t>(index + 1); }

// The code page that CTest says the run is in, or 0 when run by hand.
unsigned ExpectedCodePage() {
  char value[16];
  const DWORD length = ::GetEnvironmentVariableA("TVC_EXPECTED_CODE_PAGE", value, sizeof value);
  return length == 0 || length >= sizeof value ? 0 : static_cast<unsigned>(std::stoul(value));
}

using CheckedImages = std::vector<std::pair<std::string, std::int32_t>>;

// The lines of valid CAS images without long info, and the report they make.
std::string Blocks(const CheckedImages& images) {
  std::string blocks;
  for (const auto& [name, raw_crc] : images) {
    blocks += Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(raw_crc), ""});
  }
  return blocks;
}

// The images that a report found, in its order.
CheckedImages ImagesIn(const std::string& report) {
  const std::string found = "\r\nValid CAS file found: ";
  const std::string raw_crc = "\r\nRaw CRC: ";
  CheckedImages images;
  for (std::size_t at = report.find(found); at != std::string::npos;
       at = report.find(found, at + 1)) {
    const std::size_t name_end = report.find(raw_crc, at);
    if (name_end == std::string::npos) break;
    images.emplace_back(report.substr(at + found.size(), name_end - at - found.size()),
                        std::stoi(report.substr(name_end + raw_crc.size())));
  }
  return images;
}

class Win32NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    code_page_ = ::GetACP();
    const unsigned expected = ExpectedCodePage();
    if (expected != 0) {
      ASSERT_EQ(code_page_, expected)
          << "Wine takes the code page from LANG; LOCPATH must hold the locale";
    } else if (code_page_ != 1250 && code_page_ != 1252) {
      GTEST_SKIP() << "the names are known in code pages 1250 and 1252, not " << code_page_;
    }
    for (std::size_t i = 0; i < Files().size(); ++i) {
      const NamedFile& file = Files()[i];
      StageFolder(file.folder);
      StageFile(Extended(file.folder, file.name),
                TapeHeader::Consistent({std::uint8_t(i + 1)}).Cas());
    }
  }

  // Staged entries go with the extended paths they were made by, which the scratch folder's own
  // cleaning does not use.
  void TearDown() override {
    for (auto entry = staged_.rbegin(); entry != staged_.rend(); ++entry) {
      if (!::DeleteFileW(entry->c_str())) ::RemoveDirectoryW(entry->c_str());
    }
  }

  // The scratch folder, absolute, with backslashes.
  std::string Folder() const {
    std::string folder = Utf8FromWide(dir_.path().wstring());
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
  }

  // `name` in `folder` of the scratch folder, with the prefix that takes it literally.
  std::wstring Extended(const std::string& folder, const std::string& name) const {
    std::string path = "\\\\?\\" + Folder();
    if (!folder.empty()) path += "\\" + folder;
    if (!name.empty()) path += "\\" + name;
    return WideFromUtf8(path);
  }

  void StageFolder(const std::string& folder) {
    for (std::size_t end = 0; end != std::string::npos && !folder.empty();) {
      end = folder.find('\\', end + 1);
      const std::wstring path = Extended(folder.substr(0, end), "");
      if (::CreateDirectoryW(path.c_str(), nullptr)) {
        staged_.push_back(path);
      } else {
        ASSERT_EQ(::GetLastError(), DWORD{ERROR_ALREADY_EXISTS}) << Utf8FromWide(path);
      }
    }
  }

  void StageFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8FromWide(path) << ": error " << ::GetLastError();
    staged_.push_back(path);
    DWORD written = 0;
    const BOOL wrote =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(wrote && written == bytes.size()) << Utf8FromWide(path);
  }

  // The file of index `index` as the report shows it in this run's code page.
  std::pair<std::string, std::int32_t> Shown(std::size_t index) const {
    const NamedFile& file = Files()[index];
    return {code_page_ == 1250 ? file.in_1250 : file.in_1252, RawCrcOf(index)};
  }

  // Runs sorbek in the scratch folder and expects the images `expected` in that order, and
  // nothing else: no open error, no search error.
  void ExpectReport(const std::vector<std::string>& parameters, const CheckedImages& expected) {
    const ProcessResult result = RunProgram(kSorbek, parameters, dir_.path());
    EXPECT_EQ(result.exit_status, 0);
    SummaryRows rows;
    for (const auto& [name, raw_crc] : expected) rows.emplace_back(name.substr(0, 32), raw_crc);
    EXPECT_EQ(result.out, Report(Blocks(expected), rows));
  }

  ScopedTempDir dir_;
  unsigned code_page_ = 0;
  std::vector<std::wstring> staged_;  // in the order they were made
};

// A pattern finds every file of the scratch folder once, each read under its own name. The order
// is the file system's.
TEST_F(Win32NamesTest, APatternFindsEveryNameAndReadsItsOwnFile) {
  CheckedImages expected;
  for (std::size_t i = 0; i < Files().size(); ++i) {
    if (Files()[i].folder.empty()) expected.push_back(Shown(i));
  }
  const ProcessResult result = RunProgram(kSorbek, {"*"}, dir_.path());
  const CheckedImages found = ImagesIn(result.out);
  SummaryRows rows(found.begin(), found.end());
  EXPECT_EQ(result.out, Report(Blocks(found), rows)) << "nothing but valid images";
  CheckedImages sorted_found = found;
  std::sort(sorted_found.begin(), sorted_found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_found, expected);
}

// Each name given exactly finds its own file and no other: "Тест.cas" is no pattern "????.cas",
// "ősz.cas" is not "osz.cas", "x＼y.cas" is not y.cas in the folder x, which "x\y.cas" names.
TEST_F(Win32NamesTest, ANameGivenExactlyFindsItsOwnFile) {
  std::vector<std::string> parameters;
  CheckedImages expected;
  for (std::size_t i = 0; i < Files().size(); ++i) {
    const NamedFile& file = Files()[i];
    if (file.folder == kLongFolder) continue;  // it has a test of its own
    parameters.push_back(file.folder.empty() ? file.name : file.folder + "\\" + file.name);
    expected.push_back(Shown(i));
  }
  ExpectReport(parameters, expected);
}

// Paths longer than MAX_PATH, as a pattern and as an exact name, absolute and relative.
TEST_F(Win32NamesTest, PathsBeyondMaxPathAreSearchedAndOpened) {
  const std::size_t index = Files().size() - 1;
  ASSERT_EQ(Files()[index].folder, kLongFolder);
  const std::string absolute = Folder() + "\\" + kLongFolder + "\\";
  ASSERT_GT(absolute.size(), 300u);
  ExpectReport({absolute + "*.cas", absolute + "hosszú.cas", kLongFolder + "\\hossz*.cas"},
               {Shown(index), Shown(index), Shown(index)});
}

// A console is given the report in UTF-16: it shows the names in the letters of the code page,
// where the code page's bytes would show in the console's own (OEM) code page, 'á' as 'ß'.
TEST_F(Win32NamesTest, AConsoleShowsTheLettersOfTheCodePage) {
  RunOptions console;
  console.stdout_kind = StandardOutput::kConsole;
  const ProcessResult result = RunProgram(kSorbek, {"ádám.cas", "ősz.cas"}, dir_.path(), console);
  EXPECT_EQ(result.exit_status, 0);
  const std::string osz = code_page_ == 1250 ? "ősz.cas" : "?sz.cas";
  EXPECT_EQ(result.out, "\r\n" + Blocks({{"ádám.cas", 7}, {osz, 2}}) +
                            SummaryAndFooter(Lines({"File:     ádám.cas Raw CRC:        7",
                                                    "File:      " + osz + " Raw CRC:        2"})));
}

}  // namespace
}  // namespace tvc::testing
