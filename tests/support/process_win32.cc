// RunProgram on Windows: CreateProcessW with every parameter quoted for the tools' own splitter,
// standard output and standard error through pipes that two threads drain. Programs, parameters
// and folders are UTF-8 in the tests and UTF-16 to the system, as a user's shell hands them over:
// no character is lost to the ANSI code page on the way.
// Pseudo consoles came with Windows 10 1809, whose headers declare them only on request.
#define NTDDI_VERSION 0x0A000006
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/command_line_quote.h"
#include "support/process.h"
#include "support/wide_text_win32.h"

namespace tvc::testing {

namespace {

// Owns a handle and closes it on every path.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Handle() { Close(); }

  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + " failed, error " +
                           std::to_string(::GetLastError()));
}

SECURITY_ATTRIBUTES Inheritable() {
  return {static_cast<DWORD>(sizeof(SECURITY_ATTRIBUTES)), nullptr, TRUE};
}

// A pipe whose write end the child inherits; the read end stays with the test.
struct Pipe {
  Handle read;
  Handle write;
};

Pipe MakePipe() {
  SECURITY_ATTRIBUTES inherit = Inheritable();
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) Fail("CreatePipe");
  Pipe pipe{Handle(read), Handle(write)};
  if (!::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) Fail("SetHandleInformation");
  return pipe;
}

Handle CreateReportFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = Inheritable();
  Handle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) Fail("CreateFileW");
  return file;
}

// Reads until every writer has closed the pipe.
std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[65536];
  DWORD count = 0;
  while (::ReadFile(pipe, buffer, static_cast<DWORD>(sizeof buffer), &count, nullptr) &&
         count > 0) {
    text.append(buffer, count);
  }
  return text;
}

// The text that a console showed, from the UTF-8 stream of a pseudo console: its control
// sequences (ESC [ ... and a final letter) dropped, and its line ends as CR LF.
std::string ShownText(const std::string& stream) {
  std::string text;
  for (std::size_t at = 0; at < stream.size(); ++at) {
    if (stream[at] == '\x1B' && at + 1 < stream.size() && stream[at + 1] == '[') {
      at += 2;
      while (at < stream.size() && !(stream[at] >= 0x40 && stream[at] <= 0x7E)) ++at;
      continue;
    }
    text += stream[at];
  }
  return text;
}

// Function pointers, since MinGW's import library may predate pseudo consoles.
using CreatePseudoConsoleCall = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using ClosePseudoConsoleCall = void(WINAPI*)(HPCON);

template <typename Call>
Call Kernel32Function(const char* name) {
  const FARPROC function = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
  if (function == nullptr) Fail(name);
  return reinterpret_cast<Call>(reinterpret_cast<void*>(function));
}

// Runs the program in a pseudo console of its own, through the stand-in shell.
ProcessResult RunInConsole(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory) {
  const auto create_console = Kernel32Function<CreatePseudoConsoleCall>("CreatePseudoConsole");
  const auto close_console = Kernel32Function<ClosePseudoConsoleCall>("ClosePseudoConsole");
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) Fail("CreatePipe");
  Handle input_read(read), input_write(write);
  if (!::CreatePipe(&read, &write, nullptr, 0)) Fail("CreatePipe");
  Handle output_read(read), output_write(write);
  HPCON console = nullptr;
  if (FAILED(create_console({200, 50}, input_read.get(), output_write.get(), 0, &console))) {
    Fail("CreatePseudoConsole");
  }

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size) ||
      !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                   sizeof console, nullptr, nullptr)) {
    Fail("UpdateProcThreadAttribute");
  }
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = static_cast<DWORD>(sizeof startup);
  startup.lpAttributeList = list;
  std::wstring command_line =
      WideFromUtf8(QuoteParameter(CONSOLE_SHELL_PATH) + " " + QuoteCommandLine(program, arguments));
  const std::wstring working_directory = directory.wstring();
  PROCESS_INFORMATION child = {};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                        EXTENDED_STARTUPINFO_PRESENT, nullptr, working_directory.c_str(),
                        &startup.StartupInfo, &child)) {
    Fail("CreateProcessW");
  }
  const Handle process(child.hProcess);
  const Handle thread(child.hThread);

  // The console writes as long as it shows something; it ends its stream when it is closed.
  std::string stream;
  std::thread reader([&] { stream = ReadAll(output_read.get()); });
  ::WaitForSingleObject(process.get(), INFINITE);
  close_console(console);
  output_write.Close();
  reader.join();
  ::DeleteProcThreadAttributeList(list);

  ProcessResult result;
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) Fail("GetExitCodeProcess");
  result.exit_status = static_cast<int>(exit_code);
  result.out = ShownText(stream);
  return result;
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory, const RunOptions& options) {
  if (options.stdout_kind == StandardOutput::kConsole)
    return RunInConsole(program, arguments, directory);
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  Handle report_file;
  STARTUPINFOW startup = {};
  startup.cb = static_cast<DWORD>(sizeof startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  // A pipe without a reader and a file-size limit are staged on POSIX systems only.
  if (options.stdout_path) {
    report_file = CreateReportFile(*options.stdout_path);
    startup.hStdOutput = report_file.get();
  } else if (options.stdout_kind == StandardOutput::kClosed) {
    startup.hStdOutput = nullptr;  // the child finds no standard output at all
  } else {
    startup.hStdOutput = out.write.get();
  }
  startup.hStdError = err.write.get();

  // The quotes are ASCII: quoting the UTF-8 text and converting the line is quoting the UTF-16.
  std::string line = QuoteCommandLine(program, arguments);
  if (options.program_unquoted) line.replace(0, QuoteParameter(program).size(), program);
  std::wstring command_line = WideFromUtf8(line);
  const std::wstring working_directory = directory.wstring();
  PROCESS_INFORMATION child = {};
  if (!::CreateProcessW(WideFromUtf8(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        0, nullptr, working_directory.c_str(), &startup, &child)) {
    Fail("CreateProcessW");
  }
  const Handle process(child.hProcess);
  const Handle thread(child.hThread);
  // The child holds its own copies now; the test's must go, or the reads below never end.
  out.write.Close();
  err.write.Close();
  report_file.Close();

  ProcessResult result;
  std::thread error_reader([&] { result.err = ReadAll(err.read.get()); });
  result.out = ReadAll(out.read.get());
  error_reader.join();
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) Fail("GetExitCodeProcess");
  result.exit_status = static_cast<int>(exit_code);
  return result;
}

}  // namespace tvc::testing
