// Fuzzes the ZIP reader over arbitrary bytes: the end records, the central directory walk, the
// names, and reading every member as far as the check reads and whole, through the archive and
// through the container that lists it as a folder.
//
// Input: one control byte, then the archive. The control byte's low bit stages a read failure of
// the source, and its upper seven bits say where, from the first byte to the last. Without the
// failure: every name is valid UTF-8; a member read is either refused (cannot open), damaged with
// no bytes, or sound with every byte that fits; a member read whole has the stated CRC-32, and
// its start is what the read as far as the check reads gave. With the failure, the reasons are
// the failure's or the sound run's.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/container.h"
#include "archive/zip_archive.h"
#include "support/faulty_source.h"
#include "text/utf8.h"

namespace {

using tvc::EntryRead;
using tvc::ZipArchive;
using tvc::ZipEntry;

constexpr std::size_t kCheckReads = 65540;
constexpr std::size_t kMostMembers = 64;
constexpr std::uint64_t kMostWholeRead = std::uint64_t{4} << 20;
constexpr std::string_view kFailure = "Input/output error";

void Require(bool condition) {
  if (!condition) std::abort();
}

// What one member read gave.
struct MemberOutcome {
  EntryRead read;
  std::vector<std::uint8_t> bytes;
};

MemberOutcome Read(const ZipArchive& archive, const ZipEntry& entry, std::size_t size,
                   tvc::MemberScratch& scratch) {
  MemberOutcome outcome;
  outcome.bytes.resize(size);
  outcome.read = archive.ReadMember(entry, outcome.bytes, scratch);
  Require(outcome.read.bytes_read <= size);
  outcome.bytes.resize(outcome.read.bytes_read);
  return outcome;
}

// Checks one read of `entry` into `size` bytes against what a sound read must be.
void CheckRead(const ZipEntry& entry, const MemberOutcome& outcome, std::size_t size) {
  const EntryRead& read = outcome.read;
  Require(read.length == entry.uncompressed_size);
  if (!read.opened) {
    Require(read.bytes_read == 0 && read.read_error.empty());
    return;
  }
  if (read.damaged) {
    Require(read.read_error == tvc::kDamagedArchiveMember && read.bytes_read == 0);
    return;
  }
  if (!read.read_error.empty()) {
    Require(read.read_error == kFailure && read.bytes_read == 0);
    return;
  }
  Require(read.bytes_read == std::min<std::uint64_t>(size, entry.uncompressed_size));
  if (read.bytes_read == entry.uncompressed_size) {
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), outcome.bytes.data(), outcome.bytes.size());
    Require(static_cast<std::uint32_t>(crc) == entry.crc32);
  }
}

// Lists and reads the archive; returns the listing's outcome, for comparison with a failing run.
std::vector<std::string> Exercise(tvc::ByteSource& source, bool failing) {
  std::vector<std::string> outcome;
  std::string failure;
  const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(source, &failure);
  if (archive == nullptr) {
    Require(failure == tvc::kNotZipArchive || failure == tvc::kDamagedZipArchive ||
            (failing && failure == kFailure));
    outcome.push_back("!" + failure);
    return outcome;
  }
  tvc::MemberScratch scratch;
  ZipArchive::EntryCursor cursor = archive->Entries();
  ZipEntry entry;
  std::size_t members = 0;
  for (;;) {
    const ZipArchive::EntryCursor::Step step = cursor.Next(&entry, &failure);
    if (step == ZipArchive::EntryCursor::Step::kEnd) break;
    if (step == ZipArchive::EntryCursor::Step::kFailure) {
      Require(failing && failure == kFailure);
      outcome.push_back("!" + failure);
      break;
    }
    Require(tvc::IsValidUtf8(entry.name));
    Require(entry.is_directory ==
            (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\')));
    outcome.push_back(entry.name);
    if (members++ == kMostMembers) continue;

    const MemberOutcome start = Read(*archive, entry, kCheckReads, scratch);
    CheckRead(entry, start, kCheckReads);
    outcome.push_back(start.read.read_error + std::to_string(start.read.bytes_read));
    if (entry.uncompressed_size > kMostWholeRead) continue;
    const auto whole_size = static_cast<std::size_t>(entry.uncompressed_size);
    const MemberOutcome whole = Read(*archive, entry, whole_size, scratch);
    CheckRead(entry, whole, whole_size);
    // A member read whole is sound only if its start was; bytes agree where both are sound.
    if (!failing && whole.read.read_error.empty() && whole.read.opened) {
      Require(start.read.read_error.empty());
      Require(std::equal(start.bytes.begin(), start.bytes.end(), whole.bytes.begin()));
    }
  }

  // The same archive as a folder: its files at the top, each the last part of a listed path.
  std::string container_failure;
  const std::unique_ptr<tvc::Container> container =
      tvc::Container::Open(tvc::ContainerKind::kZipArchive, source, &container_failure);
  if (container == nullptr) return outcome;
  const std::unique_ptr<tvc::ContainerListing> listing =
      container->ListFiles({}, [](std::string_view, std::string_view) { return true; });
  tvc::ContainerFile file;
  for (std::size_t files = 0; files < kMostMembers; ++files) {
    const tvc::ContainerListing::Step step = listing->Next(&file, &container_failure);
    if (step != tvc::ContainerListing::Step::kFile) break;
    Require(!file.name.empty() && file.name.find_first_of("/\\") == std::string::npos);
    std::vector<std::uint8_t> bytes(kCheckReads);
    const EntryRead read = container->Read(file, bytes, scratch);
    Require(read.length == file.length);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> archive(data + 1, data + size);
  tvc::testing::FaultySource sound(archive);
  const std::vector<std::string> expected = Exercise(sound, false);
  if ((data[0] & 1) != 0) {
    tvc::testing::FaultySource failing(archive);
    failing.FailReadsAt(archive.size() * (data[0] >> 1) / 127, std::string(kFailure));
    const std::vector<std::string> outcome = Exercise(failing, true);
    // Up to the first failure, the listing is the sound one.
    for (std::size_t i = 0; i < std::min(outcome.size(), expected.size()); ++i) {
      if (outcome[i].find(kFailure) != std::string::npos) break;
      Require(outcome[i] == expected[i]);
    }
  }
  return 0;
}
