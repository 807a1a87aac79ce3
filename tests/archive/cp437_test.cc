// Names in code page 437 as UTF-8.
#include "archive/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/characters.h"
#include "text/utf8.h"

namespace tvc {
namespace {

TEST(Cp437Test, ReadsThePcsCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"GAME.CAS", "GAME.CAS"},
      {"", ""},
      {"\x01\x1F\x7F", "\x01\x1F\x7F"},        // control characters stay themselves
      {"J\x82T\x90K", "J\xC3\xA9T\xC3\x89K"},  // JéTÉK
      {"\x80\x9F", "\xC3\x87\xC6\x92"},        // Ç ƒ
      {"\x9E", "\xE2\x82\xA7"},                // the peseta sign
      {"\xB0\xDB\xFE", "\xE2\x96\x91\xE2\x96\x88\xE2\x96\xA0"},  // ░ █ ■
      {"\xE0\xE1\xEB", "\xCE\xB1\xC3\x9F\xCE\xB4"},              // α ß δ
      {"\xFF", "\xC2\xA0"},                                      // a no-break space
  };
  for (const auto& [cp437, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(cp437), utf8) << cp437;
}

TEST(Cp437Test, GivesEveryByteACharacterOfItsOwn) {
  std::set<std::string> characters;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    EXPECT_TRUE(IsValidUtf8(utf8)) << byte;
    EXPECT_EQ(CharacterCount(utf8, NameEncoding::kUtf8), 1u) << byte;
    characters.insert(utf8);
  }
  EXPECT_EQ(characters.size(), 256u);
}

}  // namespace
}  // namespace tvc
