// Fuzzes the FAT12/FAT16 reader over arbitrary bytes: the parameter block, listings of the root
// and of subdirectories, and reading every file as far as the check reads, through the image and
// through the container that lists it as a folder.
//
// Input: one control byte, then the image. The control byte's low bit stages a read failure of
// the source, and its upper seven bits say where, from the first byte to the last. Without the
// failure: every name is valid UTF-8 and not empty; a file read gives every byte that fits, or the
// bytes before a break with "Damaged disk image", and a shorter read gives the same bytes. With
// the failure, the outcomes agree with the sound run's up to the first failure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/container.h"
#include "archive/fat_image.h"
#include "support/faulty_source.h"
#include "text/utf8.h"

namespace {

using tvc::EntryRead;
using tvc::FatEntry;
using tvc::FatImage;

constexpr std::size_t kCheckReads = 65540;
constexpr std::size_t kShorterRead = 777;
constexpr std::size_t kMostFiles = 64;
constexpr std::size_t kMostDirectories = 16;
constexpr int kMostDepth = 4;
constexpr std::string_view kFailure = "Input/output error";

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Walk {
  const FatImage& image;
  bool failing;
  std::vector<std::string> outcome;
  std::size_t files = 0;
  std::size_t directories = 0;

  // Reads `file` into `buffer` and checks the outcome's form.
  EntryRead ReadInto(const FatEntry& file, std::vector<std::uint8_t>& buffer) {
    const EntryRead read = image.ReadFile(file, buffer);
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), file.size);
    Require(read.opened && read.length == file.size && read.bytes_read <= wanted);
    if (read.read_error.empty()) {
      Require(!read.damaged && read.bytes_read == wanted);
    } else if (read.damaged) {
      Require(read.read_error == tvc::kDamagedDiskImage && read.bytes_read < wanted);
    } else {
      Require(failing && read.read_error == kFailure);
    }
    return read;
  }

  void CheckFile(const FatEntry& file) {
    std::vector<std::uint8_t> start(kCheckReads);
    const EntryRead read = ReadInto(file, start);
    // A shorter read gives the same bytes, and stops where the longer one does if that is first.
    std::vector<std::uint8_t> shorter(kShorterRead);
    const EntryRead short_read = ReadInto(file, shorter);
    if (!failing) {
      Require(std::equal(shorter.begin(), shorter.begin() + short_read.bytes_read, start.begin()));
      if (read.bytes_read < kShorterRead) {
        Require(short_read.bytes_read == read.bytes_read &&
                short_read.read_error == read.read_error);
      } else {
        Require(short_read.read_error.empty());
      }
    }
    outcome.push_back(file.name + ":" + read.read_error + std::to_string(read.bytes_read));
  }

  void List(const FatEntry* directory, int depth) {
    std::vector<FatEntry> entries;
    const std::string failure =
        directory == nullptr ? image.ListRoot(&entries) : image.ListDirectory(*directory, &entries);
    if (!failure.empty()) {
      Require(failure == tvc::kDamagedDiskImage || (failing && failure == kFailure));
      outcome.push_back("!" + failure);
      return;
    }
    Require(entries.size() <= FatImage::kMaxDirectoryEntries);
    for (const FatEntry& entry : entries) {
      Require(!entry.name.empty() && tvc::IsValidUtf8(entry.name));
      Require((entry.attributes & FatEntry::kVolumeLabel) == 0);
      if (entry.is_directory()) {
        Require(entry.size == 0);
        if (depth < kMostDepth && directories++ < kMostDirectories) List(&entry, depth + 1);
      } else if (files++ < kMostFiles) {
        CheckFile(entry);
      }
    }
  }
};

std::vector<std::string> Exercise(tvc::ByteSource& source, bool failing) {
  std::string failure;
  const std::unique_ptr<FatImage> image = FatImage::Open(source, &failure);
  if (image == nullptr) {
    Require(failure == tvc::kNotDiskImage || (failing && failure == kFailure));
    return {"!" + failure};
  }
  Require(image->cluster_count() > 0 && image->cluster_count() < 65525);
  Require((image->type() == tvc::FatType::kFat12) == (image->cluster_count() < 4085));
  Walk walk{*image, failing, {}};
  walk.List(nullptr, 0);

  // The same image as a folder: every visible file of every subdirectory of the top.
  const std::unique_ptr<tvc::Container> container =
      tvc::Container::Open(tvc::ContainerKind::kDiskImage, source, &failure);
  if (container == nullptr) return walk.outcome;
  const std::unique_ptr<tvc::ContainerListing> listing =
      container->ListFiles({"any"}, [](std::string_view, std::string_view) { return true; });
  tvc::ContainerFile file;
  for (std::size_t steps = 0; steps < kMostFiles; ++steps) {
    const tvc::ContainerListing::Step step = listing->Next(&file, &failure);
    if (step == tvc::ContainerListing::Step::kEnd) break;
    if (step == tvc::ContainerListing::Step::kFailure) {
      Require(failure == tvc::kDamagedDiskImage || (failing && failure == kFailure));
      continue;
    }
    const auto* entry = std::get_if<FatEntry>(&file.entry);
    Require(entry != nullptr && entry->is_visible_file() && file.length == entry->size);
  }
  return walk.outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> image(data + 1, data + size);
  tvc::testing::FaultySource sound(image);
  const std::vector<std::string> expected = Exercise(sound, false);
  if ((data[0] & 1) != 0) {
    tvc::testing::FaultySource failing(image);
    failing.FailReadsAt(image.size() * (data[0] >> 1) / 127, std::string(kFailure));
    const std::vector<std::string> outcome = Exercise(failing, true);
    for (std::size_t i = 0; i < std::min(outcome.size(), expected.size()); ++i) {
      if (outcome[i].find(kFailure) != std::string::npos) break;
      Require(outcome[i] == expected[i]);
    }
  }
  return 0;
}
