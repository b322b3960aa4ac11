// Floating-point numbers as text, the way the flag values of this program
// are read and shown: the grammar and results of Go's strconv.ParseFloat,
// and the shortest %v / 'g' form of strconv.FormatFloat(f, 'g', -1, 64).
#pragma once

#include <string>
#include <string_view>

namespace ploven {

enum class FloatError { kNone, kSyntax, kRange };

struct ParsedFloat {
  // The number; 0 on a syntax error, +-Inf when it is too large.
  double value = 0;
  FloatError error = FloatError::kNone;
};

// Accepts an optional sign, then decimal digits with an optional point and
// "e" exponent, or "0x" hexadecimal digits with a mandatory "p" exponent;
// underscores only between digits; and the words inf, infinity (with an
// optional sign) and nan in any letter case. Nothing else, no spaces.
// Values too small for a double become zero without an error.
ParsedFloat parseFloat(std::string_view s);

// The shortest text that reads back as f: "3", "2.5", "1e+06", "1e-05",
// "0.0001", "-0", "+Inf", "NaN".
std::string formatFloat(double f);

}  // namespace ploven
