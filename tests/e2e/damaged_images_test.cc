// Images that the disk or their makers damaged, end to end: a file that cannot be read, a huge
// sparse file whose header claims a small image, and images cut at every offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tool.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

// The header lines of long mode for an image's block and stored-size fields.
struct LongLine {
  std::size_t needs;  // the file length from which the line is written
  std::string text;
};

std::string Hex4(unsigned value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", value);
  return digits;
}

std::string Value16(const std::string& label, unsigned value) {
  return label + Hex4(value) + " (" + std::to_string(value) + ")";
}

// A program file that starts by itself, as TapeHeader makes it. Each line comes once its last
// byte is in the file: counted from the CAS mark, the copy protection is at 1, the block fields
// end at 3 and 5 (2 and 4 in a TTP header, which has no copy-protection byte), the file type is
// at 129, the stored size ends at 131 and the autorun byte is at 132.
std::vector<LongLine> LongLines(const Tool& tool, unsigned full_blocks, unsigned last_block,
                                unsigned stored_size) {
  const std::size_t mark = tool.ttp ? 4 : 0;
  const std::size_t fields = tool.ttp ? mark : mark + 1;
  std::vector<LongLine> lines;
  if (!tool.ttp) lines.push_back({2, "- Copy protection: $00 ($00=not protected)"});
  const unsigned block_size = (full_blocks * 128 + last_block) & 0xFFFF;
  lines.push_back({fields + 3, Value16("- Full ($80) blocks in the file:   $", full_blocks)});
  lines.push_back({fields + 5, Value16("- Last block size in the file:     $", last_block)});
  lines.push_back({fields + 5, Value16("- Size of the blocks (calculated): $", block_size)});
  lines.push_back({mark + 130, "- File type: Program file."});
  lines.push_back({mark + 132, Value16("- Size of the file: $", stored_size)});
  lines.push_back({mark + 133, "- Autostarted file."});
  return lines;
}

std::string LinesUpTo(const std::vector<LongLine>& lines, std::size_t length) {
  std::string text;
  for (const LongLine& line : lines) {
    if (line.needs <= length) text += line.text + "\r\n";
  }
  return text;
}

class DamagedImagesTest : public ScratchDirTest {};

// An image that cannot be read names itself in its line: the read fails at offset 0, before any
// other line of the image is written.
TEST_F(DamagedImagesTest, ReadErrorsNameTheirImage) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "A.CAS", TapeHeader::Consistent({1}).Cas());
  WriteFile(dir.path() / "A.TTP", TapeHeader::Consistent({1}).Ttp());
  const std::string unreadable =
      "! Read error in mem at offset 0: Input/output error. Image left out of the summary.";
  EXPECT_EQ(RunProgram(kSorbek.path, {"A.CAS", "/proc/self/mem", "A.CAS"}, dir.path()).out,
            Report(Lines({"Valid CAS file found: A.CAS", "Raw CRC: 1", "", unreadable, "",
                          "Valid CAS file found: A.CAS", "Raw CRC: 1", ""}),
                   {{"A.CAS", 1}, {"A.CAS", 1}}));
  const ProcessResult ravnik = RunProgram(kRavnik.path, {"/proc/self/mem", "A.TTP"}, dir.path());
  EXPECT_EQ(ravnik.out.substr(0, 2 + unreadable.size() + 4), Lines({"", unreadable, ""}));
}

// A sparse file of 5 GiB whose header says the image is 200 bytes long: only the first block is
// read, and the true length is printed.
TEST_F(DamagedImagesTest, HugeSparseFileIsMeasuredButNotRead) {
  constexpr std::int64_t kLength = std::int64_t{5} << 30;
  for (const Tool* tool : kTools) {
    SCOPED_TRACE(tool->name);
    const std::string name = "HUGE" + tool->extension;
    TapeHeader header = TapeHeader::Consistent(CountingBytes(56, 1));  // 144 + 56 = 200
    Put(name, tool->Image(header));
    fs::resize_file(Path(name), static_cast<std::uintmax_t>(kLength));

    const ProcessResult result = RunProgram(tool->path, {name}, dir_.path());
    EXPECT_EQ(result.exit_status, 0);
    const std::string length = std::to_string(kLength);
    EXPECT_EQ(
        result.out,
        Report(tool->Found(name) +
                   Lines({"! PC file size is different than the file size calculated from "
                          "the value stored in CAS file.",
                          "! PC Filesize: " + length, "! Stored file size +144: 200",
                          "File length calculated from block size is different than the "
                          "size stored in CAS file.",
                          "! PC Filesize: " + length,
                          tool->ttp ? "! Stored block size +4: 204" : "! Stored block size: 200",
                          "Raw CRC: 1596", ""}),
               {{name, 1596}}));
    // One block of the image and the program's own start-up, nowhere near the file's length.
    if (result.bytes_read >= 0) {
      EXPECT_LT(result.bytes_read, 1 << 20);
    }
    fs::remove(Path(name));
  }
}

// Images cut at every offset from 0 to 160 and in the middle of their data, each followed by a
// sound image: no crash, the rules for images that end early, and the next image still checked.
TEST_F(DamagedImagesTest, ImagesCutAtEveryOffset) {
  const std::vector<std::uint8_t> data = CountingBytes(1000, 1);
  const TapeHeader full_header = TapeHeader::Consistent(data);  // block size 1144
  for (const Tool* tool : kTools) {
    const std::size_t mark = tool->ttp ? 4 : 0;
    const std::vector<std::uint8_t> full = tool->Image(full_header);
    const std::vector<LongLine> cut_lines = LongLines(*tool, 1144 / 128, 1144 % 128, 1000);
    const std::vector<LongLine> next_lines =
        LongLines(*tool, 1, 19, tool->ttp ? 7 : 3);  // the three-byte image after each cut one

    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 160; ++length) lengths.push_back(length);
    lengths.push_back(mark + 144 + 500);

    const ScopedTempDir dir;
    for (const std::size_t length : lengths) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "T%03zu", length);
      WriteFile(dir.path() / (stem + tool->extension),
                std::vector<std::uint8_t>(full.begin(), full.begin() + length));
      WriteFile(dir.path() / (stem + ("_NEXT" + tool->extension)), tool->CleanImage({1, 2, 3}));
    }

    for (const bool long_mode : {false, true}) {
      SCOPED_TRACE(tool->name + (long_mode ? " -l" : ""));
      std::string expected;
      SummaryRows rows;
      for (const std::size_t length : lengths) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "T%03zu", length);
        const std::string cut = stem + tool->extension;
        const std::string next = stem + ("_NEXT" + tool->extension);
        const std::string at = std::to_string(length);

        if (tool->ttp && length >= 4) expected += Lines({"TTP0", "Valid TTP file found: " + cut});
        if (length <= mark) {
          expected += Rejected(cut);
        } else {
          expected += Lines({"Valid CAS file found: " + cut});
          if (long_mode) expected += LinesUpTo(cut_lines, length);
          if (length < mark + 144) {
            expected += Lines(
                {"! Unexpected end of file at offset " + at + ". Image left out of the summary.",
                 ""});
          } else {
            std::int32_t sum = 0;
            for (std::size_t i = 0; i < length - mark - 144; ++i) sum += data[i];
            expected += Lines({
                "! Unexpected end of file at offset " + at + ". Raw CRC of the data present.",
                "! PC file size is different than the file size calculated from the value stored "
                "in CAS file.",
                "! PC Filesize: " + at,
                "! Stored file size +144: 1144",
                "File length calculated from block size is different than the size stored in CAS "
                "file.",
                "! PC Filesize: " + at,
                tool->ttp ? "! Stored block size +4: 1148" : "! Stored block size: 1144",
                "Raw CRC: " + std::to_string(sum),
                "",
            });
            rows.push_back({cut, sum});
          }
        }
        expected += tool->Found(next);
        if (long_mode) expected += LinesUpTo(next_lines, 1000);
        expected += Lines({"Raw CRC: 6", ""});
        rows.push_back({next, 6});
      }

      std::vector<std::string> arguments = {"*" + tool->extension};
      if (long_mode) arguments.insert(arguments.begin(), "-l");
      const ProcessResult result = RunProgram(tool->path, arguments, dir.path());
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(SameText(result.out, Report(expected, rows)));
    }
  }
}

}  // namespace
}  // namespace tvc::testing
