// The Windows backend's conversions: names into the ANSI code page for the report, with what is
// never shown masked first, report lines into UTF-16 for a console, and what the system's code
// pages make of names. (UTF-16 to and from UTF-8: tests/text/utf16_test.cc.) Code pages are given
// explicitly, so that every case runs whatever code page the system has.
#include "platform/win32_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "text/shown_name.h"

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
      // What is never shown is masked before the system converts it: 1252 would write U+008D as
      // the byte $8D, which a console turns back into U+008D, a cursor movement.
      {"C1 controls in 1252", L"a\u008D\u008Db.cas", 1252, "a??b.cas"},
      {"C1 controls in 1252: OSC", L"o\u009D0;t.cas", 1252, "o?0;t.cas"},
      {"C1 controls in 1250: DCS", L"s\u0090x.cas", 1250, "s?x.cas"},
      {"NEL in 1252, which has a letter at $85", L"nel\u0085x", 1252, "nel?x"},
      {"a control in a double-byte code page", L"\u65E5\u0085\u65E5", 932, "\x93\xFA?\x93\xFA"},
      {"a right-to-left override", L"rlo\u202Esac.exe.cas", 1252, "rlo?sac.exe.cas"},
      {"marks and invisible characters", L"\u200E\u200F\u061C\u200B\u2060\uFEFF.cas", 1250,
       "??????.cas"},
      {"a letter beside them stays", L"\u00E1\u2028\u00E1", 1250, "\xE1?\xE1"},
      // In UTF-8, as on POSIX systems; an unpaired surrogate is no text at all.
      {"UTF-8: controls and marks", L"a\u0085\u202E\u200B\u00E1", CP_UTF8, "a???\xC3\xA1"},
      {"UTF-8: an unpaired low surrogate", std::wstring(L"x\xDC00") + L"y.cas", CP_UTF8, "x?y.cas"},
      {"UTF-8: an unpaired high surrogate before a pair", std::wstring(L"\xD800") + L"\U0001F3AE",
       CP_UTF8, "?\xF0\x9F\x8E\xAE"},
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
      // UTF-8 read by the one decoder: a lone byte, such as one of a signature, is U+FFFD.
      {"T\xE9\xC3\xA1?\r\n", CP_UTF8, L"T\uFFFD\u00E1?\r\n"},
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

// The bytes that Windows maps to C1 controls: 1252 and 1250 each give five unused bytes to them.
// A TTP signature may hold them, and a console would show them as controls.
TEST(Win32TextTest, CodePageBytesThatAreControlsAreMasked) {
  struct Case {
    unsigned code_page;
    std::string masked;  // of the bytes $80 to $FF
  };
  const Case cases[] = {
      {1252, "\x81\x8D\x8F\x90\x9D"},
      {1250, "\x81\x83\x88\x90\x98"},
  };
  for (const Case& c : cases) {
    const NameEncoding encoding = NameEncodingOf(c.code_page);
    std::string masked;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
      if (encoding.IsMaskedByte(static_cast<unsigned char>(byte)))
        masked += static_cast<char>(byte);
    }
    EXPECT_EQ(masked, c.masked) << c.code_page;
    for (unsigned byte = 0; byte < 0x20; ++byte) EXPECT_TRUE(encoding.IsMaskedByte(byte)) << byte;
    EXPECT_TRUE(encoding.IsMaskedByte(0x7F));
  }
  EXPECT_EQ(ShownName("T\x8D\x9D\x90", NameEncodingOf(1252)), "T???");
  EXPECT_EQ(ShownName("T\x8D\x9D\x90", NameEncodingOf(1250)), "T\x8D\x9D?");
  EXPECT_EQ(ShownName("T\x8D\x9D\x90", NameEncodingOf(CP_UTF8)), "T???");
}

// A console in code page 932: a lead byte followed by the '?' of a masked control would take the
// '?' as its second byte, and one '?' would vanish. The lone lead byte is masked too.
TEST(Win32TextTest, ALeadByteAloneIsMaskedSoNoControlVanishes) {
  const std::string shown = ShownName("\x82\r\nX", NameEncodingOf(932));
  EXPECT_EQ(shown, "???X");
  EXPECT_EQ(Utf16FromCodePage(shown, 932), L"???X");
  // A pair stays a pair.
  EXPECT_EQ(ShownName("\x82\xA0X", NameEncodingOf(932)), "\x82\xA0X");
}

}  // namespace
}  // namespace tvc
