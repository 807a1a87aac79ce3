// Names as POSIX systems keep them, end to end: dot-files as hidden files, names that differ only
// in case, UTF-8 names measured and matched by characters, one order for mixed names, and odd or
// hostile names found by their bytes and shown safely. Windows's names are in names_win32_test.cc.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/tool.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

class PosixNamesTest : public ScratchDirTest {};

TEST_F(PosixNamesTest, FifosDotFilesAndNamesThatDifferInCase) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", TapeHeader::Consistent(CountingBytes(10, 1)).Cas());
  // A FIFO is never opened for reading: the tool would wait for a writer for ever.
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE.CAS").c_str(), 0644), 0);
  WriteFile(dir.path() / "SHORT.CAS", std::vector<std::uint8_t>(50, 0x11));
  WriteFile(dir.path() / ".HIDDEN.CAS", TapeHeader::Consistent({7}).Cas());
  WriteFile(dir.path() / "STDERR.TXT", TapeHeader::Consistent({1}).Cas());
  WriteFile(dir.path() / "stderr.txt", TapeHeader::Consistent({2}).Cas());

  const ProcessResult result = RunProgram(kSorbek.path, {"*.cas", ".*", "*.txt"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            Report(Lines({
                       "Valid CAS file found: GAME.CAS",
                       "Raw CRC: 55",
                       "",
                       "Input file (PIPE.CAS) open error. Skipped...",
                       "Valid CAS file found: SHORT.CAS",
                       "! Unexpected end of file at offset 50. Image left out of the summary.",
                       "",
                       "Valid CAS file found: .HIDDEN.CAS",
                       "Raw CRC: 7",
                       "",
                       "Valid CAS file found: stderr.txt",
                       "Raw CRC: 2",
                       "",
                   }),
                   {{"GAME.CAS", 55}, {".HIDDEN.CAS", 7}, {"stderr.txt", 2}}));
  EXPECT_EQ(result.err, "");
}

// UTF-8 names, as Linux keeps Hungarian ones: fields and cuts count characters, '?' matches one,
// letters match by their Unicode upper case. A name that is not UTF-8 is taken byte by byte.
TEST_F(PosixNamesTest, Utf8NamesAreMeasuredAndMatchedByCharacters) {
  const auto repeated = [](const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
  };
  const std::string o = "\xC5\x91";  // ő
  const std::string adam =
      "\xC3\x81"
      "d\xC3\xA1m.CAS";                  // Ádám.CAS: 8 characters, 10 bytes
  const std::string osz = o + "sz.cas";  // ősz.cas: 7 characters
  const std::string eva =
      "\xC3\x89"
      "va.cas";  // Éva.cas: 7 characters
  const std::string latin1 =
      "\xC1"
      "d\xE1m.cas";  // Ádám.cas in Latin-1: 8 bytes
  // Árvíztűrő tükörfúrógép, nyári játéka.cas: 40 characters.
  const std::string words[] = {"\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 ",
                               "t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p, ", "ny\xC3\xA1ri ",
                               "j\xC3\xA1t\xC3\xA9ka.cas"};
  const std::string forty = words[0] + words[1] + words[2] + words[3];
  const std::string forty_cut = words[0] + words[1] + words[2] + "j\xC3\xA1";  // 32 characters
  const std::string long_name = repeated(o, 120) + ".cas";                     // 244 bytes
  const std::string sharp_s =
      "\xC3\x9F"
      "a.cas";  // ßa.cas
  const std::string capital_sharp_s =
      "\xE1\xBA\x9E"
      "c.cas";  // ẞc.cas
  // Characters that a reader does not see but a terminal or a viewer obeys.
  const std::string right_to_left =
      "rlo\xE2\x80\xAE"
      "sac.exe.cas";  // shows as rlosac.exe.cas
  const std::string c1_control =
      "a\xC2\x85"
      "b.cas";  // a line break to some
  const std::string separator =
      "x\xE2\x80\xA8"
      "y.cas";  // the line separator
  ScopedTempDir dir;
  const std::pair<std::string, std::uint8_t> images[] = {
      {adam, 1},        {osz, 2},       {forty, 3},           {long_name, 4},
      {latin1, 5},      {sharp_s, 7},   {capital_sharp_s, 8}, {right_to_left, 9},
      {c1_control, 10}, {separator, 11}};
  for (const auto& [name, crc] : images) {
    WriteFile(dir.path() / name, TapeHeader::Consistent({crc}).Cas());
  }
  TapeHeader rejected = TapeHeader::Consistent({6});
  rejected.mark = 0;
  WriteFile(dir.path() / eva, rejected.Cas());

  struct Case {
    const char* what;
    std::string parameter;
    std::string per_file;
    std::string row_lines;
  };
  const auto found = [](const std::string& name, int crc) {
    return Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(crc), ""});
  };
  const Case cases[] = {
      {"ád* finds Ádám.CAS",
       "\xC3\xA1"
       "d*",
       found(adam, 1), Lines({"File:     " + adam + " Raw CRC:        1"})},
      {"?sz.cas finds ősz.cas", "?sz.cas", found(osz, 2),
       Lines({"File:      " + osz + " Raw CRC:        2"})},
      {"*ŐSZ* finds ősz.cas and nothing else", "*\xC5\x90SZ*", found(osz, 2),
       Lines({"File:      " + osz + " Raw CRC:        2"})},
      {"forty characters: whole in its line, 32 in its row", forty, found(forty, 3),
       Lines({"File: " + forty_cut + " Raw CRC:        3"})},
      {"120 characters: 100 in its line, 32 in its row", long_name, found(repeated(o, 100), 4),
       Lines({"File: " + repeated(o, 32) + " Raw CRC:        4"})},
      {"a name that is not UTF-8 counts bytes", latin1, found(latin1, 5),
       Lines({"File:     " + latin1 + " Raw CRC:        5"})},
      {"the rejected line counts characters", eva,
       Lines({"     " + eva + " file isn't a valid CAS file. Skipped..."}), ""},
      {"ß has no upper case of its own: ß* finds ßa.cas, not ẞc.cas", "\xC3\x9F*",
       found(sharp_s, 7), Lines({"File:       " + sharp_s + " Raw CRC:        7"})},
      {"a right-to-left override shows as '?'", "rlo*", found("rlo?sac.exe.cas", 9),
       Lines({"File: rlo?sac.exe.cas Raw CRC:        9"})},
      {"a C1 control is one character, shown as '?'", "a?b.cas", found("a?b.cas", 10),
       Lines({"File:      a?b.cas Raw CRC:       10"})},
      {"the line separator shows as '?'", "x*", found("x?y.cas", 11),
       Lines({"File:      x?y.cas Raw CRC:       11"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(kSorbek.path, {c.parameter}, dir.path()).out,
              "\r\n" + c.per_file + SummaryAndFooter(c.row_lines))
        << c.what;
  }
}

// The order of a folder that mixes ASCII, accented and invalid UTF-8 names: the upper-case forms
// in code-point order, ties by the plain bytes; a name that is not UTF-8 by its own bytes.
TEST_F(PosixNamesTest, MixedNamesComeInOneOrder) {
  const std::vector<std::string> in_order = {
      "Zebra.cas",
      "zebra.cas",
      "\xC3\x81"
      "do.cas",
      "\xC3\x81"
      "d\xC3\xA1m.cas",
      "\xC3\xA1"
      "d\xC3\xA1m.cas",
      "\xC3\x81\xFF.cas",
      "\xC3\xA1\xFF.cas",  // á folds to Á beside a stray byte too
      "\xC3\x9F"
      "a.cas",  // ß stays ß, before Ő; ẞ comes last
      "\xC5\x90SZ.cas",
      "\xC5\x91sz.cas",
      "\xD6T.cas",  // a stray byte D6 (Latin-1 Ö) comes after C5
      "\xE1\xBA\x9E"
      "c.cas"};
  ScopedTempDir dir;
  for (auto name = in_order.rbegin(); name != in_order.rend(); ++name) {
    WriteFile(dir.path() / *name, TapeHeader::Consistent({1}).Cas());
  }
  std::string per_file;
  for (const std::string& name : in_order) per_file += Lines({"Valid CAS file found: " + name});
  std::string report = RunProgram(kSorbek.path, {"*"}, dir.path()).out;
  // Only the lines that name the images, in the order checked.
  std::istringstream lines(report);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Valid", 0) == 0) found += line + "\n";
  }
  EXPECT_EQ(found, per_file);
}

// Names with spaces, quotes, bytes above 127 and control characters: the files are found and
// opened by their real bytes, and the report shows each control character as '?', so that no
// name can forge a line or drive a terminal.
TEST_F(PosixNamesTest, OddNamesAreFoundAndShownSafely) {
  // In the order of the search: letters folded to upper case, then bytes.
  const std::vector<std::string> names = {
      " LEADING SPACE.CAS",
      "A NAME OF FORTY CHARACTERS, CUT IN ROWS.CAS",
      "BELL\a.CAS",
      "CARRIAGE\rRETURN.CAS",
      "DELETE\x7F.CAS",
      "ESCAPE\x1B[2J\x1B[31mRED.CAS",
      "it's \"quoted\".cas",
      "J\xC1T\xC9K.CAS",  // Latin-1: not UTF-8 at all
      "LINE\nFEED.CAS",
      "STAR*AND?QUERY.CAS",
      "TAB\tHERE.CAS",
      "X.CAS\r\nFile:     EVIL.CAS Raw CRC:  999.cas",
      "\xC3\x81RV\xC3\x8DZT\xC5\xB0R\xC5\x90.CAS",  // UTF-8
  };
  const auto shown = [](std::string name) {
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return name;
  };
  std::string per_file;
  SummaryRows rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto crc = static_cast<std::int32_t>(i + 1);
    Put(names[i], kSorbek.CleanImage({static_cast<std::uint8_t>(crc)}));
    per_file +=
        Lines({"Valid CAS file found: " + shown(names[i]), "Raw CRC: " + std::to_string(crc), ""});
    rows.push_back({shown(names[i]).substr(0, 32), crc});
  }
  const std::string expected = Report(per_file, rows);

  const ProcessResult by_search = RunProgram(kSorbek.path, {"*.cas"}, dir_.path());
  EXPECT_EQ(by_search.exit_status, 0);
  EXPECT_TRUE(SameText(by_search.out, expected));
  // Named one by one: each name, '*' and '?' included, is that one file.
  const ProcessResult by_name = RunProgram(kSorbek.path, names, dir_.path());
  EXPECT_EQ(by_name.exit_status, 0);
  EXPECT_TRUE(SameText(by_name.out, expected));
  // The lines that name a parameter or an unopened file show it safely too; a name that is not
  // there stays silent.
  fs::create_symlink("LOOP\n", Path("LOOP\n"));
  ASSERT_EQ(::mkfifo(Path("PIPE\r.CAS").c_str(), 0644), 0);
  const ProcessResult errors =
      RunProgram(kSorbek.path, {"LOOP\n", "GONE\r\n\x1B[2J.CAS", "PIPE\r.CAS"}, dir_.path());
  EXPECT_EQ(errors.out, Report(OpenError("LOOP?") + OpenError("PIPE?.CAS"), {}));
}

}  // namespace
}  // namespace tvc::testing
