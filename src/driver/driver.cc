#include "driver/driver.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/read_ahead.h"
#include "report/report_stream.h"
#include "report/summary_table.h"

namespace tvc {

namespace {

// The footer's web site lines: the project's home page and the page where collectors send in
// software. Both tools write them; change them here only.
constexpr std::string_view kFooter[] = {
    "", "https://sorbek-ravnik.example/",         "https://sorbek-ravnik.example/send-software/",
    "", "Ne felejtsd elkuldeni nekunk, ha olyan", "programod van, ami nincs a weboldalon.",
    "", "Don't forget to send us, if you have a", "software that we have not on the website.",
};

// A file's name, or a parameter, is shown with at most this many characters.
constexpr std::size_t kShownNameLength = 100;

// A file of this name is opened, so that an unreadable one is reported, but neither read nor
// checked: the report of an earlier run may have been sent there.
bool IsPassedOver(const FoundFile& match) { return match.name == "STDERR.TXT"; }

// A name, or a parameter, as the report shows it: its first characters.
std::string_view ShownPart(std::string_view name, const NameEncoding& encoding) {
  return FirstCharacters(name, kShownNameLength, encoding);
}

// The matches of every parameter's search, one search after the other, and the searches' failures
// among them.
class MatchSequence {
 public:
  MatchSequence(std::span<const Parameter> patterns, Platform& platform)
      : patterns_(patterns), platform_(platform) {}

  SourceAnswer Next(RunStep* step) {
    for (;;) {
      if (!search_) {
        if (next_pattern_ == patterns_.size()) return SourceAnswer::kEnd;
        pattern_ = &patterns_[next_pattern_++];
        search_ = platform_.StartSearch(pattern_->text);
        search_started_ = true;
      }
      step->kind = search_->Next(&step->match, &step->failure);
      if (step->kind != SearchStep::kEnd) break;
      search_.reset();
    }
    if (MayBeShortForOthers(*step)) {
      // The descriptors or the memory that the search lacked may be held by the files read
      // ahead: the search is made again once none is, and what it meets then is its outcome.
      retried_pattern_ = pattern_;
      search_.reset();
      --next_pattern_;
      return SourceAnswer::kAskAgainWhenNoWorkerReads;
    }
    search_started_ = false;
    step->pattern = pattern_;
    step->bytes_wanted =
        step->kind == SearchStep::kMatch && !IsPassedOver(step->match) ? kImageBytesRead : 0;
    return SourceAnswer::kStep;
  }

 private:
  // A search that failed at its start for want of descriptors or memory, the first time.
  bool MayBeShortForOthers(const RunStep& step) const {
    return search_started_ && step.kind == SearchStep::kFailure &&
           step.failure.short_of_resources() && retried_pattern_ != pattern_;
  }

  std::span<const Parameter> patterns_;
  Platform& platform_;
  std::size_t next_pattern_ = 0;
  const Parameter* pattern_ = nullptr;
  std::unique_ptr<FileSearch> search_;
  bool search_started_ = false;                 // no step of search_ was handed out yet
  const Parameter* retried_pattern_ = nullptr;  // the pattern whose search was made again
};

// What a processing run carries from one step to the next.
struct Run {
  const ToolDescription& tool;
  Platform& platform;
  bool long_info;
  ReportStream& out;
  SummaryTable& summary;
};

// The search could not look at all of what the parameter names; the run goes on without it.
void ReportSearchFailure(const Run& run, const RunStep& step) {
  run.out.Text("Input file (")
      .Name(ShownPart(step.pattern->shown, run.platform.FileNameEncoding()))
      .Text(") search error: ")
      .Text(step.failure.reason())
      .Text(". Skipped...")
      .EndLine();
}

void CheckOneMatch(const Run& run, const RunStep& step) {
  const std::string_view shown_name = ShownPart(step.match.name, run.platform.FileNameEncoding());
  if (step.outcome != ReadOutcome::kRead) {
    run.out.Text("Input file (").Name(shown_name).Text(") open error. Skipped...").EndLine();
    return;
  }
  if (IsPassedOver(step.match)) return;
  const Image image = {step.bytes, step.start.file_length, step.start.read_error};
  const std::optional<std::int32_t> raw_crc =
      CheckImage(run.tool.layout, image, shown_name, run.long_info, run.out);
  if (raw_crc) run.summary.Add(shown_name, *raw_crc);
}

// Checks every match of `patterns`, the files read ahead. Stops after the step at which the
// report failed; returns whether it was written so far.
bool CheckMatches(const Run& run, std::span<const Parameter> patterns) {
  MatchSequence matches(patterns, run.platform);
  ReadAhead read_ahead(run.platform, [&](RunStep* step) { return matches.Next(step); });
  while (const RunStep* step = read_ahead.Next()) {
    if (step->kind == SearchStep::kFailure) {
      ReportSearchFailure(run, *step);
    } else {
      CheckOneMatch(run, *step);
    }
    if (!run.out.status().ok()) return false;
  }
  return true;
}

// The summary of all valid images, then the footer.
void WriteSummary(const SummaryTable& summary, ReportStream& out) {
  out.EndLine();
  out.Line("Summary:");
  out.Line("--------");
  for (std::size_t index = 0; index < summary.rows(); ++index) {
    const SummaryRow row = summary.row(index);
    out.Text("File: ").Name(row.name, 12).Text(" Raw CRC: ").Number(row.raw_crc, 8).EndLine();
  }
  for (const std::string_view line : kFooter) out.Line(line);
}

// Hands over what the report still holds and tells how the run ends.
int Finish(const ToolDescription& tool, Platform& platform, ReportStream& out) {
  out.Close();
  if (out.status().ok()) return kExitDone;
  platform.WriteDiagnostic(std::string(tool.name) +
                           ": cannot write the report: " + out.status().reason() + "\n");
  return kExitReportFailed;
}

int RunOrThrow(const ToolDescription& tool, Platform& platform) {
  ReportStream out(platform.StandardOutput(), platform.FileNameEncoding());
  out.EndLine();

  const std::vector<Parameter> parameters = platform.Parameters();
  if (parameters.empty()) {
    for (const std::string_view line : tool.usage) out.Line(line);
    return Finish(tool, platform, out);
  }

  // Only the exact first parameter "-l" asks for long info; anywhere else it is a pattern.
  const bool long_info = parameters.front().text == "-l";
  SummaryTable summary(platform.FileNameEncoding());
  const Run run = {tool, platform, long_info, out, summary};
  if (CheckMatches(run, std::span(parameters).subspan(long_info ? 1 : 0))) {
    WriteSummary(summary, out);
  }
  return Finish(tool, platform, out);
}

}  // namespace

int RunTool(const ToolDescription& tool, Platform& platform) {
  try {
    return RunOrThrow(tool, platform);
  } catch (const std::bad_alloc&) {
    // A real platform ends the process from its new-handler before anything throws; a test's
    // platform may throw instead. Nothing below allocates: the line is made of pieces that exist
    // already. What the report still held back is lost, as when the report cannot be written; no
    // summary claims a finished run.
    platform.WriteDiagnostic(tool.name);
    platform.WriteDiagnostic(": out of memory\n");
    return kExitOutOfMemory;
  }
}

}  // namespace tvc
