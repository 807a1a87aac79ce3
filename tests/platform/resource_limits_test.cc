// How the texts in which a system tells its limits are read: anything but the expected form is no
// answer, never a wrong number.
#include "platform/resource_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvc {
namespace {

using std::nullopt;

// "max" comes back as 0, the answer for no limit, so a limit that really is zero bytes comes back
// as 1 and is never read as unlimited. Only bare digits or "max", with at most one closing
// newline, are an answer; spaces, signs, suffixes, another case, a second line or an embedded NUL
// give nullopt.
TEST(ResourceLimitsTest, MemoryMax) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> limit;
  };
  // The largest 64-bit value is still read, and one more, like any longer run of digits, is no
  // answer instead of a wrapped number.
  const std::vector<Case> cases = {
      {"max\n", 0},
      {"max", 0},
      {"6291456\n", 6291456},
      {"8388608", 8388608},
      {"0\n", 1},  // nothing at all: as good as one byte, never "no limit"
      {"18446744073709551615\n", 18446744073709551615u},
      {"18446744073709551616\n", nullopt},
      {"99999999999999999999999\n", nullopt},
      {"", nullopt},
      {"\n", nullopt},
      {"-1\n", nullopt},
      {" 4096\n", nullopt},
      {"4096 \n", nullopt},
      {"4k\n", nullopt},
      {"Max\n", nullopt},
      {"max\nmax\n", nullopt},
      {std::string("40\0"
                   "96\n",
                   5),
       nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseMemoryMax(c.text), c.limit) << '"' << c.text << '"';
  }
  // ParseByteCount knows only digits, so "max" is no byte count to it.
  EXPECT_EQ(ParseByteCount("max\n"), nullopt);
  EXPECT_EQ(ParseByteCount("2940928\n"), 2940928u);
}

// Only the first field, a count of pages, is used, multiplied by the page size passed in; a text
// with one field or a leading space is no answer.
TEST(ResourceLimitsTest, StatmSize) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> bytes;
  };
  const std::vector<Case> cases = {
      {"1610 402 350 86 0 231 0\n", 1610u * 4096},
      {"0 0 0 0 0 0 0\n", 0},
      {"4503599627370495 1 1 1 0 1 0\n", 4503599627370495u * 4096},
      {"4503599627370496 1 1 1 0 1 0\n", nullopt},  // beyond 64 bits in bytes
      {"1610\n", nullopt},
      {"", nullopt},
      {"x 1 2\n", nullopt},
      {" 1610 402\n", nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseStatmSize(c.text, 4096), c.bytes) << '"' << c.text << '"';
  }
  // A page size of zero gives no answer rather than zero bytes.
  EXPECT_EQ(ParseStatmSize("10 1\n", 0), nullopt);
}

// An empty controller asks for the line with hierarchy 0 and no controllers; a named one must
// equal a whole name in a comma-separated list, so "mem" finds nothing in "memory" and "cpuacct"
// is found in "cpu,cpuacct".
TEST(ResourceLimitsTest, ControlGroup) {
  struct Case {
    std::string text;
    std::string controller;
    std::optional<std::string> group;
  };
  // Both kinds of line in one text, so each case shows which line a controller picks.
  const std::string hybrid = "9:name=systemd:/\n4:memory:/sandbox/one\n3:cpu,cpuacct:/c\n0::/\n";
  const std::vector<Case> cases = {
      {"0::/user.slice/user-0.slice/session-1.scope\n", "",
       "/user.slice/user-0.slice/session-1.scope"},
      {"0::/\n", "", "/"},
      {hybrid, "", "/"},
      {hybrid, "memory", "/sandbox/one"},
      {hybrid, "cpuacct", "/c"},
      {hybrid, "mem", nullopt},
      {"0::/no/line/end", "", "/no/line/end"},
      {"0::/a..b/c.\n", "", "/a..b/c."},
      {"12:memory:/only/version/one\n", "", nullopt},
      {"0::/only/version/two\n", "memory", nullopt},
      {"", "", nullopt},
      {"0::relative\n", "", nullopt},
      {"0::\n", "", nullopt},
      {"0::/a/../../etc\n", "", nullopt},
      {"4:memory:/a/..\n", "memory", nullopt},
      {"0::/..\n", "", nullopt},
      {"0::/" + std::string(5000, 'a') + "\n", "", nullopt},
      {std::string("0::/a\0b\n", 8), "", nullopt},
      {"10::/not/zero\n", "", nullopt},
      {"0:memory\n", "memory", nullopt},
  };
  // Any ".." component is refused, even "/a/.." that stays under the root, while dots inside a
  // name such as "a..b" are kept.
  for (const Case& c : cases) {
    EXPECT_EQ(ControlGroup(c.text, c.controller), c.group)
        << '"' << c.text.substr(0, 80) << "\" for \"" << c.controller << '"';
  }
}

// Both large values below come back as 0, the same no-limit answer that ParseMemoryMax gives for
// "max", while "max" itself is no answer here.
TEST(ResourceLimitsTest, V1MemoryLimit) {
  EXPECT_EQ(ParseV1MemoryLimit("9223372036854771712\n"), 0u);  // no limit
  EXPECT_EQ(ParseV1MemoryLimit("4611686018427387904\n"), 0u);
  EXPECT_EQ(ParseV1MemoryLimit("6291456\n"), 6291456u);
  // A zero limit becomes one byte, as in ParseMemoryMax.
  EXPECT_EQ(ParseV1MemoryLimit("0\n"), 1u);
  EXPECT_EQ(ParseV1MemoryLimit("max\n"), nullopt);
  EXPECT_EQ(ParseV1MemoryLimit("-1\n"), nullopt);
}

}  // namespace
}  // namespace tvc
