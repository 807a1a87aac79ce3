// Floppy disk images with a FAT12 or FAT16 file system, as DOS lays them out: a boot sector whose
// DOS parameter block (at offset 11) tells where the file allocation table, the root directory and
// the clusters lie.
#ifndef TVC_ARCHIVE_FAT_IMAGE_H_
#define TVC_ARCHIVE_FAT_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/outcomes.h"

namespace tvc {

// One entry of a directory, as a listing gives it.
struct FatEntry {
  static constexpr std::uint8_t kReadOnly = 0x01;
  static constexpr std::uint8_t kHidden = 0x02;
  static constexpr std::uint8_t kSystem = 0x04;
  static constexpr std::uint8_t kVolumeLabel = 0x08;  // long-name entries carry it too
  static constexpr std::uint8_t kDirectory = 0x10;
  static constexpr std::uint8_t kArchive = 0x20;

  // The 8.3 name written NAME.EXT (no dot without an extension), trailing spaces dropped and a
  // first byte 0x05 read as 0xE5, in UTF-8 from code page 437. Never empty.
  std::string name;
  std::uint8_t attributes = 0;
  std::uint16_t first_cluster = 0;
  std::uint32_t size = 0;  // a file's length; 0 for a directory

  bool is_directory() const { return (attributes & kDirectory) != 0; }
  // A regular file that a listing shows: not a directory, not hidden, not a system file.
  bool is_visible_file() const { return (attributes & (kDirectory | kHidden | kSystem)) == 0; }
};

enum class FatType { kFat12, kFat16 };

class FatImage {
 public:
  // The most entries a directory may hold: a FAT directory has at most 65,536.
  static constexpr std::size_t kMaxDirectoryEntries = 65536;

  // Opens the disk image that `source` holds: checks the parameter block and reads the part of the
  // first file allocation table that covers the clusters. On failure returns nullptr and sets
  // *failure to kNotDiskImage (no valid parameter block: sizes that are zero, not a power of two
  // or out of range, a media byte that is none, areas that do not fit the stated sectors, a
  // cluster count of FAT32, a table too small for the clusters) or to the source's reason.
  // `source` must outlive the image.
  static std::unique_ptr<FatImage> Open(ByteSource& source, std::string* failure);

  FatType type() const { return type_; }
  std::uint32_t cluster_count() const { return cluster_count_; }
  std::uint32_t cluster_size() const { return cluster_size_; }

  // The entries of the root directory, or of the subdirectory `directory` (an entry that
  // is_directory()), in the order they are stored, up to the first unused entry: files and
  // subdirectories, hidden ones included, but no deleted entries, no `.` and `..`, no volume
  // labels and no long-name entries. Returns an empty string, or kDamagedDiskImage when the
  // directory's clusters break off (a chain that leaves the clusters or the image, meets a bad or
  // free cluster, loops, or holds more than kMaxDirectoryEntries), or the source's reason.
  std::string ListRoot(std::vector<FatEntry>* entries) const;
  std::string ListDirectory(const FatEntry& directory, std::vector<FatEntry>* entries) const;

  // Reads the start of `file` into `bytes`, as many as fit, following its cluster chain no
  // further than its size: opened is always true and length is the size in its entry. When the
  // chain ends, loops, leaves the image or meets a bad cluster before the bytes wanted are read,
  // the bytes before that point are given and read_error is kDamagedDiskImage (damaged); when a
  // read of the source fails, read_error is its reason. Safe from several threads at once if the
  // source is.
  EntryRead ReadFile(const FatEntry& file, std::span<std::uint8_t> bytes) const;

 private:
  struct Layout {
    FatType type = FatType::kFat12;
    std::uint32_t cluster_count = 0;
    std::uint32_t cluster_size = 0;  // bytes
    std::uint64_t fat_offset = 0;    // the first table
    std::uint64_t root_offset = 0;
    std::uint32_t root_entries = 0;
    std::uint64_t data_offset = 0;  // cluster 2
  };
  FatImage(ByteSource& source, const Layout& layout, std::vector<std::uint8_t> fat);

  // The table's entry for `cluster`: the next cluster, an end mark, a bad mark, or kUnreadable
  // where the image ends before the table does.
  std::uint32_t NextCluster(std::uint32_t cluster) const;
  bool IsDataCluster(std::uint32_t cluster) const;
  bool IsEndOfChain(std::uint32_t cluster) const;
  std::uint64_t ClusterOffset(std::uint32_t cluster) const;

  // Reads directory entries from `bytes` into *entries until the first unused one; false when
  // that one has come.
  static bool TakeEntries(std::span<const std::uint8_t> bytes, std::vector<FatEntry>* entries);

  ByteSource& source_;
  const FatType type_;
  const std::uint32_t cluster_count_;
  const std::uint32_t cluster_size_;
  const std::uint64_t root_offset_;
  const std::uint32_t root_entries_;
  const std::uint64_t data_offset_;
  const std::vector<std::uint8_t> fat_;  // the first table, as far as the clusters and image go
};

}  // namespace tvc

#endif  // TVC_ARCHIVE_FAT_IMAGE_H_
