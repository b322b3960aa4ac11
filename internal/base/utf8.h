// Small UTF-8 helpers. Lengths "in characters" count code points; an invalid
// byte counts as one character of its own, as the transcript formats expect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ploven::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Rune {
  char32_t value;  // kReplacement for an invalid byte
  size_t size;     // bytes consumed, at least 1 (0 only at end of input)
};

// Decodes the code point starting at s[i]. An invalid or truncated sequence,
// an overlong form or an encoded surrogate yields {kReplacement, 1}.
Rune Decode(std::string_view s, size_t i);

// Appends the UTF-8 form of r; surrogates and values past U+10FFFF append
// U+FFFD instead.
void Append(std::string& out, char32_t r);

bool Valid(std::string_view s);

// Unicode White_Space: \t \n \v \f \r, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsSpace(char32_t r);

// Removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s);

// Number of characters (code points; each invalid byte counts as one).
size_t Count(std::string_view s);

// The first n characters of s, or s itself when it is not longer.
std::string_view Truncate(std::string_view s, size_t n);

}  // namespace ploven::utf8
