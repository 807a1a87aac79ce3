// A reader of files that live in memory, for tests of what reads images: which of them the
// system holds in memory is up to the test, shortages and slow reads can be staged, and every
// read is recorded with the thread that made it.
#ifndef TVC_TESTS_SUPPORT_FAKE_FILE_READER_H_
#define TVC_TESTS_SUPPORT_FAKE_FILE_READER_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tvc::testing {

class FakeFileReader final : public FileReader {
 public:
  // The thread that makes the reader is the run's thread; any other is a worker.
  explicit FakeFileReader(bool tells_what_is_in_memory = true)
      : tells_what_is_in_memory_(tells_what_is_in_memory),
        run_thread_(std::this_thread::get_id()) {}

  // A file of `bytes`; when `in_memory`, a read from memory alone reads it.
  void AddFile(const std::string& path, std::vector<std::uint8_t> bytes, bool in_memory) {
    files_[path] = std::move(bytes);
    if (in_memory) in_memory_.insert(path);
  }

  // What a read of `path` meets: no descriptor left, or no memory (std::bad_alloc), on worker
  // threads only or on every thread.
  enum class Shortage { kDescriptors, kMemory };
  void ShortOn(const std::string& path, Shortage shortage, bool on_workers_only) {
    shortages_[path] = {shortage, on_workers_only};
  }

  // Every read on the run's thread that may wait is held until a worker has tried `path`, so that
  // a worker surely reads it. A worker that has not tried it within a few seconds fails the test,
  // and the run goes on.
  void HoldRunUntilAWorkerTries(const std::string& path) { held_until_tried_ = path; }

  // Which reads count as a worker's: by default those on any thread but the one that made the
  // reader; a test that runs the workers' jobs on its own thread says so here.
  void CountAsWorker(std::function<bool()> is_worker) { is_worker_ = std::move(is_worker); }

  // A read of a file that is not in memory takes `delay`.
  void SlowDownReadsFromDisk(std::chrono::milliseconds delay) { disk_delay_ = delay; }

  struct Read {
    std::string path;
    Waiting waiting;
    bool on_run_thread;
    std::size_t bytes_wanted;    // the size of the caller's buffer
    const std::uint8_t* buffer;  // where it lies; nullptr when none was given
  };
  std::vector<Read> Reads() const {
    const std::lock_guard lock(mutex_);
    return reads_;
  }
  // The paths of the reads that `wanted` picks, in the order the reads began.
  template <typename Wanted>
  std::vector<std::string> PathsOf(Wanted wanted) const {
    std::vector<std::string> paths;
    for (const Read& read : Reads()) {
      if (wanted(read)) paths.push_back(read.path);
    }
    return paths;
  }
  std::vector<std::string> ReadsThatMayWait() const {
    return PathsOf([](const Read& read) { return read.waiting == Waiting::kAsNeeded; });
  }
  std::vector<std::string> ReadsFromMemoryAlone() const {
    return PathsOf([](const Read& read) { return read.waiting == Waiting::kOnlyFromMemory; });
  }
  std::vector<std::string> ReadsByWorkers() const {
    return PathsOf([](const Read& read) { return !read.on_run_thread; });
  }

  // How many reads are going on at this moment.
  int ReadsInProgress() const { return in_progress_; }

  bool TellsWhatIsInMemory() const override { return tells_what_is_in_memory_; }

  ReadOutcome ReadFileStart(const FoundFile& found, StartBuffer& buffer, Waiting waiting,
                            FileStart* start) override {
    *start = FileStart();
    const InProgress counted(in_progress_);
    const std::string& path = found.path;
    const bool on_run_thread =
        is_worker_ ? !is_worker_() : std::this_thread::get_id() == run_thread_;
    const auto file = files_.find(path);
    // What the reader wants of a file is what it hands out for the file's length; a missing
    // file is asked for nothing.
    std::optional<std::span<std::uint8_t>> bytes;
    if (file != files_.end()) {
      bytes = buffer.BufferFor(static_cast<std::int64_t>(file->second.size()));
    }
    Record(
        {path, waiting, on_run_thread, bytes ? bytes->size() : 0, bytes ? bytes->data() : nullptr});
    if (on_run_thread && waiting == Waiting::kAsNeeded) WaitUntilAWorkerTried();
    if (file == files_.end()) return ReadOutcome::kCannotOpen;
    if (!bytes) return ReadOutcome::kShortOfResources;
    const bool in_memory = in_memory_.count(path) > 0;
    if (waiting == Waiting::kOnlyFromMemory && !in_memory) return ReadOutcome::kWouldWait;
    if (const auto shortage = shortages_.find(path);
        shortage != shortages_.end() && (!shortage->second.on_workers_only || !on_run_thread)) {
      if (shortage->second.shortage == Shortage::kMemory) throw std::bad_alloc();
      return ReadOutcome::kShortOfResources;
    }
    if (!in_memory) std::this_thread::sleep_for(disk_delay_);
    start->bytes_read = std::min(bytes->size(), file->second.size());
    std::copy_n(file->second.begin(), start->bytes_read, bytes->begin());
    start->file_length = static_cast<std::int64_t>(file->second.size());
    return ReadOutcome::kRead;
  }

 private:
  void Record(Read read) {
    {
      const std::lock_guard lock(mutex_);
      if (!read.on_run_thread && read.path == held_until_tried_) tried_ = true;
      reads_.push_back(std::move(read));
    }
    tried_changed_.notify_all();
  }

  void WaitUntilAWorkerTried() {
    if (held_until_tried_.empty()) return;
    std::unique_lock lock(mutex_);
    if (!tried_changed_.wait_for(lock, std::chrono::seconds(10), [this] { return tried_; })) {
      ADD_FAILURE() << "no worker tried " << held_until_tried_ << " within 10 seconds";
      tried_ = true;  // the run goes on, and the test ends
    }
  }

  // Counts a read while it goes on.
  class InProgress {
   public:
    explicit InProgress(std::atomic<int>& count) : count_(count) { ++count_; }
    ~InProgress() { --count_; }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;

   private:
    std::atomic<int>& count_;
  };

  struct StagedShortage {
    Shortage shortage;
    bool on_workers_only;
  };

  const bool tells_what_is_in_memory_;
  const std::thread::id run_thread_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::set<std::string> in_memory_;
  std::map<std::string, StagedShortage> shortages_;
  std::string held_until_tried_;
  std::chrono::milliseconds disk_delay_{0};
  std::function<bool()> is_worker_;

  mutable std::mutex mutex_;
  std::condition_variable tried_changed_;
  bool tried_ = false;
  std::vector<Read> reads_;
  std::atomic<int> in_progress_ = 0;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_FAKE_FILE_READER_H_
