#include "platform/win32_path.h"

#include <windows.h>

namespace tvc {

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The absolute form of `path`, or false with the system's reason in GetLastError.
bool FullPath(const std::wstring& path, std::wstring* full) {
  // The first call tells the size, terminating zero included; the path may grow in between, as
  // when another thread changes the current folder, so the call is made until it fits.
  DWORD size = MAX_PATH;
  for (;;) {
    full->resize(size);
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full->data(), nullptr);
    if (length == 0) return false;
    if (length < size) {
      full->resize(length);
      return true;
    }
    size = length;
  }
}

}  // namespace

PatternParts SplitPattern(std::wstring_view pattern) {
  const std::size_t end = pattern.find_last_of(L"\\/:");
  if (end == std::wstring_view::npos) return {std::wstring_view(), pattern};
  return {pattern.substr(0, end + 1), pattern.substr(end + 1)};
}

std::wstring ExtendedLengthPath(std::wstring_view full_path) {
  if (StartsWith(full_path, kExtendedPrefix)) return std::wstring(full_path);
  if (StartsWith(full_path, kDevicePrefix)) {
    return std::wstring(kExtendedPrefix) + std::wstring(full_path.substr(kDevicePrefix.size()));
  }
  if (StartsWith(full_path, kUncPrefix)) {
    return std::wstring(kExtendedPrefix) + L"UNC\\" +
           std::wstring(full_path.substr(kUncPrefix.size()));
  }
  return std::wstring(kExtendedPrefix) + std::wstring(full_path);
}

bool ExtendedFolder(std::wstring_view directory_part, std::wstring* folder) {
  if (StartsWith(directory_part, kExtendedPrefix)) {
    *folder = std::wstring(directory_part);
  } else {
    std::wstring full;
    if (!FullPath(directory_part.empty() ? std::wstring(L".") : std::wstring(directory_part),
                  &full)) {
      return false;
    }
    *folder = ExtendedLengthPath(full);
  }
  if (folder->empty() || folder->back() != L'\\') folder->push_back(L'\\');
  return true;
}

}  // namespace tvc
