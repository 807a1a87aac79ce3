// The read-ahead stage as a whole, over files in memory: whatever the system holds in memory, the
// steps come out in run order, each with its own file's bytes. Most cases run the workers' jobs on
// the test's own thread, each time the stage asks for a step, so that what they assert does not
// depend on how threads are scheduled; the first case runs real threads as well.
#include "driver/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/fake_file_reader.h"
#include "support/manual_executor.h"
#include "tape/image.h"

namespace tvc {
namespace {

using testing::FakeFileReader;
using testing::ManualExecutor;

constexpr std::size_t kSteps = 800;  // several windows

// Step i of the plan: every 7th a failed search, every 11th a missing file, every 13th a file
// that is only opened; the others files of 1 to 5 bytes that begin with i.
struct PlannedStep {
  SearchStep kind;
  std::string path;
  std::size_t bytes_wanted;
  bool is_standard_output = false;
  bool in_container = false;
};

// A file inside a container, which holds the container open while it lives: counted.
class CountedEntry final : public ContainedEntry {
 public:
  explicit CountedEntry(int* live) : live_(live) { ++*live_; }
  ~CountedEntry() override { --*live_; }
  CountedEntry(const CountedEntry&) = delete;
  CountedEntry& operator=(const CountedEntry&) = delete;

 private:
  int* live_;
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
                      i % 13 == 6 ? 0 : kImageBytesChecked});
    }
  }
  return plan;
}

// Only files, every one read.
std::vector<PlannedStep> OnlyFiles() {
  std::vector<PlannedStep> plan;
  for (std::size_t i = 0; i < kSteps; ++i) {
    plan.push_back({SearchStep::kMatch, FileName(i), kImageBytesChecked});
  }
  return plan;
}

std::vector<std::uint8_t> BytesOf(std::size_t i) {
  return std::vector<std::uint8_t>(i % 5 + 1, static_cast<std::uint8_t>(i));
}

// What one step that the stage handed out says, in a form that compares as a whole.
std::string Describe(const HandedOutStep& step) {
  if (step.request.kind == SearchStep::kFailure) {
    return std::string("failure ").append(step.request.search_failure.reason());
  }
  if (step.result.outcome != ReadOutcome::kRead) {
    return std::string("cannot open ").append(step.request.file.path);
  }
  return std::string(step.request.file.path)
      .append(" of ")
      .append(std::to_string(step.result.start.file_length))
      .append(":")
      .append(Listed(step.result.bytes));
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

// The stage's own sizes, unless the test asks for others.
ReadAheadSettings Settings(std::optional<std::size_t> window = std::nullopt,
                           std::optional<std::size_t> workers = std::nullopt) {
  ReadAheadSettings settings;
  if (window) settings.window = *window;
  if (workers) settings.workers = *workers;
  settings.largest_read = kImageBytesChecked;
  // A thread's cost as without a sanitizer, whose threads take far more.
  settings.bytes_per_worker = 80 * 1024;
  return settings;
}

// Memory that the stage reserves, counted; a test may refuse it.
class CountingMemory final : public StageMemory {
 public:
  void* Reserve(std::size_t bytes) override {
    if (refuse_) return nullptr;
    void* memory = std::malloc(bytes);
    blocks_.push_back({static_cast<std::uint8_t*>(memory), bytes});
    held_ += bytes;
    ++reservations_;
    most_ = std::max(most_, bytes);
    return memory;
  }
  void Release(void* memory, std::size_t bytes) override {
    std::free(memory);
    held_ -= bytes;
  }

  void Refuse() { refuse_ = true; }
  std::size_t held() const { return held_; }
  std::size_t most() const { return most_; }
  int reservations() const { return reservations_; }
  // Whether `size` bytes at `bytes` lie in memory that was reserved (and not reused since).
  bool Reserved(const std::uint8_t* bytes, std::size_t size) const {
    return std::any_of(blocks_.begin(), blocks_.end(), [&](std::span<std::uint8_t> block) {
      return bytes >= block.data() && bytes + size <= block.data() + block.size();
    });
  }

 private:
  bool refuse_ = false;
  std::vector<std::span<std::uint8_t>> blocks_;
  std::size_t held_ = 0;
  std::size_t most_ = 0;
  int reservations_ = 0;
};

struct PlanRun {
  ReadAheadSettings settings = Settings();
  // Where the workers are counted, when they are the test's own.
  ManualExecutor* executor = nullptr;
  // Workers: the test's own thread, each time the stage asks for a step; or real threads.
  bool real_threads = false;
  std::size_t stop_after = static_cast<std::size_t>(-1);
  // Step i is first answered with "ask again".
  std::function<bool(std::size_t)> short_at;
  // Called with each step's index as the stage asks for it, after the workers' jobs ran.
  std::function<void(std::size_t)> on_ask;
  // Called with each step as the stage hands it out.
  std::function<void(const HandedOutStep&)> on_step;
  // Counts the planned files inside containers that some step still holds.
  int* live_containers = nullptr;
};

// Runs the plan through the stage and describes what it hands out, until the end or until
// `stop_after` steps.
std::vector<std::string> RunPlan(FakeFileReader& reader, const std::vector<PlannedStep>& plan,
                                 PlanRun run = {}) {
  ManualExecutor own_executor;
  ManualExecutor& executor = run.executor != nullptr ? *run.executor : own_executor;
  if (!run.real_threads) {
    run.settings.executor = &executor;
    reader.CountAsWorker([&executor] { return executor.in_job(); });
  }
  std::size_t next = 0;
  ReadAhead read_ahead(
      reader,
      [&](StepRequest* request) {
        if (!run.real_threads) executor.RunWokenJobs();
        if (run.on_ask) run.on_ask(next);
        if (next == plan.size()) return SourceAnswer::kEnd;
        if (run.short_at && run.short_at(next)) return SourceAnswer::kAskAgainWhenNothingIsHeld;
        const PlannedStep& planned = plan[next++];
        request->kind = planned.kind;
        request->file = {.name = planned.path,
                         .path = planned.path,
                         .type = EntryType::kRegular,
                         .is_standard_output = planned.is_standard_output};
        if (planned.in_container) {
          request->file.contained = std::make_shared<CountedEntry>(run.live_containers);
        }
        request->search_failure = Status::Error(planned.path);
        request->bytes_wanted = planned.bytes_wanted;
        return SourceAnswer::kStep;
      },
      run.settings);
  std::vector<std::string> handed_out;
  while (handed_out.size() < run.stop_after) {
    const std::optional<HandedOutStep> step = read_ahead.Next();
    if (!step) break;
    handed_out.push_back(Describe(*step));
    if (run.on_step) run.on_step(*step);
  }
  reader.CountAsWorker({});
  return handed_out;
}

PlanRun With(ReadAheadSettings settings, bool real_threads = false) {
  PlanRun run;
  run.settings = std::move(settings);
  run.real_threads = real_threads;
  return run;
}
PlanRun StopAfter(std::size_t steps) {
  PlanRun run;
  run.stop_after = steps;
  return run;
}

std::function<bool(std::size_t)> AllInMemory() {
  return [](std::size_t) { return true; };
}
std::function<bool(std::size_t)> NoneInMemory() {
  return [](std::size_t) { return false; };
}

// Whatever the system holds in memory, whether it can tell, however small the stage and whoever
// runs the workers' jobs, the steps come out in run order, each with its own file's bytes.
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
    ReadAheadSettings settings;
  };
  const Stage stages[] = {
      {"16 workers, a window of 128", Settings()},
      {"no workers", Settings(128, 0)},
      {"a window of one", Settings(1, 4)},
      {"one worker, a window of one", Settings(1, 1)},
  };
  const std::vector<PlannedStep> plan = Plan();
  for (const bool real_threads : {false, true}) {
    for (const bool tells : {true, false}) {
      for (const Stage& stage : stages) {
        for (const Memory& memory : memories) {
          SCOPED_TRACE(std::string(memory.what) + ", " + stage.what +
                       (tells ? "" : ", the system cannot tell") +
                       (real_threads ? ", threads" : ", jobs run by the test"));
          FakeFileReader reader(tells);
          AddFiles(reader, memory.in_memory);
          EXPECT_EQ(RunPlan(reader, plan, With(stage.settings, real_threads)), Expected(plan));
        }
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
    CountingMemory memory;
    PlanRun run;
    run.settings.memory = &memory;
    RunPlan(reader, plan, run);
    EXPECT_TRUE(reader.ReadsThatMayWait().empty());
    EXPECT_TRUE(reader.ReadsByWorkers().empty());
    EXPECT_EQ(memory.reservations(), 0);
  }
  {
    SCOPED_TRACE("none in memory");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    RunPlan(reader, plan);
    // A missing file is not opened again after a sample's read from memory alone failed.
    std::vector<std::string> read = reader.ReadsThatMayWait();
    std::erase_if(read, [](const std::string& path) { return path.starts_with("missing/"); });
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, ExistingMatchFiles(plan));
    // The workers' jobs run before the run reaches the steps: only the first is the run's.
    std::vector<std::string> by_workers = reader.ReadsByWorkers();
    std::erase_if(by_workers, [](const std::string& path) { return path.starts_with("missing/"); });
    EXPECT_GE(by_workers.size(), read.size() - 1);
  }
  {
    SCOPED_TRACE("the first 20 not in memory");
    FakeFileReader reader;
    AddFiles(reader, [](std::size_t i) { return i >= 20; });
    RunPlan(reader, plan);
    const std::vector<std::string> from_memory = reader.ReadsFromMemoryAlone();
    ASSERT_FALSE(from_memory.empty());
    EXPECT_EQ(from_memory.back(), plan.back().path);
    EXPECT_LT(reader.ReadsThatMayWait().size(), 20 + 3 * Settings().window);
    EXPECT_GT(from_memory.size(), kSteps / 2);
  }
  {
    // Going back to the run's thread must leave the stage free to read ahead again.
    SCOPED_TRACE("a stretch in memory between two that are not");
    FakeFileReader reader;
    AddFiles(reader, [](std::size_t i) { return i >= 20 && i < 500; });
    CountingMemory memory;
    PlanRun run;
    run.settings.memory = &memory;
    RunPlan(reader, plan, run);
    const std::vector<std::string> by_workers = reader.ReadsByWorkers();
    EXPECT_TRUE(std::any_of(by_workers.begin(), by_workers.end(),
                            [](const std::string& path) { return Number(path) >= 500; }));
    EXPECT_EQ(memory.reservations(), 2);
    EXPECT_EQ(memory.held(), 0u);
  }
  {
    // Every other sample waited: the stage never goes back, so only samples read from memory. A
    // small window makes going back take only two samples in a row.
    SCOPED_TRACE("every other one in memory");
    FakeFileReader reader;
    AddFiles(reader, [](std::size_t i) { return i % 2 == 0; });
    RunPlan(reader, OnlyFiles(), With(Settings(2 * ReadAheadPolicy::kSampleEvery)));
    EXPECT_LE(reader.ReadsFromMemoryAlone().size(), 3 + kSteps / ReadAheadPolicy::kSampleEvery);
  }
}

// Once the first file that is not in memory comes, 16 workers start and the window keeps the next
// 128 steps: the source is asked for them before the first step is handed out.
TEST(ReadAheadTest, SixteenWorkersKeepAWindowOf128Steps) {
  FakeFileReader reader;
  AddFiles(reader, NoneInMemory());
  ManualExecutor executor(100);
  std::size_t asked_before_the_first = 0;
  bool handed_out = false;
  PlanRun run;
  run.executor = &executor;
  run.on_ask = [&](std::size_t) { asked_before_the_first += handed_out ? 0 : 1; };
  run.on_step = [&](const HandedOutStep&) { handed_out = true; };
  RunPlan(reader, OnlyFiles(), run);
  EXPECT_EQ(executor.starts(), 1);
  EXPECT_EQ(executor.peak_workers(), 16u);
  EXPECT_EQ(asked_before_the_first, 128u);
}

// Where the system cannot tell what it holds, a slow read is the evidence: fast reads stay in the
// run's thread, and a slow one starts the workers.
TEST(ReadAheadTest, WithoutMemoryQueriesReadsAheadAfterASlowRead) {
  const std::vector<PlannedStep> plan = Plan();
  {
    FakeFileReader reader(false);
    AddFiles(reader, AllInMemory());
    PlanRun run;
    run.settings.slow_read = std::chrono::seconds(10);
    RunPlan(reader, plan, run);
    EXPECT_TRUE(reader.ReadsByWorkers().empty());
    EXPECT_TRUE(reader.ReadsFromMemoryAlone().empty());
  }
  {
    FakeFileReader reader(false);
    reader.SlowDownReadsFromDisk(std::chrono::milliseconds(5));
    AddFiles(reader, [](std::size_t i) { return i >= 3; });
    PlanRun run;
    run.settings.slow_read = std::chrono::microseconds(500);
    EXPECT_EQ(RunPlan(reader, plan, run), Expected(plan));
    EXPECT_FALSE(reader.ReadsByWorkers().empty());
    EXPECT_TRUE(reader.ReadsFromMemoryAlone().empty());
  }
}

// How many reads of `path` were made on the run's thread (or by workers).
std::size_t ReadsOf(const FakeFileReader& reader, const std::string& path, bool on_run_thread) {
  const std::vector<FakeFileReader::Read> reads = reader.Reads();
  return static_cast<std::size_t>(
      std::count_if(reads.begin(), reads.end(), [&](const FakeFileReader::Read& read) {
        return read.path == path && read.on_run_thread == on_run_thread;
      }));
}

// A worker that meets a shortage hands its step back: the run's thread reads it, the report is the
// same, and fewer workers read from then on (here none: no other was reading). A shortage that the
// run's thread meets too is the file's outcome, or ends the run at that step when it is memory.
TEST(ReadAheadTest, ShortagesInAWorkerAreReadAgainByTheRun) {
  const std::vector<PlannedStep> plan = OnlyFiles();
  const std::string file = FileName(100);
  for (const auto shortage :
       {FakeFileReader::Shortage::kDescriptors, FakeFileReader::Shortage::kMemory}) {
    SCOPED_TRACE(shortage == FakeFileReader::Shortage::kMemory ? "memory" : "descriptors");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, shortage, /*on_workers_only=*/true);
    EXPECT_EQ(RunPlan(reader, plan), Expected(plan));
    EXPECT_EQ(ReadsOf(reader, file, false), 1u);
    EXPECT_EQ(ReadsOf(reader, file, true), 1u);
    const std::vector<std::string> by_workers = reader.ReadsByWorkers();
    ASSERT_FALSE(by_workers.empty());
    EXPECT_EQ(by_workers.back(), file);
  }
  {
    // On real threads: the run's thread waits until a worker tried the file.
    SCOPED_TRACE("threads");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, FakeFileReader::Shortage::kDescriptors, /*on_workers_only=*/true);
    reader.HoldRunUntilAWorkerTries(file);
    EXPECT_EQ(RunPlan(reader, plan, With(Settings(), true)), Expected(plan));
    EXPECT_EQ(ReadsOf(reader, file, false), 1u);
    EXPECT_EQ(ReadsOf(reader, file, true), 1u);
  }
  {
    SCOPED_TRACE("no descriptor in the run's thread either");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, FakeFileReader::Shortage::kDescriptors, /*on_workers_only=*/false);
    const std::vector<std::string> handed_out = RunPlan(reader, plan);
    ASSERT_EQ(handed_out.size(), plan.size());
    EXPECT_EQ(handed_out[100], "cannot open " + file);
    EXPECT_EQ(ReadsOf(reader, file, true), 2u);  // once more when no worker read
  }
  {
    SCOPED_TRACE("no memory in the run's thread either");
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    reader.ShortOn(file, FakeFileReader::Shortage::kMemory, /*on_workers_only=*/false);
    EXPECT_EQ(RunPlan(reader, plan, StopAfter(100)).size(), 100u);
    EXPECT_THROW(RunPlan(reader, plan, StopAfter(101)), std::bad_alloc);
  }
}

// A step that the source could not take for want of descriptors or memory is taken again only
// once the stage has handed out its window, given its memory back and no worker reads; then the
// steps come out as ever, and reading ahead starts again.
TEST(ReadAheadTest, AStepShortOfResourcesIsTakenAgainWhenNothingIsHeld) {
  const std::vector<PlannedStep> plan = Plan();
  FakeFileReader reader;
  AddFiles(reader, NoneInMemory());
  CountingMemory memory;
  struct AtRetry {
    int reads_in_progress;
    std::size_t memory_held;
  };
  std::vector<AtRetry> at_retry;
  bool asked = false;
  PlanRun run;
  run.settings.memory = &memory;
  run.short_at = [&](std::size_t step) {
    if (step != 300) return false;
    if (asked) {  // asked again: the answer is final
      at_retry.push_back({reader.ReadsInProgress(), memory.held()});
      return false;
    }
    asked = true;
    return true;
  };
  EXPECT_EQ(RunPlan(reader, plan, run), Expected(plan));
  ASSERT_EQ(at_retry.size(), 1u);
  EXPECT_EQ(at_retry[0].reads_in_progress, 0);
  EXPECT_EQ(at_retry[0].memory_held, 0u);
  EXPECT_EQ(memory.reservations(), 2);
  const std::vector<std::string> by_workers = reader.ReadsByWorkers();
  EXPECT_TRUE(std::any_of(by_workers.begin(), by_workers.end(),
                          [](const std::string& path) { return Number(path) > 300; }));
}

// Every file that a worker reads goes into the memory that the stage reserved when it started,
// and takes what the file needs: the window never asks the heap for more.
TEST(ReadAheadTest, WorkersReadIntoTheReservedMemory) {
  FakeFileReader reader;
  for (std::size_t i = 0; i < kSteps; ++i) {
    reader.AddFile(FileName(i), std::vector<std::uint8_t>(100 + i * 50, 7), /*in_memory=*/false);
  }
  CountingMemory memory;
  PlanRun run;
  run.settings.memory = &memory;
  RunPlan(reader, OnlyFiles(), run);
  EXPECT_EQ(memory.reservations(), 1);
  std::size_t by_workers = 0;
  for (const FakeFileReader::Read& read : reader.Reads()) {
    if (read.on_run_thread) continue;
    ++by_workers;
    SCOPED_TRACE(read.path);
    EXPECT_EQ(read.bytes_wanted, 100 + Number(read.path) * 50);
    EXPECT_TRUE(memory.Reserved(read.buffer, read.bytes_wanted));
  }
  EXPECT_GT(by_workers, kSteps / 2);
}

// The stage takes its threads and memory within what the process may still use beside the run's
// own reserve, or does not start; and a window whose memory is full leaves the step to the run's
// thread without keeping the workers from the steps after it.
TEST(ReadAheadTest, TheStageStaysWithinItsBudget) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    ResourceLimits limits;
    bool starts;
  };
  const Case cases[] = {
      {"no limits", {}, true},
      {"16 MiB of address space left",
       {.address_space = 40 * kMiB, .address_space_in_use = 24 * kMiB},
       true},
      {"1.5 MiB of address space left",
       {.address_space = 10 * kMiB, .address_space_in_use = 8 * kMiB + kMiB / 2},
       false},
      {"4 MiB of a control group's memory left",
       {.memory = 6 * kMiB, .memory_in_use = 2 * kMiB},
       true},
      {"a control group's memory, its use not told", {.memory = 6 * kMiB}, false},
      {"descriptors for the run alone", {.descriptors = 9}, false},
  };
  const std::vector<PlannedStep> plan = Plan();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileReader reader;
    AddFiles(reader, NoneInMemory());
    CountingMemory memory;
    PlanRun run;
    run.settings.memory = &memory;
    run.settings.run_reserve = kMiB;
    run.settings.limits = [&c] { return c.limits; };
    EXPECT_EQ(RunPlan(reader, plan, run), Expected(plan));
    EXPECT_EQ(memory.reservations() > 0, c.starts);
    EXPECT_EQ(reader.ReadsByWorkers().empty(), !c.starts);
    const std::uint64_t left = c.limits.address_space != 0
                                   ? c.limits.address_space - c.limits.address_space_in_use
                               : c.limits.memory != 0 ? c.limits.memory - c.limits.memory_in_use
                                                      : 0;
    if (left != 0) {
      EXPECT_LE(memory.most(), (left - kMiB) / 2);
    }
  }
  {
    SCOPED_TRACE("files larger than the window's memory holds at once");
    FakeFileReader reader;
    for (std::size_t i = 0; i < 200; ++i) {
      reader.AddFile(FileName(i), std::vector<std::uint8_t>(40000, static_cast<std::uint8_t>(i)),
                     /*in_memory=*/false);
    }
    std::vector<PlannedStep> plan = OnlyFiles();
    plan.resize(200);
    PlanRun run;
    run.settings.run_reserve = kMiB;
    // About 80 KiB of buffers: two files at a time.
    run.settings.limits = [] {
      return ResourceLimits{.address_space = 100 * kMiB,
                            .address_space_in_use = 100 * kMiB - 3 * kMiB / 2 - kMiB / 8};
    };
    run.settings.workers = 1;
    std::size_t checked = 0;
    run.on_step = [&](const HandedOutStep& step) {
      const std::size_t i = Number(step.request.file.path);
      checked +=
          step.result.bytes.size() == 40000 &&
          std::all_of(step.result.bytes.begin(), step.result.bytes.end(),
                      [&](std::uint8_t byte) { return byte == static_cast<std::uint8_t>(i); });
    };
    RunPlan(reader, plan, run);
    EXPECT_EQ(checked, plan.size());
    EXPECT_GT(reader.ReadsByWorkers().size(), plan.size() / 2);
  }
}

// The run's own report (the file that standard output writes to) is read by the run's thread when
// its turn comes, after every step before it was handed out: never ahead, whatever is in memory.
TEST(ReadAheadTest, TheRunsOwnReportIsReadInItsTurn) {
  for (const bool in_memory : {true, false}) {
    SCOPED_TRACE(in_memory ? "in memory" : "not in memory");
    std::vector<PlannedStep> plan = OnlyFiles();
    plan[700] = {SearchStep::kMatch, "REPORT.TXT", kImageBytesChecked, true};
    FakeFileReader reader;
    AddFiles(reader, [&](std::size_t i) { return in_memory || i < 5; });
    reader.AddFile("REPORT.TXT", {}, in_memory);
    // The report grows by one byte for each step handed out.
    std::vector<std::uint8_t> report;
    PlanRun run;
    run.on_step = [&](const HandedOutStep& step) {
      if (step.request.file.path == "REPORT.TXT") {
        EXPECT_EQ(step.result.start.file_length, 700);
      }
      report.push_back(1);
      reader.AddFile("REPORT.TXT", report, in_memory);
    };
    RunPlan(reader, plan, run);
    EXPECT_EQ(ReadsOf(reader, "REPORT.TXT", false), 0u);
    EXPECT_EQ(ReadsOf(reader, "REPORT.TXT", true), 1u);
  }
}

// Files inside containers are read by the run's thread in their turn, and the window holds at
// most one of them: their containers are let go as they are handed out, however far the window
// reads ahead.
TEST(ReadAheadTest, FilesInsideContainersAreReadInTurnAndHoldFewContainers) {
  for (const bool in_memory : {true, false}) {
    SCOPED_TRACE(in_memory ? "in memory" : "not in memory");
    std::vector<PlannedStep> plan = OnlyFiles();
    for (std::size_t i = 0; i < plan.size(); ++i) plan[i].in_container = i % 3 == 1;
    FakeFileReader reader;
    AddFiles(reader, [&](std::size_t i) { return in_memory || i < 5; });
    int live = 0;
    int most_live = 0;
    PlanRun run;
    run.live_containers = &live;
    run.on_ask = [&](std::size_t) { most_live = std::max(most_live, live); };
    EXPECT_EQ(RunPlan(reader, plan, run), Expected(plan));
    EXPECT_LE(most_live, 1);
    EXPECT_EQ(live, 0);
    for (std::size_t i = 1; i < plan.size(); i += 3) {
      EXPECT_EQ(ReadsOf(reader, FileName(i), false), 0u) << FileName(i);
    }
    if (!in_memory) {
      EXPECT_FALSE(reader.ReadsByWorkers().empty());
    }
  }
}

}  // namespace
}  // namespace tvc
