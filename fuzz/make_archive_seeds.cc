// Writes the seeds of the zip_archive and fat_image fuzz targets, made by the builders that the
// tests use: sound containers of each kind of entry, and a few with the faults the tests make.
// Each seed is written twice: with control byte 00 (no read failure) and 81 (a read failure
// halfway through). make_seeds.sh builds and runs this.
//
//   make_archive_seeds CORPUS_DIR
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/fat_image_builder.h"
#include "support/zip_builder.h"

namespace {

using tvc::testing::Bytes;
using tvc::testing::BytesOf;
using tvc::testing::FatGeometry;
using tvc::testing::FatImageBuilder;
using tvc::testing::Member;
using tvc::testing::ZipEndSpec;
using tvc::testing::ZipMemberSpec;

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteSeed(const std::string& directory, const std::string& name, const Bytes& bytes) {
  for (const std::uint8_t control : {0x00, 0x81}) {
    Bytes seed{control};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    const char* suffix = control == 0 ? "-00" : "-81";
    if (!Write(directory + "/" + name + suffix, seed)) return false;
  }
  return true;
}

// A disk of 44 clusters of 512 bytes: 24 KiB.
FatGeometry SmallFloppy() {
  FatGeometry geometry;
  geometry.sectors_per_cluster = 1;
  geometry.root_entries = 16;
  geometry.sectors = 48;
  geometry.media = 0xF0;
  geometry.fat_sectors = 1;
  return geometry;
}

// Files of every kind the listing meets: visible, hidden, system, deleted, a volume label, a
// long-name entry, a subdirectory, a file in scattered clusters.
Bytes SoundDisk() {
  FatImageBuilder builder(SmallFloppy());
  FatImageBuilder::Directory& root = builder.root();
  builder.AddEntry(root, "TVCDISK", 0x08, 0, 0);
  builder.AddFile(root, "HELLO.CAS", BytesOf("hello, world"));
  Bytes long_name = FatImageBuilder::Entry("Hello", 0x0F, 0, 0);
  long_name[0] = 0x41;
  builder.AddRawEntry(root, long_name);
  builder.AddFile(root, "HIDDEN.CAS", BytesOf("hidden"), 0x22);
  builder.AddFile(root, "SYSTEM.CAS", BytesOf("system"), 0x24);
  Bytes deleted = FatImageBuilder::Entry("GONE.CAS", 0x20, 0, 0);
  deleted[0] = 0xE5;
  builder.AddRawEntry(root, deleted);
  FatImageBuilder::Directory games = builder.AddDirectory(root, "GAMES");
  builder.AddFile(games, "GAME.CAS", tvc::testing::Incompressible(1500));
  builder.AddFileInChain(root, "\x05SCAT.CAS", tvc::testing::Incompressible(1400, 2), {40, 38, 36});
  return builder.image();
}

// The same disk with its chains broken: a file's chain that loops, one that meets a bad cluster,
// a subdirectory chained into itself.
Bytes BrokenDisk() {
  FatImageBuilder builder(SmallFloppy());
  FatImageBuilder::Directory& root = builder.root();
  builder.AddFile(root, "LOOP.CAS", tvc::testing::Incompressible(2000));  // clusters 2 to 5
  builder.SetCluster(4, 3);
  builder.AddFile(root, "BAD.CAS", tvc::testing::Incompressible(1200));  // clusters 6 to 8
  builder.SetCluster(6, builder.BadCluster());
  FatImageBuilder::Directory self = builder.AddDirectory(root, "SELF");
  builder.SetCluster(self.cluster, self.cluster);
  for (int i = 2; i < 16; ++i) builder.AddEntry(self, "SELF", 0x10, self.cluster, 0);
  return builder.image();
}

// A FAT16 partition with one table and a small root, cut after its first clusters.
Bytes CutFat16Disk() {
  FatGeometry geometry = FatGeometry::Fat16Disk();
  geometry.fat_count = 1;
  geometry.root_entries = 16;
  geometry.fat_sectors = 33;
  FatImageBuilder builder(geometry);
  FatImageBuilder::Directory sub = builder.AddDirectory(builder.root(), "SUB");
  builder.AddFile(sub, "GAME.CAS", tvc::testing::Incompressible(1000));
  builder.AddFile(builder.root(), "LONG.CAS", tvc::testing::Incompressible(3000));
  Bytes image = builder.image();
  image.resize(builder.ClusterOffset(2) + 3 * builder.cluster_size());
  return image;
}

bool WriteZipSeeds(const std::string& directory) {
  const std::string utf8 = "J\xC3\xA1t\xC3\xA9k.cas";
  ZipMemberSpec flagged = Member(utf8, BytesOf("utf-8 name"));
  flagged.flags = 0x0800;
  ZipMemberSpec unicode_path = Member("JATEK.CAS", BytesOf("unicode path"));
  unicode_path.extra = tvc::testing::UnicodePathField("JATEK.CAS", utf8);
  const Bytes mixed =
      tvc::testing::BuildZip({Member("GAMES/", {}, 0), Member("GAMES/HELLO.CAS", BytesOf("hello")),
                              Member("games\\STORED.CAS", tvc::testing::Incompressible(700), 0),
                              Member("J\x82T\x90K.CAS", BytesOf("code page 437")), flagged,
                              unicode_path})
          .bytes;

  ZipMemberSpec zip64 = Member("BIG.CAS", tvc::testing::Incompressible(900));
  zip64.zip64 = true;
  ZipEndSpec zip64_end;
  zip64_end.zip64 = true;
  const Bytes zip64_archive = tvc::testing::BuildZip({zip64}, zip64_end).bytes;

  ZipMemberSpec described = Member("STREAM.CAS", BytesOf("streamed streamed streamed"));
  described.data_descriptor = true;
  described.local_extra = Bytes(20, 0);
  // Beyond 1 MiB, read only as far as the check reads.
  const Bytes zeros =
      tvc::testing::BuildZip({described, Member("ZEROS.CAS", Bytes(1536 * 1024, 0))}).bytes;

  ZipMemberSpec encrypted = Member("SECRET.CAS", BytesOf("secret"));
  encrypted.flags = 1;
  ZipMemberSpec wrong_crc = Member("WRONG.CAS", BytesOf("wrong checksum"));
  wrong_crc.crc32 = 0x12345678;
  ZipMemberSpec other_disk = Member("DISK2.CAS", BytesOf("elsewhere"));
  other_disk.disk = 1;
  ZipMemberSpec shared = Member("SHARED.CAS", BytesOf("secret"));
  shared.local_header_offset = 0;
  const Bytes faults = tvc::testing::BuildZip({encrypted, Member("BZIP2.CAS", BytesOf("bzip2"), 12),
                                               wrong_crc, other_disk, shared})
                           .bytes;

  ZipEndSpec commented;
  commented.comment = "a comment";
  const Bytes empty = tvc::testing::BuildZip({}, commented).bytes;

  const Bytes nested = tvc::testing::BuildZip({Member("DISK.DSK", SoundDisk())}).bytes;

  return WriteSeed(directory, "mixed", mixed) && WriteSeed(directory, "zip64", zip64_archive) &&
         WriteSeed(directory, "descriptor-and-zeros", zeros) &&
         WriteSeed(directory, "faults", faults) && WriteSeed(directory, "empty", empty) &&
         WriteSeed(directory, "nested-disk", nested);
}

bool WriteFatSeeds(const std::string& directory) {
  return WriteSeed(directory, "sound-fat12", SoundDisk()) &&
         WriteSeed(directory, "broken-fat12", BrokenDisk()) &&
         WriteSeed(directory, "cut-fat16", CutFat16Disk());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_archive_seeds CORPUS_DIR\n";
    return 2;
  }
  const std::string corpus = argv[1];
  if (!WriteZipSeeds(corpus + "/zip_archive") || !WriteFatSeeds(corpus + "/fat_image")) {
    std::cerr << "make_archive_seeds: cannot write the seeds in " << corpus << "\n";
    return 1;
  }
  return 0;
}
