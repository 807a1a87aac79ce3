/*
 * Reads FAT12 and FAT16 disk images through a ByteSource. Open decodes the boot sector's parameter
 * block, works out where the table, root area and clusters lie, and keeps in memory only as much
 * of the first allocation table as covers the clusters and lies inside the image. ListRoot reads
 * the fixed root area in pieces. ListDirectory and ReadFile follow cluster chains through
 * NextCluster, and a per-call ClusterSet stops a chain that loops. Both listings turn raw 32-byte
 * entries into FatEntry values through TakeEntries. An image that ends too early is reported as
 * kDamagedDiskImage, while a failed source read passes its own reason on.
 */
#include "archive/fat_image.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <utility>

#include "archive/cp437.h"
#include "archive/little_endian.h"

namespace tvc {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kParameterBlockEnd = 36;  // through the 32-bit count of sectors
constexpr std::uint32_t kFat12Limit = 4085;     // clusters; from here on FAT16
constexpr std::uint32_t kFat16Limit = 65525;    // clusters; from here on FAT32
constexpr std::uint32_t kMaxClusterSize = 65536;
// A table value that is neither a data cluster nor an end mark: where the table lies beyond the
// image's end.
constexpr std::uint32_t kUnreadable = 1;
constexpr std::uint8_t kUnusedMark = 0x00;  // this entry and all after it are unused
constexpr std::uint8_t kDeletedMark = 0xE5;
constexpr std::uint8_t kStandsForE5 = 0x05;  // a first byte 0xE5 of a name, stored so
// Root directories are read in pieces of this size.
constexpr std::size_t kRootPieceSize = std::size_t{16} << 10;

// A set of clusters met on one chain, to find a chain that loops.
using ClusterSet = std::bitset<65536>;

// Subtracting one clears the lowest set bit, so only a single-bit value gives zero: 512 & 511 is
// 0, but 768 & 767 is 512.
bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Accepts 0xF0 and every value from 0xF8 through 0xFF.
bool IsMediaByte(std::uint8_t media) { return media == 0xF0 || media >= 0xF8; }

std::string_view WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// NAME.EXT of a directory entry, in UTF-8.
std::string EntryName(const std::uint8_t* entry) {
  std::string base(reinterpret_cast<const char*>(entry), 8);
  // Only the first byte is restored, so 0xE5 is converted to UTF-8 as its code page 437 character
  // together with the rest of the name.
  if (entry[0] == kStandsForE5) base[0] = static_cast<char>(kDeletedMark);
  // For example, "README  " with "TXT" becomes README.TXT, and "MAKEFILE" with "   " stays
  // MAKEFILE without a dot.
  std::string name(WithoutTrailingSpaces(base));
  const std::string_view extension =
      WithoutTrailingSpaces(std::string_view(reinterpret_cast<const char*>(entry) + 8, 3));
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return Cp437ToUtf8(name);
}

bool IsDotEntry(const std::uint8_t* entry) {
  // Both are padded to 11 characters, and memcmp compares 11 bytes, so the terminating zero is
  // never compared.
  static constexpr char kDot[] = ".          ";
  static constexpr char kDotDot[] = "..         ";
  return std::memcmp(entry, kDot, 11) == 0 || std::memcmp(entry, kDotDot, 11) == 0;
}

// How many of `wanted` bytes at `offset` the image holds: none where the offset lies beyond its
// end.
std::uint64_t BytesPresent(const ByteSource& source, std::uint64_t offset, std::uint64_t wanted) {
  const std::uint64_t image_size = source.size();
  // For example, a 1000-byte image with offset 900 and 512 bytes wanted gives 100.
  return offset < image_size ? std::min(wanted, image_size - offset) : 0;
}

// Reads into the start of `bytes` what the image holds of them at `offset`: a read that comes back
// shorter than `bytes`, without an error, met the image's end.
SourceRead ReadPresent(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  const auto present = static_cast<std::size_t>(BytesPresent(source, offset, bytes.size()));
  if (present == 0) return SourceRead();
  return source.ReadAt(offset, bytes.first(present));
}

}  // namespace

FatImage::FatImage(ByteSource& source, const Layout& layout, std::vector<std::uint8_t> fat)
    : source_(source),
      type_(layout.type),
      cluster_count_(layout.cluster_count),
      cluster_size_(layout.cluster_size),
      root_offset_(layout.root_offset),
      root_entries_(layout.root_entries),
      data_offset_(layout.data_offset),
      fat_(std::move(fat)) {}

std::unique_ptr<FatImage> FatImage::Open(ByteSource& source, std::string* failure) {
  auto not_disk_image = [failure]() -> std::unique_ptr<FatImage> {
    *failure = std::string(kNotDiskImage);
    return nullptr;
  };
  std::uint8_t boot[kParameterBlockEnd];
  const SourceRead read = source.ReadAt(0, boot);
  if (!read.ok()) {
    *failure = read.error;
    return nullptr;
  }
  // A source shorter than 36 bytes cannot hold the parameter block.
  if (read.bytes_read < sizeof boot) return not_disk_image();

  const std::uint32_t sector_size = Load16(boot + 11);
  const std::uint32_t sectors_per_cluster = boot[13];
  const std::uint64_t reserved_sectors = Load16(boot + 14);
  const std::uint64_t fat_count = boot[16];
  const std::uint32_t root_entries = Load16(boot + 17);
  // A 16-bit count of 0 means the count is held in the 32-bit field at offset 32.
  const std::uint64_t sectors = Load16(boot + 19) != 0 ? Load16(boot + 19) : Load32(boot + 32);
  const std::uint8_t media = boot[21];
  const std::uint64_t fat_sectors = Load16(boot + 22);  // 0 on FAT32
  if (sector_size < 512 || sector_size > 4096 || !IsPowerOfTwo(sector_size) ||
      !IsPowerOfTwo(sectors_per_cluster) || sector_size * sectors_per_cluster > kMaxClusterSize ||
      reserved_sectors == 0 || fat_count == 0 || root_entries == 0 || sectors == 0 ||
      !IsMediaByte(media) || fat_sectors == 0) {
    return not_disk_image();
  }

  Layout layout;
  // Rounds up to whole sectors: 224 entries of 32 bytes in 512-byte sectors take 7168 / 512 = 14
  // sectors.
  const std::uint64_t root_sectors = (root_entries * kEntrySize + sector_size - 1) / sector_size;
  // For example, with 1 reserved sector, 2 tables of 9 sectors and 14 root sectors, data starts at
  // sector 33, and 2880 sectors with one sector per cluster give (2880 - 33) / 1 = 2847 clusters,
  // which is FAT12.
  const std::uint64_t data_sector = reserved_sectors + fat_count * fat_sectors + root_sectors;
  if (data_sector >= sectors) return not_disk_image();
  const std::uint64_t clusters = (sectors - data_sector) / sectors_per_cluster;
  // A count at or above kFat16Limit would mean FAT32, which this reader rejects.
  if (clusters == 0 || clusters >= kFat16Limit) return not_disk_image();
  layout.cluster_count = static_cast<std::uint32_t>(clusters);
  layout.type = clusters < kFat12Limit ? FatType::kFat12 : FatType::kFat16;
  layout.cluster_size = sector_size * sectors_per_cluster;
  layout.fat_offset = reserved_sectors * sector_size;
  layout.root_offset = (reserved_sectors + fat_count * fat_sectors) * sector_size;
  layout.root_entries = root_entries;
  layout.data_offset = data_sector * sector_size;

  // The table must have an entry for every cluster; only those entries are read.
  const std::uint64_t entries = clusters + 2;
  // Clusters are numbered from 2, so the table holds clusters + 2 entries. FAT12 entries take 1.5
  // bytes each, rounded up: 2849 entries need (8547 + 1) / 2 = 4274 bytes.
  const std::uint64_t table_size =
      layout.type == FatType::kFat12 ? (entries * 3 + 1) / 2 : entries * 2;
  if (table_size > fat_sectors * sector_size) return not_disk_image();
  // A table cut short by the image's end is still accepted. NextCluster returns kUnreadable past
  // what was read.
  const std::uint64_t present = BytesPresent(source, layout.fat_offset, table_size);
  std::vector<std::uint8_t> fat(static_cast<std::size_t>(present));
  if (present > 0) {
    const SourceRead table = source.ReadAt(layout.fat_offset, fat);
    if (!table.ok()) {
      *failure = table.error;
      return nullptr;
    }
    // Keeps only the bytes that really arrived, so the bound checks in NextCluster stay correct.
    fat.resize(table.bytes_read);
  }
  return std::unique_ptr<FatImage>(new FatImage(source, layout, std::move(fat)));
}

std::uint32_t FatImage::NextCluster(std::uint32_t cluster) const {
  if (type_ == FatType::kFat12) {
    // Two FAT12 entries share 3 bytes. Cluster 2 reads bytes 3 and 4 and keeps the low 12 bits,
    // while cluster 3 reads bytes 4 and 5 and keeps the high 12 bits.
    const std::size_t at = cluster + cluster / 2;
    // Both bytes of the pair must be present.
    if (at + 1 >= fat_.size()) return kUnreadable;
    const std::uint16_t pair = Load16(fat_.data() + at);
    return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
  }
  const std::size_t at = std::size_t{cluster} * 2;
  if (at + 1 >= fat_.size()) return kUnreadable;
  return Load16(fat_.data() + at);
}

bool FatImage::IsDataCluster(std::uint32_t cluster) const {
  // The comparison is unsigned, so valid clusters run from 2 to cluster_count_ + 1. The largest
  // count allowed keeps bad marks (0xFF7, 0xFFF7), free entries (0) and kUnreadable out of this
  // range, and keeps every accepted value below the ClusterSet size.
  return cluster >= 2 && cluster - 2 < cluster_count_;
}

bool FatImage::IsEndOfChain(std::uint32_t cluster) const {
  return cluster >= (type_ == FatType::kFat12 ? 0xFF8u : 0xFFF8u);
}

std::uint64_t FatImage::ClusterOffset(std::uint32_t cluster) const {
  // Cluster 2 is the first cluster of the data area.
  return data_offset_ + std::uint64_t{cluster - 2} * cluster_size_;
}

bool FatImage::TakeEntries(std::span<const std::uint8_t> bytes, std::vector<FatEntry>* entries) {
  // A tail shorter than one entry is ignored.
  for (std::size_t at = 0; bytes.size() - at >= kEntrySize; at += kEntrySize) {
    const std::uint8_t* entry = bytes.data() + at;
    // Returning false tells the caller to stop reading further pieces or clusters.
    if (entry[0] == kUnusedMark) return false;
    const std::uint8_t attributes = entry[11];
    if (entry[0] == kDeletedMark || (attributes & FatEntry::kVolumeLabel) != 0 ||
        IsDotEntry(entry)) {
      continue;
    }
    FatEntry taken;
    taken.name = EntryName(entry);
    if (taken.name.empty()) continue;  // all spaces: a name that nothing can name
    taken.attributes = attributes;
    taken.first_cluster = Load16(entry + 26);
    // Directories report 0 whatever their entry stores.
    taken.size = taken.is_directory() ? 0 : Load32(entry + 28);
    entries->push_back(std::move(taken));
  }
  return true;
}

std::string FatImage::ListRoot(std::vector<FatEntry>* entries) const {
  entries->clear();
  // The root is a fixed area right after the tables, not a cluster chain.
  const std::uint64_t root_size = std::uint64_t{root_entries_} * kEntrySize;
  std::vector<std::uint8_t> piece(
      static_cast<std::size_t>(std::min<std::uint64_t>(root_size, kRootPieceSize)));
  for (std::uint64_t done = 0; done < root_size;) {
    const std::uint64_t offset = root_offset_ + done;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), root_size - done));
    const SourceRead read = ReadPresent(source_, offset, std::span(piece).first(wanted));
    if (!read.ok()) return read.error;
    // This is checked before the short read, so a root whose unused mark lies within the present
    // bytes is complete even if the image ends soon after.
    if (!TakeEntries(std::span(piece).first(read.bytes_read), entries)) return "";
    if (read.bytes_read < wanted) return std::string(kDamagedDiskImage);  // the image ends
    done += wanted;
  }
  return "";
}

std::string FatImage::ListDirectory(const FatEntry& directory,
                                    std::vector<FatEntry>* entries) const {
  entries->clear();
  std::vector<std::uint8_t> cluster_bytes(cluster_size_);
  // IsDataCluster is tested first, so met is never indexed past its 65536 bits.
  ClusterSet met;
  std::size_t slots = 0;
  for (std::uint32_t cluster = directory.first_cluster;; cluster = NextCluster(cluster)) {
    if (!IsDataCluster(cluster) || met[cluster]) return std::string(kDamagedDiskImage);
    met.set(cluster);
    // Counts entry slots, not entries: with 512-byte clusters each cluster adds 16, so the limit
    // is reached after 4096 clusters.
    slots += cluster_size_ / kEntrySize;
    if (slots > kMaxDirectoryEntries) return std::string(kDamagedDiskImage);
    const std::uint64_t offset = ClusterOffset(cluster);
    const SourceRead read = ReadPresent(source_, offset, cluster_bytes);
    if (!read.ok()) return read.error;
    if (!TakeEntries(std::span(cluster_bytes).first(read.bytes_read), entries)) return "";
    if (read.bytes_read < cluster_size_) return std::string(kDamagedDiskImage);  // the image ends
    // Any value other than an end mark continues the loop, where free, bad or kUnreadable values
    // fail the IsDataCluster test.
    if (IsEndOfChain(NextCluster(cluster))) return "";
  }
}

EntryRead FatImage::ReadFile(const FatEntry& file, std::span<std::uint8_t> bytes) const {
  EntryRead read;
  read.opened = true;
  read.length = file.size;
  // With a size of 0 the loop never runs, and first_cluster is not checked at all.
  const std::uint64_t wanted = std::min<std::uint64_t>(bytes.size(), file.size);
  auto damaged = [&read]() {
    read.read_error = std::string(kDamagedDiskImage);
    read.damaged = true;
    return read;
  };
  ClusterSet met;
  std::uint32_t cluster = file.first_cluster;
  while (read.bytes_read < wanted) {
    if (!IsDataCluster(cluster) || met[cluster]) return damaged();
    // A run of clusters that follow each other on the disk is read in one piece.
    const std::uint32_t run_start = cluster;
    std::uint64_t run_size = cluster_size_;
    met.set(cluster);
    std::uint32_t next = NextCluster(cluster);
    // Adjacent clusters are merged into one read. For example, with 512-byte clusters, a chain
    // 5→6→7→10 and 2000 bytes wanted, 5 to 7 are read as 1536 bytes, then cluster 10 gives
    // min(512, 464) = 464 bytes.
    while (run_size < wanted - read.bytes_read && next == cluster + 1 && IsDataCluster(next) &&
           !met[next]) {
      cluster = next;
      met.set(cluster);
      run_size += cluster_size_;
      next = NextCluster(cluster);
    }
    const std::uint64_t offset = ClusterOffset(run_start);
    const std::uint64_t take = std::min(run_size, wanted - read.bytes_read);
    const SourceRead piece = ReadPresent(
        source_, offset, bytes.subspan(read.bytes_read, static_cast<std::size_t>(take)));
    // The count is added before the error check, so bytes read before a failure are still
    // reported.
    read.bytes_read += piece.bytes_read;
    if (!piece.ok()) {
      read.read_error = piece.error;
      return read;
    }
    if (piece.bytes_read < take) return damaged();  // the chain leaves the image
    // The next value may be an end mark. If bytes are still wanted, the check at the top of the
    // loop reports the chain as damaged.
    cluster = next;
  }
  return read;
}

}  // namespace tvc
