#include "text/characters.h"

#include "text/utf8.h"

namespace tvc {

namespace {

// Whether `byte` may be the second byte of a character of two in Windows's double-byte code
// pages: $40 to $7E and $80 to $FE in every one of them (932, 936, 949, 950). Never a control,
// a space, a digit or '?'.
bool IsTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

}  // namespace

NameCharacter ReadNameCharacter(std::string_view name, std::size_t at,
                                const NameEncoding& encoding) {
  using Kind = NameCharacter::Kind;
  const auto byte = static_cast<unsigned char>(name[at]);
  if (encoding.is_utf8()) {
    const Utf8Character character = ReadUtf8Character(name, at);
    return {character.lone_byte ? Kind::kLoneByte : Kind::kSequence, character.code_point,
            character.length, 1};
  }
  if (!encoding.IsLeadByte(byte)) return {Kind::kCodePageByte, byte, 1, 1};
  if (at + 1 < name.size() && IsTrailByte(static_cast<unsigned char>(name[at + 1]))) {
    return {Kind::kPair, 0, 2, 2};
  }
  return {Kind::kLoneLeadByte, byte, 1, 1};
}

std::size_t CharacterCount(std::string_view text, const NameEncoding& encoding) {
  // In a code page every byte is a column, whatever characters the bytes make.
  if (!encoding.is_utf8() || IsPrintableAscii(text)) return text.size();
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size(); ++width) {
    at += ReadUtf8Character(text, at).length;
  }
  return width;
}

std::string_view FirstCharacters(std::string_view text, std::size_t width,
                                 const NameEncoding& encoding) {
  if (text.size() <= width) return text;  // no text is wider than its bytes
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size();) {
    const NameCharacter character = ReadNameCharacter(text, end, encoding);
    if (taken + character.width > width) break;
    taken += character.width;
    end += character.length;
  }
  return text.substr(0, end);
}

}  // namespace tvc
