#include "platform/win32_text.h"

#include <windows.h>

#include <cstddef>

#include "text/shown_name.h"
#include "text/utf8.h"

namespace tvc {

namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// `wide` converted by the system into `code_page` without look-alikes, '?' for what the code page
// lacks; *lacked tells whether anything was lacking. Empty when the system cannot convert.
std::string ConvertToCodePage(std::wstring_view wide, unsigned code_page, bool* lacked) {
  *lacked = false;
  if (wide.empty()) return std::string();
  const auto units = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  const int length = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                           nullptr, 0, "?", &used_default);
  if (length <= 0) {
    *lacked = true;
    return std::string();
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), units, narrow.data(), length,
                        "?", &used_default);
  *lacked = used_default != FALSE;
  return narrow;
}

// Characters that are all shown and hold no unpaired surrogate, in `code_page`.
std::string ConvertShown(std::wstring_view wide, unsigned code_page) {
  if (code_page == CP_UTF8) return Utf8FromUtf16(wide);
  bool lacked;
  std::string narrow = ConvertToCodePage(wide, code_page, &lacked);
  if (!lacked) return narrow;
  // The system writes a '?' for each code unit it cannot convert, two for a surrogate pair: the
  // text is converted again one character at a time, so that each lacking character is one '?'.
  narrow.clear();
  for (std::size_t at = 0; at < wide.size();) {
    const std::size_t units = ReadUtf16Character(wide, at).units;
    const std::string character = ConvertToCodePage(wide.substr(at, units), code_page, &lacked);
    narrow += lacked ? std::string("?") : character;
    at += units;
  }
  return narrow;
}

// Each byte as the code point of its value (Latin-1).
std::wstring WidenedBytes(std::string_view text) {
  std::wstring wide;
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

// UTF-8 read as text/utf8.h reads it, a lone byte as U+FFFD.
std::wstring Utf16FromShownUtf8(std::string_view text) {
  std::wstring wide;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = ReadUtf8Character(text, at);
    if (character.lone_byte) {
      wide.push_back(kReplacementCharacter);
    } else {
      AppendUtf16(character.code_point, wide);
    }
    at += character.length;
  }
  return wide;
}

}  // namespace

std::string CodePageFromUtf16(std::wstring_view wide, unsigned code_page) {
  // The characters that are never shown become '?' here, before the system converts anything:
  // code page 1252 would write U+008D as the byte $8D, which a console turns back into U+008D.
  std::string shown;
  std::size_t run = 0;  // where the characters not yet converted begin
  for (std::size_t at = 0; at < wide.size();) {
    const Utf16Character character = ReadUtf16Character(wide, at);
    if (character.unpaired_surrogate || IsMaskedCodePoint(character.code_point)) {
      shown += ConvertShown(wide.substr(run, at - run), code_page);
      shown += '?';
      run = at + character.units;
    }
    at += character.units;
  }
  shown += ConvertShown(wide.substr(run), code_page);
  return shown;
}

std::wstring Utf16FromCodePage(std::string_view text, unsigned code_page) {
  if (text.empty()) return std::wstring();
  if (code_page == CP_UTF8) return Utf16FromShownUtf8(text);
  const auto bytes = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(code_page, 0, text.data(), bytes, nullptr, 0);
  if (length <= 0) return WidenedBytes(text);  // the system does not know the code page
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), bytes, wide.data(), length);
  return wide;
}

NameEncoding NameEncodingOf(unsigned code_page) {
  if (code_page == CP_UTF8) return NameEncoding::kUtf8;
  CPINFO info;
  if (!::GetCPInfo(code_page, &info)) return NameEncoding::kSingleByte;
  // LeadByte holds up to six ranges of lead bytes, first and last, ended by a range of zeros.
  NameEncoding::Bytes lead_bytes;
  for (std::size_t i = 0; info.MaxCharSize >= 2 && i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0;
       i += 2) {
    for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte) {
      lead_bytes.set(byte);
    }
  }
  // The bytes that stand for a character that is never shown, as the system maps them: the five
  // unused bytes of 1252 and 1250 are C1 controls to Windows, and a console shows them so.
  NameEncoding::Bytes masked_bytes;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (lead_bytes[byte]) continue;
    const char narrow = static_cast<char>(byte);
    wchar_t wide = 0;
    if (::MultiByteToWideChar(code_page, 0, &narrow, 1, &wide, 1) == 1 &&
        IsMaskedCodePoint(static_cast<char32_t>(wide))) {
      masked_bytes.set(byte);
    }
  }
  if (info.MaxCharSize < 2) return NameEncoding::SingleByte(masked_bytes);
  return NameEncoding::DoubleByte(lead_bytes, masked_bytes);
}

}  // namespace tvc
