#include "driver/driver.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/read_ahead.h"
#include "report/report_stream.h"
#include "report/summary_table.h"
#include "search/container_search.h"
#include "tape/image.h"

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
bool IsOpenedOnly(const FoundFile& match) { return match.name == "STDERR.TXT"; }

// What the run may still need beside the read-ahead stage: the report's buffer, the searches'
// lists and the summary's rows, with room to spare.
constexpr std::size_t kRunReserve = 2 * 1024 * 1024;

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

  // Writes the whole of the next request.
  SourceAnswer Next(StepRequest* request) {
    for (;;) {
      if (!search_) {
        if (next_pattern_ == patterns_.size()) return SourceAnswer::kEnd;
        pattern_ = &patterns_[next_pattern_++];
        search_ = StartContainerSearch(platform_, pattern_->text);
        search_started_ = true;
      }
      // The platform's searches fill in the rest of a match, but know nothing of containers; and
      // a failure's subject, when a container failed, is set by the search that met it.
      request->file.contained.reset();
      request->file.name.clear();
      request->kind = search_->Next(&request->file, &request->search_failure);
      if (request->kind != SearchStep::kEnd) break;
      search_.reset();
    }
    if (MayBeShortForOthers(*request)) {
      // The descriptors or the memory that the search lacked may be held by the files and the
      // memory of the read-ahead stage: the search is made again once it holds none, and what it
      // meets then is its outcome.
      retried_pattern_ = pattern_;
      search_.reset();
      --next_pattern_;
      return SourceAnswer::kAskAgainWhenNothingIsHeld;
    }
    search_started_ = false;
    request->pattern = pattern_;
    if (request->kind == SearchStep::kMatch) {
      request->search_failure = Status::Ok();
      request->bytes_wanted = IsOpenedOnly(request->file) ? 0 : kImageBytesChecked;
    } else {
      std::string subject = std::move(request->file.name);
      request->file = FoundFile();
      request->file.name = std::move(subject);
      request->bytes_wanted = 0;
    }
    return SourceAnswer::kStep;
  }

 private:
  // A search that failed at its start for want of descriptors or memory, the first time.
  bool MayBeShortForOthers(const StepRequest& request) const {
    return search_started_ && request.kind == SearchStep::kFailure &&
           request.search_failure.short_of_resources() && retried_pattern_ != pattern_;
  }

  std::span<const Parameter> patterns_;
  Platform& platform_;
  std::size_t next_pattern_ = 0;
  const Parameter* pattern_ = nullptr;
  std::unique_ptr<FileSearch> search_;
  bool search_started_ = false;                 // no step of search_ was handed out yet
  const Parameter* retried_pattern_ = nullptr;  // the pattern whose search was made again
};

// What checking the matches carries from one step to the next.
struct CheckContext {
  const ToolDescription& tool;
  Platform& platform;
  bool long_info;
  ReportStream& out;
  SummaryTable& summary;
};

// The search could not look at all of what the parameter names, or a container on the way could
// not be opened or listed (the failure's subject); the run goes on without it.
void ReportSearchFailure(const CheckContext& context, const StepRequest& request) {
  const std::string& subject =
      request.file.name.empty() ? request.pattern->shown : request.file.name;
  context.out.Text("Input file (")
      .Name(ShownPart(subject, context.platform.FileNameEncoding()))
      .Text(") search error: ")
      .Text(request.search_failure.reason())
      .Text(". Skipped...")
      .EndLine();
}

void CheckOneMatch(const CheckContext& context, const HandedOutStep& step) {
  const std::string_view shown_name =
      ShownPart(step.request.file.name, context.platform.FileNameEncoding());
  if (step.result.outcome != ReadOutcome::kRead) {
    context.out.Text("Input file (").Name(shown_name).Text(") open error. Skipped...").EndLine();
    return;
  }
  if (IsOpenedOnly(step.request.file)) return;
  const Image image = {step.result.bytes, step.result.start.file_length,
                       step.result.start.read_error};
  const std::optional<std::int32_t> raw_crc =
      CheckImage(context.tool.layout, image, shown_name, context.long_info, context.out);
  if (raw_crc) context.summary.Add(shown_name, *raw_crc);
}

// Checks every match of `patterns`, the files read ahead. Stops after the step at which the
// report failed; returns whether it was written so far.
bool CheckMatches(const CheckContext& context, std::span<const Parameter> patterns) {
  MatchSequence matches(patterns, context.platform);
  ReadAheadSettings settings;
  settings.largest_read = kImageBytesChecked;
  settings.run_reserve = kRunReserve;
  Platform& platform = context.platform;
  settings.limits = [&platform] { return platform.Limits(); };
  ContainerReader reader(context.platform);
  ReadAhead read_ahead(
      reader, [&](StepRequest* request) { return matches.Next(request); }, settings);
  while (const std::optional<HandedOutStep> step = read_ahead.Next()) {
    if (step->request.kind == SearchStep::kFailure) {
      ReportSearchFailure(context, step->request);
    } else {
      CheckOneMatch(context, *step);
    }
    if (!context.out.status().ok()) return false;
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

int WriteReportOrThrow(const ToolDescription& tool, Platform& platform) {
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
  const CheckContext context = {tool, platform, long_info, out, summary};
  if (CheckMatches(context, std::span(parameters).subspan(long_info ? 1 : 0))) {
    WriteSummary(summary, out);
  }
  return Finish(tool, platform, out);
}

}  // namespace

int RunTool(const ToolDescription& tool, Platform& platform) {
  try {
    return WriteReportOrThrow(tool, platform);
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
