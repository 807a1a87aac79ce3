// What the tools make of a failure that the system reports, on every platform. Each backend maps
// its own codes to a SystemFailure in one place (posix_errors.h, win32_errors.h); what a kind of
// failure then means for a search or an open is decided here, once.
#ifndef TVC_PLATFORM_SYSTEM_FAILURE_H_
#define TVC_PLATFORM_SYSTEM_FAILURE_H_

#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/status.h"

namespace tvc {

enum class SystemFailure {
  // The process or the system ran out of descriptors (handles) or memory. Says nothing of the
  // file or the folder, which may open once others are closed: a reader of one file at a time
  // tries again, and a search is made again before its failure is reported.
  kShortOfResources,
  // No entry of that name, or a file where a folder should be: a search finds nothing and says
  // nothing; an open of the name cannot open it.
  kNotThere,
  // The call would have had to wait: a file under a lease whose holder is being told to let go.
  kWouldWait,
  // Anything else, about the file or the folder itself (no access, a loop of symbolic links, a
  // name too long, a disk error): the open-error line for an open, the search-error line with the
  // system's reason for a search.
  kRefused,
};

// The status of a failure, with the system's words for it.
inline Status StatusOf(SystemFailure failure, std::string reason) {
  return failure == SystemFailure::kShortOfResources ? Status::ShortOfResources(std::move(reason))
                                                     : Status::Error(std::move(reason));
}

// The same with words that live as long as the process: allocates nothing.
inline Status StatusWithLastingReason(SystemFailure failure, const std::string& lasting_reason) {
  return Status::WithLastingReason(lasting_reason, failure == SystemFailure::kShortOfResources);
}

// How reading a file's start ends when the open failed so.
inline ReadOutcome OutcomeOfFailedOpen(SystemFailure failure) {
  switch (failure) {
    case SystemFailure::kShortOfResources:
      return ReadOutcome::kShortOfResources;
    case SystemFailure::kWouldWait:
      return ReadOutcome::kWouldWait;
    case SystemFailure::kNotThere:
    case SystemFailure::kRefused:
      break;
  }
  return ReadOutcome::kCannotOpen;
}

}  // namespace tvc

#endif  // TVC_PLATFORM_SYSTEM_FAILURE_H_
