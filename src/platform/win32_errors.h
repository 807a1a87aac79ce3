// What Windows' error codes mean to the tools, and the system's words for them: the one place
// where they are told apart, so that it can be tested.
#ifndef TVC_PLATFORM_WIN32_ERRORS_H_
#define TVC_PLATFORM_WIN32_ERRORS_H_

#include <windows.h>

#include <string>

#include "platform/status.h"
#include "platform/system_failure.h"

namespace tvc {

SystemFailure ClassifyWin32Error(DWORD code);

inline bool MeansShortOfResources(DWORD code) {
  return ClassifyWin32Error(code) == SystemFailure::kShortOfResources;
}
inline bool MeansNotThere(DWORD code) {
  return ClassifyWin32Error(code) == SystemFailure::kNotThere;
}

// The system's own words for an error code, on one line and without the closing period, so that
// it reads well in the middle of a report line ("... at offset 5: The handle is invalid.").
std::string SystemMessage(DWORD code);

// The status of a failure with that code and the system's words for it.
inline Status ErrorStatus(DWORD code) {
  return StatusOf(ClassifyWin32Error(code), SystemMessage(code));
}

// Must be called right after the failing call, before anything else can change the last error.
inline Status LastErrorStatus() { return ErrorStatus(::GetLastError()); }

}  // namespace tvc

#endif  // TVC_PLATFORM_WIN32_ERRORS_H_
