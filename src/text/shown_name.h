// How a name is shown in the report. Everything the report shows that came from outside the tool
// (a file name, a parameter, the signature of a TTP image) is shown this way.
//
// A name is read one character at a time as characters.h reads it; it is measured and cut there
// too. Each character is shown as it is, except those that a reader does not see but a terminal
// or a viewer obeys: each of them is shown as one '?', which keeps the name's width. These are
// - the ASCII controls, bytes 0 to 31 and 127, which could end a line early or forge one;
// - the C1 controls U+0080 to U+009F (U+0085 ends a line to some viewers, U+009B begins an escape
//   sequence on 8-bit terminals), and in a name that is not all UTF-8 each byte $80 to $9F that is
//   part of no sequence, which is a C1 control in ISO 8859;
// - the line and paragraph separators U+2028 and U+2029;
// - the bidirectional controls U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069,
//   which reorder what is shown, so that one summary row could read as another;
// - the invisible U+200B to U+200D, U+2060 to U+2064 and U+FEFF, with which two names look alike;
// - in a code page, each byte that the code page maps to one of the above (Windows gives the
//   unused bytes of code pages 1252 and 1250 to C1 controls), and in a double-byte code page a
//   lead byte that stands alone, which would otherwise take the character after it as its second
//   byte.
#ifndef TVC_TEXT_SHOWN_NAME_H_
#define TVC_TEXT_SHOWN_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "text/characters.h"

namespace tvc {

// Whether the character `code_point` is shown as '?'.
bool IsMaskedCodePoint(char32_t code_point);

// Whether `character`, a character of a name in `encoding`, is shown as '?'.
bool IsMasked(const NameCharacter& character, const NameEncoding& encoding);

// Hands `name` as shown to `append`, a callable taking a std::string_view: the runs of bytes that
// are shown as they are, and a "?" for each masked character.
template <typename Append>
void ShowName(std::string_view name, const NameEncoding& encoding, Append&& append) {
  if (IsPrintableAscii(name)) {  // most names: shown whole, without reading each character
    append(name);
    return;
  }
  std::size_t plain = 0;  // where the run of bytes not yet handed over begins
  for (std::size_t at = 0; at < name.size();) {
    const NameCharacter character = ReadNameCharacter(name, at, encoding);
    if (IsMasked(character, encoding)) {
      if (at > plain) append(name.substr(plain, at - plain));
      append(std::string_view("?"));
      plain = at + character.length;
    }
    at += character.length;
  }
  if (name.size() > plain) append(name.substr(plain));
}

// `name` as shown.
std::string ShownName(std::string_view name, const NameEncoding& encoding);

}  // namespace tvc

#endif  // TVC_TEXT_SHOWN_NAME_H_
