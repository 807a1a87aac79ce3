/*
 * Gathers report text in buffer_ and hands it to the sink. Each writer pads on the left, then
 * appends. A console sink is flushed at every line end; other sinks are flushed only when the
 * buffer would pass kBufferSize, or on Close. After the first failed write, all output is dropped.
 */
#include "report/report_stream.h"

#include <algorithm>
#include <charconv>

#include "text/shown_name.h"

namespace tvc {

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
  // The width is counted in characters as CharacterCount reads them under names_, not in bytes, so
  // a multi-byte name pads like a one-byte name.
  const std::size_t length = CharacterCount(name, names_);
  if (length < width) AppendSpaces(width - length);
  ShowName(name, names_, [this](std::string_view piece) { Append(piece); });
  return *this;
}

ReportStream& ReportStream::Number(std::int64_t value, std::size_t width) {
  // 24 bytes hold the longest int64 form, "-9223372036854775808" (20 characters), so to_chars
  // cannot run out of room here.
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
  // The buffer is cleared even when the write fails; failed() then stops every later append, so
  // those bytes are never retried.
  status_ = sink_.Write(buffer_);
  buffer_.clear();
}

}  // namespace tvc
