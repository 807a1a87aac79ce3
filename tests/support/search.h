// Every match of one search, for tests of a platform backend's search.
#ifndef TVC_TESTS_SUPPORT_SEARCH_H_
#define TVC_TESTS_SUPPORT_SEARCH_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tvc::testing {

// The matches of `pattern`, in the order the search yields them. A failure step fails the test.
inline std::vector<FoundFile> AllMatches(Platform& platform, const std::string& pattern) {
  std::vector<FoundFile> matches;
  const std::unique_ptr<FileSearch> search = platform.StartSearch(pattern);
  FoundFile match;
  Status failure = Status::Ok();
  for (SearchStep step; (step = search->Next(&match, &failure)) != SearchStep::kEnd;) {
    EXPECT_EQ(step, SearchStep::kMatch) << pattern << ": " << failure.reason();
    if (step == SearchStep::kMatch) matches.push_back(match);
  }
  // An ended search stays ended.
  EXPECT_EQ(search->Next(&match, &failure), SearchStep::kEnd) << pattern;
  return matches;
}

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_SEARCH_H_
