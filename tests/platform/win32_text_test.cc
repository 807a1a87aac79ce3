// The Windows backend's conversions: names between UTF-16 and the UTF-8 that carries them to the
// open, names into the ANSI code page for the report, and report lines into UTF-16 for a console.
// Code pages are given explicitly, so that every case runs whatever code page the system has.
#include "platform/win32_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace tvc {
namespace {

// The report shows names in the ANSI code page: a character that the code page lacks is one '?',
// never a look-alike that may be another file's name.
TEST(Win32TextTest, NamesInACodePage) {
  struct Case {
    const char* what;
    std::wstring wide;
    unsigned code_page;
    std::string shown;
  };
  const Case cases[] = {
      {"Hungarian in 1250", L"\u0151sz.cas", 1250, "\xF5sz.cas"},
      {"Hungarian in 1252, not 'osz.cas'", L"\u0151sz.cas", 1252, "?sz.cas"},
      {"Spanish in 1252", L"Se\u00F1or.cas", 1252, "Se\xF1or.cas"},
      {"Spanish in 1250, not 'Senor.cas'", L"Se\u00F1or.cas", 1250, "Se?or.cas"},
      {"Cyrillic, one '?' a letter", L"\u0422\u0435\u0441\u0442.cas", 1252, "????.cas"},
      {"a fullwidth backslash, not '\\'", L"x\uFF3Cy.cas", 1252, "x?y.cas"},
      {"beyond U+FFFF, one '?'", L"j\u00E1t\u00E9k\U0001F3AE.cas", 1250, "j\xE1t\xE9k?.cas"},
      {"an unpaired surrogate", std::wstring(L"a\xDC00") + L"b", 1252, "a?b"},
      {"a double-byte code page", L"\u65E5\u672C.cas", 932, "\x93\xFA\x96\x7B.cas"},
      {"what a double-byte code page lacks", L"\u0151\u65E5", 932, "?\x93\xFA"},
      {"UTF-8 as the code page", std::wstring(L"\u0151\U0001F3AE\xD800"), CP_UTF8,
       "\xC5\x91\xF0\x9F\x8E\xAE?"},
      {"nothing", L"", 1252, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageFromUtf16(c.wide, c.code_page), c.shown) << c.what;
}

// A console shows bytes in its own OEM code page ('á' of 1250 as 'ß' of 852): each line of the
// report goes to it in UTF-16, its line end included.
TEST(Win32TextTest, ConsoleLinesInUtf16) {
  struct Case {
    std::string line;
    unsigned code_page;
    std::wstring wide;
  };
  const Case cases[] = {
      {"Valid CAS file found: \xE1"
       "d\xE1m.cas\r\n",
       1250, L"Valid CAS file found: \u00E1d\u00E1m.cas\r\n"},
      {"\xF5sz.cas\r\n", 1250, L"\u0151sz.cas\r\n"},
      {"\xF5sz.cas\r\n", 1252, L"\u00F5sz.cas\r\n"},
      {"?sz.cas\r\n", 1252, L"?sz.cas\r\n"},
      {"\x93\xFA\x96\x7B.cas\r\n", 932, L"\u65E5\u672C.cas\r\n"},
      {"\r\n", 1252, L"\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16FromCodePage(c.line, c.code_page), c.wide) << c.line;
}

// Widths count bytes in every code page, but a cut never splits a character of two bytes.
TEST(Win32TextTest, NameEncodingOfACodePage) {
  EXPECT_TRUE(NameEncodingOf(CP_UTF8).is_utf8());
  const NameEncoding western = NameEncodingOf(1252);
  EXPECT_FALSE(western.is_utf8());
  for (unsigned byte = 0; byte < 256; ++byte) EXPECT_FALSE(western.IsLeadByte(byte)) << byte;

  const NameEncoding japanese = NameEncodingOf(932);
  EXPECT_FALSE(japanese.is_utf8());
  for (const unsigned lead : {0x81u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(japanese.IsLeadByte(lead));
  for (const unsigned other : {0x41u, 0x80u, 0xA0u, 0xDFu, 0xFDu}) {
    EXPECT_FALSE(japanese.IsLeadByte(other)) << other;
  }
  const std::string name = CodePageFromUtf16(L"\u65E5\u672C", 932);
  EXPECT_EQ(CharacterCount(name, japanese), 4u);
  EXPECT_EQ(FirstCharacters(name, 3, japanese), "\x93\xFA");
}

}  // namespace
}  // namespace tvc
