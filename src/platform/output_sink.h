// Standard output as the report sees it: a byte stream that takes all it is given or says why not.
#ifndef TVC_PLATFORM_OUTPUT_SINK_H_
#define TVC_PLATFORM_OUTPUT_SINK_H_

#include <string_view>

#include "platform/status.h"

namespace tvc {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes` or fails; bytes arrive in the order written.
  virtual Status Write(std::string_view bytes) = 0;
  // True when the stream is an interactive console, which wants every line at its line end.
  virtual bool IsConsole() const = 0;
};

}  // namespace tvc

#endif  // TVC_PLATFORM_OUTPUT_SINK_H_
