// ZIP archives and disk images as folders that a search passes through. A container lists the
// regular files of a folder inside it in the order that it stores them, and reads any of them.
// Which stored folders a pattern's directory components name is the caller's rule, handed in as a
// comparison; so is which of the listed files a final part matches.
#ifndef TVC_ARCHIVE_CONTAINER_H_
#define TVC_ARCHIVE_CONTAINER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/byte_source.h"
#include "archive/fat_image.h"
#include "archive/outcomes.h"
#include "archive/zip_archive.h"

namespace tvc {

enum class ContainerKind {
  kNone,        // not a container
  kZipArchive,  // a name ending in ".zip"
  kDiskImage,   // a name ending in ".dsk" or ".img": FAT12 or FAT16
};

// What kind of container a file's name says it is, its extension compared without regard to the
// case of ASCII letters.
ContainerKind ContainerKindOf(std::string_view name);

// A regular file inside a container.
struct ContainerFile {
  std::string name;          // the bare name in UTF-8: the last part of a ZIP path, a FAT NAME.EXT
  std::uint64_t length = 0;  // ZIP: the stated uncompressed size; FAT: the size in the entry
  std::variant<ZipEntry, FatEntry> entry;  // where it lies, for the container that listed it
};

// Whether a directory component of a pattern names a stored folder, both in UTF-8.
using SameFolder = std::function<bool(std::string_view component, std::string_view stored)>;

// The files of one folder (or of several, where a component names more than one stored folder).
class ContainerListing {
 public:
  enum class Step {
    kFile,     // *file holds the next file
    kFailure,  // *failure: kDamagedDiskImage (a folder on the way could not be listed; files of
               // other folders may follow), kDamagedZipArchive (the archive changed since it was
               // opened), or the source's reason
    kEnd,      // nothing further; every later step is kEnd too
  };
  virtual ~ContainerListing() = default;
  virtual Step Next(ContainerFile* file, std::string* failure) = 0;
};

class Container {
 public:
  // Opens the container of `kind` (kZipArchive or kDiskImage) that `source` holds. On failure
  // returns nullptr and sets *failure to kNotZipArchive, kDamagedZipArchive, kNotDiskImage, or
  // the source's reason. `source` must outlive the container.
  static std::unique_ptr<Container> Open(ContainerKind kind, ByteSource& source,
                                         std::string* failure);

  virtual ~Container() = default;

  // Lists the regular files of the folders that `folders` names, from the container's top, each
  // component compared with the stored folder names by `same_folder`; empty `folders` lists the
  // top. In the stored order. Shown are:
  //   ZIP: entries that are not directory entries, whose path, split at '/' and '\' (empty and
  //        "." parts dropped), has one part more than `folders`, each folder part the same folder
  //        as its component.
  //   FAT: files not marked hidden, system, volume label or directory, of every subdirectory that
  //        the components name in turn (hidden subdirectories are passed through).
  // The container must outlive the listing.
  virtual std::unique_ptr<ContainerListing> ListFiles(std::vector<std::string> folders,
                                                      SameFolder same_folder) const = 0;

  // Reads the start of `file`, which this container listed, into `bytes`: see
  // ZipArchive::ReadMember and FatImage::ReadFile for the outcomes. Safe from several threads at
  // once if the source is, each with a scratch of its own.
  virtual EntryRead Read(const ContainerFile& file, std::span<std::uint8_t> bytes,
                         MemberScratch& scratch) const = 0;
};

// Reads `file` of `container` whole into memory, to be opened as a container of its own. On
// failure returns nullptr and sets *failure to kContainerTooLarge (over kMaxNestedContainerSize),
// kUnreadableArchiveMember (a member that cannot be opened or is damaged, a chain that breaks), or
// the source's reason (a read of the outer file failed).
std::unique_ptr<MemorySource> ReadNestedContainer(const Container& container,
                                                  const ContainerFile& file, MemberScratch& scratch,
                                                  std::string* failure);

// The parts of a ZIP member's path: split at '/' and '\', without empty and "." parts.
std::vector<std::string_view> ZipPathParts(std::string_view path);

}  // namespace tvc

#endif  // TVC_ARCHIVE_CONTAINER_H_
