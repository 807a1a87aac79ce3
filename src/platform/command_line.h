// Splitting one command line into parameters, for platforms that hand a program its command line
// as a single text (Windows).
#ifndef TVC_PLATFORM_COMMAND_LINE_H_
#define TVC_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tvc {

// Splits `command_line` into parameters after the program's own name, which is dropped. The
// name is taken as Windows takes it: up to the first space or tab outside double quotes, with an
// apostrophe an ordinary character, so that a program in a folder named O'Brien, started by an
// unquoted path, still gets its parameters. The parameters after it:
// - separators are the characters 1 to 32 (space, tab and every other control character);
// - double quotes and single quotes group characters, separators included; inside quotes of one
//   kind the other kind is an ordinary character;
// - a doubled quote character (outside quotes of the other kind) is dropped as a pair and
//   changes nothing else; a single one is dropped and opens or closes quotes of its kind;
// - quotes left open run to the end of the line; parameters are never cut.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The same for a command line of wide characters (on Windows UTF-16 code units), by the same rules:
// only the characters 1 to 32 separate, and only the two ASCII quote characters quote.
std::vector<std::wstring> SplitCommandLine(std::wstring_view command_line);

}  // namespace tvc

#endif  // TVC_PLATFORM_COMMAND_LINE_H_
