/*
 * Decodes UTF-8 one character at a time and encodes code points back into it. ReadUtf8Character
 * takes the sequence length from the lead byte and gathers six bits from each continuation byte.
 * It then turns an incomplete, overlong, out-of-range or, unless accepted, surrogate form into a
 * single lone byte, so that reading resumes at the next byte. IsValidUtf8 walks a text with it and
 * fails at the first lone byte.
 */
#include "text/utf8.h"

namespace tvc {

namespace {

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence that `lead` begins, or 0 when no sequence begins with it.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  // E0 to EF also begin overlong and surrogate forms; those are caught after decoding, by
  // kLeastOfLength and IsSurrogate.
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  // F4 also begins forms above U+10FFFF, such as F4 90 80 80, which the range check after decoding
  // turns away.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a continuation byte, an overlong two-byte lead (C0, C1) or beyond U+10FFFF
}

// The smallest code point of a sequence of each length; below it, the form is overlong.
constexpr char32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

bool IsSurrogate(char32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }

}  // namespace

Utf8Character ReadUtf8Character(std::string_view text, std::size_t at, Surrogates surrogates) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The fallback: the first byte alone. An ASCII lead always has length 1 and decodes, so only
  // bytes 0x80 and above come back through this, flagged as lone.
  const Utf8Character lone = {lead, 1, lead >= 0x80};
  const std::size_t length = SequenceLength(lead);
  // Since at < size, the subtraction cannot wrap. A sequence cut by the end of the text leaves its
  // lead as a lone byte.
  if (length == 0 || text.size() - at < length) return lone;
  // The mask keeps the lead's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07
  // for four. For example, C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
  char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    // Only the lead becomes lone; the offending byte is read afresh as the next character.
    if (!IsContinuation(byte)) return lone;
    code_point = code_point << 6 | (byte & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is overlong; F4 90 80 80 decodes to 0x110000, beyond
  // range.
  if (code_point < kLeastOfLength[length] || code_point > 0x10FFFF) return lone;
  if (IsSurrogate(code_point) && surrogates == Surrogates::kRejected) return lone;
  return {code_point, length, false};
}

// Surrogate values are written in three bytes like any other, the form that Surrogates::kAccepted
// reads back.
std::size_t EncodeUtf8(char32_t code_point, char bytes[4]) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    bytes[0] = byte(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    bytes[0] = byte(0xC0 | code_point >> 6);
    bytes[1] = byte(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    bytes[0] = byte(0xE0 | code_point >> 12);
    bytes[1] = byte(0x80 | (code_point >> 6 & 0x3F));
    bytes[2] = byte(0x80 | (code_point & 0x3F));
    return 3;
  }
  bytes[0] = byte(0xF0 | code_point >> 18);
  bytes[1] = byte(0x80 | (code_point >> 12 & 0x3F));
  bytes[2] = byte(0x80 | (code_point >> 6 & 0x3F));
  bytes[3] = byte(0x80 | (code_point & 0x3F));
  return 4;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = ReadUtf8Character(text, at);
    if (character.lone_byte) return false;
    at += character.length;
  }
  return true;
}

}  // namespace tvc
