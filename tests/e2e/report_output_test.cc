// Where the report goes: standard outputs that refuse it (a full disk, a closed descriptor, a pipe
// without a reader, a file-size limit), or take it slowly. Every case states the exit status, the
// diagnostic and what reached the output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tool.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

class ReportOutputTest : public ScratchDirTest {};

// Standard outputs that refuse the report, or take it slowly.
TEST_F(ReportOutputTest, HostileStandardOutputs) {
  // Enough images for a report of about 90 KB, more than the 64 KiB that are gathered before the
  // first write, so that most failures strike in the middle of the run.
  constexpr int kImages = 2000;
  for (const Tool* tool : kTools) {
    for (int i = 0; i < kImages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "G%04d%s", i, tool->extension.c_str());
      Put(name, tool->CleanImage({1, 2, 3}));
    }
  }
  const auto to_file = [](const std::string& path) {
    RunOptions options;
    options.stdout_path = path;
    return options;
  };
  const auto with_output = [](StandardOutput kind) {
    RunOptions options;
    options.stdout_kind = kind;
    return options;
  };

  struct Case {
    const char* what;
    bool with_images;
    RunOptions options;
    std::string limit;  // a shell's ulimit command to run the tool under; empty: none
    int exit_status;
    std::string reason;  // after "<tool>: cannot write the report: "; empty: no diagnostic
  };
  const Case cases[] = {
      {"usage text to /dev/full", false, to_file("/dev/full"), "", 101, "No space left on device"},
      {"report to /dev/full", true, to_file("/dev/full"), "", 101, "No space left on device"},
      {"standard output closed", true, with_output(StandardOutput::kClosed), "", 101,
       "Bad file descriptor"},
      {"usage text, standard output closed", false, with_output(StandardOutput::kClosed), "", 101,
       "Bad file descriptor"},
      // A closed pipe ends the tool quietly, as it ends cat.
      {"pipe without a reader", true, with_output(StandardOutput::kPipeWithoutReader), "",
       128 + SIGPIPE, ""},
      // The first 64 KiB reach the file, the next write fails part of the way: 137 blocks of 512
      // bytes are 70,144 bytes.
      {"file size limit reached", true, to_file((dir_.path() / "report.txt").string()),
       "ulimit -f 137", 101, "File too large"},
      // A pipe that its reader set non-blocking and drains slowly: the tool waits, and the whole
      // report arrives.
      {"non-blocking pipe, slow reader", true, with_output(StandardOutput::kNonBlockingSlowReader),
       "", 0, ""},
  };
  for (const Tool* tool : kTools) {
    const std::vector<std::string> arguments = {"*" + tool->extension};
    const std::string whole_report = RunProgram(tool->path, arguments, dir_.path()).out;
    for (const Case& c : cases) {
      SCOPED_TRACE(tool->name + ", " + c.what);
      const ProcessResult result =
          RunUnderLimit(c.limit, *tool, c.with_images ? arguments : std::vector<std::string>{},
                        dir_.path(), c.options);
      EXPECT_EQ(result.exit_status, c.exit_status);
      EXPECT_EQ(result.err, c.reason.empty() ? "" : tool->DiagnosticPrefix() + c.reason + "\n");
      EXPECT_TRUE(SameText(result.out, c.exit_status == 0 ? whole_report : ""));
    }
    // What reached the file is the report's beginning, and no summary claims a finished run.
    const std::string partial = ReadWhole(dir_.path() / "report.txt");
    EXPECT_GE(partial.size(), 65536u);
    EXPECT_LT(partial.size(), whole_report.size());
    EXPECT_EQ(partial, whole_report.substr(0, partial.size()));
    EXPECT_EQ(partial.find("Summary:"), std::string::npos);
  }
}

TEST_F(ReportOutputTest, UnwritableReportEndsWithStatus101) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "GAME.CAS", TapeHeader::Consistent(CountingBytes(10, 1)).Cas());
  struct Case {
    std::string tool;
    std::string pattern;
    std::string diagnostic;
  };
  const Case cases[] = {
      {kSorbek.path, "GAME.CAS", "sorbek: cannot write the report: No space left on device\n"},
      {kRavnik.path, "*.ttp", "ravnik: cannot write the report: No space left on device\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunProgram(c.tool, {c.pattern}, dir.path(), "/dev/full");
    EXPECT_EQ(result.exit_status, 101) << c.tool;
    EXPECT_EQ(result.err, c.diagnostic);
  }
}

}  // namespace
}  // namespace tvc::testing
