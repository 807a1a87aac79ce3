// The input floor of the benchmark on Windows: searches each pattern, and for every match opens
// the file, asks its type and size, reads its start and closes it, and does nothing else. These
// are the calls that any checker of the same files has to make on Windows, all with wide
// characters, so sorbek.exe's time can be set against the least it could spend. The matches are
// those sorbek takes: hidden and system files and folders are passed over. One read of as many
// bytes as sorbek reads of an image, which is the whole of every image of the corpus.
//
//   floor_reader_win PATTERN...     prints the number of files read and of bytes read
//
// The byte count is printed so that a run can be seen to have read what sorbek reads.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// As much as sorbek reads of an image (kImageBytesChecked in src/tape/image.h).
constexpr DWORD kBufferSize = 65539;

constexpr DWORD kPassedOver =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  int failures = 0;
};

// The match is opened under the pattern's folder, as the search saw it: the pattern up to its
// last '\', '/' or ':'.
std::wstring DirectoryPart(const std::wstring& pattern) {
  const std::size_t end = pattern.find_last_of(L"\\/:");
  return end == std::wstring::npos ? std::wstring() : pattern.substr(0, end + 1);
}

void ReadOne(const std::wstring& path, unsigned char* buffer, Totals* totals) {
  const HANDLE file = ::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fwprintf(stderr, L"floor_reader_win: cannot open %ls\n", path.c_str());
    ++totals->failures;
    return;
  }
  LARGE_INTEGER size;
  DWORD count = 0;
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) ||
      !::ReadFile(file, buffer, kBufferSize, &count, nullptr)) {
    std::fwprintf(stderr, L"floor_reader_win: cannot read %ls\n", path.c_str());
    ++totals->failures;
  } else {
    ++totals->files;
    totals->bytes += count;
  }
  ::CloseHandle(file);
}

void ReadMatches(const std::wstring& pattern, unsigned char* buffer, Totals* totals) {
  const std::wstring directory = DirectoryPart(pattern);
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // A pattern that matches nothing is no failure: the run over an empty folder times the start.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
      std::fwprintf(stderr, L"floor_reader_win: cannot search %ls (error %lu)\n", pattern.c_str(),
                    error);
      ++totals->failures;
    }
    return;
  }
  do {
    if ((entry.dwFileAttributes & kPassedOver) == 0) {
      ReadOne(directory + entry.cFileName, buffer, totals);
    }
  } while (::FindNextFileW(search, &entry));
  if (::GetLastError() != ERROR_NO_MORE_FILES) {
    std::fwprintf(stderr, L"floor_reader_win: search of %ls broke off\n", pattern.c_str());
    ++totals->failures;
  }
  ::FindClose(search);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto buffer = std::make_unique<unsigned char[]>(kBufferSize);
  Totals totals;
  for (int i = 1; i < argc; ++i) ReadMatches(argv[i], buffer.get(), &totals);
  std::printf("%llu files, %llu bytes\n", static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes));
  return totals.failures == 0 ? 0 : 1;
}
