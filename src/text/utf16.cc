/*
 * Converts text between UTF-16 and UTF-8, one character at a time in each direction. The UTF-16
 * side takes char16_t or wchar_t units, and only those two unit types are instantiated below.
 * Decoding pairs a high surrogate with a following low one and passes any other unit through as
 * its own value, flagging surrogates that stay unpaired. Encoding into UTF-16 replaces each UTF-8
 * lone byte with U+FFFD.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace tvc {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <typename Unit>
char32_t UnitAt(std::basic_string_view<Unit> units, std::size_t at) {
  // Keeps only the low 16 bits, so a wchar_t wider than 16 bits is read as one UTF-16 unit.
  return static_cast<char32_t>(units[at]) & 0xFFFF;
}

}  // namespace

template <typename Unit>
Utf16Character ReadUtf16Character(std::basic_string_view<Unit> units, std::size_t at) {
  const char32_t first = UnitAt(units, at);
  // A pair combines ten bits from each unit: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600.
  if (IsHighSurrogate(first) && at + 1 < units.size()) {
    const char32_t second = UnitAt(units, at + 1);
    if (IsLowSurrogate(second))
      return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 2, false};
  }
  // An unpaired surrogate is still returned as one character, with the flag set.
  const bool unpaired = IsHighSurrogate(first) || IsLowSurrogate(first);
  return {first, 1, unpaired};
}

template <typename Unit>
std::string Utf8FromUtf16(std::basic_string_view<Unit> units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t at = 0; at < units.size();) {
    const Utf16Character character = ReadUtf16Character(units, at);
    char bytes[4];
    text.append(bytes, EncodeUtf8(character.code_point, bytes));
    at += character.units;
  }
  return text;
}

template <typename Unit>
std::basic_string<Unit> Utf16FromUtf8(std::string_view text) {
  std::basic_string<Unit> units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = ReadUtf8Character(text, at, Surrogates::kAccepted);
    // Surrogates decoded from the UTF-8 input are written back as single units.
    AppendUtf16(character.lone_byte ? kReplacementCharacter : character.code_point, units);
    at += character.length;
  }
  return units;
}

template <typename Unit>
void AppendUtf16(char32_t code_point, std::basic_string<Unit>& units) {
  if (code_point < 0x10000) {
    units.push_back(static_cast<Unit>(code_point));
    return;
  }
  // Splits the remaining 20 bits: 0x1F600 leaves 0xF600, whose top ten bits 0x3D give D83D and low
  // ten bits 0x200 give DE00.
  code_point -= 0x10000;
  units.push_back(static_cast<Unit>(0xD800 + (code_point >> 10)));
  units.push_back(static_cast<Unit>(0xDC00 + (code_point & 0x3FF)));
}

template Utf16Character ReadUtf16Character(std::u16string_view, std::size_t);
template Utf16Character ReadUtf16Character(std::wstring_view, std::size_t);
template std::string Utf8FromUtf16(std::u16string_view);
template std::string Utf8FromUtf16(std::wstring_view);
template std::u16string Utf16FromUtf8(std::string_view);
template std::wstring Utf16FromUtf8(std::string_view);
template void AppendUtf16(char32_t, std::u16string&);
template void AppendUtf16(char32_t, std::wstring&);

}  // namespace tvc
