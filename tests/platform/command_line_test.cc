#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/command_line_quote.h"

namespace tvc {
namespace {

// The same text in wide characters, each byte the code point of the same value (Latin-1), so that
// the wide splitter must give what the narrow one gives.
std::wstring Widened(std::string_view text) {
  std::wstring wide;
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::vector<std::wstring> Widened(const std::vector<std::string>& texts) {
  std::vector<std::wstring> wide;
  for (const std::string& text : texts) wide.push_back(Widened(text));
  return wide;
}

// Every case holds for a narrow command line and for the same line in wide characters.
TEST(SplitCommandLineTest, Cases) {
  using Parameters = std::vector<std::string>;
  struct Case {
    std::string line;
    Parameters expected;
  };
  const Case cases[] = {
      {R"(sorbek a.cas "my file.cas")", {"a.cas", "my file.cas"}},
      {"sorbek it's a.cas", {"its a.cas"}},
      {R"(sorbek a""b)", {"ab"}},
      {R"(sorbek "say ""hi""")", {"say hi"}},
      {R"(sorbek '"q"')", {R"("q")"}},
      {R"(sorbek "")", {""}},
      {"sorbek", {}},
      {"", {}},
      {"   ", {}},
      // Tabs and every other control character separate; runs of them count once.
      {"sorbek\t-l \x01\x1F a.cas\r\n", {"-l", "a.cas"}},
      // Bytes above 127 are ordinary characters.
      {"sorbek caf\xE9.cas", {"caf\xE9.cas"}},
      // The program's name ends at the first space or tab outside double quotes, as Windows
      // reads it, and is dropped: an apostrophe in it is a letter, not a quote.
      {R"("C:\Program Files\sorbek.exe" *.cas)", {"*.cas"}},
      {R"(Z:\tmp\O'Brien\sorbek.exe a.cas)", {"a.cas"}},
      {R"(C:\Rock'n'Roll\sorbek.exe 'it''s' "x y")", {"its", "x y"}},
      {R"("C:\O'Brien\sorbek.exe" it's a.cas)", {"its a.cas"}},
      {R"(C:\"my tools"\sorbek.exe a)", {"a"}},
      {"C:\\tools\\sorbek.exe\tb", {"b"}},
      {"sorbek\x01x.cas b", {"b"}},  // only a space or a tab ends it
      {" a.cas", {"a.cas"}},         // the name is empty

      // A quote left open runs to the end of the line.
      {R"(sorbek "a b   )", {"a b   "}},
      // Quotes inside a parameter join its pieces.
      {R"(sorbek dir\"my games"\*.cas x)", {R"(dir\my games\*.cas)", "x"}},
      // Never cut at 255 characters.
      {"sorbek " + std::string(300, 'x'), {std::string(300, 'x')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
    EXPECT_EQ(SplitCommandLine(Widened(c.line)), Widened(c.expected)) << c.line;
  }
}

// Only the characters 1 to 32 separate and only the two ASCII quotes quote: a wide character is
// never taken for one by a part of its code, nor by its look.
TEST(SplitCommandLineTest, WideCharactersBeyondLatin1AreOrdinary) {
  struct Case {
    std::wstring line;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {L"sorbek \u0422\u0435\u0441\u0442.cas \"\u65E5\u672C x.cas\"",
       {L"\u0422\u0435\u0441\u0442.cas", L"\u65E5\u672C x.cas"}},
      // U+0120 and U+0122 end in the bytes of a space and a double quote.
      {L"sorbek \u0122a\u0120b\u0127 c", {L"\u0122a\u0120b\u0127", L"c"}},
      // The ideographic space, the fullwidth quotes and the fullwidth backslash.
      {L"sorbek a\u3000b \uFF02c d\uFF02 \uFF07e\uFF3Cf",
       {L"a\u3000b", L"\uFF02c", L"d\uFF02", L"\uFF07e\uFF3Cf"}},
      // A character beyond the Basic Multilingual Plane, which UTF-16 holds in two code units.
      {L"sorbek '\U0001F3AE x.cas'", {L"\U0001F3AE x.cas"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected);
}

// The test runner on Windows hands the tools their parameters through one command line; every
// parameter must come back as it was, whatever quotes and separators it holds.
TEST(SplitCommandLineTest, ReadsBackQuotedParameters) {
  const std::vector<std::string> parameters = {
      "",          "\"",          "'",
      "a.cas",     "my file.cas", "it's",
      R"("q")",    R"("")",       "''",
      R"("'"')",   R"(a""b)",     "'a'' b'",
      "tab\there", "\x01\x1F",    R"(dir\*.cas)",
      "-l",        "caf\xE9",     std::string(300, 'x'),
  };
  for (const std::string& parameter : parameters) {
    EXPECT_EQ(SplitCommandLine(testing::QuoteCommandLine("sorbek", {parameter})),
              std::vector<std::string>{parameter})
        << parameter;
  }
  EXPECT_EQ(SplitCommandLine(testing::QuoteCommandLine(R"(C:\my tools\sorbek.exe)", parameters)),
            parameters);
}

}  // namespace
}  // namespace tvc
