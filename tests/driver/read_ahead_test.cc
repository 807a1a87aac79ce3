// The read-ahead stage over files in memory: whatever the system holds in memory, the steps come
// out in run order, each with its own file's bytes.
#include "driver/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "support/fake_file_reader.h"
#include "tape/image.h"

namespace tvc {
namespace {

using testing::FakeFileReader;

constexpr std::size_t kSteps = 800;  // several windows

// Step i of the plan: every 7th a failed search, every 11th a missing file, every 13th a file
// that is only opened; the others files of 1 to 5 bytes that begin with i.
struct PlannedStep {
  SearchStep kind;
  std::string path;
  std::size_t bytes_wanted;
};

// The name of file i. (Built by appending: GCC 12 warns wrongly about "F" + std::to_string(i).)
std::string FileName(std::size_t i) { return std::string("F").append(std::to_string(i)); }

// " 1 2 3" for the bytes 1, 2, 3.
std::string Listed(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) text.append(" ").append(std::to_string(byte));
  return text;
}

std::vector<PlannedStep> Plan() {
  std::vector<PlannedStep> plan;
  for (std::size_t i = 0; i < kSteps; ++i) {
    const std::string path = FileName(i);
    if (i % 7 == 3) {
      plan.push_back({SearchStep::kFailure, path, 0});
    } else {
      plan.push_back({SearchStep::kMatch, i % 11 == 5 ? std::string("missing/").append(path) : path,
                      i % 13 == 6 ? 0 : kImageBytesRead});
    }
  }
  return plan;
}

std::vector<std::uint8_t> BytesOf(std::size_t i) {
  return std::vector<std::uint8_t>(i % 5 + 1, static_cast<std::uint8_t>(i));
}

// What one step that the stage handed out says, in a form that compares as a whole.
std::string Describe(const RunStep& step) {
  if (step.kind == SearchStep::kFailure)
    return std::string("failure ").append(step.failure.reason());
  if (step.outcome != ReadOutcome::kRead)
    return std::string("cannot open ").append(step.match.path);
  return std::string(step.match.path)
      .append(" of ")
      .append(std::to_string(step.start.file_length))
      .append(":")
      .append(Listed(step.bytes));
}

// What the stage should hand out for the plan.
std::vector<std::string> Expected(const std::vector<PlannedStep>& plan) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PlannedStep& step = plan[i];
    if (step.kind == SearchStep::kFailure) {
      expected.push_back(std::string("failure ").append(step.path));
    } else if (step.path.starts_with("missing/")) {
      expected.push_back(std::string("cannot open ").append(step.path));
    } else {
      const std::vector<std::uint8_t> bytes = BytesOf(i);
      expected.push_back(std::string(step.path)
                             .append(" of ")
                             .append(std::to_string(bytes.size()))
                             .append(":")
                             .append(step.bytes_wanted > 0 ? Listed(bytes) : ""));
    }
  }
  return expected;
}

// Adds the plan's files to `reader`; `in_memory(i)` says whether file i is in the system's memory.
void AddFiles(FakeFileReader& reader, const std::function<bool(std::size_t)>& in_memory) {
  for (std::size_t i = 0; i < kSteps; ++i) reader.AddFile(FileName(i), BytesOf(i), in_memory(i));
}

// Runs the plan through the stage and describes what it hands out, until the end or until
// `stop_after` steps.
std::vector<std::string> RunPlan(FakeFileReader& reader, const std::vector<PlannedStep>& plan,
                                 ReadAheadOptions options = {},
                                 std::size_t stop_after = static_cast<std::size_t>(-1),
                                 const std::function<bool(std::size_t)>& short_at = {}) {
  std::size_t next = 0;
  ReadAhead read_ahead(
      reader,
      [&](RunStep* step) {
        if (next == plan.size()) return SourceAnswer::kEnd;
        if (short_at && short_at(next)) return SourceAnswer::kAskAgainWhenNoWorkerReads;
        const PlannedStep& planned = plan[next++];
        step->kind = planned.kind;
        step->match = {.name = planned.path, .path = planned.path, .type = EntryType::kRegular};
        step->failure = Status::Error(planned.path);
        step->bytes_wanted = planned.bytes_wanted;
        return SourceAnswer::kStep;
      },
      options);
  std::vector<std::string> handed_out;
  while (handed_out.size() < stop_after) {
    const RunStep* step = read_ahead.Next();
    if (step == nullptr) break;
    handed_out.push_back(Describe(*step));
  }
  return handed_out;
}

std::function<bool(std::size_t)> AllInMemory() {
  return [](std::size_t) { return true; };
}
std::function<bool(std::size_t)> NoneInMemory() {
  return [](std::size_t) { return false; };
}

// Whatever the system holds in memory, whether it can tell, and however small the stage, the
// steps come out in run order, each with its own file's bytes.
TEST(ReadAheadTest, StepsComeInRunOrderWhateverIsInMemory) {
  struct Memory {
    const char* what;
    std::function<bool(std::size_t)> in_memory;
  };
  const Memory memories[] = {
      {"all in memory", AllInMemory()},
      {"none in memory", NoneInMemory()},
      {"every other one in memory", [](std::size_t i) { return i % 2 == 0; }},
      {"the first 20 not in memory", [](std::size_t i) { return i >= 20; }},
  };
  struct Stage {
    const char* what;
    ReadAheadOptions options;
  };
  const Stage stages[] = {
      {"16 workers, a window of 128", {}},
      {"no workers", {.window = 128, .workers = 0}},
      {"a window of one", {.window = 1, .workers = 4}},
      {"one worker, a window of one", {.window = 1, .workers = 1}},
  };
  const std::vector<PlannedStep> plan = Plan();
  for (const bool tells : {true, false}) {
    for (const Stage& stage : stages) {
      for (const Memory& memory : memories) {
        SCOPED_TRACE(std::string(memory.what) + ", " + stage.what +
                     (tells ? "" : ", the system cannot tell"));
        FakeFileReader reader(tells);
        AddFiles(reader, memory.in_memory);
        EXPECT_EQ(RunPlan(reader, plan, stage.options), Expected(plan));
      }
    }
  }
}

// The match files of the plan that exist, sorted.
std::vector<std::string> ExistingMatchFiles(const std::vector<PlannedStep>& plan) {
  std::vector<std::string> files;
  for (const PlannedStep& step : plan) {
    if (step.kind == SearchStep::kMatch && !step.path.starts_with("missing/")) {
      files.push_back(step.path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::size_t Number(const std::string& path) {
  return static_cast<std::size_t>(std::stoul(path.substr(path.rfind('F') + 1)));
}

// Files in memory are read by the run's own thread from memory alone; the workers start at the
// first one that is not, read each file once, and stop taking over once a long run of samples
// was in memory; a sample that was not starts that count again.
TEST(ReadAheadTest, ReadsAheadOnlyWhereReadingWaits) {
  const std::vector<PlannedStep> plan = Plan();
  {
    SCOPED_TRACE("all in memory");
    FakeFileReader reader;
    AddFiles(reader, AllInMemory());
    RunPlan(reader, plan);
    EXPECT_TRUE(reader.ReadsThatMayWait().empty());
    EXPECT_TRUE(reader.ReadsByWorkers().empty());
  }
  {
    // Workers that are not woken for the steps queued would leave every read to the run. Reads
    // from disk take a while here, as they do, so that woken workers find steps to take.
    SCOPED_TRACE("none in memory");
    FakeFileReader reader;
    reader.SlowDownReadsFromDisk(std::chrono::milliseconds(1));
    AddFiles(reader, NoneInMemory());
    RunPlan(reader, plan);
    // A missing file is not opened again after a sample's read from memory alone failed.
    std::vector<std::string> read = reader.ReadsThatMayWait();
    std::erase_if(read, [](const std::string& path) { return path.starts_with("missing/"); });
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, ExistingMatchFiles(plan));
    EXPECT_GT(reader.ReadsByWorkers().size(), read.size() / 2);
  }
  {
    SCOPED_TRACE("the first 20 not in memory");
    FakeFileReader reader;
    AddFiles(reader, [](std::size_t i) { return i >= 20; });
    RunPlan(reader, plan);
    const std::vector<std::string> from_memory = reader.ReadsFromMemoryAlone();
    ASSERT_FALSE(from_memory.empty());
    EXPECT_EQ(from_memory.back(), plan.back().path);
    EXPECT_LT(reader.ReadsThatMayWait().size(), 20 + 3 * ReadAheadOptions().window);
    EXPECT_GT(from_memory.size(), kSteps / 2);
  }
  {
    // Going back to the run's thread must leave the stage free to read ahead again.
    SCOPED_TRACE("a stretch in memory between two that are not");
    FakeFileReader reader;
    reader.SlowDownReadsFromDisk(std::chrono::milliseconds(1));
    AddFiles(reader, [](std::size_t i) { return i >= 20 && i < 500; });
    RunPlan(reader, plan);
    const std::vector<std::string> by_workers = reader.ReadsByWorkers();
    EXPECT_TRUE(std::any_of(by_workers.begin(), by_workers.end(),
                            [](const std::string& path) { return Number(path) >= 500; }));
  }
  {
    // Every other sample waited: the stage never goes back, so only samples read from memory. A
    // small window makes going back take only two samples in a row.
    SCOPED_TRACE("every other one in memory");
    std::vector<PlannedStep> only_files;
    for (std::size_t i = 0; i < kSteps; ++i) {
      only_files.push_back({SearchStep::kMatch, FileName(i), kImageBytesRead});
    }
    FakeFileReader reader;
    AddFiles(reader, [](std::size_t i) { return i % 2 == 0; });
    RunPlan(reader, only_files, {.window = 2 * ReadAhead::kSampleEvery});
    EXPECT_LE(reader.ReadsFromMemoryAlone().size(), 3 + kSteps / ReadAhead::kSampleEvery);
  }
}

// Where the system cannot tell what it holds, a slow read is the evidence: fast reads stay in the
// run's thread, and a slow one starts the workers.
TEST(ReadAheadTest, WithoutMemoryQueriesReadsAheadAfterASlowRead) {
  const std::vector<PlannedStep> plan = Plan();
  {
    FakeFileReader reader(false);
    AddFiles(reader, AllInMemory());
    RunPlan(reader, plan, {.slow_read = std::chrono::seconds(10)});
    EXPECT_TRUE(reader.ReadsByWorkers().empty());
    EXPECT_TRUE(reader.ReadsFromMemoryAlone().empty());
  }
  {
    FakeFileReader reader(false);
    reader.SlowDownReadsFromDisk(std::chrono::milliseconds(5));
    AddFiles(reader, [](std::size_t i) { return i >= 3; });
    EXPECT_EQ(RunPlan(reader, plan, {.slow_read = std::chrono::microseconds(500)}), Expected(plan));
    EXPECT_FALSE(reader.ReadsByWorkers().empty());
    EXPECT_TRUE(reader.ReadsFromMemoryAlone().empty());
  }
}

// A worker that meets a shortage hands its step back: the run's thread reads it, and the report
// is the same. A shortage that the run's thread meets too is the file's outcome, or ends the run
// at that step when it is memory.
TEST(ReadAheadTest, ShortagesInAWorkerAreReadAgainByTheRun) {
  const std::vector<PlannedStep> plan = Plan();
  const std::string file = FileName(100);
  for (const auto shortage :
       {FakeFileReader::Shortage::kDescriptors, FakeFileReader::Shortage::kMemory}) {
    SCOPED_TRACE(shortage == FakeFileReader::Shortage::kMemory ? "memory" : "descriptors");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, shortage, /*on_workers_only=*/true);
    reader.HoldRunUntilAWorkerTries(file);
    EXPECT_EQ(RunPlan(reader, plan), Expected(plan));
    const std::vector<FakeFileReader::Read> reads = reader.Reads();
    const auto read_of = [&](bool on_run_thread) {
      return std::count_if(reads.begin(), reads.end(), [&](const FakeFileReader::Read& read) {
        return read.path == file && read.on_run_thread == on_run_thread;
      });
    };
    EXPECT_EQ(read_of(false), 1);
    EXPECT_EQ(read_of(true), 1);
  }
  {
    SCOPED_TRACE("no descriptor in the run's thread either");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, FakeFileReader::Shortage::kDescriptors, /*on_workers_only=*/false);
    const std::vector<std::string> handed_out = RunPlan(reader, plan);
    ASSERT_EQ(handed_out.size(), plan.size());
    EXPECT_EQ(handed_out[100], "cannot open " + file);
  }
  {
    SCOPED_TRACE("no memory in the run's thread either");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, FakeFileReader::Shortage::kMemory, /*on_workers_only=*/false);
    EXPECT_EQ(RunPlan(reader, plan, {}, 100).size(), 100u);
    EXPECT_THROW(RunPlan(reader, plan, {}, 101), std::bad_alloc);
  }
}

// A step that the source could not take for want of descriptors or memory is taken again once no
// worker reads, and the steps come out as ever.
TEST(ReadAheadTest, AStepShortOfResourcesIsTakenAgainWhenNoWorkerReads) {
  const std::vector<PlannedStep> plan = Plan();
  FakeFileReader reader;
  reader.SlowDownReadsFromDisk(std::chrono::milliseconds(1));
  AddFiles(reader, NoneInMemory());
  std::vector<int> reads_at_retry;
  std::size_t asked_at = kSteps;
  const auto short_at = [&](std::size_t step) {
    if (step != 300) return false;
    if (asked_at == step) {  // asked again: the answer is final
      reads_at_retry.push_back(reader.ReadsInProgress());
      return false;
    }
    asked_at = step;
    return true;
  };
  EXPECT_EQ(RunPlan(reader, plan, {}, static_cast<std::size_t>(-1), short_at), Expected(plan));
  EXPECT_EQ(reads_at_retry, std::vector<int>{0});
  EXPECT_FALSE(reader.ReadsByWorkers().empty());
}

}  // namespace
}  // namespace tvc
