#include "report/report_stream.h"

#include <algorithm>
#include <charconv>

namespace tvc {

namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Characters beyond ASCII that a reader does not see but a terminal or a viewer obeys: the C1
// controls (U+009B starts an escape sequence on 8-bit terminals, U+0085 ends a line to some
// viewers), the line and paragraph separators, and the bidirectional embeddings, overrides and
// isolates, which reorder what is shown and so can make one summary row read as another.
bool IsInvisibleControl(char32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 ||
         code_point == 0x2029 || (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

// Where the first character to hide begins in `name` and how many bytes it takes; name.size()
// when there is none. `utf8`: the name is read as valid UTF-8, so characters beyond ASCII count.
std::pair<std::size_t, std::size_t> FindHidden(std::string_view name, bool utf8) {
  for (std::size_t at = 0; at < name.size();) {
    if (IsControl(name[at])) return {at, 1};
    if (!utf8 || static_cast<unsigned char>(name[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t next = at;
    if (IsInvisibleControl(DecodeUtf8(name, &next))) return {at, next - at};
    at = next;
  }
  return {name.size(), 0};
}

}  // namespace

ReportStream::ReportStream(OutputSink& sink, const NameEncoding& names)
    : sink_(sink), names_(names), line_by_line_(sink.IsConsole()) {
  buffer_.reserve(kBufferSize);
}

ReportStream& ReportStream::Text(std::string_view text, std::size_t width) {
  if (text.size() < width) AppendSpaces(width - text.size());
  Append(text);
  return *this;
}

ReportStream& ReportStream::Name(std::string_view name, std::size_t width) {
  // Each hidden character shows as one '?', so the count of characters stays; in a name that is
  // not UTF-8 (and in a code page) only the ASCII controls are hidden, since bytes
  // above 127 are letters there.
  const std::size_t length = CharacterCount(name, names_);
  if (length < width) AppendSpaces(width - length);
  const bool utf8 = names_.is_utf8() && IsValidUtf8(name);
  while (!name.empty()) {
    const auto [plain, hidden] = FindHidden(name, utf8);
    Append(name.substr(0, plain));
    if (plain == name.size()) break;
    Append("?");
    name.remove_prefix(plain + hidden);
  }
  return *this;
}

ReportStream& ReportStream::Number(std::int64_t value, std::size_t width) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
}

void ReportStream::EndLine() {
  Append("\r\n");
  if (line_by_line_) Flush();
}

void ReportStream::Close() { Flush(); }

void ReportStream::Append(std::string_view bytes) {
  if (failed()) return;
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  buffer_.append(bytes);
}

void ReportStream::AppendSpaces(std::size_t count) {
  if (failed()) return;
  if (buffer_.size() + count > kBufferSize) Flush();
  buffer_.append(count, ' ');
}

void ReportStream::Flush() {
  if (failed() || buffer_.empty()) return;
  status_ = sink_.Write(buffer_);
  buffer_.clear();
}

}  // namespace tvc
