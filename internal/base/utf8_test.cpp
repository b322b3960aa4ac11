/*
 * Table-driven checks of the UTF-8 helpers: Decode's value and byte length at an offset, Append's
 * encoding and the Valid check on its output, the set of runes IsSpace accepts, and TrimSpace,
 * Count and Truncate on text that mixes valid sequences with stray, cut-off and disallowed bytes.
 * Every malformed case expects kReplacement with a length of one byte, so a caller stepping by
 * size always moves forward.
 */
#include "internal/base/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace ploven::utf8 {
namespace {

// One Decode expectation: at is the byte offset to decode from, and value and size are the rune
// and the number of bytes it should span.
struct DecodeCase {
  std::string name;
  std::string s;
  size_t at;
  char32_t value;
  size_t size;
};

// At the end of the input Decode gives kReplacement with size 0, while malformed bytes give size
// 1, so a loop that advances by size must stop on 0. Overlong forms, encoded surrogates and leads
// past U+10FFFF are all rejected at their first byte.
TEST(Utf8, Decode) {
  const DecodeCase cases[] = {
      {"ascii", "a", 0, 'a', 1},
      {"nul", std::string("\0", 1), 0, 0, 1},
      {"two bytes", "é", 0, 0xE9, 2},
      {"smallest two bytes", "\xC2\x80", 0, 0x80, 2},
      {"three bytes", "€", 0, 0x20AC, 3},
      {"four bytes", "😀", 0, 0x1F600, 4},
      {"largest", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      {"offset into text", "a€b", 1, 0x20AC, 3},
      {"end of input", "ab", 2, kReplacement, 0},
      {"lone continuation", "\x80", 0, kReplacement, 1},
      {"invalid lead 0xff", "\xFF", 0, kReplacement, 1},
      {"lead 0xf5", "\xF5\x80\x80\x80", 0, kReplacement, 1},
      {"overlong two bytes", "\xC0\xAF", 0, kReplacement, 1},
      {"overlong two bytes c1", "\xC1\xBF", 0, kReplacement, 1},
      {"overlong three bytes", "\xE0\x80\xAF", 0, kReplacement, 1},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 0, kReplacement, 1},
      {"encoded surrogate", "\xED\xA0\x80", 0, kReplacement, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, kReplacement, 1},
      {"truncated three at end", "\xE2\x82", 0, kReplacement, 1},
      {"truncated four at end", "\xF0\x9F\x98", 0, kReplacement, 1},
      {"bad continuation", "\xE2\x28\xA1", 0, kReplacement, 1},
      {"sequence cut by ascii",
       "\xF0\x9F\x98"
       "a",
       0, kReplacement, 1},
  };
  for (const auto& c : cases) {
    Rune r = Decode(c.s, c.at);
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.size, c.size) << c.name;
  }
}

// Append adds to what the string already holds, so each case starts from "x". Surrogates and
// values above U+10FFFF all come out as one and the same three-byte sequence, and every result
// must pass Valid.
TEST(Utf8, AppendAndValid) {
  const std::pair<char32_t, std::string> cases[] = {
      {'a', "a"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [r, want] : cases) {
    std::string out = "x";
    Append(out, r);
    EXPECT_EQ(out, "x" + want) << std::hex << static_cast<uint32_t>(r);
    EXPECT_TRUE(Valid(out));
  }
  EXPECT_TRUE(Valid(""));
  // The bytes Append writes for an unencodable value are themselves valid.
  EXPECT_TRUE(Valid("a€😀\xEF\xBF\xBD"));
  EXPECT_FALSE(Valid("a\xFF"));
  EXPECT_FALSE(Valid("\xE2\x82"));
  // Three bytes of the right shape are still invalid when they encode a surrogate.
  EXPECT_FALSE(Valid("\xED\xA0\x80"));
}

// Separators above ASCII count as space, while zero-width and format characters such as U+200B,
// U+2060 and U+FEFF do not, and neither does kReplacement.
TEST(Utf8, IsSpace) {
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                     U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
  for (char32_t r : {U'a', U'\0', U'\u001C', U'\u00AD', U'\u180E', U'\u200B', U'\u2060', U'\uFEFF',
                     kReplacement}) {
    EXPECT_FALSE(IsSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
}

// TrimSpace removes whole space runes from both ends, and a stray or cut-off byte stops trimming
// on its side. In "\xE3\x80\x80\x80" the leading three bytes are U+3000 and go, which leaves the
// stray final byte.
TEST(Utf8, TrimSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {" a b \n", "a b"},
      {"\u3000x\u00A0", "x"},
      {"\u2028\u0085x y\u200A\u205F", "x y"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      {"\xFFx ", "\xFFx"},                 // an invalid byte is not space
      {" x\xFF", "x\xFF"},
      {" x\xE3\x80", "x\xE3\x80"},  // a cut-off U+3000 is not space
      {"\x80\x80\x80\x80", "\x80\x80\x80\x80"},
      {"\xE3\x80\x80\x80", "\x80"},                // U+3000, then a stray byte
      {"x\xE3\x80\x80\x80", "x\xE3\x80\x80\x80"},  // a stray byte after U+3000
      {"\xE3\x80\x80", ""},
      {"é ", "é"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TrimSpace(in), want) << in;
}

// Truncate keeps the first n characters and counts each invalid byte as one; an n past the end
// returns the whole string. In "\xE3\x80a" the cut-off sequence is two characters, so n = 1 keeps
// one byte.
TEST(Utf8, CountAndTruncate) {
  const std::tuple<std::string, size_t, std::string> cases[] = {
      {"héllo", 2, "hé"},
      {"héllo", 0, ""},
      {"ab", 5, "ab"},
      {"😀x", 1, "😀"},
      {"a\xFF"
       "b",
       2, "a\xFF"},
      {"\xE3\x80"
       "a",
       1, "\xE3"},  // each invalid byte is a character of its own
      {"€€€", 2, "€€"},
  };
  for (const auto& [s, n, want] : cases) EXPECT_EQ(Truncate(s, n), want) << s << " " << n;
  EXPECT_EQ(Count(""), 0u);
  EXPECT_EQ(Count("héllo"), 5u);
  // One emoji, two stray bytes and "a" make 4.
  EXPECT_EQ(Count("😀\xE3\x80"
                  "a"),
            4u);
  // An encoded surrogate counts as three invalid bytes, not as one character.
  EXPECT_EQ(Count("\xED\xA0\x80"), 3u);
}

}  // namespace
}  // namespace ploven::utf8
