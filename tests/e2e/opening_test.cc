// What the tools open, end to end: only regular files, never a FIFO, a device or a socket, nor a
// link to one, even when one takes an image's place after the listing; a FIFO's waiting writer
// stays waiting; a file under a lease is waited for; a link to nothing is reported like any file
// that cannot be opened; and a match is read from the folder that was listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_holders_posix.h"
#include "support/tool.h"

namespace tvc::testing {
namespace {

namespace fs = std::filesystem;

class OpeningTest : public ScratchDirTest {};

// Matches that are not regular files: never read, never waited for.
TEST_F(OpeningTest, MatchesThatAreNotRegularFiles) {
  // The line a match gets: none, the open error, or a search error with the system's reason.
  struct Line {
    enum { kNone, kOpenError, kSearchError } kind;
    std::string reason;
  };
  const Line none = {Line::kNone, ""};
  const Line open_error = {Line::kOpenError, ""};
  struct Case {
    const char* stem;
    std::function<void(const fs::path&)> make;
    Line when_searched;  // listed by a wildcard, then opened
    Line when_named;     // named exactly on the command line
  };
  const auto link_to = [](fs::path target) {
    return [target](const fs::path& path) { fs::create_symlink(target, path); };
  };
  const Case cases[] = {
      {"A_FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, open_error,
       open_error},
      {"B_DIRECTORY", [](const fs::path& p) { fs::create_directory(p); }, none, none},
      {"C_LINK_TO_DIRECTORY", link_to("subdir"), none, none},
      // A link to nothing is an entry, found by a pattern or by its exact name alike.
      {"D_DANGLING_LINK", link_to("nowhere"), open_error, open_error},
      {"E_LINK_TO_FIFO", link_to("fifo"), open_error, open_error},
      {"F_SOCKET",
       [](const fs::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, p.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       open_error, open_error},
      {"G_LINK_TO_DEVICE", link_to("/dev/zero"), open_error, open_error},
      {"H_LINK_LOOP", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, open_error,
       open_error},
  };
  const auto expected_line = [](const Line& line, const std::string& name) {
    switch (line.kind) {
      case Line::kOpenError:
        return OpenError(name);
      case Line::kSearchError:
        return SearchError(name, line.reason);
      case Line::kNone:
        break;
    }
    return std::string();
  };
  for (const Tool* tool : kTools) {
    SCOPED_TRACE(tool->name);
    const ScopedTempDir dir;
    fs::create_directory(dir.path() / "subdir");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    std::vector<std::string> names;
    std::string searched, named;
    for (const Case& c : cases) {
      const std::string name = c.stem + tool->extension;
      c.make(dir.path() / name);
      names.push_back(name);
      searched += expected_line(c.when_searched, name);
      named += expected_line(c.when_named, name);
    }
    // A good image after all of them: the run goes on.
    const std::string good = "Z_GOOD" + tool->extension;
    WriteFile(dir.path() / good, tool->CleanImage({7}));
    names.push_back(good);
    const std::string good_report = tool->Found(good) + Lines({"Raw CRC: 7", ""});

    const ProcessResult by_search = RunProgram(tool->path, {"*" + tool->extension}, dir.path());
    EXPECT_EQ(by_search.exit_status, 0);
    EXPECT_EQ(by_search.err, "");
    EXPECT_EQ(by_search.out, Report(searched + good_report, {{good, 7}}));

    const ProcessResult by_name = RunProgram(tool->path, names, dir.path());
    EXPECT_EQ(by_name.exit_status, 0);
    EXPECT_EQ(by_name.out, Report(named + good_report, {{good, 7}}));
  }
}

// A program that opens a FIFO for writing waits until a reader opens it. The tools never do,
// neither when a pattern finds the FIFO nor when it, or a link to it, is named: the writer is
// still waiting after the runs.
TEST_F(OpeningTest, AWriterWaitingOnAFifoStaysWaiting) {
  ASSERT_EQ(::mkfifo(Path("LOG.CAS").c_str(), 0644), 0);
  fs::create_symlink("LOG.CAS", Path("LINK.CAS"));
  Put("GOOD.CAS", kSorbek.CleanImage({5}));
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open(Path("LOG.CAS").c_str(), O_WRONLY);  // waits for a reader
    ::_exit(fd >= 0 ? 0 : 1);
  }
  // Until the writer sleeps in its open, a reader's open would not release it.
  const fs::path state = fs::path("/proc") / std::to_string(writer) / "wchan";
  for (int i = 0; i < 500 && ReadWhole(state).find("fifo") == std::string::npos; ++i) {
    ::usleep(2000);
  }
  const std::string good = Lines({"Valid CAS file found: GOOD.CAS", "Raw CRC: 5", ""});
  const ProcessResult by_search = RunProgram(kSorbek.path, {"*.CAS"}, dir_.path());
  const ProcessResult by_name = RunProgram(kSorbek.path, {"LOG.CAS", "LINK.CAS"}, dir_.path());
  int status = 0;
  const pid_t ended = ::waitpid(writer, &status, WNOHANG);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(ended, 0) << "the writer was released";
  EXPECT_EQ(by_search.out,
            Report(good + OpenError("LINK.CAS") + OpenError("LOG.CAS"), {{"GOOD.CAS", 5}}));
  EXPECT_EQ(by_name.out, Report(OpenError("LOG.CAS") + OpenError("LINK.CAS"), {}));
}

// A file that another program holds under a lease (a file server's oplock or delegation) is
// waited for, as any reader waits for it: the holder is told, lets go, and the file is checked.
TEST_F(OpeningTest, AFileUnderALeaseIsWaitedFor) {
  Put("GAME.CAS", kSorbek.CleanImage({1, 2, 3}));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    static int leased = -1;
    leased = ::open(Path("GAME.CAS").c_str(), O_RDONLY);
    // Told that a reader wants the file: let go at once.
    std::signal(SIGIO, [](int) { ::fcntl(leased, F_SETLEASE, F_UNLCK); });
    const char taken = ::fcntl(leased, F_SETLEASE, F_WRLCK) == 0 ? '1' : '0';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &taken, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char taken = '0';
  [[maybe_unused]] const ssize_t got = ::read(ready[0], &taken, 1);
  ::close(ready[0]);
  ProcessResult result;
  if (taken == '1') result = RunProgram(kSorbek.path, {"GAME.CAS"}, dir_.path());
  ::kill(holder, SIGKILL);
  int status = 0;
  ::waitpid(holder, &status, 0);
  if (taken != '1') GTEST_SKIP() << "this file system or user cannot take a lease";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            Report(Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 6", ""}), {{"GAME.CAS", 6}}));
}

// A link to nothing under the name of the skipped file is opened before its name is looked at,
// so it is reported like any other link to nothing, named or found.
TEST_F(OpeningTest, ALinkToNothingUnderTheSkippedNameIsReported) {
  fs::create_symlink("nowhere", Path("STDERR.TXT"));
  for (const std::string parameter : {"STDERR.TXT", "STDERR.*"}) {
    const ProcessResult result = RunProgram(kSorbek.path, {parameter}, dir_.path());
    EXPECT_EQ(result.out, Report(OpenError("STDERR.TXT"), {})) << parameter;
  }
}

// A file under a lease that its holder keeps until a reader waits for it: the run waits, then
// checks the file.
TEST_F(OpeningTest, AFileWhoseLeaseIsKeptForAWhileIsWaitedFor) {
  Put("GAME.CAS", kSorbek.CleanImage({1, 2, 3}));
  const LeaseHolder holder(Path("GAME.CAS"), [&] {
    WaitUntil([&] { return AReaderWaitsForTheLease(Path("GAME.CAS")); });
  });
  if (!holder.taken()) GTEST_SKIP() << "this file system or user cannot take a lease";
  const ProcessResult result = RunProgram(kSorbek.path, {"GAME.CAS"}, dir_.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            Report(Lines({"Valid CAS file found: GAME.CAS", "Raw CRC: 6", ""}), {{"GAME.CAS", 6}}));
}

// Something happens between the listing and the open, at a moment that the test chooses: the
// first image, A.CAS, is under a lease, whose holder is told when the run first opens it, by
// which time the run has listed the folder; the holder changes the folder, then lets go. More
// images lie between A.CAS and the last one than the run reads ahead, so that the last one is
// opened after the change, whatever the workers do.
void PutImagesBetween(const fs::path& folder) {
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.CAS", i);
    WriteFile(folder / name, kSorbek.CleanImage({static_cast<std::uint8_t>(i)}));
  }
}

// The folder of a pattern swapped for a link to another folder after the run listed it: every
// match is still read from the folder that was listed, and reported under its name.
TEST_F(OpeningTest, AFolderSwappedAfterTheListingIsNotFollowed) {
  Put("games/A.CAS", kSorbek.CleanImage({1}));
  PutImagesBetween(Path("games"));
  Put("games/Z.CAS", kSorbek.CleanImage({2}));
  Put("other/A.CAS", kSorbek.CleanImage({3}));
  Put("other/Z.CAS", kSorbek.CleanImage({4}));
  const ProcessResult as_listed = RunProgram(kSorbek.path, {"games/*.CAS"}, dir_.path());
  ASSERT_EQ(as_listed.exit_status, 0);

  const LeaseHolder holder(Path("games/A.CAS"), [&] {
    fs::rename(Path("games"), Path("games.old"));
    fs::create_directory_symlink("other", Path("games"));
  });
  if (!holder.taken()) GTEST_SKIP() << "this file system or user cannot take a lease";
  const ProcessResult swapped = RunProgram(kSorbek.path, {"games/*.CAS"}, dir_.path());
  EXPECT_TRUE(fs::is_symlink(Path("games"))) << "the folder was not swapped";
  EXPECT_EQ(swapped.exit_status, 0);
  EXPECT_TRUE(SameText(swapped.out, as_listed.out));
}

// An image replaced by a FIFO after the run listed it, with a writer waiting to write to the FIFO:
// the run looks at what it opens before it opens it for reading, so the writer goes on waiting,
// and the name gets the open-error line, as a FIFO listed as one does.
TEST_F(OpeningTest, AnImageReplacedByAFifoAfterTheListingIsNotOpened) {
  Put("A.CAS", kSorbek.CleanImage({1}));
  PutImagesBetween(dir_.path());
  ASSERT_EQ(::mkfifo(Path("Z.CAS").c_str(), 0644), 0);
  const ProcessResult as_a_fifo = RunProgram(kSorbek.path, {"*.CAS"}, dir_.path());
  ASSERT_EQ(as_a_fifo.exit_status, 0);
  ASSERT_NE(as_a_fifo.out.find(OpenError("Z.CAS")), std::string::npos);
  fs::remove(Path("Z.CAS"));
  Put("Z.CAS", kSorbek.CleanImage({2}));

  const FifoWriter writer(Path("Z.CAS"));  // once Z.CAS is a FIFO
  const LeaseHolder holder(Path("A.CAS"), [&] {
    fs::remove(Path("Z.CAS"));
    ::mkfifo(Path("Z.CAS").c_str(), 0644);
    WaitUntil([&] { return SleepsInOpen(writer.pid()); });
  });
  if (!holder.taken()) GTEST_SKIP() << "this file system or user cannot take a lease";
  const ProcessResult replaced = RunProgram(kSorbek.path, {"*.CAS"}, dir_.path());
  EXPECT_TRUE(writer.WaitsForAReader()) << "the writer was released";
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_TRUE(SameText(replaced.out, as_a_fifo.out));
}

// Where the system has no /proc to open a file through, the open is checked with fstat after it,
// and the same files are read and refused: a FIFO, a device and a link to either are never
// opened, found by a pattern or named.
TEST_F(OpeningTest, WithoutProcTheSameFilesAreOpened) {
#if TVC_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime reads /proc";
#endif
  Put("GAME.CAS", kSorbek.CleanImage({5}));
  ASSERT_EQ(::mkfifo(Path("PIPE.CAS").c_str(), 0644), 0);
  fs::create_symlink("PIPE.CAS", Path("LINK.CAS"));
  fs::create_symlink("/dev/zero", Path("ZERO.CAS"));
  fs::create_symlink("nowhere", Path("NOWHERE.CAS"));
  fs::create_directory(Path("DIR.CAS"));
  const std::vector<std::string> arguments = {"*.CAS", "LINK.CAS", "ZERO.CAS", "GAME.CAS"};
  const ProcessResult with_proc = RunProgram(kSorbek.path, arguments, dir_.path());
  ASSERT_EQ(with_proc.exit_status, 0);
  std::vector<std::string> without_proc_arguments = {
      "--mount",   "--propagation",
      "private",   "/bin/sh",
      "-c",        "umount -l /proc && exec \"$0\" \"$@\"",
      kSorbek.path};
  without_proc_arguments.insert(without_proc_arguments.end(), arguments.begin(), arguments.end());
  const ProcessResult without_proc =
      RunProgram("/usr/bin/unshare", without_proc_arguments, dir_.path());
  if (without_proc.exit_status != 0 && without_proc.out.empty()) {
    GTEST_SKIP() << "cannot run without /proc here: " << without_proc.err;
  }
  EXPECT_EQ(without_proc.exit_status, 0);
  EXPECT_EQ(without_proc.err, "");
  EXPECT_EQ(without_proc.out, with_proc.out);
}

}  // namespace
}  // namespace tvc::testing
