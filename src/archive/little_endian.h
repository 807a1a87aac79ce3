// Numbers as ZIP archives and FAT disks store them: the low byte first.
#ifndef TVC_ARCHIVE_LITTLE_ENDIAN_H_
#define TVC_ARCHIVE_LITTLE_ENDIAN_H_

#include <cstddef>
#include <cstdint>

namespace tvc {

inline std::uint16_t Load16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t Load32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(Load16(at)) | static_cast<std::uint32_t>(Load16(at + 2)) << 16;
}

inline std::uint64_t Load64(const std::uint8_t* at) {
  return static_cast<std::uint64_t>(Load32(at)) | static_cast<std::uint64_t>(Load32(at + 4)) << 32;
}

}  // namespace tvc

#endif  // TVC_ARCHIVE_LITTLE_ENDIAN_H_
