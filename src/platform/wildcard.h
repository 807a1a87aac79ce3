// Wildcard patterns as collectors type them, '*' for any run of characters and '?' for one. The
// POSIX search matches names with them; Windows's search follows rules of its own.
//
// A pattern and a name are each read one character at a time as text/utf8.h reads them: a
// well-formed UTF-8 sequence, or a lone byte. Letters match regardless of case as
// text/case_folding.h folds them.
#ifndef TVC_PLATFORM_WILDCARD_H_
#define TVC_PLATFORM_WILDCARD_H_

#include <string_view>

namespace tvc {

// True when `text` holds '*' or '?'.
bool HasWildcards(std::string_view text);

// Matches a whole name against a pattern: '*' matches any run of characters (also none), '?'
// exactly one, letters match regardless of case, and every other character matches itself
// ('[' and '\' included).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Whether two names are the same regardless of case, letters folded as WildcardMatch folds them
// and every other character, '*' and '?' too, taken literally.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tvc

#endif  // TVC_PLATFORM_WILDCARD_H_
