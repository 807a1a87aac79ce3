// The two built tools as the end-to-end tests run them, in a scratch directory of each case's own,
// and the lines that their reports hold whatever the tool.
#ifndef TVC_TESTS_SUPPORT_TOOL_H_
#define TVC_TESTS_SUPPORT_TOOL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/image_builder.h"
#include "support/process.h"
#include "support/report.h"
#include "support/scratch_dir.h"
#include "support/string_sink.h"

namespace tvc::testing {

// What sets the two tools apart in a report.
struct Tool {
  std::string name;
  std::string path;
  std::string extension;
  bool ttp;

  std::vector<std::uint8_t> Image(const TapeHeader& header) const {
    return ttp ? header.Ttp() : header.Cas();
  }
  // A clean image: for TTP the stored size counts the signature, as a complete TTP image has it.
  std::vector<std::uint8_t> CleanImage(std::vector<std::uint8_t> data) const {
    TapeHeader header = TapeHeader::Consistent(std::move(data));
    if (ttp) header.stored_size = static_cast<std::uint16_t>(header.stored_size + 4);
    return Image(header);
  }
  // The lines that open the report of a valid image.
  std::string Found(const std::string& file) const {
    const std::string found = Lines({"Valid CAS file found: " + file});
    return ttp ? Lines({"TTP0", "Valid TTP file found: " + file}) + found : found;
  }
  std::string DiagnosticPrefix() const { return name + ": cannot write the report: "; }
};

inline const Tool kSorbek = {"sorbek", SORBEK_PATH, ".CAS", false};
inline const Tool kRavnik = {"ravnik", RAVNIK_PATH, ".TTP", true};
inline const Tool* const kTools[] = {&kSorbek, &kRavnik};

// Runs a tool as a user's shell does after `limit`, a ulimit command; without one, directly.
inline ProcessResult RunUnderLimit(const std::string& limit, const Tool& tool,
                                   const std::vector<std::string>& arguments,
                                   const std::filesystem::path& directory,
                                   const RunOptions& options) {
  if (limit.empty()) return RunProgram(tool.path, arguments, directory, options);
  std::vector<std::string> shell_arguments = {"-c", limit + " && exec \"$0\" \"$@\"", tool.path};
  shell_arguments.insert(shell_arguments.end(), arguments.begin(), arguments.end());
  return RunProgram("/bin/sh", shell_arguments, directory, options);
}

inline std::string Rejected(const std::string& file) {
  return Lines({Padded(file, 12) + " file isn't a valid CAS file. Skipped..."});
}

inline std::string OpenError(const std::string& file) {
  return Lines({"Input file (" + file + ") open error. Skipped..."});
}

inline std::string SearchError(const std::string& parameter, const std::string& reason) {
  return Lines(
      {"Input file (" + parameter.substr(0, 100) + ") search error: " + reason + ". Skipped..."});
}

// Compares long reports without printing megabytes: on a difference, the offset and the text
// around it.
inline ::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  return ::testing::AssertionFailure()
         << "reports differ at byte " << at << " (lengths " << actual.size() << " and "
         << expected.size() << ")\n  actual:   ..."
         << ::testing::PrintToString(actual.substr(from, 160)) << "\n  expected: ..."
         << ::testing::PrintToString(expected.substr(from, 160));
}
// A case with a fresh scratch directory of its own.
class ScratchDirTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteFile(dir_.path() / name, bytes);
  }
  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  ScopedTempDir dir_;
};

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_TOOL_H_
