// UTF-8 as names come on POSIX systems, and the measure of a name in characters. Bytes that do not
// form UTF-8 are no error here: such a text is taken one byte a character, as in a code page.
#ifndef TVC_TEXT_UTF8_H_
#define TVC_TEXT_UTF8_H_

#include <bitset>
#include <cstddef>
#include <string_view>

namespace tvc {

// How the system spells file names: what a name's characters are, for its width in the report
// and for where a cut may fall.
class NameEncoding {
 public:
  // The bytes that begin a character of two bytes in a double-byte code page.
  using LeadBytes = std::bitset<256>;

  // POSIX: UTF-8 where a name is valid UTF-8, one byte a character where it is not.
  static const NameEncoding kUtf8;
  // A code page of one byte a character (Windows's Western, Central European, Cyrillic...).
  static const NameEncoding kSingleByte;
  // A code page of one or two bytes a character, two where the first is one of `lead_bytes`
  // (Windows's Japanese, Chinese and Korean code pages). Widths count bytes, as for one byte a
  // character, but a cut never splits a character of two.
  static NameEncoding DoubleByte(const LeadBytes& lead_bytes) {
    return NameEncoding(Kind::kDoubleByte, lead_bytes);
  }

  bool is_utf8() const { return kind_ == Kind::kUtf8; }
  // Whether `byte` begins a character of two bytes; never in UTF-8 or a single-byte code page.
  bool IsLeadByte(unsigned char byte) const { return lead_bytes_[byte]; }

 private:
  enum class Kind { kUtf8, kSingleByte, kDoubleByte };
  constexpr NameEncoding(Kind kind, const LeadBytes& lead_bytes)
      : kind_(kind), lead_bytes_(lead_bytes) {}

  Kind kind_;
  LeadBytes lead_bytes_;
};

inline constexpr NameEncoding NameEncoding::kUtf8{Kind::kUtf8, LeadBytes()};
inline constexpr NameEncoding NameEncoding::kSingleByte{Kind::kSingleByte, LeadBytes()};

// Whether `text` is well-formed UTF-8: every sequence complete, in its shortest form, no
// surrogate halves and nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The code point that begins at text[*at], which must be valid UTF-8; moves *at past it.
char32_t DecodeUtf8(std::string_view text, std::size_t* at);

// Writes the UTF-8 form of `code_point` (at most U+10FFFF) to `bytes` and returns its length.
std::size_t EncodeUtf8(char32_t code_point, char bytes[4]);

// The number of characters in `text`: code points when `encoding` is kUtf8 and `text` is valid
// UTF-8, bytes otherwise.
std::size_t CharacterCount(std::string_view text, const NameEncoding& encoding);

// The first `count` characters of `text`, counted as CharacterCount counts them, so that a cut
// never splits a character: in a double-byte code page it may keep `count` - 1 bytes, where the
// last would be the first of two.
std::string_view FirstCharacters(std::string_view text, std::size_t count,
                                 const NameEncoding& encoding);

}  // namespace tvc

#endif  // TVC_TEXT_UTF8_H_
