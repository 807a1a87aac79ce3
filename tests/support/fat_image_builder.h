// Builds FAT12 and FAT16 disk images in memory, entry by entry and cluster by cluster, so that a
// test can break any chain or field: for the tests of the disk image reader and the seeds of its
// fuzz target.
#ifndef TVC_TESTS_SUPPORT_FAT_IMAGE_BUILDER_H_
#define TVC_TESTS_SUPPORT_FAT_IMAGE_BUILDER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvc::testing {

// The parameter block of a boot sector.
struct FatGeometry {
  std::uint16_t sector_size = 512;
  std::uint8_t sectors_per_cluster = 2;
  std::uint16_t reserved_sectors = 1;
  std::uint8_t fat_count = 2;
  std::uint16_t root_entries = 112;
  std::uint32_t sectors = 1440;
  std::uint8_t media = 0xF9;
  std::uint16_t fat_sectors = 3;

  // A 720 KiB double-sided floppy: FAT12, 713 clusters of 1 KiB.
  static FatGeometry Floppy720K() { return FatGeometry(); }
  // A small hard disk partition: FAT16, 8,143 clusters of 512 bytes.
  static FatGeometry Fat16Disk() {
    FatGeometry geometry;
    geometry.sectors_per_cluster = 1;
    geometry.root_entries = 512;
    geometry.sectors = 8240;
    geometry.media = 0xF8;
    geometry.fat_sectors = 32;
    return geometry;
  }

  std::uint32_t cluster_size() const { return std::uint32_t{sector_size} * sectors_per_cluster; }
  std::uint32_t root_offset() const {
    return (reserved_sectors + std::uint32_t{fat_count} * fat_sectors) * sector_size;
  }
  std::uint32_t data_offset() const {
    return root_offset() + (root_entries * 32 + sector_size - 1) / sector_size * sector_size;
  }
  std::uint32_t cluster_count() const {
    return (sectors - data_offset() / sector_size) / sectors_per_cluster;
  }
  bool fat12() const { return cluster_count() < 4085; }
};

class FatImageBuilder {
 public:
  static constexpr std::uint8_t kArchive = 0x20;
  static constexpr std::uint8_t kDirectory = 0x10;

  // A directory: the root (cluster 0) or a subdirectory, and how many of its entries are used.
  struct Directory {
    std::uint16_t cluster = 0;
    std::size_t used = 0;
  };

  explicit FatImageBuilder(const FatGeometry& geometry = FatGeometry::Floppy720K())
      : geometry_(geometry), image_(std::size_t{geometry.sectors} * geometry.sector_size, 0) {
    std::uint8_t* boot = image_.data();
    boot[0] = 0xEB;
    boot[1] = 0x3C;
    boot[2] = 0x90;
    std::memcpy(boot + 3, "TVCTEST ", 8);
    Set16(11, geometry.sector_size);
    boot[13] = geometry.sectors_per_cluster;
    Set16(14, geometry.reserved_sectors);
    boot[16] = geometry.fat_count;
    Set16(17, geometry.root_entries);
    if (geometry.sectors <= 0xFFFF) {
      Set16(19, static_cast<std::uint16_t>(geometry.sectors));
    } else {
      Set32(32, geometry.sectors);
    }
    boot[21] = geometry.media;
    Set16(22, geometry.fat_sectors);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    SetCluster(0, 0xF00u | geometry.media);
    SetCluster(1, 0xFFFF);
  }

  Directory& root() { return root_; }
  const FatGeometry& geometry() const { return geometry_; }

  // Adds a file of `content` to `directory`, in free clusters that follow each other; `name` is
  // NAME.EXT. Returns the offset of its directory entry in the image.
  std::size_t AddFile(Directory& directory, std::string_view name,
                      std::span<const std::uint8_t> content, std::uint8_t attributes = kArchive) {
    const std::size_t clusters = (content.size() + cluster_size() - 1) / cluster_size();
    std::vector<std::uint16_t> chain;
    for (std::size_t i = 0; i < clusters; ++i) chain.push_back(next_free_++);
    return AddFileInChain(directory, name, content, chain, attributes);
  }

  // The same in the clusters of `chain`, in that order, linked and ended.
  std::size_t AddFileInChain(Directory& directory, std::string_view name,
                             std::span<const std::uint8_t> content,
                             const std::vector<std::uint16_t>& chain,
                             std::uint8_t attributes = kArchive) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (chain[i] < 2 || chain[i] - 2u >= geometry_.cluster_count()) {
        throw std::runtime_error("no such cluster on the disk");
      }
      const std::size_t at =
          content.size() < i * cluster_size() ? content.size() : i * cluster_size();
      const std::size_t length = std::min<std::size_t>(cluster_size(), content.size() - at);
      std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(at), length,
                  image_.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(chain[i])));
      SetCluster(chain[i], i + 1 < chain.size() ? chain[i + 1] : EndOfChain());
    }
    return AddEntry(directory, name, attributes, chain.empty() ? 0 : chain[0],
                    static_cast<std::uint32_t>(content.size()));
  }

  // Adds a subdirectory of `clusters` clusters with its `.` and `..` entries.
  Directory AddDirectory(Directory& parent, std::string_view name, std::size_t clusters = 1,
                         std::uint8_t attributes = kDirectory) {
    Directory directory{next_free_, 0};
    for (std::size_t i = 0; i < clusters; ++i) {
      const std::uint16_t cluster = next_free_++;
      SetCluster(cluster, i + 1 < clusters ? cluster + 1 : EndOfChain());
    }
    AddEntry(parent, name, attributes, directory.cluster, 0);
    AddRawEntry(directory, Entry(".", kDirectory, directory.cluster, 0));
    AddRawEntry(directory, Entry("..", kDirectory, parent.cluster, 0));
    return directory;
  }

  // Adds a directory entry made by hand (a deleted one, a volume label, a long-name entry).
  std::size_t AddRawEntry(Directory& directory, const std::vector<std::uint8_t>& entry) {
    const std::size_t at = SlotOffset(directory, directory.used++);
    std::copy(entry.begin(), entry.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
    return at;
  }

  std::size_t AddEntry(Directory& directory, std::string_view name, std::uint8_t attributes,
                       std::uint16_t first_cluster, std::uint32_t size) {
    return AddRawEntry(directory, Entry(name, attributes, first_cluster, size));
  }

  // A directory entry: `name` is NAME.EXT (or "." or ".."), or 11 bytes as stored when it has no
  // dot and is 11 long.
  static std::vector<std::uint8_t> Entry(std::string_view name, std::uint8_t attributes,
                                         std::uint16_t first_cluster, std::uint32_t size) {
    std::vector<std::uint8_t> entry(32, 0);
    std::fill_n(entry.begin(), 11, ' ');
    const std::size_t dot = name == "." || name == ".." ? std::string_view::npos : name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 11), entry.begin());
    std::copy_n(extension.begin(), std::min<std::size_t>(extension.size(), 3), entry.begin() + 8);
    entry[11] = attributes;
    entry[26] = static_cast<std::uint8_t>(first_cluster);
    entry[27] = static_cast<std::uint8_t>(first_cluster >> 8);
    for (int i = 0; i < 4; ++i) entry[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return entry;
  }

  // Sets the table entry of `cluster` in every copy of the table.
  void SetCluster(std::uint32_t cluster, std::uint32_t value) {
    for (std::uint32_t copy = 0; copy < geometry_.fat_count; ++copy) {
      const std::size_t table = (geometry_.reserved_sectors + copy * geometry_.fat_sectors) *
                                std::size_t{geometry_.sector_size};
      if (geometry_.fat12()) {
        const std::size_t at = table + cluster + cluster / 2;
        std::uint16_t pair = static_cast<std::uint16_t>(image_[at] | image_[at + 1] << 8);
        pair = cluster % 2 == 0
                   ? static_cast<std::uint16_t>((pair & 0xF000) | (value & 0xFFF))
                   : static_cast<std::uint16_t>((pair & 0x000F) | (value & 0xFFF) << 4);
        image_[at] = static_cast<std::uint8_t>(pair);
        image_[at + 1] = static_cast<std::uint8_t>(pair >> 8);
      } else {
        const std::size_t at = table + std::size_t{cluster} * 2;
        image_[at] = static_cast<std::uint8_t>(value);
        image_[at + 1] = static_cast<std::uint8_t>(value >> 8);
      }
    }
  }

  std::uint32_t EndOfChain() const { return geometry_.fat12() ? 0xFFF : 0xFFFF; }
  std::uint32_t BadCluster() const { return geometry_.fat12() ? 0xFF7 : 0xFFF7; }
  std::uint16_t next_free() const { return next_free_; }
  std::uint32_t cluster_size() const { return geometry_.cluster_size(); }
  std::size_t ClusterOffset(std::uint32_t cluster) const {
    return geometry_.data_offset() + std::size_t{cluster - 2} * cluster_size();
  }

  void Set16(std::size_t at, std::uint16_t value) {
    image_[at] = static_cast<std::uint8_t>(value);
    image_[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void Set32(std::size_t at, std::uint32_t value) {
    Set16(at, static_cast<std::uint16_t>(value));
    Set16(at + 2, static_cast<std::uint16_t>(value >> 16));
  }

  std::vector<std::uint8_t>& image() { return image_; }

 private:
  // Where entry `slot` of `directory` lies.
  std::size_t SlotOffset(const Directory& directory, std::size_t slot) const {
    if (directory.cluster == 0) {
      if (slot >= geometry_.root_entries) throw std::runtime_error("root directory full");
      return geometry_.root_offset() + slot * 32;
    }
    // A subdirectory's clusters follow each other, as AddDirectory allocates them.
    const std::size_t at = ClusterOffset(directory.cluster) + slot * 32;
    if (at + 32 > image_.size()) throw std::runtime_error("directory beyond the image");
    return at;
  }

  FatGeometry geometry_;
  std::vector<std::uint8_t> image_;
  Directory root_;
  std::uint16_t next_free_ = 2;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_FAT_IMAGE_BUILDER_H_
