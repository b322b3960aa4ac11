/*
 * Table-driven tests for parseFloat and formatFloat. Each row feeds one input and checks the value
 * and error kind, or the exact text, and a failing row is reported with its input. The parse
 * tables cover accepted Go float syntax, NaN in any letter case, and rejected strings that must
 * all give a syntax error with value zero. The format table pins the shortest g-style output at
 * the points where it switches between plain and exponent notation.
 */
#include "float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ploven {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One parse expectation: the input text, the value it must produce, and the error kind that must
// come with it.
struct ParseCase {
  std::string in;
  double want;
  FloatError error;
};

// The last rows separate underflow from overflow. 1e-400 is below the smallest subnormal and must
// give zero with no error. 1e400, 0x1p1024 (one binary exponent past the double range) and a
// 401-digit integer must give a signed infinity with kRange.
TEST(ParseFloatTest, AcceptsGoFloatSyntax) {
  const ParseCase cases[] = {
      {"3", 3, FloatError::kNone},
      {"1.5", 1.5, FloatError::kNone},
      {"+2", 2, FloatError::kNone},
      {"-2", -2, FloatError::kNone},
      {".5", 0.5, FloatError::kNone},
      {"5.", 5, FloatError::kNone},
      {"007", 7, FloatError::kNone},
      {"1e3", 1000, FloatError::kNone},
      {"1E+3", 1000, FloatError::kNone},
      {"25e-1", 2.5, FloatError::kNone},
      {"0.1", 0.1, FloatError::kNone},
      {"0x1p-2", 0.25, FloatError::kNone},
      {"0X1.8P1", 3, FloatError::kNone},
      {"-0x.8p1", -1, FloatError::kNone},
      {"1_000.5", 1000.5, FloatError::kNone},
      {"0x_1p0", 1, FloatError::kNone},
      {"1e1_0", 1e10, FloatError::kNone},
      {"inf", kInf, FloatError::kNone},
      {"+Inf", kInf, FloatError::kNone},
      {"-INFINITY", -kInf, FloatError::kNone},
      {"1e308", 1e308, FloatError::kNone},
      {"4.9e-324", 4.9e-324, FloatError::kNone},
      // Too small for a double is zero, not an error.
      {"1e-400", 0, FloatError::kNone},
      {"1e400", kInf, FloatError::kRange},
      {"-1e400", -kInf, FloatError::kRange},
      {"0x1p1024", kInf, FloatError::kRange},
      {"1" + std::string(400, '0'), kInf, FloatError::kRange},
  };
  for (const ParseCase& c : cases) {
    const ParsedFloat got = parseFloat(c.in);
    // Exact comparison works here because each expected value is the same literal the parser
    // reads, and infinities compare equal to themselves.
    EXPECT_EQ(got.value, c.want) << c.in;
    EXPECT_EQ(got.error, c.error) << c.in;
  }
}

// NaN never compares equal, so these inputs are checked with std::isnan instead of a table row.
TEST(ParseFloatTest, NaNInAnyCase) {
  for (const char* in : {"nan", "NaN", "NAN"}) {
    const ParsedFloat got = parseFloat(in);
    EXPECT_TRUE(std::isnan(got.value)) << in;
    EXPECT_EQ(got.error, FloatError::kNone) << in;
  }
}

// Among the rejects are hexadecimal without a p exponent, a lone prefix, underscores at either
// end, doubled, or next to the point or exponent, signed nan, a 0b prefix, and a non-ASCII
// character.
TEST(ParseFloatTest, RejectsEverythingElseAsSyntaxWithZero) {
  const char* cases[] = {"",     " 1",   "1 ",      "abc",   "1e",   "1e+",  "1e+-2", "e5",
                         ".",    "-",    "+",       "1.2.3", "1,5",  "0x",   "0x1",   "0x1.8",
                         "0xg",  "1p3",  "_1",      "1_",    "1__0", "1_.5", "1._5",  "+_1",
                         "1e_5", "infx", "infinit", "+nan",  "-nan", "nano", "0b101", "١"};
  for (const char* in : cases) {
    const ParsedFloat got = parseFloat(in);
    EXPECT_EQ(got.error, FloatError::kSyntax) << '"' << in << '"';
    EXPECT_EQ(got.value, 0) << '"' << in << '"';
  }
}

// The rows straddle the notation switch: 123456 (exponent 5) stays plain while 1e6 goes to
// exponent form, and 0.0001 (exponent -4) stays plain while 0.00001 does not; exponents keep at
// least two digits.
TEST(FormatFloatTest, ShortestGForm) {
  const std::pair<double, std::string> cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {3, "3"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {100, "100"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(formatFloat(in), want);
  }
}

}  // namespace
}  // namespace ploven
