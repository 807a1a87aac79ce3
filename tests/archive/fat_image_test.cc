// The FAT12/FAT16 reader over disk images built entry by entry: the parameter block, listings,
// and files read along their cluster chains, sound and broken.
#include "archive/fat_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fat_image_builder.h"
#include "support/faulty_source.h"
#include "support/zip_builder.h"

namespace tvc {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::FatGeometry;
using testing::FatImageBuilder;
using testing::Incompressible;
using Directory = FatImageBuilder::Directory;

// Names in listed order, so whole listings compare at once.
std::vector<std::string> Names(const std::vector<FatEntry>& entries) {
  std::vector<std::string> names;
  for (const FatEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// PREFIXn.CAS, made by appending: GCC 12 warns wrongly about a concatenation of temporaries.
std::string NumberedName(std::string_view prefix, std::size_t number) {
  std::string name(prefix);
  name.append(std::to_string(number));
  name.append(".CAS");
  return name;
}

std::unique_ptr<FatImage> OpenImage(ByteSource& source) {
  std::string failure;
  // Prints Open's reason on failure; callers still check for null before use.
  std::unique_ptr<FatImage> image = FatImage::Open(source, &failure);
  EXPECT_NE(image, nullptr) << failure;
  return image;
}

// The entry of `name` in the root directory.
FatEntry RootEntry(const FatImage& image, std::string_view name) {
  std::vector<FatEntry> entries;
  // The root must list without failure. A missing name adds a failure and returns a default
  // FatEntry, so the test goes on and fails at its later checks.
  EXPECT_EQ(image.ListRoot(&entries), "");
  for (const FatEntry& entry : entries) {
    if (entry.name == name) return entry;
  }
  ADD_FAILURE() << name << " not in the root directory";
  return FatEntry();
}

// The type is chosen by the count of data clusters alone: up to 4084 is FAT12, and 4085 on is
// FAT16. Since 97 + 4084 sectors give 4084 clusters here, each cluster is one sector, and one
// sector more tips the type.
TEST(FatImageTest, TellsTheTypeByTheCountOfClusters) {
  struct Case {
    FatGeometry geometry;
    FatType type;
    std::uint32_t clusters;
  };
  FatGeometry last_fat12 = FatGeometry::Fat16Disk();
  last_fat12.sectors = 97 + 4084;  // the data area starts at sector 97
  FatGeometry first_fat16 = last_fat12;
  first_fat16.sectors += 1;
  const Case cases[] = {
      {FatGeometry::Floppy720K(), FatType::kFat12, 713},
      {FatGeometry::Fat16Disk(), FatType::kFat16, 8143},
      {last_fat12, FatType::kFat12, 4084},
      {first_fat16, FatType::kFat16, 4085},
  };
  for (const Case& c : cases) {
    FatImageBuilder builder(c.geometry);
    MemorySource source(builder.image());
    const std::unique_ptr<FatImage> image = OpenImage(source);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type(), c.type) << c.clusters;
    EXPECT_EQ(image->cluster_count(), c.clusters);
  }

  // The count of sectors in the 32-bit field.
  FatImageBuilder builder(FatGeometry::Fat16Disk());
  // Zeroing the 16-bit sector count at offset 19 makes the reader take the 32-bit count at offset
  // 32. The same total gives the same 8143 clusters.
  builder.Set16(19, 0);
  builder.Set32(32, FatGeometry::Fat16Disk().sectors);
  MemorySource source(builder.image());
  const std::unique_ptr<FatImage> image = OpenImage(source);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->cluster_count(), 8143u);
}

// The root must come back in stored order, without the volume label, the long-name part and the
// deleted entry. Listing stops at the first entry whose first byte is 0, so AFTER.CAS never
// appears. Hidden, system and directory entries are listed, but is_visible_file rejects them.
TEST(FatImageTest, ListsTheRootInStoredOrderWithoutWhatIsNoFile) {
  FatImageBuilder builder;
  Directory& root = builder.root();
  builder.AddEntry(root, "MYDISK", FatEntry::kVolumeLabel, 0, 0);
  builder.AddFile(root, "ZEBRA.CAS", BytesOf("zebra"));
  std::vector<std::uint8_t> long_name = FatImageBuilder::Entry("Ab", 0x0F, 0, 0);
  long_name[0] = 0x41;  // the last long-name part, as VFAT writes it before the short entry
  builder.AddRawEntry(root, long_name);
  builder.AddFile(root, "ALPHA.CAS", BytesOf("alpha"));
  std::vector<std::uint8_t> deleted = FatImageBuilder::Entry("GONE.CAS", 0x20, 0, 0);
  deleted[0] = 0xE5;
  builder.AddRawEntry(root, deleted);
  builder.AddFile(root, "HIDDEN.CAS", BytesOf("h"), 0x22);
  builder.AddFile(root, "SYSTEM.CAS", BytesOf("s"), 0x24);
  builder.AddFile(root, "READONLY.CAS", BytesOf("r"), 0x21);
  builder.AddDirectory(root, "GAMES");
  // With no extension, no dot is added.
  builder.AddFile(root, "NOEXT", BytesOf("n"));
  builder.AddFile(root, "\x05OO.CAS", BytesOf("e5"));  // stands for 0xE5: sigma in code page 437
  // Bytes of code page 437 become UTF-8 (0x82, 0x90, 0x8E give é, É, Ä), with a dot between name
  // and extension.
  builder.AddFile(root, "J\x82T\x90K.C\x8E", BytesOf("cp437"));
  builder.AddFile(root, "A.B", BytesOf("ab"));
  builder.AddRawEntry(root, std::vector<std::uint8_t>(32, 0));  // the first unused entry
  builder.AddFile(root, "AFTER.CAS", BytesOf("never listed"));

  MemorySource source(builder.image());
  const std::unique_ptr<FatImage> image = OpenImage(source);
  ASSERT_NE(image, nullptr);
  std::vector<FatEntry> entries;
  ASSERT_EQ(image->ListRoot(&entries), "");
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{"ZEBRA.CAS", "ALPHA.CAS", "HIDDEN.CAS", "SYSTEM.CAS",
                                      "READONLY.CAS", "GAMES", "NOEXT", "\xCF\x83OO.CAS",
                                      "J\xC3\xA9T\xC3\x89K.C\xC3\x84", "A.B"}));
  std::vector<std::string> visible;
  for (const FatEntry& entry : entries) {
    if (entry.is_visible_file()) visible.push_back(entry.name);
  }
  EXPECT_EQ(visible,
            (std::vector<std::string>{"ZEBRA.CAS", "ALPHA.CAS", "READONLY.CAS", "NOEXT",
                                      "\xCF\x83OO.CAS", "J\xC3\xA9T\xC3\x89K.C\xC3\x84", "A.B"}));
  // Index 5 is GAMES, whose size field is 0.
  EXPECT_TRUE(entries[5].is_directory());
  EXPECT_EQ(entries[5].size, 0u);
  EXPECT_EQ(entries[0].size, 5u);
  // ZEBRA.CAS is the first file added, so it starts at cluster 2, the first data cluster.
  EXPECT_EQ(entries[0].first_cluster, 2);
}

// Both geometries run, so FAT12 and FAT16 table entries are both followed. GAMES gets three
// clusters; its files fill the first and reach the second.
TEST(FatImageTest, ListsSubdirectoriesAlongTheirChains) {
  for (const FatGeometry& geometry : {FatGeometry::Floppy720K(), FatGeometry::Fat16Disk()}) {
    FatImageBuilder builder(geometry);
    const std::size_t per_cluster = builder.cluster_size() / 32;
    Directory games = builder.AddDirectory(builder.root(), "GAMES", 3);
    Directory old = builder.AddDirectory(games, "OLD");
    std::vector<std::string> expected = {"OLD"};
    // Enough files to fill the first cluster and reach into the second.
    for (std::size_t i = 0; i < per_cluster + 3; ++i) {
      const std::string name = NumberedName("GAME", i);
      builder.AddFile(games, name, BytesOf(name));
      expected.push_back(name);
    }
    builder.AddFile(old, "OLDEST.CAS", BytesOf("old"));

    MemorySource source(builder.image());
    const std::unique_ptr<FatImage> image = OpenImage(source);
    ASSERT_NE(image, nullptr);
    std::vector<FatEntry> entries;
    ASSERT_EQ(image->ListDirectory(RootEntry(*image, "GAMES"), &entries), "");
    EXPECT_EQ(Names(entries), expected);
    std::vector<FatEntry> oldest;
    // entries[0] is OLD, stored before the files, and its listing follows its own chain.
    ASSERT_EQ(image->ListDirectory(entries[0], &oldest), "");
    EXPECT_EQ(Names(oldest), std::vector<std::string>{"OLDEST.CAS"});
  }
}

// Every entry of GAMES's two clusters is filled, so only the chain, not an unused entry, can end
// the listing. Each damage must give kDamagedDiskImage. The exception is a chain ended after the
// first cluster when a zero entry in it ends the listing first.
TEST(FatImageTest, TellsADirectoryWhoseChainBreaks) {
  struct Case {
    const char* what;
    // Breaks the directory GAMES, which has two clusters, full of entries.
    std::function<void(FatImageBuilder&, const Directory&)> damage;
    std::string_view failure;
  };
  const Case cases[] = {
      {"sound", [](FatImageBuilder&, const Directory&) {}, ""},
      {"ending after its first cluster, its end marker in it",
       [](FatImageBuilder& b, const Directory& d) {
         b.SetCluster(d.cluster, b.EndOfChain());
         // A zero first byte at entry 2 (offset 64) ends the listing inside the first cluster.
         b.image()[b.ClusterOffset(d.cluster) + 64] = 0;
       },
       ""},
      {"looping onto itself",
       [](FatImageBuilder& b, const Directory& d) { b.SetCluster(d.cluster + 1, d.cluster); },
       kDamagedDiskImage},
      {"a bad cluster",
       [](FatImageBuilder& b, const Directory& d) { b.SetCluster(d.cluster, b.BadCluster()); },
       kDamagedDiskImage},
      {"a free cluster", [](FatImageBuilder& b, const Directory& d) { b.SetCluster(d.cluster, 0); },
       kDamagedDiskImage},
      {"a cluster beyond the last",
       [](FatImageBuilder& b, const Directory& d) { b.SetCluster(d.cluster, 2 + 713); },
       kDamagedDiskImage},
      {"clusters beyond the image's end",
       [](FatImageBuilder& b, const Directory& d) {
         // The image ends 100 bytes into the second cluster.
         b.image().resize(b.ClusterOffset(d.cluster + 1) + 100);
       },
       kDamagedDiskImage},
  };
  for (const Case& c : cases) {
    FatImageBuilder builder;
    Directory games = builder.AddDirectory(builder.root(), "GAMES", 2);
    // Entries 0 and 1 are already in use, so filling starts at 2 and runs to the end of both
    // clusters.
    for (std::size_t i = 2; i < 2 * builder.cluster_size() / 32; ++i) {
      builder.AddEntry(games, NumberedName("G", i), 0x20, 0, 0);
    }
    c.damage(builder, games);
    MemorySource source(builder.image());
    const std::unique_ptr<FatImage> image = OpenImage(source);
    ASSERT_NE(image, nullptr);
    std::vector<FatEntry> entries;
    EXPECT_EQ(image->ListDirectory(RootEntry(*image, "GAMES"), &entries), c.failure) << c.what;
  }

  // A directory entry that points at no cluster, or at the reserved ones.
  for (const std::uint16_t cluster : {0, 1}) {
    FatImageBuilder builder;
    builder.AddEntry(builder.root(), "NOWHERE", FatEntry::kDirectory, cluster, 0);
    MemorySource source(builder.image());
    const std::unique_ptr<FatImage> image = OpenImage(source);
    std::vector<FatEntry> entries;
    EXPECT_EQ(image->ListDirectory(RootEntry(*image, "NOWHERE"), &entries), kDamagedDiskImage);
  }

  // A chain of more entries than a directory may hold: deleted entries, cluster after cluster.
  FatImageBuilder builder(FatGeometry::Fat16Disk());
  // The clusters hold more than kMaxDirectoryEntries entries. With every byte 0xE5, every entry
  // reads as deleted and none as unused, so only the limit can stop the walk.
  const std::size_t clusters = FatImage::kMaxDirectoryEntries * 32 / builder.cluster_size() + 1;
  Directory huge = builder.AddDirectory(builder.root(), "HUGE", clusters);
  std::fill(builder.image().begin() + builder.ClusterOffset(huge.cluster),
            builder.image().begin() + builder.ClusterOffset(huge.cluster + clusters), 0xE5);
  MemorySource source(builder.image());
  const std::unique_ptr<FatImage> image = OpenImage(source);
  std::vector<FatEntry> entries;
  EXPECT_EQ(image->ListDirectory(RootEntry(*image, "HUGE"), &entries), kDamagedDiskImage);
}

TEST(FatImageTest, TellsARootDirectoryThatTheImageCuts) {
  FatImageBuilder builder;
  builder.AddFile(builder.root(), "A.CAS", BytesOf("a"));
  builder.AddFile(builder.root(), "B.CAS", BytesOf("b"));
  // A.CAS and B.CAS fill the root's first 64 bytes; the unused third entry ends at 96.
  const std::size_t root = builder.geometry().root_offset();
  for (const auto& [cut, failure] : std::vector<std::pair<std::size_t, std::string_view>>{
           {root + 96, ""},  // the unused entry after them is there
           {root + 64, kDamagedDiskImage},
           {root - 1, kDamagedDiskImage}}) {
    Bytes image = builder.image();
    image.resize(cut);
    MemorySource source(image);
    const std::unique_ptr<FatImage> opened = OpenImage(source);
    ASSERT_NE(opened, nullptr);
    std::vector<FatEntry> entries;
    EXPECT_EQ(opened->ListRoot(&entries), failure) << cut;
  }
}

// Each case stores FILE.CAS of size clusters plus extra bytes and reads it into a buffer of
// `buffer` bytes. It then checks how far the read got, the error, and that every byte read
// matches.
TEST(FatImageTest, ReadsFilesAlongTheirChains) {
  struct Case {
    const char* what;
    FatGeometry geometry;
    std::size_t size;  // of the file, in clusters of the geometry, and bytes beyond
    std::size_t extra;
    // Stores the file; by default in clusters that follow each other.
    std::function<std::size_t(FatImageBuilder&, const Bytes&)> store;
    std::size_t buffer;
    std::size_t bytes_read;  // where the bytes stop, in bytes
    std::string_view error;
  };
  const auto contiguous = [](FatImageBuilder& b, const Bytes& content) {
    return b.AddFile(b.root(), "FILE.CAS", content);
  };
  // Clusters 9, 7, 5, 3, ...: no two follow each other.
  const auto scattered = [](FatImageBuilder& b, const Bytes& content) {
    std::vector<std::uint16_t> chain;
    // Rounds up: 5 clusters and 100 bytes need 6.
    const std::size_t clusters = (content.size() + b.cluster_size() - 1) / b.cluster_size();
    for (std::size_t i = 0; i < clusters; ++i) {
      // For 6 clusters this gives 13, 11, 9, 7, 5, 3, all descending by two, so only the table
      // leads from each to the next.
      chain.push_back(static_cast<std::uint16_t>(1 + 2 * (clusters - i)));
    }
    return b.AddFileInChain(b.root(), "FILE.CAS", content, chain);
  };
  // Broken after `good` clusters, its table entry set to `value` (relative to the end mark
  // when `value` is above 0xF000).
  const auto broken_after = [](std::size_t good, std::uint32_t value) {
    return [good, value](FatImageBuilder& b, const Bytes& content) {
      const std::size_t entry = b.AddFile(b.root(), "FILE.CAS", content);
      // The file starts at cluster 2, so its good-th cluster is 2 + good - 1; overwriting that
      // entry stops the chain after good clusters.
      const std::uint32_t cluster = 2 + static_cast<std::uint32_t>(good) - 1;
      // 0xFFFF and 0xFFF7 pick the builder's end and bad marks for the geometry; any other value
      // is written as it stands.
      b.SetCluster(cluster, value == 0xFFFF   ? b.EndOfChain()
                            : value == 0xFFF7 ? b.BadCluster()
                                              : value);
      return entry;
    };
  };
  const FatGeometry fat12 = FatGeometry::Floppy720K();
  const FatGeometry fat16 = FatGeometry::Fat16Disk();
  const std::size_t k12 = fat12.cluster_size();
  const std::size_t k16 = fat16.cluster_size();
  // A little over 64 KiB: less than the 80-cluster files, more than the others.
  constexpr std::size_t kCheckReads = 65540;
  // A break past the buffer goes unreported, since reading stops when the buffer is full. A chain
  // longer than the size stops at the size without error. A size past the image is reported
  // damaged after what the chain holds is read.
  const Case cases[] = {
      {"FAT12", fat12, 5, 100, contiguous, kCheckReads, 5 * k12 + 100, ""},
      {"FAT16", fat16, 5, 100, contiguous, kCheckReads, 5 * k16 + 100, ""},
      {"FAT12, scattered", fat12, 5, 100, scattered, kCheckReads, 5 * k12 + 100, ""},
      {"FAT16, scattered", fat16, 5, 100, scattered, kCheckReads, 5 * k16 + 100, ""},
      {"whole clusters", fat12, 3, 0, contiguous, kCheckReads, 3 * k12, ""},
      {"empty", fat12, 0, 0, contiguous, kCheckReads, 0, ""},
      {"longer than the buffer", fat12, 80, 0, contiguous, kCheckReads, kCheckReads, ""},
      {"into a buffer of none", fat12, 2, 0, contiguous, 0, 0, ""},
      {"a chain that ends early", fat12, 5, 100, broken_after(2, 0xFFFF), kCheckReads, 2 * k12,
       kDamagedDiskImage},
      {"a chain that ends early, FAT16", fat16, 5, 100, broken_after(4, 0xFFFF), kCheckReads,
       4 * k16, kDamagedDiskImage},
      {"a chain that loops", fat12, 5, 100, broken_after(3, 3), kCheckReads, 3 * k12,
       kDamagedDiskImage},
      {"a chain that loops onto the same cluster", fat16, 5, 100, broken_after(1, 2), kCheckReads,
       1 * k16, kDamagedDiskImage},
      {"a bad cluster", fat12, 5, 100, broken_after(2, 0xFFF7), kCheckReads, 2 * k12,
       kDamagedDiskImage},
      {"a bad cluster, FAT16", fat16, 5, 100, broken_after(2, 0xFFF7), kCheckReads, 2 * k16,
       kDamagedDiskImage},
      {"a free cluster", fat12, 5, 100, broken_after(1, 0), kCheckReads, 1 * k12,
       kDamagedDiskImage},
      {"a cluster beyond the last", fat12, 5, 100, broken_after(1, 2 + 713), kCheckReads, k12,
       kDamagedDiskImage},
      {"a chain that breaks beyond the buffer", fat12, 80, 0, broken_after(70, 0xFFFF), kCheckReads,
       kCheckReads, ""},
      {"a chain longer than the size", fat12, 2, 0,
       [](FatImageBuilder& b, const Bytes& content) {
         Bytes longer = content;
         longer.resize(content.size() + 3 * b.cluster_size());
         const std::size_t entry = b.AddFile(b.root(), "FILE.CAS", longer);
         // Offset 28 of the directory entry is the 32-bit size: two clusters, while the chain
         // holds five.
         b.Set32(entry + 28, static_cast<std::uint32_t>(content.size()));
         return entry;
       },
       kCheckReads, 2 * k12, ""},
      {"a size beyond the image", fat12, 2, 0,
       [](FatImageBuilder& b, const Bytes& content) {
         const std::size_t entry = b.AddFile(b.root(), "FILE.CAS", content);
         // The size is far beyond the image; the read still yields the two clusters the chain
         // holds, then the error.
         b.Set32(entry + 28, 4000000000u);
         return entry;
       },
       std::size_t{1} << 20, 2 * k12, kDamagedDiskImage},
      {"no first cluster", fat12, 2, 0,
       [](FatImageBuilder& b, const Bytes& content) {
         const std::size_t entry = b.AddFile(b.root(), "FILE.CAS", content);
         // Offset 26 is the first cluster; 0 gives none to read, so nothing is read and the entry
         // is damaged.
         b.Set16(entry + 26, 0);
         return entry;
       },
       kCheckReads, 0, kDamagedDiskImage},
      {"clusters beyond the image's end", fat12, 5, 100,
       [](FatImageBuilder& b, const Bytes& content) {
         const std::size_t entry = b.AddFile(b.root(), "FILE.CAS", content);
         // The image ends 10 bytes into cluster 4, so clusters 2 and 3 and those 10 bytes are read
         // before the error.
         b.image().resize(b.ClusterOffset(4) + 10);
         return entry;
       },
       kCheckReads, 2 * k12 + 10, kDamagedDiskImage},
      {"its first cluster beyond the image's end, the next within", fat12, 5, 100,
       [&](FatImageBuilder& b, const Bytes& content) {
         const std::size_t entry = scattered(b, content);  // clusters 13, 11, 9, ...
         // The chain starts at cluster 13, past the cut, so nothing is read even though cluster 11
         // and those below are in the image.
         b.image().resize(b.ClusterOffset(12) + 10);
         return entry;
       },
       kCheckReads, 0, kDamagedDiskImage},
  };
  for (const Case& c : cases) {
    FatImageBuilder builder(c.geometry);
    const Bytes content = Incompressible(c.size * c.geometry.cluster_size() + c.extra);
    c.store(builder, content);
    MemorySource source(builder.image());
    const std::unique_ptr<FatImage> image = OpenImage(source);
    ASSERT_NE(image, nullptr) << c.what;
    Bytes buffer(c.buffer);
    const FatEntry file = RootEntry(*image, "FILE.CAS");
    const EntryRead read = image->ReadFile(file, buffer);
    EXPECT_TRUE(read.opened) << c.what;
    // length always equals the directory size, even when the chain breaks or the size exceeds the
    // image.
    EXPECT_EQ(read.length, file.size) << c.what;
    EXPECT_EQ(read.bytes_read, c.bytes_read) << c.what;
    EXPECT_EQ(read.read_error, c.error) << c.what;
    // In these cases, damaged is set exactly when an error is given.
    EXPECT_EQ(read.damaged, !c.error.empty()) << c.what;
    EXPECT_TRUE(std::equal(
        buffer.begin(),
        buffer.begin() + static_cast<std::ptrdiff_t>(std::min(read.bytes_read, content.size())),
        content.begin()))
        << c.what;
  }
}

// FailReadsAt makes reads at the given offset fail with that message. At offset 11 the boot sector
// fails, so Open returns null. In the root, ListRoot fails. Five thousand bytes into the file,
// ReadFile stops after those bytes and reports the message without calling the image damaged.
TEST(FatImageTest, GivesTheSystemsReasonWhenAReadFails) {
  FatImageBuilder builder;
  builder.AddFile(builder.root(), "FILE.CAS", Incompressible(10000));
  const std::size_t file_offset = builder.ClusterOffset(2);
  {
    testing::FaultySource source(builder.image());
    source.FailReadsAt(11, "Input/output error");
    std::string failure;
    EXPECT_EQ(FatImage::Open(source, &failure), nullptr);
    EXPECT_EQ(failure, "Input/output error");
  }
  {
    testing::FaultySource source(builder.image());
    source.FailReadsAt(builder.geometry().root_offset() + 40, "Input/output error");
    const std::unique_ptr<FatImage> image = OpenImage(source);
    std::vector<FatEntry> entries;
    EXPECT_EQ(image->ListRoot(&entries), "Input/output error");
  }
  testing::FaultySource source(builder.image());
  const std::unique_ptr<FatImage> image = OpenImage(source);
  const FatEntry file = RootEntry(*image, "FILE.CAS");
  source.FailReadsAt(file_offset + 5000, "Input/output error");
  Bytes buffer(65540);
  const EntryRead read = image->ReadFile(file, buffer);
  EXPECT_EQ(read.read_error, "Input/output error");
  EXPECT_FALSE(read.damaged);
  EXPECT_EQ(read.bytes_read, 5000u);
}

// Each patch writes one boot-sector field: 11 is bytes a sector, 13 sectors a cluster, 14 reserved
// sectors, 16 tables, 17 root entries, 19 and 32 total sectors, 21 the media byte, 22 sectors a
// table. Any one bad value must make Open refuse with kNotDiskImage.
TEST(FatImageTest, TellsWhatIsNoDiskImage) {
  struct Patch {
    std::size_t at;  // a field of the boot sector
    std::uint32_t value;
    int length;
  };
  struct Case {
    const char* what;
    std::vector<Patch> patches;
  };
  const Case cases[] = {
      {"sectors of 0 bytes", {{11, 0, 2}}},
      {"sectors of 256 bytes", {{11, 256, 2}}},
      {"sectors of 513 bytes", {{11, 513, 2}}},
      {"sectors of 8 KiB", {{11, 8192, 2}}},
      {"no sectors a cluster", {{13, 0, 1}}},
      {"3 sectors a cluster", {{13, 3, 1}}},
      {"clusters of 128 KiB", {{11, 1024, 2}, {13, 128, 1}}},
      {"no reserved sectors", {{14, 0, 2}}},
      {"no tables", {{16, 0, 1}}},
      {"no root entries", {{17, 0, 2}}},
      {"no sectors", {{19, 0, 2}}},
      {"no media byte", {{21, 0x00, 1}}},
      {"media byte F5", {{21, 0xF5, 1}}},
      {"no table sectors (FAT32)", {{22, 0, 2}}},
      {"a table too small for the clusters", {{22, 1, 2}}},
      {"the data area beyond the last sector", {{14, 2000, 2}}},
      {"more clusters than FAT16 holds", {{19, 0, 2}, {32, 0xFFFFFFFF, 4}}},
  };
  for (const Case& c : cases) {
    FatImageBuilder builder;
    for (const Patch& patch : c.patches) {
      for (int i = 0; i < patch.length; ++i) {
        // Little-endian: byte i takes bits 8i to 8i + 7.
        builder.image()[patch.at + i] = static_cast<std::uint8_t>(patch.value >> 8 * i);
      }
    }
    MemorySource source(builder.image());
    std::string failure;
    EXPECT_EQ(FatImage::Open(source, &failure), nullptr) << c.what;
    EXPECT_EQ(failure, kNotDiskImage) << c.what;
  }
  // Other inputs are refused too: empty input, 35 zero bytes too short for the parameter block,
  // 737280 bytes of Incompressible content, and an empty ZIP archive.
  for (const Bytes& image :
       {Bytes(), Bytes(35, 0), Incompressible(737280), testing::BuildZip({}).bytes}) {
    MemorySource source(image);
    std::string failure;
    EXPECT_EQ(FatImage::Open(source, &failure), nullptr) << image.size();
    EXPECT_EQ(failure, kNotDiskImage);
  }
}

}  // namespace
}  // namespace tvc
