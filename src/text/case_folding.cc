#include "text/case_folding.h"

#include <utf8proc.h>

#include <cstddef>

namespace tvc {

namespace {

// The lower-case sharp s, which has no simple upper-case mapping in Unicode: its upper case is
// "SS". utf8proc maps it to the capital sharp s U+1E9E all the same; with that, ß* would find
// ẞc.cas, and ß would sort among the letters after Ő.
constexpr char32_t kSharpS = 0xDF;

// The folded form of a name (see NameLess), one byte at a time.
class FoldedBytes {
 public:
  explicit FoldedBytes(std::string_view name) : name_(name) {}

  // The next byte as an unsigned value, or -1 after the last.
  int Next() {
    if (pending_at_ < pending_length_) return static_cast<unsigned char>(pending_[pending_at_++]);
    if (at_ == name_.size()) return -1;
    const auto byte = static_cast<unsigned char>(name_[at_]);
    if (byte < 0x80) {  // ASCII, by far the most common: no decoding
      ++at_;
      return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
    }
    const Utf8Character character = ReadUtf8Character(name_, at_);
    at_ += character.length;
    if (character.lone_byte) return byte;
    pending_length_ = EncodeUtf8(UpperCase(character.code_point), pending_);
    pending_at_ = 1;
    return static_cast<unsigned char>(pending_[0]);
  }

 private:
  std::string_view name_;
  std::size_t at_ = 0;
  char pending_[4];  // the rest of the current character's folded bytes
  std::size_t pending_at_ = 0;
  std::size_t pending_length_ = 0;
};

}  // namespace

char32_t UpperCase(char32_t code_point) {
  if (code_point < 0x80) {
    return code_point >= 'a' && code_point <= 'z' ? code_point - 'a' + 'A' : code_point;
  }
  if (code_point == kSharpS) return kSharpS;
  // utf8proc's own mapping departs from Unicode's simple upper-case mapping in the sharp s alone
  // (utf8proc 2.8, Unicode 15); the tests check every code point against Unicode's data where it
  // is installed.
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(code_point)));
}

FoldedCharacter Folded(const Utf8Character& character) {
  if (character.lone_byte) return {character.code_point, true};
  return {UpperCase(character.code_point), false};
}

bool NameLess(std::string_view a, std::string_view b) {
  // One pass: the first folded difference decides, then the shorter folded form, then the plain
  // bytes (compare() orders bytes as unsigned values).
  FoldedBytes folded_a(a), folded_b(b);
  for (;;) {
    const int x = folded_a.Next();
    const int y = folded_b.Next();
    if (x != y) return x < y;
    if (x < 0) break;
  }
  return a.compare(b) < 0;
}

std::uint64_t NameSortKey(std::string_view name) {
  FoldedBytes folded(name);
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const int byte = folded.Next();  // stays -1 after the end
    key = key << 8 | (byte < 0 ? 0u : static_cast<unsigned>(byte));
  }
  return key;
}

}  // namespace tvc
