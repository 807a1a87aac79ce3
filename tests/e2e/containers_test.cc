// Searches through ZIP archives and disk images, end to end: the tools run as a shell runs them
// over a folder of archives, disk images, archives of disk images and damaged ones of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fat_image_builder.h"
#include "support/tool.h"
#include "support/zip_builder.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

// A valid image's lines.
std::string Valid(const Tool& tool, const std::string& name, int raw_crc) {
  // The block a valid image gets in the per-file part: what the tool's Found gives for the name,
  // then the raw CRC line and an empty line. The cases pass the same number they gave Cas, so
  // Cas(5) for GAME.CAS is expected as "Raw CRC: 5".
  return tool.Found(name) + Lines({"Raw CRC: " + std::to_string(raw_crc), ""});
}

// The block a read that failed part-way gets: name, byte offset and reason on one line, then an
// empty line. CUT.CAS, for example, is expected at offset 1024.
std::string ReadError(const std::string& name, std::size_t offset, const std::string& reason) {
  return Lines({"! Read error in " + name + " at offset " + std::to_string(offset) + ": " + reason +
                    ". Image left out of the summary.",
                ""});
}

// A member of an archive, deflated.
ZipMemberSpec Member(const std::string& name, const Bytes& content) {
  // Method, CRC, flags, disk and stored bytes stay as the builder sets them; the collection
  // overrides them one at a time to make each damaged member.
  ZipMemberSpec member;
  member.name = name;
  member.content = content;
  return member;
}

// Keeps only the archive's bytes. The truncated archive needs the directory offset as well, so it
// calls BuildZip itself.
Bytes Zip(const std::vector<ZipMemberSpec>& members) { return BuildZip(members).bytes; }

// A 720 KiB disk with `files` in its root, each NAME.EXT and its content.
Bytes Disk(const std::vector<std::pair<std::string, Bytes>>& files) {
  // One builder; the files go into the root in the order given.
  FatImageBuilder disk;
  for (const auto& [name, content] : files) disk.AddFile(disk.root(), name, content);
  return disk.image();
}

class ContainersTest : public ScratchDirTest {
 protected:
  // A clean image holding the single byte `value`. Value 99 is given only to files that no case
  // expects to see reported.
  Bytes Cas(std::uint8_t value) const { return kSorbek.CleanImage({value}); }

  // The collection that every case of the table searches.
  void PutCollection() {
    // Stored rather than deflated (method 0). The first case expects it after A.CAS, in the
    // archive's own order.
    ZipMemberSpec stored = Member("E.CAS", Cas(4));
    stored.method = 0;
    Put("games.zip",
        Zip({Member("A.CAS", Cas(1)), Member("sub/B.CAS", Cas(2)), Member("sub\\C.CAS", Cas(3)),
             Member("notes/", {}), Member("D.TXT", BytesOf("text")), stored}));

    FatImageBuilder disk;
    disk.AddFile(disk.root(), "GAME.CAS", Cas(5));
    // The attribute bytes mark these hidden and system; the disk-image case expects both to be
    // passed over.
    disk.AddFile(disk.root(), "HIDDEN.CAS", Cas(99), 0x22);
    disk.AddFile(disk.root(), "SYSTEM.CAS", Cas(99), 0x24);
    FatImageBuilder::Directory sub = disk.AddDirectory(disk.root(), "SUB");
    disk.AddFile(sub, "X.CAS", Cas(6));
    // A file whose chain meets a bad cluster after its first: 1,024 bytes are read.
    const std::uint16_t first = disk.next_free();
    disk.AddFileInChain(disk.root(), "CUT.CAS", kSorbek.CleanImage(Bytes(3000, 7)),
                        {first, static_cast<std::uint16_t>(first + 1)});
    disk.SetCluster(first, disk.BadCluster());
    Put("d.dsk", disk.image());

    // A disk whose folder begins beyond its clusters.
    FatImageBuilder broken_folder;
    broken_folder.AddFile(broken_folder.root(), "TOP.CAS", Cas(14));
    // A directory entry that starts at cluster 4000, beyond the image's clusters. Searching inside
    // it gives "Damaged disk image" for folder.img, while TOP.CAS is still found by the second
    // pattern.
    broken_folder.AddEntry(broken_folder.root(), "LOST", FatImageBuilder::kDirectory, 4000, 0);
    Put("folder.img", broken_folder.image());

    // d2.dsk is plain text and is reported as "Not a disk image". d3.DSK is still matched by
    // "*.dsk" despite its upper-case extension.
    Put("disks.zip", Zip({Member("d1.dsk", Disk({{"ONE.CAS", Cas(7)}})),
                          Member("d2.dsk", BytesOf("no boot sector")),
                          Member("d3.DSK", Disk({{"TWO.CAS", Cas(8)}}))}));

    fs::create_directories(Path("old"));
    Put("old/a.zip", Zip({Member("A1.CAS", Cas(9))}));
    Put("old/b.zip", BytesOf("not an archive at all"));
    Bytes cut = BuildZip({Member("X.CAS", Cas(1))}).bytes;
    // Built with its central directory offset, so the bytes can be cut exactly there.
    const BuiltZip cut_zip = BuildZip({Member("X.CAS", Cas(1))});
    cut = cut_zip.bytes;
    // Removing 10 bytes at the central directory leaves a file that is expected to be reported as
    // "Damaged ZIP archive", not as "Not a ZIP archive".
    cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(cut_zip.directory_offset),
              cut.begin() + static_cast<std::ptrdiff_t>(cut_zip.directory_offset + 10));
    Put("old/c.zip", cut);
    Put("old/d.zip", Zip({Member("D1.CAS", Cas(10))}));

    ZipMemberSpec wrong_crc = Member("BAD.CAS", Cas(99));
    // A CRC that does not match the content. The member opens but fails at offset 0 with "Damaged
    // archive member", like GARBLED.CAS.
    wrong_crc.crc32 = 1;
    ZipMemberSpec other_method = Member("BZ.CAS", Cas(99));
    // An unsupported method, an encrypted flag and a member on another disk are each expected to
    // give an open error instead of a read error.
    other_method.method = 12;
    ZipMemberSpec encrypted = Member("ENC.CAS", Cas(99));
    encrypted.flags = 1;
    ZipMemberSpec other_disk = Member("SPLIT.CAS", Cas(99));
    other_disk.disk = 1;
    ZipMemberSpec garbled = Member("GARBLED.CAS", Cas(99));
    garbled.stored = Bytes(40, 0xFF);
    Put("members.zip",
        Zip({Member("OK.CAS", Cas(11)), wrong_crc, other_method, encrypted, other_disk, garbled}));

    // Disk images that cannot be read out of their archive. They are searched through, not
    // reported as files, so each gives a search error for its path, "Unreadable archive member".
    ZipMemberSpec unreadable_disk = Member("in.dsk", Disk({{"IN.CAS", Cas(99)}}));
    unreadable_disk.method = 12;
    ZipMemberSpec damaged_disk = Member("crc.dsk", Disk({{"IN.CAS", Cas(99)}}));
    damaged_disk.crc32 = 1;
    Put("outer.zip", Zip({unreadable_disk, damaged_disk}));

    // Four containers deep, and five.
    Put("n1.zip",
        Zip({Member(
            "n2.zip",
            Zip({Member("n3.zip", Zip({Member("n4.dsk", Disk({{"DEEP.CAS", Cas(12)}}))}))}))}));
    // Five nested containers, one more than the n1 chain. Only this one is expected to give
    // "Containers nested too deep".
    Put("m1.zip",
        Zip({Member(
            "m2.zip",
            Zip({Member(
                "m3.zip",
                Zip({Member("m4.zip",
                            Zip({Member("m5.zip", Zip({Member("X.CAS", Cas(1))}))}))}))}))}));

    // A real folder named like an archive.
    Put("real.zip/IN.CAS", Cas(13));
  }
};

TEST_F(ContainersTest, PatternsPassThroughArchivesAndDiskImages) {
  PutCollection();
  struct Case {
    const char* what;
    std::vector<std::string> parameters;
    std::string per_file;
    SummaryRows rows;
  };
  // Every case searches the same collection. per_file is the per-file part of the report and rows
  // are the summary's entries, in the order the report lists them.
  const Case cases[] = {
      {"the files of an archive's top, stored and deflated, in the archive's order",
       {"*.zip/*.cas"},
       Valid(kSorbek, "A.CAS", 1) + Valid(kSorbek, "E.CAS", 4) + Valid(kSorbek, "OK.CAS", 11) +
           ReadError("BAD.CAS", 0, "Damaged archive member") + OpenError("BZ.CAS") +
           OpenError("ENC.CAS") + OpenError("SPLIT.CAS") +
           ReadError("GARBLED.CAS", 0, "Damaged archive member"),
       {{"A.CAS", 1}, {"E.CAS", 4}, {"OK.CAS", 11}}},
      {"a folder inside an archive, both separators in the archive and in the pattern",
       {"games.zip/SUB/*.CAS", "games.zip/sub\\b.cas"},
       Valid(kSorbek, "B.CAS", 2) + Valid(kSorbek, "C.CAS", 3) + Valid(kSorbek, "B.CAS", 2),
       {{"B.CAS", 2}, {"C.CAS", 3}, {"B.CAS", 2}}},
      {"a name without wildcards matches regardless of case",
       {"d.dsk/game.cas", "games.zip/a.Cas"},
       Valid(kSorbek, "GAME.CAS", 5) + Valid(kSorbek, "A.CAS", 1),
       {{"GAME.CAS", 5}, {"A.CAS", 1}}},
      {"a disk image: hidden and system files are passed over, a chain that breaks is read so far",
       {"d.dsk/*.cas", "d.dsk/sub/*"},
       Valid(kSorbek, "GAME.CAS", 5) + kSorbek.Found("CUT.CAS") +
           ReadError("CUT.CAS", 1024, "Damaged disk image") + Valid(kSorbek, "X.CAS", 6),
       {{"GAME.CAS", 5}, {"X.CAS", 6}}},
      {"disk images in archives, one of them no disk image",
       {"*.zip/*.dsk/*.cas"},
       Valid(kSorbek, "ONE.CAS", 7) + SearchError("disks.zip/d2.dsk", "Not a disk image") +
           Valid(kSorbek, "TWO.CAS", 8) +
           SearchError("outer.zip/in.dsk", "Unreadable archive member") +
           SearchError("outer.zip/crc.dsk", "Unreadable archive member"),
       {{"ONE.CAS", 7}, {"TWO.CAS", 8}}},
      {"broken archives in the middle of a wildcard",
       {"old/*.zip/*.cas"},
       Valid(kSorbek, "A1.CAS", 9) + SearchError("old/b.zip", "Not a ZIP archive") +
           SearchError("old/c.zip", "Damaged ZIP archive") + Valid(kSorbek, "D1.CAS", 10),
       {{"A1.CAS", 9}, {"D1.CAS", 10}}},
      {"a folder of a disk image whose chain breaks",
       {"folder.img/lost/*.cas", "folder.img/*.cas"},
       SearchError("folder.img", "Damaged disk image") + Valid(kSorbek, "TOP.CAS", 14),
       {{"TOP.CAS", 14}}},
      {"four containers deep, and a fifth",
       {"n1.zip/n2.zip/n3.zip/n4.dsk/*.cas", "m1.zip/m2.zip/m3.zip/m4.zip/m5.zip/*.cas"},
       Valid(kSorbek, "DEEP.CAS", 12) +
           SearchError("m1.zip/m2.zip/m3.zip/m4.zip/m5.zip", "Containers nested too deep"),
       {{"DEEP.CAS", 12}}},
      {"a real folder named like an archive",
       {"real.zip/*.cas", "real.zip/IN.CAS"},
       Valid(kSorbek, "IN.CAS", 13) + Valid(kSorbek, "IN.CAS", 13),
       {{"IN.CAS", 13}, {"IN.CAS", 13}}},
#ifdef _WIN32
      {"on Windows, the outer file's name regardless of case, and '\\' outside the container too",
       {"GAMES.ZIP\\SUB\\b.cas", "Old\\a*.ZIP/a1.cas"},
       Valid(kSorbek, "B.CAS", 2) + Valid(kSorbek, "A1.CAS", 9),
       {{"B.CAS", 2}, {"A1.CAS", 9}}},
#endif
      {"a path that names nothing inside a container is silent",
       {"games.zip/none/*.cas", "d.dsk/none/*.cas", "games.zip/*.ttp"},
       "",
       {}},
      {"an archive as a parameter, or matched by the final part, is a file",
       {"games.zip", "d*.dsk"},
       Rejected("games.zip") + Rejected("d.dsk"),
       {}},
  };
  // Each case starts the program afresh in the scratch folder. Even with damaged containers the
  // exit status is expected to be 0 and the error stream empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult result = RunProgram(kSorbek.path, c.parameters, dir_.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(SameText(result.out, Report(c.per_file, c.rows)));
  }
}

// A name stored in a container is shown as any name of the system: POSIX shows its UTF-8, Windows
// its ANSI code page, with '?' for what the code page lacks.
TEST_F(ContainersTest, StoredNamesAreShownAsTheSystemShowsNames) {
  // Flag bit 0x800 tells readers that the member's name is UTF-8.
  ZipMemberSpec utf8 = Member("\xC5\x91.cas", Cas(1));  // "ő.cas", flagged as UTF-8
  utf8.flags = 0x800;
  Put("names.zip", Zip({utf8, Member("disk.dsk", Disk({{"\x82.CAS", Cas(2)}}))}));  // "é.CAS"
  // The code page that names are expected in. With no variable set the test expects 65001, under
  // which names pass through as UTF-8.
  const char* code_page = std::getenv("TVC_EXPECTED_CODE_PAGE");
  const std::string cp = code_page == nullptr ? "65001" : code_page;
  // Code page 1250 has ő as a single byte. Any other code page lacks it, so '?' is expected.
  const std::string o_double_acute = cp == "65001" ? "\xC5\x91" : cp == "1250" ? "\xF5" : "?";
  // For é only the UTF-8 form or the single byte is expected, never '?'.
  const std::string e_acute = cp == "65001" ? "\xC3\xA9" : "\xE9";
  const ProcessResult result =
      RunProgram(kSorbek.path, {"names.zip/*.cas", "names.zip/*.dsk/*"}, dir_.path());
  EXPECT_EQ(result.err, "");
  // Only the per-file part is compared, up to the summary. It begins with the same "\r\n" that the
  // cut leaves out.
  EXPECT_TRUE(SameText(
      result.out.substr(0, result.out.find("\r\nSummary:")),
      "\r\n" + Valid(kSorbek, o_double_acute + ".cas", 1) + Valid(kSorbek, e_acute + ".CAS", 2)));
}

// ravnik searches through the same containers.
TEST_F(ContainersTest, RavnikSearchesThroughContainers) {
  // T.TTP sits at the archive's top and GAME.TTP sits inside a disk image inside it. The output
  // follows the order of the parameters, so T.TTP is expected first.
  Put("tapes.zip", Zip({Member("disk.img", Disk({{"GAME.TTP", kRavnik.CleanImage({3})}})),
                        Member("T.TTP", kRavnik.CleanImage({2}))}));
  const ProcessResult result =
      RunProgram(kRavnik.path, {"tapes.zip/*.ttp", "*.zip/*.img/*.ttp"}, dir_.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(
      SameText(result.out, Report(Valid(kRavnik, "T.TTP", 2) + Valid(kRavnik, "GAME.TTP", 3),
                                  {{"T.TTP", 2}, {"GAME.TTP", 3}})));
}

}  // namespace
}  // namespace tvc::testing
