// The Windows backend's search, for tests that must make the system fail where it seldom does:
// the call that fetches the folder's next entry is the caller's. The tools use FindNextFileW.
#ifndef TVC_PLATFORM_WIN32_SEARCH_H_
#define TVC_PLATFORM_WIN32_SEARCH_H_

#include <windows.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tvc {

// Fills *entry with the search's next entry and returns TRUE, or returns FALSE with the reason in
// GetLastError (ERROR_NO_MORE_FILES at the end), as FindNextFileW does.
using FindNextEntry = BOOL(WINAPI*)(HANDLE search, WIN32_FIND_DATAW* entry);

// The search that Platform::StartSearch starts for `pattern` (in UTF-8), showing names in
// `code_page` and fetching entries after the first with `find_next`.
std::unique_ptr<FileSearch> StartWin32Search(const std::string& pattern, unsigned code_page,
                                             FindNextEntry find_next);

}  // namespace tvc

#endif  // TVC_PLATFORM_WIN32_SEARCH_H_
