// The whole run of a tool, over a platform in memory: the parameters, what each search yields,
// the files, and standard output and standard error as strings. Every case states the whole
// report, the lines on standard error and the exit status.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/report.h"
#include "support/string_sink.h"

namespace tvc {
namespace {

using testing::CountingBytes;
using testing::FakeFileReader;
using testing::FakePlatform;
using testing::Lines;
using testing::Report;
using testing::SummaryAndFooter;
using testing::TapeHeader;

constexpr std::string_view kUsage[] = {"USAGE LINE ONE", "", "usage line three"};
const ToolDescription kCasTool = {.name = "sorbek", .usage = kUsage, .layout = kCasLayout};
const ToolDescription kTtpTool = {.name = "ravnik", .usage = kUsage, .layout = kTtpLayout};

// Ten data bytes 1..10: raw CRC 55.
std::vector<std::uint8_t> GoodCas() { return TapeHeader::Consistent(CountingBytes(10, 1)).Cas(); }
std::vector<std::uint8_t> Cas(std::uint8_t byte) { return TapeHeader::Consistent({byte}).Cas(); }

// Stages `name` as the next match of `pattern`: a file of `bytes` that the system holds in memory.
void PutMatch(FakePlatform& platform, const std::string& pattern, const std::string& name,
              std::vector<std::uint8_t> bytes) {
  platform.files().AddFile("dir/" + name, std::move(bytes), /*in_memory=*/true);
  platform.AddMatch(pattern, {name, "dir/" + name, EntryType::kRegular});
}
// Stages `name` as the next match of `pattern`, a file that cannot be opened.
void PutUnopenable(FakePlatform& platform, const std::string& pattern, const std::string& name) {
  platform.AddMatch(pattern, {name, "gone/" + name, EntryType::kRegular});
}

std::string Found(const std::string& name, std::int32_t raw_crc) {
  return Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(raw_crc), ""});
}
std::string OpenError(const std::string& name) {
  return Lines({"Input file (" + name + ") open error. Skipped..."});
}

struct RunCase {
  std::string what;
  const ToolDescription* tool;
  std::vector<std::string> parameters;
  std::function<void(FakePlatform&)> stage;
  std::string out;
  std::string diagnostics;
  int exit_status;
};

void ExpectRuns(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.SetParameters(c.parameters);
    c.stage(platform);
    EXPECT_EQ(RunTool(*c.tool, platform), c.exit_status);
    EXPECT_EQ(platform.output().text, c.out);
    EXPECT_EQ(platform.diagnostics(), c.diagnostics);
  }
}

TEST(DriverTest, ParametersAndTheLongInfoOption) {
  const std::string long_lines =
      Lines({"Valid CAS file found: GAME.CAS", "- Copy protection: $00 ($00=not protected)",
             "- Full ($80) blocks in the file:   $0001 (1)",
             "- Last block size in the file:     $001A (26)",
             "- Size of the blocks (calculated): $009A (154)", "- File type: Program file.",
             "- Size of the file: $000A (10)", "- Autostarted file.", "Raw CRC: 55", ""});
  const auto game = [](FakePlatform& platform) {
    PutMatch(platform, "GAME.CAS", "GAME.CAS", GoodCas());
  };
  ExpectRuns({
      {"no parameters: the usage text",
       &kCasTool,
       {},
       game,
       Lines({"", "USAGE LINE ONE", "", "usage line three"}),
       "",
       kExitDone},
      {"the option alone: an empty summary",
       &kCasTool,
       {"-l"},
       game,
       Report("", {}),
       "",
       kExitDone},
      {"the option first: long info",
       &kCasTool,
       {"-l", "GAME.CAS"},
       game,
       Report(long_lines, {{"GAME.CAS", 55}}),
       "",
       kExitDone},
      {"another spelling is a pattern",
       &kCasTool,
       {"-L", "GAME.CAS"},
       game,
       Report(Found("GAME.CAS", 55), {{"GAME.CAS", 55}}),
       "",
       kExitDone},
      // After the first parameter "-l" is a pattern like any other, and matches nothing here.
      {"the option later is a pattern",
       &kCasTool,
       {"GAME.CAS", "-l"},
       game,
       Report(Found("GAME.CAS", 55), {{"GAME.CAS", 55}}),
       "",
       kExitDone},
  });
}

TEST(DriverTest, MatchesComeInTheOrderOfTheParametersAndOfEachSearch) {
  ExpectRuns({
      {"patterns one after the other, each search in its own order",
       &kCasTool,
       {"B*", "A*", "NONE*", "B*"},
       [](FakePlatform& platform) {
         PutMatch(platform, "B*", "B2.CAS", Cas(2));
         PutMatch(platform, "B*", "B1.CAS", Cas(1));
         PutMatch(platform, "A*", "A9.CAS", Cas(9));
       },
       Report(Found("B2.CAS", 2) + Found("B1.CAS", 1) + Found("A9.CAS", 9) + Found("B2.CAS", 2) +
                  Found("B1.CAS", 1),
              {{"B2.CAS", 2}, {"B1.CAS", 1}, {"A9.CAS", 9}, {"B2.CAS", 2}, {"B1.CAS", 1}}),
       "",
       kExitDone},
      {"a TTP tool",
       &kTtpTool,
       {"*.TTP"},
       [](FakePlatform& platform) {
         TapeHeader game = TapeHeader::Consistent({10, 20, 30});
         game.WithBlockSize(147);
         game.stored_size = 7;
         PutMatch(platform, "*.TTP", "GAME.TTP", game.Ttp());
         // A CAS image: its first four bytes are echoed, its fifth decides.
         PutMatch(platform, "*.TTP", "PLAIN.TTP", TapeHeader::Consistent({1, 2, 3}).Cas());
       },
       Report(Lines({"TTP0", "Valid TTP file found: GAME.TTP", "Valid CAS file found: GAME.TTP",
                     "Raw CRC: 60", "", "????",
                     "   PLAIN.TTP file isn't a valid CAS file. Skipped..."}),
              {{"GAME.TTP", 60}}),
       "",
       kExitDone},
  });
}

TEST(DriverTest, FilesThatAreNotCheckedAndSearchesThatFail) {
  const std::string long_name(120, 'N');
  const std::string long_pattern = std::string(110, 'P') + "*";
  ExpectRuns({
      // Only the exact name is opened and not read, and only when it can be opened.
      {"the report's own file",
       &kCasTool,
       {"*.TXT", "*.txt", "GONE"},
       [](FakePlatform& platform) {
         PutMatch(platform, "*.TXT", "STDERR.TXT", Cas(1));
         PutMatch(platform, "*.txt", "stderr.txt", Cas(2));
         PutUnopenable(platform, "GONE", "STDERR.TXT");
       },
       Report(Found("stderr.txt", 2) + OpenError("STDERR.TXT"), {{"stderr.txt", 2}}),
       "",
       kExitDone},
      {"open errors",
       &kCasTool,
       {"*"},
       [&](FakePlatform& platform) {
         PutUnopenable(platform, "*", "LOCKED.CAS");
         PutMatch(platform, "*", "GAME.CAS", GoodCas());
         PutUnopenable(platform, "*", long_name + "\n");
       },
       Report(OpenError("LOCKED.CAS") + Found("GAME.CAS", 55) + OpenError(std::string(100, 'N')),
              {{"GAME.CAS", 55}}),
       "",
       kExitDone},
      {"search failures, the run going on",
       &kCasTool,
       {"a\x1b*", long_pattern, "*"},
       [&](FakePlatform& platform) {
         PutMatch(platform, "a\x1b*", "A1.CAS", Cas(1));
         platform.AddSearchFailure("a\x1b*", "Permission denied");
         PutMatch(platform, "a\x1b*", "A2.CAS", Cas(2));
         platform.AddSearchFailure(long_pattern, "File name too long");
         PutMatch(platform, "*", "Z.CAS", Cas(3));
       },
       Report(Found("A1.CAS", 1) +
                  Lines({"Input file (a?*) search error: Permission denied. Skipped..."}) +
                  Found("A2.CAS", 2) +
                  Lines({"Input file (" + std::string(100, 'P') +
                         ") search error: File name too long. Skipped..."}) +
                  Found("Z.CAS", 3),
              {{"A1.CAS", 1}, {"A2.CAS", 2}, {"Z.CAS", 3}}),
       "",
       kExitDone},
      // The descriptors a search lacks may be held by files read ahead: it is made once more.
      {"searches short of descriptors",
       &kCasTool,
       {"ONCE*", "TWICE*"},
       [](FakePlatform& platform) {
         platform.RunShortOnSearchStarts("ONCE*", 1);
         PutMatch(platform, "ONCE*", "ONCE.CAS", Cas(1));
         platform.RunShortOnSearchStarts("TWICE*", 2);
         PutMatch(platform, "TWICE*", "TWICE.CAS", Cas(2));
       },
       Report(Found("ONCE.CAS", 1) +
                  Lines({"Input file (TWICE*) search error: Too many open files. Skipped..."}),
              {{"ONCE.CAS", 1}}),
       "",
       kExitDone},
  });
}

// A file is read only as far as the check needs, and the report's own file not at all.
TEST(DriverTest, TheReportsOwnFileIsOpenedButNotRead) {
  FakePlatform platform;
  platform.SetParameters({"*"});
  PutMatch(platform, "*", "STDERR.TXT", Cas(1));
  PutMatch(platform, "*", "GAME.CAS", GoodCas());
  EXPECT_EQ(RunTool(kCasTool, platform), kExitDone);
  std::vector<std::pair<std::string, std::size_t>> wanted;
  for (const FakeFileReader::Read& read : platform.files().Reads()) {
    wanted.emplace_back(read.path, read.bytes_wanted);
  }
  EXPECT_EQ(wanted, (std::vector<std::pair<std::string, std::size_t>>{
                        {"dir/STDERR.TXT", 0}, {"dir/GAME.CAS", GoodCas().size()}}));
}

TEST(DriverTest, SummaryRowsCutNamesAsTheSystemSpellsThem) {
  const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.CAS";
  const std::string adam =
      "\xC3\x81"
      "d\xC3\xA1m.CAS";  // eight characters in ten bytes
  FakePlatform platform;
  platform.SetFileNameEncoding(NameEncoding::kUtf8);
  platform.SetParameters({"*"});
  PutMatch(platform, "*", long_name, GoodCas());
  PutMatch(platform, "*", adam, Cas(7));
  EXPECT_EQ(RunTool(kCasTool, platform), kExitDone);
  EXPECT_EQ(platform.output().text,
            "\r\n" + Found(long_name, 55) + Found(adam, 7) +
                SummaryAndFooter(Lines({"File: " + long_name.substr(0, 32) + " Raw CRC:       55",
                                        "File:     " + adam + " Raw CRC:        7"})));
}

// In a double-byte code page widths count bytes, but no line and no summary row ends in the first
// byte of a character: 日 is 93 FA in code page 932.
TEST(DriverTest, NoCutSplitsACharacterOfADoubleByteCodePage) {
  NameEncoding::Bytes lead_bytes;
  for (unsigned byte = 0x81; byte <= 0x9F; ++byte) lead_bytes.set(byte);
  for (unsigned byte = 0xE0; byte <= 0xFC; ++byte) lead_bytes.set(byte);
  std::string name = "a";
  for (int i = 0; i < 60; ++i) name += "\x93\xFA";
  FakePlatform platform;
  platform.SetFileNameEncoding(NameEncoding::DoubleByte(lead_bytes));
  platform.SetParameters({"*"});
  PutMatch(platform, "*", name, Cas(7));
  EXPECT_EQ(RunTool(kCasTool, platform), kExitDone);
  EXPECT_EQ(platform.output().text,
            "\r\n" + Found(name.substr(0, 99), 7) +
                SummaryAndFooter(Lines({"File: " + name.substr(0, 31) + " Raw CRC:        7"})));
}

// A parameter is searched by its text and shown as the report shows names: on Windows the one is
// the name in UTF-8, the other in the ANSI code page, with a '?' for what it lacks.
TEST(DriverTest, ParametersAreSearchedByTheirTextAndShownAsTheReportShowsThem) {
  FakePlatform platform;
  platform.SetParameters(
      std::vector<Parameter>{{"-l", "-l"}, {"\xC5\x91sz.cas", "?sz.cas"}, {"\xD0\xA2*", "?*"}});
  platform.AddMatch("\xC5\x91sz.cas", {"?sz.cas", "dir/\xC5\x91sz.cas", EntryType::kRegular});
  platform.files().AddFile("dir/\xC5\x91sz.cas", Cas(3), /*in_memory=*/true);
  platform.AddSearchFailure("\xD0\xA2*", "Access is denied");
  PutMatch(platform, "?sz.cas", "osz.cas", Cas(4));  // what the shown text would find
  EXPECT_EQ(RunTool(kCasTool, platform), kExitDone);
  const std::string out = platform.output().text;
  EXPECT_NE(out.find("Valid CAS file found: ?sz.cas\r\n- Copy protection"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\r\nInput file (?*) search error: Access is denied. Skipped...\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("osz.cas"), std::string::npos) << out;
}

TEST(DriverTest, AReportThatCannotBeWrittenEndsTheRunWith101) {
  const std::string diagnostic = "sorbek: cannot write the report: No space left on device\n";
  struct Case {
    std::string what;
    bool console;
    int successful_writes;
    std::vector<std::string> parameters;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a file, at the close", false, 0, {"*"}, ""},
      {"a file, the usage text", false, 0, {}, ""},
      {"a console, in the middle of an image",
       true,
       2,
       {"*"},
       Lines({"", "Valid CAS file found: A.CAS"})},
      {"a console, in the summary",
       true,
       9,
       {"*"},
       "\r\n" + Found("A.CAS", 1) + Found("B.CAS", 2) + Lines({"", "Summary:"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform(c.console);
    platform.output().FailWritesAfter(c.successful_writes);
    platform.SetParameters(c.parameters);
    PutMatch(platform, "*", "A.CAS", Cas(1));
    PutMatch(platform, "*", "B.CAS", Cas(2));
    EXPECT_EQ(RunTool(kCasTool, platform), kExitReportFailed);
    EXPECT_EQ(platform.output().text, c.out);
    EXPECT_EQ(platform.diagnostics(), diagnostic);
  }
}

// The image after the one that failed is never checked: a run that cannot write stops.
TEST(DriverTest, NoImageIsReadAfterTheReportFailed) {
  FakePlatform platform(/*console=*/true);
  platform.output().FailWritesAfter(2);
  platform.SetParameters({"*"});
  PutMatch(platform, "*", "A.CAS", Cas(1));
  for (int i = 0; i < 50; ++i) {
    std::string name = "N";  // built in place: GCC 12 warns wrongly about "N" + a string
    name += std::to_string(i);
    PutMatch(platform, "*", name, Cas(2));
  }
  EXPECT_EQ(RunTool(kCasTool, platform), kExitReportFailed);
  EXPECT_LT(platform.files().Reads().size(), 50u);
}

// Out of memory ends the run with its own line; what the report still held back is lost, so no
// summary claims a finished run.
TEST(DriverTest, OutOfMemoryEndsTheRunWith102AndNoSummary) {
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console ? "a console" : "a file");
    FakePlatform platform(console);
    platform.SetParameters({"*"});
    PutMatch(platform, "*", "A.CAS", Cas(1));
    platform.files().AddFile("dir/HUGE.CAS", GoodCas(), /*in_memory=*/false);
    platform.AddMatch("*", {"HUGE.CAS", "dir/HUGE.CAS", EntryType::kRegular});
    platform.files().ShortOn("dir/HUGE.CAS", FakeFileReader::Shortage::kMemory,
                             /*on_workers_only=*/false);
    PutMatch(platform, "*", "B.CAS", Cas(2));
    EXPECT_EQ(RunTool(kCasTool, platform), kExitOutOfMemory);
    EXPECT_EQ(platform.output().text, console ? "\r\n" + Found("A.CAS", 1) : "");
    EXPECT_EQ(platform.diagnostics(), "sorbek: out of memory\n");
  }
}

}  // namespace
}  // namespace tvc
