// The exit statuses of a run. A run that checked every match ends with kExitDone, whatever it
// found; the others end it early, with one line on standard error.
#ifndef TVC_PLATFORM_EXIT_STATUS_H_
#define TVC_PLATFORM_EXIT_STATUS_H_

namespace tvc {

inline constexpr int kExitDone = 0;
inline constexpr int kExitReportFailed = 101;  // the report could not be written
inline constexpr int kExitOutOfMemory = 102;   // the system refused memory

}  // namespace tvc

#endif  // TVC_PLATFORM_EXIT_STATUS_H_
