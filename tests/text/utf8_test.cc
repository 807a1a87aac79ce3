// The one decoder: a well-formed sequence is one character, every other byte one too.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tvc {
namespace {

// A character as the tests spell it: a code point, or a lone byte ('~' and its value).
struct Read {
  char32_t code_point;
  bool lone_byte;
  friend bool operator==(const Read&, const Read&) = default;
};

std::vector<Read> ReadAll(const std::string& text, Surrogates surrogates = Surrogates::kRejected) {
  std::vector<Read> characters;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = ReadUtf8Character(text, at, surrogates);
    characters.push_back({character.code_point, character.lone_byte});
    EXPECT_GE(character.length, 1u);
    at += character.length;
  }
  return characters;
}

void PrintTo(const Read& read, std::ostream* out) {
  *out << (read.lone_byte ? "byte " : "U+") << std::hex << static_cast<unsigned>(read.code_point);
}

constexpr Read Byte(unsigned char value) { return {value, true}; }
constexpr Read Code(char32_t code_point) { return {code_point, false}; }

TEST(Utf8Test, ReadsSequencesAndLoneBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Read> characters;
  };
  const Case cases[] = {
      {"nothing", "", {}},
      {"ASCII", "A.c", {Code('A'), Code('.'), Code('c')}},
      {"Hungarian",
       "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91",
       {Code(0xC1), Code('r'), Code('v'), Code(0xED), Code('z'), Code('t'), Code(0x171), Code('r'),
        Code(0x151)}},
      {"every length",
       "\xC3\x81\xE2\x82\xAC\xF0\x9F\x8E\xAE",
       {Code(0xC1), Code(0x20AC), Code(0x1F3AE)}},
      {"the last code point", "\xF4\x8F\xBF\xBF", {Code(0x10FFFF)}},
      {"Latin-1", "J\xC1T", {Code('J'), Byte(0xC1), Code('T')}},
      {"a continuation byte alone", "\x81", {Byte(0x81)}},
      {"C1 as a lone byte and as a sequence", "\x9B\xC2\x9B", {Byte(0x9B), Code(0x9B)}},
      {"cut short at the end", "a\xE2\x82", {Code('a'), Byte(0xE2), Byte(0x82)}},
      {"a lead without its continuation", "\xC3\x41", {Byte(0xC3), Code('A')}},
      {"overlong forms",
       "\xC0\xAF\xE0\x80\xAF",
       {Byte(0xC0), Byte(0xAF), Byte(0xE0), Byte(0x80), Byte(0xAF)}},
      {"an overlong four-byte form",
       "\xF0\x80\x80\xAF",
       {Byte(0xF0), Byte(0x80), Byte(0x80), Byte(0xAF)}},
      {"a surrogate", "\xED\xA0\x80", {Byte(0xED), Byte(0xA0), Byte(0x80)}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {Byte(0xF4), Byte(0x90), Byte(0x80), Byte(0x80)}},
      {"cut short", "\xC3", {Byte(0xC3)}},
      {"five bytes",
       "\xF8\x88\x80\x80\x80",
       {Byte(0xF8), Byte(0x88), Byte(0x80), Byte(0x80), Byte(0x80)}},
      // A lone byte ends where it is; the sequence after it is read whole.
      {"a lone lead before a sequence", "\xC3\xC3\xA1", {Byte(0xC3), Code(0xE1)}},
      {"mixed",
       "\xC5\x91sz\xFF.cas",
       {Code(0x151), Code('s'), Code('z'), Byte(0xFF), Code('.'), Code('c'), Code('a'), Code('s')}},
      {"the bidi override of a mixed name",
       "rlo\xE2\x80\xAE\xFF",
       {Code('r'), Code('l'), Code('o'), Code(0x202E), Byte(0xFF)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.text), c.characters) << c.what;
  }
}

// The UTF-8 that carries a Windows name spells an unpaired surrogate in three bytes.
TEST(Utf8Test, SurrogatesAreSequencesOnlyWhereAccepted) {
  EXPECT_EQ(ReadAll("\xED\xA0\x80\xED\xBF\xBF", Surrogates::kAccepted),
            (std::vector<Read>{Code(0xD800), Code(0xDFFF)}));
  EXPECT_EQ(ReadAll("\xED\x9F\xBF", Surrogates::kRejected), (std::vector<Read>{Code(0xD7FF)}));
  // Overlong forms stay lone bytes either way.
  EXPECT_EQ(ReadAll("\xE0\x80\x80", Surrogates::kAccepted),
            (std::vector<Read>{Byte(0xE0), Byte(0x80), Byte(0x80)}));
}

TEST(Utf8Test, EncodeAndReadAgree) {
  for (const char32_t code_point : {U'A', U'\u00C1', U'\u0151', U'\u20AC', U'\U0001F3AE',
                                    U'\U0010FFFF', U'\u007F', U'\u0080', U'\u07FF', U'\u0800'}) {
    char bytes[4];
    const std::size_t length = EncodeUtf8(code_point, bytes);
    const std::string text(bytes, length);
    const Utf8Character character = ReadUtf8Character(text, 0);
    EXPECT_FALSE(character.lone_byte);
    EXPECT_EQ(character.code_point, code_point);
    EXPECT_EQ(character.length, length);
  }
}

// A name that an archive says is UTF-8 is taken as such only when it is.
TEST(Utf8Test, ValidOnlyWithoutLoneBytes) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("GAME.CAS"));
  EXPECT_TRUE(IsValidUtf8("\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91.cas"));
  EXPECT_FALSE(IsValidUtf8("\xC3\x81\xFF.cas"));  // a stray byte
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\x80"));      // an overlong form
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xC3"));              // cut short
}

}  // namespace
}  // namespace tvc
