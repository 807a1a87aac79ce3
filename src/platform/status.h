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

  bool ok() const { return !failed_; }
  bool short_of_resources() const { return short_of_resources_; }
  // The system's own words for the failure, e.g. "Input/output error"; empty on success.
  const std::string& reason() const { return reason_; }

 private:
  Status() = default;
  Status(std::string reason, bool short_of_resources)
      : failed_(true), short_of_resources_(short_of_resources), reason_(std::move(reason)) {}

  bool failed_ = false;
  bool short_of_resources_ = false;
  std::string reason_;
};

}  // namespace tvc

#endif  // TVC_PLATFORM_STATUS_H_
