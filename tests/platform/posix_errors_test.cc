#include "platform/posix_errors.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace tvc {
namespace {

TEST(PosixErrorsTest, EachErrnoValueMeansOneThingToTheTools) {
  struct Case {
    int error_number;
    SystemFailure failure;
    ReadOutcome of_an_open;
    const char* reason;
  };
  const Case cases[] = {
      // Out of descriptors or memory: says nothing of the file, which may open later.
      {EMFILE, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources,
       "Too many open files"},
      {ENFILE, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources,
       "Too many open files in system"},
      {ENOMEM, SystemFailure::kShortOfResources, ReadOutcome::kShortOfResources,
       "Cannot allocate memory"},
      // Nothing there: a search finds nothing and says nothing.
      {ENOENT, SystemFailure::kNotThere, ReadOutcome::kCannotOpen, "No such file or directory"},
      {ENOTDIR, SystemFailure::kNotThere, ReadOutcome::kCannotOpen, "Not a directory"},
      // A lease being broken, while the read must not wait.
      {EAGAIN, SystemFailure::kWouldWait, ReadOutcome::kWouldWait,
       "Resource temporarily unavailable"},
      {EWOULDBLOCK, SystemFailure::kWouldWait, ReadOutcome::kWouldWait,
       "Resource temporarily unavailable"},
      // About the file or the folder itself: an open error, or a search error with the reason.
      {EACCES, SystemFailure::kRefused, ReadOutcome::kCannotOpen, "Permission denied"},
      {ELOOP, SystemFailure::kRefused, ReadOutcome::kCannotOpen,
       "Too many levels of symbolic links"},
      {ENAMETOOLONG, SystemFailure::kRefused, ReadOutcome::kCannotOpen, "File name too long"},
      {EIO, SystemFailure::kRefused, ReadOutcome::kCannotOpen, "Input/output error"},
      {ENXIO, SystemFailure::kRefused, ReadOutcome::kCannotOpen, "No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(ClassifyErrno(c.error_number), c.failure);
    EXPECT_EQ(OutcomeOfFailedOpen(ClassifyErrno(c.error_number)), c.of_an_open);
    const Status status = ErrnoStatus(c.error_number);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason(), c.reason);
    EXPECT_EQ(status.short_of_resources(), c.failure == SystemFailure::kShortOfResources);
  }
}

// A thread that reads ahead makes statuses without allocating: each refers to the words that the
// process keeps, instead of a copy.
TEST(PosixErrorsTest, TheSystemsWordsAreKeptOnce) {
  const Status first = ErrnoStatus(EIO);
  const Status again = ErrnoStatus(EIO);
  EXPECT_EQ(&first.reason(), &again.reason());
  const Status copy = first;
  EXPECT_EQ(&copy.reason(), &first.reason());
}

TEST(PosixErrorsTest, WhatAListingSaysOfAnEntry) {
  struct Case {
    unsigned char d_type;
    ListedType type;
  };
  const Case cases[] = {
      {DT_REG, ListedType::kRegular},
      {DT_DIR, ListedType::kDirectory},
      // A link leads anywhere, and a file system that does not tell may hold anything: one stat
      // says what it is before it is opened or passed over.
      {DT_LNK, ListedType::kAskTheSystem},
      {DT_UNKNOWN, ListedType::kAskTheSystem},
      // Never opened, since opening one has effects.
      {DT_FIFO, ListedType::kOther},
      {DT_CHR, ListedType::kOther},
      {DT_BLK, ListedType::kOther},
      {DT_SOCK, ListedType::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyListedType(c.d_type), c.type) << static_cast<int>(c.d_type);
  }
}

}  // namespace
}  // namespace tvc
