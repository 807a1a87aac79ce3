// The running system's platform with searches that the test starts itself, through a backend's
// seam (posix_search.h, win32_search.h), so that a whole run meets what the system seldom does:
// a listing that fails part of the way. Its parameters are given, and its report and diagnostics
// are kept in strings.
#ifndef TVC_TESTS_SUPPORT_OWN_SEARCH_PLATFORM_H_
#define TVC_TESTS_SUPPORT_OWN_SEARCH_PLATFORM_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/string_sink.h"

namespace tvc::testing {

class OwnSearchPlatform final : public Platform {
 public:
  using StartSearchCall = std::function<std::unique_ptr<FileSearch>(const std::string& pattern)>;

  OwnSearchPlatform(const std::vector<std::string>& parameters, StartSearchCall start_search)
      : system_(Platform::Create("sorbek", 0, nullptr)), start_search_(std::move(start_search)) {
    for (const std::string& parameter : parameters) parameters_.push_back({parameter, parameter});
  }

  NameEncoding FileNameEncoding() const override { return system_->FileNameEncoding(); }
  std::vector<Parameter> Parameters() override { return parameters_; }
  std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) override {
    return start_search_(pattern);
  }
  std::unique_ptr<ByteSource> OpenByteSource(const FoundFile& file, Status* failure) override {
    return system_->OpenByteSource(file, failure);
  }
  std::string_view PathSeparators() const override { return system_->PathSeparators(); }
  std::string ContainerNameShown(std::string_view name) const override {
    return system_->ContainerNameShown(name);
  }
  bool SameContainerName(std::string_view component, std::string_view name) const override {
    return system_->SameContainerName(component, name);
  }
  bool ContainerNameMatches(std::string_view pattern, std::string_view name) const override {
    return system_->ContainerNameMatches(pattern, name);
  }
  ResourceLimits Limits() const override { return system_->Limits(); }
  OutputSink& StandardOutput() override { return report; }
  void WriteDiagnostic(std::string_view line) override { diagnostics += line; }
  bool TellsWhatIsInMemory() const override { return system_->TellsWhatIsInMemory(); }
  ReadOutcome ReadFileStart(const FoundFile& file, StartBuffer& buffer, Waiting waiting,
                            FileStart* start) override {
    return system_->ReadFileStart(file, buffer, waiting, start);
  }

  StringSink report;
  std::string diagnostics;

 private:
  std::unique_ptr<Platform> system_;
  StartSearchCall start_search_;
  std::vector<Parameter> parameters_;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_OWN_SEARCH_PLATFORM_H_
