// One step of the run as it passes through the read-ahead stage: what the driver asks for (a
// match to read, or a search that failed), and what reading it found. The two have one writer
// each: the driver writes the request before the stage takes it, and only the stage writes the
// result.
#ifndef TVC_DRIVER_STEP_H_
#define TVC_DRIVER_STEP_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace tvc {

// What the driver asks for. The stage reads it and never changes it.
struct StepRequest {
  SearchStep kind = SearchStep::kEnd;    // kMatch or kFailure
  const Parameter* pattern = nullptr;    // the parameter the step came from
  FoundFile file;                        // kMatch: the file to open
  Status search_failure = Status::Ok();  // kFailure: why the search stopped
  std::size_t bytes_wanted = 0;          // kMatch: the most of the file to read; 0: open only

  bool NeedsReading() const { return kind == SearchStep::kMatch; }
  // The run's own report is read in its turn, by the run's thread, never ahead; so is a file
  // inside a container, whose reader the run's thread alone uses, and whose container stays open
  // no longer than until its files are read.
  bool ReadInTurnOnly() const { return file.is_standard_output || file.contained != nullptr; }
  // A file inside a container keeps its container open, with the memory of one that was read
  // whole from inside another, until the step lets go of it.
  bool HoldsContainer() const { return file.contained != nullptr; }
};

// What reading the request's file found. Written whole by each read; only for kMatch.
struct StepResult {
  ReadOutcome outcome = ReadOutcome::kCannotOpen;
  FileStart start;
  std::span<const std::uint8_t> bytes;  // the file's first start.bytes_read bytes
};

// A step that the stage hands out: valid until the stage is asked for the next one.
struct HandedOutStep {
  const StepRequest& request;
  const StepResult& result;
};

}  // namespace tvc

#endif  // TVC_DRIVER_STEP_H_
