// Fuzzes the header walk over arbitrary bytes, for both layouts and both modes, through the
// in-memory image.
//
// Input: one control byte, then the image. The control byte's low bit stages a read error, and
// its upper seven bits say where, from the first byte to the last. Each input is checked four
// times without the error (CAS and TTP, short and long) and four times with it; the raw CRC that
// each check returns must be the one worked out from the bytes directly, and the one its report
// ends with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_stream.h"
#include "support/memory_image.h"
#include "support/string_sink.h"
#include "tape/image.h"
#include "tape/image_check.h"

namespace {

using tvc::ImageLayout;
using tvc::testing::StringSink;

// Longer than the field of a rejected image's line.
constexpr std::string_view kName = "A_NAME_LONGER_THAN_THIRTY_TWO_CHARACTERS.CAS";

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::string report;
  bool listed = false;
  std::int32_t raw_crc = 0;
};

// Checks `image`; a read error, when staged, strikes at `error_at`.
Outcome Check(const ImageLayout& layout, bool long_mode, const std::vector<std::uint8_t>& image,
              const std::size_t* error_at) {
  tvc::testing::MemoryImage file(image);
  if (error_at != nullptr) file.FailReadsAt(*error_at, "I/O error");
  StringSink sink;
  Outcome outcome;
  {
    tvc::ReportStream out(sink, tvc::NameEncoding::kSingleByte);
    const tvc::Image checked = file.image();
    const std::optional<std::int32_t> raw_crc =
        tvc::CheckImage(layout, checked, kName, long_mode, out);
    out.Close();
    Require(out.status().ok());
    outcome.listed = raw_crc.has_value();
    outcome.raw_crc = raw_crc.value_or(0);
    outcome.report = sink.text;
    // A listed image's report ends with the raw CRC that the check returned.
    if (outcome.listed) {
      const std::string tail = "Raw CRC: " + std::to_string(outcome.raw_crc) + "\r\n\r\n";
      Require(outcome.report.size() >= tail.size() &&
              outcome.report.compare(outcome.report.size() - tail.size(), tail.size(), tail) == 0);
    }
  }
  Require(outcome.listed == (outcome.report.find("Raw CRC: ") != std::string::npos));
  // Every line ends with CR LF, and nothing follows the last line end: not even the TTP
  // signature's bytes, which are echoed, may bring a line end of their own.
  const std::string_view lines = outcome.report;
  Require(!lines.empty() && lines.back() == '\n');
  for (std::size_t at = lines.find('\n'); at != std::string_view::npos;
       at = lines.find('\n', at + 1)) {
    Require(at > 0 && lines[at - 1] == '\r');
  }
  return outcome;
}

// What a sound image file yields, worked out from the bytes directly: listed when the CAS mark
// is $11 and the 144-byte header is complete; the raw CRC sums the data from the end of the
// header to the block size (counted from the mark), or to the end of the file if that comes first.
Outcome Expected(bool ttp, const std::vector<std::uint8_t>& image) {
  const std::size_t mark = ttp ? 4 : 0;
  const std::size_t fields = ttp ? mark + 1 : mark + 2;  // TTP has no copy-protection byte
  Outcome expected;
  if (image.size() < mark + 144 || image[mark] != 0x11) return expected;
  const unsigned full_blocks = image[fields] | image[fields + 1] << 8;
  const unsigned last_block = image[fields + 2] | image[fields + 3] << 8;
  const std::size_t block_size = (full_blocks * 128 + last_block) & 0xFFFF;
  expected.listed = true;
  const std::size_t end = std::min(image.size(), mark + block_size);
  for (std::size_t at = mark + 144; at < end; ++at) expected.raw_crc += image[at];
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> image(data + 1, data + size);
  const std::size_t error_at = image.size() * (data[0] >> 1) / 127;
  const std::size_t* const staged_error = (data[0] & 1) != 0 ? &error_at : nullptr;
  for (const bool ttp : {false, true}) {
    const ImageLayout& layout = ttp ? tvc::kTtpLayout : tvc::kCasLayout;
    for (const bool long_mode : {false, true}) {
      const Outcome sound = Check(layout, long_mode, image, nullptr);
      const Outcome expected = Expected(ttp, image);
      Require(sound.listed == expected.listed);
      Require(sound.raw_crc == expected.raw_crc);

      // A read error never adds a row, and says so when it loses one; when the check never
      // reaches it, nothing changes.
      const Outcome faulty = Check(layout, long_mode, image, staged_error);
      Require(!faulty.listed || (faulty.report == sound.report && faulty.raw_crc == sound.raw_crc));
      Require(faulty.listed == sound.listed ||
              faulty.report.find("! Read error in ") != std::string::npos);
    }
  }
  return 0;
}
