/*
 * Creates a uniquely named scratch directory and deletes it with everything in it on destruction,
 * and writes or reads whole files as raw bytes. The default constructor uses the system temporary
 * directory as the parent.
 */
#include "support/scratch_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace tvc::testing {

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir() : ScopedTempDir(fs::temp_directory_path()) {}

ScopedTempDir::ScopedTempDir(const fs::path& parent) {
  fs::create_directories(parent);
  std::random_device random;
  // create_directory returns false when the name already exists, so a clash draws a new random
  // number instead of sharing a directory.
  do {
    path_ = parent / ("tvc-test-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
}

// Windows refuses to delete read-only files, so every entry is made writable first.
ScopedTempDir::~ScopedTempDir() {
  // Each step takes an error_code, so a failed removal is ignored and never thrown out of the
  // destructor.
  std::error_code error;
  for (fs::recursive_directory_iterator entry(path_, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, error);
}

void WriteFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace tvc::testing
