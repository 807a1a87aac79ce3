// The platform services on Windows, on the Win32 API. Names are UTF-16 from the command line to
// the open: the wide entry points search and open every file by the name that the search returned,
// whatever characters it holds and however long its path is (see win32_path.h). The report shows
// names in the system's ANSI code page, as reports made by earlier versions did, with a '?' for
// each character the code page lacks; a console is given the report in UTF-16.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "archive/byte_source.h"
#include "platform/command_line.h"
#include "platform/out_of_memory.h"
#include "platform/platform.h"
#include "platform/win32_errors.h"
#include "platform/win32_path.h"
#include "platform/win32_search.h"
#include "platform/win32_text.h"

namespace tvc {

namespace {

// Owns a handle and releases it with `Close` on every path.
template <typename Close>
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    std::swap(handle_, other.handle_);  // the old handle is released with `other`
    return *this;
  }
  ~OwnedHandle() {
    if (valid()) Close()(handle_);
  }

  // The failing calls return INVALID_HANDLE_VALUE or, for some, a null handle.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct CloseFile {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
struct CloseSearch {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using FileHandle = OwnedHandle<CloseFile>;
using SearchHandle = OwnedHandle<CloseSearch>;

// ReadFile and WriteFile count in 32 bits; a larger request is split or read short.
constexpr std::size_t kLargestTransfer = std::numeric_limits<DWORD>::max();

// Consoles, printers, pipes and directories are no images: only a file on a disk is read. Its
// length and whether it is a directory come from one question.
bool MeasureDiskFile(HANDLE file, std::int64_t* length) {
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;
  FILE_STANDARD_INFO info;
  if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) ||
      info.Directory) {
    return false;
  }
  *length = info.EndOfFile.QuadPart;
  return true;
}

// Reads until the buffer is full, the file ends (a synchronous read of a disk file reports its
// end as success with no bytes) or a read fails.
void ReadStart(HANDLE file, std::span<std::uint8_t> buffer, FileStart* start) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const auto wanted = static_cast<DWORD>(std::min(buffer.size() - total, kLargestTransfer));
    DWORD count = 0;
    if (!::ReadFile(file, buffer.data() + total, wanted, &count, nullptr)) {
      start->read_error = LastErrorStatus();
      break;
    }
    if (count == 0) break;
    total += count;
  }
  start->bytes_read = total;
}

// The DOS volume-label mark. Current headers give it no name, and FindFirstFileExW does not
// report volume labels, but an entry that bore it would not be a file to check.
constexpr DWORD kVolumeLabel = 0x08;

// Only entries without any of these marks are matches; read-only and archive files are.
constexpr DWORD kPassedOver =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabel | FILE_ATTRIBUTE_DIRECTORY;

// The file that standard output writes to, when it is a file on a disk (a report sent to a
// file): a match that is the same file is the run's own report. Looked at once a search. A listed
// entry is opened to compare the file's identity only when its creation time is the report's.
class StandardOutputFile {
 public:
  static StandardOutputFile Now() {
    StandardOutputFile file;
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    file.known_ = output != INVALID_HANDLE_VALUE && output != nullptr &&
                  ::GetFileType(output) == FILE_TYPE_DISK &&
                  ::GetFileInformationByHandle(output, &file.info_);
    return file;
  }

  bool MayBe(const WIN32_FIND_DATAW& entry) const {
    return known_ && entry.ftCreationTime.dwLowDateTime == info_.ftCreationTime.dwLowDateTime &&
           entry.ftCreationTime.dwHighDateTime == info_.ftCreationTime.dwHighDateTime;
  }

  // Opened for its attributes alone, with every kind of sharing.
  bool Is(const std::wstring& path) const {
    const FileHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return file.valid() && ::GetFileInformationByHandle(file.get(), &info) &&
           info.dwVolumeSerialNumber == info_.dwVolumeSerialNumber &&
           info.nFileIndexHigh == info_.nFileIndexHigh && info.nFileIndexLow == info_.nFileIndexLow;
  }

 private:
  bool known_ = false;
  BY_HANDLE_FILE_INFORMATION info_ = {};
};

// The matches in the order the system yields them. The wildcards, the case rules and the matching
// of short 8.3 names are the system's. The search runs in the pattern's folder, made absolute
// once, and every match is opened there by the name the search returned.
//
// The folder is listed whole when the search starts, so that a shortage of handles or memory on
// the way is met before any match is handed out: it then comes first, and the run can make the
// search again, from its start, once it holds fewer files, with nothing repeated and nothing lost.
// Any other failure comes where the system met it, after the matches listed before.
class Win32FileSearch final : public FileSearch {
 public:
  Win32FileSearch(const std::string& pattern, unsigned code_page, FindNextEntry find_next)
      : code_page_(code_page) {
    const std::wstring wide_pattern = Utf16FromUtf8(pattern);
    const PatternParts parts = SplitPattern(wide_pattern);
    // A pattern that ends in its directory part names no entry, as on every other system.
    if (parts.final_part.empty()) return;
    std::wstring folder;
    if (!ExtendedFolder(parts.directory, &folder)) {
      failure_ = LastErrorStatus();
      return;
    }
    folder_ = Utf8FromUtf16(folder);
    const std::wstring search_pattern = folder + std::wstring(parts.final_part);
    WIN32_FIND_DATAW entry;
    const SearchHandle search(::FindFirstFileExW(search_pattern.c_str(), FindExInfoBasic, &entry,
                                                 FindExSearchNameMatch, nullptr,
                                                 FIND_FIRST_EX_LARGE_FETCH));
    if (!search.valid()) {
      const DWORD error = ::GetLastError();
      if (!MeansNotThere(error)) failure_ = ErrorStatus(error);
      return;
    }
    const StandardOutputFile standard_output = StandardOutputFile::Now();
    do {
      if ((entry.dwFileAttributes & kPassedOver) != 0) continue;
      const std::wstring_view name = entry.cFileName;
      const bool is_standard_output =
          standard_output.MayBe(entry) && standard_output.Is(folder + entry.cFileName);
      matches_.push_back({names_.size(), name.size(), is_standard_output});
      names_.append(name);
    } while (find_next(search.get(), &entry));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
      failure_ = ErrorStatus(error);
      failure_comes_first_ = failure_.short_of_resources();
    }
  }

  SearchStep Next(FoundFile* match, Status* failure) override {
    if (!failure_.ok() && (failure_comes_first_ || next_ == matches_.size())) {
      *failure = std::exchange(failure_, Status::Ok());
      return SearchStep::kFailure;
    }
    if (next_ == matches_.size()) return SearchStep::kEnd;
    const Match& found = matches_[next_++];
    const std::wstring_view name = std::wstring_view(names_).substr(found.begin, found.length);
    match->path = folder_ + Utf8FromUtf16(name);
    match->name = CodePageFromUtf16(name, code_page_);
    match->type = EntryType::kRegular;
    match->is_standard_output = found.is_standard_output;
    return SearchStep::kMatch;
  }

 private:
  struct Match {
    std::size_t begin;  // in names_
    std::size_t length;
    bool is_standard_output;
  };

  unsigned code_page_;  // the report's
  std::string folder_;  // in UTF-8, with the "\\?\" prefix, ending in '\'
  std::wstring names_;  // the matches' names, back to back
  std::vector<Match> matches_;
  std::size_t next_ = 0;
  Status failure_ = Status::Ok();
  bool failure_comes_first_ = false;
};

Status WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return LastErrorStatus();
    // A stream that takes nothing would keep this loop going for ever.
    if (written == 0) return ErrorStatus(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return Status::Ok();
}

// WriteConsoleW takes at most this many characters a call on older systems.
constexpr std::size_t kLargestConsoleWrite = 8192;

Status WriteAllToConsole(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    std::size_t chunk = std::min(text.size(), kLargestConsoleWrite);
    // A surrogate pair goes to the console in one piece.
    if (chunk < text.size() && text[chunk - 1] >= 0xD800 && text[chunk - 1] <= 0xDBFF) --chunk;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(chunk), &written, nullptr)) {
      return LastErrorStatus();
    }
    if (written == 0) return ErrorStatus(ERROR_WRITE_FAULT);
    text.remove_prefix(written);
  }
  return Status::Ok();
}

// A standard stream as the process inherited it. A console is given UTF-16, since it would show
// bytes in its own (OEM) code page: 'á' of code page 1250 would read as 'ß'. A file, a pipe or the
// NUL device (a character device, but no console) gets the bytes as they are. A missing handle
// is no special case: the first write fails, and the run ends as for any other failing write.
class StandardStream final : public OutputSink {
 public:
  StandardStream(DWORD which, unsigned code_page)
      : handle_(::GetStdHandle(which)),
        is_console_(IsConsoleHandle(handle_)),
        code_page_(code_page) {}

  // On a console the report hands over whole lines, which are converted one at a time.
  Status Write(std::string_view bytes) override {
    if (!is_console_) return WriteAll(handle_, bytes);
    return WriteAllToConsole(handle_, Utf16FromCodePage(bytes, code_page_));
  }
  bool IsConsole() const override { return is_console_; }

 private:
  static bool IsConsoleHandle(HANDLE handle) {
    DWORD mode;
    return ::GetConsoleMode(handle, &mode) != FALSE;
  }

  HANDLE handle_;  // owned by the process, never closed here
  bool is_console_;
  unsigned code_page_;
};

// A file on a disk read at any offset: each read names its offset, so that no file pointer is
// shared between reads.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(FileHandle handle, std::uint64_t size) : handle_(std::move(handle)), size_(size) {}

  std::uint64_t size() const override { return size_; }

  SourceRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    SourceRead read;
    while (read.bytes_read < bytes.size()) {
      const std::uint64_t at = offset + read.bytes_read;
      OVERLAPPED where = {};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const auto wanted =
          static_cast<DWORD>(std::min(bytes.size() - read.bytes_read, kLargestTransfer));
      DWORD count = 0;
      if (!::ReadFile(handle_.get(), bytes.data() + read.bytes_read, wanted, &count, &where)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_HANDLE_EOF) read.error = ErrorStatus(error).reason();
        break;
      }
      if (count == 0) break;
      read.bytes_read += count;
    }
    return read;
  }

 private:
  const FileHandle handle_;
  const std::uint64_t size_;
};

// `text` (UTF-8) in UTF-16 with its letters in upper case as the system maps them, the same on
// every machine (the invariant locale), one code unit for one.
std::wstring UpperCaseUtf16(std::string_view text) {
  std::wstring wide = Utf16FromUtf8(text);
  if (wide.empty()) return wide;
  std::wstring upper(wide.size(), L'\0');
  const int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                      static_cast<int>(wide.size()), upper.data(),
                                      static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (written != static_cast<int>(wide.size())) return wide;
  return upper;
}

// The code units of the character that begins at text[at]: a surrogate pair is one character.
std::size_t CharacterLength(std::wstring_view text, std::size_t at) {
  const bool pair = text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() &&
                    text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

// '*' and '?' over names folded already: greedy, with one backtrack point, the last '*'.
bool FoldedWildcardMatch(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::wstring_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      star_name = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == L'?') {
      ++p;
      n += CharacterLength(name, n);
      continue;
    }
    if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
      continue;
    }
    if (star == std::wstring_view::npos) return false;
    p = star + 1;
    n = star_name = star_name + CharacterLength(name, star_name);
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

class Win32Platform final : public Platform {
 public:
  Win32Platform()
      : code_page_(::GetACP()),
        name_encoding_(NameEncodingOf(code_page_)),
        stdout_(STD_OUTPUT_HANDLE, code_page_),
        stderr_(STD_ERROR_HANDLE, code_page_) {}

  // Names are shown in the ANSI code page.
  NameEncoding FileNameEncoding() const override { return name_encoding_; }

  // Windows hands a program one command line; main's argv is the C runtime's reading of it,
  // which follows other quoting rules and, in a narrow program, has lost every character that the
  // code page lacks.
  std::vector<Parameter> Parameters() override {
    std::vector<Parameter> parameters;
    for (const std::wstring& wide : SplitCommandLine(::GetCommandLineW())) {
      parameters.push_back({Utf8FromUtf16(wide), CodePageFromUtf16(wide, code_page_)});
    }
    return parameters;
  }

  std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) override {
    return StartWin32Search(pattern, code_page_, ::FindNextFileW);
  }

  // Windows cannot tell whether a read would wait.
  bool TellsWhatIsInMemory() const override { return false; }

  // Read access only, and every kind of sharing: read-only files and files that another program
  // holds open, even for writing or deleting, are checked like any other. One open, one look at
  // the type, one at the length, one read, one close.
  ReadOutcome ReadFileStart(const FoundFile& file, StartBuffer& buffers, Waiting /*waiting*/,
                            FileStart* start) override {
    *start = FileStart();
    if (file.type == EntryType::kOther) return ReadOutcome::kCannotOpen;
    const std::wstring path = Utf16FromUtf8(file.path);
    const FileHandle handle(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.valid()) return OutcomeOfFailedOpen(ClassifyWin32Error(::GetLastError()));
    if (!MeasureDiskFile(handle.get(), &start->file_length)) return ReadOutcome::kCannotOpen;
    const std::optional<std::span<std::uint8_t>> bytes = buffers.BufferFor(start->file_length);
    if (!bytes) return ReadOutcome::kShortOfResources;
    std::span<std::uint8_t> buffer = *bytes;
    // Reading stops at the measured length, so that a whole image costs one read.
    if (start->file_length < static_cast<std::int64_t>(buffer.size())) {
      buffer =
          buffer.first(static_cast<std::size_t>(std::max<std::int64_t>(start->file_length, 0)));
    }
    ReadStart(handle.get(), buffer, start);
    return ReadOutcome::kRead;
  }

  // Opened as ReadFileStart opens a file, for reads anywhere in it.
  std::unique_ptr<ByteSource> OpenByteSource(const FoundFile& file, Status* failure) override {
    const std::wstring path = Utf16FromUtf8(file.path);
    FileHandle handle(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
    if (!handle.valid()) {
      *failure = LastErrorStatus();
      return nullptr;
    }
    std::int64_t length = 0;
    if (!MeasureDiskFile(handle.get(), &length)) {
      *failure = ErrorStatus(ERROR_INVALID_FUNCTION);
      return nullptr;
    }
    return std::make_unique<FileByteSource>(std::move(handle), static_cast<std::uint64_t>(length));
  }

  std::string_view PathSeparators() const override { return "/\\"; }

  // As the names that the search returns are shown.
  std::string ContainerNameShown(std::string_view name) const override {
    return CodePageFromUtf16(Utf16FromUtf8(name), code_page_);
  }
  // Letters compare as the system's upper case maps them, for it has no other tables here.
  bool SameContainerName(std::string_view component, std::string_view name) const override {
    return UpperCaseUtf16(component) == UpperCaseUtf16(name);
  }
  bool ContainerNameMatches(std::string_view pattern, std::string_view name) const override {
    return FoldedWildcardMatch(UpperCaseUtf16(pattern), UpperCaseUtf16(name));
  }

  // Limits are filled in where the run reads ahead within a budget.
  ResourceLimits Limits() const override { return ReadResourceLimits(); }

  OutputSink& StandardOutput() override { return stdout_; }

  // A line that ends with LF alone ends with CR LF, as Windows ends lines. Nothing left to report
  // a failure to.
  void WriteDiagnostic(std::string_view line) override {
    if (!line.ends_with('\n') || line.ends_with("\r\n")) {
      stderr_.Write(line);
      return;
    }
    line.remove_suffix(1);
    stderr_.Write(line);
    stderr_.Write("\r\n");
  }

 private:
  unsigned code_page_;  // the ANSI code page, in which the report shows names
  NameEncoding name_encoding_;
  StandardStream stdout_;
  StandardStream stderr_;
};

}  // namespace

void WriteToStandardErrorUnbuffered(std::string_view bytes) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

// A diagnostic line ends as every line of a Windows console program does.
std::string_view DiagnosticLineEnd() { return "\r\n"; }

void EndProcessAtOnce(int exit_status) {
  ::ExitProcess(static_cast<UINT>(exit_status));
  std::_Exit(exit_status);  // not reached
}

std::unique_ptr<FileSearch> StartWin32Search(const std::string& pattern, unsigned code_page,
                                             FindNextEntry find_next) {
  return std::make_unique<Win32FileSearch>(pattern, code_page, find_next);
}

std::unique_ptr<Platform> Platform::Create(std::string_view tool_name, int /*argc*/,
                                           char** /*argv*/) {
  EndProcessWhenOutOfMemory(tool_name);
  return std::make_unique<Win32Platform>();
}

}  // namespace tvc
