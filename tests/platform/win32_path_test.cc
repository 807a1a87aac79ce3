// How the Windows backend makes the paths that it searches and opens: every folder absolute and
// with the "\\?\" prefix, so that names are taken as they are and paths may be long.
#include "platform/win32_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace tvc {
namespace {

// The directory part runs up to and including the last '\', '/' or a drive's colon, and may be
// empty; the final part is what follows it, and is empty when the pattern ends with a separator.
TEST(Win32PathTest, PatternsSplitAfterTheirDirectoryPart) {
  struct Case {
    std::wstring pattern;
    std::wstring directory;
    std::wstring final_part;
  };
  const Case cases[] = {
      {L"*.cas", L"", L"*.cas"},
      {L"sub\\*.cas", L"sub\\", L"*.cas"},
      {L"a/b\\c*.cas", L"a/b\\", L"c*.cas"},
      {L"C:x*.cas", L"C:", L"x*.cas"},
      {L"sub\\", L"sub\\", L""},
      {L"", L"", L""},
      // A fullwidth backslash is a letter of a name, not a separator.
      {L"x\uFF3Cy.cas", L"", L"x\uFF3Cy.cas"},
      {L"\\\\?\\C:\\games\\*.cas", L"\\\\?\\C:\\games\\", L"*.cas"},
  };
  for (const Case& c : cases) {
    const PatternParts parts = SplitPattern(c.pattern);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.final_part, c.final_part);
  }
}

// A drive path takes "\\?\", a share "\\?\UNC\", and a "\\.\" device prefix becomes "\\?\"; a path
// that already holds the prefix stays as it is, with its dot and space.
TEST(Win32PathTest, FullPathsTakeThePrefixThatTurnsOffRewriting) {
  struct Case {
    std::wstring full_path;
    std::wstring extended;
  };
  const Case cases[] = {
      {L"C:\\games\\", L"\\\\?\\C:\\games\\"},
      {L"\\\\server\\share\\games\\", L"\\\\?\\UNC\\server\\share\\games\\"},
      {L"\\\\.\\C:\\games\\", L"\\\\?\\C:\\games\\"},
      {L"\\\\?\\C:\\games. \\", L"\\\\?\\C:\\games. \\"},
      {L"\\\\?\\UNC\\server\\share\\", L"\\\\?\\UNC\\server\\share\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendedLengthPath(c.full_path), c.extended);
}

// The current folder, as GetFullPathNameW gives it, without a closing '\'.
std::wstring CurrentFolder() {
  // 32768 wide characters hold the longest extended-length path with its terminator.
  wchar_t folder[32768];
  const DWORD length = ::GetFullPathNameW(L".", 32768, folder, nullptr);
  std::wstring current(folder, length);
  // Trimmed, as at a drive root, so that each expected folder can add one '\' itself.
  if (!current.empty() && current.back() == L'\\') current.pop_back();
  return current;
}

TEST(Win32PathTest, FoldersOfDirectoryParts) {
  const std::wstring current = CurrentFolder();
  ASSERT_GE(current.size(), 2u);
  // Each expected folder is "\\?\" put before this drive path, a form that a share would not take.
  ASSERT_EQ(current[1], L':') << "the tests run on a drive";
  const std::wstring here = L"\\\\?\\" + current + L"\\";
  // Over 300 characters, beyond MAX_PATH, which the prefix allows.
  const std::wstring long_part = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L"\\";
  struct Case {
    const char* what;
    std::wstring directory_part;
    std::wstring folder;
  };
  // Slashes become backslashes and ".." is resolved, except after the prefix; "C:" alone resolves
  // to the drive's current folder, the same as here.
  const Case cases[] = {
      {"none: the current folder", L"", here},
      {"relative", L"sub\\", here + L"sub\\"},
      {"forward slashes and dot-dot", L"sub/../other/", here + L"other\\"},
      {"drive-relative: the drive's current folder", current.substr(0, 2), here},
      {"a trailing space before the separator stays", L"odd \\", here + L"odd \\"},
      {"a share", L"\\\\server\\share\\games\\", L"\\\\?\\UNC\\server\\share\\games\\"},
      {"the prefix: taken literally", L"\\\\?\\C:\\a\\..\\odd.\\", L"\\\\?\\C:\\a\\..\\odd.\\"},
      {"beyond MAX_PATH", long_part, here + long_part},
  };
  for (const Case& c : cases) {
    std::wstring folder;
    ASSERT_TRUE(ExtendedFolder(c.directory_part, &folder)) << c.what;
    EXPECT_EQ(folder, c.folder) << c.what;
  }
}

}  // namespace
}  // namespace tvc
