// What the tools do when the system refuses memory: one line on standard error and the exit
// status kExitOutOfMemory, never an abort. The rule is kept here; each backend supplies the two
// calls that carry it out on its system.
#ifndef TVC_PLATFORM_OUT_OF_MEMORY_H_
#define TVC_PLATFORM_OUT_OF_MEMORY_H_

#include <string_view>

namespace tvc {

// From now on, every allocation that fails writes "<tool_name>: out of memory" to standard error
// and ends the process with kExitOutOfMemory. `tool_name` must live as long as the process.
void EndProcessWhenOutOfMemory(std::string_view tool_name);

// Supplied by each backend. Both work without allocating: throwing std::bad_alloc could itself
// fail at the very edge, and an abort would leave no word.
void WriteToStandardErrorUnbuffered(std::string_view bytes);
[[noreturn]] void EndProcessAtOnce(int exit_status);
// How a line on standard error ends on this system.
std::string_view DiagnosticLineEnd();

}  // namespace tvc

#endif  // TVC_PLATFORM_OUT_OF_MEMORY_H_
