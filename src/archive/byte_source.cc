/*
 * Serves MemorySource reads by copying out of its vector; no read ever sets an error.
 */
#include "archive/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tvc {

SourceRead MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  SourceRead read;
  // An offset at or past the end, any offset of an empty source included, brings nothing.
  if (offset >= bytes_.size()) return read;
  read.bytes_read =
      static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), bytes_.size() - offset));
  if (read.bytes_read > 0) std::memcpy(bytes.data(), bytes_.data() + offset, read.bytes_read);
  return read;
}

}  // namespace tvc
