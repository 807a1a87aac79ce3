// An image as the check reads it: the first bytes of a file, already in memory, and the file's
// length.
#ifndef TVC_TAPE_IMAGE_H_
#define TVC_TAPE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

namespace tvc {

// The longest signature in front of an image's CAS mark: TTP's "TTP0".
inline constexpr std::size_t kLongestSignature = 4;
// The most of an image that the check reads: the blocks, which a 16-bit block size measures from
// the CAS mark, behind the longest signature. Whatever lies beyond is neither read nor summed.
inline constexpr std::size_t kImageBytesChecked = kLongestSignature + 0xFFFF;

struct Image {
  std::span<const std::uint8_t> bytes;  // the file from offset 0, at most kImageBytesChecked bytes
  std::int64_t file_length = 0;         // the whole file's length in bytes
  Status read_error = Status::Ok();     // not ok: a read failed where the bytes stop
};

}  // namespace tvc

#endif  // TVC_TAPE_IMAGE_H_
