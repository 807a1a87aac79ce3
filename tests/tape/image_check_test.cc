// The CAS check over images held in memory.
#include "tape/image_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/image_builder.h"
#include "support/memory_image.h"
#include "support/string_sink.h"

namespace tvc {
namespace {

using testing::CountingBytes;
using testing::Lines;
using testing::MemoryImage;
using testing::StringSink;
using testing::TapeHeader;

// One check's result: the full report text and the raw CRC the check returned. The CRC stays empty
// when the image is left out of the summary.
struct CheckOutcome {
  std::string report;
  std::optional<std::int32_t> raw_crc;  // the image is listed with it
};

// Runs CheckImage over an in-memory image with the given layout and reads the report back from a
// StringSink. This sink is never told to fail, so the stream's status must stay ok. The text is
// taken only after Close.
CheckOutcome RunCheck(const ImageLayout& layout, const MemoryImage& file, bool long_mode,
                      const std::string& name) {
  StringSink sink;
  ReportStream out(sink, NameEncoding::kSingleByte);
  const Image image = file.image();
  CheckOutcome outcome;
  // The returned CRC is kept apart from the text, so each case checks the printed CRC and the
  // value the caller gets.
  outcome.raw_crc = CheckImage(layout, image, name, long_mode, out);
  out.Close();
  EXPECT_TRUE(out.status().ok());
  outcome.report = sink.text;
  return outcome;
}

// Checks the bytes with the CAS layout under the name GAME.CAS, in short mode unless asked.
CheckOutcome CheckCas(std::vector<std::uint8_t> bytes, bool long_mode = false,
                      std::string name = "GAME.CAS") {
  return RunCheck(kCasLayout, MemoryImage(std::move(bytes)), long_mode, name);
}

// The bytes cut to `length`, or padded with zeros to it.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t length) {
  // resize either drops the tail or appends zero bytes. One clean image can then give both
  // cut-short files and files with extra bytes after the data.
  bytes.resize(length);
  return bytes;
}

// A clean image of ten data bytes 1..10: block size 154, stored size 10, raw CRC 55.
TapeHeader CleanImage() { return TapeHeader::Consistent(CountingBytes(10, 1)); }

// Short mode prints only the found line and the raw CRC. Long mode adds every header field: one
// full block of 128 plus a last block of 26 gives the calculated 154, which is the 144 header
// bytes plus the 10 data bytes.
TEST(CasCheckTest, CleanImageShortAndLong) {
  EXPECT_EQ(CheckCas(CleanImage().Cas()).report,
            Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 55", ""}));
  const CheckOutcome outcome = CheckCas(CleanImage().Cas(), /*long_mode=*/true);
  EXPECT_EQ(outcome.report, Lines({
                                "Valid CAS file found: GAME.CAS",
                                "- Copy protection: $00 ($00=not protected)",
                                "- Full ($80) blocks in the file:   $0001 (1)",
                                "- Last block size in the file:     $001A (26)",
                                "- Size of the blocks (calculated): $009A (154)",
                                "- File type: Program file.",
                                "- Size of the file: $000A (10)",
                                "- Autostarted file.",
                                "Raw CRC: 55",
                                "",
                            }));
  EXPECT_EQ(outcome.raw_crc, 55);
}

// An empty file and a file with a wrong mark give the same single line in both modes, and no CRC.
// The name is right-aligned in a 12-character field, so "A.CAS" gets seven leading spaces.
TEST(CasCheckTest, WrongMarkOrEmptyFileIsRejectedWithOneLine) {
  TapeHeader wrong_mark = CleanImage();
  wrong_mark.mark = 0x10;
  for (const auto& bytes : {wrong_mark.Cas(), std::vector<std::uint8_t>{}}) {
    for (const bool long_mode : {false, true}) {
      const CheckOutcome outcome = CheckCas(bytes, long_mode, "A.CAS");
      EXPECT_EQ(outcome.report, Lines({"       A.CAS file isn't a valid CAS file. Skipped..."}));
      EXPECT_EQ(outcome.raw_crc, std::nullopt);
    }
  }
  // A name longer than the field is written whole.
  EXPECT_EQ(CheckCas(wrong_mark.Cas(), false, "LONGERNAME.CAS").report,
            Lines({"LONGERNAME.CAS file isn't a valid CAS file. Skipped..."}));
}

// Header fields change only the text, never the sum, so every case still reports 55. A file type
// of 0 reads as a data file, and 2 or $FF as unknown. An autorun of 0 reads as not autostarted,
// and 1 or $80 draws a warning. Short mode keeps the "!" warnings but drops the "-" field lines.
TEST(CasCheckTest, FieldValuesAndWarnings) {
  struct Case {
    std::string label;
    std::uint8_t copy_protection, file_type, autorun;
    bool long_mode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"data file, not autostarted", 0x5A, 0, 0x00, true,
       Lines({"Valid CAS file found: GAME.CAS", "- Copy protection: $5A ($00=not protected)",
              "- Full ($80) blocks in the file:   $0001 (1)",
              "- Last block size in the file:     $001A (26)",
              "- Size of the blocks (calculated): $009A (154)", "- File type: Data file.",
              "- Size of the file: $000A (10)", "- Not autostarted file", "Raw CRC: 55", ""})},
      {"unknown type and autorun, long", 0, 2, 0x01, true,
       Lines({"Valid CAS file found: GAME.CAS", "- Copy protection: $00 ($00=not protected)",
              "- Full ($80) blocks in the file:   $0001 (1)",
              "- Last block size in the file:     $001A (26)",
              "- Size of the blocks (calculated): $009A (154)", "! Unknown data file type.",
              "- Size of the file: $000A (10)", "! Autorun value is not normal, but maybe valid.",
              "Raw CRC: 55", ""})},
      {"unknown type and autorun, short", 0, 0xFF, 0x80, false,
       Lines({"Valid CAS file found: GAME.CAS", "! Unknown data file type.",
              "! Autorun value is not normal, but maybe valid.", "Raw CRC: 55", ""})},
  };
  for (const Case& c : cases) {
    TapeHeader image = CleanImage();
    image.copy_protection = c.copy_protection;
    image.file_type = c.file_type;
    image.autorun = c.autorun;
    const CheckOutcome outcome = CheckCas(image.Cas(), c.long_mode);
    EXPECT_EQ(outcome.report, c.expected) << c.label;
    EXPECT_EQ(outcome.raw_crc, 55) << c.label;
  }
}

// The block size is full blocks times 128 plus the last block, in 16 bits. Only the bytes after
// the 144-byte header, up to that size, are summed. 1 and 0 give 128, below the header, so nothing
// is summed. 512 blocks give 65536, which wraps to 0. 1 and 17 give 145, so one $FF byte sums to
// 255. 511 and 127 give 65535, so 65391 bytes of $FF sum to 16674705. Each file is 144 bytes plus
// its data, hence the 149.
TEST(CasCheckTest, BlockSizeBoundsTheSum) {
  struct Case {
    std::string label;
    std::uint16_t full_blocks, last_block;
    std::size_t data_bytes;  // all $FF
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"below the header: nothing summed", 1, 0, 5,
       Lines({"Valid CAS file found: GAME.CAS",
              "File length calculated from block size is different than the size stored in CAS "
              "file.",
              "! PC Filesize: 149", "! Stored block size: 128", "Raw CRC: 0", ""})},
      {"512 full blocks wrap to 0", 512, 0, 5,
       Lines({"Valid CAS file found: GAME.CAS",
              "File length calculated from block size is different than the size stored in CAS "
              "file.",
              "! PC Filesize: 149", "! Stored block size: 0", "Raw CRC: 0", ""})},
      {"exactly the header", 1, 16, 0, Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 0", ""})},
      {"one data byte of five", 1, 17, 5,
       Lines({"Valid CAS file found: GAME.CAS",
              "File length calculated from block size is different than the size stored in CAS "
              "file.",
              "! PC Filesize: 149", "! Stored block size: 145", "Raw CRC: 255", ""})},
      {"block size 32768", 256, 0, 32624,
       Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 8319120", ""})},
      {"block size 65535", 511, 127, 65391,
       Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 16674705", ""})},
  };
  for (const Case& c : cases) {
    // The expected reports have no stored-size line, so the image from Consistent has a stored
    // size that matches its data. Only the block fields set below disagree.
    TapeHeader image = TapeHeader::Consistent(std::vector<std::uint8_t>(c.data_bytes, 0xFF));
    image.full_blocks = c.full_blocks;
    image.last_block = c.last_block;
    EXPECT_EQ(CheckCas(image.Cas()).report, c.expected) << c.label;
  }
}

// 65535 plus 144 is 65679, which would wrap to 143 in 16 bits. The report must show 65679 and flag
// the mismatch with the real length of 154, while the sum stays 55.
TEST(CasCheckTest, StoredSizeIsComparedWithoutWrapping) {
  TapeHeader image = CleanImage();
  image.stored_size = 65535;
  EXPECT_EQ(CheckCas(image.Cas(), true).report,
            Lines({"Valid CAS file found: GAME.CAS", "- Copy protection: $00 ($00=not protected)",
                   "- Full ($80) blocks in the file:   $0001 (1)",
                   "- Last block size in the file:     $001A (26)",
                   "- Size of the blocks (calculated): $009A (154)", "- File type: Program file.",
                   "- Size of the file: $FFFF (65535)", "- Autostarted file.",
                   "! PC file size is different than the file size calculated from the value "
                   "stored in CAS file.",
                   "! PC Filesize: 154", "! Stored file size +144: 65679", "Raw CRC: 55", ""}));
}

// The name comes as the report shows it; the summary's shorter cut is the run's.
TEST(CasCheckTest, TheNameIsWrittenAsGiven) {
  // This 40-character name is far past the 12-character field, yet it appears whole in the found
  // line.
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.CAS";
  const CheckOutcome outcome = CheckCas(CleanImage().Cas(), false, name);
  EXPECT_EQ(outcome.report, Lines({"Valid CAS file found: " + name, "Raw CRC: 55", ""}));
  EXPECT_EQ(outcome.raw_crc, 55);
}

// Every length below 144 ends inside the header, so no CRC is returned, and the printed offset
// equals the file length. The long report lists the fields read before the cut: at 3 only the copy
// protection, at 130 every field up to the file type. Short mode shows only the found line and the
// end-of-file line.
TEST(CasCheckTest, ImageEndingInsideTheHeaderIsLeftOut) {
  struct Case {
    std::size_t length;
    bool long_mode;
    std::string expected;
  };
  const std::string kValid = "Valid CAS file found: GAME.CAS";
  const std::vector<Case> cases = {
      {1, false,
       Lines({kValid, "! Unexpected end of file at offset 1. Image left out of the summary.", ""})},
      {3, true,
       Lines({kValid, "- Copy protection: $00 ($00=not protected)",
              "! Unexpected end of file at offset 3. Image left out of the summary.", ""})},
      {130, true,
       Lines({kValid, "- Copy protection: $00 ($00=not protected)",
              "- Full ($80) blocks in the file:   $0001 (1)",
              "- Last block size in the file:     $001A (26)",
              "- Size of the blocks (calculated): $009A (154)", "- File type: Program file.",
              "! Unexpected end of file at offset 130. Image left out of the summary.", ""})},
      {143, false,
       Lines(
           {kValid, "! Unexpected end of file at offset 143. Image left out of the summary.", ""})},
  };
  for (const Case& c : cases) {
    // Each length cuts the 154-byte clean image short.
    const CheckOutcome outcome = CheckCas(Resized(CleanImage().Cas(), c.length), c.long_mode);
    EXPECT_EQ(outcome.report, c.expected) << "length " << c.length;
    EXPECT_EQ(outcome.raw_crc, std::nullopt) << "length " << c.length;
  }
}

// 266 is the clean 154 plus 112, so the file ends 112 bytes before its block size says. The 10
// data bytes that are there still sum to 55, and the CRC is returned. The end-of-file line comes
// before the block-size mismatch.
TEST(CasCheckTest, ImageEndingInsideTheDataKeepsTheSumOfWhatIsThere) {
  // Older tools wrote block fields 112 bytes too large: the whole program is there.
  TapeHeader image = CleanImage();
  image.WithBlockSize(154 + 112);
  const CheckOutcome outcome = CheckCas(image.Cas());
  EXPECT_EQ(outcome.report,
            Lines({"Valid CAS file found: GAME.CAS",
                   "! Unexpected end of file at offset 154. Raw CRC of the data present.",
                   "File length calculated from block size is different than the size stored in "
                   "CAS file.",
                   "! PC Filesize: 154", "! Stored block size: 266", "Raw CRC: 55", ""}));
  EXPECT_EQ(outcome.raw_crc, 55);
}

// The clean 154 bytes are padded with ten zeros to 164, and a read failure is set at each case's
// offset. A failure at the mark gives no found line. Failures in the header or the data leave the
// image out. A failure at 160 never shows, because the block size of 154 stops the reading before
// it. Only the two length warnings for the 164-byte file remain.
TEST(CasCheckTest, ReadErrorsLeaveTheImageOut) {
  const std::string lost = ": Input/output error. Image left out of the summary.";
  struct Case {
    std::string label;
    std::size_t offset;
    std::string report;
    std::optional<std::int32_t> raw_crc;
  };
  const std::vector<Case> cases = {
      {"at the mark", 0, Lines({"! Read error in GAME.CAS at offset 0" + lost, ""}), std::nullopt},
      {"in the header", 100,
       Lines(
           {"Valid CAS file found: GAME.CAS", "! Read error in GAME.CAS at offset 100" + lost, ""}),
       std::nullopt},
      {"in the data", 150,
       Lines(
           {"Valid CAS file found: GAME.CAS", "! Read error in GAME.CAS at offset 150" + lost, ""}),
       std::nullopt},
      // Bytes that the check does not read cannot fail it: here ten behind the data, which only
      // make the file longer than its header says.
      {"behind the data", 160,
       Lines({"Valid CAS file found: GAME.CAS",
              "! PC file size is different than the file size calculated from the value stored "
              "in CAS file.",
              "! PC Filesize: 164", "! Stored file size +144: 154",
              "File length calculated from block size is different than the size stored in CAS "
              "file.",
              "! PC Filesize: 164", "! Stored block size: 154", "Raw CRC: 55", ""}),
       55},
  };
  for (const Case& c : cases) {
    MemoryImage file(Resized(CleanImage().Cas(), 164));
    file.FailReadsAt(c.offset, "Input/output error");
    const CheckOutcome outcome = RunCheck(kCasLayout, file, false, "GAME.CAS");
    EXPECT_EQ(outcome.report, c.report) << c.label;
    EXPECT_EQ(outcome.raw_crc, c.raw_crc) << c.label;
  }
}

// ---- TTP images ----

CheckOutcome CheckTtp(std::vector<std::uint8_t> bytes, bool long_mode = false) {
  // Checks the bytes with the TTP layout under the name GAME.TTP.
  return RunCheck(kTtpLayout, MemoryImage(std::move(bytes)), long_mode, "GAME.TTP");
}

// A TTP image of ten data bytes 1..10 whose stored size counts the signature as well, so that
// neither length group appears: 158 bytes, block size 154, stored size 14.
TapeHeader CleanTtp() {
  TapeHeader image = TapeHeader::Consistent(CountingBytes(10, 1));
  image.WithBlockSize(154);
  image.stored_size = 14;
  return image;
}

// A TTP report opens with the echoed signature and the TTP line, both before the CAS line. Its
// long mode has no copy-protection line. The size of 14 is the 10 data bytes plus the 4 signature
// bytes.
TEST(TtpCheckTest, CleanImageShortAndLong) {
  EXPECT_EQ(CheckTtp(CleanTtp().Ttp()).report,
            Lines({"TTP0", "Valid TTP file found: GAME.TTP", "Valid CAS file found: GAME.TTP",
                   "Raw CRC: 55", ""}));
  const CheckOutcome outcome = CheckTtp(CleanTtp().Ttp(), /*long_mode=*/true);
  EXPECT_EQ(outcome.report, Lines({
                                "TTP0",
                                "Valid TTP file found: GAME.TTP",
                                "Valid CAS file found: GAME.TTP",
                                "- Full ($80) blocks in the file:   $0001 (1)",
                                "- Last block size in the file:     $001A (26)",
                                "- Size of the blocks (calculated): $009A (154)",
                                "- File type: Program file.",
                                "- Size of the file: $000E (14)",
                                "- Autostarted file.",
                                "Raw CRC: 55",
                                "",
                            }));
  EXPECT_EQ(outcome.raw_crc, 55);
}

// The signature is echoed whatever it holds, but only an exact "TTP0" adds the TTP line. The CAS
// check still runs and returns 55 for every signature. The $C3 byte is echoed unchanged, while
// NUL, $01, CR, ESC, DEL and LF each become '?'.
TEST(TtpCheckTest, AnySignatureIsEchoedAndOnlyTheMarkDecides) {
  struct Case {
    std::string signature;
    std::string echoed;
    bool recognised;
  };
  // Control bytes are echoed as '?': a signature can neither break the line nor drive a terminal.
  const std::vector<Case> cases = {{"TTP0", "TTP0", true},
                                   {"ttp0", "ttp0", false},
                                   {"TTP1", "TTP1", false},
                                   {std::string("\x00\x01\r\x1B", 4), "????", false},
                                   {"\x7F\nT\xC3", "??T\xC3", false}};
  for (const Case& c : cases) {
    std::string expected = Lines({c.echoed});
    if (c.recognised) expected += Lines({"Valid TTP file found: GAME.TTP"});
    expected += Lines({"Valid CAS file found: GAME.TTP", "Raw CRC: 55", ""});
    const CheckOutcome outcome = CheckTtp(CleanTtp().Ttp(c.signature));
    EXPECT_EQ(outcome.report, expected) << c.signature;
    EXPECT_EQ(outcome.raw_crc, 55) << c.signature;
  }
  // A wrong mark rejects the image after the signature lines. "GAME.TTP" has 8 characters, so it
  // gets four spaces of padding.
  TapeHeader wrong_mark = CleanTtp();
  wrong_mark.mark = 0x12;
  const CheckOutcome rejected = CheckTtp(wrong_mark.Ttp());
  EXPECT_EQ(rejected.report, Lines({"TTP0", "Valid TTP file found: GAME.TTP",
                                    "    GAME.TTP file isn't a valid CAS file. Skipped..."}));
  EXPECT_EQ(rejected.raw_crc, std::nullopt);
}

// Bytes 5 and 6 hold the full blocks low byte first, and bytes 134 and 135 hold the stored size
// high byte first. Both are set to 258. The block size becomes 258 × 128 + 26 = 33050, far past
// the 158-byte file, so the sum keeps the 55 of the data present. The stored size shows as 258 +
// 144 = 402, and the block size with the signature as 33054.
TEST(TtpCheckTest, FieldsAtTheirOffsetsAndStoredSizeHighByteFirst) {
  std::vector<std::uint8_t> bytes = CleanTtp().Ttp();
  bytes[5] = 0x02;  // full blocks, low byte first: 258
  bytes[6] = 0x01;
  bytes[134] = 0x01;  // stored size, high byte first: 258
  bytes[135] = 0x02;
  EXPECT_EQ(CheckTtp(bytes, true).report,
            Lines({"TTP0", "Valid TTP file found: GAME.TTP", "Valid CAS file found: GAME.TTP",
                   "- Full ($80) blocks in the file:   $0102 (258)",
                   "- Last block size in the file:     $001A (26)",
                   "- Size of the blocks (calculated): $811A (33050)", "- File type: Program file.",
                   "- Size of the file: $0102 (258)", "- Autostarted file.",
                   "! Unexpected end of file at offset 158. Raw CRC of the data present.",
                   "! PC file size is different than the file size calculated from the value "
                   "stored in CAS file.",
                   "! PC Filesize: 158", "! Stored file size +144: 402",
                   "File length calculated from block size is different than the size stored in "
                   "CAS file.",
                   "! PC Filesize: 158", "! Stored block size +4: 33054", "Raw CRC: 55", ""}));
}

// For TTP the block size plus 4 and the stored size plus 144 are both compared with the file
// length, which includes the 4-byte signature. A block size of 144 sums nothing and matches a
// 148-byte file. 100 is below the header, so nothing is summed and 104 differs from 153. 40000
// leaves 39856 bytes of $FF, which sum to 10163280. A stored size of 4 leaves out the signature,
// so 148 differs from 152, while the four $FF bytes still sum to 1020.
TEST(TtpCheckTest, BlockSizeBoundsTheSum) {
  struct Case {
    std::string label;
    std::uint16_t block_size;
    std::uint16_t stored_size;
    std::size_t data_bytes;  // all $FF
    std::string expected_tail;
  };
  const std::vector<Case> cases = {
      {"block size 144: nothing summed", 144, 4, 0, Lines({"Raw CRC: 0", ""})},
      {"block size below the header", 100, 9, 5,
       Lines({"File length calculated from block size is different than the size stored in CAS "
              "file.",
              "! PC Filesize: 153", "! Stored block size +4: 104", "Raw CRC: 0", ""})},
      {"block size 40000, a file of 40004 bytes", 40000, 39860, 39856,
       Lines({"Raw CRC: 10163280", ""})},
      {"stored size without the signature", 148, 4, 4,
       Lines({"! PC file size is different than the file size calculated from the value stored "
              "in CAS file.",
              "! PC Filesize: 152", "! Stored file size +144: 148", "Raw CRC: 1020", ""})},
  };
  for (const Case& c : cases) {
    TapeHeader image = TapeHeader::Consistent(std::vector<std::uint8_t>(c.data_bytes, 0xFF));
    image.WithBlockSize(c.block_size);
    image.stored_size = c.stored_size;
    EXPECT_EQ(CheckTtp(image.Ttp()).report,
              Lines({"TTP0", "Valid TTP file found: GAME.TTP", "Valid CAS file found: GAME.TTP"}) +
                  c.expected_tail)
        << c.label;
  }
}

// The signature fills bytes 0 to 3 and the header ends at 148. Files of 0 or 3 bytes have no full
// signature and print no echo. A 4-byte file echoes it and then fails the mark. Files of 10 and
// 147 bytes end in the header and are left out. At 155, data bytes 1 to 7 are present and sum to
// 28, and both length checks state 158 against 155.
TEST(TtpCheckTest, ImagesThatEndEarly) {
  const std::string kStart =
      Lines({"TTP0", "Valid TTP file found: GAME.TTP", "Valid CAS file found: GAME.TTP"});
  struct Case {
    std::size_t length;
    std::string expected;
    std::optional<std::int32_t> raw_crc;
  };
  const std::vector<Case> cases = {
      {0, Lines({"    GAME.TTP file isn't a valid CAS file. Skipped..."}), std::nullopt},
      {3, Lines({"    GAME.TTP file isn't a valid CAS file. Skipped..."}), std::nullopt},
      {4,
       Lines({"TTP0", "Valid TTP file found: GAME.TTP",
              "    GAME.TTP file isn't a valid CAS file. Skipped..."}),
       std::nullopt},
      {10,
       kStart +
           Lines({"! Unexpected end of file at offset 10. Image left out of the summary.", ""}),
       std::nullopt},
      {147,
       kStart + Lines({"! Unexpected end of file at offset 147. Image left out of the "
                       "summary.",
                       ""}),
       std::nullopt},
      {155,
       kStart + Lines({"! Unexpected end of file at offset 155. Raw CRC of the data present.",
                       "! PC file size is different than the file size calculated from the "
                       "value stored in CAS file.",
                       "! PC Filesize: 155", "! Stored file size +144: 158",
                       "File length calculated from block size is different than the size "
                       "stored in CAS file.",
                       "! PC Filesize: 155", "! Stored block size +4: 158", "Raw CRC: 28", ""}),
       28},
  };
  for (const Case& c : cases) {
    // Each length cuts the 158-byte clean TTP image short.
    const CheckOutcome outcome = CheckTtp(Resized(CleanTtp().Ttp(), c.length));
    EXPECT_EQ(outcome.report, c.expected) << "length " << c.length;
    EXPECT_EQ(outcome.raw_crc, c.raw_crc) << "length " << c.length;
  }
}

}  // namespace
}  // namespace tvc
