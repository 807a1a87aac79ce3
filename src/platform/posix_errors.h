// What the POSIX system's codes mean to the tools: errno values, and the entry types that a
// directory listing gives. The one place where they are told apart, so that it can be tested.
#ifndef TVC_PLATFORM_POSIX_ERRORS_H_
#define TVC_PLATFORM_POSIX_ERRORS_H_

#include <cerrno>

#include "platform/status.h"
#include "platform/system_failure.h"

namespace tvc {

SystemFailure ClassifyErrno(int error_number);

inline bool MeansShortOfResources(int error_number) {
  return ClassifyErrno(error_number) == SystemFailure::kShortOfResources;
}
inline bool MeansNotThere(int error_number) {
  return ClassifyErrno(error_number) == SystemFailure::kNotThere;
}
// Why a symbolic link that stat cannot follow leads nowhere: its target is missing, links loop, or
// a file stands where a folder should.
inline bool MeansLeadsNowhere(int error_number) {
  return MeansNotThere(error_number) || error_number == ELOOP;
}

// The status of a failure with that errno value and the system's words for it ("Input/output
// error"). The words come from a table that the process keeps: after the first call, nothing is
// allocated for any value that the system defines.
Status ErrnoStatus(int error_number);

// What a directory listing's type of an entry (dirent's d_type) says before anything is opened.
enum class ListedType {
  kDirectory,     // never a match
  kRegular,       // a regular file: opened without a further look
  kOther,         // a FIFO, a device, a socket: never opened
  kAskTheSystem,  // a symbolic link, or a file system that does not tell: one stat says
};
ListedType ClassifyListedType(unsigned char d_type);

}  // namespace tvc

#endif  // TVC_PLATFORM_POSIX_ERRORS_H_
