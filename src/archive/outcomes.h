// What the readers of containers say: the reasons of their failures, in the words that the report
// prints, and what reading one entry of a container brought.
#ifndef TVC_ARCHIVE_OUTCOMES_H_
#define TVC_ARCHIVE_OUTCOMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvc {

// A container that cannot be listed.
inline constexpr std::string_view kNotZipArchive = "Not a ZIP archive";  // no end record
inline constexpr std::string_view kDamagedZipArchive =
    "Damaged ZIP archive";  // an end record, but the central directory is cut or malformed
inline constexpr std::string_view kNotDiskImage = "Not a disk image";  // no valid parameter block
inline constexpr std::string_view kDamagedDiskImage =
    "Damaged disk image";  // a needed directory's cluster chain breaks; also a file's
inline constexpr std::string_view kContainersNestedTooDeep = "Containers nested too deep";
inline constexpr std::string_view kContainerTooLarge =
    "Container too large";  // a container inside a container, over kMaxNestedContainerSize
inline constexpr std::string_view kUnreadableArchiveMember =
    "Unreadable archive member";  // a container inside a container whose bytes cannot be read

// A ZIP member whose bytes are not to be trusted: none of them is given.
inline constexpr std::string_view kDamagedArchiveMember = "Damaged archive member";

// The most containers that a path may pass through, the outer file included.
inline constexpr int kMaxContainerDepth = 4;
// The largest container inside a container: it is read into memory whole.
inline constexpr std::uint64_t kMaxNestedContainerSize = std::uint64_t{64} << 20;

// What reading the start of one entry of a container brought, in the form in which the platform
// tells what reading the start of a file brought.
struct EntryRead {
  // False: the entry cannot be opened (a ZIP member of another method, encrypted, or on another
  // disk of a split archive), and nothing was read.
  bool opened = false;
  std::size_t bytes_read = 0;  // bytes put in the caller's buffer, from the entry's offset 0
  std::uint64_t length = 0;    // the entry's whole length as its container states it
  std::string read_error;      // not empty: reading failed at offset `bytes_read` for this reason
  // The read error is damage of the container (kDamagedArchiveMember, kDamagedDiskImage), not a
  // failure of the source (the system's reason).
  bool damaged = false;
};

}  // namespace tvc

#endif  // TVC_ARCHIVE_OUTCOMES_H_
