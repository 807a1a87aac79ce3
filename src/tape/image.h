// An image as the check reads it: the first bytes of a file, already in memory, and the file's
// length.
#ifndef TVC_TAPE_IMAGE_H_
#define TVC_TAPE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

namespace tvc {

// The most of an image that the check can read: a 16-bit block size behind a four-byte
// signature reaches offset 65,538. Whatever lies beyond is neither read nor summed.
inline constexpr std::size_t kImageBytesRead = 65540;

struct Image {
  std::span<const std::uint8_t> bytes;  // the file from offset 0, at most kImageBytesRead bytes
  std::int64_t length = 0;              // the whole file's length in bytes
  Status read_error = Status::Ok();     // not ok: a read failed where the bytes stop
};

}  // namespace tvc

#endif  // TVC_TAPE_IMAGE_H_
