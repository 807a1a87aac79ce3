// Text as the Windows backend converts it: names and command lines come from the system in UTF-16;
// the platform interface carries them in UTF-8 for searching and opening, and in the system's ANSI
// code page for the report, which a console shows in UTF-16 again. The rules of the text itself
// (decoding, what is masked) are those of src/text; this file only asks the system for its code
// pages.
#ifndef TVC_PLATFORM_WIN32_TEXT_H_
#define TVC_PLATFORM_WIN32_TEXT_H_

#include <string>
#include <string_view>

#include "text/characters.h"
#include "text/utf16.h"

namespace tvc {

// `wide` in UTF-8 as text/utf16.h writes it: an unpaired surrogate, which NTFS names may hold, in
// the three bytes of its own code point, so that every name makes the round trip.
inline std::string Utf8FromUtf16(std::wstring_view wide) { return Utf8FromUtf16<wchar_t>(wide); }

// Reads back what Utf8FromUtf16 wrote.
inline std::wstring Utf16FromUtf8(std::string_view text) { return Utf16FromUtf8<wchar_t>(text); }

// `wide` in the code page `code_page` (an ANSI code page, or CP_UTF8), as the report shows names.
// Every character that is never shown (text/shown_name.h) and every unpaired surrogate is one '?'
// before anything is converted, in every code page. So is every character that the code page
// lacks, a character beyond U+FFFF too, and no character is written as a look-alike ("best fit":
// 'ő' is never 'o').
std::string CodePageFromUtf16(std::wstring_view wide, unsigned code_page);

// Text in the code page `code_page` in UTF-16, for a console, which shows UTF-16 as it is but
// bytes in its own (OEM) code page. In UTF-8 a lone byte is U+FFFD.
std::wstring Utf16FromCodePage(std::string_view text, unsigned code_page);

// How names in the code page `code_page` are read, measured, cut and shown: UTF-8, one byte a
// character, or one or two bytes a character (the Japanese, Chinese and Korean code pages), with
// the bytes that the code page maps to characters that are never shown.
NameEncoding NameEncodingOf(unsigned code_page);

}  // namespace tvc

#endif  // TVC_PLATFORM_WIN32_TEXT_H_
