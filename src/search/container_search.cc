#include "search/container_search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "archive/container.h"
#include "archive/outcomes.h"
#include "archive/zip_archive.h"

namespace tvc {

namespace {

bool HoldsWildcards(std::string_view text) { return text.find_first_of("*?") != text.npos; }

// A container opened for the search and for the reads of its files: the file or the memory that
// holds it, and its reader. The last file found in it that is read releases it.
struct OpenContainer {
  std::unique_ptr<ByteSource> source;
  std::unique_ptr<Container> container;  // reads `source`: declared after it, destroyed first
};

// A file that the search found inside a container.
class ContainedFile final : public ContainedEntry {
 public:
  ContainedFile(std::shared_ptr<const OpenContainer> container, ContainerFile file)
      : container_(std::move(container)), file_(std::move(file)) {}

  EntryRead Read(std::span<std::uint8_t> bytes, MemberScratch& scratch) const {
    return container_->container->Read(file_, bytes, scratch);
  }
  std::uint64_t length() const { return file_.length; }

 private:
  std::shared_ptr<const OpenContainer> container_;
  ContainerFile file_;
};

class ContainerSearch final : public FileSearch {
 public:
  ContainerSearch(Platform& platform, const std::string& pattern)
      : platform_(platform), pattern_(pattern) {
    if (!FindOuterContainer()) plain_ = platform_.StartSearch(pattern_);
  }

  SearchStep Next(FoundFile* match, Status* failure) override {
    if (plain_) return plain_->Next(match, failure);
    for (;;) {
      if (!levels_.empty()) {
        if (const std::optional<SearchStep> step = NextInside(match, failure)) return *step;
        continue;
      }
      if (!outer_) return SearchStep::kEnd;
      FoundFile found;
      SearchStep step = SearchStep::kMatch;
      if (pending_) {
        found = std::move(*pending_);
        pending_.reset();
      } else {
        step = outer_->Next(&found, failure);
      }
      if (step == SearchStep::kEnd) {
        outer_.reset();
        return SearchStep::kEnd;
      }
      if (step == SearchStep::kFailure) return step;  // the parameter's own
      if (!OpenOuter(found, match, failure)) return SearchStep::kFailure;
    }
  }

 private:
  // One container that the search is in: its files are listed, or the containers inside it.
  struct Level {
    std::shared_ptr<const OpenContainer> container;
    int depth = 1;                  // the containers passed so far, this one included
    std::string subject;            // as the report shows it
    std::string path;               // FoundFile::path of the container
    std::size_t component_end = 0;  // in the pattern, where the container's component ends
    std::size_t first = 0;          // its first component in inner_
    std::size_t at = 0;             // the component listed for: a container, or the final part
    bool found_any = false;         // a stored file was named by a literal container component
    std::unique_ptr<ContainerListing> listing;
  };

  // Finds the first directory component outside any container that is one. False when none is.
  bool FindOuterContainer() {
    const std::string_view separators = platform_.PathSeparators();
    const std::size_t last_separator = pattern_.find_last_of(separators);
    if (last_separator == std::string::npos || last_separator + 1 == pattern_.size()) return false;
    const std::string_view directory_part = std::string_view(pattern_).substr(0, last_separator);
    for (const PathComponent& component : SplitPath(directory_part, separators, false)) {
      if (ContainerKindOf(component.text) == ContainerKind::kNone) continue;
      std::unique_ptr<FileSearch> search =
          platform_.StartSearch(pattern_.substr(0, component.end()));
      if (!HoldsWildcards(component.text)) {
        // A literal name is a container only if it is a regular file.
        FoundFile found;
        Status failure = Status::Ok();
        if (search->Next(&found, &failure) != SearchStep::kMatch) continue;
        pending_ = std::move(found);
      }
      outer_ = std::move(search);
      outer_kind_ = ContainerKindOf(component.text);
      outer_begin_ = component.begin;
      outer_end_ = component.end();
      inner_ = SplitPath(std::string_view(pattern_).substr(outer_end_), "/\\", true);
      for (PathComponent& part : inner_) part.begin += outer_end_;
      return !inner_.empty();
    }
    return false;
  }

  bool Fail(const std::string& subject, Status reason, FoundFile* match, Status* failure) {
    match->name = subject;
    *failure = std::move(reason);
    return false;
  }

  std::string Shown(std::size_t begin, std::size_t end) const {
    return platform_.ContainerNameShown(std::string_view(pattern_).substr(begin, end - begin));
  }

  bool OpenOuter(const FoundFile& found, FoundFile* match, Status* failure) {
    const std::string subject = Shown(0, outer_begin_) + found.name;
    auto opened = std::make_shared<OpenContainer>();
    Status open_failure = Status::Ok();
    opened->source = platform_.OpenByteSource(found, &open_failure);
    if (!opened->source) return Fail(subject, std::move(open_failure), match, failure);
    std::string reason;
    opened->container = Container::Open(outer_kind_, *opened->source, &reason);
    if (!opened->container) return Fail(subject, Status::Error(reason), match, failure);
    Enter(std::move(opened), 1, subject, found.path, outer_end_, 0);
    return true;
  }

  // Starts listing a container, for the first of its components that may be a container.
  void Enter(std::shared_ptr<const OpenContainer> container, int depth, std::string subject,
             std::string path, std::size_t component_end, std::size_t first) {
    Level level;
    level.container = std::move(container);
    level.depth = depth;
    level.subject = std::move(subject);
    level.path = std::move(path);
    level.component_end = component_end;
    level.first = first;
    levels_.push_back(std::move(level));
    ListFrom(levels_.back(), first);
  }

  // Lists the level's container for the first component from `from` that may name a container,
  // or for the final part.
  void ListFrom(Level& level, std::size_t from) {
    const std::size_t final_part = inner_.size() - 1;
    level.at = from;
    while (level.at < final_part &&
           ContainerKindOf(inner_[level.at].text) == ContainerKind::kNone) {
      ++level.at;
    }
    level.found_any = false;
    std::vector<std::string> folders;
    for (std::size_t i = level.first; i < level.at; ++i) folders.emplace_back(inner_[i].text);
    Platform& platform = platform_;
    level.listing = level.container->container->ListFiles(
        std::move(folders), [&platform](std::string_view component, std::string_view stored) {
          return platform.SameContainerName(component, stored);
        });
  }

  // A step inside the innermost container; nothing when the search goes on elsewhere.
  std::optional<SearchStep> NextInside(FoundFile* match, Status* failure) {
    Level& level = levels_.back();
    ContainerFile file;
    std::string reason;
    switch (level.listing->Next(&file, &reason)) {
      case ContainerListing::Step::kEnd:
        if (level.at + 1 < inner_.size() && !level.found_any &&
            !HoldsWildcards(inner_[level.at].text)) {
          ListFrom(level, level.at + 1);  // no stored file of that name: it names a folder
        } else {
          levels_.pop_back();
        }
        return std::nullopt;
      case ContainerListing::Step::kFailure:
        match->name = level.subject;
        *failure = Status::Error(reason);
        return SearchStep::kFailure;
      case ContainerListing::Step::kFile:
        break;
    }
    const PathComponent& component = inner_[level.at];
    if (level.at + 1 == inner_.size()) {
      if (!platform_.ContainerNameMatches(component.text, file.name)) return std::nullopt;
      match->name = platform_.ContainerNameShown(file.name);
      match->path.assign(level.path)
          .append(pattern_, level.component_end, component.begin - level.component_end)
          .append(file.name);
      match->type = EntryType::kRegular;
      match->is_standard_output = false;
      match->folder = nullptr;
      match->contained = std::make_shared<ContainedFile>(level.container, std::move(file));
      return SearchStep::kMatch;
    }
    const bool named = HoldsWildcards(component.text)
                           ? platform_.ContainerNameMatches(component.text, file.name)
                           : platform_.SameContainerName(component.text, file.name);
    if (!named) return std::nullopt;
    level.found_any = true;
    if (!OpenNested(level, file, match, failure)) return SearchStep::kFailure;
    return std::nullopt;
  }

  // Reads a container inside `level`'s whole and enters it.
  bool OpenNested(const Level& level, const ContainerFile& file, FoundFile* match,
                  Status* failure) {
    const PathComponent& component = inner_[level.at];
    const std::string subject = level.subject + Shown(level.component_end, component.begin) +
                                platform_.ContainerNameShown(file.name);
    if (level.depth >= kMaxContainerDepth) {
      return Fail(subject, Status::Error(std::string(kContainersNestedTooDeep)), match, failure);
    }
    if (!scratch_) scratch_ = std::make_unique<MemberScratch>();
    std::string reason;
    auto opened = std::make_shared<OpenContainer>();
    opened->source = ReadNestedContainer(*level.container->container, file, *scratch_, &reason);
    if (!opened->source) return Fail(subject, Status::Error(reason), match, failure);
    opened->container = Container::Open(ContainerKindOf(component.text), *opened->source, &reason);
    if (!opened->container) return Fail(subject, Status::Error(reason), match, failure);
    std::string path = level.path;
    path.append(pattern_, level.component_end, component.begin - level.component_end)
        .append(file.name);
    Enter(std::move(opened), level.depth + 1, subject, std::move(path), component.end(),
          level.at + 1);
    return true;
  }

  Platform& platform_;
  const std::string pattern_;
  std::unique_ptr<FileSearch> plain_;  // the platform's own search: no container on the way
  // Outside the containers: the search for the outer container's component, and a match that it
  // found already.
  std::unique_ptr<FileSearch> outer_;
  std::optional<FoundFile> pending_;
  ContainerKind outer_kind_ = ContainerKind::kNone;
  std::size_t outer_begin_ = 0;
  std::size_t outer_end_ = 0;
  std::vector<PathComponent> inner_;        // the components after the outer container's
  std::vector<Level> levels_;               // the containers the search is in, the innermost last
  std::unique_ptr<MemberScratch> scratch_;  // for containers read from inside others
};

std::int64_t AsFileLength(std::uint64_t length) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(length, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

std::vector<PathComponent> SplitPath(std::string_view path, std::string_view separators,
                                     bool drop_empty) {
  std::vector<PathComponent> components;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(path.find_first_of(separators, begin), path.size());
    const std::string_view text = path.substr(begin, end - begin);
    if (!drop_empty || (!text.empty() && text != ".")) components.push_back({text, begin});
    if (end == path.size()) return components;
    begin = end + 1;
  }
}

std::unique_ptr<FileSearch> StartContainerSearch(Platform& platform, const std::string& pattern) {
  return std::make_unique<ContainerSearch>(platform, pattern);
}

ContainerReader::ContainerReader(FileReader& files) : files_(files) {}
ContainerReader::~ContainerReader() = default;

ReadOutcome ContainerReader::ReadFileStart(const FoundFile& file, StartBuffer& buffer,
                                           Waiting waiting, FileStart* start) {
  if (!file.contained) return files_.ReadFileStart(file, buffer, waiting, start);
  *start = FileStart();
  const auto& contained = static_cast<const ContainedFile&>(*file.contained);
  const std::optional<std::span<std::uint8_t>> bytes =
      buffer.BufferFor(AsFileLength(contained.length()));
  if (!bytes) return ReadOutcome::kShortOfResources;
  if (!scratch_) scratch_ = std::make_unique<MemberScratch>();
  const EntryRead read = contained.Read(*bytes, *scratch_);
  if (!read.opened) return ReadOutcome::kCannotOpen;
  start->bytes_read = read.bytes_read;
  start->file_length = AsFileLength(read.length);
  if (!read.read_error.empty()) start->read_error = Status::Error(read.read_error);
  return ReadOutcome::kRead;
}

}  // namespace tvc
