// Containers as folders: which names are containers, the files of a folder inside a ZIP archive or
// a disk image, and containers read from inside others.
#include "archive/container.h"

#include <gtest/gtest.h>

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
using testing::FatImageBuilder;
using testing::Member;
using testing::ZipMemberSpec;
using Step = ContainerListing::Step;

// The kind goes by the extension alone, with ASCII case ignored. An extension with nothing before
// it counts. A bare "zip", a further extension after it, or a longer or shorter one does not. A
// non-ASCII letter inside the extension is not folded.
TEST(ContainerTest, TellsContainersByTheirNames) {
  const std::pair<std::string_view, ContainerKind> cases[] = {
      {"games.zip", ContainerKind::kZipArchive}, {"GAMES.ZIP", ContainerKind::kZipArchive},
      {"a.Zip", ContainerKind::kZipArchive},     {".zip", ContainerKind::kZipArchive},
      {"disk.dsk", ContainerKind::kDiskImage},   {"DISK.IMG", ContainerKind::kDiskImage},
      {"d.Dsk", ContainerKind::kDiskImage},      {"zip", ContainerKind::kNone},
      {"games.zip.cas", ContainerKind::kNone},   {"a.zi", ContainerKind::kNone},
      {"disk.dsk2", ContainerKind::kNone},       {"", ContainerKind::kNone},
      {"GAME.CAS", ContainerKind::kNone},        {"a.z\xC3\xADp", ContainerKind::kNone},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ContainerKindOf(name), kind) << name;
}

// Empty parts and "." are dropped, including the empty part before a leading slash. ".." stays a
// part of its own, and a trailing separator adds nothing.
TEST(ContainerTest, SplitsZipPathsAtBothSeparators) {
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"GAME.CAS", {"GAME.CAS"}},
      {"games/old\\GAME.CAS", {"games", "old", "GAME.CAS"}},
      {"/games//GAME.CAS", {"games", "GAME.CAS"}},
      {"./games/./GAME.CAS", {"games", "GAME.CAS"}},
      {"games/../GAME.CAS", {"games", "..", "GAME.CAS"}},
      {"games/", {"games"}},
      {"", {}},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(ZipPathParts(path), parts) << path;
}

// Folds only a to z, so bytes above ASCII compare exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

// The steps of a listing: a file's name, or "!" and the failure.
std::vector<std::string> Steps(const Container& container, std::vector<std::string> folders,
                               SameFolder same_folder = SameIgnoringAsciiCase) {
  std::vector<std::string> steps;
  const std::unique_ptr<ContainerListing> listing =
      container.ListFiles(std::move(folders), std::move(same_folder));
  ContainerFile file;
  std::string failure;
  // A failure becomes a step and the listing goes on, so one damaged folder does not hide the
  // folders after it.
  for (;;) {
    const Step step = listing->Next(&file, &failure);
    if (step == Step::kEnd) break;
    steps.push_back(step == Step::kFile ? file.name : "!" + failure);
  }
  // Once kEnd is reached, a further call must keep returning kEnd.
  EXPECT_EQ(listing->Next(&file, &failure), Step::kEnd);
  return steps;
}

std::unique_ptr<Container> OpenContainer(ContainerKind kind, ByteSource& source) {
  std::string failure;
  std::unique_ptr<Container> container = Container::Open(kind, source, &failure);
  // Prints Open's reason on failure; callers still check for null before use.
  EXPECT_NE(container, nullptr) << failure;
  return container;
}

// Folders appear in mixed case, with both separators, and partly only as directory members.
// Listing {"games"} gathers GAME2 from Games/ and GAME3 from GAMES\, but not GAME4, one folder
// deeper, nor GAME5 from another folder.
TEST(ContainerTest, ListsTheFilesOfAFolderInAZipArchive) {
  const Bytes archive =
      testing::BuildZip(
          {Member("GAME1.CAS", BytesOf("one")), Member("Games/", {}, 0),
           Member("Games/GAME2.CAS", BytesOf("two")), Member("other/GAME5.CAS", BytesOf("five")),
           Member("GAMES\\GAME3.CAS", BytesOf("three"), 0),
           Member("games/Old/GAME4.CAS", BytesOf("four")), Member("Games/Sub/", {}, 0)})
          .bytes;
  MemorySource source(archive);
  const std::unique_ptr<Container> container = OpenContainer(ContainerKind::kZipArchive, source);
  ASSERT_NE(container, nullptr);
  // At the top only GAME1.CAS is listed; directory members and files inside folders are not.
  EXPECT_EQ(Steps(*container, {}), std::vector<std::string>{"GAME1.CAS"});
  EXPECT_EQ(Steps(*container, {"games"}), (std::vector<std::string>{"GAME2.CAS", "GAME3.CAS"}));
  EXPECT_EQ(Steps(*container, {"GAMES", "old"}), std::vector<std::string>{"GAME4.CAS"});
  // Sub exists only as an empty directory member, so its listing is empty rather than a failure.
  EXPECT_EQ(Steps(*container, {"games", "sub"}), std::vector<std::string>{});
  EXPECT_EQ(Steps(*container, {"nowhere"}), std::vector<std::string>{});

  // A listed file reads as itself.
  const std::unique_ptr<ContainerListing> listing =
      container->ListFiles({"Games"}, SameIgnoringAsciiCase);
  ContainerFile file;
  std::string failure;
  ASSERT_EQ(listing->Next(&file, &failure), Step::kFile);
  // The second file of Games is GAME3.CAS, whose five bytes the read must return.
  ASSERT_EQ(listing->Next(&file, &failure), Step::kFile);
  EXPECT_EQ(file.length, 5u);
  // The buffer is larger than the file, so bytes_read covers all of it.
  Bytes buffer(100);
  MemberScratch scratch;
  const EntryRead read = container->Read(file, buffer, scratch);
  EXPECT_EQ(read.read_error, "");
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.bytes_read)),
            BytesOf("three"));
}

// Files with the hidden or system attribute (0x22, 0x24) stay out of listings, yet the hidden
// folder SECRET (0x12) still opens. BROKEN's only cluster is marked bad. A second folder, games,
// matches GAMES under the case-folding comparison.
TEST(ContainerTest, ListsTheFilesOfAFolderOnADiskImage) {
  FatImageBuilder builder;
  FatImageBuilder::Directory& root = builder.root();
  builder.AddFile(root, "A.CAS", BytesOf("a"));
  builder.AddFile(root, "H.CAS", BytesOf("h"), 0x22);
  FatImageBuilder::Directory games = builder.AddDirectory(root, "GAMES");
  builder.AddFile(games, "G1.CAS", BytesOf("g1"));
  builder.AddFile(games, "S.CAS", BytesOf("s"), 0x24);
  FatImageBuilder::Directory old = builder.AddDirectory(games, "OLD");
  builder.AddFile(old, "O.CAS", BytesOf("o"));
  FatImageBuilder::Directory broken = builder.AddDirectory(root, "BROKEN");
  builder.SetCluster(broken.cluster, builder.BadCluster());
  // Full, so that no unused entry ends the listing before the bad cluster.
  for (int i = 2; i < 32; ++i) builder.AddEntry(broken, "F.CAS", 0x20, 0, 0);
  FatImageBuilder::Directory secret = builder.AddDirectory(root, "SECRET", 1, 0x12);
  builder.AddFile(secret, "X.CAS", BytesOf("x"));
  FatImageBuilder::Directory games_again = builder.AddDirectory(root, "games");
  builder.AddFile(games_again, "G2.CAS", BytesOf("g2"));

  MemorySource source(builder.image());
  const std::unique_ptr<Container> container = OpenContainer(ContainerKind::kDiskImage, source);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(Steps(*container, {}), std::vector<std::string>{"A.CAS"});
  // Both GAMES and games match "Games", and their files are listed one folder after the other; the
  // hidden S.CAS is left out.
  EXPECT_EQ(Steps(*container, {"Games"}), (std::vector<std::string>{"G1.CAS", "G2.CAS"}));
  EXPECT_EQ(Steps(*container, {"games", "old"}), std::vector<std::string>{"O.CAS"});
  EXPECT_EQ(Steps(*container, {"secret"}), std::vector<std::string>{"X.CAS"});
  // The bad cluster shows as a failure step, not as an empty listing.
  EXPECT_EQ(Steps(*container, {"broken"}), std::vector<std::string>{"!Damaged disk image"});
  // A comparison that accepts any name matches all four top folders in stored order: GAMES,
  // BROKEN, SECRET and games. OLD is not matched, because it lies one level down.
  EXPECT_EQ(Steps(*container, {"any"}, [](std::string_view, std::string_view) { return true; }),
            (std::vector<std::string>{"G1.CAS", "!Damaged disk image", "X.CAS", "G2.CAS"}));
  EXPECT_EQ(Steps(*container, {"a.cas"}), std::vector<std::string>{});  // a file, not a folder

  // A root directory that the image cuts.
  Bytes cut = builder.image();
  // The cut falls 40 bytes into the root, inside its second entry and before any unused entry.
  // Listing the top then gives only the failure, not A.CAS before it.
  cut.resize(builder.geometry().root_offset() + 40);
  MemorySource cut_source(cut);
  const std::unique_ptr<Container> cut_container =
      OpenContainer(ContainerKind::kDiskImage, cut_source);
  ASSERT_NE(cut_container, nullptr);
  EXPECT_EQ(Steps(*cut_container, {}), std::vector<std::string>{"!Damaged disk image"});
}

// Each kind fails on the other's bytes with its own message, and a ZIP archive missing its last
// byte is not taken for one.
TEST(ContainerTest, TellsWhyAContainerCannotBeOpened) {
  FatImageBuilder builder;
  const Bytes archive = testing::BuildZip({Member("A.CAS", BytesOf("a"))}).bytes;
  struct Case {
    ContainerKind kind;
    Bytes bytes;
    std::string_view failure;
  };
  const Case cases[] = {
      {ContainerKind::kZipArchive, builder.image(), kNotZipArchive},
      {ContainerKind::kDiskImage, archive, kNotDiskImage},
      {ContainerKind::kZipArchive, Bytes(archive.begin(), archive.end() - 1), kNotZipArchive},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    std::string failure;
    EXPECT_EQ(Container::Open(c.kind, source, &failure), nullptr);
    EXPECT_EQ(failure, c.failure);
  }
}

// The first file that `container` lists at its top.
ContainerFile FirstFile(const Container& container) {
  // If the top holds no file, the test fails and the file returned is default-constructed.
  const std::unique_ptr<ContainerListing> listing = container.ListFiles({}, SameIgnoringAsciiCase);
  ContainerFile file;
  std::string failure;
  EXPECT_EQ(listing->Next(&file, &failure), Step::kFile) << failure;
  return file;
}

// Each layer is read whole into memory by ReadNestedContainer and opened again from that copy. The
// same scratch serves every read.
TEST(ContainerTest, ReadsAContainerFromInsideAnother) {
  // A zipped disk holding a ZIP archive holding a game.
  const Bytes game = testing::Incompressible(20000);
  const Bytes inner = testing::BuildZip({Member("GAME.CAS", game)}).bytes;
  FatImageBuilder builder;
  builder.AddFile(builder.root(), "INNER.ZIP", inner);
  const Bytes outer = testing::BuildZip({Member("DISK1.DSK", builder.image())}).bytes;

  MemorySource outer_source(outer);
  const std::unique_ptr<Container> zip = OpenContainer(ContainerKind::kZipArchive, outer_source);
  ASSERT_NE(zip, nullptr);
  MemberScratch scratch;
  std::string failure;
  const std::unique_ptr<MemorySource> disk_source =
      ReadNestedContainer(*zip, FirstFile(*zip), scratch, &failure);
  ASSERT_NE(disk_source, nullptr) << failure;
  // The copy has exactly the size of the image.
  EXPECT_EQ(disk_source->size(), builder.image().size());
  const std::unique_ptr<Container> disk = OpenContainer(ContainerKind::kDiskImage, *disk_source);
  ASSERT_NE(disk, nullptr);
  const std::unique_ptr<MemorySource> inner_source =
      ReadNestedContainer(*disk, FirstFile(*disk), scratch, &failure);
  ASSERT_NE(inner_source, nullptr) << failure;
  const std::unique_ptr<Container> inner_zip =
      OpenContainer(ContainerKind::kZipArchive, *inner_source);
  ASSERT_NE(inner_zip, nullptr);
  // This is more than the game's 20000 bytes, so the whole game is read.
  Bytes buffer(65540);
  const EntryRead read = inner_zip->Read(FirstFile(*inner_zip), buffer, scratch);
  EXPECT_EQ(read.read_error, "");
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.bytes_read)),
            game);
}

TEST(ContainerTest, TellsWhyAContainerInsideAnotherCannotBeRead) {
  // A disk of only 400 sectors keeps the member small. Each case changes one field of its ZIP
  // entry.
  testing::FatGeometry small = testing::FatGeometry::Floppy720K();
  small.sectors = 400;
  const Bytes disk = FatImageBuilder(small).image();
  auto member = [&](auto change) {
    ZipMemberSpec spec = Member("DISK.DSK", disk);
    change(spec);
    return spec;
  };
  struct Case {
    const char* what;
    ZipMemberSpec member;
    std::string_view failure;
  };
  // A size one past kMaxNestedContainerSize is refused as too large. Flags of 1, an unknown
  // method, or a wrong CRC-32 all give kUnreadableArchiveMember.
  const Case cases[] = {
      {"over 64 MiB",
       member([](ZipMemberSpec& m) { m.uncompressed_size = kMaxNestedContainerSize + 1; }),
       kContainerTooLarge},
      {"encrypted", member([](ZipMemberSpec& m) { m.flags = 1; }), kUnreadableArchiveMember},
      {"of another method", member([](ZipMemberSpec& m) { m.method = 14; }),
       kUnreadableArchiveMember},
      {"damaged", member([](ZipMemberSpec& m) { m.crc32 = 0; }), kUnreadableArchiveMember},
  };
  for (const Case& c : cases) {
    MemorySource source(testing::BuildZip({c.member}).bytes);
    const std::unique_ptr<Container> zip = OpenContainer(ContainerKind::kZipArchive, source);
    ASSERT_NE(zip, nullptr);
    MemberScratch scratch;
    std::string failure;
    EXPECT_EQ(ReadNestedContainer(*zip, FirstFile(*zip), scratch, &failure), nullptr) << c.what;
    EXPECT_EQ(failure, c.failure) << c.what;
  }

  // A disk image on a disk image whose chain breaks.
  FatImageBuilder builder;
  builder.AddFile(builder.root(), "DISK.DSK", disk);
  // Marking cluster 5 free in the table breaks the chain of DISK.DSK partway.
  builder.SetCluster(5, 0);
  MemorySource broken_source(builder.image());
  const std::unique_ptr<Container> broken = OpenContainer(ContainerKind::kDiskImage, broken_source);
  ASSERT_NE(broken, nullptr);
  MemberScratch scratch;
  std::string failure;
  EXPECT_EQ(ReadNestedContainer(*broken, FirstFile(*broken), scratch, &failure), nullptr);
  // A broken chain inside an outer disk image is reported as an unreadable member, not as a
  // damaged image.
  EXPECT_EQ(failure, kUnreadableArchiveMember);

  // The outer file failing under a read: the system's reason.
  testing::FaultySource faulty(testing::BuildZip({Member("DISK.DSK", disk)}).bytes);
  const std::unique_ptr<Container> zip = OpenContainer(ContainerKind::kZipArchive, faulty);
  ASSERT_NE(zip, nullptr);
  const ContainerFile file = FirstFile(*zip);
  // Reads start failing only now, after Open and FirstFile have run, so the fault is met by
  // ReadNestedContainer while it reads the member.
  faulty.FailReadsAt(40, "Input/output error");
  EXPECT_EQ(ReadNestedContainer(*zip, file, scratch, &failure), nullptr);
  // The source's own message is passed through unchanged.
  EXPECT_EQ(failure, "Input/output error");
}

}  // namespace
}  // namespace tvc
