// The system's memory of file contents, as the tests that need files not in memory use it (POSIX).
#ifndef TVC_TESTS_SUPPORT_PAGE_CACHE_H_
#define TVC_TESTS_SUPPORT_PAGE_CACHE_H_

#include <filesystem>

namespace tvc::testing {

// Asks the system to drop the file's pages from its memory; false when they stay (a file system
// that lives in memory, such as tmpfs).
bool DropFromMemory(const std::filesystem::path& path);

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_PAGE_CACHE_H_
