#include "text/shown_name.h"

namespace tvc {

bool IsMaskedCodePoint(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return c < 0x20 || in(0x7F, 0x9F) ||                // the ASCII controls, DEL, the C1 controls
         in(0x2028, 0x2029) ||                        // the line and paragraph separators
         c == 0x061C || in(0x200E, 0x200F) ||         // the Arabic letter mark, LRM and RLM
         in(0x202A, 0x202E) || in(0x2066, 0x2069) ||  // embeddings, overrides and isolates
         in(0x200B, 0x200D) || in(0x2060, 0x2064) ||  // zero-width characters, invisible operators
         c == 0xFEFF;                                 // the zero-width no-break space (BOM)
}

bool IsMasked(const NameCharacter& character, const NameEncoding& encoding) {
  using Kind = NameCharacter::Kind;
  switch (character.kind) {
    case Kind::kSequence:
      return IsMaskedCodePoint(character.value);
    case Kind::kLoneByte:
      // Read as ISO 8859, where the bytes $80 to $9F are the C1 controls.
      return IsMaskedCodePoint(character.value);
    case Kind::kCodePageByte:
      return encoding.IsMaskedByte(static_cast<unsigned char>(character.value));
    case Kind::kPair:
      return false;
    case Kind::kLoneLeadByte:
      return true;
  }
  return true;
}

std::string ShownName(std::string_view name, const NameEncoding& encoding) {
  std::string shown;
  shown.reserve(name.size());
  ShowName(name, encoding, [&shown](std::string_view piece) { shown.append(piece); });
  return shown;
}

}  // namespace tvc
