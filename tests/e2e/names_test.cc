// Names made to mislead a reader of the report, run through the built tools on a POSIX system:
// every character that a reader does not see but a terminal or a viewer obeys is one '?', in a
// UTF-8 name and in a name that mixes UTF-8 with stray bytes alike, in its line, in its summary
// row and wherever the cut falls; mixed names match and sort by their characters; a symbolic link
// named exactly that leads nowhere is reported like any other unopenable match.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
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

struct HostileName {
  const char* what;
  std::string name;   // the bytes on the disk
  std::string shown;  // in the found line (at most 100 characters)
  std::string row;    // the summary row's name field, right-justified in 12
};

// In the order a listing sorts them: letters folded, then by bytes, a lone byte by its value.
const std::vector<HostileName>& HostileNames() {
  static const std::vector<HostileName> names = {
      {"a zero-width no-break space (BOM)", "bom\xEF\xBB\xBF.cas", "bom?.cas", "    bom?.cas"},
      {"a left-to-right mark", "lrm\xE2\x80\x8Eok.cas", "lrm?ok.cas", "  lrm?ok.cas"},
      {"NEL, a line break to some viewers, in a mixed name",
       "nel\xC2\x85"
       "File:  EVIL.CAS\xFF.cas",
       "nel?File:  EVIL.CAS\xFF.cas", "nel?File:  EVIL.CAS\xFF.cas"},
      {"a right-to-left mark and an isolate", "rlm\xE2\x80\x8F\xE2\x81\xA6.cas", "rlm??.cas",
       "   rlm??.cas"},
      {"a right-to-left override in a mixed name",
       "rlo\xE2\x80\xAE"
       "sac.exe\xFF.cas",
       "rlo?sac.exe\xFF.cas", "rlo?sac.exe\xFF.cas"},
      // Counted in bytes, the 32-character cut would fall inside the sequence of 'é'.
      {"a mixed name whose cut falls at a sequence", std::string(31, 'x') + "\xC3\xA9\xFF.cas",
       std::string(31, 'x') + "\xC3\xA9\xFF.cas", std::string(31, 'x') + "\xC3\xA9"},
      {"a zero-width space", "zw\xE2\x80\x8Bsp.cas", "zw?sp.cas", "   zw?sp.cas"},
      {"CSI as lone bytes, which clears an 8-bit terminal",
       "\x9B"
       "2J\x9B"
       "1;1H.cas",
       "?2J?1;1H.cas", "?2J?1;1H.cas"},
      // Whether the cut of the summary row is valid UTF-8 or not, the C1 control is masked.
      {"a C1 control before 40 letters and a lone byte",
       "\xC2\x85" + std::string(40, 'L') + "\xFF.cas", "?" + std::string(40, 'L') + "\xFF.cas",
       "?" + std::string(31, 'L')},
  };
  return names;
}

std::string Found(const std::string& shown, std::int32_t raw_crc) {
  return Lines({"Valid CAS file found: " + shown, "Raw CRC: " + std::to_string(raw_crc), ""});
}

std::string Row(const std::string& field, std::int32_t raw_crc) {
  return Lines({"File: " + field + " Raw CRC: " + Padded(std::to_string(raw_crc), 8)});
}

class NamesTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::vector<std::uint8_t>& image) {
    WriteFile(dir_.path() / name, image);
  }

  std::string Run(const std::string& tool, const std::vector<std::string>& parameters) {
    const ProcessResult result = RunProgram(tool, parameters, dir_.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  ScopedTempDir dir_;
};

// Each hostile name shows the same in its line and in its summary row, whether a pattern found it
// or it was named exactly, and is still read under its own name: each image holds its own raw CRC.
TEST_F(NamesTest, HostileNamesAreShownMaskedEverywhere) {
  std::vector<std::string> names;
  std::string per_file, rows;
  for (std::size_t i = 0; i < HostileNames().size(); ++i) {
    const HostileName& hostile = HostileNames()[i];
    const auto raw_crc = static_cast<std::int32_t>(i + 1);
    Put(hostile.name, TapeHeader::Consistent({static_cast<std::uint8_t>(raw_crc)}).Cas());
    names.push_back(hostile.name);
    per_file += Found(hostile.shown, raw_crc);
    rows += Row(hostile.row, raw_crc);
  }
  const std::string expected = "\r\n" + per_file + SummaryAndFooter(rows);
  EXPECT_EQ(Run(kSorbek, {"*.cas"}), expected) << "found by a pattern, in sorted order";
  EXPECT_EQ(Run(kSorbek, names), expected) << "named exactly";
}

// The report shows the parameter of a failed search, and the file name of a rejected image and of
// one that does not open, as it shows every other name.
TEST_F(NamesTest, ParametersAndOtherLinesAreMaskedToo) {
  const std::string override_ = "\xE2\x80\xAE";
  const std::string too_long = "rlo" + override_ + std::string(300, 'x') + "\xFF";
  TapeHeader rejected = TapeHeader::Consistent({1});
  rejected.mark = 0;
  Put("bad" + override_ + "x\xFF.cas", rejected.Cas());
  fs::create_symlink("nowhere", dir_.path() / ("\x9B"
                                               "2J.cas"));
  EXPECT_EQ(Run(kSorbek, {too_long, "bad*", "?2J.cas"}),
            "\r\n" +
                Lines({"Input file (rlo?" + std::string(96, 'x') +
                           ") search error: File name too long. Skipped...",
                       "  bad?x\xFF.cas file isn't a valid CAS file. Skipped...",
                       "Input file (?2J.cas) open error. Skipped..."}) +
                SummaryAndFooter(""));
}

// The signature that ravnik echoes comes from the image: its C1 controls, as sequences and as
// lone bytes, and its invisible characters are masked like a name's; its other bytes stay.
TEST_F(NamesTest, TtpSignaturesAreMaskedLikeNames) {
  struct Case {
    std::string signature;
    std::string echoed;
  };
  const Case cases[] = {
      {"T\x8D\x9D\x90", "T???"},  // C1 controls of ISO 8859, lone bytes
      {"\xC2\x85\x9B"
       "X",
       "??X"},  // NEL as a sequence, CSI as a byte
      {"\xE2\x80\x8E"
       "A",
       "?A"},                    // a left-to-right mark
      {"\xE9\r\nX", "\xE9??X"},  // a stray letter stays, controls go
      {"\xE9\xFF"
       "ab",
       "\xE9\xFF"
       "ab"},  // letters of some code page
  };
  std::string per_file;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = std::string("S").append(1, static_cast<char>('0' + i)).append(".TTP");
    TapeHeader header = TapeHeader::Consistent({static_cast<std::uint8_t>(i + 1)});
    header.stored_size = static_cast<std::uint16_t>(header.stored_size + 4);
    Put(name, header.Ttp(cases[i].signature));
    per_file += Lines({cases[i].echoed}) + Found(name, static_cast<std::int32_t>(i + 1));
  }
  EXPECT_EQ(Run(kRavnik, {"S*.TTP"}),
            "\r\n" + per_file +
                SummaryAndFooter(
                    {{"S0.TTP", 1}, {"S1.TTP", 2}, {"S2.TTP", 3}, {"S3.TTP", 4}, {"S4.TTP", 5}}));
}

// Mixed names are read one character at a time like any other: '?' is one character, a sequence
// or a stray byte, and letters fold by Unicode beside a stray byte. They sort by their folded
// characters: á with a stray byte comes among the other names of á, before ß.
TEST_F(NamesTest, MixedNamesMatchAndSortByTheirCharacters) {
  const std::string adam_stray =
      "\xC3\x81"
      "d\xC3\xA1m\xFF.cas";                        // Ádám, a stray byte
  const std::string a_stray = "\xC3\xA1\xFF.cas";  // á, a stray byte
  const std::string sharp_s =
      "\xC3\x9F"
      "a.cas";                                         // ßa.cas
  const std::string osz_stray = "\xC5\x91sz\xFF.cas";  // ősz, a stray byte
  const std::string stray_osz = "\xFF\xC5\x91sz.cas";  // a stray byte, ősz
  const std::string names[] = {adam_stray, a_stray, sharp_s, osz_stray, stray_osz};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    Put(names[i], TapeHeader::Consistent({static_cast<std::uint8_t>(i + 1)}).Cas());
  }
  struct Case {
    const char* what;
    std::string pattern;
    std::vector<std::pair<std::string, std::int32_t>> found;  // in the order of the report
  };
  const Case cases[] = {
      {"all of them, in order",
       "*",
       {{adam_stray, 1}, {a_stray, 2}, {sharp_s, 3}, {osz_stray, 4}, {stray_osz, 5}}},
      {"á* finds Ádám beside a stray byte", "\xC3\xA1*", {{adam_stray, 1}, {a_stray, 2}}},
      {"?SZ?.CAS: ő is one character, the stray byte another", "?SZ?.CAS", {{osz_stray, 4}}},
      {"??SZ.CAS: a stray byte, then ő", "??SZ.CAS", {{stray_osz, 5}}},
      {"*\xC5\x90SZ*: Ő folds to ő beside a stray byte",
       "*\xC5\x90SZ*",
       {{osz_stray, 4}, {stray_osz, 5}}},
      {"??.cas: á and a stray byte are two characters", "??.cas", {{a_stray, 2}, {sharp_s, 3}}},
  };
  for (const Case& c : cases) {
    std::string per_file;
    SummaryRows rows;
    for (const auto& [name, raw_crc] : c.found) {
      per_file += Found(name, raw_crc);
      rows.emplace_back(name, raw_crc);
    }
    std::string row_lines;
    for (const auto& [name, raw_crc] : rows) {
      // The field counts characters: each of these names is below 12 of them.
      std::size_t characters = 0;
      for (const char byte : name) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
      row_lines += Row(std::string(12 - characters, ' ') + name, raw_crc);
    }
    EXPECT_EQ(Run(kSorbek, {c.pattern}), "\r\n" + per_file + SummaryAndFooter(row_lines)) << c.what;
  }
}

// A symbolic link that leads nowhere, whatever the reason, is an entry that does not open: by
// name as by pattern it gets the open-error line, and the run goes on. A loop on the way to a
// name is no entry: the search fails and says why.
TEST_F(NamesTest, LinksThatLeadNowhereGetTheOpenErrorLine) {
  Put("GOOD.CAS", TapeHeader::Consistent({7}).Cas());
  Put("file.txt", {1});
  fs::create_symlink("nowhere", dir_.path() / "A_MISSING.CAS");
  fs::create_symlink("B_LOOP.CAS", dir_.path() / "B_LOOP.CAS");
  fs::create_symlink("C_LOOP_2.CAS", dir_.path() / "C_LOOP_1.CAS");
  fs::create_symlink("C_LOOP_1.CAS", dir_.path() / "C_LOOP_2.CAS");
  fs::create_symlink("file.txt/inside", dir_.path() / "D_NOT_A_FOLDER.CAS");
  fs::create_symlink("loop", dir_.path() / "loop");
  const std::vector<std::string> links = {"A_MISSING.CAS", "B_LOOP.CAS", "C_LOOP_1.CAS",
                                          "C_LOOP_2.CAS", "D_NOT_A_FOLDER.CAS"};
  std::string open_errors;
  for (const std::string& link : links) {
    open_errors += Lines({"Input file (" + link + ") open error. Skipped..."});
  }
  const std::string good = Found("GOOD.CAS", 7);
  const std::string expected = "\r\n" + open_errors + good + SummaryAndFooter({{"GOOD.CAS", 7}});
  EXPECT_EQ(Run(kSorbek, {"*.CAS"}), expected) << "found by a pattern";
  std::vector<std::string> named = links;
  named.push_back("GOOD.CAS");
  EXPECT_EQ(Run(kSorbek, named), expected) << "named exactly";
  EXPECT_EQ(Run(kSorbek, {"loop/X.CAS", "GOOD.CAS"}),
            "\r\n" +
                Lines({"Input file (loop/X.CAS) search error: Too many levels of symbolic links. "
                       "Skipped..."}) +
                good + SummaryAndFooter({{"GOOD.CAS", 7}}));
}

}  // namespace
}  // namespace tvc::testing
