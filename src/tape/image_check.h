// The check of one tape image: the header walk that writes the header lines and warnings,
// compares the stored lengths with the real one and sums the program data into the raw CRC. CAS
// and TTP images share the walk; a layout tells them apart.
#ifndef TVC_TAPE_IMAGE_CHECK_H_
#define TVC_TAPE_IMAGE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "report/report_stream.h"
#include "tape/image.h"

namespace tvc {

enum class ByteOrder { kLowFirst, kHighFirst };

// The header from the CAS mark to the program data, and the parts it is made of. Both formats
// share it; only the copy-protection byte and the unused stretch before the file type differ.
inline constexpr std::size_t kHeaderLength = 144;
inline constexpr std::size_t kMarkLength = 1;
inline constexpr std::size_t kCopyProtectionLength = 1;
inline constexpr std::size_t kBlockFieldsLength = 4;  // full blocks, then the last block's size
inline constexpr std::size_t kFileTypeLength = 1;
inline constexpr std::size_t kStoredSizeLength = 2;
inline constexpr std::size_t kAutorunLength = 1;
// The bytes after autorun that close the header, which nobody looks at.
inline constexpr std::size_t kUnusedAfterAutorun = 11;
// The bytes between the block fields and the file type that nobody looks at. A TTP header has no
// copy-protection byte, so its file type still lies 129 bytes after the mark.
inline constexpr std::size_t kCasUnusedBeforeFileType = 123;
inline constexpr std::size_t kTtpUnusedBeforeFileType = 124;

// Where an image format keeps its header fields.
struct ImageLayout {
  // The signature in front of the CAS mark, echoed as a line of its own; empty when there is none.
  std::string_view signature;
  // The line written before the image's name when the image's signature is this one.
  std::string_view signature_found;
  // Whether a copy-protection byte follows the CAS mark.
  bool has_copy_protection;
  std::size_t unused_before_file_type;
  ByteOrder stored_size_order;
  // Label of the block-size line; the compared length counts the signature as well.
  std::string_view stored_block_size_label;

  // The header's length from the CAS mark on, as the walk reads it.
  constexpr std::size_t HeaderLength() const {
    return kMarkLength + (has_copy_protection ? kCopyProtectionLength : 0) + kBlockFieldsLength +
           unused_before_file_type + kFileTypeLength + kStoredSizeLength + kAutorunLength +
           kUnusedAfterAutorun;
  }
};

// sorbek's CAS image: the 144-byte header at offset 0, every field low byte first.
inline constexpr ImageLayout kCasLayout = {
    .signature = "",
    .signature_found = "",
    .has_copy_protection = true,
    .unused_before_file_type = kCasUnusedBeforeFileType,
    .stored_size_order = ByteOrder::kLowFirst,
    .stored_block_size_label = "! Stored block size: ",
};
static_assert(kCasLayout.HeaderLength() == kHeaderLength);

// ravnik's TTP image: "TTP0", then the header without a copy-protection byte and with the stored
// size high byte first.
inline constexpr ImageLayout kTtpLayout = {
    .signature = "TTP0",
    .signature_found = "Valid TTP file found: ",
    .has_copy_protection = false,
    .unused_before_file_type = kTtpUnusedBeforeFileType,
    .stored_size_order = ByteOrder::kHighFirst,
    .stored_block_size_label = "! Stored block size +4: ",
};
static_assert(kTtpLayout.HeaderLength() == kHeaderLength);

// Checks `image`, shown as `shown_name`, and writes its lines to `out`: every header field as
// well when `long_info`. Returns the raw CRC when the image belongs in the summary, nothing when
// it was rejected or left out.
std::optional<std::int32_t> CheckImage(const ImageLayout& layout, const Image& image,
                                       std::string_view shown_name, bool long_info,
                                       ReportStream& out);

}  // namespace tvc

#endif  // TVC_TAPE_IMAGE_CHECK_H_
