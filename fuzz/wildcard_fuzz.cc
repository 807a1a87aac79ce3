// Fuzzes the wildcard matcher against a plain dynamic-programming matcher, and the name order
// (NameLess and its quick sort key) against a definition by folded copies of the names. The
// reference reads UTF-8 with utf8proc's own decoder, a lone byte where it reads no sequence, so
// the one decoder of the tools is checked too.
//
// Input: a pattern and a name separated by the first zero byte; without one, the input is split
// in the middle.
#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wildcard.h"
#include "text/case_folding.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A character of a text: a well-formed UTF-8 sequence as utf8proc reads it, or a lone byte where
// utf8proc reads none.
struct Character {
  char32_t value;
  bool lone_byte;
  friend bool operator==(const Character&, const Character&) = default;
};

std::vector<Character> Characters(std::string_view text) {
  std::vector<Character> characters;
  auto at = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t code_point;
    utf8proc_ssize_t length = utf8proc_iterate(at, left, &code_point);
    if (length > 0) {
      characters.push_back({static_cast<char32_t>(code_point), false});
    } else {
      characters.push_back({*at, true});
      length = 1;
    }
    at += length;
    left -= length;
  }
  return characters;
}

// Unicode's simple upper-case mapping, in which the sharp s has none; a lone byte stays.
Character Fold(Character c) {
  if (c.lone_byte || c.value == 0xDF) return c;
  return {static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c.value))), false};
}

// matched[i][j]: the first i pattern characters match the first j name characters.
bool ReferenceMatch(std::string_view pattern_text, std::string_view name_text) {
  const std::vector<Character> pattern = Characters(pattern_text);
  const std::vector<Character> name = Characters(name_text);
  std::vector<std::vector<bool>> matched(pattern.size() + 1,
                                         std::vector<bool>(name.size() + 1, false));
  matched[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    const Character p = pattern[i - 1];
    const bool star = p == Character{'*', false};
    const bool question = p == Character{'?', false};
    matched[i][0] = matched[i - 1][0] && star;
    for (std::size_t j = 1; j <= name.size(); ++j) {
      if (star) {
        matched[i][j] = matched[i - 1][j] || matched[i][j - 1];
      } else {
        matched[i][j] = matched[i - 1][j - 1] && (question || Fold(p) == Fold(name[j - 1]));
      }
    }
  }
  return matched[pattern.size()][name.size()];
}

// Each sequence replaced by the UTF-8 of its upper case, each lone byte kept.
std::string Folded(std::string_view text) {
  std::string folded;
  for (const Character c : Characters(text)) {
    const Character upper = Fold(c);
    if (upper.lone_byte) {
      folded += static_cast<char>(upper.value);
      continue;
    }
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(upper.value), bytes);
    folded.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
  return folded;
}

// Folded copies first, ties by the plain bytes; both compared as unsigned bytes.
bool ReferenceLess(std::string_view a, std::string_view b) {
  const int folded = Folded(a).compare(Folded(b));
  return folded != 0 ? folded < 0 : a.compare(b) < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::size_t split = zero != std::string_view::npos ? zero : size / 2;
  const std::string_view pattern = input.substr(0, split);
  const std::string_view name = input.substr(std::min(size, split + (zero == split ? 1 : 0)));

  Require(tvc::WildcardMatch(pattern, name) == ReferenceMatch(pattern, name));

  Require(tvc::NameLess(pattern, name) == ReferenceLess(pattern, name));
  Require(tvc::NameLess(name, pattern) == ReferenceLess(name, pattern));
  // The key is made for names, which hold no zero byte: the pattern part never holds one, the
  // name part may.
  if (name.find('\0') == std::string_view::npos) {
    const std::uint64_t key_a = tvc::NameSortKey(pattern);
    const std::uint64_t key_b = tvc::NameSortKey(name);
    if (key_a != key_b) Require((key_a < key_b) == tvc::NameLess(pattern, name));
  }
  return 0;
}
