// The characters of a name, its width and its cuts, in UTF-8 and in the code pages.
#include "text/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace tvc {
namespace {

std::string Repeated(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The lead bytes of Windows's Japanese code page 932.
NameEncoding ShiftJis() {
  NameEncoding::Bytes lead_bytes;
  for (unsigned byte = 0x81; byte <= 0x9F; ++byte) lead_bytes.set(byte);
  for (unsigned byte = 0xE0; byte <= 0xFC; ++byte) lead_bytes.set(byte);
  return NameEncoding::DoubleByte(lead_bytes);
}

// Widths and cuts count characters in UTF-8, a lone byte one of them, and bytes in a code page;
// a cut never splits a character.
TEST(CharactersTest, CountedAndCut) {
  const std::string o = "\xC5\x91";  // ő
  const std::string hundred_and_twenty = Repeated(o, 120);
  struct Case {
    const char* what;
    std::string text;
    NameEncoding encoding;
    std::size_t count;
    std::size_t cut_at;  // the cut to this width
    std::string first;   // what the cut keeps
  };
  const Case cases[] = {
      {"ASCII", "GAME.CAS", NameEncoding::kUtf8, 8, 4, "GAME"},
      {"120 two-byte letters", hundred_and_twenty, NameEncoding::kUtf8, 120, 100, Repeated(o, 100)},
      {"fewer characters than the cut, more bytes", Repeated(o, 60), NameEncoding::kUtf8, 60, 100,
       Repeated(o, 60)},
      {"mixed widths",
       "a\xC3\x81\xE2\x82\xAC\xF0\x9F\x8E\xAE"
       "b",
       NameEncoding::kUtf8, 5, 4, "a\xC3\x81\xE2\x82\xAC\xF0\x9F\x8E\xAE"},
      {"not UTF-8 at all: bytes", "J\xC1T\xC9K.CAS", NameEncoding::kUtf8, 9, 2, "J\xC1"},
      // One byte that is no UTF-8 leaves the sequences of the name one character each.
      {"mixed: sequences and a lone byte", Repeated(o, 40) + "\xFF.cas", NameEncoding::kUtf8, 45,
       32, Repeated(o, 32)},
      {"mixed: a lone byte at the cut", "\xC3\xA1\xFF\xC3\xA1", NameEncoding::kUtf8, 3, 2,
       "\xC3\xA1\xFF"},
      // Counted in bytes, the cut of a mixed name would fall inside the sequence of 'é' or of the
      // four-byte character; counted in characters it keeps them whole.
      {"a mixed name cut at a sequence", std::string(31, 'x') + "\xC3\xA9\xFF.cas",
       NameEncoding::kUtf8, 37, 32, std::string(31, 'x') + "\xC3\xA9"},
      {"a mixed name cut at a sequence of four", std::string(30, 'x') + "\xF0\x9F\x8E\xAE\xFF",
       NameEncoding::kUtf8, 32, 31, std::string(30, 'x') + "\xF0\x9F\x8E\xAE"},
      {"a C1 control before the cut of a mixed name",
       "\xC2\x85" + std::string(40, 'L') + "\xFF.cas", NameEncoding::kUtf8, 46, 32,
       "\xC2\x85" + std::string(31, 'L')},
      {"a sequence cut short is bytes", std::string(31, 'x') + "\xF0\x9F\x8E", NameEncoding::kUtf8,
       34, 32, std::string(31, 'x') + "\xF0"},
      {"a code page: bytes", hundred_and_twenty, NameEncoding::kSingleByte, 240, 100,
       Repeated(o, 50)},
      // Code page 932: 日 is 93 FA, and a lead byte may stand where a second byte does.
      {"a double-byte code page: bytes", Repeated("\x93\xFA", 60), ShiftJis(), 120, 99,
       Repeated("\x93\xFA", 49)},
      {"a double-byte code page: a cut between two characters", "\x81\x81\x81\x81x", ShiftJis(), 5,
       2, "\x81\x81"},
      {"a double-byte code page: not inside one", "\x81\x81\x81\x81x", ShiftJis(), 5, 3,
       "\x81\x81"},
      {"a double-byte code page: single bytes", "ab\x93\xFA\xB1", ShiftJis(), 5, 2, "ab"},
      {"a double-byte code page: a pair at the cut",
       "a\x93\xFA"
       "b",
       ShiftJis(), 4, 3, "a\x93\xFA"},
      // A lead byte before a byte that no pair ends in is a character alone.
      {"a double-byte code page: a lead byte alone", "\x82?X", ShiftJis(), 3, 1, "\x82"},
      {"a double-byte code page: a lead byte at the end", "ab\x82", ShiftJis(), 3, 3, "ab\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CharacterCount(c.text, c.encoding), c.count);
    EXPECT_EQ(FirstCharacters(c.text, c.cut_at, c.encoding), c.first);
  }
}

// What each character is, in each kind of encoding.
TEST(CharactersTest, KindsOfCharacters) {
  using Kind = NameCharacter::Kind;
  struct Case {
    const char* what;
    std::string text;
    NameEncoding encoding;
    Kind kind;
    char32_t value;
    std::size_t length;
    std::size_t width;
  };
  const Case cases[] = {
      {"UTF-8: ASCII", "a", NameEncoding::kUtf8, Kind::kSequence, 'a', 1, 1},
      {"UTF-8: a sequence", "\xE2\x80\xAE", NameEncoding::kUtf8, Kind::kSequence, 0x202E, 3, 1},
      {"UTF-8: a lone byte", "\x9B[", NameEncoding::kUtf8, Kind::kLoneByte, 0x9B, 1, 1},
      {"a code page: a byte", "\x9B", NameEncoding::kSingleByte, Kind::kCodePageByte, 0x9B, 1, 1},
      {"a double-byte code page: a pair", "\x93\xFA", ShiftJis(), Kind::kPair, 0, 2, 2},
      {"a double-byte code page: a lead byte before a control", "\x82\r", ShiftJis(),
       Kind::kLoneLeadByte, 0x82, 1, 1},
      {"a double-byte code page: a lead byte before '?'", "\x82?", ShiftJis(), Kind::kLoneLeadByte,
       0x82, 1, 1},
      {"a double-byte code page: a lead byte before $FF", "\x82\xFF", ShiftJis(),
       Kind::kLoneLeadByte, 0x82, 1, 1},
      {"a double-byte code page: a single byte", "\xB1", ShiftJis(), Kind::kCodePageByte, 0xB1, 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NameCharacter character = ReadNameCharacter(c.text, 0, c.encoding);
    EXPECT_EQ(character.kind, c.kind);
    EXPECT_EQ(character.value, c.value);
    EXPECT_EQ(character.length, c.length);
    EXPECT_EQ(character.width, c.width);
  }
}

}  // namespace
}  // namespace tvc
