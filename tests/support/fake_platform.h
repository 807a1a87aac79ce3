// A platform that lives in memory, for tests of what stands above the platform: its files and
// which of them the system holds in memory, its parameters, and what each pattern's search
// yields are up to the test; standard output and standard error are kept in strings, and every
// read is recorded.
#ifndef TVC_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define TVC_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/string_sink.h"

namespace tvc::testing {

class FakePlatform final : public Platform {
 public:
  // Standard output is a console, which takes every line at its end, or else a file.
  explicit FakePlatform(bool console_output = false) : output_(console_output) {}

  // One read of a file's start, as it was asked for.
  struct Read {
    Waiting waiting;
    std::string path;
    std::size_t bytes_wanted;  // the size of the caller's buffer
  };

  // A file of `bytes`; when `in_memory`, a read that must not wait reads it.
  void AddFile(const std::string& path, std::vector<std::uint8_t> bytes, bool in_memory) {
    files_[path] = std::move(bytes);
    if (in_memory) in_memory_.insert(path);
  }
  // Reading this file, when the read may wait, runs out of memory.
  void ExhaustMemoryOn(const std::string& path) { out_of_memory_.insert(path); }

  // The search for `pattern` yields `match` after what was staged for it before. A pattern
  // without staged steps yields nothing, as a search for a missing file does.
  void AddMatch(const std::string& pattern, FoundFile match) {
    searches_[pattern].push_back({SearchStep::kMatch, std::move(match), Status::Ok()});
  }
  // The search for `pattern` fails with `reason` after what was staged for it before.
  void AddSearchFailure(const std::string& pattern, std::string reason) {
    searches_[pattern].push_back({SearchStep::kFailure, {}, Status::Error(std::move(reason))});
  }

  void SetParameters(std::vector<std::string> parameters) { parameters_ = std::move(parameters); }
  void SetFileNameEncoding(NameEncoding encoding) { encoding_ = encoding; }

  // Standard output; a test may make it a console or let its writes fail.
  StringSink& output() { return output_; }
  // Everything written to standard error.
  const std::string& diagnostics() const { return diagnostics_; }

  // The reads so far, in the order they began.
  std::vector<Read> Reads() const {
    const std::lock_guard lock(mutex_);
    return reads_;
  }
  // The files read so far that may wait or must not, in the order the reads began.
  std::vector<std::string> ReadsThatMayWait() const { return PathsRead(Waiting::kAsNeeded); }
  std::vector<std::string> ReadsThatNeverWait() const {
    return PathsRead(Waiting::kOnlyFromMemory);
  }

  bool TellsWhatIsInMemory() const override { return true; }

  ReadOutcome ReadFileStart(const FoundFile& found, std::span<std::uint8_t> buffer, Waiting waiting,
                            FileStart* start) override {
    const std::string& path = found.path;
    *start = FileStart();
    {
      const std::lock_guard lock(mutex_);
      reads_.push_back({waiting, path, buffer.size()});
    }
    const auto file = files_.find(path);
    if (file == files_.end()) return ReadOutcome::kCannotOpen;
    const bool in_memory = in_memory_.count(path) > 0;
    if (waiting == Waiting::kOnlyFromMemory && !in_memory) return ReadOutcome::kWouldWait;
    if (out_of_memory_.count(path) > 0) throw std::bad_alloc();
    start->bytes_read = std::min(buffer.size(), file->second.size());
    std::copy_n(file->second.begin(), start->bytes_read, buffer.begin());
    start->file_length = static_cast<std::int64_t>(file->second.size());
    return ReadOutcome::kRead;
  }

  NameEncoding FileNameEncoding() const override { return encoding_; }
  std::vector<std::string> Parameters() override { return parameters_; }
  std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) override {
    const auto staged = searches_.find(pattern);
    return std::make_unique<StagedSearch>(staged == searches_.end() ? std::vector<Staged>()
                                                                    : staged->second);
  }
  OutputSink& StandardOutput() override { return output_; }
  void WriteDiagnostic(std::string_view line) override { diagnostics_ += line; }

 private:
  struct Staged {
    SearchStep kind;
    FoundFile match;
    Status failure;
  };

  class StagedSearch final : public FileSearch {
   public:
    explicit StagedSearch(std::vector<Staged> steps) : steps_(std::move(steps)) {}
    SearchStep Next(FoundFile* match, Status* failure) override {
      if (next_ == steps_.size()) return SearchStep::kEnd;
      const Staged& step = steps_[next_++];
      if (step.kind == SearchStep::kMatch) *match = step.match;
      if (step.kind == SearchStep::kFailure) *failure = step.failure;
      return step.kind;
    }

   private:
    std::vector<Staged> steps_;
    std::size_t next_ = 0;
  };

  std::vector<std::string> PathsRead(Waiting waiting) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const Read& read : reads_) {
      if (read.waiting == waiting) paths.push_back(read.path);
    }
    return paths;
  }

  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::set<std::string> in_memory_;
  std::set<std::string> out_of_memory_;
  std::map<std::string, std::vector<Staged>> searches_;
  std::vector<std::string> parameters_;
  NameEncoding encoding_ = NameEncoding::kSingleByte;
  StringSink output_;
  std::string diagnostics_;
  mutable std::mutex mutex_;
  std::vector<Read> reads_;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_FAKE_PLATFORM_H_
