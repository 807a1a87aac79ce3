// The process's limits on Windows: the memory that its job object allows, with the memory it has
// committed. The address space of a 64-bit process and its handles have no limit that matters.
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "platform/resource_limits.h"

namespace tvc {

ResourceLimits ReadResourceLimits() {
  ResourceLimits limits;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job = {};
  // Outside a job the query answers for no job: no limit flags.
  if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                   nullptr)) {
    return limits;
  }
  std::uint64_t limit = 0;
  if (job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
    limit = job.ProcessMemoryLimit;
  }
  if (job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
    const std::uint64_t job_limit = job.JobMemoryLimit;
    if (limit == 0 || job_limit < limit) limit = job_limit;
  }
  if (limit == 0) return limits;
  limits.memory = limit;
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (::GetProcessMemoryInfo(::GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
    limits.memory_in_use = counters.PrivateUsage;
  }
  return limits;
}

}  // namespace tvc
