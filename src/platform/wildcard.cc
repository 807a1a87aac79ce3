#include "platform/wildcard.h"

#include <cstddef>

#include "text/case_folding.h"
#include "text/utf8.h"

namespace tvc {

namespace {

// A pattern or a name, read one character at a time.
class Characters {
 public:
  explicit Characters(std::string_view text) : text_(text) {}

  std::size_t size() const { return text_.size(); }
  char byte(std::size_t at) const { return text_[at]; }

  // The character at text[*at], folded; moves *at past it.
  FoldedCharacter FoldedAt(std::size_t* at) const {
    const auto byte = static_cast<unsigned char>(text_[*at]);
    if (byte < 0x80) {  // ASCII, by far the most common: no decoding
      ++*at;
      return {UpperCase(byte), false};
    }
    const Utf8Character character = ReadUtf8Character(text_, *at);
    *at += character.length;
    return Folded(character);
  }

  // The offset of the character after the one at `at`.
  std::size_t After(std::size_t at) const {
    if (static_cast<unsigned char>(text_[at]) < 0x80) return at + 1;
    return at + ReadUtf8Character(text_, at).length;
  }

 private:
  std::string_view text_;
};

}  // namespace

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != text.npos; }

bool WildcardMatch(std::string_view pattern_text, std::string_view name_text) {
  const Characters pattern(pattern_text);
  const Characters name(name_text);
  // Greedy matching with one backtrack point: the last '*' seen. Linear in practice and never
  // exponential, whatever the pattern. '*' and '?' are ASCII, so they are never part of another
  // character.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern.byte(p) == '*') {
      star = p++;
      star_name = n;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern.byte(p) == '?') {
        ++p;
        n = name.After(n);
        continue;
      }
      std::size_t next_p = p, next_n = n;
      if (pattern.FoldedAt(&next_p) == name.FoldedAt(&next_n)) {
        p = next_p;
        n = next_n;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    p = star + 1;
    n = star_name = name.After(star_name);
  }
  while (p < pattern.size() && pattern.byte(p) == '*') ++p;
  return p == pattern.size();
}

bool SameNameIgnoringCase(std::string_view a_text, std::string_view b_text) {
  const Characters a(a_text);
  const Characters b(b_text);
  std::size_t at_a = 0, at_b = 0;
  while (at_a < a.size() && at_b < b.size()) {
    if (a.FoldedAt(&at_a) != b.FoldedAt(&at_b)) return false;
  }
  return at_a == a.size() && at_b == b.size();
}

}  // namespace tvc
