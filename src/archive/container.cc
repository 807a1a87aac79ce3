/*
 * Puts ZIP archives and FAT images behind one Container interface and lists their files through
 * listings that keep their place between Next calls. ZipListing walks the archive's entry cursor
 * once, keeping files whose path sits exactly in the named folders. FatListing lists the root on
 * its first Next, then descends depth first through the subdirectories that the components name,
 * holding a stack of directories with their next index. Reads go back through the container with
 * the variant entry that the listing stored. ReadNestedContainer reads a whole member into a
 * MemorySource so that it can be opened as a container of its own.
 */
#include "archive/container.h"

#include <cstddef>
#include <utility>

namespace tvc {

namespace {

// Only the name's ASCII capitals are lowered, so `extension` must be given in lower case:
// "GAME.ZIP" has the tail ".ZIP", which becomes ".zip" and matches. A name shorter than the
// extension never matches.
bool EndsWithIgnoringCase(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

class ZipListing final : public ContainerListing {
 public:
  ZipListing(const ZipArchive& archive, std::vector<std::string> folders, SameFolder same_folder)
      : cursor_(archive.Entries()),
        folders_(std::move(folders)),
        same_folder_(std::move(same_folder)) {}

  // Loops past directory entries and entries outside the folders, so each call gives one file. On
  // kFailure the cursor has already set *failure.
  Step Next(ContainerFile* file, std::string* failure) override {
    ZipEntry entry;
    for (;;) {
      switch (cursor_.Next(&entry, failure)) {
        case ZipArchive::EntryCursor::Step::kEnd:
          return Step::kEnd;
        case ZipArchive::EntryCursor::Step::kFailure:
          return Step::kFailure;
        case ZipArchive::EntryCursor::Step::kEntry:
          break;
      }
      if (entry.is_directory) continue;
      const std::vector<std::string_view> parts = ZipPathParts(entry.name);
      // With folders {"GAMES"}, "games/./doom/x.exe" splits into games, doom, x.exe: three parts,
      // not two, so it is skipped. "games\doom.exe" gives two parts, and same_folder("GAMES",
      // "games") decides.
      if (parts.size() != folders_.size() + 1 || !InFolders(parts)) continue;
      // `parts` views the bytes of entry.name, so the name and length must be taken before the
      // entry is moved out below.
      file->name = std::string(parts.back());
      file->length = entry.uncompressed_size;
      file->entry = std::move(entry);
      return Step::kFile;
    }
  }

 private:
  // Compares only the folder parts; the last part, the file's name, is left for the caller to
  // match.
  bool InFolders(const std::vector<std::string_view>& parts) const {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (!same_folder_(folders_[i], parts[i])) return false;
    }
    return true;
  }

  ZipArchive::EntryCursor cursor_;
  const std::vector<std::string> folders_;
  const SameFolder same_folder_;
};

class ZipContainer final : public Container {
 public:
  explicit ZipContainer(std::unique_ptr<ZipArchive> archive) : archive_(std::move(archive)) {}

  std::unique_ptr<ContainerListing> ListFiles(std::vector<std::string> folders,
                                              SameFolder same_folder) const override {
    return std::make_unique<ZipListing>(*archive_, std::move(folders), std::move(same_folder));
  }

  EntryRead Read(const ContainerFile& file, std::span<std::uint8_t> bytes,
                 MemberScratch& scratch) const override {
    const auto* entry = std::get_if<ZipEntry>(&file.entry);
    // A file whose entry holds the other variant, one that a FAT container listed, gets a default
    // EntryRead.
    return entry != nullptr ? archive_->ReadMember(*entry, bytes, scratch) : EntryRead();
  }

 private:
  std::unique_ptr<ZipArchive> archive_;
};

// Walks the subdirectories that the components name, depth first in the stored order, and gives
// the files of those at the end of the walk.
class FatListing final : public ContainerListing {
 public:
  FatListing(const FatImage& image, std::vector<std::string> folders, SameFolder same_folder)
      : image_(image), folders_(std::move(folders)), same_folder_(std::move(same_folder)) {}

  Step Next(ContainerFile* file, std::string* failure) override {
    // Listing the root here rather than at construction lets a failure reach the caller through
    // Next. After such a failure walk_ stays empty, so the next call returns kEnd.
    if (!root_listed_) {
      root_listed_ = true;
      Directory root;
      const std::string reason = image_.ListRoot(&root.entries);
      if (!reason.empty()) {
        *failure = reason;
        return Step::kFailure;
      }
      walk_.push_back(std::move(root));
    }
    while (!walk_.empty()) {
      Directory& directory = walk_.back();
      // A directory that is used up is dropped, and the walk resumes at its parent's next entry.
      if (directory.next == directory.entries.size()) {
        walk_.pop_back();
        continue;
      }
      // The root is depth 0. With folders {"A", "B"}, the root's entries are compared with "A",
      // the entries at depth 1 with "B", and depth 2 gives the files.
      const std::size_t depth = walk_.size() - 1;
      // `directory` and `entry` refer into walk_; they are not used after push_back, which may
      // move its elements. next is advanced first, so an entry that was moved out is never visited
      // again.
      FatEntry& entry = directory.entries[directory.next++];
      if (depth == folders_.size()) {
        if (!entry.is_visible_file()) continue;
        file->name = entry.name;
        file->length = entry.size;
        file->entry = std::move(entry);
        return Step::kFile;
      }
      // Every subdirectory that matches is entered, so a component that names several stored
      // folders lists the files of each.
      if (!entry.is_directory() || !same_folder_(folders_[depth], entry.name)) continue;
      Directory subdirectory;
      const std::string reason = image_.ListDirectory(entry, &subdirectory.entries);
      // The failing subdirectory has already been passed, and the walk is kept, so later calls go
      // on with the other folders.
      if (!reason.empty()) {
        *failure = reason;
        return Step::kFailure;
      }
      walk_.push_back(std::move(subdirectory));
    }
    return Step::kEnd;
  }

 private:
  struct Directory {
    std::vector<FatEntry> entries;
    std::size_t next = 0;
  };

  const FatImage& image_;
  const std::vector<std::string> folders_;
  const SameFolder same_folder_;
  bool root_listed_ = false;
  std::vector<Directory> walk_;  // the root and the subdirectories below it, one per depth
};

class FatContainer final : public Container {
 public:
  explicit FatContainer(std::unique_ptr<FatImage> image) : image_(std::move(image)) {}

  std::unique_ptr<ContainerListing> ListFiles(std::vector<std::string> folders,
                                              SameFolder same_folder) const override {
    return std::make_unique<FatListing>(*image_, std::move(folders), std::move(same_folder));
  }

  EntryRead Read(const ContainerFile& file, std::span<std::uint8_t> bytes,
                 MemberScratch& /*scratch*/) const override {
    const auto* entry = std::get_if<FatEntry>(&file.entry);
    return entry != nullptr ? image_->ReadFile(*entry, bytes) : EntryRead();
  }

 private:
  std::unique_ptr<FatImage> image_;
};

}  // namespace

ContainerKind ContainerKindOf(std::string_view name) {
  if (EndsWithIgnoringCase(name, ".zip")) return ContainerKind::kZipArchive;
  if (EndsWithIgnoringCase(name, ".dsk") || EndsWithIgnoringCase(name, ".img")) {
    return ContainerKind::kDiskImage;
  }
  return ContainerKind::kNone;
}

// Any kind but kZipArchive, kNone included, is opened as a FAT image.
std::unique_ptr<Container> Container::Open(ContainerKind kind, ByteSource& source,
                                           std::string* failure) {
  if (kind == ContainerKind::kZipArchive) {
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(source, failure);
    if (archive == nullptr) return nullptr;
    return std::make_unique<ZipContainer>(std::move(archive));
  }
  std::unique_ptr<FatImage> image = FatImage::Open(source, failure);
  if (image == nullptr) return nullptr;
  return std::make_unique<FatContainer>(std::move(image));
}

std::unique_ptr<MemorySource> ReadNestedContainer(const Container& container,
                                                  const ContainerFile& file, MemberScratch& scratch,
                                                  std::string* failure) {
  // The size is checked before allocating, and the cast below then holds at most
  // kMaxNestedContainerSize.
  if (file.length > kMaxNestedContainerSize) {
    *failure = std::string(kContainerTooLarge);
    return nullptr;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length));
  const EntryRead read = container.Read(file, bytes, scratch);
  // A read that stops short with no error means the member's data ended before its stated length;
  // it counts as unreadable, like a member that cannot be opened or is damaged.
  if (!read.opened || read.damaged ||
      (read.read_error.empty() && read.bytes_read != bytes.size())) {
    *failure = std::string(kUnreadableArchiveMember);
    return nullptr;
  }
  if (!read.read_error.empty()) {
    *failure = read.read_error;
    return nullptr;
  }
  return std::make_unique<MemorySource>(std::move(bytes));
}

// `at` runs one past the end so that the last part is closed too. For example, "a//b\./c/" gives
// a, b and c. The parts view `path`, which must outlive them.
std::vector<std::string_view> ZipPathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
    const std::string_view part = path.substr(start, at - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = at + 1;
  }
  return parts;
}

}  // namespace tvc
