// The POSIX backend's search, for tests that must make the system fail where it seldom does: the
// call that reads a listed folder's next entry is the caller's. The tools use ::readdir.
#ifndef TVC_PLATFORM_POSIX_SEARCH_H_
#define TVC_PLATFORM_POSIX_SEARCH_H_

#include <dirent.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tvc {

// Returns the folder's next entry, or nullptr at its end (errno untouched) or on a failure (errno
// set), as readdir does.
using ReadFolderEntry = dirent* (*)(DIR* folder);

// The search that Platform::StartSearch starts, listing folders with `read_entry`.
std::unique_ptr<FileSearch> StartPosixSearch(const std::string& pattern,
                                             ReadFolderEntry read_entry);

}  // namespace tvc

#endif  // TVC_PLATFORM_POSIX_SEARCH_H_
