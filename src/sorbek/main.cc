// sorbek: checks TVC CAS tape images and lists their raw CRCs.
#include <string_view>

#include "driver/driver.h"
#include "platform/platform.h"
#include "tape/image_check.h"

namespace {

// The usage lines for the CAS checker, passed to RunTool inside the tool description.
constexpr std::string_view kUsage[] = {
    "SORBEK  - Creating a raw CRC from a TVC .CAS file",
    "Version 1.00 Build 081117",
    "",
    "USE: sorbek [-l] inputfile [inputfile] [inputfile...]",
    "Parameters:",
    " -l: long info with additional information",
    " inputfiles are CAS files",
    "For example:",
    " sorbek -l tvc1.cas tvc2.cas",
    "OR",
    " sorbek a*.cas",
    "OR redirect output to file",
    " sorbek *.cas >list.txt",
};

}  // namespace

int main(int argc, char** argv) {
  // The CAS layout is what sets sorbek apart from ravnik's TTP run; the name and usage are only
  // text.
  const tvc::ToolDescription sorbek = {
      .name = "sorbek", .usage = kUsage, .layout = tvc::kCasLayout};
  // Exits with RunTool's result, after the platform is made from the tool's name and the
  // arguments.
  return tvc::RunTool(sorbek, *tvc::Platform::Create(sorbek.name, argc, argv));
}
