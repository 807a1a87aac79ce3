// The ZIP reader over archives built field by field: listing, names, and reading members, sound
// and damaged.
#include "archive/zip_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/faulty_source.h"
#include "support/zip_builder.h"

namespace tvc {
namespace {

using testing::BuildZip;
using testing::BuiltZip;
using testing::Bytes;
using testing::BytesOf;
using testing::Incompressible;
using testing::Member;
using testing::ZipEndSpec;
using testing::ZipMemberSpec;
using Step = ZipArchive::EntryCursor::Step;

struct Listing {
  std::string failure;  // of opening
  std::vector<ZipEntry> entries;
};

// Opens `bytes` from memory and walks the whole directory. When Open fails, it checks that a
// reason was given and returns no entries, so callers can compare `failure` with the expected
// text, where an empty string means the archive opened. When Open succeeds, the walk has to end in
// kEnd, and the number of entries walked has to match the count the archive reports.
Listing List(Bytes bytes) {
  MemorySource source(std::move(bytes));
  Listing listing;
  // On failure Open returns null and writes the reason into `listing.failure`, which the caller
  // reads instead of the entries.
  const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(source, &listing.failure);
  if (archive == nullptr) {
    EXPECT_NE(listing.failure, "");
    return listing;
  }
  ZipArchive::EntryCursor cursor = archive->Entries();
  ZipEntry entry;
  std::string failure;
  Step step;
  while ((step = cursor.Next(&entry, &failure)) == Step::kEntry) listing.entries.push_back(entry);
  // A walk that stops on anything other than kEnd, such as a record that fails mid-directory,
  // fails the test and prints the cursor's reason.
  EXPECT_EQ(step, Step::kEnd) << failure;
  // The count from the end record has to agree with the records actually walked, so an end record
  // with a wrong count cannot go unnoticed here.
  EXPECT_EQ(listing.entries.size(), archive->entry_count());
  return listing;
}

// Pairs the reader's report with the bytes it wrote. The bytes are cut to `bytes_read`, so
// comparisons see only what the reader produced.
struct MemberRead {
  EntryRead read;
  Bytes bytes;  // the bytes read
};

// Reads member `index` of `archive` into a buffer of `buffer_size` bytes.
MemberRead ReadMember(ByteSource& source, std::size_t index, std::size_t buffer_size) {
  std::string failure;
  const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(source, &failure);
  // After a failed Open the empty result is returned. The test has already failed, and the
  // caller's checks then see zero bytes.
  EXPECT_NE(archive, nullptr) << failure;
  if (archive == nullptr) return {};
  ZipArchive::EntryCursor cursor = archive->Entries();
  ZipEntry entry;
  // Calls Next `index + 1` times, so `entry` ends on the wanted record. For example, index 2 takes
  // three steps, and every step must yield an entry.
  for (std::size_t i = 0; i <= index; ++i) EXPECT_EQ(cursor.Next(&entry, &failure), Step::kEntry);
  MemberRead result;
  result.bytes.resize(buffer_size);
  // Each call here gets a fresh scratch. The last test checks the case where one scratch is
  // shared.
  MemberScratch scratch;
  result.read = archive->ReadMember(entry, result.bytes, scratch);
  result.bytes.resize(result.read.bytes_read);
  return result;
}

// Wraps the bytes in a memory source that lives for the whole call, long enough for both Open and
// the read.
MemberRead ReadMember(const Bytes& archive, std::size_t index, std::size_t buffer_size) {
  MemorySource source(archive);
  return ReadMember(source, index, buffer_size);
}

// Buffer size for most reads, the amount the cases call "what the check reads". For members over 1
// MiB only this much is produced, so faults lying further on are not seen at this size.
constexpr std::size_t kCheckReads = 65540;

// The entries must come back in directory order, not sorted, with names exactly as stored: case
// kept, and slash or backslash kept. Both trailing separators mark directories.
TEST(ZipArchiveTest, ListsEntriesInCentralDirectoryOrder) {
  const Bytes zebra = BytesOf("zebra zebra zebra zebra zebra");
  const Bytes alpha = Incompressible(3000);
  // Member's third argument picks the method: 0 stores, and leaving it out deflates, as the checks
  // on entries 1 and 2 show.
  const BuiltZip built = BuildZip({Member("GAMES/", {}, 0), Member("GAMES/ZEBRA.CAS", zebra),
                                   Member("games\\alpha.cas", alpha, 0), Member("SUB\\", {}, 0),
                                   Member("top.cas", BytesOf("x"))});
  const Listing listing = List(built.bytes);
  ASSERT_EQ(listing.failure, "");
  ASSERT_EQ(listing.entries.size(), 5u);
  const std::vector<std::string> names = {"GAMES/", "GAMES/ZEBRA.CAS", "games\\alpha.cas", "SUB\\",
                                          "top.cas"};
  const std::vector<bool> directories = {true, false, false, true, false};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const ZipEntry& entry = listing.entries[i];
    EXPECT_EQ(entry.name, names[i]);
    EXPECT_EQ(entry.is_directory, directories[i]) << names[i];
    // Offsets are compared with where the builder actually wrote each local header.
    EXPECT_EQ(entry.local_header_offset, built.local_header_offsets[i]) << names[i];
    EXPECT_EQ(entry.disk, 0u);
  }
  const ZipEntry& deflated = listing.entries[1];
  // The repeated text makes deflate pay off, so the compressed size must come out below the
  // 29-byte content.
  EXPECT_EQ(deflated.method, 8);
  EXPECT_EQ(deflated.uncompressed_size, zebra.size());
  EXPECT_LT(deflated.compressed_size, zebra.size());
  EXPECT_EQ(deflated.crc32, testing::Crc32Of(zebra));
  const ZipEntry& stored = listing.entries[2];
  // A stored member's two sizes must both equal the content length.
  EXPECT_EQ(stored.method, 0);
  EXPECT_EQ(stored.compressed_size, alpha.size());
  EXPECT_EQ(stored.uncompressed_size, alpha.size());
}

TEST(ZipArchiveTest, ListsADirectoryLargerThanOneReadInPieces) {
  // Some 3,000 records of 100 bytes and more, read back in pieces of 64 KiB, one of them across
  // a piece's end.
  std::vector<ZipMemberSpec> members;
  // 3,000 records of at least 100 bytes come to over 300,000 bytes, at least five pieces of 65,536
  // bytes, so several records straddle a piece's end.
  for (int i = 0; i < 3000; ++i) {
    members.push_back(
        Member("folder/with/a/rather/long/path/name/GAME" + std::to_string(i) + ".CAS",
               BytesOf(std::to_string(i)), 0));
  }
  const Listing listing = List(BuildZip(members).bytes);
  ASSERT_EQ(listing.failure, "");
  ASSERT_EQ(listing.entries.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Every name comes back in order, none lost or doubled where one piece meets the next.
    EXPECT_EQ(listing.entries[i].name, members[i].name);
  }
}

TEST(ZipArchiveTest, ReadsNames) {
  // Each case gives the stored name bytes, the general-purpose flags, the extra field, and the
  // UTF-8 name the listing must report.
  struct Case {
    const char* what;
    std::string stored;
    std::uint16_t flags;
    Bytes extra;
    std::string expected;
  };
  const std::string jatek_cp437 = "J\xA0T\x82K.CAS";         // JáTéK.CAS in code page 437
  const std::string jatek_utf8 = "J\xC3\xA1T\xC3\xA9K.CAS";  // the same in UTF-8
  const std::string accented = "J\xC3\xA1t\xC3\xA9k \xC5\x91sz.cas";  // Játék ősz.cas
  // A sound Unicode Path field is followed by three bytes: a two-byte header id and one byte where
  // a two-byte length belongs. The case expects the Unicode Path still to be used despite the
  // short trailing field.
  Bytes truncated_tail = testing::UnicodePathField("JATEK.CAS", accented);
  truncated_tail.insert(truncated_tail.end(), {0x34, 0x12, 0xFF});
  // Taken together the cases show the rules. Without flag 0x0800 the name is read as code page
  // 437, control bytes and all. With the flag, valid UTF-8 is kept, and anything else still falls
  // back to code page 437. A Unicode Path field replaces the name only when the flag is clear, its
  // version is 1, its checksum matches the stored name, and its text is UTF-8.
  const Case cases[] = {
      {"plain ASCII", "GAME.CAS", 0, {}, "GAME.CAS"},
      {"code page 437", jatek_cp437, 0, {}, jatek_utf8},
      {"box drawing and Greek",
       "\xC9\xCD\xBB\xE0.CAS",
       0,
       {},
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xCE\xB1.CAS"},
      {"control bytes kept", "A\x01\x1F.CAS", 0, {}, "A\x01\x1F.CAS"},
      {"UTF-8 flag", jatek_utf8, 0x0800, {}, jatek_utf8},
      {"UTF-8 flag on a name that is not UTF-8", jatek_cp437, 0x0800, {}, jatek_utf8},
      {"Unicode Path", "JATEK.CAS", 0, testing::UnicodePathField("JATEK.CAS", accented), accented},
      {"Unicode Path after a malformed field", "JATEK.CAS", 0, truncated_tail, accented},
      {"Unicode Path with a stale checksum", jatek_cp437, 0,
       testing::UnicodePathField(jatek_cp437, accented, 0x12345678), jatek_utf8},
      {"Unicode Path of another version", "JATEK.CAS", 0,
       [&] {
         // Byte 4 follows the field's two-byte id and two-byte length and holds its version.
         // Setting it to 2 must make the reader ignore the field.
         Bytes field = testing::UnicodePathField("JATEK.CAS", accented);
         field[4] = 2;
         return field;
       }(),
       "JATEK.CAS"},
      {"Unicode Path that is not UTF-8", "JATEK.CAS", 0,
       testing::UnicodePathField("JATEK.CAS", "J\xE1t\xE9k.cas"), "JATEK.CAS"},
      {"UTF-8 flag before Unicode Path", "GAME.CAS", 0x0800,
       testing::UnicodePathField("GAME.CAS", accented), "GAME.CAS"},
  };
  // Each case is its own one-member archive, and the name is checked after a full listing.
  for (const Case& c : cases) {
    ZipMemberSpec member = Member(c.stored, BytesOf("data"));
    member.flags = c.flags;
    member.extra = c.extra;
    const Listing listing = List(BuildZip({member}).bytes);
    ASSERT_EQ(listing.failure, "") << c.what;
    ASSERT_EQ(listing.entries.size(), 1u) << c.what;
    EXPECT_EQ(listing.entries[0].name, c.expected) << c.what;
  }
}

// The second member carries a ZIP64 extra field and the end has a ZIP64 record. Its size and
// offset must come through those records, and the member must then read back whole.
TEST(ZipArchiveTest, ReadsZip64Records) {
  const Bytes content = Incompressible(70000);
  ZipMemberSpec first = Member("FIRST.CAS", BytesOf("first"));
  ZipMemberSpec second = Member("SECOND.CAS", content);
  second.zip64 = true;
  ZipEndSpec end;
  end.zip64 = true;
  const BuiltZip built = BuildZip({first, second}, end);
  const Listing listing = List(built.bytes);
  ASSERT_EQ(listing.failure, "");
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[1].uncompressed_size, content.size());
  EXPECT_EQ(listing.entries[1].local_header_offset, built.local_header_offsets[1]);

  // The buffer is exactly the content's size, so all 70,000 bytes are read and can be compared.
  const MemberRead read = ReadMember(built.bytes, 1, content.size());
  EXPECT_EQ(read.read.read_error, "");
  EXPECT_EQ(read.bytes, content);
}

// A copy of `bytes` with `length` bytes at `offset` replaced by `value`, little-endian.
Bytes Patched(Bytes bytes, std::uint64_t offset, std::uint64_t value, int length) {
  // Byte i takes bits 8i to 8i+7 of `value`. For example, value 0x0102 with length 2 writes 0x02
  // then 0x01. `offset + length` must lie within `bytes`.
  for (int i = 0; i < length; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

TEST(ZipArchiveTest, TellsWhyAnArchiveCannotBeListed) {
  const std::vector<ZipMemberSpec> two = {Member("A.CAS", BytesOf("aaaa")),
                                          Member("B.CAS", BytesOf("bbbb"))};
  const BuiltZip sound = BuildZip(two);
  const std::uint64_t size = sound.bytes.size();
  // The real directory length. Cases below add to or take from it in the end record.
  const std::uint64_t directory_size = sound.end_offset - sound.directory_offset;
  // Rebuilds the same two members with an end record altered by `change`, so each case differs
  // from `sound` in one field only.
  auto with_end = [&](auto change) {
    ZipEndSpec end;
    change(end);
    return BuildZip(two, end).bytes;
  };
  ZipEndSpec zip64_end;
  zip64_end.zip64 = true;
  const BuiltZip zip64 = BuildZip(two, zip64_end);
  // The ZIP64 locator is the 20 bytes just before the end record, and the ZIP64 end record,
  // without extensible data, is the 56 bytes before that. `locator + 8` is where the locator's
  // 8-byte record offset sits. `zip64_record + 48` is where the ZIP64 record's directory offset
  // sits.
  const std::uint64_t locator = zip64.end_offset - 20;
  const std::uint64_t zip64_record = locator - 56;
  ZipMemberSpec saturated = Member("C.CAS", BytesOf("cccc"));
  saturated.compressed_size = 0xFFFFFFFF;  // with no ZIP64 field to give the real size
  ZipMemberSpec short_zip64 = saturated;
  short_zip64.uncompressed_size = 0xFFFFFFFF;
  // Both sizes are saturated, but the 8-byte ZIP64 field can carry only one of them.
  short_zip64.extra = testing::ExtraField(0x0001, Bytes(8, 0));  // holds one size of two

  // The end record states a 5-byte comment, but two bytes are cut off. The comment would then run
  // past the file, so no end record is accepted and the file is not taken for an archive.
  Bytes commented_cut = with_end([](ZipEndSpec& e) { e.comment = "hello"; });
  commented_cut.resize(commented_cut.size() - 2);

  struct Case {
    const char* what;
    Bytes bytes;
    std::string_view failure;  // empty: listed
  };
  // kNotZipArchive means no acceptable end record was found. kDamagedZipArchive means one was
  // found but the directory it describes is inconsistent. For example, 21 bytes is one short of
  // the 22-byte end record, and a 65,535-byte comment puts the record 65,557 bytes before the end,
  // which must still be found.
  const Case cases[] = {
      {"an empty file", {}, kNotZipArchive},
      {"shorter than an end record", Bytes(21, 0), kNotZipArchive},
      {"no end record", Incompressible(5000), kNotZipArchive},
      {"an end record whose comment runs past the end", commented_cut, kNotZipArchive},
      {"an end record behind the longest comment",
       with_end([](ZipEndSpec& e) { e.comment.assign(65535, 'c'); }), ""},
      {"an empty archive", BuildZip({}).bytes, ""},
      {"a directory beyond the end of the file",
       with_end([&](ZipEndSpec& e) { e.directory_offset = size + 100; }), kDamagedZipArchive},
      {"a directory that runs into the end record",
       with_end([&](ZipEndSpec& e) { e.directory_size = directory_size + 1; }), kDamagedZipArchive},
      {"a directory that stops inside a record",
       with_end([&](ZipEndSpec& e) { e.directory_size = directory_size - 10; }),
       kDamagedZipArchive},
      {"a directory that starts inside a record", with_end([&](ZipEndSpec& e) {
         // Starting one byte late, with the size shortened to match, still ends at the end record
         // but misaligns the first record's signature.
         e.directory_offset = sound.directory_offset + 1;
         e.directory_size = directory_size - 1;
       }),
       kDamagedZipArchive},
      {"more entries than the directory holds", with_end([](ZipEndSpec& e) { e.entries = 3; }),
       kDamagedZipArchive},
      {"fewer entries than the directory holds", with_end([](ZipEndSpec& e) { e.entries = 1; }),
       kDamagedZipArchive},
      {"no entries in a directory of two", with_end([](ZipEndSpec& e) { e.entries = 0; }),
       kDamagedZipArchive},
      {"a saturated count without a ZIP64 record",
       with_end([](ZipEndSpec& e) { e.entries = 0xFFFF; }), kDamagedZipArchive},
      {"entries on this disk that are not all",
       with_end([](ZipEndSpec& e) { e.entries_on_disk = 1; }), kDamagedZipArchive},
      {"a directory on another disk", with_end([](ZipEndSpec& e) { e.directory_disk = 1; }),
       kDamagedZipArchive},
      {"the last disk of a split archive, its directory on it", with_end([](ZipEndSpec& e) {
         // Here this disk and the directory's disk agree, so the archive lists. Only a directory
         // on a disk other than this one is refused.
         e.disk = 2;
         e.directory_disk = 2;
       }),
       ""},
      {"ZIP64", zip64.bytes, ""},
      {"a ZIP64 locator pointing past itself", Patched(zip64.bytes, locator + 8, locator, 8),
       kDamagedZipArchive},
      {"a ZIP64 locator pointing at no ZIP64 record",
       Patched(zip64.bytes, locator + 8, zip64_record - 1, 8), kDamagedZipArchive},
      {"a ZIP64 record whose directory lies beyond the file",
       Patched(zip64.bytes, zip64_record + 48, 1ull << 62, 8), kDamagedZipArchive},
      {"a saturated size without a ZIP64 field", BuildZip({saturated}).bytes, kDamagedZipArchive},
      {"a ZIP64 field without every saturated size", BuildZip({short_zip64}).bytes,
       kDamagedZipArchive},
  };
  // The exact reason string is compared, so a wrong category fails just like a wrong outcome.
  for (const Case& c : cases) {
    EXPECT_EQ(List(c.bytes).failure, c.failure) << c.what;
  }
}

TEST(ZipArchiveTest, GivesTheSystemsReasonWhenTheDirectoryCannotBeRead) {
  // A directory longer than the end of the file that is searched for the end record.
  std::vector<ZipMemberSpec> members;
  // 2,000 records of about 50 bytes each make roughly 100,000 bytes. The assert below confirms
  // that this exceeds the 65,557 bytes from the largest end-record search.
  for (int i = 0; i < 2000; ++i) members.push_back(Member("GAME" + std::to_string(i), {}, 0));
  const BuiltZip built = BuildZip(members);
  ASSERT_GT(built.end_offset - built.directory_offset, 22u + 65535u);
  // The failures come at three points: at the end record itself, 10 bytes into the directory, and
  // 70,000 bytes in, past the first 64 KiB piece. Each time Open must return null and pass the
  // source's message on unchanged, not a damage reason.
  for (const std::uint64_t fail_at :
       {built.end_offset, built.directory_offset + 10, built.directory_offset + 70000}) {
    testing::FaultySource source(built.bytes);
    source.FailReadsAt(fail_at, "Input/output error");
    std::string failure;
    EXPECT_EQ(ZipArchive::Open(source, &failure), nullptr);
    EXPECT_EQ(failure, "Input/output error") << fail_at;
  }
}

// Text of 16 letters: deflate halves it, with Huffman codes that a garbled byte throws off.
Bytes HalfCompressible(std::size_t size) {
  Bytes bytes = Incompressible(size, 7);
  // The low four bits choose one of 16 letters from A to P. Each byte then carries about four
  // bits, so deflate roughly halves the text, and any damage throws the Huffman decoding off.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>('A' + (byte & 0x0F));
  return bytes;
}

TEST(ZipArchiveTest, ReadsSoundMembersAndRefusesDamagedOnes) {
  const Bytes small = Incompressible(5000);
  const Bytes medium = HalfCompressible(100000);
  // 2 << 20 is 2,097,152 bytes.
  const Bytes large = HalfCompressible(std::size_t{2} << 20);  // beyond the whole-member limit
  const std::size_t whole = large.size();

  // The large member's stream garbled near its end, far beyond what the first 65,540 bytes need.
  Bytes garbled_late = testing::RawDeflate(large);
  // 1,000 bytes are overwritten, starting 2,000 bytes before the stream's end, well past what
  // 65,540 output bytes need.
  std::fill(garbled_late.end() - 2000, garbled_late.end() - 1000, 0xA5);
  Bytes garbled_early = testing::RawDeflate(large);
  // Bytes 100 to 199 of the stream are overwritten, so the decoder meets them while producing the
  // first 65,540 bytes.
  std::fill(garbled_early.begin() + 100, garbled_early.begin() + 200, 0xA5);
  // Ten MiB of zeros, which deflate shrinks to very little, for the bomb case.
  const std::size_t zeros = std::size_t{10} << 20;

  struct Case {
    const char* what;
    ZipMemberSpec member;
    std::size_t buffer;
    bool opened;
    std::string_view error;  // empty: every byte that fits is read
  };
  // Builds member M.CAS with the given method, then lets the case's lambda alter any field of the
  // spec.
  auto member = [](Bytes content, std::uint16_t method, auto change) {
    ZipMemberSpec spec = Member("M.CAS", std::move(content), method);
    change(spec);
    return spec;
  };
  const auto as_is = [](ZipMemberSpec&) {};
  // `opened` is false where the method is neither 0 nor 8, where flag bit 0 marks encryption, or
  // where the member sits on another disk. These refusals carry no error. Every fault in the data
  // gives kDamagedArchiveMember. Under 1 MiB the whole member is checked even when the buffer is
  // shorter. Over 1 MiB only the part the buffer needs is checked.
  const Case cases[] = {
      {"stored", member(small, 0, as_is), kCheckReads, true, ""},
      {"deflated", member(small, 8, as_is), kCheckReads, true, ""},
      {"empty, stored", member({}, 0, as_is), kCheckReads, true, ""},
      {"empty, deflated", member({}, 8, as_is), kCheckReads, true, ""},
      {"into a buffer of none", member(small, 8, as_is), 0, true, ""},
      {"under 1 MiB, into a shorter buffer", member(medium, 8, as_is), kCheckReads, true, ""},
      {"with a data descriptor",
       member(small, 8, [](ZipMemberSpec& m) { m.data_descriptor = true; }), kCheckReads, true, ""},
      {"behind a local extra field longer than the central one",
       member(small, 8, [](ZipMemberSpec& m) { m.local_extra = Bytes(300, 0x55); }), kCheckReads,
       true, ""},
      {"another method (bzip2)", member(small, 12, as_is), kCheckReads, false, ""},
      {"another method (AES)", member(small, 99, as_is), kCheckReads, false, ""},
      {"encrypted", member(small, 8, [](ZipMemberSpec& m) { m.flags = 0x0001; }), kCheckReads,
       false, ""},
      {"on another disk", member(small, 8, [](ZipMemberSpec& m) { m.disk = 1; }), kCheckReads,
       false, ""},
      {"a wrong CRC-32", member(small, 8, [](ZipMemberSpec& m) { m.crc32 = 1; }), kCheckReads, true,
       kDamagedArchiveMember},
      {"a wrong CRC-32, stored", member(small, 0, [](ZipMemberSpec& m) { m.crc32 = 1; }),
       kCheckReads, true, kDamagedArchiveMember},
      {"under 1 MiB, a wrong CRC-32 beyond the buffer",
       member(medium, 8, [](ZipMemberSpec& m) { m.crc32 = 1; }), kCheckReads, true,
       kDamagedArchiveMember},
      {"a length one more than it inflates to",
       member(small, 8, [&](ZipMemberSpec& m) { m.uncompressed_size = small.size() + 1; }),
       kCheckReads, true, kDamagedArchiveMember},
      {"a length one less than it inflates to",
       member(small, 8, [&](ZipMemberSpec& m) { m.uncompressed_size = small.size() - 1; }),
       kCheckReads, true, kDamagedArchiveMember},
      {"stored, its two sizes differing",
       member(small, 0, [&](ZipMemberSpec& m) { m.uncompressed_size = small.size() - 1; }),
       kCheckReads, true, kDamagedArchiveMember},
      {"a garbled stream", member(small, 8, [](ZipMemberSpec& m) { m.stored = Bytes(200, 0xFF); }),
       kCheckReads, true, kDamagedArchiveMember},
      {"a stream cut short",
       member(
           medium, 8,
           [&](ZipMemberSpec& m) { m.compressed_size = testing::RawDeflate(medium).size() - 5; }),
       kCheckReads, true, kDamagedArchiveMember},
      {"more compressed bytes than the archive holds",
       member(small, 0,
              [](ZipMemberSpec& m) {
                // Claims 1 GiB stored in an archive of about 5 KB, so the data would run past the
                // file.
                m.compressed_size = 1u << 30;
                m.uncompressed_size = 1u << 30;
              }),
       kCheckReads, true, kDamagedArchiveMember},
      {"a length beyond what deflate can make of its bytes",
       member(medium, 8, [](ZipMemberSpec& m) { m.uncompressed_size = 4000000000u; }), kCheckReads,
       true, kDamagedArchiveMember},
      {"a bomb: far more bytes than its length",
       member(Bytes(zeros, 0), 8,
              [](ZipMemberSpec& m) {
                // The CRC matches 1,000 zeros, so only the surplus output beyond the stated length
                // can reveal the damage.
                m.uncompressed_size = 1000;
                m.crc32 = testing::Crc32Of(Bytes(1000, 0));
              }),
       kCheckReads, true, kDamagedArchiveMember},
      {"a local header beyond the members",
       member(small, 8, [](ZipMemberSpec& m) { m.local_header_offset = 1u << 20; }), kCheckReads,
       true, kDamagedArchiveMember},
      {"a local header without its signature",
       member(small, 8, [](ZipMemberSpec& m) { m.local_signature = false; }), kCheckReads, true,
       kDamagedArchiveMember},
      {"over 1 MiB, read as far as the check reads", member(large, 8, as_is), kCheckReads, true,
       ""},
      {"over 1 MiB, read whole", member(large, 8, as_is), whole, true, ""},
      {"over 1 MiB, a wrong CRC-32 that the check never reaches",
       member(large, 8, [](ZipMemberSpec& m) { m.crc32 = 1; }), kCheckReads, true, ""},
      {"over 1 MiB, a wrong CRC-32, read whole",
       member(large, 8, [](ZipMemberSpec& m) { m.crc32 = 1; }), whole, true, kDamagedArchiveMember},
      {"over 1 MiB, garbled past what the check reads",
       member(large, 8, [&](ZipMemberSpec& m) { m.stored = garbled_late; }), kCheckReads, true, ""},
      {"over 1 MiB, garbled past what the check reads, read whole",
       member(large, 8, [&](ZipMemberSpec& m) { m.stored = garbled_late; }), whole, true,
       kDamagedArchiveMember},
      {"over 1 MiB, garbled within what the check reads",
       member(large, 8, [&](ZipMemberSpec& m) { m.stored = garbled_early; }), kCheckReads, true,
       kDamagedArchiveMember},
      {"over 1 MiB by its length, ending within what the check reads",
       member(small, 8, [&](ZipMemberSpec& m) { m.uncompressed_size = whole; }), kCheckReads, true,
       kDamagedArchiveMember},
  };
  // Each case is a one-member archive, and member 0 is read into a buffer of the case's size.
  for (const Case& c : cases) {
    const Bytes archive = BuildZip({c.member}).bytes;
    const MemberRead read = ReadMember(archive, 0, c.buffer);
    EXPECT_EQ(read.read.opened, c.opened) << c.what;
    // `length` reports the stated uncompressed size, or the content size when none was set, even
    // for refused or damaged members.
    EXPECT_EQ(read.read.length, c.member.uncompressed_size.value_or(c.member.content.size()))
        << c.what;
    EXPECT_EQ(read.read.read_error, c.error) << c.what;
    // Within these cases every error is a damage reason, so `damaged` must be set exactly when an
    // error is expected.
    EXPECT_EQ(read.read.damaged, !c.error.empty()) << c.what;
    if (c.opened && c.error.empty()) {
      // The bytes that fit are compared. For example, 100,000 bytes into a 65,540-byte buffer
      // gives 65,540, and a buffer of 0 gives none.
      const std::size_t expected = std::min(c.buffer, c.member.content.size());
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), c.member.content.begin(),
                             c.member.content.begin() + static_cast<std::ptrdiff_t>(expected)) &&
                  read.bytes.size() == expected)
          << c.what;
    } else {
      // A refused or damaged member reports no bytes, even if some were produced before the fault
      // showed.
      EXPECT_EQ(read.read.bytes_read, 0u) << c.what;
    }
  }
}

TEST(ZipArchiveTest, RefusesMembersThatShareData) {
  const Bytes a = Incompressible(3000, 1);
  const Bytes b = Incompressible(3000, 2);
  const Bytes c = Incompressible(3000, 3);
  // The third record points at the first member's local header.
  ZipMemberSpec shared = Member("C.CAS", a);
  // Offset 0 is the first member's own header. Both records that use it must read as damaged,
  // while B, which nothing shares, reads cleanly.
  shared.local_header_offset = 0;
  const Bytes sharing = BuildZip({Member("A.CAS", a), Member("B.CAS", b), shared}).bytes;
  EXPECT_EQ(ReadMember(sharing, 0, kCheckReads).read.read_error, kDamagedArchiveMember);
  EXPECT_EQ(ReadMember(sharing, 1, kCheckReads).read.read_error, "");
  EXPECT_EQ(ReadMember(sharing, 2, kCheckReads).read.read_error, kDamagedArchiveMember);

  // The first member's data reach over the second's local header, with the checksum of the
  // bytes they cover.
  ZipMemberSpec overlapping = Member("A.CAS", a, 0);
  // 3,040 bytes run from A's data over the start of B's local header.
  overlapping.compressed_size = a.size() + 40;
  overlapping.uncompressed_size = a.size() + 40;
  const std::vector<ZipMemberSpec> members = {overlapping, Member("B.CAS", b), Member("C.CAS", c)};
  const BuiltZip first_build = BuildZip(members);
  const auto covered = first_build.bytes.begin() + first_build.data_offsets[0];
  // The first build only locates A's data. The sizes are unchanged in the second build, so the
  // layout and offset stay the same. The CRC then matches the 3,040 bytes covered, leaving the
  // overlap as the only fault.
  overlapping.crc32 = testing::Crc32Of(Bytes(covered, covered + a.size() + 40));
  const Bytes overlap = BuildZip({overlapping, members[1], members[2]}).bytes;
  EXPECT_EQ(ReadMember(overlap, 0, kCheckReads).read.read_error, kDamagedArchiveMember);
  EXPECT_EQ(ReadMember(overlap, 1, kCheckReads).read.read_error, "");
}

TEST(ZipArchiveTest, StopsInflatingAtTheStatedLength) {
  // Some 1.2 MB of deflate data that claim to make 1,000 bytes: one piece of them is read.
  const Bytes content = HalfCompressible(std::size_t{2} << 20);
  ZipMemberSpec bomb = Member("BOMB.CAS", content);
  bomb.uncompressed_size = 1000;
  // The CRC matches the first 1,000 bytes, so only output beyond the stated length shows the
  // damage.
  bomb.crc32 = testing::Crc32Of(Bytes(content.begin(), content.begin() + 1000));
  testing::FaultySource source(BuildZip({bomb}).bytes);
  std::string failure;
  const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(source, &failure);
  ASSERT_NE(archive, nullptr);
  ZipArchive::EntryCursor cursor = archive->Entries();
  ZipEntry entry;
  ASSERT_EQ(cursor.Next(&entry, &failure), Step::kEntry);
  // Reads are counted only from here, after Open and listing, so the count covers the member
  // alone.
  const int reads_before = source.reads();
  Bytes buffer(kCheckReads);
  MemberScratch scratch;
  EXPECT_EQ(archive->ReadMember(entry, buffer, scratch).read_error, kDamagedArchiveMember);
  EXPECT_LE(source.reads() - reads_before, 2);  // the local header and one piece of data
}

TEST(ZipArchiveTest, GivesTheSystemsReasonWhenAMemberCannotBeRead) {
  const Bytes content = HalfCompressible(200000);
  const BuiltZip built = BuildZip({Member("A.CAS", content)});
  for (const std::uint64_t fail_at :
       {built.local_header_offsets[0] + 4, built.data_offsets[0], built.data_offsets[0] + 50000}) {
    testing::FaultySource source(built.bytes);
    std::string failure;
    const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(source, &failure);
    ASSERT_NE(archive, nullptr);
    ZipArchive::EntryCursor cursor = archive->Entries();
    ZipEntry entry;
    ASSERT_EQ(cursor.Next(&entry, &failure), Step::kEntry);
    // The fault is set after Open and listing, so only the member's own reads meet it.
    source.FailReadsAt(fail_at, "Input/output error");
    Bytes buffer(kCheckReads);
    MemberScratch scratch;
    const EntryRead read = archive->ReadMember(entry, buffer, scratch);
    // The member opens, then the read fails with the system's message. This is not reported as
    // damage, and no bytes are counted.
    EXPECT_TRUE(read.opened);
    EXPECT_EQ(read.read_error, "Input/output error") << fail_at;
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.bytes_read, 0u);
  }
}

TEST(ZipArchiveTest, OneScratchServesOneMemberAfterAnother) {
  const Bytes a = HalfCompressible(300000);
  const Bytes b = Incompressible(1000);
  ZipMemberSpec broken = Member("X.CAS", a);
  // A wrong CRC, so the middle member always reads as damaged.
  broken.crc32 = 7;
  const Bytes archive = BuildZip({Member("A.CAS", a), broken, Member("B.CAS", b)}).bytes;
  MemorySource source(archive);
  std::string failure;
  const std::unique_ptr<ZipArchive> opened = ZipArchive::Open(source, &failure);
  ASSERT_NE(opened, nullptr);
  std::vector<ZipEntry> entries(3);
  ZipArchive::EntryCursor cursor = opened->Entries();
  for (ZipEntry& entry : entries) ASSERT_EQ(cursor.Next(&entry, &failure), Step::kEntry);
  MemberScratch scratch;
  // 300,000 bytes is under 1 MiB, so each read of A inflates it whole and checks its CRC.
  Bytes buffer(a.size());
  // Two rounds check that the scratch works after a damaged read and after sound ones, with no
  // state left over from the member before.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(opened->ReadMember(entries[1], buffer, scratch).read_error, kDamagedArchiveMember);
    EntryRead read = opened->ReadMember(entries[0], buffer, scratch);
    EXPECT_EQ(read.read_error, "");
    EXPECT_TRUE(std::equal(a.begin(), a.end(), buffer.begin()));
    read = opened->ReadMember(entries[2], buffer, scratch);
    EXPECT_EQ(read.read_error, "");
    // B fills only the first 1,000 bytes, so only those are compared. The rest of the buffer still
    // holds A's bytes.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), buffer.begin()));
  }
}

}  // namespace
}  // namespace tvc
