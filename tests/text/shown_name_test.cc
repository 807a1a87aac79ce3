// How a name is shown: each character that a reader does not see but a terminal or a viewer
// obeys is one '?', in UTF-8 names, mixed names and the code pages.
#include "text/shown_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace tvc {
namespace {

std::string Utf8(char32_t code_point) {
  char bytes[4];
  return std::string(bytes, EncodeUtf8(code_point, bytes));
}

// Every range of the list, at its edges, and the characters beside them, which are shown.
TEST(ShownNameTest, MaskedCodePoints) {
  struct Case {
    char32_t first;
    char32_t last;
    bool masked;
  };
  const Case cases[] = {
      {0x00, 0x1F, true},                                // the ASCII controls
      {0x20, 0x7E, false},                               // ASCII
      {0x7F, 0x9F, true},                                // DEL and the C1 controls
      {0xA0, 0xA0, false},                               // the no-break space
      {0x061B, 0x061B, false},                           // the Arabic semicolon
      {0x061C, 0x061C, true},                            // the Arabic letter mark
      {0x061D, 0x061D, false}, {0x200A, 0x200A, false},  // the hair space
      {0x200B, 0x200D, true},                            // zero-width space, non-joiner, joiner
      {0x200E, 0x200F, true},                            // LRM, RLM
      {0x2010, 0x2027, false},                           // dashes, quotes, the ellipsis
      {0x2028, 0x2029, true},                            // the line and paragraph separators
      {0x202A, 0x202E, true},                            // embeddings and overrides
      {0x202F, 0x205F, false},  // the narrow no-break space ... the medium mathematical space
      {0x2060, 0x2064, true},   // the word joiner and the invisible operators
      {0x2065, 0x2065, false}, {0x2066, 0x2069, true},  // the isolates
      {0x206A, 0x206A, false}, {0xFEFE, 0xFEFE, false},
      {0xFEFF, 0xFEFF, true},  // the zero-width no-break space, a byte-order mark
      {0xFF00, 0xFFFD, false}, {0x10000, 0x10FFFF, false},
  };
  for (const Case& c : cases) {
    for (const char32_t code_point : {c.first, c.last}) {
      EXPECT_EQ(IsMaskedCodePoint(code_point), c.masked)
          << std::hex << static_cast<unsigned>(code_point);
      const std::string name = std::string("a").append(Utf8(code_point)).append("b");
      EXPECT_EQ(ShownName(name, NameEncoding::kUtf8), c.masked ? std::string("a?b") : name)
          << std::hex << static_cast<unsigned>(code_point);
    }
  }
}

// The code page 1252 as Windows has it: its five unused bytes are C1 controls.
NameEncoding Western() {
  NameEncoding::Bytes masked;
  for (const unsigned byte : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) masked.set(byte);
  return NameEncoding::SingleByte(masked);
}

// The lead bytes of Windows's Japanese code page 932.
NameEncoding ShiftJis() {
  NameEncoding::Bytes lead_bytes;
  for (unsigned byte = 0x81; byte <= 0x9F; ++byte) lead_bytes.set(byte);
  for (unsigned byte = 0xE0; byte <= 0xFC; ++byte) lead_bytes.set(byte);
  return NameEncoding::DoubleByte(lead_bytes);
}

// Names made to mislead a reader of the report. A mixed name is read as every other name is: one
// byte that is no UTF-8 does not let the rest of it through.
TEST(ShownNameTest, HostileNames) {
  struct Case {
    const char* what;
    std::string name;
    NameEncoding encoding;
    std::string shown;
  };
  const Case cases[] = {
      {"a forged line", "X.CAS\r\nFile:     EVIL.CAS", NameEncoding::kUtf8,
       "X.CAS??File:     EVIL.CAS"},
      {"tab, escape, delete and zero", std::string("\t\x1B[2J\x7F\0A", 8), NameEncoding::kUtf8,
       "??[2J??A"},
      {"C1 controls, not the no-break space",
       "a\xC2\x80"
       "b\xC2\x85"
       "c\xC2\x9B"
       "d\xC2\x9F"
       "e\xC2\xA0",
       NameEncoding::kUtf8, "a?b?c?d?e\xC2\xA0"},
      {"a right-to-left override in a mixed name",
       "rlo\xE2\x80\xAE"
       "sac.exe\xFF.cas",
       NameEncoding::kUtf8, "rlo?sac.exe\xFF.cas"},
      {"NEL, a line break to some viewers, in a mixed name",
       "nel\xC2\x85"
       "File:  EVIL.CAS\xFF.cas",
       NameEncoding::kUtf8, "nel?File:  EVIL.CAS\xFF.cas"},
      {"CSI as a lone byte, which clears an 8-bit terminal",
       "\x9B"
       "2J\x9B"
       "1;1H.cas",
       NameEncoding::kUtf8, "?2J?1;1H.cas"},
      {"every lone byte $80 to $9F, none above", "\x80\x8D\x9F\xA0\xE9\xFF", NameEncoding::kUtf8,
       "???\xA0\xE9\xFF"},
      {"a C1 control before 40 letters and a lone byte",
       "\xC2\x85" + std::string(40, 'L') + "\xFF.cas", NameEncoding::kUtf8,
       "?" + std::string(40, 'L') + "\xFF.cas"},
      {"a zero-width space", "zw\xE2\x80\x8Bsp.cas", NameEncoding::kUtf8, "zw?sp.cas"},
      {"a left-to-right mark", "lrm\xE2\x80\x8Eok.cas", NameEncoding::kUtf8, "lrm?ok.cas"},
      {"a byte-order mark", "bom\xEF\xBB\xBF.cas", NameEncoding::kUtf8, "bom?.cas"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c.cas",
       NameEncoding::kUtf8, "a?b?c.cas"},
      {"embeddings, overrides and isolates among their neighbours",
       "\xE2\x80\xA9\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2"
       "\x81\xAA",
       NameEncoding::kUtf8, "???\xE2\x80\xAF\xE2\x81\xA5??\xE2\x81\xAA"},
      {"a surrogate's bytes are lone bytes, shown", "\xED\xA0\x80", NameEncoding::kUtf8,
       "\xED\xA0?"},
      // A code page: the bytes are its letters, but for those that the code page maps to
      // controls.
      {"a code page keeps bytes above 127", "\xC2\x9B\xE2\x80\xAE.cas", NameEncoding::kSingleByte,
       "\xC2\x9B\xE2\x80\xAE.cas"},
      {"1252: a TTP signature of C1 controls", "T\x8D\x9D\x90", Western(), "T???"},
      {"1252: letters above 127", "\x80\x8A\x9F\xE9", Western(), "\x80\x8A\x9F\xE9"},
      {"1252: the ASCII controls", "\r\n\x7F", Western(), "???"},
      // A double-byte code page: a lead byte alone would take the '?' of a masked control.
      {"932: a lead byte before controls", "\x82\r\nX", ShiftJis(), "???X"},
      {"932: a lead byte at the end", "X\x82", ShiftJis(), "X?"},
      {"932: pairs stay, their second byte below 128 too", "\x93\xFA\x82\x40.cas", ShiftJis(),
       "\x93\xFA\x82\x40.cas"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownName(c.name, c.encoding), c.shown) << c.what;
}

// ShowName hands over runs, not bytes one at a time: a name without anything to mask is one piece.
TEST(ShownNameTest, RunsAreHandedOverWhole) {
  std::vector<std::string> pieces;
  const auto append = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
  ShowName(
      "\xC3\x81"
      "d\xC3\xA1m.cas",
      NameEncoding::kUtf8, append);
  EXPECT_EQ(pieces, (std::vector<std::string>{"\xC3\x81"
                                              "d\xC3\xA1m.cas"}));
  pieces.clear();
  ShowName("\x1B[a\xE2\x80\x8E\xE2\x80\x8E", NameEncoding::kUtf8, append);
  EXPECT_EQ(pieces, (std::vector<std::string>{"?", "[a", "?", "?"}));
}

}  // namespace
}  // namespace tvc
