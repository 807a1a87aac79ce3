// ravnik: checks TVC TTP tape images and lists their raw CRCs.
#include <string_view>

#include "driver/driver.h"
#include "platform/platform.h"
#include "tape/image_check.h"

namespace {

// The usage lines, handed to RunTool as part of the tool description, one string per line.
constexpr std::string_view kUsage[] = {
    "RAVNIK  - Creating a raw CRC from a TVC .TTP file",
    "Version 1.0 Build 081127",
    "",
    "USE: ravnik [-l] inputfile [inputfile] [inputfile...]",
    "Parameters:",
    " -l: long info with additional information",
    " inputfiles are TTP files",
    "For example:",
    " ravnik -l tvc1.ttp tvc2.ttp",
    "OR",
    " ravnik a*.ttp",
    "OR redirect output to file",
    " ravnik *.ttp >list.txt",
};

}  // namespace

int main(int argc, char** argv) {
  // Designated initializers name each field; kTtpLayout is what makes this tool read TTP images
  // rather than CAS.
  const tvc::ToolDescription ravnik = {
      .name = "ravnik", .usage = kUsage, .layout = tvc::kTtpLayout};
  // RunTool's result is the process exit code.
  return tvc::RunTool(ravnik, *tvc::Platform::Create(ravnik.name, argc, argv));
}
