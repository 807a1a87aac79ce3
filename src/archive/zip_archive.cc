// The end records and the central directory of a ZIP archive. Reading members is in
// zip_member.cc.
#include "archive/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "archive/cp437.h"
#include "archive/little_endian.h"
#include "text/utf8.h"

namespace tvc {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kRecordFixedSize = 46;

constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;

constexpr std::uint16_t kSaturated16 = 0xFFFF;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

// How far the central directory reaches, as the end records state it.
struct DirectoryPlace {
  std::uint32_t disk = 0;            // the number of the disk that this file is
  std::uint32_t directory_disk = 0;  // the disk on which the central directory starts
  std::uint64_t entries_on_disk = 0;
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;  // where the central directory must end: the first end record
};

enum class Found { kYes, kNo, kDamaged, kReadFailed };

// Reads exactly bytes.size() bytes at `offset`: kDamaged when the source ends first.
Found ReadExactly(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> bytes,
                  std::string* failure) {
  const SourceRead read = source.ReadAt(offset, bytes);
  if (!read.ok()) {
    *failure = read.error;
    return Found::kReadFailed;
  }
  return read.bytes_read == bytes.size() ? Found::kYes : Found::kDamaged;
}

// The end-of-central-directory record nearest the file's end whose comment fits in the file.
Found FindEndRecord(ByteSource& source, DirectoryPlace* place, std::string* failure) {
  const std::uint64_t size = source.size();
  if (size < kEndSize) return Found::kNo;
  const std::uint64_t tail_start = size - std::min<std::uint64_t>(size, kEndSize + kMaxCommentSize);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tail_start));
  const SourceRead read = source.ReadAt(tail_start, tail);
  if (!read.ok()) {
    *failure = read.error;
    return Found::kReadFailed;
  }
  const std::size_t tail_size = read.bytes_read;  // less only if the file shrank
  for (std::size_t at = tail_size >= kEndSize ? tail_size - kEndSize + 1 : 0; at-- > 0;) {
    const std::uint8_t* record = tail.data() + at;
    if (Load32(record) != kEndSignature) continue;
    if (kEndSize + Load16(record + 20) > tail_size - at) continue;  // a comment beyond the end
    place->disk = Load16(record + 4);
    place->directory_disk = Load16(record + 6);
    place->entries_on_disk = Load16(record + 8);
    place->entries = Load16(record + 10);
    place->size = Load32(record + 12);
    place->offset = Load32(record + 16);
    place->limit = tail_start + at;
    return Found::kYes;
  }
  return Found::kNo;
}

// Replaces the end record's numbers by those of the ZIP64 end record, when one of them is
// saturated and a ZIP64 locator precedes the end record. Without a locator the numbers stand as
// they are, and must hold as they are.
Found ApplyZip64EndRecord(ByteSource& source, DirectoryPlace* place, std::string* failure) {
  const bool saturated = place->disk == kSaturated16 || place->directory_disk == kSaturated16 ||
                         place->entries_on_disk == kSaturated16 || place->entries == kSaturated16 ||
                         place->size == kSaturated32 || place->offset == kSaturated32;
  if (!saturated || place->limit < kZip64LocatorSize) return Found::kNo;
  const std::uint64_t locator_offset = place->limit - kZip64LocatorSize;
  std::uint8_t locator[kZip64LocatorSize];
  const Found read_locator = ReadExactly(source, locator_offset, locator, failure);
  if (read_locator != Found::kYes) return read_locator;
  if (Load32(locator) != kZip64LocatorSignature) return Found::kNo;

  const std::uint64_t record_offset = Load64(locator + 8);
  if (record_offset > locator_offset || locator_offset - record_offset < kZip64EndSize) {
    return Found::kDamaged;
  }
  std::uint8_t record[kZip64EndSize];
  const Found read_record = ReadExactly(source, record_offset, record, failure);
  if (read_record != Found::kYes) return read_record;
  if (Load32(record) != kZip64EndSignature) return Found::kDamaged;
  place->disk = Load32(record + 16);
  place->directory_disk = Load32(record + 20);
  place->entries_on_disk = Load64(record + 24);
  place->entries = Load64(record + 32);
  place->size = Load64(record + 40);
  place->offset = Load64(record + 48);
  place->limit = record_offset;
  return Found::kYes;
}

// Whether the central directory's place holds together: on this disk alone, inside the file
// before the end records, with room for the records it claims.
bool Plausible(const DirectoryPlace& place) {
  return place.directory_disk == place.disk && place.entries_on_disk == place.entries &&
         place.offset <= place.limit && place.size <= place.limit - place.offset &&
         place.entries <= place.size / kRecordFixedSize;
}

// The value of an extra field, if the record's extra data hold it. A malformed tail of the extra
// data ends the search: what precedes it still counts.
std::optional<std::span<const std::uint8_t>> FindExtraField(std::span<const std::uint8_t> extra,
                                                            std::uint16_t id) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const std::uint16_t field_id = Load16(extra.data() + at);
    const std::size_t length = Load16(extra.data() + at + 2);
    if (length > extra.size() - at - 4) break;
    if (field_id == id) return extra.subspan(at + 4, length);
    at += 4 + length;
  }
  return std::nullopt;
}

// Replaces the saturated sizes, offset and disk of `entry` by those of the ZIP64 extra field,
// which holds them in that order, only those that are saturated. False when it lacks one.
bool ApplyZip64Extra(std::span<const std::uint8_t> extra, std::uint32_t disk16, ZipEntry* entry) {
  const bool need_uncompressed = entry->uncompressed_size == kSaturated32;
  const bool need_compressed = entry->compressed_size == kSaturated32;
  const bool need_offset = entry->local_header_offset == kSaturated32;
  const bool need_disk = disk16 == kSaturated16;
  if (!need_uncompressed && !need_compressed && !need_offset && !need_disk) return true;
  const auto field = FindExtraField(extra, kZip64ExtraId);
  if (!field) return false;
  std::size_t at = 0;
  auto take64 = [&](std::uint64_t* value) {
    if (field->size() - at < 8) return false;
    *value = Load64(field->data() + at);
    at += 8;
    return true;
  };
  if (need_uncompressed && !take64(&entry->uncompressed_size)) return false;
  if (need_compressed && !take64(&entry->compressed_size)) return false;
  if (need_offset && !take64(&entry->local_header_offset)) return false;
  if (need_disk) {
    if (field->size() - at < 4) return false;
    entry->disk = Load32(field->data() + at);
  }
  return true;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The stored name in UTF-8: see ZipEntry::name.
std::string DecodeName(std::span<const std::uint8_t> stored, std::uint16_t flags,
                       std::span<const std::uint8_t> extra) {
  const std::string_view name = AsText(stored);
  if ((flags & kUtf8NameFlag) != 0 && IsValidUtf8(name)) return std::string(name);
  // Info-ZIP's Unicode Path: a version byte (1), the CRC-32 of the stored name, the UTF-8 name.
  // A stale checksum means a later tool renamed the member without updating the field.
  if (const auto unicode = FindExtraField(extra, kUnicodePathExtraId)) {
    if (unicode->size() > 5 && (*unicode)[0] == 1 && Load32(unicode->data() + 1) == Crc32(stored)) {
      const std::string_view utf8 = AsText(unicode->subspan(5));
      if (IsValidUtf8(utf8)) return std::string(utf8);
    }
  }
  return Cp437ToUtf8(name);
}

}  // namespace

// A piece of the central directory in memory, refilled as the walk goes on.
struct ZipArchive::EntryCursor::Window {
  static constexpr std::size_t kPieceSize = std::size_t{64} << 10;

  std::vector<std::uint8_t> bytes;
  std::uint64_t start = 0;
  std::size_t filled = 0;

  // The `length` bytes at `offset`, which end by `end`; kDamaged when the source ends first.
  Found Fetch(ByteSource& source, std::uint64_t offset, std::size_t length, std::uint64_t end,
              const std::uint8_t** at, std::string* failure) {
    if (offset < start || offset - start > filled || filled - (offset - start) < length) {
      const std::size_t piece = static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max(length, kPieceSize), end - offset));
      if (bytes.size() < piece) bytes.resize(piece);
      const SourceRead read = source.ReadAt(offset, std::span(bytes.data(), piece));
      start = offset;
      filled = read.bytes_read;
      if (!read.ok()) {
        filled = 0;
        *failure = read.error;
        return Found::kReadFailed;
      }
      if (filled < length) return Found::kDamaged;
    }
    *at = bytes.data() + (offset - start);
    return Found::kYes;
  }
};

ZipArchive::EntryCursor::EntryCursor(const ZipArchive& archive)
    : archive_(&archive),
      window_(std::make_unique<Window>()),
      next_offset_(archive.directory_offset_),
      entries_left_(archive.entry_count_) {}

ZipArchive::EntryCursor::~EntryCursor() = default;
ZipArchive::EntryCursor::EntryCursor(EntryCursor&&) noexcept = default;

ZipArchive::EntryCursor::Step ZipArchive::EntryCursor::Next(ZipEntry* entry, std::string* failure) {
  const std::uint64_t end = archive_->directory_offset_ + archive_->directory_size_;
  auto fail = [&](Found found) {
    if (found == Found::kDamaged) *failure = std::string(kDamagedZipArchive);
    entries_left_ = 0;
    next_offset_ = end;
    return Step::kFailure;
  };
  if (entries_left_ == 0) {
    // The stated count of records must fill the stated size exactly.
    return next_offset_ == end ? Step::kEnd : fail(Found::kDamaged);
  }
  if (end - next_offset_ < kRecordFixedSize) return fail(Found::kDamaged);
  ByteSource& source = archive_->source_;
  const std::uint8_t* fixed = nullptr;
  Found found = window_->Fetch(source, next_offset_, kRecordFixedSize, end, &fixed, failure);
  if (found != Found::kYes) return fail(found);
  if (Load32(fixed) != kRecordSignature) return fail(Found::kDamaged);
  const std::size_t name_length = Load16(fixed + 28);
  const std::size_t extra_length = Load16(fixed + 30);
  const std::size_t comment_length = Load16(fixed + 32);
  const std::size_t record_length = kRecordFixedSize + name_length + extra_length + comment_length;
  if (end - next_offset_ < record_length) return fail(Found::kDamaged);
  const std::uint8_t* record = nullptr;
  found = window_->Fetch(source, next_offset_, record_length, end, &record, failure);
  if (found != Found::kYes) return fail(found);

  const std::span<const std::uint8_t> name(record + kRecordFixedSize, name_length);
  const std::span<const std::uint8_t> extra(name.data() + name_length, extra_length);
  entry->flags = Load16(record + 8);
  entry->method = Load16(record + 10);
  entry->crc32 = Load32(record + 16);
  entry->compressed_size = Load32(record + 20);
  entry->uncompressed_size = Load32(record + 24);
  const std::uint16_t disk16 = Load16(record + 34);
  entry->disk = disk16;
  entry->local_header_offset = Load32(record + 42);
  if (!ApplyZip64Extra(extra, disk16, entry)) return fail(Found::kDamaged);
  entry->name = DecodeName(name, entry->flags, extra);
  entry->is_directory =
      !entry->name.empty() && (entry->name.back() == '/' || entry->name.back() == '\\');

  next_offset_ += record_length;
  --entries_left_;
  return Step::kEntry;
}

ZipArchive::ZipArchive(ByteSource& source, std::uint32_t disk, std::uint64_t directory_offset,
                       std::uint64_t directory_size, std::uint64_t entry_count,
                       std::vector<std::uint64_t> local_header_offsets)
    : source_(source),
      disk_(disk),
      directory_offset_(directory_offset),
      directory_size_(directory_size),
      entry_count_(entry_count),
      local_header_offsets_(std::move(local_header_offsets)) {}

ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::Open(ByteSource& source, std::string* failure) {
  DirectoryPlace place;
  auto give_up = [&](Found found) -> std::unique_ptr<ZipArchive> {
    if (found == Found::kNo) *failure = std::string(kNotZipArchive);
    if (found == Found::kDamaged) *failure = std::string(kDamagedZipArchive);
    return nullptr;
  };
  const Found end = FindEndRecord(source, &place, failure);
  if (end != Found::kYes) return give_up(end);
  const Found zip64 = ApplyZip64EndRecord(source, &place, failure);
  if (zip64 == Found::kDamaged || zip64 == Found::kReadFailed) return give_up(zip64);
  if (!Plausible(place)) return give_up(Found::kDamaged);

  // A first walk checks every record and gathers where the members' local headers lie, unless
  // there are too many to keep.
  const ZipArchive walked(source, place.disk, place.offset, place.size, place.entries, {});
  const bool indexed = place.entries <= kMaxIndexedEntries;
  std::vector<std::uint64_t> offsets;
  if (indexed) offsets.reserve(static_cast<std::size_t>(place.entries));
  EntryCursor cursor(walked);
  ZipEntry entry;
  for (;;) {
    const EntryCursor::Step step = cursor.Next(&entry, failure);
    if (step == EntryCursor::Step::kFailure) return nullptr;
    if (step == EntryCursor::Step::kEnd) break;
    if (indexed) offsets.push_back(entry.local_header_offset);
  }
  std::sort(offsets.begin(), offsets.end());
  return std::unique_ptr<ZipArchive>(new ZipArchive(source, place.disk, place.offset, place.size,
                                                    place.entries, std::move(offsets)));
}

}  // namespace tvc
