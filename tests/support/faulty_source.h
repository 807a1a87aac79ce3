// A byte source over memory whose reads fail from a chosen offset on, as a disk's would, and that
// holds the readers to the source's contract: no read that starts beyond its end.
#ifndef TVC_TESTS_SUPPORT_FAULTY_SOURCE_H_
#define TVC_TESTS_SUPPORT_FAULTY_SOURCE_H_

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/byte_source.h"

namespace tvc::testing {

class FaultySource final : public ByteSource {
 public:
  explicit FaultySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // A read that reaches `offset` gives the bytes before it and fails with `reason`.
  void FailReadsAt(std::uint64_t offset, std::string reason) {
    fail_at_ = offset;
    reason_ = std::move(reason);
  }

  std::uint64_t size() const override { return bytes_.size(); }

  SourceRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    if (offset > bytes_.size()) std::abort();  // the readers never ask beyond the end
    ++reads_;
    SourceRead read;
    const std::uint64_t end = std::min<std::uint64_t>(offset + bytes.size(), bytes_.size());
    const std::uint64_t good_end = std::min(end, std::max(offset, fail_at_));
    read.bytes_read = static_cast<std::size_t>(good_end - offset);
    if (read.bytes_read > 0) std::memcpy(bytes.data(), bytes_.data() + offset, read.bytes_read);
    if (good_end < end || (fail_at_ <= offset && !bytes.empty())) read.error = reason_;
    return read;
  }

  int reads() const { return reads_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t fail_at_ = std::numeric_limits<std::uint64_t>::max();
  std::string reason_;
  int reads_ = 0;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_FAULTY_SOURCE_H_
