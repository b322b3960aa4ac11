// Double-quoted, escaped rendering of a text, the %q form of this program's
// messages: the same bytes Go's strconv.Quote produces for every input the
// program can meet.
#pragma once

#include <string>
#include <string_view>

namespace ploven {

// Returns s in double quotes. The quotation mark and the backslash are
// escaped; \a \b \f \n \r \t \v use their short forms; other control
// characters and DEL become \xNN; each invalid UTF-8 byte becomes \xNN;
// code points that are not printable become \uNNNN or \UNNNNNNNN (lower-case
// hexadecimal); printable characters are copied unchanged.
std::string Quote(std::string_view s);

// True when the code point is printable in Go's unicode.IsPrint sense, with
// ASCII space as the only printable space character.
bool IsPrintable(char32_t r);

}  // namespace ploven
