// The search of each parameter, end to end on POSIX: failures that the system reports, names given
// exactly before patterns, long paths and patterns, and very many matches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tool.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

class SearchTest : public ScratchDirTest {};

// A search that the system refuses is no empty search: one line says why, and the run goes on.
TEST_F(SearchTest, SearchFailuresAreReported) {
  Put("GAME.CAS", kSorbek.CleanImage({5}));
  fs::create_symlink("loop", Path("loop"));
  Put("locked/INSIDE.CAS", kSorbek.CleanImage({6}));
  fs::permissions(Path("locked"), fs::perms::none);
  struct Case {
    const char* what;
    std::string pattern;
    std::string reason;
    bool unprivileged;  // root reads any directory: the case runs as an ordinary user
  };
  const Case cases[] = {
      {"a loop of symbolic links as the directory part", "loop/*.CAS",
       "Too many levels of symbolic links", false},
      {"a loop of symbolic links on the way to a name", "loop/GAME.CAS",
       "Too many levels of symbolic links", false},
      {"a name of 256 bytes", std::string(252, 'n') + ".CAS", "File name too long", false},
      {"an unreadable directory", "locked/*.CAS", "Permission denied", true},
      {"a name in a directory that cannot be searched", "locked/INSIDE.CAS", "Permission denied",
       true},
  };
  // The ordinary user may not reach the build tree (a clone in a private directory): a copy of
  // the tool beside the images serves.
  const fs::path copy = Path("bin/sorbek");
  fs::create_directory(Path("bin"));
  fs::copy_file(kSorbek.path, copy);
  bool could_not_drop_privileges = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    options.unprivileged = c.unprivileged;
    const ProcessResult result = RunProgram(c.unprivileged ? copy.string() : kSorbek.path,
                                            {c.pattern, "GAME.CAS"}, dir_.path(), options);
    if (c.unprivileged && result.exit_status == kCouldNotStart) {
      could_not_drop_privileges = true;
      continue;
    }
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Report(SearchError(c.pattern, c.reason) + kSorbek.Found("GAME.CAS") +
                                     Lines({"Raw CRC: 5", ""}),
                                 {{"GAME.CAS", 5}}));
  }
  fs::permissions(Path("locked"), fs::perms::owner_all);  // for the clean-up
  if (could_not_drop_privileges) GTEST_SKIP() << "cannot run as an unprivileged user here";
}

// A parameter that names an entry exactly is that entry, '*' and '?' in its name or not: the
// names a shell hands over after expanding a pattern are not expanded again.
TEST_F(SearchTest, ExactNamesComeBeforePatterns) {
  ScopedTempDir dir;
  const struct {
    const char* name;
    std::uint8_t crc;
  } files[] = {{"a*.cas", 1}, {"ab.cas", 2},     {"ac.cas", 3},
               {"dd.cas", 4}, {"sub/a?.cas", 5}, {"sub/ab.cas", 6}};
  for (const auto& file : files) {
    WriteFile(dir.path() / file.name, TapeHeader::Consistent({file.crc}).Cas());
  }
  std::filesystem::create_directory(dir.path() / "d*.cas");  // a directory is no exact match
  struct Case {
    std::vector<std::string> parameters;
    SummaryRows rows;
  };
  const Case cases[] = {
      {{"a*.cas"}, {{"a*.cas", 1}}},
      // What a shell hands over for *.cas: every image once.
      {{"a*.cas", "ab.cas", "ac.cas"}, {{"a*.cas", 1}, {"ab.cas", 2}, {"ac.cas", 3}}},
      {{"*.cas"}, {{"a*.cas", 1}, {"ab.cas", 2}, {"ac.cas", 3}, {"dd.cas", 4}}},
      // No entry of these names: patterns, and '?' matches the '*' of a*.cas.
      {{"a?.cas"}, {{"a*.cas", 1}, {"ab.cas", 2}, {"ac.cas", 3}}},
      {{"A*.CAS"}, {{"a*.cas", 1}, {"ab.cas", 2}, {"ac.cas", 3}}},
      {{"sub/a?.cas"}, {{"a?.cas", 5}}},
      {{"d*.cas"}, {{"dd.cas", 4}}},
  };
  for (const Case& c : cases) {
    std::string per_file;
    for (const auto& [name, crc] : c.rows) {
      per_file += Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(crc), ""});
    }
    EXPECT_EQ(RunProgram(kSorbek.path, c.parameters, dir.path()).out, Report(per_file, c.rows))
        << c.parameters.front();
  }
}

// Far beyond what Windows lets a program open by an ANSI name (see platform_win32_test.cc).
TEST_F(SearchTest, LongPathsAreOpenedWholeAndNamesShownCut) {
  ScopedTempDir dir;
  const std::string directory(200, 'd');
  const std::string name = std::string(110, 'n') + ".cas";
  WriteFile(dir.path() / directory / name, TapeHeader::Consistent({3}).Cas());
  EXPECT_EQ(RunProgram(kSorbek.path, {directory + "/" + name}, dir.path()).out,
            Report(Lines({"Valid CAS file found: " + name.substr(0, 100), "Raw CRC: 3", ""}),
                   {{name.substr(0, 32), 3}}));
}

// Patterns of 1,000 characters.
TEST_F(SearchTest, PatternsOfAThousandCharacters) {
  Put("GAME.CAS", kSorbek.CleanImage({5}));
  Put(std::string(250, 'A'), kSorbek.CleanImage({6}));
  std::string stars_then_a;
  while (stars_then_a.size() < 1000) stars_then_a += "*A";

  struct Case {
    const char* what;
    std::string pattern;
    bool finds_game;
    bool too_long;  // the system refuses the name: a search error
  };
  const Case cases[] = {
      // The exact name is too long to look up, but as a pattern it finds the image.
      {"stars, then the name", std::string(992, '*') + "GAME.CAS", true, false},
      {"a directory part of 992 characters",
       [] {
         std::string pattern;
         while (pattern.size() < 992) pattern += "./";
         return pattern + "GAME.CA?";
       }(),
       true, false},
      // More letters than any name holds; the matcher must give up without exponential search.
      {"stars and letters", stars_then_a, false, false},
      {"question marks", std::string(1000, '?'), false, false},
      // Longer than a name may be: the lookup fails and says why.
      {"a plain name", std::string(1000, 'x'), false, true},
      {"a directory of 991 characters", std::string(991, 'd') + "/GAME.CAS", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.pattern.size(), 1000u);
    const ProcessResult result = RunProgram(kSorbek.path, {c.pattern}, dir_.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    const std::string per_file = c.too_long ? SearchError(c.pattern, "File name too long")
                                 : c.finds_game
                                     ? Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 5", ""})
                                     : "";
    EXPECT_EQ(result.out,
              Report(per_file, c.finds_game ? SummaryRows{{"GAME.CAS", 5}} : SummaryRows{}));
  }
}

// 100,000 matches of one pattern: every image is checked and every one has its summary row.
TEST_F(SearchTest, AHundredThousandMatches) {
  constexpr int kImages = 100000;
  const std::vector<std::uint8_t> image = kSorbek.CleanImage({1, 2, 3});
  std::string per_file;
  SummaryRows rows;
  rows.reserve(kImages);
  for (int i = 0; i < kImages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%06d.CAS", i);
    const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    ::close(fd);
    per_file += "Valid CAS file found: ";
    per_file += name;
    per_file += "\r\nRaw CRC: 6\r\n\r\n";
    rows.push_back({name, 6});
  }
  const ProcessResult result = RunProgram(kSorbek.path, {"*.CAS"}, dir_.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(SameText(result.out, Report(per_file, rows)));
}

}  // namespace
}  // namespace tvc::testing
