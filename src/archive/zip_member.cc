// Reading one member of a ZIP archive: finding its data past the local header, and copying or
// inflating it with the checks that decide whether its bytes can be trusted.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>

#include "archive/little_endian.h"
#include "archive/zip_archive.h"

namespace tvc {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// The most bytes that one byte of deflate data can stand for: a match of 258 bytes takes at least
// two bits.
constexpr std::uint64_t kMostDeflateRatio = 1032;

constexpr std::size_t kPieceSize = std::size_t{32} << 10;
// zlib's inflate state (about 7 KiB) and its window of 32 KiB for raw deflate.
constexpr std::size_t kZlibArenaSize = std::size_t{48} << 10;

}  // namespace

struct MemberScratch::Parts {
  z_stream stream{};
  bool stream_ready = false;
  std::array<std::uint8_t, kPieceSize> compressed;
  std::array<std::uint8_t, kPieceSize> overflow;  // inflated bytes beyond those the caller keeps
  alignas(std::max_align_t) std::array<unsigned char, kZlibArenaSize> arena;
  std::size_t arena_used = 0;

  // zlib allocates its state and window once, from the arena; anything beyond would come from
  // the heap.
  static voidpf Allocate(voidpf opaque, uInt items, uInt size) {
    auto* parts = static_cast<Parts*>(opaque);
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    const std::size_t wanted = std::size_t{items} * size;
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    const std::size_t rounded = (wanted + kAlign - 1) / kAlign * kAlign;
    if (rounded <= parts->arena.size() - parts->arena_used) {
      void* at = parts->arena.data() + parts->arena_used;
      parts->arena_used += rounded;
      return at;
    }
    return std::malloc(wanted);
  }

  static void Free(voidpf opaque, voidpf address) {
    auto* parts = static_cast<Parts*>(opaque);
    const auto* byte = static_cast<const unsigned char*>(address);
    const bool in_arena =
        byte >= parts->arena.data() && byte < parts->arena.data() + kZlibArenaSize;
    if (!in_arena) std::free(address);
  }
};

MemberScratch::MemberScratch() : parts_(std::make_unique<Parts>()) {
  z_stream& stream = parts_->stream;
  stream.zalloc = Parts::Allocate;
  stream.zfree = Parts::Free;
  stream.opaque = parts_.get();
  parts_->stream_ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK;  // raw deflate
}

MemberScratch::~MemberScratch() {
  if (parts_->stream_ready) inflateEnd(&parts_->stream);
}

bool ZipArchive::LocateData(const ZipEntry& entry, std::uint64_t* data_start,
                            std::string* failure) const {
  // Members lie before the central directory.
  const std::uint64_t limit = directory_offset_;
  const std::uint64_t offset = entry.local_header_offset;
  if (offset > limit || limit - offset < kLocalHeaderSize) return false;
  std::uint8_t header[kLocalHeaderSize];
  const SourceRead read = source_.ReadAt(offset, header);
  if (!read.ok()) {
    *failure = read.error;
    return false;
  }
  if (read.bytes_read < kLocalHeaderSize || Load32(header) != kLocalHeaderSignature) return false;
  // Only the lengths of the name and extra field: the sizes may be zeros followed by a data
  // descriptor, and the central directory's are the ones that count.
  const std::uint64_t start = offset + kLocalHeaderSize + Load16(header + 26) + Load16(header + 28);
  if (start > limit || entry.compressed_size > limit - start) return false;
  // No other member's local header may start inside this one: members that share data would let
  // a small archive inflate to far more than its size.
  if (!local_header_offsets_.empty()) {
    const auto [first, last] =
        std::equal_range(local_header_offsets_.begin(), local_header_offsets_.end(), offset);
    if (last - first != 1) return false;
    if (last != local_header_offsets_.end() && *last < start + entry.compressed_size) return false;
  }
  *data_start = start;
  return true;
}

namespace {

// Where the bytes of a member go as they come: the caller's buffer first, then the scratch's
// overflow, whose bytes only count toward the checksum.
class MemberBytes {
 public:
  MemberBytes(std::span<std::uint8_t> kept, std::span<std::uint8_t> overflow)
      : kept_(kept), overflow_(overflow), crc_(crc32_z(0, nullptr, 0)) {}

  // Room for the next bytes, at most `left` of them; never empty while left > 0.
  std::span<std::uint8_t> Room(std::uint64_t left) const {
    const std::span<std::uint8_t> room =
        produced_ < kept_.size() ? kept_.subspan(static_cast<std::size_t>(produced_)) : overflow_;
    return room.first(static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), left)));
  }

  void Filled(std::span<const std::uint8_t> bytes) {
    crc_ = crc32_z(crc_, bytes.data(), bytes.size());
    produced_ += bytes.size();
  }

  std::uint64_t produced() const { return produced_; }
  std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }

 private:
  std::span<std::uint8_t> kept_;
  std::span<std::uint8_t> overflow_;
  std::uint64_t produced_ = 0;
  uLong crc_;
};

enum class DataOutcome { kSound, kDamaged, kReadFailed };

// Copies a stored member's first `goal` bytes.
DataOutcome CopyStored(ByteSource& source, std::uint64_t data_start, std::uint64_t goal,
                       MemberBytes& out, std::string* failure) {
  while (out.produced() < goal) {
    const std::span<std::uint8_t> room = out.Room(goal - out.produced());
    const SourceRead read = source.ReadAt(data_start + out.produced(), room);
    if (!read.ok()) {
      *failure = read.error;
      return DataOutcome::kReadFailed;
    }
    if (read.bytes_read < room.size()) return DataOutcome::kDamaged;  // the file shrank
    out.Filled(room);
  }
  return DataOutcome::kSound;
}

// Inflates a deflated member's first `goal` bytes from at most `compressed_size` bytes. With
// `to_end`, goal is the member's whole length and the stream must end there: a byte more is
// damage. Without it, the stream must not end before the goal, nor at it.
DataOutcome Inflate(ByteSource& source, std::uint64_t data_start, std::uint64_t compressed_size,
                    std::uint64_t goal, bool to_end, MemberScratch::Parts& parts, MemberBytes& out,
                    std::string* failure) {
  z_stream& stream = parts.stream;
  if (!parts.stream_ready || inflateReset(&stream) != Z_OK) {
    *failure = "Cannot start inflating";
    return DataOutcome::kReadFailed;
  }
  stream.avail_in = 0;
  std::uint64_t input_offset = data_start;
  std::uint64_t input_left = compressed_size;
  std::uint8_t overrun[1];
  for (;;) {
    if (!to_end && out.produced() == goal) return DataOutcome::kSound;
    if (stream.avail_in == 0 && input_left > 0) {
      const auto piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(input_left, parts.compressed.size()));
      const SourceRead read = source.ReadAt(input_offset, std::span(parts.compressed).first(piece));
      if (!read.ok()) {
        *failure = read.error;
        return DataOutcome::kReadFailed;
      }
      if (read.bytes_read < piece) return DataOutcome::kDamaged;  // the file shrank
      stream.next_in = parts.compressed.data();
      stream.avail_in = static_cast<uInt>(piece);
      input_offset += piece;
      input_left -= piece;
    }
    std::span<std::uint8_t> room =
        out.produced() < goal ? out.Room(goal - out.produced()) : std::span<std::uint8_t>(overrun);
    room = room.first(std::min<std::size_t>(room.size(), UINT_MAX));
    stream.next_out = room.data();
    stream.avail_out = static_cast<uInt>(room.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = room.size() - stream.avail_out;
    if (made > 0) {
      if (out.produced() == goal) return DataOutcome::kDamaged;  // longer than stated
      out.Filled(room.first(made));
    }
    if (status == Z_STREAM_END) {
      return out.produced() == goal && to_end ? DataOutcome::kSound : DataOutcome::kDamaged;
    }
    if (status == Z_MEM_ERROR) {
      *failure = "Out of memory";
      return DataOutcome::kReadFailed;
    }
    // Z_DATA_ERROR: a garbled stream; Z_BUF_ERROR: the compressed bytes ran out first.
    if (status != Z_OK) return DataOutcome::kDamaged;
  }
}

}  // namespace

EntryRead ZipArchive::ReadMember(const ZipEntry& entry, std::span<std::uint8_t> bytes,
                                 MemberScratch& scratch) const {
  EntryRead read;
  read.length = entry.uncompressed_size;
  if (entry.disk != disk_ || (entry.flags & kEncryptedFlag) != 0 ||
      (entry.method != kStored && entry.method != kDeflated)) {
    return read;
  }
  read.opened = true;
  auto fail = [&read](DataOutcome outcome, std::string reason) {
    read.bytes_read = 0;
    read.damaged = outcome == DataOutcome::kDamaged;
    read.read_error = read.damaged ? std::string(kDamagedArchiveMember) : std::move(reason);
    return read;
  };

  // Sizes that no data could bear out.
  const std::uint64_t length = entry.uncompressed_size;
  if (entry.method == kStored ? entry.compressed_size != length
                              : length / kMostDeflateRatio > entry.compressed_size) {
    return fail(DataOutcome::kDamaged, "");
  }
  std::uint64_t data_start = 0;
  std::string failure;
  if (!LocateData(entry, &data_start, &failure)) {
    return fail(failure.empty() ? DataOutcome::kDamaged : DataOutcome::kReadFailed, failure);
  }

  // A small member, or one that the caller keeps whole, is read to its end and its checksum
  // tested; of a larger one, only as much as the caller keeps.
  const std::uint64_t kept = std::min<std::uint64_t>(bytes.size(), length);
  const bool to_end = length <= kWholeMemberLimit || kept == length;
  const std::uint64_t goal = to_end ? length : kept;
  MemberScratch::Parts& parts = *scratch.parts_;
  MemberBytes out(bytes.first(static_cast<std::size_t>(kept)), parts.overflow);
  const DataOutcome outcome =
      entry.method == kStored
          ? CopyStored(source_, data_start, goal, out, &failure)
          : Inflate(source_, data_start, entry.compressed_size, goal, to_end, parts, out, &failure);
  if (outcome != DataOutcome::kSound) return fail(outcome, failure);
  if (to_end && out.crc() != entry.crc32) return fail(DataOutcome::kDamaged, "");
  read.bytes_read = static_cast<std::size_t>(kept);
  return read;
}

}  // namespace tvc
