// An output sink that keeps the report in memory and counts the hand-overs.
#ifndef TVC_TESTS_SUPPORT_STRING_SINK_H_
#define TVC_TESTS_SUPPORT_STRING_SINK_H_

#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "platform/output_sink.h"
#include "platform/status.h"

namespace tvc::testing {

class StringSink final : public OutputSink {
 public:
  explicit StringSink(bool console = false) : console_(console) {}

  Status Write(std::string_view bytes) override {
    if (writes >= successful_writes_) return Status::Error("No space left on device");
    text += bytes;
    ++writes;
    return Status::Ok();
  }
  bool IsConsole() const override { return console_; }
  // Every write fails, as on a full disk.
  void FailWrites() { FailWritesAfter(0); }
  // The first `count` writes succeed, every later one fails.
  void FailWritesAfter(int count) { successful_writes_ = count; }

  std::string text;
  int writes = 0;  // the writes that succeeded

 private:
  bool console_;
  int successful_writes_ = std::numeric_limits<int>::max();
};

// Joins lines with the report's CR LF line end, one after each line.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_STRING_SINK_H_
