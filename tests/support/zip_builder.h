// Builds ZIP archives in memory, field by field, so that a test can make any one of them lie: for
// the tests of the archive reader and the seeds of its fuzz target.
#ifndef TVC_TESTS_SUPPORT_ZIP_BUILDER_H_
#define TVC_TESTS_SUPPORT_ZIP_BUILDER_H_

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvc::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// `size` bytes that deflate cannot shrink, the same for the same seed.
inline Bytes Incompressible(std::size_t size, std::uint32_t seed = 1) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

inline std::uint32_t Crc32Of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

// A raw deflate stream (no zlib header), as ZIP's method 8 stores it.
inline Bytes RawDeflate(std::span<const std::uint8_t> data, int level = Z_DEFAULT_COMPRESSION) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<std::uint8_t*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(stream.total_out);
  return out;
}

inline void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
inline void Put64(Bytes& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}
inline void Append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void Append(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// An extra field: its id, its length and its value.
inline Bytes ExtraField(std::uint16_t id, std::span<const std::uint8_t> value) {
  Bytes field;
  Put16(field, id);
  Put16(field, static_cast<std::uint32_t>(value.size()));
  Append(field, value);
  return field;
}

// Info-ZIP's Unicode Path field for a member stored as `stored_name`: version 1, the CRC-32 of
// the stored name (or `crc`, to make it stale), and the name in UTF-8.
inline Bytes UnicodePathField(std::string_view stored_name, std::string_view utf8,
                              std::optional<std::uint32_t> crc = std::nullopt) {
  Bytes value{1};
  Put32(value, crc.value_or(Crc32Of(BytesOf(stored_name))));
  Append(value, utf8);
  return ExtraField(0x7075, value);
}

// One member: its content, and every field as the archive will state it. A field left empty
// states the truth.
struct ZipMemberSpec {
  std::string name;  // the stored name's bytes
  Bytes content;     // the uncompressed bytes
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  Bytes extra;                  // the central directory's extra data, after any ZIP64 field
  Bytes local_extra;            // the local header's extra data
  bool zip64 = false;           // sizes and offset saturated, their values in a ZIP64 extra field
  std::optional<Bytes> stored;  // the data as stored; by default `content` stored or deflated
  std::optional<std::uint32_t> crc32;
  std::optional<std::uint64_t> compressed_size;
  std::optional<std::uint64_t> uncompressed_size;
  std::optional<std::uint64_t> local_header_offset;
  std::uint16_t disk = 0;
  bool local_signature = true;  // false: the local header's signature is broken
  // Flag bit 3: the local header's checksum and sizes are zeros, and a data descriptor after the
  // data holds them, as a writer that streams its output does it.
  bool data_descriptor = false;
};

// A member of `content` stored under `name` by `method` (deflated unless told), every other field
// stating the truth.
inline ZipMemberSpec Member(std::string name, Bytes content, std::uint16_t method = 8) {
  ZipMemberSpec member;
  member.name = std::move(name);
  member.content = std::move(content);
  member.method = method;
  return member;
}

// The end records, as the archive will state them.
struct ZipEndSpec {
  bool zip64 = false;  // a ZIP64 end record and locator, the end record's fields saturated
  std::uint32_t disk = 0;
  std::uint32_t directory_disk = 0;
  std::optional<std::uint64_t> entries_on_disk;
  std::optional<std::uint64_t> entries;
  std::optional<std::uint64_t> directory_size;
  std::optional<std::uint64_t> directory_offset;
  std::string comment;
};

struct BuiltZip {
  Bytes bytes;
  std::vector<std::uint64_t> local_header_offsets;
  std::vector<std::uint64_t> data_offsets;
  std::uint64_t directory_offset = 0;
  std::uint64_t end_offset = 0;  // the end record (after the ZIP64 records, if any)
};

inline Bytes StoredData(const ZipMemberSpec& member) {
  if (member.stored) return *member.stored;
  return member.method == 8 ? RawDeflate(member.content) : member.content;
}

inline BuiltZip BuildZip(const std::vector<ZipMemberSpec>& members, const ZipEndSpec& end = {}) {
  BuiltZip built;
  Bytes& out = built.bytes;
  std::vector<Bytes> data;
  for (const ZipMemberSpec& member : members) {
    data.push_back(StoredData(member));
    const Bytes& stored = data.back();
    const std::uint32_t crc = member.crc32.value_or(Crc32Of(member.content));
    const auto compressed =
        static_cast<std::uint32_t>(member.compressed_size.value_or(stored.size()));
    const auto uncompressed =
        static_cast<std::uint32_t>(member.uncompressed_size.value_or(member.content.size()));
    const bool descriptor = member.data_descriptor;
    built.local_header_offsets.push_back(out.size());
    Put32(out, member.local_signature ? 0x04034b50 : 0x04034b51);
    Put16(out, member.zip64 ? 45 : 20);
    Put16(out, member.flags | (descriptor ? 0x0008 : 0));
    Put16(out, member.method);
    Put32(out, 0x5A210000);  // 2025-01-01 00:00
    Put32(out, descriptor ? 0 : crc);
    Put32(out, descriptor ? 0 : compressed);
    Put32(out, descriptor ? 0 : uncompressed);
    Put16(out, static_cast<std::uint32_t>(member.name.size()));
    Put16(out, static_cast<std::uint32_t>(member.local_extra.size()));
    Append(out, member.name);
    Append(out, member.local_extra);
    built.data_offsets.push_back(out.size());
    Append(out, stored);
    if (descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, compressed);
      Put32(out, uncompressed);
    }
  }

  built.directory_offset = out.size();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipMemberSpec& member = members[i];
    const std::uint64_t compressed = member.compressed_size.value_or(data[i].size());
    const std::uint64_t uncompressed = member.uncompressed_size.value_or(member.content.size());
    const std::uint64_t offset = member.local_header_offset.value_or(built.local_header_offsets[i]);
    Bytes extra;
    if (member.zip64) {
      Bytes value;
      Put64(value, uncompressed);
      Put64(value, compressed);
      Put64(value, offset);
      extra = ExtraField(0x0001, value);
    }
    Append(extra, member.extra);
    Put32(out, 0x02014b50);
    Put16(out, 0x0314);  // made on Unix, version 2.0
    Put16(out, member.zip64 ? 45 : 20);
    Put16(out, member.flags | (member.data_descriptor ? 0x0008 : 0));
    Put16(out, member.method);
    Put32(out, 0x5A210000);
    Put32(out, member.crc32.value_or(Crc32Of(member.content)));
    Put32(out, member.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
    Put32(out, member.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(uncompressed));
    Put16(out, static_cast<std::uint32_t>(member.name.size()));
    Put16(out, static_cast<std::uint32_t>(extra.size()));
    Put16(out, 0);  // comment
    Put16(out, member.disk);
    Put16(out, 0);           // internal attributes
    Put32(out, 0x81A40000);  // a regular file, rw-r--r--
    Put32(out, member.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
    Append(out, member.name);
    Append(out, extra);
  }
  const std::uint64_t directory_size = out.size() - built.directory_offset;
  const std::uint64_t entries = end.entries.value_or(members.size());
  const std::uint64_t entries_on_disk = end.entries_on_disk.value_or(entries);
  const std::uint64_t stated_size = end.directory_size.value_or(directory_size);
  const std::uint64_t stated_offset = end.directory_offset.value_or(built.directory_offset);

  if (end.zip64) {
    const std::uint64_t record_offset = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);  // the record's size after this field
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, end.disk);
    Put32(out, end.directory_disk);
    Put64(out, entries_on_disk);
    Put64(out, entries);
    Put64(out, stated_size);
    Put64(out, stated_offset);
    Put32(out, 0x07064b50);
    Put32(out, end.directory_disk);
    Put64(out, record_offset);
    Put32(out, end.disk + 1);
  }
  built.end_offset = out.size();
  Put32(out, 0x06054b50);
  Put16(out, end.zip64 ? 0xFFFF : end.disk);
  Put16(out, end.zip64 ? 0xFFFF : end.directory_disk);
  Put16(out, end.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries_on_disk));
  Put16(out, end.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries));
  Put32(out, end.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stated_size));
  Put32(out, end.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stated_offset));
  Put16(out, static_cast<std::uint32_t>(end.comment.size()));
  Append(out, end.comment);
  return built;
}

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_ZIP_BUILDER_H_
