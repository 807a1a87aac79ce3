// A platform that lives in memory, for tests of what stands above the platform: its files and
// which of them the system holds in memory, its parameters, and what each pattern's search
// yields are up to the test; standard output and standard error are kept in strings, and every
// read is recorded (see FakeFileReader).
#ifndef TVC_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define TVC_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/fake_file_reader.h"
#include "support/string_sink.h"

namespace tvc::testing {

class FakePlatform final : public Platform {
 public:
  // Standard output is a console, which takes every line at its end, or else a file.
  explicit FakePlatform(bool console_output = false) : output_(console_output) {}

  // The files, and every read of them.
  FakeFileReader& files() { return files_; }

  // The search for `pattern` yields `match` after what was staged for it before. A pattern
  // without staged steps yields nothing, as a search for a missing file does.
  void AddMatch(const std::string& pattern, FoundFile match) {
    searches_[pattern].push_back({SearchStep::kMatch, std::move(match), Status::Ok()});
  }
  // The search for `pattern` fails with `reason` after what was staged for it before.
  void AddSearchFailure(const std::string& pattern, std::string reason) {
    searches_[pattern].push_back({SearchStep::kFailure, {}, Status::Error(std::move(reason))});
  }
  // The next `times` searches for `pattern` fail at their start for want of descriptors.
  void RunShortOnSearchStarts(const std::string& pattern, int times) {
    short_starts_[pattern] = times;
  }

  // Parameters shown as they are searched, as on POSIX.
  void SetParameters(const std::vector<std::string>& texts) {
    parameters_.clear();
    for (const std::string& text : texts) parameters_.push_back({text, text});
  }
  // Parameters that the report shows otherwise than they are searched, as on Windows.
  void SetParameters(std::vector<Parameter> parameters) { parameters_ = std::move(parameters); }
  void SetFileNameEncoding(NameEncoding encoding) { encoding_ = encoding; }

  // Standard output; a test may make it a console or let its writes fail.
  StringSink& output() { return output_; }
  // Everything written to standard error.
  const std::string& diagnostics() const { return diagnostics_; }

  bool TellsWhatIsInMemory() const override { return files_.TellsWhatIsInMemory(); }
  ReadOutcome ReadFileStart(const FoundFile& found, StartBuffer& buffer, Waiting waiting,
                            FileStart* start) override {
    return files_.ReadFileStart(found, buffer, waiting, start);
  }

  NameEncoding FileNameEncoding() const override { return encoding_; }
  std::vector<Parameter> Parameters() override { return parameters_; }
  std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) override {
    if (short_starts_[pattern] > 0) {
      --short_starts_[pattern];
      return std::make_unique<StagedSearch>(std::vector<Staged>{
          {SearchStep::kFailure, {}, Status::ShortOfResources("Too many open files")}});
    }
    const auto staged = searches_.find(pattern);
    return std::make_unique<StagedSearch>(staged == searches_.end() ? std::vector<Staged>()
                                                                    : staged->second);
  }
  // No file is a container here: the search through containers is tested with files of its own.
  std::unique_ptr<ByteSource> OpenByteSource(const FoundFile& /*file*/, Status* failure) override {
    *failure = Status::Error("No such file or directory");
    return nullptr;
  }
  std::string_view PathSeparators() const override { return "/"; }
  std::string ContainerNameShown(std::string_view name) const override { return std::string(name); }
  bool SameContainerName(std::string_view component, std::string_view name) const override {
    return component == name;
  }
  bool ContainerNameMatches(std::string_view pattern, std::string_view name) const override {
    return pattern == name;
  }
  ResourceLimits Limits() const override { return limits_; }
  void SetLimits(const ResourceLimits& limits) { limits_ = limits; }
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

  FakeFileReader files_;
  std::map<std::string, std::vector<Staged>> searches_;
  std::map<std::string, int> short_starts_;
  std::vector<Parameter> parameters_;
  NameEncoding encoding_ = NameEncoding::kSingleByte;
  StringSink output_;
  std::string diagnostics_;
  ResourceLimits limits_;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_FAKE_PLATFORM_H_
