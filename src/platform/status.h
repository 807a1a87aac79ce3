// The outcome of one platform operation: success, or failure with the system's reason.
#ifndef TVC_PLATFORM_STATUS_H_
#define TVC_PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace tvc {

class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string reason) { return Status(std::move(reason), false); }
  // The process or the system ran out of descriptors or memory: says nothing about what was
  // asked for, which may work once others let go of theirs.
  static Status ShortOfResources(std::string reason) { return Status(std::move(reason), true); }
  // A failure whose reason lives as long as the process (a table of the system's words that a
  // backend keeps): the status refers to it instead of copying it, so that making, copying and
  // moving the status allocate nothing, as a thread that reads ahead must not.
  static Status WithLastingReason(const std::string& lasting_reason, bool short_of_resources) {
    Status status;
    status.failed_ = true;
    status.short_of_resources_ = short_of_resources;
    status.lasting_reason_ = &lasting_reason;
    return status;
  }

  bool ok() const { return !failed_; }
  bool short_of_resources() const { return short_of_resources_; }
  // The system's own words for the failure, e.g. "Input/output error"; empty on success.
  const std::string& reason() const {
    return lasting_reason_ != nullptr ? *lasting_reason_ : reason_;
  }

 private:
  Status() = default;
  Status(std::string reason, bool short_of_resources)
      : failed_(true), short_of_resources_(short_of_resources), reason_(std::move(reason)) {}

  bool failed_ = false;
  bool short_of_resources_ = false;
  std::string reason_;
  const std::string* lasting_reason_ = nullptr;  // when set, the reason instead of reason_
};

}  // namespace tvc

#endif  // TVC_PLATFORM_STATUS_H_
