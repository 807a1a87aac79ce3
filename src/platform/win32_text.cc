#include "platform/win32_text.h"

#include <windows.h>

#include <cstddef>
#include <utility>

namespace tvc {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The number of UTF-16 code units of the character that begins wide[at]: 2 for a surrogate pair,
// else 1 (an unpaired surrogate is a character of its own).
std::size_t CharacterUnits(std::wstring_view wide, std::size_t at) {
  return IsHighSurrogate(wide[at]) && at + 1 < wide.size() && IsLowSurrogate(wide[at + 1]) ? 2 : 1;
}

char32_t CodePointAt(std::wstring_view wide, std::size_t at, std::size_t units) {
  if (units == 1) return wide[at];
  return 0x10000 + ((static_cast<char32_t>(wide[at]) - 0xD800) << 10) +
         (static_cast<char32_t>(wide[at + 1]) - 0xDC00);
}

void AppendUtf16(char32_t code_point, std::wstring& wide) {
  if (code_point < 0x10000) {
    wide.push_back(static_cast<wchar_t>(code_point));
    return;
  }
  code_point -= 0x10000;
  wide.push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
  wide.push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
}

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// What a lead byte begins: the sequence's length (0 for no sequence), the bits of the lead that
// belong to the code point, and the smallest code point of that length, below which a sequence is
// overlong.
struct SequenceStart {
  std::size_t length;
  unsigned char value_bits;
  char32_t least;
};

SequenceStart StartOf(unsigned char lead) {
  if (lead < 0x80) return {1, 0x7F, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x1F, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x0F, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x07, 0x10000};
  return {0, 0, 0};  // a continuation byte, C0, C1 or beyond U+10FFFF
}

// The code point of the sequence that begins text[at], with its length. Surrogate code points
// decode like any other; what is no sequence (a stray continuation byte, an incomplete or overlong
// sequence, beyond U+10FFFF) is one byte standing for U+FFFD.
std::pair<char32_t, std::size_t> DecodeGeneralisedUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const SequenceStart start = StartOf(lead);
  if (start.length == 0 || text.size() - at < start.length) return {kReplacementCharacter, 1};
  char32_t value = lead & start.value_bits;
  for (std::size_t i = 1; i < start.length; ++i) {
    if (!IsContinuation(text[at + i])) return {kReplacementCharacter, 1};
    value = value << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  if (value < start.least || value > 0x10FFFF) return {kReplacementCharacter, 1};
  return {value, start.length};
}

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

// UTF-8 for a code page that is UTF-8 itself: what the report shows, so an unpaired surrogate,
// which UTF-8 lacks, is a '?'.
std::string ShownUtf8(std::wstring_view wide) {
  std::string text;
  for (std::size_t at = 0; at < wide.size();) {
    const std::size_t units = CharacterUnits(wide, at);
    const bool unpaired = units == 1 && (IsHighSurrogate(wide[at]) || IsLowSurrogate(wide[at]));
    text += unpaired ? std::string("?") : Utf8FromUtf16(wide.substr(at, units));
    at += units;
  }
  return text;
}

// Each byte as the code point of its value (Latin-1).
std::wstring WidenedBytes(std::string_view text) {
  std::wstring wide;
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

}  // namespace

std::string Utf8FromUtf16(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size();) {
    const std::size_t units = CharacterUnits(wide, at);
    char bytes[4];
    text.append(bytes, EncodeUtf8(CodePointAt(wide, at, units), bytes));
    at += units;
  }
  return text;
}

std::wstring Utf16FromUtf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto [code_point, length] = DecodeGeneralisedUtf8(text, at);
    AppendUtf16(code_point, wide);
    at += length;
  }
  return wide;
}

std::string CodePageFromUtf16(std::wstring_view wide, unsigned code_page) {
  if (code_page == CP_UTF8) return ShownUtf8(wide);
  bool lacked;
  std::string narrow = ConvertToCodePage(wide, code_page, &lacked);
  if (!lacked) return narrow;
  // The system writes a '?' for each code unit it cannot convert, two for a surrogate pair: the
  // name is converted again one character at a time, so that each lacking character is one '?'.
  narrow.clear();
  for (std::size_t at = 0; at < wide.size();) {
    const std::size_t units = CharacterUnits(wide, at);
    const std::string character = ConvertToCodePage(wide.substr(at, units), code_page, &lacked);
    narrow += lacked ? std::string("?") : character;
    at += units;
  }
  return narrow;
}

std::wstring Utf16FromCodePage(std::string_view text, unsigned code_page) {
  if (text.empty()) return std::wstring();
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
  if (!::GetCPInfo(code_page, &info) || info.MaxCharSize < 2) return NameEncoding::kSingleByte;
  // LeadByte holds up to six ranges of lead bytes, first and last, ended by a range of zeros.
  NameEncoding::LeadBytes lead_bytes;
  for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte) {
      lead_bytes.set(byte);
    }
  }
  return NameEncoding::DoubleByte(lead_bytes);
}

}  // namespace tvc
