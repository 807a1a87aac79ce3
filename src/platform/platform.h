// The few operating-system services that the tools use. Each platform implements this interface
// in a file of its own (platform_posix.cc, platform_win32.cc); the driver and the image checks see
// nothing else of the system. Every failure is translated once, in the backend, into a Status
// that carries the system's reason.
#ifndef TVC_PLATFORM_PLATFORM_H_
#define TVC_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_source.h"
#include "platform/exit_status.h"
#include "platform/output_sink.h"
#include "platform/status.h"
#include "text/characters.h"

namespace tvc {

// What reading the start of a file found.
struct FileStart {
  std::size_t bytes_read = 0;        // bytes read into the caller's buffer, from offset 0
  std::int64_t file_length = 0;      // the whole file's length in bytes, 64-bit
  Status read_error = Status::Ok();  // not ok: a read failed at offset `bytes_read`
};

// How reading the start of a file ended.
enum class ReadOutcome {
  kRead,        // the file was opened and read; FileStart tells how far
  kCannotOpen,  // missing, a directory, no access, or not a regular file (a FIFO, a device)
  kWouldWait,   // Waiting::kOnlyFromMemory: some bytes are not in memory yet; nothing was read
  kShortOfResources,  // the process or the system ran out of descriptors or memory for the open:
                      // says nothing about the file, which may open once others are closed
};

// Whether a read may wait for a device.
enum class Waiting {
  kAsNeeded,        // as long as it takes
  kOnlyFromMemory,  // only what the system holds in memory; anything else is kWouldWait. Only
                    // for a reader whose TellsWhatIsInMemory() is true.
};

// What the search knows of an entry's type before anything is opened.
enum class EntryType {
  kRegular,  // a regular file
  kUnknown,  // not told by the listing (a symbolic link, a file system without types)
  kOther,    // a FIFO, a device, a socket: never opened, since opening one has effects
};

// A folder that a search listed, held open by the backend that listed it.
class ListedFolder;

// A file inside a container (a ZIP archive, a disk image) that the search through containers
// found. What it holds is that search's own; the platform never opens it.
class ContainedEntry {
 public:
  virtual ~ContainedEntry() = default;
};

// One directory entry that a search returned.
struct FoundFile {
  std::string name;  // the bare name, as the report shows it
  std::string path;  // how the backend opens it: the pattern's directory part and the name,
                     // spelled as the backend needs (Windows: the whole path, in UTF-8)
  EntryType type = EntryType::kUnknown;
  // The file that standard output writes to (the run's own report): it is read only in its turn,
  // never ahead, so that the report does not depend on how far it was written.
  bool is_standard_output = false;
  // Where the backend lists a folder and opens its matches there (POSIX): the folder as it was
  // listed, kept open as long as a match of it is, so that the file opened is the one listed
  // whatever has become of the folder's path since. Empty where the match is opened by its path.
  std::shared_ptr<const ListedFolder> folder = nullptr;
  // A file inside a container: `path` then only names it, and the platform never reads it.
  std::shared_ptr<const ContainedEntry> contained = nullptr;
};

// One command-line parameter: "-l", a file name or a pattern. Where the system spells names
// otherwise than the report shows them (Windows: UTF-16, shown in the ANSI code page), a name that
// the report cannot show exactly is still searched exactly.
struct Parameter {
  std::string text;   // as the search takes it
  std::string shown;  // as the report shows it
};

// Where a file's first bytes go. The reader asks for it once the file is open and measured, so that
// the buffer can fit the file instead of the largest image.
class StartBuffer {
 public:
  virtual ~StartBuffer() = default;
  // The bytes to read the start of a file of `file_length` bytes into: at most what is wanted,
  // empty when nothing is. A length of 0 may hide content (a file the system cannot measure), so
  // it gets the most that is wanted. std::nullopt when there is no memory for it now: the reader
  // then closes the file and answers kShortOfResources. May be called from any reading thread,
  // and must not allocate there.
  virtual std::optional<std::span<std::uint8_t>> BufferFor(std::int64_t file_length) = 0;
};

// A StartBuffer over memory that the caller holds, whatever the file's length.
class FixedStartBuffer final : public StartBuffer {
 public:
  explicit FixedStartBuffer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::span<std::uint8_t>> BufferFor(std::int64_t /*file_length*/) override {
    return bytes_;
  }

 private:
  std::span<std::uint8_t> bytes_;
};

// The least a reader of images needs of the system: the start of a regular file, read in one call.
class FileReader {
 public:
  virtual ~FileReader() = default;

  // Whether Waiting::kOnlyFromMemory can be asked for: the system can tell whether a read would
  // wait for a device.
  virtual bool TellsWhatIsInMemory() const = 0;

  // Opens `file` if it is a regular file, for reading only, sharing it with other programs;
  // measures it; reads its first bytes into the buffer that `buffer` gives for its length, until
  // that is full or the file ends or a read fails; and closes it. A FIFO, a device or anything else
  // that is not a regular file is never opened (kCannotOpen); a file whose type the search did not
  // know is looked at first. A file that cannot be opened leaves no trace. Safe to call from
  // several threads at once.
  virtual ReadOutcome ReadFileStart(const FoundFile& file, StartBuffer& buffer, Waiting waiting,
                                    FileStart* start) = 0;

  // The same into memory that the caller holds.
  ReadOutcome ReadFileStart(const FoundFile& file, std::span<std::uint8_t> buffer, Waiting waiting,
                            FileStart* start) {
    FixedStartBuffer fixed(buffer);
    return ReadFileStart(file, fixed, waiting, start);
  }
};

// What one step of a search brings.
enum class SearchStep {
  kMatch,    // a matching entry
  kFailure,  // the system could not search all of it; matches may still follow
  kEnd,      // nothing further
};

// A running search for one pattern. Matches are regular entries (never directories, never "."
// or ".."); which entries count as hidden and in which order they come is the backend's rule.
// That nothing is there (a missing file or directory) is no failure: the search simply ends.
class FileSearch {
 public:
  virtual ~FileSearch() = default;
  // Takes the next step: fills *match for kMatch, or *failure with the system's reason for
  // kFailure. On kFailure, a search through containers sets match->name to the container that
  // could not be opened or listed, as the report shows it; every other failure is the parameter's
  // own and leaves match->name as the caller left it (empty). Once kEnd has come, every further
  // step is kEnd.
  virtual SearchStep Next(FoundFile* match, Status* failure) = 0;
};

// What the process may use, as the system tells it when asked. 0 stands for "no limit" in each
// limit and for "not known" in each use.
struct ResourceLimits {
  std::uint64_t address_space = 0;         // bytes it may map (RLIMIT_AS)
  std::uint64_t address_space_in_use = 0;  // bytes it maps now
  std::uint64_t memory = 0;                // bytes its control group may hold (memory.max)
  std::uint64_t memory_in_use = 0;         // bytes its control group holds now
  std::uint64_t descriptors = 0;           // files it may hold open (RLIMIT_NOFILE)
};

// The process's limits and use as its system tells them now, what each backend's Limits()
// answers; one file per system (resource_limits_posix.cc, resource_limits_win32.cc).
ResourceLimits ReadResourceLimits();

class Platform : public FileReader {
 public:
  virtual ~Platform() = default;

  // The platform of the running process. argc and argv are main's; a platform that hands the
  // program one command line (Windows) may read that instead. Before anything else, every
  // allocation that fails from here on ends the process with kExitOutOfMemory and the line
  // "<tool_name>: out of memory" on standard error, so that no shortage of memory, however
  // early or deep, ends in an abort. `tool_name` must live as long as the process.
  static std::unique_ptr<Platform> Create(std::string_view tool_name, int argc, char** argv);

  // How the system spells file names: what a name's characters are, for its width in the report
  // and for where a cut may fall.
  virtual NameEncoding FileNameEncoding() const = 0;

  // Parameters 1 to n, never cut.
  virtual std::vector<Parameter> Parameters() = 0;

  // Starts a search for a file name or wildcard pattern, a parameter's text. An empty pattern, a
  // missing file or directory, or a pattern that names a directory yields a search without matches
  // and without failures; any other refusal of the system (no access, a loop of symbolic links, a
  // name too long, a disk error) is a failure step of the search.
  virtual std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) = 0;

  // Opens a regular file that a search found, for reading at any offset, as ReadFileStart opens
  // it: nothing else is ever opened (the failure then tells so), and the file opened is the one
  // listed. The file stays open while the source lives. On failure returns nullptr and sets
  // *failure to the system's reason (short_of_resources() for a want of descriptors or memory).
  // The source is read by one thread at a time.
  virtual std::unique_ptr<ByteSource> OpenByteSource(const FoundFile& file, Status* failure) = 0;

  // The characters that separate the folders of a path: "/" on POSIX, "/\\" on Windows.
  virtual std::string_view PathSeparators() const = 0;

  // A name stored in a container, in UTF-8, as the report shows names (Windows: in the ANSI code
  // page, with '?' for what it lacks); also the parameter's own text, which is UTF-8 too.
  virtual std::string ContainerNameShown(std::string_view name) const = 0;
  // Whether a name stored in a container is `component` without regard to case, every character
  // taken literally. Both in UTF-8.
  virtual bool SameContainerName(std::string_view component, std::string_view name) const = 0;
  // Whether a name stored in a container matches `pattern` without regard to case: '*' matches any
  // run of characters, '?' exactly one. Both in UTF-8.
  virtual bool ContainerNameMatches(std::string_view pattern, std::string_view name) const = 0;

  // The limits that bound how much the run may read ahead, as they stand now.
  virtual ResourceLimits Limits() const = 0;

  // Standard output, where the whole report goes.
  virtual OutputSink& StandardOutput() = 0;

  // Writes one diagnostic line to standard error. The caller ends the line with "\n", which the
  // backend writes as the system's line end (CR LF on Windows).
  virtual void WriteDiagnostic(std::string_view line) = 0;
};

}  // namespace tvc

#endif  // TVC_PLATFORM_PLATFORM_H_
