#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace tvc {
namespace {

TEST(WildcardTest, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.cas", "GAME.CAS", true},
      {"*.CAS", "game.cas", true},
      {"*", "anything", true},
      {"*", "", true},
      {"a*.cas", "a.cas", true},
      {"a*.cas", "ba.cas", false},
      {"?.cas", "a.cas", true},
      {"?.cas", ".cas", false},
      {"?.cas", "ab.cas", false},
      {"*.cas", "game.cas.bak", false},
      {"*a*a*", "banana", true},
      {"*a*a*a*a", "banana", false},
      {"[ab].cas", "[AB].cas", true},
      {"[ab].cas", "a.cas", false},
      {"a\\*.cas", "a\\x.cas", true},
      {"*\xE9*", "caf\xE9.cas", true},
      {"*\xE9*", "caf\xC9.cas", false},  // not UTF-8: only ASCII letters fold
      // UTF-8 names: letters fold by Unicode, and '?' is one character.
      {"\xC3\xA1*",
       "\xC3\x81"
       "d\xC3\xA1m.CAS",
       true},                                    // á* finds Ádám.CAS
      {"?sz.cas", "\xC5\x91sz.cas", true},       // ?sz.cas finds ősz.cas
      {"*\xC5\x90SZ*", "\xC5\x91sz.cas", true},  // *ŐSZ* finds ősz.cas
      {"??sz.cas", "\xC5\x91sz.cas", false},
      {"?", "\xF0\x9F\x8E\xAE", true},          // four bytes, one character
      {"*\xC3\xA9*", "caf\xC3\x89.cas", true},  // é and É
      {"\xC3\xB6*", "\xC3\x96T.cas", true},     // ö and Ö
      {"\xC3\xA1*", "\xC3\xA2.cas", false},     // á is no â
      // ß has no simple upper case: it is no ẞ, either way round.
      {"\xC3\x9F*",
       "\xC3\x9F"
       "a.cas",
       true},
      {"\xC3\x9F*",
       "\xE1\xBA\x9E"
       "c.cas",
       false},
      {"\xE1\xBA\x9E*",
       "\xC3\x9F"
       "a.cas",
       false},
      {"\xE1\xBE\x80*", "\xE1\xBE\x88.cas", true},  // ᾀ's simple upper case is ᾈ
      // A byte that is no UTF-8 is one character, and the sequences beside it stay characters:
      // '?' is one of either, and letters fold in a mixed name as in any other.
      {"?sz.cas", "\xF5sz.cas", true},
      {"??sz.cas", "\xC5\x91sz\xFF.cas", false},
      {"?sz\xFF.cas", "\xC5\x91sz\xFF.cas", true},
      {"*\xC5\x90SZ?.CAS", "\xC5\x91sz\xFF.cas", true},
      {"\xC3\xA1*",
       "\xC3\x81"
       "d\xC3\xA1m\xFF.CAS",
       true},
      {"?\xC3\xA1m.cas", "\xFF\xC3\xA1m.cas", true},
      {"?\xC3\xA1", "\xC3\xC3\xA1", true},  // a lone lead byte, then á
      {"\xFF*\xC3\x81*", "\xFFx\xC3\xA1.cas", true},
      // A lone byte is no letter of Unicode: $E9 is not é, not even in the same name.
      {"caf\xE9*", "caf\xC3\xA9.cas", false},
      {"caf\xC3\xA9*", "caf\xE9.cas", false},
      {"caf\xC3\x89*", "caf\xC3\xA9\xFF.cas", true},
      {"**.cas", "x.cas", true},
      {"*.?", "x.c", true},
      {"*.?", "x.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(WildcardTest, ManyStarsStayFast) {
  // Backtracking over every star would take ages here.
  const std::string pattern = std::string(60, '*') + "b";
  const std::string name(10000, 'a');
  EXPECT_FALSE(WildcardMatch(pattern, name));
}

TEST(WildcardTest, HasWildcards) {
  EXPECT_TRUE(HasWildcards("a*"));
  EXPECT_TRUE(HasWildcards("a?"));
  EXPECT_FALSE(HasWildcards("a[b].cas"));
}

}  // namespace
}  // namespace tvc
