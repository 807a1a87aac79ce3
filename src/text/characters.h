// The characters of a name, as the system spells names: the one reading that measures a name in
// the report, cuts it, and decides what of it is shown (shown_name.h).
//
// - UTF-8 (POSIX systems, and Windows in code page 65001): each well-formed sequence is one
//   character, and each byte that is part of none is one too, whether or not the rest of the name
//   is UTF-8 (see utf8.h).
// - A code page of one byte a character (Windows's Western, Central European, Cyrillic...).
// - A code page of one or two bytes a character (Windows's Japanese, Chinese and Korean): a lead
//   byte and the byte after it make one character when that byte may end one ($40 to $7E or $80
//   to $FE, as in every such code page of Windows); a lead byte followed by anything else is a
//   character alone. So a control after a lead byte, or the '?' that shows it, is never taken for
//   the lead byte's second byte.
#ifndef TVC_TEXT_CHARACTERS_H_
#define TVC_TEXT_CHARACTERS_H_

#include <bitset>
#include <cstddef>
#include <string_view>

namespace tvc {

class NameEncoding {
 public:
  using Bytes = std::bitset<256>;

  static const NameEncoding kUtf8;
  // A code page of one byte a character of which only the ASCII controls are known.
  static const NameEncoding kSingleByte;
  // A code page of one byte a character. `masked_bytes`: the bytes that the code page maps to a
  // character that is never shown (see shown_name.h), such as the C1 controls that Windows's
  // code page 1252 gives its five unused bytes. The ASCII controls are always masked.
  static NameEncoding SingleByte(const Bytes& masked_bytes) {
    return NameEncoding(Kind::kSingleByte, Bytes(), masked_bytes);
  }
  // A code page of one or two bytes a character, two where the first is one of `lead_bytes`.
  // Widths count bytes, as for one byte a character, but a cut never splits a character of two.
  static NameEncoding DoubleByte(const Bytes& lead_bytes, const Bytes& masked_bytes = Bytes()) {
    return NameEncoding(Kind::kDoubleByte, lead_bytes, masked_bytes);
  }

  bool is_utf8() const { return kind_ == Kind::kUtf8; }
  // Whether `byte` begins a character of two bytes; never in UTF-8 or a single-byte code page.
  bool IsLeadByte(unsigned char byte) const { return lead_bytes_[byte]; }
  // Whether `byte`, a character of a code page, stands for a character that is never shown.
  bool IsMaskedByte(unsigned char byte) const {
    return byte < 0x20 || byte == 0x7F || masked_bytes_[byte];
  }

 private:
  enum class Kind { kUtf8, kSingleByte, kDoubleByte };
  constexpr NameEncoding(Kind kind, const Bytes& lead_bytes, const Bytes& masked_bytes)
      : kind_(kind), lead_bytes_(lead_bytes), masked_bytes_(masked_bytes) {}

  Kind kind_;
  Bytes lead_bytes_;
  Bytes masked_bytes_;
};

inline constexpr NameEncoding NameEncoding::kUtf8{Kind::kUtf8, Bytes(), Bytes()};
inline constexpr NameEncoding NameEncoding::kSingleByte{Kind::kSingleByte, Bytes(), Bytes()};

// One character of a name.
struct NameCharacter {
  enum class Kind {
    kSequence,      // UTF-8: a well-formed sequence, ASCII included
    kLoneByte,      // UTF-8: a byte that is part of no sequence
    kCodePageByte,  // a code page: a character of one byte
    kPair,          // a double-byte code page: a lead byte and its second byte
    kLoneLeadByte,  // a double-byte code page: a lead byte without a second byte after it
  };
  Kind kind;
  // The code point of a sequence, or the value of the one byte; 0 for a pair.
  char32_t value;
  std::size_t length;  // in bytes
  std::size_t width;   // in the report's columns: the bytes of a code page, else one
};

// Whether every byte of `text` is a printable ASCII character, $20 to $7E: one character and one
// column each in every encoding that names come in, none of them masked.
inline bool IsPrintableAscii(std::string_view text) {
  unsigned char outside = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    outside |= static_cast<unsigned char>((byte < 0x20) | (byte > 0x7E));
  }
  return outside == 0;
}

// The character that begins at name[at] (at < name.size()).
NameCharacter ReadNameCharacter(std::string_view name, std::size_t at,
                                const NameEncoding& encoding);

// The width of `text` in the report: its characters in UTF-8, its bytes in a code page.
std::size_t CharacterCount(std::string_view text, const NameEncoding& encoding);

// The longest start of `text` that is at most `width` wide and ends between two characters, so
// that a cut never splits a UTF-8 sequence or a character of two bytes.
std::string_view FirstCharacters(std::string_view text, std::size_t width,
                                 const NameEncoding& encoding);

}  // namespace tvc

#endif  // TVC_TEXT_CHARACTERS_H_
