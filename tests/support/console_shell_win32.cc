// Plays a shell in a console window, for tests of what the tools write to a console: started
// inside a console, it runs the command line that follows its own name with the console as
// standard input, output and error, as cmd.exe does, waits for it and ends with its exit status.
//   console_shell.exe PROGRAM [PARAMETER...]
// The command line after its own name is handed over as it is, so that the program splits it.
#include <windows.h>

#include <string>

#include "support/process.h"

namespace {

// The command line without the shell's own name, which the test runner writes in double quotes.
std::wstring CommandAfterOwnName(const wchar_t* line) {
  std::wstring rest(line);
  std::size_t at = 0;
  if (!rest.empty() && rest[0] == L'"') {
    at = rest.find(L'"', 1);
    at = at == std::wstring::npos ? rest.size() : at + 1;
  } else {
    at = rest.find(L' ');
    if (at == std::wstring::npos) at = rest.size();
  }
  while (at < rest.size() && rest[at] == L' ') ++at;
  return rest.substr(at);
}

HANDLE OpenConsole(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit = {static_cast<DWORD>(sizeof(SECURITY_ATTRIBUTES)), nullptr, TRUE};
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int main() {
  const HANDLE input = OpenConsole(L"CONIN$");
  const HANDLE output = OpenConsole(L"CONOUT$");
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    return tvc::testing::kCouldNotStart;
  }
  STARTUPINFOW startup = {};
  startup.cb = static_cast<DWORD>(sizeof startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring command = CommandAfterOwnName(::GetCommandLineW());
  PROCESS_INFORMATION child = {};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child)) {
    return tvc::testing::kCouldNotStart;
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  ::GetExitCodeProcess(child.hProcess, &exit_code);
  return static_cast<int>(exit_code);
}
