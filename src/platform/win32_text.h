// Text as the Windows backend converts it: names and command lines come from the system in UTF-16;
// the platform interface carries them in UTF-8 for searching and opening, and in the system's ANSI
// code page for the report, which a console shows in UTF-16 again.
#ifndef TVC_PLATFORM_WIN32_TEXT_H_
#define TVC_PLATFORM_WIN32_TEXT_H_

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace tvc {

// `wide` in UTF-8. An unpaired surrogate, which NTFS names may hold, becomes the three bytes of its
// own code point, as the surrogate-free code points do; Utf16FromUtf8 reads them back, so that
// every name makes the round trip.
std::string Utf8FromUtf16(std::wstring_view wide);

// Reads back what Utf8FromUtf16 wrote. A byte that begins no sequence stands for U+FFFD, which no
// file name holds.
std::wstring Utf16FromUtf8(std::string_view text);

// `wide` in the code page `code_page` (an ANSI code page, or CP_UTF8), as the report shows names:
// every character that the code page lacks is one '?', a character beyond U+FFFF and an unpaired
// surrogate too, and no character is written as a look-alike ("best fit": 'ő' is never 'o').
std::string CodePageFromUtf16(std::wstring_view wide, unsigned code_page);

// Text in the code page `code_page` in UTF-16, for a console, which shows UTF-16 as it is but
// bytes in its own (OEM) code page.
std::wstring Utf16FromCodePage(std::string_view text, unsigned code_page);

// How names in the code page `code_page` are measured and cut: UTF-8, one byte a character, or
// one or two bytes a character (the Japanese, Chinese and Korean code pages).
NameEncoding NameEncodingOf(unsigned code_page);

}  // namespace tvc

#endif  // TVC_PLATFORM_WIN32_TEXT_H_
