#include "platform/win32_errors.h"

#include <algorithm>

namespace tvc {

SystemFailure ClassifyWin32Error(DWORD code) {
  switch (code) {
    case ERROR_TOO_MANY_OPEN_FILES:  // the process's handles
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:  // the paging file is full
      return SystemFailure::kShortOfResources;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // Wine's search also says "no more files" for a name that leads nowhere, such as a symbolic
    // link to itself.
    case ERROR_NO_MORE_FILES:
      return SystemFailure::kNotThere;
    default:
      return SystemFailure::kRefused;
  }
}

std::string SystemMessage(DWORD code) {
  char text[512];
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, static_cast<DWORD>(sizeof text), nullptr);
  if (length == 0) return "Windows error " + std::to_string(code);
  std::string message(text, length);
  std::replace_if(
      message.begin(), message.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
  return message;
}

}  // namespace tvc
