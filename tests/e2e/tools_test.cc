// Both built tools, run in a scratch directory on files laid out by each case, as a user's shell
// runs them: what needs a real file system (directories, the system's own matching of names,
// permissions, a report sent to a file, image files made by other people's tools).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/image_builder.h"
#include "support/process.h"
#include "support/report.h"
#include "support/string_sink.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSorbek = SORBEK_PATH;
const std::string kRavnik = RAVNIK_PATH;

// The usage text of a tool: the two differ in the tool's name, its build and its images' extension.
std::string Usage(const std::string& name, const std::string& title, const std::string& version,
                  const std::string& extension) {
  std::string lower_extension = extension;
  for (char& c : lower_extension) c = static_cast<char>(c - 'A' + 'a');
  const std::string example = " " + name + " ";
  return Lines({"", title + "  - Creating a raw CRC from a TVC ." + extension + " file", version,
                "", "USE: " + name + " [-l] inputfile [inputfile] [inputfile...]",
                "Parameters:", " -l: long info with additional information",
                " inputfiles are " + extension + " files",
                "For example:", example + "-l tvc1." + lower_extension + " tvc2." + lower_extension,
                "OR", example + "a*." + lower_extension, "OR redirect output to file",
                example + "*." + lower_extension + " >list.txt"});
}

TEST(ToolsTest, WithoutParametersWritesTheUsageText) {
  const std::pair<const std::string*, std::string> cases[] = {
      {&kSorbek, Usage("sorbek", "SORBEK", "Version 1.00 Build 081117", "CAS")},
      {&kRavnik, Usage("ravnik", "RAVNIK", "Version 1.0 Build 081127", "TTP")},
  };
  for (const auto& [program, usage] : cases) {
    SCOPED_TRACE(*program);
    ScopedTempDir dir;
    const ProcessResult result = RunProgram(*program, {}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.err, "");
  }
}

// Lays out the files of sorbek's mixed collection in `dir`. The images are laid out in the order
// of the expected report: where a system yields matches in the order the files were made, the
// report is the same.
void LayOutCasCollection(const fs::path& dir) {
  TapeHeader bad = TapeHeader::Consistent(CountingBytes(10));
  bad.mark = 0x00;
  WriteFile(dir / "BAD.CAS", bad.Cas());
  WriteFile(dir / "GAME.CAS", TapeHeader::Consistent(CountingBytes(10, 1)).Cas());  // raw CRC 55
  std::vector<std::uint8_t> short_image = TapeHeader::Consistent(CountingBytes(10)).Cas();
  short_image.resize(50);
  WriteFile(dir / "SHORT.CAS", short_image);
  WriteFile(dir / "games/inner.cas",
            TapeHeader::Consistent(std::vector<std::uint8_t>(4, 100)).Cas());
  // Only the exact name is opened and not read. The two spellings lie in two directories, as a
  // system that ignores the case of names cannot hold both in one.
  WriteFile(dir / "upper/STDERR.TXT", TapeHeader::Consistent({1}).Cas());
  WriteFile(dir / "lower/stderr.txt", TapeHeader::Consistent({2}).Cas());
  fs::create_directory(dir / "DIR.CAS");
}

const std::string kCasCollectionReport =
    Report(Lines({
               "     BAD.CAS file isn't a valid CAS file. Skipped...",
               "Valid CAS file found: GAME.CAS",
               "Raw CRC: 55",
               "",
               "Valid CAS file found: SHORT.CAS",
               "! Unexpected end of file at offset 50. Image left out of the summary.",
               "",
               "Valid CAS file found: GAME.CAS",
               "Raw CRC: 55",
               "",
               "Valid CAS file found: inner.cas",
               "Raw CRC: 400",
               "",
               "Valid CAS file found: stderr.txt",
               "Raw CRC: 2",
               "",
           }),
           {{"GAME.CAS", 55}, {"GAME.CAS", 55}, {"inner.cas", 400}, {"stderr.txt", 2}});

// ravnik's mixed collection, again in the order of the report.
void LayOutTtpCollection(const fs::path& dir) {
  // GAME.TTP: 4 + 144 + 3 bytes, block and stored sizes as a complete TTP image has them.
  TapeHeader game = TapeHeader::Consistent({10, 20, 30});
  game.WithBlockSize(147);
  game.stored_size = 7;
  WriteFile(dir / "GAME.TTP", game.Ttp());
  TapeHeader rejected = game;
  rejected.mark = 0x00;
  WriteFile(dir / "NOMARK.TTP", rejected.Ttp());
  WriteFile(dir / "old.ttp", game.Ttp("TTP1"));
  WriteFile(dir / "TINY.TTP", {'T', 'T'});
  // A CAS image handed to ravnik: its first four bytes are echoed, its fifth byte decides.
  WriteFile(dir / "plain.cas", TapeHeader::Consistent({1, 2, 3}).Cas());
}

std::string TtpCollectionReport() {
  const std::string header = Lines({
      "- Full ($80) blocks in the file:   $0001 (1)",
      "- Last block size in the file:     $0013 (19)",
      "- Size of the blocks (calculated): $0093 (147)",
      "- File type: Program file.",
      "- Size of the file: $0007 (7)",
      "- Autostarted file.",
  });
  return Report(
      Lines({"TTP0", "Valid TTP file found: GAME.TTP", "Valid CAS file found: GAME.TTP"}) + header +
          Lines({"Raw CRC: 60", ""}) +
          Lines({"TTP0", "Valid TTP file found: NOMARK.TTP",
                 "  NOMARK.TTP file isn't a valid CAS file. Skipped...", "TTP1",
                 "Valid CAS file found: old.ttp"}) +
          header + Lines({"Raw CRC: 60", ""}) +
          Lines({"    TINY.TTP file isn't a valid CAS file. Skipped...",
                 "????",  // 11 00 01 00, control bytes shown as '?'
                 "   plain.cas file isn't a valid CAS file. Skipped..."}),
      {{"GAME.TTP", 60}, {"old.ttp", 60}});
}

// Images made by other people's tools; the two MIT-licensed ones travel with the project. Copied
// in the order of the report.
void CopyRealImages(const fs::path& dir) {
  for (const char* name : {"basicloadersample.cas", "IntegrationTest1_base.cas"}) {
    fs::copy_file(fs::path(TEST_DATA_DIR) / "real" / name, dir / name);
  }
}

const std::string kRealImagesReport =
    Report(Lines({
               "Valid CAS file found: basicloadersample.cas",
               "- Copy protection: $11 ($00=not protected)",
               "- Full ($80) blocks in the file:   $1100 (4352)",
               "- Last block size in the file:     $00F8 (248)",
               "- Size of the blocks (calculated): $80F8 (33016)",
               "- File type: Program file.",
               "- Size of the file: $0091 (145)",
               "- Not autostarted file",
               "! Unexpected end of file at offset 289. Raw CRC of the data present.",
               "File length calculated from block size is different than the size "
               "stored in CAS file.",
               "! PC Filesize: 289",
               "! Stored block size: 33016",
               "Raw CRC: 10909",
               "",
               "Valid CAS file found: IntegrationTest1_base.cas",
               "- Copy protection: $00 ($00=not protected)",
               "- Full ($80) blocks in the file:   $0002 (2)",
               "- Last block size in the file:     $0039 (57)",
               "- Size of the blocks (calculated): $0139 (313)",
               "- File type: Program file.",
               "- Size of the file: $00A9 (169)",
               "- Not autostarted file",
               "Raw CRC: 11040",
               "",
           }),
           {{"basicloadersample.cas", 10909}, {"IntegrationTest1_base.cas", 11040}});

TEST(ToolsTest, Collections) {
  struct Case {
    std::string what;
    const std::string* program;
    std::function<void(const fs::path&)> lay_out;
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"sorbek: patterns, names, a directory part, a directory as a match",
       &kSorbek,
       LayOutCasCollection,
       {"*.cas", "GAME.CAS", "games/*.cas", "upper/*.txt", "lower/*.txt", "none*"},
       kCasCollectionReport},
      {"ravnik: signatures, a rejected mark, a CAS image",
       &kRavnik,
       LayOutTtpCollection,
       {"-l", "*.ttp", "plain.cas"},
       TtpCollectionReport()},
      {"sorbek: a read-only file is checked",
       &kSorbek,
       [](const fs::path& dir) {
         WriteFile(dir / "RO.CAS", TapeHeader::Consistent({9}).Cas());
         fs::permissions(dir / "RO.CAS", fs::perms::owner_read);
       },
       {"RO.CAS"},
       Report(Lines({"Valid CAS file found: RO.CAS", "Raw CRC: 9", ""}), {{"RO.CAS", 9}})},
      {"sorbek: real images", &kSorbek, CopyRealImages, {"-l", "*.cas"}, kRealImagesReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    c.lay_out(dir.path());
    const ProcessResult result = RunProgram(*c.program, c.arguments, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST(ToolsTest, ReportRedirectedToAFileIsComplete) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", TapeHeader::Consistent(CountingBytes(10, 1)).Cas());
  const fs::path report = dir.path() / "list.txt";
  const ProcessResult result = RunProgram(kSorbek, {"*.CAS"}, dir.path(), report.string());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadWhole(report), Report(Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 55", ""}),
                                      {{"GAME.CAS", 55}}));
}

// The GPL-licensed images stay outside the project: this test runs where they lie beside it.
TEST(ToolsTest, RealImagesBesideTheProject) {
  const fs::path shared = fs::path(SHARED_IMAGES_DIR);
  if (!fs::exists(shared / "zexall_tvc.cas")) GTEST_SKIP() << "no " << shared;
  ScopedTempDir dir;
  const ProcessResult result = RunProgram(
      kSorbek, {(shared / "zexall_tvc.cas").string(), (shared / "zexdoc_tvc.cas").string()},
      dir.path());
  EXPECT_EQ(result.out,
            Report(Lines({"Valid CAS file found: zexall_tvc.cas", "Raw CRC: 617809", "",
                          "Valid CAS file found: zexdoc_tvc.cas", "Raw CRC: 615025", ""}),
                   {{"zexall_tvc.cas", 617809}, {"zexdoc_tvc.cas", 615025}}));
}

}  // namespace
}  // namespace tvc::testing
