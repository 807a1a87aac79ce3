// Other programs that hold a file while a test runs, as a POSIX test stages them: a writer waiting
// on a FIFO for a reader, and the holder of a lease, who is told when a reader wants the file.
// Each is a child process; every wait has a deadline.
#ifndef TVC_TESTS_SUPPORT_FILE_HOLDERS_POSIX_H_
#define TVC_TESTS_SUPPORT_FILE_HOLDERS_POSIX_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace tvc::testing {

// Asks `done` until it says yes or `deadline` has passed; returns its last answer.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether the process `pid` sleeps in a call to open a file.
inline bool SleepsInOpen(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == SYS_openat;
}

// A program that opens `fifo` for writing as soon as it is a FIFO, and so waits until a reader
// opens it; it ends once one has.
class FifoWriter {
 public:
  explicit FifoWriter(const std::filesystem::path& fifo) : pid_(::fork()) {
    if (pid_ != 0) return;
    struct stat info;
    for (int i = 0; i < 60000 && !(::stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
         ++i) {
      ::usleep(1000);
    }
    ::_exit(::open(fifo.c_str(), O_WRONLY) >= 0 ? 0 : 1);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  pid_t pid() const { return pid_; }
  // Until a reader's open releases it.
  bool WaitsForAReader() const {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0 && SleepsInOpen(pid_);
  }

 private:
  pid_t pid_;
};

// Holds a write lease on `file`, as a file server holds one for its client: the first reader's
// open makes the system tell the holder, who then runs `when_told` and lets go. A reader that must
// not wait is refused meanwhile; one that may wait waits.
class LeaseHolder {
 public:
  LeaseHolder(const std::filesystem::path& file, const std::function<void()>& when_told) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      // The system's word comes as SIGIO, kept pending until it is waited for.
      sigset_t told;
      ::sigemptyset(&told);
      ::sigaddset(&told, SIGIO);
      ::sigprocmask(SIG_BLOCK, &told, nullptr);
      const int leased = ::open(file.c_str(), O_RDONLY);
      const char taken = ::fcntl(leased, F_SETLEASE, F_WRLCK) == 0 ? '1' : '0';
      [[maybe_unused]] const ssize_t written = ::write(ready[1], &taken, 1);
      if (taken != '1') ::_exit(0);
      const timespec deadline = {60, 0};
      if (::sigtimedwait(&told, nullptr, &deadline) == SIGIO) when_told();
      ::fcntl(leased, F_SETLEASE, F_UNLCK);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = '0';
    taken_ = pid_ > 0 && ::read(ready[0], &taken, 1) == 1 && taken == '1';
    ::close(ready[0]);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  ~LeaseHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // False where the file system or the user cannot take a lease.
  bool taken() const { return taken_; }

 private:
  pid_t pid_ = -1;
  bool taken_ = false;
};

// Whether a reader waits for the lease on `file` to be let go: /proc/locks lists it after the
// lease, as a breaker.
inline bool AReaderWaitsForTheLease(const std::filesystem::path& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return false;
  std::string inode = std::to_string(info.st_ino);
  inode.insert(inode.begin(), ':');
  inode.push_back(' ');
  std::ifstream locks("/proc/locks");
  std::string lease_number;  // "2:" of the line "2: LEASE ... fe:00:<inode> ..."
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number;
    fields >> number;
    if (line.find(" LEASE ") != std::string::npos && line.find(inode) != std::string::npos &&
        line.find("->") == std::string::npos) {
      lease_number = number;
    } else if (!lease_number.empty() && number == lease_number &&
               line.find("->") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace tvc::testing

#endif  // TVC_TESTS_SUPPORT_FILE_HOLDERS_POSIX_H_
