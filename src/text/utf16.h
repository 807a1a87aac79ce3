// UTF-16, as Windows keeps names, and the UTF-8 that carries such a name through the tools. NTFS
// names may hold a surrogate without its partner, which no UTF-8 spells: it is carried in the
// three bytes of its own code point (the form that utf8.h reads with Surrogates::kAccepted), so
// that every name makes the round trip and the file is opened by its own name.
//
// The functions take UTF-16 code units of either type: char16_t, and wchar_t where it is UTF-16
// (Windows).
#ifndef TVC_TEXT_UTF16_H_
#define TVC_TEXT_UTF16_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tvc {

// One character of UTF-16: a code point in one or two code units, or a surrogate without its
// partner, a character of its own.
struct Utf16Character {
  char32_t code_point;  // of an unpaired surrogate, the surrogate's own value
  std::size_t units;    // 1 or 2
  bool unpaired_surrogate;
};

// The character that begins at units[at] (at < units.size()).
template <typename Unit>
Utf16Character ReadUtf16Character(std::basic_string_view<Unit> units, std::size_t at);

// `units` in UTF-8, an unpaired surrogate in the three bytes of its code point.
template <typename Unit>
std::string Utf8FromUtf16(std::basic_string_view<Unit> units);

// Reads back what Utf8FromUtf16 wrote. A lone byte (see utf8.h) stands for U+FFFD, which no file
// name holds.
template <typename Unit>
std::basic_string<Unit> Utf16FromUtf8(std::string_view text);

// Appends the UTF-16 form of `code_point` (at most U+10FFFF) to `units`.
template <typename Unit>
void AppendUtf16(char32_t code_point, std::basic_string<Unit>& units);

}  // namespace tvc

#endif  // TVC_TEXT_UTF16_H_
