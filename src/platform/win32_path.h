// Paths as the Windows backend searches and opens them: every match is opened by its folder's
// whole path with the "\\?\" prefix and the name exactly as the search returned it. The prefix
// turns off the system's rewriting of names: nothing strips a trailing dot or space, no name is
// taken for a device (CON, NUL), no character is taken for a separator but '\', and the whole path
// may be longer than MAX_PATH (260).
#ifndef TVC_PLATFORM_WIN32_PATH_H_
#define TVC_PLATFORM_WIN32_PATH_H_

#include <string>
#include <string_view>

namespace tvc {

// A pattern cut after the last '\', '/' or ':', where its directory part ends ("C:x*.cas" searches
// the current folder of drive C:).
struct PatternParts {
  std::wstring_view directory;   // empty, or ending in '\', '/' or ':'
  std::wstring_view final_part;  // the name or wildcards to search for in it
};
PatternParts SplitPattern(std::wstring_view pattern);

// `full_path`, an absolute path as GetFullPathNameW makes it, with the "\\?\" prefix: "C:\dir"
// becomes "\\?\C:\dir", the share "\\server\share\dir" becomes "\\?\UNC\server\share\dir", and the
// device path "\\.\C:\dir" becomes "\\?\C:\dir". A path that has the prefix stays as it is.
std::wstring ExtendedLengthPath(std::wstring_view full_path);

// The folder that a pattern's directory part names, as ExtendedLengthPath spells it and ending in
// '\': the directory part made absolute by GetFullPathNameW (the current folder when it is empty),
// unless it has the "\\?\" prefix already, which takes it literally. The directory part keeps the
// separator that ends it, so that GetFullPathNameW, which strips trailing dots and spaces from a
// last component, finds none to strip. False when the system refuses, with its reason in
// GetLastError.
bool ExtendedFolder(std::wstring_view directory_part, std::wstring* folder);

}  // namespace tvc

#endif  // TVC_PLATFORM_WIN32_PATH_H_
