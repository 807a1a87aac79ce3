// Names as Windows keeps them, in UTF-16, checked by the tools and shown in the ANSI code page.
// CTest runs these tests in code pages 1252, 1250 and 65001 (UTF-8; see tests/CMakeLists.txt).
// Every file holds its own raw CRC, so that a file read under another one's name shows in the
// report. Names made to mislead a reader (controls, marks, invisible characters) are shown with
// a '?' for each of those characters, in every code page.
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
const std::string kRavnik = RAVNIK_PATH;

// A folder of three names of 100 characters: every path in it is over 300 characters long.
const std::string kLongFolder =
    std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');

struct NamedFile {
  std::string folder;    // under the scratch folder, '\'-separated; empty for the scratch folder
  std::string name;      // UTF-8 here, UTF-16 on the disk
  std::string in_1252;   // the name as the report shows it in code page 1252
  std::string in_1250;   // in code page 1250
  std::string in_65001;  // and in UTF-8
};

// Twins that the system's "best fit" makes one name; letters that one of the code pages lacks;
// names that no Western code page holds; a fullwidth backslash beside a real folder; names that
// Windows rewrites or takes for devices unless the "\\?\" prefix stops it; a path beyond MAX_PATH;
// C1 controls that 1252 and 1250 would write as bytes a console turns back into controls; bidi
// marks and invisible characters.
const std::vector<NamedFile>& Files() {
  static const std::vector<NamedFile> files = {
      {"", "osz.cas", "osz.cas", "osz.cas", "osz.cas"},
      {"", "ősz.cas", "?sz.cas", "\xF5sz.cas", "ősz.cas"},
      {"", "Senor.cas", "Senor.cas", "Senor.cas", "Senor.cas"},
      {"", "Señor.cas", "Se\xF1or.cas", "Se?or.cas", "Señor.cas"},
      {"", "Őrs.cas", "?rs.cas", "\xD5rs.cas", "Őrs.cas"},
      {"", "űr.cas", "?r.cas", "\xFBr.cas", "űr.cas"},
      {"", "ádám.cas",
       "\xE1"
       "d\xE1m.cas",
       "\xE1"
       "d\xE1m.cas",
       "ádám.cas"},
      {"", "Тест.cas", "????.cas", "????.cas", "Тест.cas"},
      {"", "日本.cas", "??.cas", "??.cas", "日本.cas"},
      {"", "játék🎮.cas", "j\xE1t\xE9k?.cas", "j\xE1t\xE9k?.cas", "játék🎮.cas"},
      {"", "x＼y.cas", "x?y.cas", "x?y.cas", "x＼y.cas"},
      {"x", "y.cas", "y.cas", "y.cas", "y.cas"},
      {"", "game.cas", "game.cas", "game.cas", "game.cas"},
      {"", "game.cas.", "game.cas.", "game.cas.", "game.cas."},
      {"", "play.cas ", "play.cas ", "play.cas ", "play.cas "},
      {"", "CON.cas", "CON.cas", "CON.cas", "CON.cas"},
      {"", "nul.txt", "nul.txt", "nul.txt", "nul.txt"},
      {"",
       "a\xC2\x8D\xC2\x8D"
       "b.cas",
       "a??b.cas", "a??b.cas", "a??b.cas"},  // U+008D: a cursor up a line
      {"",
       "o\xC2\x9D"
       "0;t.cas",
       "o?0;t.cas", "o?0;t.cas", "o?0;t.cas"},  // U+009D: begins an OSC sequence
      {"",
       "s\xC2\x90"
       "x.cas",
       "s?x.cas", "s?x.cas", "s?x.cas"},  // U+0090: begins a DCS sequence
      {"", "rlo\u202Esac.exe.cas", "rlo?sac.exe.cas", "rlo?sac.exe.cas", "rlo?sac.exe.cas"},
      {"", "zw\u200Bsp.cas", "zw?sp.cas", "zw?sp.cas", "zw?sp.cas"},
      {"", "lrm\u200Eok.cas", "lrm?ok.cas", "lrm?ok.cas", "lrm?ok.cas"},
      {"", "bom\uFEFF.cas", "bom?.cas", "bom?.cas", "bom?.cas"},
      {kLongFolder, "hosszú.cas", "hossz\xFA.cas", "hossz\xFA.cas", "hosszú.cas"},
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

// The width of a shown name: its bytes in a code page, its characters in UTF-8 (where every
// shown name is valid UTF-8, and each byte that is no continuation byte begins a character).
std::size_t Width(std::string_view shown, unsigned code_page) {
  if (code_page != CP_UTF8) return shown.size();
  return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// The summary rows of `images`, each name right-justified in 12 as wide as the code page counts.
std::string RowLines(const CheckedImages& images, unsigned code_page) {
  std::string lines;
  for (const auto& [name, raw_crc] : images) {
    const std::size_t width = Width(name, code_page);
    lines += Lines({"File: " + std::string(width < 12 ? 12 - width : 0, ' ') + name +
                    " Raw CRC: " + Padded(std::to_string(raw_crc), 8)});
  }
  return lines;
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
    } else if (code_page_ != 1250 && code_page_ != 1252 && code_page_ != CP_UTF8) {
      GTEST_SKIP() << "the names are known in code pages 1250, 1252 and 65001, not " << code_page_;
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
    return {InThisCodePage(file.in_1252, file.in_1250, file.in_65001), RawCrcOf(index)};
  }

  const std::string& InThisCodePage(const std::string& in_1252, const std::string& in_1250,
                                    const std::string& in_65001) const {
    return code_page_ == 1250 ? in_1250 : code_page_ == CP_UTF8 ? in_65001 : in_1252;
  }

  // Runs sorbek in the scratch folder and expects the images `expected` in that order, and
  // nothing else: no open error, no search error.
  void ExpectReport(const std::vector<std::string>& parameters, const CheckedImages& expected) {
    const ProcessResult result = RunProgram(kSorbek, parameters, dir_.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out,
              "\r\n" + Blocks(expected) + SummaryAndFooter(RowLines(expected, code_page_)));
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
  EXPECT_EQ(result.out, "\r\n" + Blocks(found) + SummaryAndFooter(RowLines(found, code_page_)))
      << "nothing but valid images";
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
  const std::string osz = code_page_ == 1252 ? "?sz.cas" : "ősz.cas";
  EXPECT_EQ(result.out, "\r\n" + Blocks({{"ádám.cas", 7}, {osz, 2}}) +
                            SummaryAndFooter(Lines({"File:     ádám.cas Raw CRC:        7",
                                                    "File:      " + osz + " Raw CRC:        2"})));
}

// The console is given the report in UTF-16: the C1 controls and marks of names reach it as '?',
// never as the controls that the code page's bytes would turn back into.
TEST_F(Win32NamesTest, AConsoleGetsNoControlFromAName) {
  RunOptions console;
  console.stdout_kind = StandardOutput::kConsole;
  const std::vector<std::string> names = {
      "a\xC2\x8D\xC2\x8D"
      "b.cas",
      "rlo\u202Esac.exe.cas"};
  const ProcessResult result = RunProgram(kSorbek, names, dir_.path(), console);
  EXPECT_EQ(result.exit_status, 0);
  const CheckedImages expected = {{"a??b.cas", 18}, {"rlo?sac.exe.cas", 21}};
  ASSERT_EQ(Shown(17), expected[0]);
  ASSERT_EQ(Shown(20), expected[1]);
  EXPECT_EQ(result.out,
            "\r\n" + Blocks(expected) + SummaryAndFooter(RowLines(expected, code_page_)));
}

// The signature that ravnik echoes is bytes of the image, shown in the code page: the bytes that
// the code page maps to C1 controls are masked, in the report's bytes and on the console alike.
TEST_F(Win32NamesTest, TtpSignaturesWithControlBytesAreMasked) {
  struct Case {
    std::string name;
    std::string signature;
    std::string in_1252;  // the echo, as bytes of the code page
    std::string in_1250;
    std::string in_65001;
    std::string on_console_1252;  // the echo as the console shows it, in UTF-8
    std::string on_console_1250;
  };
  const Case cases[] = {
      {"SIG1.TTP", "T\x8D\x9D\x90", "T???", "T\x8D\x9D?", "T???", "T???", "TŤť?"},
      {"SIG2.TTP", "T\x81\x83\x88", "T?\x83\x88", "T???", "T???", "T?ƒˆ", "T???"},
  };
  std::vector<std::string> names;
  std::string report, on_console;
  SummaryRows rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto raw_crc = static_cast<std::int32_t>(50 + i);
    TapeHeader header = TapeHeader::Consistent({static_cast<std::uint8_t>(raw_crc)});
    header.stored_size = static_cast<std::uint16_t>(header.stored_size + 4);
    StageFile(Extended("", c.name), header.Ttp(c.signature));
    names.push_back(c.name);
    const std::string found =
        Lines({"Valid CAS file found: " + c.name, "Raw CRC: " + std::to_string(raw_crc), ""});
    report += Lines({InThisCodePage(c.in_1252, c.in_1250, c.in_65001)}) + found;
    on_console += Lines({InThisCodePage(c.on_console_1252, c.on_console_1250, c.in_65001)}) + found;
    rows.emplace_back(c.name, raw_crc);
  }
  EXPECT_EQ(RunProgram(kRavnik, names, dir_.path()).out, Report(report, rows));
  RunOptions console;
  console.stdout_kind = StandardOutput::kConsole;
  EXPECT_EQ(RunProgram(kRavnik, names, dir_.path(), console).out, Report(on_console, rows));
}

// A program in a folder whose name holds an apostrophe, started by its unquoted path as a .bat's
// %~dp0 or a user writes it: Windows reads the program's own name up to the first space, and so
// does the tool, so the apostrophe opens no quotes that would swallow the parameters.
TEST_F(Win32NamesTest, AnApostropheInTheProgramsPathSwallowsNothing) {
  const std::string folder = Folder() + "\\O'Brien";
  if (folder.find_first_of(" \t") != std::string::npos) {
    GTEST_SKIP() << "the scratch folder's path holds a space: " << folder;
  }
  StageFolder("O'Brien");
  const std::wstring copy = Extended("O'Brien", "sorbek.exe");
  ASSERT_TRUE(::CopyFileW(WideFromUtf8(kSorbek).c_str(), copy.c_str(), TRUE)) << ::GetLastError();
  staged_.push_back(copy);
  RunOptions unquoted;
  unquoted.program_unquoted = true;
  const ProcessResult result =
      RunProgram(folder + "\\sorbek.exe", {"game.cas", "osz.cas"}, dir_.path(), unquoted);
  EXPECT_EQ(result.exit_status, 0);
  const CheckedImages expected = {{"game.cas", 13}, {"osz.cas", 1}};
  ASSERT_EQ(Shown(12), expected[0]);
  ASSERT_EQ(Shown(0), expected[1]);
  EXPECT_EQ(result.out,
            "\r\n" + Blocks(expected) + SummaryAndFooter(RowLines(expected, code_page_)));
}

}  // namespace
}  // namespace tvc::testing
