// The report: the one text output of a run. It owns the line end (CR LF everywhere, also in a file
// or a pipe), right-justified fields, the decimal form of numbers and how a name is shown. Output
// to a console is handed over line by line; output to a file or a pipe is gathered and written in
// large pieces. The first failure of standard output is kept, and nothing is written after it:
// the run asks for it after each step and ends.
#ifndef TVC_REPORT_REPORT_STREAM_H_
#define TVC_REPORT_REPORT_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/output_sink.h"
#include "platform/status.h"
#include "text/characters.h"

namespace tvc {

class ReportStream {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Names are read, measured and shown as `names` spells them (see text/shown_name.h).
  ReportStream(OutputSink& sink, const NameEncoding& names);
  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  // Writes `text` right-justified in a field of `width`: spaces on the left when it is shorter,
  // the whole text when it is as long or longer. Nothing is ever cut.
  ReportStream& Text(std::string_view text, std::size_t width = 0);

  // Writes a name, or other bytes that come from outside the tool (a parameter, an image's
  // signature), right-justified in a field of `width` characters, as text/shown_name.h shows it:
  // each control or invisible character as one '?', so that no name can end a line early, forge
  // one, drive a terminal or pass for another.
  ReportStream& Name(std::string_view name, std::size_t width = 0);

  // Writes a number in decimal: an optional "-", the digits, no leading zeros, no separators.
  // The field applies to the whole form, sign included.
  ReportStream& Number(std::int64_t value, std::size_t width = 0);

  // Ends the line with CR LF.
  void EndLine();

  // Writes `text` as a whole line.
  void Line(std::string_view text) {
    Text(text);
    EndLine();
  }

  // Hands everything still held back to standard output.
  void Close();

  // Ok, or the first failure of standard output; once failed, the stream drops everything.
  const Status& status() const { return status_; }

 private:
  void Append(std::string_view bytes);
  void AppendSpaces(std::size_t count);
  void Flush();

  bool failed() const { return !status_.ok(); }

  OutputSink& sink_;
  NameEncoding names_;
  bool line_by_line_;
  Status status_ = Status::Ok();
  std::string buffer_;
};

}  // namespace tvc

#endif  // TVC_REPORT_REPORT_STREAM_H_
