// The run shared by both tools: usage text or processing, the file search for every parameter,
// the check of each match, then the summary and the footer.
#ifndef TVC_DRIVER_DRIVER_H_
#define TVC_DRIVER_DRIVER_H_

#include <span>
#include <string_view>

#include "platform/platform.h"
#include "tape/image_check.h"

namespace tvc {

// What sets one tool apart from the other.
struct ToolDescription {
  std::string_view name;                    // the program's name, for diagnostics
  std::span<const std::string_view> usage;  // the usage text after the opening empty line
  const ImageLayout& layout;                // the kind of image it checks
};

// Runs one whole tool on `platform` and returns the exit status (platform/exit_status.h).
int RunTool(const ToolDescription& tool, Platform& platform);

}  // namespace tvc

#endif  // TVC_DRIVER_DRIVER_H_
