#include "platform/posix_errors.h"

#include <dirent.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace tvc {

SystemFailure ClassifyErrno(int error_number) {
  switch (error_number) {
    case EMFILE:  // the process's descriptors
    case ENFILE:  // the system's
    case ENOMEM:
      return SystemFailure::kShortOfResources;
    case ENOENT:
    case ENOTDIR:  // a file where a folder should be
      return SystemFailure::kNotThere;
    case EAGAIN:  // a lease being broken, when the open must not wait
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return SystemFailure::kWouldWait;
    default:
      return SystemFailure::kRefused;
  }
}

Status ErrnoStatus(int error_number) {
  // Every value that systems define lies far below this.
  constexpr int kTableSize = 256;
  static const std::array<std::string, kTableSize> reasons = [] {
    std::array<std::string, kTableSize> table;
    for (int value = 0; value < kTableSize; ++value) table[value] = std::strerror(value);
    return table;
  }();
  const SystemFailure failure = ClassifyErrno(error_number);
  if (error_number >= 0 && error_number < kTableSize) {
    return StatusWithLastingReason(failure, reasons[error_number]);
  }
  return StatusOf(failure, std::strerror(error_number));
}

ListedType ClassifyListedType(unsigned char d_type) {
#ifdef DT_DIR
  switch (d_type) {
    case DT_DIR:
      return ListedType::kDirectory;
    case DT_REG:
      return ListedType::kRegular;
    case DT_LNK:
    case DT_UNKNOWN:
      return ListedType::kAskTheSystem;
    default:
      return ListedType::kOther;
  }
#else
  static_cast<void>(d_type);
  return ListedType::kAskTheSystem;
#endif
}

}  // namespace tvc
