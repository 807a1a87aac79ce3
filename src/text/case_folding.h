// Letters regardless of case, for matching names against patterns and for the order of a listing
// (the POSIX search; Windows's search follows rules of its own). A name is read as utf8.h reads
// it: a well-formed sequence folds by Unicode's simple upper-case mapping, a lone byte by ASCII's
// rules alone, which leave every byte above 127 as it is. The mapping is utf8proc's, never the
// machine's locale, so a listing comes out the same on every machine.
#ifndef TVC_TEXT_CASE_FOLDING_H_
#define TVC_TEXT_CASE_FOLDING_H_

#include <cstdint>
#include <string_view>

#include "text/utf8.h"

namespace tvc {

// Unicode's simple upper-case mapping: one character for one, so that a name's length in
// characters stays. The lower-case sharp s has none (its upper case is "SS") and stays itself.
char32_t UpperCase(char32_t code_point);

// A character as it compares regardless of case. A lone byte is never equal to a sequence, not
// even to the one of the same value: byte $E9 is no 'é'.
struct FoldedCharacter {
  char32_t value;  // the upper case of a sequence's code point; a lone byte's value
  bool lone_byte;
  friend bool operator==(const FoldedCharacter&, const FoldedCharacter&) = default;
};

FoldedCharacter Folded(const Utf8Character& character);

// Orders names by their folded form, ties by the plain bytes. The folded form is the name with
// each sequence replaced by the UTF-8 of its upper case and each lone byte kept, which orders
// sequences by code point. Bytes compare as unsigned values, and a folded form that is a prefix
// of another comes first.
bool NameLess(std::string_view a, std::string_view b);

// A quick key for sorting by NameLess: the first eight bytes of the folded form, packed most
// significant first and padded with zeros. When the keys of two names differ, they order the
// names as NameLess does (no name holds a zero byte); equal keys leave the decision to NameLess.
std::uint64_t NameSortKey(std::string_view name);

}  // namespace tvc

#endif  // TVC_TEXT_CASE_FOLDING_H_
