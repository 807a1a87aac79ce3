// Letters regardless of case: Unicode's simple upper-case mapping for sequences, ASCII's for lone
// bytes, and the order of a listing that follows from it.
#include "text/case_folding.h"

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

TEST(CaseFoldingTest, NamesSortWithLettersFoldedThenByBytes) {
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

// A mixed name folds its sequences by Unicode and keeps its lone bytes: it sorts among the names
// of the same letters, whatever its one stray byte.
TEST(CaseFoldingTest, MixedNamesSortByTheirFoldedSequences) {
  std::vector<std::string> names = {"\xC3\xA1\xFF.cas",  // á, then a lone byte
                                    "\xD6T.cas",         // Latin-1 Ö: a lone byte
                                    "\xC3\x81\xFF.cas",  // Á, then a lone byte
                                    "\xC3\x9F"
                                    "a.cas",  // ß
                                    "\xC3\x81"
                                    "d\xC3\xA1m.cas",
                                    "\xC3\xA1"
                                    "d\xC3\xA1m\xFF.cas",
                                    "\xC3\xC3\xA1.cas",  // a lone byte C3, then á
                                    "\xC5\x91sz\xFF.cas",
                                    "\xC5\x90SZ.cas"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"\xC3\x81"
                                             "d\xC3\xA1m.cas",
                                             "\xC3\xA1"
                                             "d\xC3\xA1m\xFF.cas",
                                             "\xC3\x81\xFF.cas", "\xC3\xA1\xFF.cas",
                                             "\xC3\x9F"
                                             "a.cas",
                                             "\xC3\xC3\xA1.cas",  // C3 C3 81 after C3 9F
                                             "\xC5\x90SZ.cas", "\xC5\x91sz\xFF.cas", "\xD6T.cas"}));
}

// Every code point's folded form is its simple upper-case mapping as Unicode's own data gives it
// (Debian's unicode-data package), whatever the case library thinks.
TEST(CaseFoldingTest, LettersFoldByUnicodesSimpleUpperCaseMapping) {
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
TEST(CaseFoldingTest, SortKeyAgreesWithNameLess) {
  const std::vector<std::string> names = {
      "GAMES_001.CAS", "games_001.cas", "GAMES_002.CAS", "GAMES_0", "GAMES_00", "GAMES_", "A", "a",
      "ab", "AB", "\xE9t\xE9.cas", "\xC3\xA9t\xC3\xA9.cas", "\xC3\x89T\xC3\x89.CAS",
      "\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1x",  // ı: two bytes,
                                                                            // upper-case I one
      "IIIIIIIIy", "_x", "10.cas", "Zz", "zZ", "{", "GAMES_001.CAS.BAK",
      "\xC3\xA9t\xC3\xA9\xFF.cas", "\xC3\x89T\xC3\x89\xFF.CAS", "\xC3\xC3\xA9", "\xE9\xC3\xA9"};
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
