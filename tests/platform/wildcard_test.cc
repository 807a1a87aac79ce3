#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/utf8.h"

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
      // A name that is not UTF-8 is read byte by byte, against any pattern.
      {"?sz.cas", "\xF5sz.cas", true},
      {"??sz.cas", "\xC5\x91sz\xFF.cas", false},
      {"\xC3\xA1*",
       "\xC3\x81"
       "d\xC3\xA1m\xFF.CAS",
       false},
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

TEST(WildcardTest, NamesSortWithLettersFoldedThenByBytes) {
  std::vector<std::string> names = {"b.cas",
                                    "A.CAS",
                                    "a.cas",
                                    "_x.cas",
                                    "B.CAS",
                                    "10.cas",
                                    "\xC5\x90"
                                    "b.cas",
                                    "\xC3\x9F"
                                    "a.cas"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  // ß (U+00DF) stays itself and so comes before Ő (U+0150).
  EXPECT_EQ(names, (std::vector<std::string>{"10.cas", "A.CAS", "a.cas", "B.CAS", "b.cas", "_x.cas",
                                             "\xC3\x9F"
                                             "a.cas",
                                             "\xC5\x90"
                                             "b.cas"}));
}

// Every code point's folded form is its simple upper-case mapping as Unicode's own data gives it
// (Debian's unicode-data package), whatever the case library thinks.
TEST(WildcardTest, LettersFoldByUnicodesSimpleUpperCaseMapping) {
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  if (!data) GTEST_SKIP() << "Unicode's data is not installed (Debian: unicode-data)";
  std::map<char32_t, char32_t> upper;
  for (std::string line; std::getline(data, line);) {
    // code;name;category;...: the simple upper-case mapping is the 13th field.
    std::vector<std::string> fields;
    std::stringstream parts(line);
    for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
    if (fields.size() > 12 && !fields[12].empty()) {
      upper[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] =
          static_cast<char32_t>(std::stoul(fields[12], nullptr, 16));
    }
  }
  ASSERT_GT(upper.size(), 1000u);
  // A one-character name's sort key is the UTF-8 of its folded form, padded with zeros.
  const auto key_of = [](char32_t code_point) {
    char bytes[8] = {};
    EncodeUtf8(code_point, bytes);
    std::uint64_t key = 0;
    for (const char byte : bytes) key = key << 8 | static_cast<unsigned char>(byte);
    return key;
  };
  std::size_t departures = 0;
  for (char32_t code_point = 1; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;  // no UTF-8 for these
    const auto mapped = upper.find(code_point);
    const char32_t expected = mapped == upper.end() ? code_point : mapped->second;
    char bytes[4];
    const std::string name(bytes, EncodeUtf8(code_point, bytes));
    if (NameSortKey(name) != key_of(expected) && ++departures <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(code_point);
    }
  }
  EXPECT_EQ(departures, 0u);
}

// The quick key must never contradict NameLess: names that share their first eight folded bytes,
// names that are prefixes of others, and bytes above 127 among them.
TEST(WildcardTest, SortKeyAgreesWithNameLess) {
  const std::vector<std::string> names = {
      "GAMES_001.CAS", "games_001.cas", "GAMES_002.CAS", "GAMES_0", "GAMES_00", "GAMES_", "A", "a",
      "ab", "AB", "\xE9t\xE9.cas", "\xC3\xA9t\xC3\xA9.cas", "\xC3\x89T\xC3\x89.CAS",
      "\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1x",  // ı: two bytes,
                                                                            // upper-case I one
      "IIIIIIIIy", "_x", "10.cas", "Zz", "zZ", "{", "GAMES_001.CAS.BAK"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      if (NameSortKey(a) != NameSortKey(b)) {
        EXPECT_EQ(NameSortKey(a) < NameSortKey(b), NameLess(a, b)) << a << " vs " << b;
      }
    }
  }
}

}  // namespace
}  // namespace tvc
