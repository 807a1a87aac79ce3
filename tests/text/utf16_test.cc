// UTF-16 as Windows keeps names, and the UTF-8 that carries them through the tools.
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace tvc {
namespace {

// Every name, an unpaired surrogate included, comes back from UTF-8 as it went in.
TEST(Utf16Test, MakesTheRoundTripThroughUtf8) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"game.cas", "game.cas"},
      {u"\u0151sz.cas", "\xC5\x91sz.cas"},
      {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b",
       "a\xED\xA0\x80"
       "b"},  // a high surrogate alone
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       "\xED\xB0\x80\xED\xA0\x80"},                                // a pair the wrong way round
      {std::u16string(u"x") + char16_t(0xDC00), "x\xED\xB0\x80"},  // a low surrogate at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromUtf16<char16_t>(c.units), c.utf8) << c.utf8;
    EXPECT_EQ(Utf16FromUtf8<char16_t>(c.utf8), c.units) << c.utf8;
  }
}

// Bytes that are no UTF-8 name no file: each lone byte stands for U+FFFD, and nothing after it is
// lost.
TEST(Utf16Test, LoneBytesStandForTheReplacementCharacter) {
  struct Case {
    std::string text;
    std::u16string units;
  };
  const Case cases[] = {
      {"caf\xE9.cas", u"caf\uFFFD.cas"},                  // code page 1252, not UTF-8
      {"\xC5", u"\uFFFD"},                                // cut short
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\x80x", u"\uFFFD\uFFFD\uFFFDx"},          // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xC3\xC3\xA1", u"\uFFFD\u00E1"},                  // a lone lead, then a sequence
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8<char16_t>(c.text), c.units);
}

TEST(Utf16Test, CharactersAndUnpairedSurrogates) {
  const std::u16string units =
      std::u16string(u"a\U0001F3AE") + char16_t(0xDBFF) + u"b" + char16_t(0xDC00);
  struct Expected {
    char32_t code_point;
    std::size_t units;
    bool unpaired;
  };
  const Expected expected[] = {
      {'a', 1, false}, {0x1F3AE, 2, false}, {0xDBFF, 1, true}, {'b', 1, false}, {0xDC00, 1, true}};
  std::size_t at = 0;
  for (const Expected& e : expected) {
    ASSERT_LT(at, units.size());
    const Utf16Character character = ReadUtf16Character<char16_t>(units, at);
    EXPECT_EQ(character.code_point, e.code_point);
    EXPECT_EQ(character.units, e.units);
    EXPECT_EQ(character.unpaired_surrogate, e.unpaired);
    at += character.units;
  }
  EXPECT_EQ(at, units.size());
}

}  // namespace
}  // namespace tvc
