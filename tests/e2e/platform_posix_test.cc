// The tools on what only a POSIX system can stage: FIFOs, /dev/full, dot-files as hidden files,
// names that differ only in case, and paths of any length.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/image_builder.h"
#include "support/page_cache.h"
#include "support/process.h"
#include "support/report.h"
#include "support/search.h"
#include "support/string_sink.h"

namespace tvc::testing {
namespace {

const std::string kSorbek = SORBEK_PATH;
const std::string kRavnik = RAVNIK_PATH;

TEST(PosixTest, FifosDotFilesAndNamesThatDifferInCase) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", TapeHeader::Consistent(CountingBytes(10, 1)).Cas());
  // A FIFO is never opened for reading: the tool would wait for a writer for ever.
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE.CAS").c_str(), 0644), 0);
  WriteFile(dir.path() / "SHORT.CAS", std::vector<std::uint8_t>(50, 0x11));
  WriteFile(dir.path() / ".HIDDEN.CAS", TapeHeader::Consistent({7}).Cas());
  WriteFile(dir.path() / "STDERR.TXT", TapeHeader::Consistent({1}).Cas());
  WriteFile(dir.path() / "stderr.txt", TapeHeader::Consistent({2}).Cas());

  const ProcessResult result = RunProgram(kSorbek, {"*.cas", ".*", "*.txt"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            Report(Lines({
                       "Valid CAS file found: GAME.CAS",
                       "Raw CRC: 55",
                       "",
                       "Input file (PIPE.CAS) open error. Skipped...",
                       "Valid CAS file found: SHORT.CAS",
                       "! Unexpected end of file at offset 50. Image left out of the summary.",
                       "",
                       "Valid CAS file found: .HIDDEN.CAS",
                       "Raw CRC: 7",
                       "",
                       "Valid CAS file found: stderr.txt",
                       "Raw CRC: 2",
                       "",
                   }),
                   {{"GAME.CAS", 55}, {".HIDDEN.CAS", 7}, {"stderr.txt", 2}}));
  EXPECT_EQ(result.err, "");
}

// A parameter that names an entry exactly is that entry, '*' and '?' in its name or not: the
// names a shell hands over after expanding a pattern are not expanded again.
TEST(PosixTest, ExactNamesComeBeforePatterns) {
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
    EXPECT_EQ(RunProgram(kSorbek, c.parameters, dir.path()).out, Report(per_file, c.rows))
        << c.parameters.front();
  }
}

// UTF-8 names, as Linux keeps Hungarian ones: fields and cuts count characters, '?' matches one,
// letters match by their Unicode upper case. A byte that is no UTF-8 is a character of its own.
TEST(PosixTest, Utf8NamesAreMeasuredAndMatchedByCharacters) {
  const auto repeated = [](const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
  };
  const std::string o = "\xC5\x91";  // ő
  const std::string adam =
      "\xC3\x81"
      "d\xC3\xA1m.CAS";                  // Ádám.CAS: 8 characters, 10 bytes
  const std::string osz = o + "sz.cas";  // ősz.cas: 7 characters
  const std::string eva =
      "\xC3\x89"
      "va.cas";  // Éva.cas: 7 characters
  const std::string latin1 =
      "\xC1"
      "d\xE1m.cas";  // Ádám.cas in Latin-1: 8 bytes
  // Árvíztűrő tükörfúrógép, nyári játéka.cas: 40 characters.
  const std::string words[] = {"\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 ",
                               "t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p, ", "ny\xC3\xA1ri ",
                               "j\xC3\xA1t\xC3\xA9ka.cas"};
  const std::string forty = words[0] + words[1] + words[2] + words[3];
  const std::string forty_cut = words[0] + words[1] + words[2] + "j\xC3\xA1";  // 32 characters
  const std::string long_name = repeated(o, 120) + ".cas";                     // 244 bytes
  const std::string sharp_s =
      "\xC3\x9F"
      "a.cas";  // ßa.cas
  const std::string capital_sharp_s =
      "\xE1\xBA\x9E"
      "c.cas";  // ẞc.cas
  // Characters that a reader does not see but a terminal or a viewer obeys.
  const std::string right_to_left =
      "rlo\xE2\x80\xAE"
      "sac.exe.cas";  // shows as rlosac.exe.cas
  const std::string c1_control =
      "a\xC2\x85"
      "b.cas";  // a line break to some
  const std::string separator =
      "x\xE2\x80\xA8"
      "y.cas";  // the line separator
  ScopedTempDir dir;
  const std::pair<std::string, std::uint8_t> images[] = {
      {adam, 1},        {osz, 2},       {forty, 3},           {long_name, 4},
      {latin1, 5},      {sharp_s, 7},   {capital_sharp_s, 8}, {right_to_left, 9},
      {c1_control, 10}, {separator, 11}};
  for (const auto& [name, crc] : images) {
    WriteFile(dir.path() / name, TapeHeader::Consistent({crc}).Cas());
  }
  TapeHeader rejected = TapeHeader::Consistent({6});
  rejected.mark = 0;
  WriteFile(dir.path() / eva, rejected.Cas());

  struct Case {
    const char* what;
    std::string parameter;
    std::string per_file;
    std::string row_lines;
  };
  const auto found = [](const std::string& name, int crc) {
    return Lines({"Valid CAS file found: " + name, "Raw CRC: " + std::to_string(crc), ""});
  };
  const Case cases[] = {
      {"ád* finds Ádám.CAS",
       "\xC3\xA1"
       "d*",
       found(adam, 1), Lines({"File:     " + adam + " Raw CRC:        1"})},
      {"?sz.cas finds ősz.cas", "?sz.cas", found(osz, 2),
       Lines({"File:      " + osz + " Raw CRC:        2"})},
      {"*ŐSZ* finds ősz.cas and nothing else", "*\xC5\x90SZ*", found(osz, 2),
       Lines({"File:      " + osz + " Raw CRC:        2"})},
      {"forty characters: whole in its line, 32 in its row", forty, found(forty, 3),
       Lines({"File: " + forty_cut + " Raw CRC:        3"})},
      {"120 characters: 100 in its line, 32 in its row", long_name, found(repeated(o, 100), 4),
       Lines({"File: " + repeated(o, 32) + " Raw CRC:        4"})},
      {"a name that is not UTF-8 counts bytes", latin1, found(latin1, 5),
       Lines({"File:     " + latin1 + " Raw CRC:        5"})},
      {"the rejected line counts characters", eva,
       Lines({"     " + eva + " file isn't a valid CAS file. Skipped..."}), ""},
      {"ß has no upper case of its own: ß* finds ßa.cas, not ẞc.cas", "\xC3\x9F*",
       found(sharp_s, 7), Lines({"File:       " + sharp_s + " Raw CRC:        7"})},
      {"a right-to-left override shows as '?'", "rlo*", found("rlo?sac.exe.cas", 9),
       Lines({"File: rlo?sac.exe.cas Raw CRC:        9"})},
      {"a C1 control is one character, shown as '?'", "a?b.cas", found("a?b.cas", 10),
       Lines({"File:      a?b.cas Raw CRC:       10"})},
      {"the line separator shows as '?'", "x*", found("x?y.cas", 11),
       Lines({"File:      x?y.cas Raw CRC:       11"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(kSorbek, {c.parameter}, dir.path()).out,
              "\r\n" + c.per_file + SummaryAndFooter(c.row_lines))
        << c.what;
  }
}

// The order of a folder that mixes ASCII, accented and invalid UTF-8 names: the upper-case forms
// in code-point order, ties by the plain bytes; a stray byte that is no UTF-8 by its own value.
TEST(PosixTest, MixedNamesComeInOneOrder) {
  const std::vector<std::string> in_order = {
      "Zebra.cas",
      "zebra.cas",
      "\xC3\x81"
      "do.cas",
      "\xC3\x81"
      "d\xC3\xA1m.cas",
      "\xC3\xA1"
      "d\xC3\xA1m.cas",
      "\xC3\x81\xFF.cas",
      "\xC3\xA1\xFF.cas",  // á folds to Á beside a stray byte too
      "\xC3\x9F"
      "a.cas",  // ß stays ß, before Ő; ẞ comes last
      "\xC5\x90SZ.cas",
      "\xC5\x91sz.cas",
      "\xD6T.cas",  // a stray byte D6 (Latin-1 Ö) comes after C5
      "\xE1\xBA\x9E"
      "c.cas"};
  ScopedTempDir dir;
  for (auto name = in_order.rbegin(); name != in_order.rend(); ++name) {
    WriteFile(dir.path() / *name, TapeHeader::Consistent({1}).Cas());
  }
  std::string per_file;
  for (const std::string& name : in_order) per_file += Lines({"Valid CAS file found: " + name});
  std::string report = RunProgram(kSorbek, {"*"}, dir.path()).out;
  // Only the lines that name the images, in the order checked.
  std::istringstream lines(report);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Valid", 0) == 0) found += line + "\n";
  }
  EXPECT_EQ(found, per_file);
}

// Far beyond what Windows lets a program open by an ANSI name (see platform_win32_test.cc).
TEST(PosixTest, LongPathsAreOpenedWholeAndNamesShownCut) {
  ScopedTempDir dir;
  const std::string directory(200, 'd');
  const std::string name = std::string(110, 'n') + ".cas";
  WriteFile(dir.path() / directory / name, TapeHeader::Consistent({3}).Cas());
  EXPECT_EQ(RunProgram(kSorbek, {directory + "/" + name}, dir.path()).out,
            Report(Lines({"Valid CAS file found: " + name.substr(0, 100), "Raw CRC: 3", ""}),
                   {{name.substr(0, 32), 3}}));
}

// An image that cannot be read names itself in its line: the read fails at offset 0, before any
// other line of the image is written.
TEST(PosixTest, ReadErrorsNameTheirImage) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "A.CAS", TapeHeader::Consistent({1}).Cas());
  WriteFile(dir.path() / "A.TTP", TapeHeader::Consistent({1}).Ttp());
  const std::string unreadable =
      "! Read error in mem at offset 0: Input/output error. Image left out of the summary.";
  EXPECT_EQ(RunProgram(kSorbek, {"A.CAS", "/proc/self/mem", "A.CAS"}, dir.path()).out,
            Report(Lines({"Valid CAS file found: A.CAS", "Raw CRC: 1", "", unreadable, "",
                          "Valid CAS file found: A.CAS", "Raw CRC: 1", ""}),
                   {{"A.CAS", 1}, {"A.CAS", 1}}));
  const ProcessResult ravnik = RunProgram(kRavnik, {"/proc/self/mem", "A.TTP"}, dir.path());
  EXPECT_EQ(ravnik.out.substr(0, 2 + unreadable.size() + 4), Lines({"", unreadable, ""}));
}

// Starts a search while the process may open no further descriptor.
std::unique_ptr<FileSearch> StartSearchWithoutDescriptors(Platform& platform,
                                                          const std::string& pattern) {
  const int lowest_free = ::dup(STDIN_FILENO);
  if (lowest_free < 0) return nullptr;
  ::close(lowest_free);
  rlimit saved;
  if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) return nullptr;
  const rlimit none_left = {static_cast<rlim_t>(lowest_free), saved.rlim_max};
  if (::setrlimit(RLIMIT_NOFILE, &none_left) != 0) return nullptr;
  std::unique_ptr<FileSearch> search = platform.StartSearch(pattern);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  return search;
}

// With no descriptor left, a directory cannot be listed: the search says so instead of finding
// nothing.
TEST(PosixTest, SearchWithoutDescriptorsFails) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime opens descriptors of its own, which the limit refuses";
#endif
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", {1});
  const std::unique_ptr<Platform> platform = Platform::Create("e2e_tests", 0, nullptr);
  const std::unique_ptr<FileSearch> search =
      StartSearchWithoutDescriptors(*platform, dir.path().string() + "/*.CAS");
  ASSERT_TRUE(search);
  FoundFile match;
  Status failure = Status::Ok();
  EXPECT_EQ(search->Next(&match, &failure), SearchStep::kFailure);
  EXPECT_EQ(failure.reason(), "Too many open files");
  EXPECT_TRUE(failure.short_of_resources());
  EXPECT_EQ(search->Next(&match, &failure), SearchStep::kEnd);
}

// What the search knows of each match before anything is opened: the listing's own type for
// most entries, one look through a link, and nothing for a link that leads nowhere. A FIFO or a
// device is never opened; a regular file is, without a further look.
TEST(PosixTest, TheSearchTellsWhatEachMatchIs) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", {1});
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE.CAS").c_str(), 0644), 0);
  std::filesystem::create_symlink("GAME.CAS", dir.path() / "LINK.CAS");
  std::filesystem::create_symlink("nowhere", dir.path() / "NOWHERE.CAS");
  std::filesystem::create_symlink("/dev/null", dir.path() / "DEVICE.CAS");
  const std::unique_ptr<Platform> platform = Platform::Create("e2e_tests", 0, nullptr);
  struct Case {
    std::string name;
    EntryType type;
    ReadOutcome outcome;
  };
  const Case cases[] = {
      {"DEVICE.CAS", EntryType::kOther, ReadOutcome::kCannotOpen},
      {"GAME.CAS", EntryType::kRegular, ReadOutcome::kRead},
      {"LINK.CAS", EntryType::kRegular, ReadOutcome::kRead},
      {"NOWHERE.CAS", EntryType::kUnknown, ReadOutcome::kCannotOpen},
      {"PIPE.CAS", EntryType::kOther, ReadOutcome::kCannotOpen},
  };
  const std::string prefix = dir.path().string() + "/";
  const auto search = [&](const std::string& pattern) { return AllMatches(*platform, pattern); };
  const std::vector<FoundFile> listed = search(prefix + "*.CAS");
  ASSERT_EQ(listed.size(), std::size(cases));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Case& c = cases[i];
    const std::vector<FoundFile> named = search(prefix + c.name);
    ASSERT_EQ(named.size(), 1u) << c.name;
    for (const FoundFile& match : {listed[i], named.front()}) {
      EXPECT_EQ(match.name, c.name);
      EXPECT_EQ(match.type, c.type) << c.name;
      std::uint8_t buffer[4];
      FileStart start;
      EXPECT_EQ(platform->ReadFileStart(match, buffer, Waiting::kAsNeeded, &start), c.outcome)
          << c.name;
    }
  }
  // A file where a directory should be: nothing is there, and that is no failure.
  EXPECT_TRUE(search(prefix + "GAME.CAS/*.CAS").empty());
  EXPECT_TRUE(search(prefix + "GAME.CAS/X.CAS").empty());
}

// A file that is not in the system's memory: a read from memory alone says it would wait and
// reads nothing; a read that may wait reads it.
TEST(PosixTest, AFileNotInMemoryWouldWait) {
  const std::unique_ptr<Platform> platform = Platform::Create("e2e_tests", 0, nullptr);
  if (!platform->TellsWhatIsInMemory()) GTEST_SKIP() << "this system cannot tell";
  const ScopedTempDir dir(TEST_SCRATCH_DIR);  // not tmpfs, which keeps every file in memory
  const std::filesystem::path path = dir.path() / "COLD.CAS";
  WriteFile(path, std::vector<std::uint8_t>(20000, 7));
  const FoundFile file = {.name = "COLD.CAS", .path = path.string(), .type = EntryType::kRegular};
  std::vector<std::uint8_t> buffer(30000);
  FileStart start;
  // A read that must not wait still starts the disk's read-ahead, and a fast disk may have
  // brought the file in by the time the read looks: only a read that never waits never says so.
  bool said_it_would_wait = false;
  for (int attempt = 0; attempt < 50 && !said_it_would_wait; ++attempt) {
    if (!DropFromMemory(path)) {
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
    const ReadOutcome outcome =
        platform->ReadFileStart(file, buffer, Waiting::kOnlyFromMemory, &start);
    said_it_would_wait = outcome == ReadOutcome::kWouldWait;
    if (said_it_would_wait) {
      EXPECT_EQ(start.bytes_read, 0u);
    }
  }
  EXPECT_TRUE(said_it_would_wait);
  EXPECT_EQ(platform->ReadFileStart(file, buffer, Waiting::kAsNeeded, &start), ReadOutcome::kRead);
  EXPECT_EQ(start.bytes_read, 20000u);
  EXPECT_EQ(start.file_length, 20000);
}

TEST(PosixTest, UnwritableReportEndsWithStatus101) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", TapeHeader::Consistent(CountingBytes(10, 1)).Cas());
  struct Case {
    std::string tool;
    std::string pattern;
    std::string diagnostic;
  };
  const Case cases[] = {
      {kSorbek, "GAME.CAS", "sorbek: cannot write the report: No space left on device\n"},
      {kRavnik, "*.ttp", "ravnik: cannot write the report: No space left on device\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunProgram(c.tool, {c.pattern}, dir.path(), "/dev/full");
    EXPECT_EQ(result.exit_status, 101) << c.tool;
    EXPECT_EQ(result.err, c.diagnostic);
  }
}

}  // namespace
}  // namespace tvc::testing
