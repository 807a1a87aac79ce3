// Writes the benchmark's corpora, the same files for the same seed on every machine (the generator
// and the size mapping are our own, not the standard library's distributions, whose results differ
// between implementations):
//
//   make_corpus DIRECTORY COUNT [SEED]          COUNT clean CAS images with random program data
//   make_corpus --disks DIRECTORY COUNT [SEED]  COUNT 720 KiB FAT12 floppy images, each holding 3
//                                               to 6 clean CAS images of 2 to 20 KiB of random
//                                               data; prints the number of CAS images written
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/image_builder.h"

namespace {

// splitmix64: small, fast, and fully defined by its seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from `low` to `high`, both included.
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(Next() % (high - low + 1));
  }

 private:
  std::uint64_t state_;
};

// A clean image (tests/support/image_builder.h) of random program data, which no compressor
// shrinks: the block fields and the stored size agree with the data.
std::vector<std::uint8_t> MakeImage(Random& random, std::uint32_t minimum_data,
                                    std::uint32_t maximum_data) {
  const std::size_t data_length = random.Between(minimum_data, maximum_data);
  std::vector<std::uint8_t> data(data_length);
  for (std::size_t i = 0; i < data_length; i += 8) {
    std::uint64_t word = random.Next();
    for (std::size_t j = i; j < data_length && j < i + 8; ++j, word >>= 8) {
      data[j] = static_cast<std::uint8_t>(word);
    }
  }
  return tvc::testing::TapeHeader::Consistent(std::move(data)).Cas();
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (file) return true;
  std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
  return false;
}

// A 720 KiB double-density floppy as DOS formats it: 512-byte sectors, two to a cluster, the boot
// sector, two FATs of 3 sectors, a root folder of 112 entries (7 sectors), then the clusters.
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kSectorsPerCluster = 2;
constexpr std::size_t kClusterSize = kSectorSize * kSectorsPerCluster;
constexpr std::size_t kTotalSectors = 1440;
constexpr std::size_t kSectorsPerFat = 3;
constexpr std::size_t kFatCount = 2;
constexpr std::size_t kRootEntries = 112;
constexpr std::size_t kRootSectors = kRootEntries * 32 / kSectorSize;
constexpr std::size_t kDataStart = (1 + kFatCount * kSectorsPerFat + kRootSectors) * kSectorSize;
constexpr std::uint8_t kMediaDescriptor = 0xF9;
constexpr std::uint16_t kEndOfChain = 0xFFF;
// 1 June 1987, 12:00:00 in the FAT's packed date and time: the same entries on every run.
constexpr std::uint16_t kFatDate = ((1987 - 1980) << 9) | (6 << 5) | 1;
constexpr std::uint16_t kFatTime = 12 << 11;

void PutLowFirst16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLowFirst32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  PutLowFirst16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  PutLowFirst16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The boot sector's DOS parameter block, with the extended one of DOS 4 and later.
void WriteBootSector(std::vector<std::uint8_t>& disk, std::uint32_t volume_id) {
  const std::array<std::uint8_t, 3> jump = {0xEB, 0x3C, 0x90};
  std::copy(jump.begin(), jump.end(), disk.begin());
  PutText(disk, 3, "MSDOS5.0");
  PutLowFirst16(disk, 11, kSectorSize);
  disk[13] = kSectorsPerCluster;
  PutLowFirst16(disk, 14, 1);  // reserved sectors: the boot sector
  disk[16] = kFatCount;
  PutLowFirst16(disk, 17, kRootEntries);
  PutLowFirst16(disk, 19, kTotalSectors);
  disk[21] = kMediaDescriptor;
  PutLowFirst16(disk, 22, kSectorsPerFat);
  PutLowFirst16(disk, 24, 9);  // sectors per track
  PutLowFirst16(disk, 26, 2);  // heads
  disk[38] = 0x29;             // the extended parameter block follows
  PutLowFirst32(disk, 39, volume_id);
  PutText(disk, 43, "NO NAME    FAT12   ");
  disk[510] = 0x55;
  disk[511] = 0xAA;
}

// Sets a 12-bit FAT entry: two entries share three bytes, the even one in the low bits.
void SetFatEntry(std::vector<std::uint8_t>& fat, std::size_t cluster, std::uint16_t value) {
  const std::size_t at = cluster * 3 / 2;
  if (cluster % 2 == 0) {
    fat[at] = static_cast<std::uint8_t>(value & 0xFF);
    fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  } else {
    fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value & 0x0F) << 4));
    fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
  }
}

struct DiskFile {
  std::string name;  // the 8.3 name as the root entry holds it: 8 and 3 characters, space-padded
  std::vector<std::uint8_t> bytes;
};

// The floppy with `files` in its root folder, each in clusters of its own that follow one another
// from the start of the data area, as a freshly formatted disk receives them.
std::vector<std::uint8_t> MakeFloppy(const std::vector<DiskFile>& files, std::uint32_t volume_id) {
  std::vector<std::uint8_t> disk(kTotalSectors * kSectorSize, 0);
  WriteBootSector(disk, volume_id);
  std::vector<std::uint8_t> fat(kSectorsPerFat * kSectorSize, 0);
  SetFatEntry(fat, 0, 0xF00 | kMediaDescriptor);
  SetFatEntry(fat, 1, kEndOfChain);
  std::size_t next_cluster = 2;
  std::size_t entry_at = (1 + kFatCount * kSectorsPerFat) * kSectorSize;
  for (const DiskFile& file : files) {
    const std::size_t first_cluster = next_cluster;
    const std::size_t clusters =
        std::max<std::size_t>(1, (file.bytes.size() + kClusterSize - 1) / kClusterSize);
    for (std::size_t i = 0; i < clusters; ++i, ++next_cluster) {
      SetFatEntry(fat, next_cluster,
                  i + 1 < clusters ? static_cast<std::uint16_t>(next_cluster + 1) : kEndOfChain);
    }
    std::copy(file.bytes.begin(), file.bytes.end(),
              disk.begin() +
                  static_cast<std::ptrdiff_t>(kDataStart + (first_cluster - 2) * kClusterSize));
    PutText(disk, entry_at, file.name);
    disk[entry_at + 11] = 0x20;  // archive
    PutLowFirst16(disk, entry_at + 14, kFatTime);
    PutLowFirst16(disk, entry_at + 16, kFatDate);
    PutLowFirst16(disk, entry_at + 18, kFatDate);
    PutLowFirst16(disk, entry_at + 22, kFatTime);
    PutLowFirst16(disk, entry_at + 24, kFatDate);
    PutLowFirst16(disk, entry_at + 26, static_cast<std::uint16_t>(first_cluster));
    PutLowFirst32(disk, entry_at + 28, static_cast<std::uint32_t>(file.bytes.size()));
    entry_at += 32;
  }
  for (std::size_t copy = 0; copy < kFatCount; ++copy) {
    std::copy(
        fat.begin(), fat.end(),
        disk.begin() + static_cast<std::ptrdiff_t>((1 + copy * kSectorsPerFat) * kSectorSize));
  }
  return disk;
}

int WriteImages(const std::string& directory, long count, Random& random) {
  char name[32];
  for (long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/G%06ld.CAS", i);
    if (!WriteFile(directory + name, MakeImage(random, 200, 40000))) return 1;
  }
  return 0;
}

// At most 6 images of at most 20 KiB: some 125 of the disk's 713 clusters.
int WriteDisks(const std::string& directory, long count, Random& random) {
  long images = 0;
  char name[32];
  for (long i = 0; i < count; ++i) {
    std::vector<DiskFile> files(random.Between(3, 6));
    for (std::size_t j = 0; j < files.size(); ++j) {
      std::snprintf(name, sizeof name, "GAME%d   CAS", static_cast<int>(j + 1));
      files[j] = {name, MakeImage(random, 2 * 1024, 20 * 1024)};
    }
    images += static_cast<long>(files.size());
    std::snprintf(name, sizeof name, "/D%06ld.DSK", i);
    const auto volume_id = static_cast<std::uint32_t>(random.Next());
    if (!WriteFile(directory + name, MakeFloppy(files, volume_id))) return 1;
  }
  std::printf("%ld\n", images);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool disks = argc > 1 && std::strcmp(argv[1], "--disks") == 0;
  const int first = disks ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: make_corpus [--disks] DIRECTORY COUNT [SEED]\n");
    return 2;
  }
  const std::string directory = argv[first];
  const long count = std::atol(argv[first + 1]);
  Random random(argc > first + 2 ? std::strtoull(argv[first + 2], nullptr, 10) : 20081117);
  return disks ? WriteDisks(directory, count, random) : WriteImages(directory, count, random);
}
