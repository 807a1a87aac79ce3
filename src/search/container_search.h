// The search through containers: a pattern's directory part may pass through ZIP archives and disk
// images as through folders (`*.zip/*.dsk/*.cas`), and the files found inside are read by the run
// as any file. A pattern that passes through no container is the platform's search, unchanged.
#ifndef TVC_SEARCH_CONTAINER_SEARCH_H_
#define TVC_SEARCH_CONTAINER_SEARCH_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tvc {

class MemberScratch;

// One component of a path: its text, and where it lies in the whole.
struct PathComponent {
  std::string_view text;
  std::size_t begin = 0;  // offset of its first byte
  std::size_t end() const { return begin + text.size(); }
};

// The components of `path` between the characters of `separators`, in order. Empty components
// and "." are dropped where `drop_empty` says so (inside a container); outside, every component
// is kept, so that a drive ("C:") or the empty parts of a UNC prefix stay where they are.
std::vector<PathComponent> SplitPath(std::string_view path, std::string_view separators,
                                     bool drop_empty);

// Starts the search for a parameter's pattern, through the containers that its directory part
// names:
// - Outside a container, a directory component ending in ".zip", ".dsk" or ".img" (any case) is a
//   container when it holds '*' or '?' (the platform's search for it, as a final part, gives the
//   containers), or when the platform's search for it finds a regular file (a folder of that name
//   stays a folder).
// - Inside one, what follows is split at '/' and '\'. A component ending in a container's
//   extension that names stored files (wildcards matched, or the name compared literally, without
//   regard to case) passes into each of them, read whole; any other component names a stored
//   folder. The final part matches the stored files' names as a wildcard pattern, wildcards or
//   none. Files come in the order the container stores them.
// - A container that cannot be opened or listed is a failure step whose match->name is the
//   container, as the parameter spells the path to it, with its matched name.
// The platform must outlive the search.
std::unique_ptr<FileSearch> StartContainerSearch(Platform& platform, const std::string& pattern);

// Reads the files that the search found inside containers, and hands every other file to
// `files`. Files inside containers are read only by the run's thread, in their turn (see
// StepRequest::ReadInTurnOnly): one scratch serves them all.
class ContainerReader final : public FileReader {
 public:
  explicit ContainerReader(FileReader& files);
  ~ContainerReader() override;
  ContainerReader(const ContainerReader&) = delete;
  ContainerReader& operator=(const ContainerReader&) = delete;

  bool TellsWhatIsInMemory() const override { return files_.TellsWhatIsInMemory(); }

  // A file inside a container: its length is the one its container states; one that cannot be
  // opened (another method, encryption, another disk) is kCannotOpen; damage is a read error at
  // the offset where the trusted bytes stop, its reason the container's.
  ReadOutcome ReadFileStart(const FoundFile& file, StartBuffer& buffer, Waiting waiting,
                            FileStart* start) override;
  using FileReader::ReadFileStart;

 private:
  FileReader& files_;
  std::unique_ptr<MemberScratch> scratch_;  // made at the first file inside a container
};

}  // namespace tvc

#endif  // TVC_SEARCH_CONTAINER_SEARCH_H_
