// Code page 437, the code page of the IBM PC, in which DOS spelled the names on FAT disks and in
// ZIP archives that do not say their names are UTF-8.
#ifndef TVC_ARCHIVE_CP437_H_
#define TVC_ARCHIVE_CP437_H_

#include <string>
#include <string_view>

namespace tvc {

// The UTF-8 of `text` read as code page 437: bytes below 0x80 as ASCII, control characters
// included (a name may hold them, and they are shown as any such character is), and the upper
// half as the PC's letters, box-drawing characters and symbols. Always valid UTF-8.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace tvc

#endif  // TVC_ARCHIVE_CP437_H_
