#include "platform/command_line.h"

#include <cstddef>
#include <type_traits>

namespace tvc {

namespace {

// The rules count characters, whatever their width: a wide command line (Windows's UTF-16) is
// split as the narrow one is.
template <typename Char>
bool IsSeparator(Char c) {
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code >= 1 && code <= 32;
}

template <typename Char>
bool IsQuote(Char c) {
  return c == Char('"') || c == Char('\'');
}

// Reads one parameter that starts at line[*at] and leaves *at on the separator or end after it.
template <typename Char>
std::basic_string<Char> ReadParameter(std::basic_string_view<Char> line, std::size_t* at) {
  std::basic_string<Char> parameter;
  Char open_quote = 0;
  std::size_t i = *at;
  while (i < line.size() && (open_quote != 0 || !IsSeparator(line[i]))) {
    const Char c = line[i];
    if (IsQuote(c) && (open_quote == 0 || open_quote == c)) {
      if (i + 1 < line.size() && line[i + 1] == c) {
        i += 2;  // a doubled quote vanishes and leaves the quoting as it was
        continue;
      }
      open_quote = open_quote == 0 ? c : 0;
    } else {
      parameter.push_back(c);
    }
    ++i;
  }
  *at = i;
  return parameter;
}

// Where the program's own name ends, by Windows's rule rather than the one for parameters: at the
// first space or tab outside double quotes. An apostrophe is a letter there, as in a folder named
// O'Brien or Rock'n'Roll, which a .bat's %~dp0 or a typed path hands over unquoted; read by the
// rule for parameters, it would open quotes that take in the whole rest of the line.
template <typename Char>
std::size_t EndOfProgramName(std::basic_string_view<Char> line) {
  bool quoted = false;
  std::size_t at = 0;
  for (; at < line.size(); ++at) {
    if (line[at] == Char('"')) {
      quoted = !quoted;
    } else if (!quoted && (line[at] == Char(' ') || line[at] == Char('\t'))) {
      break;
    }
  }
  return at;
}

template <typename Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> command_line) {
  std::vector<std::basic_string<Char>> parameters;
  std::size_t at = EndOfProgramName(command_line);
  for (;;) {
    while (at < command_line.size() && IsSeparator(command_line[at])) ++at;
    if (at == command_line.size()) break;
    parameters.push_back(ReadParameter(command_line, &at));
  }
  return parameters;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  return Split(command_line);
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view command_line) {
  return Split(command_line);
}

}  // namespace tvc
