#include "platform/win32_errors.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace tvc {
namespace {

TEST(Win32ErrorsTest, EachErrorCodeMeansOneThingToTheTools) {
  struct Case {
    DWORD code;
    SystemFailure failure;
    ReadOutcome of_an_open;
  };
  const Case cases[] = {
      // Out of handles or memory: says nothing of the file, which may open later.
      {ERROR_TOO_MANY_OPEN_FILES, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources},
      {ERROR_NOT_ENOUGH_MEMORY, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources},
      {ERROR_OUTOFMEMORY, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources},
      {ERROR_NO_SYSTEM_RESOURCES, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources},
      {ERROR_COMMITMENT_LIMIT, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources},
      // Nothing there: a search finds nothing and says nothing.
      {ERROR_FILE_NOT_FOUND, SystemFailure::kNotThere, ReadOutcome::kCannotOpen},
      {ERROR_PATH_NOT_FOUND, SystemFailure::kNotThere, ReadOutcome::kCannotOpen},
      {ERROR_NO_MORE_FILES, SystemFailure::kNotThere, ReadOutcome::kCannotOpen},
      // About the file or the folder itself: an open error, or a search error with the reason.
      {ERROR_ACCESS_DENIED, SystemFailure::kRefused, ReadOutcome::kCannotOpen},
      {ERROR_INVALID_NAME, SystemFailure::kRefused, ReadOutcome::kCannotOpen},
      {ERROR_SHARING_VIOLATION, SystemFailure::kRefused, ReadOutcome::kCannotOpen},
      {ERROR_CRC, SystemFailure::kRefused, ReadOutcome::kCannotOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ClassifyWin32Error(c.code), c.failure);
    EXPECT_EQ(OutcomeOfFailedOpen(ClassifyWin32Error(c.code)), c.of_an_open);
    const Status status = ErrorStatus(c.code);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.short_of_resources(), c.failure == SystemFailure::kShortOfResources);
    // The system's words, on one line, without the closing period.
    const std::string& reason = status.reason();
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
    EXPECT_NE(reason.back(), ' ') << reason;
  }
}

}  // namespace
}  // namespace tvc
