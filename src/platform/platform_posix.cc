// The platform services on POSIX systems (Linux, the BSDs, macOS).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "archive/byte_source.h"
#include "platform/out_of_memory.h"
#include "platform/platform.h"
#include "platform/posix_errors.h"
#include "platform/posix_search.h"
#include "platform/wildcard.h"
#include "text/case_folding.h"

namespace tvc {

// A listed folder's descriptor, closed when the last match of the folder goes.
class ListedFolder {
 public:
  ListedFolder(int descriptor, const struct stat& info)
      : descriptor_(descriptor), device_(info.st_dev), inode_(info.st_ino) {
    ++kept;
  }
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;
  ~ListedFolder() {
    ::close(descriptor_);
    --kept;
  }
  // How many folders are held open now.
  static std::size_t Kept() { return kept.load(); }

  int descriptor() const { return descriptor_; }
  bool IsTheFolder(const struct stat& info) const {
    return info.st_dev == device_ && info.st_ino == inode_;
  }

 private:
  inline static std::atomic<std::size_t> kept = 0;
  int descriptor_;
  dev_t device_;
  ino_t inode_;
};

namespace {

// Owns a descriptor and closes it on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads at `offset` into `buffer`, never waiting for a device when `only_cached`. Returns the
// count, or -1 with errno set; EAGAIN when only_cached and the bytes are not in memory.
ssize_t ReadAt(int fd, std::span<std::uint8_t> buffer, std::size_t offset, bool only_cached) {
  for (;;) {
    ssize_t count;
    if (only_cached) {
#ifdef RWF_NOWAIT
      iovec part = {buffer.data(), buffer.size()};
      count = ::preadv2(fd, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
      // A kernel or file system that cannot tell answers as if the bytes were not there.
      if (count < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) errno = EAGAIN;
#else
      errno = EAGAIN;  // no way to ask: as if the bytes were not there
      return -1;
#endif
    } else {
      count = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    }
    if (count >= 0 || errno != EINTR) return count;
  }
}

// Reads the file's start, from the system's memory alone when `waiting` says so. The file's
// length as fstat gave it bounds the reads, so that a whole image costs one read; a length of 0
// (an empty file, or one of /proc's, which hold more than they say) reads on until a read gives
// nothing.
ReadOutcome ReadStart(int fd, std::int64_t length, std::span<std::uint8_t> buffer, Waiting waiting,
                      FileStart* start) {
  const bool only_cached = waiting == Waiting::kOnlyFromMemory;
  start->file_length = length;
  if (buffer.empty()) return ReadOutcome::kRead;
  const std::size_t wanted =
      length > 0 ? std::min(buffer.size(), static_cast<std::size_t>(length)) : buffer.size();
  std::size_t total = 0;
  do {
    const ssize_t count = ReadAt(fd, buffer.subspan(total), total, only_cached);
    if (count == 0) break;
    if (count > 0) {
      total += static_cast<std::size_t>(count);
    } else if (errno == EAGAIN && only_cached) {
      return ReadOutcome::kWouldWait;
    } else {
      start->read_error = ErrnoStatus(errno);
      break;
    }
  } while (total < wanted);
  start->bytes_read = total;
  return ReadOutcome::kRead;
}

// Where a match is opened: in the folder that was listed, by its name there; or, for a name that
// no listing found, by its path from the current directory.
struct Location {
  int folder;
  const char* name;
};

// Allocates nothing: the name is the end of the path, after its last '/'.
Location LocationOf(const FoundFile& file) {
  if (!file.folder) return {AT_FDCWD, file.path.c_str()};
  const std::size_t slash = file.path.rfind('/');
  return {file.folder->descriptor(),
          file.path.c_str() + (slash == std::string::npos ? 0 : slash + 1)};
}

// Opens for reading only, without a lock: read-only files and files that another program holds
// open are checked like any other. O_NONBLOCK keeps the open from waiting: for a FIFO, where the
// type could not be looked at first, and for a lease. A regular file under a lease (a file
// server's oplock or delegation) refuses a non-blocking open while the lease holder is told to let
// go; the open is then made again, waiting as any reader waits (*waited tells), unless the read
// must not wait.
int OpenForReading(int folder, const char* name, Waiting waiting, bool* waited) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  const int fd = ::openat(folder, name, kFlags | O_NONBLOCK);
  if (fd >= 0 || ClassifyErrno(errno) != SystemFailure::kWouldWait ||
      waiting == Waiting::kOnlyFromMemory) {
    return fd;
  }
  *waited = true;
  int retried;
  do {
    retried = ::openat(folder, name, kFlags);
  } while (retried < 0 && errno == EINTR);
  return retried;
}

// Opening a FIFO releases a writer that waits for a reader, opening a device can rewind a tape or
// arm a watchdog: only regular files are opened for reading. Each of these opens one and returns
// its descriptor with *info filled, or -1 with *failed set. Both allocate nothing, since worker
// threads call them.
//
// Where the system has O_PATH and /proc: the entry is first opened with O_PATH, which opens
// nothing (no FIFO's writer is released, no device touched, no lease broken); fstat tells what it
// is; and only a regular file is opened for reading, through /proc/self/fd/N (`open_descriptors`
// is that folder), which reaches that very file, whatever has become of its name since.
int OpenRegularFileByDescriptor(int open_descriptors, Location where, Waiting waiting,
                                struct stat* info, ReadOutcome* failed) {
#ifdef O_PATH
  const FileDescriptor located(::openat(where.folder, where.name, O_PATH | O_CLOEXEC | O_NOCTTY));
  if (located.get() < 0) {
    *failed = OutcomeOfFailedOpen(ClassifyErrno(errno));
    return -1;
  }
  if (::fstat(located.get(), info) != 0 || !S_ISREG(info->st_mode)) {
    *failed = ReadOutcome::kCannotOpen;
    return -1;
  }
  char number[24];
  *std::to_chars(number, number + sizeof number - 1, located.get()).ptr = '\0';
  bool waited = false;
  const int fd = OpenForReading(open_descriptors, number, waiting, &waited);
  if (fd < 0) {
    *failed = OutcomeOfFailedOpen(ClassifyErrno(errno));
    return -1;
  }
  // The holder of a lease may have changed the file before it let go.
  if (waited && ::fstat(fd, info) != 0) {
    ::close(fd);
    *failed = ReadOutcome::kCannotOpen;
    return -1;
  }
  return fd;
#else
  static_cast<void>(open_descriptors), static_cast<void>(where), static_cast<void>(waiting);
  static_cast<void>(info);
  *failed = ReadOutcome::kCannotOpen;
  return -1;
#endif
}

// Elsewhere: a type that the search did not learn costs one stat first, and the open is checked
// with fstat, in case the entry was replaced in between.
int OpenRegularFileByName(EntryType type, Location where, Waiting waiting, struct stat* info,
                          ReadOutcome* failed) {
  *failed = ReadOutcome::kCannotOpen;
  if (type == EntryType::kUnknown &&
      (::fstatat(where.folder, where.name, info, 0) != 0 || !S_ISREG(info->st_mode))) {
    return -1;
  }
  bool waited = false;
  const int fd = OpenForReading(where.folder, where.name, waiting, &waited);
  if (fd < 0) {
    *failed = OutcomeOfFailedOpen(ClassifyErrno(errno));
    return -1;
  }
  if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder of the process's own open descriptors, /proc/self/fd, or -1 where the system has
// none (no /proc, or no O_PATH to open a file without opening it).
int OpenDescriptorsFolder() {
#ifdef O_PATH
  return ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#else
  return -1;
#endif
}

#ifdef RWF_NOWAIT
constexpr bool kCanReadOnlyFromMemory = true;
#else
constexpr bool kCanReadOnlyFromMemory = false;
#endif

// The matches of one pattern, gathered and sorted when the search starts, so that a report lists
// them in the same order on every run and every machine. The names lie back to back in one text
// and each match is a small record with a sort key, so that a directory of 100,000 images costs a
// few megabytes and a handful of allocations. A failure met while gathering comes first, then the
// matches gathered before it. The matches of a listing are opened in the folder that was listed.
class PosixFileSearch final : public FileSearch {
 public:
  explicit PosixFileSearch(std::string directory_part)
      : directory_part_(std::move(directory_part)) {}

  void Add(std::string_view name, EntryType type, bool is_standard_output) {
    matches_.push_back({NameSortKey(name), names_.size(), name.size(), is_standard_output,
                        static_cast<std::uint64_t>(type)});
    names_.append(name);
  }

  bool has_matches() const { return !matches_.empty(); }
  // The folder that the matches were listed in, where they are opened.
  void OpenMatchesIn(std::shared_ptr<const ListedFolder> folder) { folder_ = std::move(folder); }

  void Sort() {
    std::sort(matches_.begin(), matches_.end(), [this](const Match& a, const Match& b) {
      if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
      return NameLess(NameOf(a), NameOf(b));
    });
  }

  void Fail(int error_number) { failure_ = ErrnoStatus(error_number); }

  // Fills the caller's strings in place, so that a caller who keeps one FoundFile for the whole
  // search allocates nothing per match.
  SearchStep Next(FoundFile* match, Status* failure) override {
    if (!failure_.ok()) {
      *failure = std::exchange(failure_, Status::Ok());
      return SearchStep::kFailure;
    }
    if (next_ == matches_.size()) return SearchStep::kEnd;
    const Match& found = matches_[next_++];
    const std::string_view name = NameOf(found);
    match->name.assign(name);
    match->path.assign(directory_part_).append(name);
    match->type = static_cast<EntryType>(found.type);
    match->is_standard_output = found.is_standard_output;
    match->folder = folder_;
    if (next_ == matches_.size()) folder_.reset();  // the matches handed out hold it now
    return SearchStep::kMatch;
  }

 private:
  // Sixteen bytes a match: a name is at most 255 bytes long (NAME_MAX) and all of a directory's
  // names together far below 2^48.
  struct Match {
    std::uint64_t sort_key;    // NameSortKey of the name
    std::uint64_t begin : 48;  // in names_
    std::uint64_t length : 13;
    std::uint64_t is_standard_output : 1;
    std::uint64_t type : 2;  // an EntryType
  };
  static_assert(sizeof(Match) == 16);

  std::string_view NameOf(const Match& match) const {
    return std::string_view(names_).substr(static_cast<std::size_t>(match.begin),
                                           static_cast<std::size_t>(match.length));
  }

  std::string directory_part_;
  std::string names_;
  std::vector<Match> matches_;
  std::size_t next_ = 0;
  Status failure_ = Status::Ok();
  std::shared_ptr<const ListedFolder> folder_;  // empty for a name found without a listing
};

EntryType TypeOfMode(mode_t mode) {
  return S_ISREG(mode) ? EntryType::kRegular : EntryType::kOther;
}

// The file that standard output writes to, when it is a regular file (a report sent to a file):
// a match that is the same file is the run's own report. Looked at once a search.
class StandardOutputFile {
 public:
  static StandardOutputFile Now() {
    struct stat info;
    StandardOutputFile file;
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
      file.known_ = true;
      file.device_ = info.st_dev;
      file.inode_ = info.st_ino;
    }
    return file;
  }

  bool Is(const struct stat& info) const {
    return known_ && info.st_dev == device_ && info.st_ino == inode_;
  }
  // Whether an entry with this inode, listed in a folder on this device, may be it: a stat tells.
  bool MayBe(dev_t folder_device, ino_t entry_inode) const {
    return known_ && folder_device == device_ && entry_inode == inode_;
  }

 private:
  bool known_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// What the search learns of a listed entry before anything is opened.
struct ListedEntry {
  EntryType type;
  bool is_standard_output;
};

// What a directory entry is, through a symbolic link to what the link leads to; nothing for a
// directory, which is never a match. The entry's own type answers without a system call for most
// entries; a link, an entry of unknown type, or one whose inode is standard output's gets one
// stat. A link that leads nowhere is an entry all the same, of a type nobody knows: its open
// fails and says so.
std::optional<ListedEntry> LookAtEntry(int folder, dev_t folder_device, const dirent& entry,
                                       const StandardOutputFile& standard_output) {
#ifdef DT_DIR
  switch (ClassifyListedType(entry.d_type)) {
    case ListedType::kDirectory:
      return std::nullopt;
    case ListedType::kOther:
      return ListedEntry{EntryType::kOther, false};
    case ListedType::kRegular:
      if (!standard_output.MayBe(folder_device, entry.d_ino)) {
        return ListedEntry{EntryType::kRegular, false};
      }
      break;
    case ListedType::kAskTheSystem:
      break;
  }
#endif
  struct stat info;
  if (::fstatat(folder, entry.d_name, &info, 0) != 0)
    return ListedEntry{EntryType::kUnknown, false};
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  return ListedEntry{TypeOfMode(info.st_mode), standard_output.Is(info)};
}

// A parameter that names an existing entry exactly, or nothing when it names none or a directory.
// A symbolic link that leads nowhere is an entry too, as it is to a listing, whatever the reason.
// *lookup_error tells why nothing is there.
std::optional<EntryType> TypeOfExactName(const std::string& path,
                                         const StandardOutputFile& standard_output,
                                         int* lookup_error, bool* is_standard_output) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    *lookup_error = 0;
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    *is_standard_output = standard_output.Is(info);
    return TypeOfMode(info.st_mode);
  }
  *lookup_error = errno;
  if (MeansLeadsNowhere(errno) && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return EntryType::kUnknown;
  }
  return std::nullopt;
}

// At most one descriptor in this many that the process may hold goes to folders kept open for
// their matches, which the steps read ahead may hold for many folders at once: the rest are left
// for the files, and for listing the next folder.
constexpr rlim_t kDescriptorsPerKeptFolder = 16;

bool MayKeepAnotherFolder() {
  rlimit descriptors;
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY) {
    return true;
  }
  return ListedFolder::Kept() <
         std::max<rlim_t>(descriptors.rlim_cur / kDescriptorsPerKeptFolder, 1);
}

// The folder of the search's matches, listed through `listing`, to open them in later. The folder
// of the search before is kept for the next one when it is the same folder (the same inode), so
// that a run over many patterns in one folder holds one descriptor for them. When there are
// descriptors to spare for no further folder, nothing: the matches are then opened by their
// paths, as a reader of one file at a time opens them.
std::shared_ptr<const ListedFolder> KeepFolder(DIR* listing, const struct stat& info,
                                               std::weak_ptr<const ListedFolder>* last_folder) {
  if (std::shared_ptr<const ListedFolder> last = last_folder->lock()) {
    if (last->IsTheFolder(info)) return last;
  }
  if (!MayKeepAnotherFolder()) return nullptr;
  const int kept = ::fcntl(::dirfd(listing), F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return nullptr;
  auto folder = std::make_shared<const ListedFolder>(kept, info);
  *last_folder = folder;
  return folder;
}

// The pattern splits at its last '/' into a directory part, taken literally, and a final part,
// which may hold wildcards. A parameter that names an existing entry exactly (not a directory) is
// that entry alone, even when its name holds '*' or '?', as POSIX names may: a shell that
// expanded a pattern hands over such names, and they must not be expanded a second time. When
// listed, a name that begins with '.' counts as hidden unless the final part begins with '.' too.
std::unique_ptr<FileSearch> ListMatches(const std::string& pattern, ReadFolderEntry read_entry,
                                        std::weak_ptr<const ListedFolder>* last_folder) {
  const std::size_t slash = pattern.rfind('/');
  const std::string directory_part = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string final_part = pattern.substr(directory_part.size());
  auto search = std::make_unique<PosixFileSearch>(directory_part);
  if (final_part.empty()) return search;
  const StandardOutputFile standard_output = StandardOutputFile::Now();

  int lookup_error = 0;
  bool is_standard_output = false;
  if (const std::optional<EntryType> type =
          TypeOfExactName(pattern, standard_output, &lookup_error, &is_standard_output)) {
    search->Add(final_part, *type, is_standard_output);
    return search;
  }
  if (!HasWildcards(final_part)) {
    if (lookup_error != 0 && !MeansNotThere(lookup_error)) search->Fail(lookup_error);
    return search;
  }

  DIR* directory = ::opendir(directory_part.empty() ? "." : directory_part.c_str());
  if (directory == nullptr) {
    if (!MeansNotThere(errno)) search->Fail(errno);
    return search;
  }
  struct stat folder_info;
  if (::fstat(::dirfd(directory), &folder_info) != 0) {
    search->Fail(errno);
    ::closedir(directory);
    return search;
  }
  const bool show_hidden = final_part.front() == '.';
  for (;;) {
    errno = 0;  // readdir tells its end from a failure by errno alone
    const dirent* entry = read_entry(directory);
    if (entry == nullptr) {
      if (errno != 0) search->Fail(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name.front() == '.' && !show_hidden) continue;
    if (!WildcardMatch(final_part, name)) continue;
    if (const std::optional<ListedEntry> listed =
            LookAtEntry(::dirfd(directory), folder_info.st_dev, *entry, standard_output)) {
      search->Add(name, listed->type, listed->is_standard_output);
    }
  }
  if (search->has_matches()) search->OpenMatchesIn(KeepFolder(directory, folder_info, last_folder));
  ::closedir(directory);
  search->Sort();
  return search;
}

Status WaitUntilWritable() {
  pollfd output = {STDOUT_FILENO, POLLOUT, 0};
  while (::poll(&output, 1, -1) < 0) {
    if (errno != EINTR) return ErrnoStatus(errno);
  }
  return Status::Ok();
}

class StandardOutputSink final : public OutputSink {
 public:
  StandardOutputSink() : is_console_(::isatty(STDOUT_FILENO) == 1) {}

  // A standard output that the reading program set non-blocking refuses bytes while it is full;
  // the tool then waits until it takes more, as it would on a blocking one.
  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (count >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(count));
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const Status waited = WaitUntilWritable(); !waited.ok()) return waited;
      } else if (errno != EINTR) {
        return ErrnoStatus(errno);
      }
    }
    return Status::Ok();
  }

  bool IsConsole() const override { return is_console_; }

 private:
  bool is_console_;
};

// A regular file read at any offset, in pieces of at most a gigabyte.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  std::uint64_t size() const override { return size_; }

  SourceRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    constexpr std::size_t kLargestRead = std::size_t{1} << 30;
    SourceRead read;
    while (read.bytes_read < bytes.size()) {
      const std::span<std::uint8_t> rest = bytes.subspan(read.bytes_read);
      const ssize_t count =
          ::pread(descriptor_.get(), rest.data(), std::min(rest.size(), kLargestRead),
                  static_cast<off_t>(offset + read.bytes_read));
      if (count == 0) break;
      if (count > 0) {
        read.bytes_read += static_cast<std::size_t>(count);
      } else if (errno != EINTR) {
        read.error = ErrnoStatus(errno).reason();
        break;
      }
    }
    return read;
  }

 private:
  const FileDescriptor descriptor_;
  const std::uint64_t size_;
};

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(int argc, char** argv) : open_descriptors_(OpenDescriptorsFolder()) {
    for (int i = 1; i < argc; ++i) parameters_.push_back({argv[i], argv[i]});
  }

  // Names are bytes to the system; by convention they are UTF-8, and a byte that is part of no
  // UTF-8 sequence is a character of its own (see text/characters.h).
  NameEncoding FileNameEncoding() const override { return NameEncoding::kUtf8; }

  // The report shows a parameter as the bytes it is, as it shows names.
  std::vector<Parameter> Parameters() override { return parameters_; }

  std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) override {
    return ListMatches(pattern, ::readdir, &last_folder_);
  }

  bool TellsWhatIsInMemory() const override { return kCanReadOnlyFromMemory; }

  // A match that the search knows to be no regular file is never opened.
  ReadOutcome ReadFileStart(const FoundFile& file, StartBuffer& buffer, Waiting waiting,
                            FileStart* start) override {
    *start = FileStart();
    if (file.type == EntryType::kOther) return ReadOutcome::kCannotOpen;
    const Location where = LocationOf(file);
    struct stat info;
    ReadOutcome failed = ReadOutcome::kCannotOpen;
    const FileDescriptor descriptor(
        open_descriptors_.get() >= 0
            ? OpenRegularFileByDescriptor(open_descriptors_.get(), where, waiting, &info, &failed)
            : OpenRegularFileByName(file.type, where, waiting, &info, &failed));
    if (descriptor.get() < 0) return failed;
    const auto length = static_cast<std::int64_t>(info.st_size);
    const std::optional<std::span<std::uint8_t>> bytes = buffer.BufferFor(length);
    if (!bytes) return ReadOutcome::kShortOfResources;
    return ReadStart(descriptor.get(), length, *bytes, waiting, start);
  }

  // Opened as ReadFileStart opens a file, waiting as long as it takes.
  std::unique_ptr<ByteSource> OpenByteSource(const FoundFile& file, Status* failure) override {
    errno = 0;
    int descriptor = -1;
    struct stat info;
    ReadOutcome failed = ReadOutcome::kCannotOpen;
    if (file.type != EntryType::kOther) {
      const Location where = LocationOf(file);
      descriptor =
          open_descriptors_.get() >= 0
              ? OpenRegularFileByDescriptor(open_descriptors_.get(), where, Waiting::kAsNeeded,
                                            &info, &failed)
              : OpenRegularFileByName(file.type, where, Waiting::kAsNeeded, &info, &failed);
    }
    if (descriptor < 0) {
      // Every open that the system refused left its reason; what was opened and found to be no
      // regular file left none.
      *failure = errno != 0 ? ErrnoStatus(errno) : Status::Error("Not a regular file");
      return nullptr;
    }
    return std::make_unique<FileByteSource>(descriptor, static_cast<std::uint64_t>(info.st_size));
  }

  std::string_view PathSeparators() const override { return "/"; }

  // Shown as the bytes they are, as any name: the report masks what is never shown.
  std::string ContainerNameShown(std::string_view name) const override { return std::string(name); }
  // The folding of the folder search.
  bool SameContainerName(std::string_view component, std::string_view name) const override {
    return SameNameIgnoringCase(component, name);
  }
  bool ContainerNameMatches(std::string_view pattern, std::string_view name) const override {
    return WildcardMatch(pattern, name);
  }

  // Limits are filled in where the run reads ahead within a budget.
  ResourceLimits Limits() const override { return ReadResourceLimits(); }

  OutputSink& StandardOutput() override { return stdout_; }

  void WriteDiagnostic(std::string_view line) override {
    while (!line.empty()) {
      const ssize_t count = ::write(STDERR_FILENO, line.data(), line.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;
      line.remove_prefix(static_cast<std::size_t>(count));
    }
  }

 private:
  std::vector<Parameter> parameters_;
  StandardOutputSink stdout_;
  const FileDescriptor open_descriptors_;          // /proc/self/fd, or -1
  std::weak_ptr<const ListedFolder> last_folder_;  // the folder that the last listing kept
};

}  // namespace

void WriteToStandardErrorUnbuffered(std::string_view bytes) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

void EndProcessAtOnce(int exit_status) { std::_Exit(exit_status); }

std::string_view DiagnosticLineEnd() { return "\n"; }

std::unique_ptr<FileSearch> StartPosixSearch(const std::string& pattern,
                                             ReadFolderEntry read_entry) {
  std::weak_ptr<const ListedFolder> none;
  return ListMatches(pattern, read_entry, &none);
}

std::unique_ptr<Platform> Platform::Create(std::string_view tool_name, int argc, char** argv) {
  EndProcessWhenOutOfMemory(tool_name);
  // The system's words for failures are kept from the start, so that a thread that reads ahead
  // need not allocate to report one.
  ErrnoStatus(0);
  // A report beyond the file-size limit (ulimit -f) would otherwise kill the tool without a
  // word; ignored, the write fails with EFBIG and the run ends as for any unwritable report.
  std::signal(SIGXFSZ, SIG_IGN);
  return std::make_unique<PosixPlatform>(argc, argv);
}

}  // namespace tvc
