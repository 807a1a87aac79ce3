// ZIP archives as PKWARE's description of the format has them. The central directory is the
// truth: listing reads the end records and the central directory only, and reading a member takes
// its lengths and checksum from there, and from its local header only the lengths of the name and
// extra field that come before its data.
#ifndef TVC_ARCHIVE_ZIP_ARCHIVE_H_
#define TVC_ARCHIVE_ZIP_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/outcomes.h"

namespace tvc {

// One record of the central directory. Every number is as stored (the ZIP64 value where the
// record's own is saturated); ReadMember bounds them before it trusts them.
struct ZipEntry {
  // The stored path in UTF-8, always valid: the name itself when flag bit 11 says it is UTF-8 (and
  // it is), else an Info-ZIP Unicode Path extra field whose checksum matches the name, else the
  // name read as code page 437. Folders are separated by '/' or '\'.
  std::string name;
  bool is_directory = false;  // the path ends in a separator
  std::uint16_t flags = 0;    // bit 0: encrypted; bit 11: the name is UTF-8
  std::uint16_t method = 0;   // 0 stored, 8 deflated; no other is read
  std::uint32_t crc32 = 0;    // of the uncompressed bytes
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // the member's length
  std::uint64_t local_header_offset = 0;
  std::uint32_t disk = 0;  // the disk of a split archive on which the member starts
};

// Memory for reading members one at a time: zlib's state and window, and buffers for compressed
// bytes and for bytes inflated beyond those that the caller keeps. All of it is allocated when the
// scratch is made, so a thread that reads with a scratch handed to it allocates nothing. One
// scratch serves one read at a time.
class MemberScratch {
 public:
  MemberScratch();
  ~MemberScratch();
  MemberScratch(const MemberScratch&) = delete;
  MemberScratch& operator=(const MemberScratch&) = delete;

  struct Parts;  // defined where zlib is used, so that callers need not see zlib's header

 private:
  friend class ZipArchive;
  std::unique_ptr<Parts> parts_;
};

class ZipArchive {
 public:
  // A member of at most this many bytes is always inflated whole and its checksum tested, however
  // few of its bytes the caller keeps.
  static constexpr std::uint64_t kWholeMemberLimit = std::uint64_t{1} << 20;
  // The most entries whose local header offsets the archive keeps to find members that overlap
  // (8 bytes each). In an archive of more, a member's data is only checked to end before the
  // central directory.
  static constexpr std::uint64_t kMaxIndexedEntries = std::uint64_t{1} << 20;

  // Opens the archive that `source` holds: finds the end of its central directory within the last
  // 22 + 65,535 bytes, the ZIP64 end record where a field of that is saturated, and walks the
  // whole central directory once to check it. On failure returns nullptr and sets *failure to
  //   kNotZipArchive       no end record;
  //   kDamagedZipArchive   the central directory lies outside the file, spans disks, is cut, holds
  //                        a malformed record, or holds another count of records than stated;
  //   the source's reason  a read failed.
  // `source` must outlive the archive.
  static std::unique_ptr<ZipArchive> Open(ByteSource& source, std::string* failure);

  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  std::uint64_t entry_count() const { return entry_count_; }

  // A walk over the entries in central-directory order. It reads the central directory again, in
  // pieces, so an archive of any size is listed in bounded memory; the archive must outlive it.
  class EntryCursor {
   public:
    enum class Step {
      kEntry,    // *entry holds the next entry
      kFailure,  // *failure: the source's reason for a failed read, or kDamagedZipArchive when
                 // the central directory no longer holds what Open found; the walk ends
      kEnd,      // no more entries
    };
    explicit EntryCursor(const ZipArchive& archive);
    ~EntryCursor();
    EntryCursor(EntryCursor&&) noexcept;
    Step Next(ZipEntry* entry, std::string* failure);

   private:
    struct Window;
    const ZipArchive* archive_;
    std::unique_ptr<Window> window_;
    std::uint64_t next_offset_;
    std::uint64_t entries_left_;
  };
  EntryCursor Entries() const { return EntryCursor(*this); }

  // Reads the start of `entry`'s bytes into `bytes`, as many as fit, and tells its length (the
  // stored uncompressed size).
  //   opened false         another method than 0 (stored) and 8 (deflated), encrypted (flag bit
  //                        0), or on another disk of a split archive: nothing is read.
  //   read_error empty     bytes_read = min(bytes.size(), length): the bytes are sound.
  //   kDamagedArchiveMember (damaged, bytes_read 0)  the member's data lies outside the archive's
  //                        data or overlaps another member's, its local header is missing, or its
  //                        data do not hold what the central directory says: a member of at most
  //                        kWholeMemberLimit bytes, or one whose bytes all fit, must inflate
  //                        cleanly to exactly its length with a matching CRC-32; a larger one must
  //                        inflate cleanly as far as `bytes` reaches, and no further is inflated.
  //   the source's reason (bytes_read 0)  a read of the archive failed.
  // Safe from several threads at once if the source is, each with a scratch of its own.
  EntryRead ReadMember(const ZipEntry& entry, std::span<std::uint8_t> bytes,
                       MemberScratch& scratch) const;

 private:
  ZipArchive(ByteSource& source, std::uint32_t disk, std::uint64_t directory_offset,
             std::uint64_t directory_size, std::uint64_t entry_count,
             std::vector<std::uint64_t> local_header_offsets);

  // The local header's offset of `entry` and where its data start and end, all checked to lie in
  // the archive's data before the central directory and to overlap no other member. False when
  // they do not; *failure holds a read failure's reason, or stays empty for damage.
  bool LocateData(const ZipEntry& entry, std::uint64_t* data_start, std::string* failure) const;

  ByteSource& source_;
  const std::uint32_t disk_;  // the number of the disk that this file is
  const std::uint64_t directory_offset_;
  const std::uint64_t directory_size_;
  const std::uint64_t entry_count_;
  // Every entry's local header offset, in ascending order: where one member's data must end.
  // Empty when there are more than kMaxIndexedEntries.
  const std::vector<std::uint64_t> local_header_offsets_;
};

}  // namespace tvc

#endif  // TVC_ARCHIVE_ZIP_ARCHIVE_H_
