// UTF-8 as names come: read one character at a time, where a character is a well-formed sequence
// or, where none begins, a single byte. This is the one decoder of the tools. Bytes that do not
// form UTF-8 are no error here: a name may mix UTF-8 with the letters of an older code page, and
// each such byte is a character.
#ifndef TVC_TEXT_UTF8_H_
#define TVC_TEXT_UTF8_H_

#include <cstddef>
#include <string_view>

namespace tvc {

// One character of a text read as UTF-8.
struct Utf8Character {
  // The code point of a sequence; the value of a lone byte.
  char32_t code_point;
  // In bytes: 1 to 4 for a sequence, 1 for a lone byte.
  std::size_t length;
  // A byte above 127 that begins no well-formed sequence. ASCII bytes are sequences of one.
  bool lone_byte;
};

// Whether the three-byte forms of the surrogate code points U+D800 to U+DFFF are sequences. A
// name's own bytes never hold them; the UTF-8 that carries a Windows name to the open spells an
// unpaired surrogate so (see utf16.h).
enum class Surrogates { kRejected, kAccepted };

// The character that begins at text[at] (at < text.size()). A sequence is well-formed when it is
// complete, in its shortest form, and names a code point up to U+10FFFF that is no surrogate
// (unless `surrogates` accepts them); any other byte is a lone byte, and reading goes on at the
// byte after it.
Utf8Character ReadUtf8Character(std::string_view text, std::size_t at,
                                Surrogates surrogates = Surrogates::kRejected);

// Whether every character of `text` is a well-formed sequence: no lone byte anywhere.
bool IsValidUtf8(std::string_view text);

// Writes the UTF-8 form of `code_point` (at most U+10FFFF) to `bytes` and returns its length.
std::size_t EncodeUtf8(char32_t code_point, char bytes[4]);

}  // namespace tvc

#endif  // TVC_TEXT_UTF8_H_
