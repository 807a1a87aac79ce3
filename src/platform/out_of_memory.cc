/*
 * Installs EndOutOfMemory as the new-handler; because EndProcessAtOnce never returns, a failed
 * allocation ends the process instead of retrying or throwing std::bad_alloc.
 */
#include "platform/out_of_memory.h"

#include <new>

#include "platform/exit_status.h"

namespace tvc {

namespace {

std::string_view tool_out_of_memory;

void EndOutOfMemory() {
  WriteToStandardErrorUnbuffered(tool_out_of_memory);
  WriteToStandardErrorUnbuffered(": out of memory");
  WriteToStandardErrorUnbuffered(DiagnosticLineEnd());
  EndProcessAtOnce(kExitOutOfMemory);
}

}  // namespace

void EndProcessWhenOutOfMemory(std::string_view tool_name) {
  tool_out_of_memory = tool_name;
  std::set_new_handler(EndOutOfMemory);
}

}  // namespace tvc
