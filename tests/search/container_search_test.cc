// The search through containers over files in memory: how a pattern splits, which searches the
// platform is asked for, what the matches and failures name, how the files found are read, and
// that a container is let go once the last of its files is.
#include "search/container_search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/byte_source.h"
#include "support/fat_image_builder.h"
#include "support/zip_builder.h"

namespace tvc::testing {
namespace {

// A byte source that tells when it is let go.
class WatchedSource final : public ByteSource {
 public:
  WatchedSource(Bytes bytes, bool* alive) : bytes_(std::move(bytes)), alive_(alive) {
    *alive_ = true;
  }
  ~WatchedSource() override { *alive_ = false; }
  std::uint64_t size() const override { return bytes_.size(); }
  SourceRead ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    return bytes_.ReadAt(offset, bytes);
  }

 private:
  MemorySource bytes_;
  bool* alive_;
};

bool AsciiMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (AsciiMatch(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && std::toupper(static_cast<unsigned char>(pattern[0])) !=
                               std::toupper(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  return AsciiMatch(pattern.substr(1), name.substr(1));
}

// Files in one folder, found by exact name or by a wildcard final part; every search is recorded.
class MemoryPlatform final : public Platform {
 public:
  void Add(const std::string& name, Bytes bytes) { files_.emplace_back(name, std::move(bytes)); }

  std::vector<std::string> searches;
  bool source_alive = false;

  std::unique_ptr<FileSearch> StartSearch(const std::string& pattern) override {
    searches.push_back(pattern);
    auto search = std::make_unique<ListSearch>();
    for (const auto& [name, bytes] : files_) {
      if (AsciiMatch(pattern, name)) search->names.push_back(name);
    }
    return search;
  }
  std::unique_ptr<ByteSource> OpenByteSource(const FoundFile& file, Status* failure) override {
    for (const auto& [name, bytes] : files_) {
      if (name == file.path) return std::make_unique<WatchedSource>(bytes, &source_alive);
    }
    *failure = Status::Error("No such file or directory");
    return nullptr;
  }
  std::string_view PathSeparators() const override { return "/"; }
  std::string ContainerNameShown(std::string_view name) const override {
    std::string shown = "<";
    shown.append(name);
    shown.push_back('>');
    return shown;
  }
  bool SameContainerName(std::string_view component, std::string_view name) const override {
    return component.size() == name.size() && AsciiMatch(component, name);
  }
  bool ContainerNameMatches(std::string_view pattern, std::string_view name) const override {
    return AsciiMatch(pattern, name);
  }

  bool TellsWhatIsInMemory() const override { return false; }
  ReadOutcome ReadFileStart(const FoundFile&, StartBuffer&, Waiting, FileStart*) override {
    return ReadOutcome::kCannotOpen;
  }
  NameEncoding FileNameEncoding() const override { return NameEncoding::kUtf8; }
  std::vector<Parameter> Parameters() override { return {}; }
  ResourceLimits Limits() const override { return {}; }
  OutputSink& StandardOutput() override { std::abort(); }
  void WriteDiagnostic(std::string_view) override {}

 private:
  class ListSearch final : public FileSearch {
   public:
    std::vector<std::string> names;
    SearchStep Next(FoundFile* match, Status*) override {
      if (next_ == names.size()) return SearchStep::kEnd;
      match->name = names[next_];
      match->path = names[next_++];
      match->type = EntryType::kRegular;
      return SearchStep::kMatch;
    }

   private:
    std::size_t next_ = 0;
  };
  std::vector<std::pair<std::string, Bytes>> files_;
};

ZipMemberSpec Member(const std::string& name, const Bytes& content) {
  ZipMemberSpec member;
  member.name = name;
  member.content = content;
  return member;
}

struct Step {
  SearchStep kind;
  FoundFile file;
  std::string failure;
};

std::vector<Step> AllSteps(FileSearch& search) {
  std::vector<Step> steps;
  for (;;) {
    Step step;
    Status failure = Status::Ok();
    step.kind = search.Next(&step.file, &failure);
    if (step.kind == SearchStep::kEnd) return steps;
    step.failure = failure.reason();
    steps.push_back(std::move(step));
  }
}

TEST(SplitPathTest, ComponentsAndWhereTheyLie) {
  struct Case {
    std::string_view path;
    std::string_view separators;
    bool drop_empty;
    std::vector<std::pair<std::string_view, std::size_t>> components;
  };
  const Case cases[] = {
      {"a.zip/b\\c", "/", false, {{"a.zip", 0}, {"b\\c", 6}}},
      {"a.zip/b\\c", "/\\", false, {{"a.zip", 0}, {"b", 6}, {"c", 8}}},
      {"C:\\x.zip", "/\\", false, {{"C:", 0}, {"x.zip", 3}}},
      {"\\\\server\\share", "/\\", false, {{"", 0}, {"", 1}, {"server", 2}, {"share", 9}}},
      {"/a//./b/", "/\\", true, {{"a", 1}, {"b", 6}}},
      {"", "/", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::pair<std::string_view, std::size_t>> found;
    for (const PathComponent& component : SplitPath(c.path, c.separators, c.drop_empty)) {
      found.emplace_back(component.text, component.begin);
    }
    EXPECT_EQ(found, c.components);
  }
}

// A pattern that passes through no container is the platform's search, as it was given.
TEST(ContainerSearchTest, PatternsWithoutContainersGoToThePlatformUnchanged) {
  MemoryPlatform platform;
  platform.Add("games.zip", BuildZip({Member("A.CAS", BytesOf("a"))}).bytes);
  for (const std::string pattern : {"*.cas", "games.zip", "dir/*.cas", "*.zip", "d.zip/"}) {
    platform.searches.clear();
    StartContainerSearch(platform, pattern);
    EXPECT_EQ(platform.searches, std::vector<std::string>{pattern});
  }
}

TEST(ContainerSearchTest, MatchesAndFailuresInsideNestedContainers) {
  FatImageBuilder disk;
  disk.AddFile(disk.root(), "GAME.CAS", BytesOf("game"));
  disk.AddFile(disk.root(), "OTHER.TXT", BytesOf("other"));
  MemoryPlatform platform;
  platform.Add("a.zip", BuildZip({Member("dir/d1.dsk", disk.image()),
                                  Member("dir/d2.dsk", BytesOf("no disk")),
                                  Member("dir/T.CAS", BytesOf("top"))})
                            .bytes);
  platform.Add("b.zip", BytesOf("no archive"));
  const std::unique_ptr<FileSearch> search =
      StartContainerSearch(platform, "*.zip/DIR/*.dsk/*.cas");
  const std::vector<Step> steps = AllSteps(*search);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].kind, SearchStep::kMatch);
  EXPECT_EQ(steps[0].file.name, "<GAME.CAS>");
  EXPECT_EQ(steps[0].file.path, "a.zip/DIR/d1.dsk/GAME.CAS");
  EXPECT_EQ(steps[1].kind, SearchStep::kFailure);
  EXPECT_EQ(steps[1].file.name, "<>a.zip</DIR/><d2.dsk>");  // the parameter's spelling, shown
  EXPECT_EQ(steps[1].failure, "Not a disk image");
  EXPECT_EQ(steps[2].kind, SearchStep::kFailure);
  EXPECT_EQ(steps[2].file.name, "<>b.zip");
  EXPECT_EQ(steps[2].failure, "Not a ZIP archive");
  EXPECT_EQ(platform.searches, std::vector<std::string>{"*.zip"});

  // The match is read from its container, however the run's buffer is made.
  ContainerReader reader(platform);
  std::uint8_t bytes[16] = {};
  FileStart start;
  ASSERT_EQ(reader.ReadFileStart(steps[0].file, bytes, Waiting::kAsNeeded, &start),
            ReadOutcome::kRead);
  EXPECT_EQ(start.file_length, 4);
  EXPECT_EQ(std::string(bytes, bytes + start.bytes_read), "game");
  EXPECT_TRUE(start.read_error.ok());
  // Any other file goes to the platform.
  EXPECT_EQ(reader.ReadFileStart(FoundFile{"X.CAS", "X.CAS"}, bytes, Waiting::kAsNeeded, &start),
            ReadOutcome::kCannotOpen);
}

// A literal component that names no stored file names a folder; a real file of a container's name
// is a container only when the platform finds it as a file.
TEST(ContainerSearchTest, LiteralComponentsNameContainersOrFolders) {
  MemoryPlatform platform;
  platform.Add(
      "a.zip",
      BuildZip({Member("x.zip/IN.CAS", BytesOf("in")), Member("OUT.CAS", BytesOf("out"))}).bytes);
  const std::unique_ptr<FileSearch> search = StartContainerSearch(platform, "a.zip/X.ZIP/in.cas");
  const std::vector<Step> steps = AllSteps(*search);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].file.name, "<IN.CAS>");
  // No file of that name: the component is taken for a folder, and nothing is there.
  EXPECT_TRUE(AllSteps(*StartContainerSearch(platform, "games.zip/a.zip/*.cas")).empty());
}

// The search lets go of a container once it has listed it; the matches hold it while they live.
TEST(ContainerSearchTest, AContainerLivesAsLongAsItsMatches) {
  MemoryPlatform platform;
  platform.Add("a.zip",
               BuildZip({Member("A.CAS", BytesOf("a")), Member("B.CAS", BytesOf("b"))}).bytes);
  std::vector<Step> steps = AllSteps(*StartContainerSearch(platform, "a.zip/*.cas"));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_TRUE(platform.source_alive);
  steps.pop_back();
  EXPECT_TRUE(platform.source_alive);
  steps.clear();
  EXPECT_FALSE(platform.source_alive);
}

}  // namespace
}  // namespace tvc::testing
