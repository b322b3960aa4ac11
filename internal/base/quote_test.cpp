#include "internal/base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace ploven {
namespace {

struct QuoteCase {
  std::string in;
  std::string want;
};

TEST(QuoteTest, MatchesGoQuote) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Users\\x", R"("C:\\Users\\x")"},
      {"a\tb", R"("a\tb")"},
      {"line\n", R"("line\n")"},
      {"\a\b\f\r\v", R"("\a\b\f\r\v")"},
      {std::string("nul\0end", 7), R"("nul\x00end")"},
      {"\x01\x1b\x1f", R"("\x01\x1b\x1f")"},
      {"del\x7f", R"("del\x7f")"},
      {"bad\xff", R"("bad\xff")"},
      // A truncated sequence is reported byte by byte.
      {"\xe2\x82", R"("\xe2\x82")"},
      // An encoded surrogate is invalid UTF-8, not a code point.
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xe2\x97\x86 \xe2\x80\x94", "\"\xe2\x97\x86 \xe2\x80\x94\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      // An encoded U+FFFD is a printable character, unlike an invalid byte.
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"\xc2\x85", R"("\u0085")"},
      {"a\xc2\xa0z", R"("a\u00a0z")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xe3\x80\x80", R"("\u3000")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xef\xbf\xbe", R"("\ufffe")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbd", R"("\U0010fffd")"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << "input bytes: " << c.in;
  }
}

TEST(QuoteTest, PrintableBoundaries) {
  EXPECT_TRUE(IsPrintable(U' '));
  EXPECT_TRUE(IsPrintable(U'~'));
  EXPECT_FALSE(IsPrintable(0x7F));
  EXPECT_FALSE(IsPrintable(0x9F));
  EXPECT_TRUE(IsPrintable(0xA1));
  EXPECT_TRUE(IsPrintable(0x0301));  // combining marks print
  EXPECT_TRUE(IsPrintable(0xFFFD));
  EXPECT_FALSE(IsPrintable(0x1FFFF));  // noncharacter in plane 1
  EXPECT_TRUE(IsPrintable(0x1F600));
}

}  // namespace
}  // namespace ploven
