// Random access to the bytes of a container: the outer file, which the platform serves, or a
// container that was read whole into memory from inside another.
#ifndef TVC_ARCHIVE_BYTE_SOURCE_H_
#define TVC_ARCHIVE_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tvc {

// What one read from a ByteSource brought.
struct SourceRead {
  std::size_t bytes_read = 0;  // bytes put in the caller's buffer, from the offset asked for
  std::string error;  // why the read stopped at offset + bytes_read; empty when nothing failed
  bool ok() const { return error.empty(); }
};

// Bytes that can be read at any offset. The readers of containers never ask for a byte beyond
// size(), and read in pieces of many bytes, never one byte at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The length in bytes, as measured when the source was opened; it stays the same.
  virtual std::uint64_t size() const = 0;

  // Reads bytes.size() bytes from `offset`, which is at most size(). Fewer come back only where
  // the source ends (a file that shrank since it was measured ends early: the readers take that
  // for a cut container), or where a read failed: `error` then holds the system's reason.
  // MemorySource may be read from several threads at once; another source says whether it may.
  virtual SourceRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;
};

// A source over bytes that it holds in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t size() const override { return bytes_.size(); }
  SourceRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override;

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  const std::vector<std::uint8_t> bytes_;
};

}  // namespace tvc

#endif  // TVC_ARCHIVE_BYTE_SOURCE_H_
